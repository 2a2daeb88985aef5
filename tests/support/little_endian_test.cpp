// Little-endian numbers in byte buffers and the cursor that reads a record's fields.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "support/little_endian.h"

namespace {

TEST(LittleEndian, NumbersRoundTripLowByteFirst) {
  uint8_t b[4] = {};
  PutLE32(b, 0x04034B50);
  EXPECT_EQ((std::vector<uint8_t>(b, b + 4)), (std::vector<uint8_t>{0x50, 0x4B, 0x03, 0x04}));
  EXPECT_EQ(GetLE32(b), 0x04034B50u);
  EXPECT_EQ(GetLE16(b), 0x4B50u);
  PutLE32(b, 0xFFFEFDFC);  // high bits survive the shifts
  EXPECT_EQ(GetLE32(b), 0xFFFEFDFCu);
  PutLE16(b + 2, 0x8001);
  EXPECT_EQ((std::vector<uint8_t>(b, b + 4)), (std::vector<uint8_t>{0xFC, 0xFD, 0x01, 0x80}));
  static_assert(GetLE16(std::array<uint8_t, 2>{0x34, 0x12}.data()) == 0x1234);
}

TEST(LittleEndianCursor, ReadsFieldsInOrderAndGoesShortOnceAtTheEnd) {
  const uint8_t record[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  TLittleEndianCursor in(record);
  EXPECT_EQ(in.Word(), 0x0201u);
  EXPECT_EQ(in.Long(), 0x06050403u);
  in.Skip(1);
  EXPECT_EQ(in.Position(), 7u);
  EXPECT_FALSE(in.Short());
  // Two bytes are left: a long does not fit, and nothing is read after it either.
  EXPECT_EQ(in.Long(), 0u);
  EXPECT_TRUE(in.Short());
  EXPECT_EQ(in.Position(), sizeof record);
  EXPECT_EQ(in.Word(), 0u);
  EXPECT_TRUE(in.Short());
}

TEST(LittleEndianCursor, AnExactFitIsNotShort) {
  const uint8_t record[] = {0xFF, 0xFF, 0x00, 0x80};
  TLittleEndianCursor in(record);
  EXPECT_EQ(in.Word(), 0xFFFFu);
  EXPECT_EQ(in.Word(), 0x8000u);
  EXPECT_FALSE(in.Short());
  TLittleEndianCursor empty({record, 0});
  empty.Skip(0);
  EXPECT_FALSE(empty.Short());
  empty.Skip(1);
  EXPECT_TRUE(empty.Short());
}

}  // namespace
