// Files and folders through the wide Win32 API: engine paths (UTF-8) become UTF-16 at
// each call, so any character works whatever the ANSI code page.

#include "platform/win32/api.h"
// (api.h first: the headers below must see the macros removed.)
#include <cwchar>
#include <string_view>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/slashes.h"
#include "platform/streams.h"

namespace plat {
namespace {

thread_local uint32_t tLastError = 0;

HANDLE H(THandle h) {
  return reinterpret_cast<HANDLE>(h);
}

// Share flags for the framework's share values (mode & 0xF0).
// The framework's "compatibility" value 0, which the engine uses to read an archive, has
// no Win32 counterpart; it maps to deny-write: other programs may read the file but
// not change it while it is open. Exclusive access would make an archive that any other
// program merely has open (a file manager, a virus scanner) fail to open.
DWORD ShareFlags(uint16_t mode) {
  switch (mode & 0xF0) {
    case fmShareExclusive:
      return 0;
    case fmShareDenyWrite:
      return FILE_SHARE_READ;
    case 0x30:  // deny read
      return FILE_SHARE_WRITE;
    case fmShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return FILE_SHARE_READ;
  }
}

THandle Open(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  const HANDLE h = ::CreateFileW(win32::WidePath(path).c_str(), access, share, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    win32::Failed();
    return kInvalidHandle;
  }
  return reinterpret_cast<THandle>(h);
}

bool Check(BOOL ok) {
  if (!ok) win32::Failed();
  return ok != FALSE;
}

bool IsDeviceStem(std::wstring_view stem) {
  static constexpr std::wstring_view kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
  const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
  const auto same = [&](std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (upper(a[i]) != b[i]) return false;
    return true;
  };
  for (std::wstring_view d : kDevices)
    if (same(stem, d)) return true;
  if (stem.size() == 4 && (same(stem.substr(0, 3), L"COM") || same(stem.substr(0, 3), L"LPT"))) {
    // Digits, and the superscripts one to three that newer systems also take.
    const wchar_t n = stem[3];
    return (n >= L'0' && n <= L'9') || n == 0xB9 || n == 0xB2 || n == 0xB3;
  }
  return same(stem, L"CONIN$") || same(stem, L"CONOUT$");
}

// A last part that Windows opens as something other than a new file in the folder: a
// device (its name before any dot, trailing spaces dropped, is one of the DOS devices,
// which exist in every folder) or a named stream of a file ("name:stream").
std::wstring_view LastPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return std::wstring_view(path).substr(slash == std::wstring::npos ? 0 : slash + 1);
}

bool NamesDevice(std::wstring_view leaf) {
  std::wstring_view stem = leaf.substr(0, leaf.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  return IsDeviceStem(stem);
}

bool OpensElsewhere(const std::wstring& path) {
  const std::wstring_view leaf = LastPart(path);
  return leaf.find(L':') != std::wstring_view::npos || NamesDevice(leaf);
}

}  // namespace

namespace win32 {
void SetLastError(uint32_t code) {
  tLastError = code;
}

HANDLE CreateNew(const std::wstring& path) {
  if (OpensElsewhere(path)) {
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace win32

uint32_t LastError() {
  return tLastError;
}

std::string ErrorText(uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string result = n && text ? win32::FromWide(text, n) : "System error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
    result.pop_back();
  return result;
}

bool NamesMayHoldColons() {
  return false;
}

bool TextLinesEndWithCrLf() {
  return true;
}

bool IsDiskFullError(uint32_t code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

void EngineToSystemSeparators(std::string&) {}

THandle FileOpen(const std::string& path, uint16_t mode) {
  if (mode == fmCreate) return FileCreate(path);
  static constexpr DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  if ((mode & 3) == 3) {
    win32::SetLastError(ERROR_INVALID_PARAMETER);
    return kInvalidHandle;
  }
  return Open(path, kAccess[mode & 3], ShareFlags(mode), OPEN_EXISTING);
}

// Others may read a file while it is being written, not write it.
THandle FileCreate(const std::string& path) {
  return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
}

// With the DELETE right, as CreateTempFile's file: an interrupt can remove it while open.
THandle FileCreateNew(const std::string& path) {
  const HANDLE h = win32::CreateNew(win32::WidePath(path));
  if (h == INVALID_HANDLE_VALUE) {
    win32::Failed();
    return kInvalidHandle;
  }
  return reinterpret_cast<THandle>(h);
}

void FileClose(THandle h) {
  if (h != kInvalidHandle) ::CloseHandle(H(h));
}

int32_t FileRead(THandle h, void* buffer, int32_t count) {
  if (count < 0) {
    win32::SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const int32_t allowed = faults::TakeRead(count);
  if (allowed == 0 && count > 0) {
    win32::SetLastError(ERROR_READ_FAULT);
    return -1;
  }
  DWORD n = 0;
  if (!Check(::ReadFile(H(h), buffer, static_cast<DWORD>(allowed), &n, nullptr))) return -1;
  return static_cast<int32_t>(n);
}

int32_t FileWrite(THandle h, const void* buffer, int32_t count) {
  if (count < 0) {
    win32::SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const int32_t allowed = faults::TakeWrite(count);
  if (allowed < count) win32::SetLastError(ERROR_DISK_FULL);
  if (allowed == 0) return 0;
  DWORD n = 0;
  if (!Check(::WriteFile(H(h), buffer, static_cast<DWORD>(allowed), &n, nullptr))) return -1;
  return static_cast<int32_t>(n);
}

int64_t FileSeek(THandle h, int64_t offset, int origin) {
  if (origin < 0 || origin > 2) {
    win32::SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  // FILE_BEGIN, FILE_CURRENT and FILE_END have the values of the framework's origins.
  if (!Check(::SetFilePointerEx(H(h), distance, &position, static_cast<DWORD>(origin)))) return -1;
  return position.QuadPart;
}

int64_t FileSize(THandle h) {
  LARGE_INTEGER length;
  if (!Check(::GetFileSizeEx(H(h), &length))) return -1;
  return length.QuadPart;
}

bool FileTruncate(THandle h) {
  return Check(::SetEndOfFile(H(h)));
}

bool FileReserve(THandle h, int64_t size) {
  LARGE_INTEGER length;
  if (!Check(::GetFileSizeEx(H(h), &length))) return false;
  if (size <= length.QuadPart) return true;
  const int64_t growth = size - length.QuadPart;
  const int32_t asked = growth > INT32_MAX ? INT32_MAX : static_cast<int32_t>(growth);
  if (faults::TakeWrite(asked) < asked) {
    win32::SetLastError(ERROR_DISK_FULL);
    return false;
  }
  // Setting the end of the file allocates its clusters; the position is put back.
  LARGE_INTEGER zero{}, position, target;
  if (!Check(::SetFilePointerEx(H(h), zero, &position, FILE_CURRENT))) return false;
  target.QuadPart = size;
  bool ok = Check(::SetFilePointerEx(H(h), target, nullptr, FILE_BEGIN)) && Check(::SetEndOfFile(H(h)));
  if (!ok) {
    const uint32_t error = tLastError;
    if (::SetFilePointerEx(H(h), length, nullptr, FILE_BEGIN)) ::SetEndOfFile(H(h));
    tLastError = error;
  }
  ::SetFilePointerEx(H(h), position, nullptr, FILE_BEGIN);
  return ok;
}

std::optional<uint32_t> FileAttributes(const std::string& path) {
  const DWORD attr = ::GetFileAttributesW(win32::WidePath(path).c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    win32::Failed();
    return std::nullopt;
  }
  return attr;
}

TFileKind FileKind(const std::string& path) {
  const std::wstring wide = win32::WidePath(path);
  if (NamesDevice(LastPart(wide))) return TFileKind::Device;
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    win32::Failed();
    return TFileKind::Missing;
  }
  if (attr & FILE_ATTRIBUTE_DIRECTORY) return TFileKind::Folder;
  return attr & FILE_ATTRIBUTE_DEVICE ? TFileKind::Device : TFileKind::Regular;
}

bool FileExists(const std::string& path) {
  const auto attr = FileAttributes(path);
  return attr && (*attr & faDirectory) == 0;
}

bool MakeDirectory(const std::string& path) {
  return Check(::CreateDirectoryW(win32::WidePath(path).c_str(), nullptr));
}
bool RemoveFile(const std::string& path) {
  return Check(::DeleteFileW(win32::WidePath(path).c_str()));
}
bool RemoveDirectory(const std::string& path) {
  return Check(::RemoveDirectoryW(win32::WidePath(path).c_str()));
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  return Check(
      ::MoveFileExW(win32::WidePath(from).c_str(), win32::WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING));
}

// Opened as FileCreate would open it, without CREATE_ALWAYS's emptying, so that the same
// folder and share checks apply. Windows refuses to write a read-only file whoever asks;
// Wine run as root does not, so the attribute is looked at first.
bool CanCreateFile(const std::string& path) {
  const std::wstring wide = win32::WidePath(path);
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    win32::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return true;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return true;
  win32::SetLastError(error);
  return false;
}

uint32_t SetLastWriteDosTime(THandle h, uint32_t dosDateTime) {
  FILETIME local, utc;
  if (!::DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16), static_cast<WORD>(dosDateTime & 0xFFFF),
                               &local) ||
      !::LocalFileTimeToFileTime(&local, &utc) || !::SetFileTime(H(h), nullptr, nullptr, &utc)) {
    const DWORD code = ::GetLastError();
    return code != 0 ? code : ERROR_INVALID_PARAMETER;
  }
  return 0;
}

std::optional<uint32_t> LastWriteDosTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  WORD date, time;
  if (!Check(::GetFileAttributesExW(win32::WidePath(path).c_str(), GetFileExInfoStandard, &data)) ||
      !Check(::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local)) ||
      !Check(::FileTimeToDosDateTime(&local, &date, &time)))
    return std::nullopt;
  return (static_cast<uint32_t>(date) << 16) | time;
}

std::optional<SearchEntry> FindFirstEntry(const std::string& path, uint32_t includeAttributes) {
  WIN32_FIND_DATAW data;
  const HANDLE h = ::FindFirstFileW(win32::WidePath(path).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    win32::Failed();
    return std::nullopt;
  }
  // The framework's FindFirst: special attributes not asked for exclude an entry.
  const uint32_t exclude = (~includeAttributes & (faHidden | faSysFile | faDirectory)) | faVolumeID;
  std::optional<SearchEntry> found;
  do {
    if ((data.dwFileAttributes & exclude) == 0) {
      found = SearchEntry{win32::FromWide(data.cFileName, wcslen(data.cFileName)),
                          win32::FromWide(data.cAlternateFileName, wcslen(data.cAlternateFileName)),
                          data.dwFileAttributes};
      break;
    }
  } while (::FindNextFileW(h, &data));
  if (!found) win32::SetLastError(ERROR_FILE_NOT_FOUND);
  ::FindClose(h);
  return found;
}

int DriveType(const std::string& root) {
  return static_cast<int>(::GetDriveTypeW(win32::Wide(root).c_str()));
}

uint32_t SetVolumeLabel(const std::string& root, const std::string& label) {
  if (::SetVolumeLabelW(win32::Wide(root).c_str(), win32::Wide(label).c_str())) return 0;
  const DWORD code = ::GetLastError();
  return code != 0 ? code : ERROR_INVALID_FUNCTION;
}

}  // namespace plat
