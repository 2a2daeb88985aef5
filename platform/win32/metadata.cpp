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

// A path without the "\\?\" prefix ("\\?\UNC\" becomes "\\"), so that the
// system's two forms of one path compare equal.
std::wstring Unprefixed(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::optional<std::wstring> FullPath(const std::wstring& path) {
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD n = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return std::nullopt;
  full.resize(n);
  return Unprefixed(full);
}

// Where the folder at path ends up once every link on the way is followed; none when
// it cannot be opened.
std::optional<std::wstring> FinalPath(const std::wstring& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  if (n >= final.size()) {
    final.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  }
  ::CloseHandle(h);
  if (n == 0 || n >= final.size()) return std::nullopt;
  final.resize(n);
  return Unprefixed(final);
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The form of a full path that the wide calls take at any length.
std::wstring Prefixed(const std::wstring& full) {
  if (full.size() < MAX_PATH - 12) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Whether the folder at path is a link that its attributes do not show: Wine reports
// a Unix symbolic link inside one of its drives as the folder it leads to. A folder
// that is none ends where its path says, or, where a level above it leads elsewhere
// (a base folder that is a link), in the folder its parent ends in.
bool LeadsElsewhere(const std::wstring& path) {
  const std::optional<std::wstring> final = FinalPath(path);
  const std::optional<std::wstring> full = FullPath(path);
  if (!final || !full) return false;
  if (SameText(*final, *full)) return false;
  const size_t slash = full->find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 == full->size()) return false;  // a root
  const std::optional<std::wstring> parent = FinalPath(Prefixed(full->substr(0, slash == 2 ? 3 : slash)));
  // The folder's name in its parent as the file system holds it (not an 8.3 alias).
  WIN32_FIND_DATAW entry;
  const HANDLE find = ::FindFirstFileW(path.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return true;
  ::FindClose(find);
  if (!parent) return true;
  std::wstring expected = *parent;
  if (expected.empty() || expected.back() != L'\\') expected += L'\\';
  return !SameText(*final, expected + entry.cFileName);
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

bool HoldsFileTime(const TUtcTime& time) {
  FILETIME ft;
  // The tick 0 is no time to SetFileTime (it leaves the time as it is).
  return ToFileTime(time, ft) && (ft.dwHighDateTime != 0 || ft.dwLowDateTime != 0);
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

TPathKind PathKind(const std::string& path) {
  const std::wstring wide = win32::WidePath(path);
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    win32::Failed();
    return TPathKind::Missing;
  }
  if (attr & FILE_ATTRIBUTE_REPARSE_POINT) return TPathKind::Link;
  if (attr & FILE_ATTRIBUTE_DIRECTORY) return LeadsElsewhere(wide) ? TPathKind::Link : TPathKind::Folder;
  return TPathKind::File;
}

bool KeepsUnixMetadata() {
  return false;
}

uint32_t SetFileMode(THandle, uint32_t) {
  win32::SetLastError(ERROR_NOT_SUPPORTED);
  return ERROR_NOT_SUPPORTED;
}

uint32_t SetFileOwner(THandle, const TOwner&) {
  win32::SetLastError(ERROR_NOT_SUPPORTED);
  return ERROR_NOT_SUPPORTED;
}

uint32_t SetPathOwner(const std::string&, const TOwner&) {
  win32::SetLastError(ERROR_NOT_SUPPORTED);
  return ERROR_NOT_SUPPORTED;
}

std::optional<TOwner> FileOwner(THandle) {
  return std::nullopt;
}

std::optional<TOwner> PathOwner(const std::string&) {
  return std::nullopt;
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
