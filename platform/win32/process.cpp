// The program's file, the current folder and temporary files through the ANSI Win32 API.

#include "platform/win32/api.h"
//
#include "platform/files.h"

namespace plat {
namespace {

// Calls a Win32 function that fills a buffer and answers the length, or the size needed
// when the buffer is too small; 0 is a failure.
template <class Fn>
std::string Fill(Fn fn) {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = fn(buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      win32::Failed();
      return {};
    }
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n + 1);
  }
}

}  // namespace

std::string ProgramFilePath() {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      win32::Failed();
      return {};
    }
    if (n < buf.size()) {  // n == size means the name was cut
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string CurrentDirectory() {
  return Fill([](char* b, DWORD n) { return ::GetCurrentDirectoryA(n, b); });
}

bool ChangeDirectory(const std::string& path) {
  if (::SetCurrentDirectoryA(path.c_str())) return true;
  win32::Failed();
  return false;
}

std::string ExpandFileName(const std::string& name) {
  return Fill([&](char* b, DWORD n) { return ::GetFullPathNameA(name.c_str(), n, b, nullptr); });
}

std::string TempFolder() {
  return Fill([](char* b, DWORD n) { return ::GetTempPathA(n, b); });
}

std::string MakeTempFileName(const std::string& folder, const std::string& prefix, unsigned unique) {
  char buf[MAX_PATH + 1];
  if (::GetTempFileNameA(folder.c_str(), prefix.c_str(), unique, buf) == 0) {
    win32::Failed();
    return {};
  }
  return buf;
}

// Opened as FileCreate opens a file, with the DELETE right besides, so that an
// interrupt can remove the file while it is open (interrupts.cpp).
THandle CreateTempFile(const std::string& folder, const std::string& prefix, std::string& name) {
  name = MakeTempFileName(folder, prefix, 0);
  if (name.empty()) return kInvalidHandle;
  const HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    win32::Failed();
    return kInvalidHandle;
  }
  return reinterpret_cast<THandle>(h);
}

}  // namespace plat
