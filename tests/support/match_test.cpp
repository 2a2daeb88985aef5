// File-name masks as the extraction loop applies them.

#include <gtest/gtest.h>

#include <string>

#include "support/match.h"

namespace {

TEST(MatchFileName, NamesAgainstMasks) {
  struct Case {
    const char* Name;
    const char* Mask;
    bool Match;
  };
  const Case cases[] = {
      {"readme", "*.*", true},
      {"README", "*.", false},
      {"README.", "*.", true},
      {"a.txt.bak", "*.TXT", false},
      {"a.txt.bak", "*.BAK", true},
      {"Data\\Text\\a.txt", "*.txt", true},
      {"Data\\Text\\a.txt", "DATA\\*.*", false},
      {"Data\\Text\\a.txt", "DATA\\TEXT\\*.*", true},
      {"Data\\Text\\a.txt", "*\\*.*", true},
      {"Data\\Text\\a.txt", "D?TA\\T*\\A.TXT", true},
      {"a.txt", "DATA\\*.*", false},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"abc", "a?", false},
      {"Data\\", "*.*", false},  // a directory entry has an empty name part
      {"Data\\", "*", false},
      {"", "*", false},
      {"", "*.*", false},
      {"x.y", "", false},
      {"abc", "*c", true},
      {"abc", "*b", false},
      {"abcbd", "a*b*d", true},
      {"abcbd", "a*b*c", false},
      {"abc", "**", true},
      {"abc", "a**c", true},
      {"ac", "a*?c", false},
      {"abc", "a*?c", true},
      {"K\xE4se.txt", "k\xE4SE.TXT", true},  // only ASCII letters change case
      {"K\xE4se.txt", "k\xC4SE.TXT", false},
      {"C:a.txt", "C:*.txt", true},  // a colon ends the directory part too
      {"D:a.txt", "C:*.txt", false},
      {"C:\\a.txt", "C:*.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchFileName(c.Name, c.Mask), c.Match) << c.Name << " / " << c.Mask;
}

TEST(MatchPattern, PositionsCountFromZero) {
  // Starting positions past the part already matched.
  EXPECT_TRUE(MatchPattern("xabc", 1, "abc", 0));
  EXPECT_FALSE(MatchPattern("xabc", 0, "abc", 0));
  EXPECT_TRUE(MatchPattern("abc", 0, "zabc", 1));
  EXPECT_TRUE(MatchPattern("abc", 3, "x", 1)) << "both at their ends";
  EXPECT_FALSE(MatchPattern("abc", 2, "x", 1)) << "text left over";
  EXPECT_FALSE(MatchPattern("abc", 3, "x?", 1)) << "? past the end of the text";
  // An empty pattern matches only at the end of the text.
  EXPECT_TRUE(MatchPattern("abc", 3, "", 0));
  EXPECT_FALSE(MatchPattern("abc", 2, "", 0));
  // The "*" and "*.*" short cut holds only from the first pattern position.
  EXPECT_TRUE(MatchPattern("abc", 0, "*.*", 0));
  EXPECT_FALSE(MatchPattern("abc", 0, "x*.*", 1));
  EXPECT_TRUE(MatchPattern("a.c", 0, "x*.*", 1));
  // A star tries the empty run at the end of the text.
  EXPECT_TRUE(MatchPattern("abc", 0, "ab*c", 0));
  EXPECT_FALSE(MatchPattern("ab", 0, "ab*?", 0));
  EXPECT_TRUE(MatchPattern("ab", 2, "*", 0));
}

TEST(MatchPattern, PositionsOutsideTheirStrings) {
  // A text position past either end leaves no text; a pattern position outside the
  // pattern matches nothing.
  EXPECT_TRUE(MatchPattern("abc", 5, "x*", 1));
  EXPECT_TRUE(MatchPattern("abc", -1, "x*", 1));
  EXPECT_FALSE(MatchPattern("abc", 5, "x?", 1));
  EXPECT_FALSE(MatchPattern("abc", 0, "ab", 3));
  EXPECT_FALSE(MatchPattern("abc", 3, "ab", 3));
  EXPECT_FALSE(MatchPattern("abc", 0, "abc", -1));
}

}  // namespace
