#pragma once
// Shared routines of the engine: percentages, wildcard matching, paths and folders,
// DOS time stamps, and a few file and disk operations.
// Strings are 8-bit; the directory part of a path is everything up to and including
// its last backslash or colon, the name part what follows.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

class THandleStream;

uint8_t ComputePercent(int32_t Done, int32_t Total);

bool MatchFileName(const std::string& Name, const std::string& Mask);
// TextPos and PatternPos count from 0.
bool MatchPattern(const std::string& Text, int TextPos, const std::string& Pattern, int PatternPos);

// Up to and including the last backslash or colon / what follows it.
std::string DirectoryPart(const std::string& Path);
std::string NamePart(const std::string& Path);

// False for a path with wildcards; any length.
bool DirectoryPathExists(const std::string& Path);
// Makes every missing folder of Path below its drive or UNC share; raises EInOutError
// with the system's error number at the first that cannot be made.
void CreateDirectoryPath(const std::string& Path);
// The index of the N-th backslash (the length of the text before it), or S's length.
int FindBackslash(const std::string& S, int N);
void SplitPath(const std::string& Path, std::string& Drive, std::string& Dir, std::string& Name);
void SplitDirectories(const std::string& Dir, std::vector<std::string>& List);
// The path of an existing file as the file system names it, short 8.3 aliases
// preferred. Raises EAbException "Path not found" for a missing folder and
// EAbFileNotFound for a missing file.
void ResolveShortPath(const std::string& Path, std::string& Result);
void StripParentPrefixes(std::string& Path);
void StripDrive(std::string& Path);
void SlashesToBackslashes(std::string& Path);

// Ends the stream's file at Position; the system's answer is not examined.
void TruncateFileStream(THandleStream& Stream, int32_t Position);
// Sets the label (its first 11 characters) of Drive's volume; 0, or the system's error.
uint32_t SetDiskLabel(const std::string& Label, char Drive);
// Reverses the low 16 bits of Code; the high 16 stay.
void ReverseCodeBits(uint32_t& Code);
// Sets only the last-write time from a DOS date-time in local time; 0, or the system's error.
uint32_t SetFileDosDateTime(plat::THandle Handle, uint32_t Value);
