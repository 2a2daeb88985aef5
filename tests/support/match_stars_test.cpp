// The wildcard matcher goes back only to its latest star. These tests hold it to the
// answers of the plain recursive reading of "*" (try every run), and to a bounded
// time on masks of many stars, which the recursive reading takes exponential time on.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/match.h"

namespace {

// Reference: "*" tries every run, "?" takes one character, anything else itself.
bool Reference(const std::string& t, size_t i, const std::string& p, size_t j) {
  if (j == p.size()) return i == t.size();
  if (p[j] == '*') {
    for (size_t k = i; k <= t.size(); ++k)
      if (Reference(t, k, p, j + 1)) return true;
    return false;
  }
  if (i == t.size()) return false;
  return (p[j] == '?' || p[j] == t[i]) && Reference(t, i + 1, p, j + 1);
}

std::string RandomText(std::mt19937& rng, const char* alphabet, size_t maxLength) {
  std::uniform_int_distribution<size_t> length(0, maxLength);
  std::uniform_int_distribution<size_t> pick(0, std::char_traits<char>::length(alphabet) - 1);
  std::string s(length(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

TEST(MatchPatternStars, AgreesWithTryingEveryRun) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 20000; ++round) {
    // Texts may hold "*" and "?" themselves: stored names are taken byte for byte.
    const std::string text = RandomText(rng, "ab*?.", 8);
    const std::string pattern = RandomText(rng, "ab*?.", 6);
    if (text.empty() || pattern.empty() || pattern == "*" || pattern == "*.*") continue;
    ASSERT_EQ(MatchPattern(text, 0, pattern, 0), Reference(text, 0, pattern, 0))
        << "text '" << text << "' pattern '" << pattern << "'";
  }
}

TEST(MatchPatternStars, ManyStarsBeforeAMismatchFinish) {
  // Found by fuzzing: 30 stars and a character the name does not hold.
  const std::string mask = std::string(30, '*') + "\xd4\xe7";
  EXPECT_FALSE(MatchFileName(std::string(200, 'A'), mask));
  EXPECT_TRUE(MatchFileName(std::string(200, 'A') + "\xd4\xe7", mask));
}

}  // namespace
