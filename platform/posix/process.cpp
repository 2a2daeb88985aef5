// The program's file, the current folder and temporary files on POSIX. Paths come back
// in the engine's form, with backslashes.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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

namespace {

std::string TempNameBase(const std::string& folder, const std::string& prefix) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  return base + prefix.substr(0, 3);
}

// Makes the first free name of GetTempFileName's shape (four hex digits, ".tmp") with
// open(flags | O_CREAT | O_EXCL); returns the descriptor, or -1 with the error set.
int CreateUniqueFile(const std::string& base, int flags, std::string& name) {
  // Only where the search starts depends on the process and the thread, so that
  // processes and threads sharing a folder rarely meet (a thread's name is free again
  // once its last file has been renamed); O_EXCL makes the name unique. Asked once per
  // thread, not per file.
  static const unsigned process = static_cast<unsigned>(::getpid()) * 2654435761u;
  static std::atomic<unsigned> threads{0};
  thread_local const unsigned start = (process + threads++ * 0x2000u) & 0xFFFF;
  char hex[8];
  for (unsigned i = 0; i < 0x10000; ++i) {
    const unsigned n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::snprintf(hex, sizeof hex, "%X", n);
    name = base + hex + ".tmp";
    const int fd = ::open(posix::ToNative(name).c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      posix::SetLastError(errno);
      name.clear();
      return -1;
    }
  }
  posix::SetLastError(EEXIST);
  name.clear();
  return -1;
}

}  // namespace

std::string MakeTempFileName(const std::string& folder, const std::string& prefix, unsigned unique) {
  const std::string base = TempNameBase(folder, prefix);
  if (unique != 0) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFF);
    return base + hex + ".tmp";
  }
  std::string name;
  const int fd = CreateUniqueFile(base, O_WRONLY, name);
  if (fd >= 0) ::close(fd);
  return name;
}

THandle CreateTempFile(const std::string& folder, const std::string& prefix, std::string& name) {
  // Made new, the file is already as FileCreate would leave it: empty, read and write.
  const int fd = CreateUniqueFile(TempNameBase(folder, prefix), O_RDWR, name);
  return fd < 0 ? kInvalidHandle : fd;
}

}  // namespace plat
