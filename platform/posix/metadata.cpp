// Times, modes and symbolic links on POSIX.

#include "platform/metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/posix/paths.h"

namespace plat {
namespace {

int Fd(THandle h) {
  return static_cast<int>(h);
}

uint32_t Result(int r) {
  if (r == 0) return 0;
  posix::SetLastError(errno);
  return static_cast<uint32_t>(errno);
}

// The access time is left alone; only the modification time is asked for.
void TimesFor(const TUtcTime& time, struct timespec (&times)[2]) {
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.Seconds);
  times[1].tv_nsec = static_cast<long>(time.Nanoseconds);
}

bool ValidTime(const TUtcTime& time) {
  return time.Nanoseconds < 1000000000u &&
         static_cast<int64_t>(static_cast<time_t>(time.Seconds)) == time.Seconds;
}

}  // namespace

std::optional<TUtcTime> DosTimeToUtc(uint32_t dosDateTime) {
  const unsigned date = dosDateTime >> 16;
  const unsigned time = dosDateTime & 0xFFFF;
  std::tm tm{};
  tm.tm_year = static_cast<int>((date >> 9) + 80);
  tm.tm_mon = static_cast<int>(((date >> 5) & 0x0F)) - 1;
  tm.tm_mday = static_cast<int>(date & 0x1F);
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>((time & 0x1F) * 2);
  tm.tm_isdst = -1;
  // The ranges DosDateTimeToFileTime accepts.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59)
    return std::nullopt;
  const int wantDay = tm.tm_mday;
  // mktime looks at the zone's file again on every call, under a lock all threads
  // share; files extracted one after the other mostly carry one time, so each thread
  // keeps its last answer, for as long as TZ stays as it was.
  thread_local uint32_t lastValue = 0;
  thread_local std::time_t lastTime = -1;
  thread_local int lastDay = 0;
  thread_local bool lastHadZone = false;
  thread_local std::string lastZone;
  const char* zone = std::getenv("TZ");
  const bool sameZone = zone ? lastHadZone && lastZone == zone : !lastHadZone;
  if (lastTime == -1 || dosDateTime != lastValue || !sameZone) {
    lastTime = std::mktime(&tm);
    lastDay = tm.tm_mday;
    lastValue = dosDateTime;
    lastHadZone = zone != nullptr;
    lastZone = zone ? zone : "";
  }
  const std::time_t t = lastTime;
  if (t == static_cast<std::time_t>(-1) || lastDay != wantDay) return std::nullopt;  // e.g. 31 February
  return TUtcTime{static_cast<int64_t>(t), 0};
}

bool HoldsFileTime(const TUtcTime& time) {
  return time.Seconds >= 0 && ValidTime(time);
}

uint32_t SetLastWriteUtcTime(THandle h, const TUtcTime& time) {
  if (!ValidTime(time)) return EINVAL;
  struct timespec times[2];
  TimesFor(time, times);
  return Result(::futimens(Fd(h), times));
}

uint32_t SetPathLastWriteUtcTime(const std::string& path, const TUtcTime& time) {
  if (!ValidTime(time)) return EINVAL;
  struct timespec times[2];
  TimesFor(time, times);
  return Result(::utimensat(AT_FDCWD, posix::ToNative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

std::optional<TUtcTime> PathLastWriteUtcTime(const std::string& path) {
  struct stat st;
  if (Result(::lstat(posix::ToNative(path).c_str(), &st)) != 0) return std::nullopt;
  return TUtcTime{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<uint32_t>(st.st_mtim.tv_nsec)};
}

TPathKind PathKind(const std::string& path) {
  struct stat st;
  if (Result(::lstat(posix::ToNative(path).c_str(), &st)) != 0) return TPathKind::Missing;
  if (S_ISLNK(st.st_mode)) return TPathKind::Link;
  if (S_ISDIR(st.st_mode)) return TPathKind::Folder;
  if (S_ISREG(st.st_mode)) return TPathKind::File;
  return TPathKind::Other;
}

bool KeepsUnixMetadata() {
  return true;
}

uint32_t SetFileMode(THandle h, uint32_t mode) {
  return Result(::fchmod(Fd(h), static_cast<mode_t>(mode & 07777)));
}

// AT_SYMLINK_NOFOLLOW: a link is refused (EOPNOTSUPP on Linux) rather than followed.
uint32_t SetPathMode(const std::string& path, uint32_t mode) {
  return Result(::fchmodat(AT_FDCWD, posix::ToNative(path).c_str(), static_cast<mode_t>(mode & 07777),
                           AT_SYMLINK_NOFOLLOW));
}

uint32_t SetFileOwner(THandle h, const TOwner& owner) {
  return Result(::fchown(Fd(h), static_cast<uid_t>(owner.Uid), static_cast<gid_t>(owner.Gid)));
}

uint32_t SetPathOwner(const std::string& path, const TOwner& owner) {
  return Result(
      ::lchown(posix::ToNative(path).c_str(), static_cast<uid_t>(owner.Uid), static_cast<gid_t>(owner.Gid)));
}

std::optional<TOwner> FileOwner(THandle h) {
  struct stat st;
  if (Result(::fstat(Fd(h), &st)) != 0) return std::nullopt;
  return TOwner{static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid)};
}

std::optional<TOwner> PathOwner(const std::string& path) {
  struct stat st;
  if (Result(::lstat(posix::ToNative(path).c_str(), &st)) != 0) return std::nullopt;
  return TOwner{static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid)};
}

std::optional<uint32_t> PathMode(const std::string& path) {
  struct stat st;
  if (Result(::lstat(posix::ToNative(path).c_str(), &st)) != 0) return std::nullopt;
  return static_cast<uint32_t>(st.st_mode);
}

// The link is made under a free name beside path and renamed over it, so that path
// never stops naming the old file or the new link; rename refuses to replace a folder.
uint32_t MakeSymbolicLink(const std::string& target, const std::string& path) {
  const std::string native = posix::ToNative(path);
  char suffix[24];
  for (unsigned n = 1; n < 0x10000; ++n) {
    std::snprintf(suffix, sizeof suffix, ".kvl%X", (static_cast<unsigned>(::getpid()) + n) & 0xFFFF);
    const std::string temp = native + suffix;
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return Result(-1);
    }
    if (::rename(temp.c_str(), native.c_str()) != 0) {
      const uint32_t error = Result(-1);
      ::unlink(temp.c_str());
      return error;
    }
    return 0;
  }
  posix::SetLastError(EEXIST);
  return EEXIST;
}

std::optional<std::string> ReadSymbolicLink(const std::string& path) {
  const std::string native = posix::ToNative(path);
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink(native.c_str(), buf.data(), buf.size());
    if (n < 0) {
      Result(-1);
      return std::nullopt;
    }
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace plat
