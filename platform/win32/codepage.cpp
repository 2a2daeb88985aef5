// Code-page conversion through the Win32 API.

#include "platform/win32/api.h"
//
#include "platform/codepage.h"
#include "platform/text.h"

namespace plat {

int WideToAnsi(const char16_t* text, int count, char* out, int outSize) {
  static_assert(sizeof(char16_t) == sizeof(wchar_t));
  return ::WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), count,
                               outSize ? out : nullptr, outSize, nullptr, nullptr);
}

std::string SystemNarrowToUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int count = static_cast<int>(bytes.size());
  const int units = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), count, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), count, wide.data(), units);
  return win32::FromWide(wide);
}

namespace win32 {

std::wstring Wide(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string FromWide(const wchar_t* text, size_t count) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), count));
}

std::wstring WidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  // Below MAX_PATH the path goes as it is: relative paths and "." or ".." parts keep
  // their meaning. The folder calls stop 12 characters short of it.
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD n = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return wide;
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace win32
}  // namespace plat
