// The program's file, the current folder and temporary files through the wide Win32
// API; paths come back as UTF-8.

#include "platform/win32/api.h"
//
#include <cwchar>

#include "platform/files.h"

namespace plat {
namespace {

// Calls a Win32 function that fills a buffer and answers the length, or the size needed
// when the buffer is too small; 0 is a failure.
template <class Fn>
std::string Fill(Fn fn) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = fn(buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      win32::Failed();
      return {};
    }
    if (n < buf.size()) {
      buf.resize(n);
      return win32::FromWide(buf);
    }
    buf.resize(n + 1);
  }
}

}  // namespace

std::string ProgramFilePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      win32::Failed();
      return {};
    }
    if (n < buf.size()) {  // n == size means the name was cut
      buf.resize(n);
      return win32::FromWide(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::string CurrentDirectory() {
  return Fill([](wchar_t* b, DWORD n) { return ::GetCurrentDirectoryW(n, b); });
}

bool ChangeDirectory(const std::string& path) {
  if (::SetCurrentDirectoryW(win32::Wide(path).c_str())) return true;
  win32::Failed();
  return false;
}

std::string ExpandFileName(const std::string& name) {
  const std::wstring wide = win32::Wide(name);
  return Fill([&](wchar_t* b, DWORD n) { return ::GetFullPathNameW(wide.c_str(), n, b, nullptr); });
}

std::string TempFolder() {
  return Fill([](wchar_t* b, DWORD n) { return ::GetTempPathW(n, b); });
}

std::string MakeTempFileName(const std::string& folder, const std::string& prefix, unsigned unique) {
  wchar_t buf[MAX_PATH + 1];
  if (::GetTempFileNameW(win32::Wide(folder).c_str(), win32::Wide(prefix).c_str(), unique, buf) == 0) {
    win32::Failed();
    return {};
  }
  return win32::FromWide(buf, wcslen(buf));
}

THandle CreateTempFile(const std::string& folder, const std::string& prefix, std::string& name) {
  name = MakeTempFileName(folder, prefix, 0);
  return name.empty() ? kInvalidHandle : FileCreate(name);
}

}  // namespace plat
