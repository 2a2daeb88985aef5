// The program's file, the current folder and temporary files on POSIX. Paths come back
// in the engine's form, with backslashes.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/posix/paths.h"

namespace plat {

std::string ProgramFilePath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) {
    posix::SetLastError(errno);
    return {};
  }
  return posix::ToEngine(std::string(buf.data(), static_cast<size_t>(n)));
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  if (!::getcwd(buf.data(), buf.size())) {
    posix::SetLastError(errno);
    return {};
  }
  return posix::ToEngine(buf.data());
}

bool ChangeDirectory(const std::string& path) {
  if (::chdir(posix::ToNative(path).c_str()) != 0) {
    posix::SetLastError(errno);
    return false;
  }
  return true;
}

std::string ExpandFileName(const std::string& name) {
  std::string full = posix::ToNative(name);
  if (full.empty() || full[0] != '/') full = posix::ToNative(CurrentDirectory()) + "/" + full;
  // Resolve "." and ".." by text, as GetFullPathName does, without touching the disk.
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& part : parts) out += "\\" + part;
  // A trailing separator stays, as on Windows ("dir\" names the folder).
  if (full.size() > 1 && full.back() == '/' && !out.empty()) out += "\\";
  return out.empty() ? "\\" : out;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return posix::ToEngine(path);
}

std::string MakeTempFileName(const std::string& folder, const std::string& prefix, unsigned unique) {
  // GetTempFileName's shape: folder, up to three characters of prefix, four hex digits, ".tmp".
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  base += prefix.substr(0, 3);
  char hex[8];
  if (unique != 0) {
    std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFF);
    return base + hex + ".tmp";
  }
  const unsigned start = (static_cast<unsigned>(::getpid()) * 2654435761u) & 0xFFFF;
  for (unsigned i = 0; i < 0x10000; ++i) {
    const unsigned n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::snprintf(hex, sizeof hex, "%X", n);
    const std::string name = base + hex + ".tmp";
    const int fd = ::open(posix::ToNative(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) {
      posix::SetLastError(errno);
      return {};
    }
  }
  posix::SetLastError(EEXIST);
  return {};
}

}  // namespace plat
