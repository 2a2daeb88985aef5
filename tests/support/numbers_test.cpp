// Progress percentages and the bit reversal of the explode decoder's codes.

#include <gtest/gtest.h>

#include <cstdint>

#include "support/bits.h"
#include "support/percent.h"

namespace {

TEST(ComputePercent, Values) {
  struct Case {
    int64_t Done;
    int64_t Total;
    int Percent;
  };
  const Case cases[] = {
      {1, 3, 33},
      {2, 3, 66},
      {3, 3, 100},
      {5, 3, 100},
      {0, 0, 0},
      {5, 0, 0},
      {5, -3, 0},
      {199, 200, 99},
      {0, 200, 0},
      // Largest total without scaling: Done * 100 still fits 32 signed bits.
      {16383999, 16384000, 99},
      // Totals above 16384000 are scaled by 256 with rounding first.
      {8192000, 16384001, 50},
      {16384000, 16384001, 100},  // (16384000 + 128) >> 8 equals (16384001 + 128) >> 8
      {INT32_MAX - 1, INT32_MAX, 100},
      {INT32_MAX / 4, INT32_MAX, 25},
      {-1, 3, 0},
      {-1000, INT32_MAX, 0},  // negative also where the operands are scaled
      // Past 32 bits: scaled by 256 as often as it takes, and never overflowing.
      {int64_t{5} << 30, int64_t{10} << 30, 50},
      {(int64_t{1} << 32) - 1, int64_t{1} << 32, 100},  // equal once rounded
      {INT64_MAX / 4, INT64_MAX, 25},
      {INT64_MAX - 1, INT64_MAX, 100},
      {1, INT64_MAX, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputePercent(c.Done, c.Total), c.Percent) << c.Done << " of " << c.Total;
}

TEST(ReverseCodeBits, LowSixteenBitsReversed) {
  struct Case {
    uint32_t In;
    uint32_t Out;
  };
  const Case cases[] = {
      {0x00010001, 0x00018000}, {0x00000000, 0x00000000}, {0xFFFF0000, 0xFFFF0000}, {0x0000FFFF, 0x0000FFFF},
      {0x12340003, 0x1234C000}, {0x00008000, 0x00000001}, {0x000000F0, 0x00000F00}, {0xABCD1234, 0xABCD2C48},
  };
  for (const Case& c : cases) {
    uint32_t code = c.In;
    ReverseCodeBits(code);
    EXPECT_EQ(code, c.Out) << std::hex << c.In;
    ReverseCodeBits(code);
    EXPECT_EQ(code, c.In) << "twice gives back " << std::hex << c.In;
  }
}

}  // namespace
