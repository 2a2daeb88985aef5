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

bool DirectoryPathExists(const std::string& Path);
void CreateDirectoryPath(const std::string& Path);  // raises EInOutError
int FindBackslash(const std::string& S, int N);
void SplitPath(const std::string& Path, std::string& Drive, std::string& Dir, std::string& Name);
void SplitDirectories(const std::string& Dir, std::vector<std::string>& List);
void ResolveShortPath(const std::string& Path, std::string& Result);
void StripParentPrefixes(std::string& Path);
void StripDrive(std::string& Path);
void SlashesToBackslashes(std::string& Path);

void TruncateFileStream(THandleStream& Stream, int32_t Position);
uint32_t SetDiskLabel(const std::string& Label, char Drive);
void ReverseCodeBits(uint32_t& Code);
uint32_t SetFileDosDateTime(plat::THandle Handle, uint32_t Value);
