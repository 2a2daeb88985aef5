// Windows wildcards, as the name masks and the POSIX folder search apply them.

#include <gtest/gtest.h>

#include "platform/wildcard.h"

namespace {

TEST(MatchWildcard, PatternsAgainstNames) {
  struct Case {
    const char* Pattern;
    const char* Name;
    bool Match;
  };
  const Case cases[] = {
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"?", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*.txt", "a.txt", true},
      {"*.txt", "a.TXT", false},  // case counts here; callers fold it first
      {"*.txt", "a.txt.bak", false},
      {"a*b*d", "abcbd", true},
      {"a*b*c", "abcbd", false},
      {"a*?c", "ac", false},
      {"a*?c", "abc", true},
      // A star in the name is an ordinary character; one in the pattern is still a
      // wildcard when it faces a star.
      {"*", "**x", true},
      {"*x", "*ax", true},
      {"\\*", "\\abc", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::MatchWildcard(c.Pattern, c.Name), c.Match) << c.Pattern << " / " << c.Name;
}

}  // namespace
