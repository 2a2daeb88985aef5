#pragma once
// Conversions between the engine's path form (backslashes) and POSIX paths.

#include <string>

namespace plat::posix {

inline std::string ToNative(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

inline std::string ToEngine(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// The error code of the failed call, kept per thread for LastError().
void SetLastError(int code);

}  // namespace plat::posix
