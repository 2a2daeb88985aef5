// Finding a system DLL's function at run time.

#include "platform/win32/system_function.h"

#include <string>

namespace plat::win32 {

FARPROC SystemFunction(const wchar_t* Library, const char* Name) {
  HMODULE module = ::GetModuleHandleW(Library);
  if (!module) {
    // By its full path: never a DLL of that name in the program's or the current folder.
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    module = ::LoadLibraryW((std::wstring(folder, length) + L"\\" + Library).c_str());
    if (!module) return nullptr;
  }
  return ::GetProcAddress(module, Name);
}

}  // namespace plat::win32
