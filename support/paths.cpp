/*
 * Cuts path text at its last backslash or colon, and builds the splitting and stripping of drives,
 * folders and names on that one rule; nothing here looks at the disk.
 */
#include <algorithm>

#include "support/paths.h"

namespace {

size_t NameStart(const std::string& Path) {
  size_t last = Path.find_last_of("\\:");
  return last == std::string::npos ? 0 : last + 1;
}

}  // namespace

std::string DirectoryPart(const std::string& Path) {
  return Path.substr(0, NameStart(Path));
}

std::string NamePart(const std::string& Path) {
  return Path.substr(NameStart(Path));
}

int FindBackslash(const std::string& S, int N) {
  int seen = 0;
  for (size_t i = 0; i < S.size(); ++i)
    if (S[i] == '\\' && ++seen == N) return static_cast<int>(i);
  return static_cast<int>(S.size());
}

void SplitPath(const std::string& Path, std::string& Drive, std::string& Dir, std::string& Name) {
  std::string path = Path;
  SlashesToBackslashes(path);
  Name = NamePart(path);
  Dir = DirectoryPart(path);
  Drive.clear();
  if (Dir.find("\\\\") != std::string::npos) {
    // \\server\share: the text before the fourth backslash.
    size_t p = static_cast<size_t>(FindBackslash(Dir, 4));
    // For \\srv\share\dir\f.txt the fourth backslash is at 11, so Drive is \\srv\share and Dir
    // becomes dir\. With fewer than four, all of Dir goes to Drive.
    Drive = Dir.substr(0, p);
    Dir.erase(0, std::min(Dir.size(), p + 1));
  } else if (size_t colon = Dir.find(':'); colon != std::string::npos) {
    Drive = Dir.substr(0, colon + 1);
    Dir.erase(0, colon + 1);
    if (!Dir.empty() && Dir[0] == '\\') Dir.erase(0, 1);
  }
}

void SplitDirectories(const std::string& Dir, std::vector<std::string>& List) {
  std::string dir = Dir;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (dir.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t cut = dir.find('\\', start);
    // At the last part cut is npos, and the count left after subtracting start still reaches the
    // end of the text.
    List.push_back(dir.substr(start, cut - start));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
}

void StripParentPrefixes(std::string& Path) {
  while (Path.starts_with("..\\")) Path.erase(0, 3);
}

void StripDrive(std::string& Path) {
  std::string drive, dir, name;
  SplitPath(Path, drive, dir, name);
  // C:\a\b.txt becomes a\b.txt, as the root backslash goes with the drive.
  Path = dir + name;
}
