#pragma once
// <windows.h> for the backend: the system's ANSI macros that share a name with a
// function of files.h are removed, so that both names mean ours.

#include <windows.h>

#include <cstdint>

#undef RemoveDirectory
#undef ReplaceFile
#undef SetVolumeLabel

namespace plat::win32 {

// The error code of the failed call, kept per thread for LastError().
void SetLastError(uint32_t code);
// Records GetLastError() of the call that just failed.
inline void Failed() {
  SetLastError(::GetLastError());
}

}  // namespace plat::win32
