#include "support/folders.h"

#include <vector>

#include "platform/exceptions.h"
#include "platform/files.h"
#include "support/exceptions.h"
#include "support/paths.h"

bool DirectoryPathExists(const std::string& Path) {
  if (Path.find_first_of("*?") != std::string::npos) return false;
  // The whole path is queried, however long: a cut copy would name another folder.
  std::optional<uint32_t> attributes = plat::FileAttributes(Path);
  return attributes && (*attributes & plat::faDirectory) != 0;
}

void CreateDirectoryPath(const std::string& Path) {
  if (DirectoryPathExists(Path)) return;
  // The first folder that may be made follows the drive or root (C:\a, \a), or the
  // server and share of a UNC path (\\srv\share\a). A relative path (a\b, C:a\b)
  // has nothing before its first folder, which must be made too.
  int start = 1;
  if (Path.find("\\\\") != std::string::npos)
    start = 5;
  else if (Path.starts_with("\\") || (Path.size() >= 3 && Path[1] == ':' && Path[2] == '\\'))
    start = 2;
  std::vector<std::string> prefixes;
  do {
    prefixes.push_back(Path.substr(0, static_cast<size_t>(FindBackslash(Path, start))));
    ++start;
  } while (prefixes.back().size() != Path.size());
  // The levels that exist are looked for from the deepest up: where many folders are
  // made under one base, only the last level or two are missing, and the levels above
  // the deepest folder that exists must exist too. Not so with a ".." part, which
  // Windows takes away from the text before a level below it is looked at: there the
  // levels are looked at from the top.
  const bool fromTop = Path.find("..") != std::string::npos;
  size_t first = 0;
  if (!fromTop) {
    first = prefixes.size() - 1;  // Path itself is missing
    while (first > 0 && !DirectoryPathExists(prefixes[first - 1])) --first;
  }
  for (size_t i = first; i < prefixes.size(); ++i) {
    if (fromTop && DirectoryPathExists(prefixes[i])) continue;
    if (plat::MakeDirectory(prefixes[i])) continue;
    const uint32_t error = plat::LastError();
    // Made meanwhile: the same folder with a trailing backslash, or by someone else.
    if (DirectoryPathExists(prefixes[i])) continue;
    throw EInOutError(plat::ErrorText(error) + ": " + prefixes[i], static_cast<int32_t>(error));
  }
}

void ResolveShortPath(const std::string& Path, std::string& Result) {
  std::string drive, dir, name;
  SplitPath(Path, drive, dir, name);
  std::vector<std::string> dirs;
  SplitDirectories(dir, dirs);
  std::string current = drive;
  std::string result = drive + "\\";
  for (const std::string& d : dirs) {
    // A path from the root (\a\b, or any path on the POSIX build) splits into an empty
    // first piece; so does a doubled backslash. Neither names a folder to look up.
    if (d.empty()) continue;
    current += "\\" + d;
    auto entry = plat::FindFirstEntry(current, plat::faHidden | plat::faSysFile | plat::faDirectory);
    if (!entry) throw EAbException("Path not found");
    result += (entry->ShortName.empty() ? entry->Name : entry->ShortName) + "\\";
  }
  current += "\\" + name;
  auto entry = plat::FindFirstEntry(current, plat::faHidden | plat::faSysFile);
  if (!entry) throw EAbFileNotFound();
  result += entry->ShortName.empty() ? entry->Name : entry->ShortName;
  Result = result;
}
