// Times through the wide Win32 API. Windows files have no Unix mode, and the engine
// makes no links here: those calls say so.

#include "platform/win32/api.h"
//
#include "platform/metadata.h"

namespace plat {
namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC, 11,644,473,600 s before 1970.
constexpr int64_t kEpochDifference = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;

// The range is checked before the arithmetic, so neither the sum nor the product can overflow.
// Nanoseconds are cut to whole ticks: 0 s and 250 ns give 116444736000000002.
bool ToFileTime(const TUtcTime& time, FILETIME& out) {
  if (time.Nanoseconds >= 1000000000u || time.Seconds < -kEpochDifference ||
      time.Seconds > INT64_MAX / kTicksPerSecond - kEpochDifference)
    return false;
  const uint64_t ticks =
      static_cast<uint64_t>(time.Seconds + kEpochDifference) * kTicksPerSecond + time.Nanoseconds / 100;
  out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

// The division is done on the unsigned count and the epoch taken off afterwards, so times before
// 1970 get negative Seconds while Nanoseconds stays positive: one tick before 1970 gives -1 s and
// 999999900 ns.
TUtcTime FromFileTime(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return TUtcTime{static_cast<int64_t>(ticks / kTicksPerSecond) - kEpochDifference,
                  static_cast<uint32_t>(ticks % kTicksPerSecond) * 100};
}

// Call it straight after the call that failed, before another can change the last error. The
// result is never 0, because 0 means success to the callers.
uint32_t Failure() {
  const DWORD code = ::GetLastError();
  win32::SetLastError(code);
  return code != 0 ? code : ERROR_INVALID_PARAMETER;
}

}  // namespace

// The date is in the high word and the time in the low one, read as local time: 0x58210000 is
// midnight on 1 January 2024.
std::optional<TUtcTime> DosTimeToUtc(uint32_t dosDateTime) {
  FILETIME local, utc;
  if (!::DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16), static_cast<WORD>(dosDateTime & 0xFFFF),
                               &local) ||
      !::LocalFileTimeToFileTime(&local, &utc))
    return std::nullopt;
  return FromFileTime(utc);
}

uint32_t SetLastWriteUtcTime(THandle h, const TUtcTime& time) {
  FILETIME ft;
  if (!ToFileTime(time, ft)) return ERROR_INVALID_PARAMETER;
  // The null pointers leave the creation and last-access times as they are.
  if (!::SetFileTime(reinterpret_cast<HANDLE>(h), nullptr, nullptr, &ft)) return Failure();
  return 0;
}

// FILE_FLAG_BACKUP_SEMANTICS opens a folder; FILE_FLAG_OPEN_REPARSE_POINT the link
// itself rather than its target.
uint32_t SetPathLastWriteUtcTime(const std::string& path, const TUtcTime& time) {
  FILETIME ft;
  if (!ToFileTime(time, ft)) return ERROR_INVALID_PARAMETER;
  // Asking only for the right to write attributes, and sharing everything, lets this work while
  // others have the file open.
  const HANDLE h =
      ::CreateFileW(win32::WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failure();
  const BOOL ok = ::SetFileTime(h, nullptr, nullptr, &ft);
  // The error code is fetched before CloseHandle, which could replace it.
  const uint32_t result = ok ? 0 : Failure();
  ::CloseHandle(h);
  return result;
}

std::optional<TUtcTime> PathLastWriteUtcTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win32::WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    win32::Failed();
    return std::nullopt;
  }
  return FromFileTime(data.ftLastWriteTime);
}

// A failed query of any sort answers Missing, not only an absent path.
TPathKind PathKind(const std::string& path) {
  const DWORD attr = ::GetFileAttributesW(win32::WidePath(path).c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    win32::Failed();
    return TPathKind::Missing;
  }
  // Tested before the folder flag, since a junction or a link to a folder carries both and must
  // count as a link.
  if (attr & FILE_ATTRIBUTE_REPARSE_POINT) return TPathKind::Link;
  if (attr & FILE_ATTRIBUTE_DIRECTORY) return TPathKind::Folder;
  return TPathKind::File;
}

bool KeepsUnixMetadata() {
  return false;
}

uint32_t SetFileMode(THandle, uint32_t) {
  win32::SetLastError(ERROR_NOT_SUPPORTED);
  return ERROR_NOT_SUPPORTED;
}

uint32_t SetPathMode(const std::string&, uint32_t) {
  win32::SetLastError(ERROR_NOT_SUPPORTED);
  return ERROR_NOT_SUPPORTED;
}

// An empty result has no room for a code, so the reason is left in the last error.
std::optional<uint32_t> PathMode(const std::string&) {
  win32::SetLastError(ERROR_NOT_SUPPORTED);
  return std::nullopt;
}

uint32_t MakeSymbolicLink(const std::string&, const std::string&) {
  win32::SetLastError(ERROR_NOT_SUPPORTED);
  return ERROR_NOT_SUPPORTED;
}

std::optional<std::string> ReadSymbolicLink(const std::string&) {
  win32::SetLastError(ERROR_NOT_SUPPORTED);
  return std::nullopt;
}

}  // namespace plat
