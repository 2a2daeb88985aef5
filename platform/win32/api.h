#pragma once
// <windows.h> for the backend: the system's ANSI macros that share a name with a
// function of files.h are removed, so that both names mean ours.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#undef RemoveDirectory
#undef ReplaceFile
#undef SetVolumeLabel

namespace plat::win32 {

// Engine text (UTF-8) for the wide calls, and back.
std::wstring Wide(std::string_view text);
std::string FromWide(const wchar_t* text, size_t count);
inline std::string FromWide(const std::wstring& text) {
  return FromWide(text.data(), text.size());
}
// A path for the wide file calls: UTF-16, and past MAX_PATH made absolute with the
// "\\?\" prefix, which lifts the limit for the calls that allow it.
std::wstring WidePath(const std::string& path);

// Creates the file at a wide path that is not there yet, for reading and writing with
// the right to delete it while open, others free to read it: FileCreateNew and
// CreateTempFile. INVALID_HANDLE_VALUE with the system's error set on failure; names
// that would open a device or a stream fail with ERROR_FILE_EXISTS, before any call.
HANDLE CreateNew(const std::wstring& path);

// The error code of the failed call, kept per thread for LastError().
void SetLastError(uint32_t code);
// Records GetLastError() of the call that just failed.
inline void Failed() {
  SetLastError(::GetLastError());
}

}  // namespace plat::win32
