#pragma once
// Functions of the system's DLLs that only some runs need, found when first called.
// A DLL in the program's import table is loaded at every start, and under Wine
// user32 (with the display driver it brings), shell32 and bcrypt took about half of
// a short kunzip.exe run's start-up.

#include "platform/win32/api.h"

namespace plat::win32 {

// Function Name of the DLL Library: the one the process has loaded already, else
// loaded from the system folder and kept for the process. Null when either is not
// there.
FARPROC SystemFunction(const wchar_t* Library, const char* Name);

template <typename TFunction>
TFunction* SystemFunctionAs(const wchar_t* Library, const char* Name) {
  // FARPROC stands for any function; the caller names its real type.
  return reinterpret_cast<TFunction*>(reinterpret_cast<void*>(SystemFunction(Library, Name)));
}

}  // namespace plat::win32
