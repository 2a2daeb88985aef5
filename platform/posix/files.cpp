// Files and folders on POSIX. Share modes have no counterpart here and are ignored.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/metadata.h"
#include "platform/posix/paths.h"
#include "platform/streams.h"
#include "platform/wildcard.h"

namespace plat {
namespace {

thread_local uint32_t tLastError = 0;

int Fd(THandle h) {
  return static_cast<int>(h);
}

THandle Fail() {
  posix::SetLastError(errno);
  return kInvalidHandle;
}

THandle OpenNative(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(posix::ToNative(path).c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? Fail() : fd;
}

}  // namespace

namespace posix {
void SetLastError(int code) {
  tLastError = static_cast<uint32_t>(code);
}
}  // namespace posix

uint32_t LastError() {
  return tLastError;
}

std::string ErrorText(uint32_t code) {
  return std::strerror(static_cast<int>(code));
}

bool NamesMayHoldColons() {
  return true;
}

bool TextLinesEndWithCrLf() {
  return false;
}

bool IsDiskFullError(uint32_t code) {
  return code == ENOSPC;
}

void EngineToSystemSeparators(std::string& Path) {
  BackslashesToSlashes(Path);
}

THandle FileOpen(const std::string& path, uint16_t mode) {
  if (mode == fmCreate) return FileCreate(path);
  int flags;
  switch (mode & 3) {
    case fmOpenRead:
      flags = O_RDONLY;
      break;
    case fmOpenWrite:
      flags = O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags = O_RDWR;
      break;
    default:
      posix::SetLastError(EINVAL);
      return kInvalidHandle;
  }
  const THandle h = OpenNative(path, flags);
  if (h == kInvalidHandle) return h;
  // A folder opens for reading on POSIX, but not as a file on Windows.
  struct stat st;
  if (::fstat(Fd(h), &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(Fd(h));
    posix::SetLastError(EISDIR);
    return kInvalidHandle;
  }
  return h;
}

THandle FileCreate(const std::string& path) {
  return OpenNative(path, O_RDWR | O_CREAT | O_TRUNC);
}

// O_EXCL also refuses a symbolic link, dangling or not, without following it.
THandle FileCreateNew(const std::string& path) {
  return OpenNative(path, O_RDWR | O_CREAT | O_EXCL);
}

void FileClose(THandle h) {
  if (h != kInvalidHandle) ::close(Fd(h));
}

int32_t FileRead(THandle h, void* buffer, int32_t count) {
  if (count < 0) {
    posix::SetLastError(EINVAL);
    return -1;
  }
  const int32_t allowed = faults::TakeRead(count);
  if (allowed == 0 && count > 0) {
    posix::SetLastError(EIO);
    return -1;
  }
  ssize_t n;
  do {
    n = ::read(Fd(h), buffer, static_cast<size_t>(allowed));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    posix::SetLastError(errno);
    return -1;
  }
  return static_cast<int32_t>(n);
}

int32_t FileWrite(THandle h, const void* buffer, int32_t count) {
  if (count < 0) {
    posix::SetLastError(EINVAL);
    return -1;
  }
  const int32_t allowed = faults::TakeWrite(count);
  if (allowed < count) posix::SetLastError(ENOSPC);
  const auto* p = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(Fd(h), p + done, static_cast<size_t>(allowed - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      posix::SetLastError(errno);
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t FileSeek(THandle h, int64_t offset, int origin) {
  int whence;
  switch (origin) {
    case soFromBeginning:
      whence = SEEK_SET;
      break;
    case soFromCurrent:
      whence = SEEK_CUR;
      break;
    case soFromEnd:
      whence = SEEK_END;
      break;
    default:
      posix::SetLastError(EINVAL);
      return -1;
  }
  const off_t r = ::lseek(Fd(h), static_cast<off_t>(offset), whence);
  if (r < 0) {
    posix::SetLastError(errno);
    return -1;
  }
  return static_cast<int64_t>(r);
}

int64_t FileSize(THandle h) {
  struct stat st;
  if (::fstat(Fd(h), &st) != 0) {
    posix::SetLastError(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    posix::SetLastError(ESPIPE);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

bool FileTruncate(THandle h) {
  const off_t pos = ::lseek(Fd(h), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(Fd(h), pos) != 0) {
    posix::SetLastError(errno);
    return false;
  }
  return true;
}

bool FileReserve(THandle h, int64_t size) {
  struct stat st;
  if (::fstat(Fd(h), &st) != 0) {
    posix::SetLastError(errno);
    return false;
  }
  if (size <= st.st_size) return true;
  const int64_t growth = size - st.st_size;
  const int32_t asked = growth > INT32_MAX ? INT32_MAX : static_cast<int32_t>(growth);
  if (faults::TakeWrite(asked) < asked) {
    posix::SetLastError(ENOSPC);
    return false;
  }
  const int r = ::posix_fallocate(Fd(h), 0, static_cast<off_t>(size));
  if (r != 0) {
    // Whatever was allocated before the disk ran out is given back.
    static_cast<void>(::ftruncate(Fd(h), st.st_size));
    posix::SetLastError(r);
    return false;
  }
  return true;
}

std::optional<uint32_t> FileAttributes(const std::string& path) {
  struct stat st;
  if (::stat(posix::ToNative(path).c_str(), &st) != 0) {
    posix::SetLastError(errno);
    return std::nullopt;
  }
  // As Wine maps them: folders are folders, everything else carries the archive bit;
  // a file nobody may write is read-only.
  uint32_t attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
  return attr;
}

TFileKind FileKind(const std::string& path) {
  struct stat st;
  if (::stat(posix::ToNative(path).c_str(), &st) != 0) {
    posix::SetLastError(errno);
    return TFileKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return TFileKind::Regular;
  if (S_ISDIR(st.st_mode)) return TFileKind::Folder;
  if (S_ISFIFO(st.st_mode)) return TFileKind::Fifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return TFileKind::Device;
  return TFileKind::Other;
}

bool FileExists(const std::string& path) {
  const auto attr = FileAttributes(path);
  return attr && (*attr & faDirectory) == 0;
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(posix::ToNative(path).c_str(), 0777) != 0) {
    posix::SetLastError(errno);
    return false;
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  if (::unlink(posix::ToNative(path).c_str()) != 0) {
    posix::SetLastError(errno);
    return false;
  }
  return true;
}

bool RemoveDirectory(const std::string& path) {
  if (::rmdir(posix::ToNative(path).c_str()) != 0) {
    posix::SetLastError(errno);
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (::rename(posix::ToNative(from).c_str(), posix::ToNative(to).c_str()) != 0) {
    posix::SetLastError(errno);
    return false;
  }
  return true;
}

bool CanCreateFile(const std::string& path) {
  // O_NONBLOCK: a FIFO without a reader would otherwise wait here; the rename replaces it.
  const int fd = ::open(posix::ToNative(path).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == ENOENT || errno == ENXIO) return true;
  posix::SetLastError(errno);
  return false;
}

uint32_t SetLastWriteDosTime(THandle h, uint32_t dosDateTime) {
  const std::optional<TUtcTime> time = DosTimeToUtc(dosDateTime);
  return time ? SetLastWriteUtcTime(h, *time) : EINVAL;
}

std::optional<uint32_t> LastWriteDosTime(const std::string& path) {
  struct stat st;
  if (::stat(posix::ToNative(path).c_str(), &st) != 0) {
    posix::SetLastError(errno);
    return std::nullopt;
  }
  std::tm tm{};
  const std::time_t t = st.st_mtime;
  if (!::localtime_r(&t, &tm)) return std::nullopt;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return std::nullopt;  // beyond the DOS format
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return (date << 16) | time;
}

std::optional<SearchEntry> FindFirstEntry(const std::string& path, uint32_t includeAttributes) {
  const std::string native = posix::ToNative(path);
  const auto slash = native.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
  // "*.*" matches every name on Windows, also names without a dot.
  if (pattern == "*.*") pattern = "*";
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    posix::SetLastError(errno);
    return std::nullopt;
  }
  // readdir's order is arbitrary; the smallest matching name makes the answer repeatable.
  std::optional<SearchEntry> best;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!MatchWildcard(pattern, name)) continue;
    const auto attr = FileAttributes(dir + "/" + name);
    if (!attr) continue;
    if ((*attr & ~includeAttributes & (faHidden | faSysFile | faDirectory)) != 0) continue;
    if (!best || name < best->Name) best = SearchEntry{name, "", *attr};
  }
  ::closedir(d);
  if (!best) posix::SetLastError(ENOENT);
  return best;
}

int DriveType(const std::string& root) {
  const auto attr = FileAttributes(root);
  return attr && (*attr & faDirectory) ? dtFixed : dtNoRootDir;
}

uint32_t SetVolumeLabel(const std::string&, const std::string&) {
  return ENOTSUP;
}

}  // namespace plat
