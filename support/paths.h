#pragma once
// Path text: the directory part of a path is everything up to and including its last
// backslash or colon, the name part what follows. Strings are 8-bit.

#include <string>
#include <vector>

#include "platform/slashes.h"

// Up to and including the last backslash or colon / what follows it.
std::string DirectoryPart(const std::string& Path);
std::string NamePart(const std::string& Path);

// The index of the N-th backslash (the length of the text before it), or S's length.
int FindBackslash(const std::string& S, int N);
void SplitPath(const std::string& Path, std::string& Drive, std::string& Dir, std::string& Name);
void SplitDirectories(const std::string& Dir, std::vector<std::string>& List);
void StripParentPrefixes(std::string& Path);
void StripDrive(std::string& Path);
// In place, every separator: the platform's one conversion each way.
using plat::BackslashesToSlashes;
using plat::SlashesToBackslashes;
