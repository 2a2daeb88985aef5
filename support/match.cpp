#include <cstddef>

#include "support/utils.h"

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
  const int textLen = static_cast<int>(Text.size());
  const int patternLen = static_cast<int>(Pattern.size());
  if (Text.empty()) return Pattern.empty();
  if (PatternPos == 0 && (Pattern == "*.*" || Pattern == "*")) return true;
  if (Pattern.empty()) return TextPos == textLen;
  int i = TextPos;
  int j = PatternPos;
  for (;;) {
    if (i >= textLen && j >= patternLen) return true;
    if (j >= patternLen) return false;
    const char p = Pattern[static_cast<size_t>(j)];
    if (p == '*') {
      if (j == patternLen - 1) return true;
      // The star takes the empty run first, then one more character at a time.
      for (int k = i; k <= textLen; ++k)
        if (MatchPattern(Text, k, Pattern, j + 1)) return true;
      return false;
    }
    if (i >= textLen) return false;
    if (p != '?' && Text[static_cast<size_t>(i)] != p) return false;
    ++i;
    ++j;
  }
}
