#include "support/percent.h"

uint8_t ComputePercent(int64_t Done, int64_t Total) {
  // Above this total, Done * 100 could leave 32 signed bits: both are scaled by 256,
  // rounding, as often as it takes (once for any total of 32 bits).
  constexpr int64_t kScaleAbove = 16384000;
  // A negative count of work done is no progress: scaled it would be huge, and
  // unscaled it would wrap in the byte.
  if (Done < 0 || Total <= 0) return 0;
  // Scaling keeps the order of the two, so this is also where a scaled Done would
  // reach the scaled Total; it spares Done + 128 near the top of the range.
  if (Done >= Total) return 100;
  // Unsigned: a total near the top of the range takes the 128 without overflow.
  while (Total > kScaleAbove) {
    Done = static_cast<int64_t>((static_cast<uint64_t>(Done) + 128) >> 8);
    Total = static_cast<int64_t>((static_cast<uint64_t>(Total) + 128) >> 8);
  }
  if (Done >= Total) return 100;
  return static_cast<uint8_t>(Done * 100 / Total);
}
