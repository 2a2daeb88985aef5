#pragma once
// Conversions between the engine's path form (backslashes) and POSIX paths.

#include <string>

#include "platform/slashes.h"

namespace plat::posix {

inline std::string ToNative(std::string path) {
  BackslashesToSlashes(path);
  ReplaceAll(path, kNameBackslash, "\\");
  return path;
}

inline std::string ToEngine(std::string path) {
  ReplaceAll(path, "\\", kNameBackslash);
  SlashesToBackslashes(path);
  return path;
}

// The error code of the failed call, kept per thread for LastError().
void SetLastError(int code);

}  // namespace plat::posix
