#include "kunzip_text.h"

#include "platform/slashes.h"
#include "platform/text.h"

namespace kunzip {

std::string EnginePath(std::string Path) {
  plat::SlashesToBackslashes(Path);
  return Path;
}

std::string Shown(const std::string& Text) {
  return plat::ShowableText(Text);
}

std::string ShownPath(std::string Path) {
#ifdef _WIN32
  plat::SlashesToBackslashes(Path);
#else
  plat::BackslashesToSlashes(Path);
#endif
  return Shown(Path);
}

std::string ShownMessage(const std::string& Text) {
#ifdef _WIN32
  return Shown(Text);
#else
  return ShownPath(Text);
#endif
}

}  // namespace kunzip
