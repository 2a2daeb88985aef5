#include "kunzip_text.h"

#include "platform/slashes.h"
#include "platform/text.h"

namespace kunzip {

std::string EnginePath(std::string Path) {
  plat::SlashesToBackslashes(Path);
  return Path;
}

// As UnZip shows names: control characters as carets, every other byte as it is, so
// that bytes in no known encoding read as they are stored and a mask typed after them
// matches (a replacement character would match nothing).
std::string Shown(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += '^';
      out += static_cast<char>(byte ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

std::string ShownPath(std::string Path) {
  plat::SlashesToBackslashes(Path);
  plat::EngineToSystemSeparators(Path);
  return Shown(Path);
}

std::string ShownMessage(std::string Text) {
  plat::EngineToSystemSeparators(Text);
  return Shown(Text);
}

}  // namespace kunzip
