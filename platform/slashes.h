#pragma once
// The two forms of a path's separators: the engine writes paths with backslashes,
// as Windows does, while stored zip names and POSIX paths use slashes. These are the
// only conversions between the two.

#include <algorithm>
#include <string>

namespace plat {

inline void SlashesToBackslashes(std::string& Path) {
  std::replace(Path.begin(), Path.end(), '/', '\\');
}

inline void BackslashesToSlashes(std::string& Path) {
  std::replace(Path.begin(), Path.end(), '\\', '/');
}

}  // namespace plat
