#include "support/match.h"

#include <cstddef>
#include <string_view>

#include "platform/wildcard.h"
#include "support/paths.h"

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

bool MatchFileName(const std::string& Name, const std::string& Mask) {
  const std::string name = UpperAscii(Name);
  const std::string mask = UpperAscii(Mask);
  // A mask without a directory part matches in any directory; one with a directory
  // part must match the name's whole directory part, trailing backslashes included.
  const std::string maskDir = DirectoryPart(mask);
  if (!maskDir.empty() && !MatchPattern(DirectoryPart(name), 0, maskDir, 0)) return false;
  return MatchPattern(NamePart(name), 0, NamePart(mask), 0);
}

bool MatchPattern(const std::string& Text, int TextPos, const std::string& Pattern, int PatternPos) {
  const size_t n = Text.size();
  const size_t m = Pattern.size();
  if (Text.empty()) return Pattern.empty();
  if (PatternPos == 0 && (Pattern == "*.*" || Pattern == "*")) return true;
  if (Pattern.empty()) return TextPos == static_cast<int>(n);
  // The rest is a plain wildcard match of Text from TextPos against Pattern from
  // PatternPos. A pattern position outside the pattern matches nothing; a text
  // position outside the text leaves no text to match.
  if (PatternPos < 0 || static_cast<size_t>(PatternPos) > m) return false;
  const size_t from = TextPos < 0 || static_cast<size_t>(TextPos) > n ? n : static_cast<size_t>(TextPos);
  return plat::MatchWildcard(std::string_view(Pattern).substr(static_cast<size_t>(PatternPos)),
                             std::string_view(Text).substr(from));
}
