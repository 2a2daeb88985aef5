#include <cstddef>

#include "support/match.h"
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
  const int textLen = static_cast<int>(Text.size());
  const int patternLen = static_cast<int>(Pattern.size());
  if (Text.empty()) return Pattern.empty();
  if (PatternPos == 0 && (Pattern == "*.*" || Pattern == "*")) return true;
  if (Pattern.empty()) return TextPos == textLen;
  // The rest is a plain glob match of Text from TextPos against Pattern from
  // PatternPos. Trying every run for every star one inside the other takes time
  // exponential in the number of stars; going back only to the latest star gives the
  // same answers, because a later star can take whatever an earlier one would have.
  size_t i = static_cast<size_t>(TextPos);
  size_t j = static_cast<size_t>(PatternPos);
  const size_t n = static_cast<size_t>(textLen);
  const size_t m = static_cast<size_t>(patternLen);
  size_t star = m;  // none yet
  size_t resume = 0;
  while (i < n) {
    if (j < m && Pattern[j] == '*') {
      star = j++;
      resume = i;
    } else if (j < m && (Pattern[j] == '?' || Pattern[j] == Text[i])) {
      ++i;
      ++j;
    } else if (star != m) {
      j = star + 1;
      i = ++resume;
    } else {
      return false;
    }
  }
  while (j < m && Pattern[j] == '*') ++j;
  return j == m;
}
