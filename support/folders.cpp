#include "support/folders.h"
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
  std::string prefix;
  do {
    prefix = Path.substr(0, static_cast<size_t>(FindBackslash(Path, start)));
    // Another thread may make the same folder between the look and the make: what
    // counts is that it is there after.
    if (!DirectoryPathExists(prefix) && !plat::MakeDirectory(prefix)) {
      const uint32_t error = plat::LastError();
      if (!DirectoryPathExists(prefix))
        throw EInOutError(plat::ErrorText(error) + ": " + prefix, static_cast<int32_t>(error));
    }
    ++start;
  } while (prefix.size() != Path.size());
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
