#include "platform/wildcard.h"

#include <cstddef>

namespace plat {

// Trying every run for every star one inside the other takes time exponential in
// the number of stars; going back only to the latest star gives the same answers,
// because a later star can take whatever an earlier one would have.
bool MatchWildcard(std::string_view Pattern, std::string_view Name) {
  const size_t n = Name.size();
  const size_t m = Pattern.size();
  size_t i = 0;
  size_t j = 0;
  size_t star = m;  // none yet
  size_t resume = 0;
  while (i < n) {
    if (j < m && Pattern[j] == '*') {
      star = j++;
      resume = i;
    } else if (j < m && (Pattern[j] == '?' || Pattern[j] == Name[i])) {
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

}  // namespace plat
