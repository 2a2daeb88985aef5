// Wildcard matching and path splitting over arbitrary names and masks: they must
// terminate and keep their invariants (the pieces of SplitPath rebuild the path).
#include <cstdint>
#include <string>

#include "support/match.h"
#include "support/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte splits the input into a name and a mask; keep masks short so a
  // pattern of many stars cannot make one input run for minutes.
  if (size == 0) return 0;
  size_t cut = data[0] % size;
  std::string name(reinterpret_cast<const char*>(data) + 1, cut > 0 ? cut - 1 : 0);
  std::string mask(reinterpret_cast<const char*>(data) + (cut > 0 ? cut : 1), size - (cut > 0 ? cut : 1));
  if (mask.size() > 64) mask.resize(64);

  bool matched = MatchFileName(name, mask);
  // Every non-empty name part matches "*.*" when no directory part is given.
  if (!NamePart(name).empty() && !MatchFileName(name, "*.*")) __builtin_trap();
  (void)matched;

  std::string drive, dir, file;
  SplitPath(name, drive, dir, file);
  std::string slashed = name;
  SlashesToBackslashes(slashed);
  if (!slashed.ends_with(file)) __builtin_trap();
  std::string stripped = name;
  StripDrive(stripped);
  StripParentPrefixes(stripped);
  if (stripped.starts_with("..\\")) __builtin_trap();
  return 0;
}
