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

// An engine path (backslashes) in the form the system shows and takes: slashes on
// POSIX, unchanged on Windows.
void EngineToSystemSeparators(std::string& Path);
// A backslash that is a character of a name, not a separator, in an engine path: the
// private-use U+F05C, which is a Windows file name's character as it stands (the form
// Cygwin gives such a character) and becomes the byte 0x5C in a POSIX path.
inline constexpr char kNameBackslash[] = "\xEF\x81\x9C";

inline void ReplaceAll(std::string& Text, const std::string& From, const std::string& To) {
  for (size_t at = 0; (at = Text.find(From, at)) != std::string::npos; at += To.size())
    Text.replace(at, From.size(), To);
}

}  // namespace plat
