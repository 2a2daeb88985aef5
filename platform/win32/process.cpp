// The program's file, the current folder and temporary files through the wide Win32
// API; paths come back as UTF-8.

#include "platform/win32/api.h"
//
#include <cstdio>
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

// GetTempFileName takes folders of up to MAX_PATH - 14 characters (and Wine's writes
// past its buffer beyond that); deeper folders get a name made the same way: the
// prefix's first three characters, a hexadecimal number, ".tmp", the number counted
// up from the clock's until a name is free.
std::string MakeTempFileName(const std::string& folder, const std::string& prefix, unsigned unique) {
  const std::wstring wideFolder = win32::Wide(folder);
  if (wideFolder.size() <= MAX_PATH - 14) {
    wchar_t buf[MAX_PATH + 1];
    if (::GetTempFileNameW(wideFolder.c_str(), win32::Wide(prefix).c_str(), unique, buf) == 0) {
      win32::Failed();
      return {};
    }
    return win32::FromWide(buf, wcslen(buf));
  }
  std::string base = folder;
  if (base.back() != '\\') base += '\\';
  base += prefix.substr(0, 3);
  const auto nameFor = [&](unsigned number) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number & 0xFFFF);
    return base + hex + ".tmp";
  };
  if (unique != 0) return nameFor(unique);
  const unsigned start = ::GetTickCount() & 0xFFFF;
  for (unsigned i = 0; i < 0x10000; ++i) {
    const unsigned number = (start + i) & 0xFFFF;
    if (number == 0) continue;
    const std::string name = nameFor(number);
    const HANDLE h = ::CreateFileW(win32::WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      ::CloseHandle(h);
      return name;
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      win32::SetLastError(code);
      return {};
    }
  }
  win32::SetLastError(ERROR_FILE_EXISTS);
  return {};
}

// Not GetTempFileName, which looks the folder up, creates and closes the file, and
// counts its numbers on from the clock's, so that each name is a new one that the file
// must be opened under again: here the first name tried is the same for the whole
// process, free again once the last file made under it has been renamed, and one call
// makes and opens it. The DELETE right lets an interrupt remove the file while it is
// open (interrupts.cpp).
THandle CreateTempFile(const std::string& folder, const std::string& prefix, std::string& name) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  base += prefix.substr(0, 3);
  static const unsigned start = (static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u) & 0xFFFF;
  char hex[8];
  for (unsigned i = 0; i < 0x10000; ++i) {
    const unsigned n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::snprintf(hex, sizeof hex, "%X", n);
    name = base + hex + ".tmp";
    const std::wstring wide = win32::WidePath(name);
    const HANDLE h = win32::CreateNew(wide);
    if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<THandle>(h);
    const DWORD code = ::GetLastError();
    // A name taken by a folder, or by a file that is being deleted, is refused as
    // access denied, which a folder that may not be written gives too.
    const bool taken =
        code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
        (code == ERROR_ACCESS_DENIED && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!taken) {
      win32::SetLastError(code);
      name.clear();
      return kInvalidHandle;
    }
  }
  win32::SetLastError(ERROR_FILE_EXISTS);
  name.clear();
  return kInvalidHandle;
}

}  // namespace plat
