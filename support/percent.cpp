#include "support/percent.h"

uint8_t ComputePercent(int32_t Done, int32_t Total) {
  // Above this total, Done * 100 could leave 32 signed bits: both are scaled by 256
  // first, rounding, in unsigned arithmetic.
  constexpr int32_t kScaleAbove = 16384000;
  // A negative count of work done is no progress: scaled as unsigned it would be
  // huge, and unscaled it would wrap in the byte.
  if (Done < 0) return 0;
  if (Total > kScaleAbove) {
    Done = static_cast<int32_t>((static_cast<uint32_t>(Done) + 128u) >> 8);
    Total = static_cast<int32_t>((static_cast<uint32_t>(Total) + 128u) >> 8);
  }
  if (Total <= 0) return 0;
  if (Done >= Total) return 100;
  return static_cast<uint8_t>(Done * 100 / Total);
}
