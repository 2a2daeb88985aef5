#pragma once
// Folders on disk: whether one exists, making a whole path, resolving a file's path.

#include <string>

// False for a path with wildcards; any length.
bool DirectoryPathExists(const std::string& Path);
// Makes every missing folder of Path below its drive or UNC share; raises EInOutError
// with the system's error number at the first that cannot be made.
void CreateDirectoryPath(const std::string& Path);
// The path of an existing file as the file system names it, short 8.3 aliases
// preferred. Raises EAbException "Path not found" for a missing folder and
// EAbFileNotFound for a missing file.
void ResolveShortPath(const std::string& Path, std::string& Result);
