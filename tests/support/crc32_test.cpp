#include "support/crc32.h"
#include "support/crc32_combine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/common/reference_crc.h"

namespace {

TEST(Crc32, CheckValueAndTable) {
  const char* Digits = "123456789";
  uint32_t Crc = 0xFFFFFFFF;
  Crc32UpdateBuffer(Crc, Digits, 9);
  EXPECT_EQ(Crc ^ 0xFFFFFFFF, 0xCBF43926u);
  EXPECT_EQ(kvtest::ReferenceCrc32(Digits, 9), 0xCBF43926u);  // the control itself
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);

  uint32_t ByByte = 0xFFFFFFFF;
  for (int I = 0; I < 9; ++I) ByByte = Crc32UpdateByte(static_cast<uint8_t>(Digits[I]), ByByte);
  EXPECT_EQ(ByByte, Crc);
}

TEST(Crc32, CountZeroLeavesCrcUnchanged) {
  uint32_t Crc = 0x12345678;
  Crc32UpdateBuffer(Crc, nullptr, 0);
  EXPECT_EQ(Crc, 0x12345678u);
  Crc32Update(Crc, nullptr, 0);
  EXPECT_EQ(Crc, 0x12345678u);
}

// Lengths around every block size of both engines (16, 64 and their multiples), the
// 16-bit form's largest count and lengths past it, at every alignment within 16
// bytes, split into two calls.
TEST(Crc32, EnginesAgreeWithBitwiseDefinition) {
  std::mt19937 Rng(1234);
  std::vector<uint8_t> Data(200000 + 16);
  for (auto& B : Data) B = static_cast<uint8_t>(Rng());
  std::vector<size_t> Lengths;
  for (size_t N = 0; N <= 300; ++N) Lengths.push_back(N);
  for (size_t N : {1023u, 1024u, 4095u, 4096u, 4097u, 32767u, 32768u, 65535u, 65536u, 65537u, 200000u})
    Lengths.push_back(N);
  for (size_t N : Lengths) {
    for (size_t Offset = 0; Offset < 16; Offset += (N > 300 ? 5 : 1)) {
      const uint8_t* P = Data.data() + Offset;
      const uint32_t Seed = static_cast<uint32_t>(Rng());
      const uint32_t Expected = kvtest::ReferenceCrc32Update(Seed, P, N);
      uint32_t Crc = Seed;
      Crc32Update(Crc, P, N);
      ASSERT_EQ(Crc, Expected) << "length " << N << " offset " << Offset;
      ASSERT_EQ(kvcrc::SlicingBy16(Seed, P, N), Expected) << "length " << N << " offset " << Offset;
      const size_t Half = N / 3;
      Crc = Seed;
      Crc32Update(Crc, P, Half);
      Crc32Update(Crc, P + Half, N - Half);
      ASSERT_EQ(Crc, Expected) << "split, length " << N;
      if (N <= 65535) {
        Crc = Seed;
        Crc32UpdateBuffer(Crc, P, static_cast<uint16_t>(N));
        ASSERT_EQ(Crc, Expected) << "16-bit form, length " << N;
      }
    }
  }
}

// Every length from 0 to 4096 at every alignment within 16 bytes (from a 16-byte
// boundary), against the one-table step carried along the same bytes: each engine
// and each way into it (blocks of 16, 64 and 128 bytes, the tails) meets the table.
TEST(Crc32, EveryLengthAndAlignmentMatchesTheByteTable) {
  std::mt19937 Rng(99);
  std::vector<uint8_t> Data(4096 + 32);
  for (auto& B : Data) B = static_cast<uint8_t>(Rng());
  const uint8_t* const Base = Data.data() + (16 - reinterpret_cast<uintptr_t>(Data.data()) % 16) % 16;
  for (size_t Offset = 0; Offset < 16; ++Offset) {
    const uint8_t* const P = Base + Offset;
    const uint32_t Seed = static_cast<uint32_t>(Rng());
    uint32_t ByByte = Seed;
    for (size_t N = 0; N <= 4096; ++N) {
      uint32_t Crc = Seed;
      Crc32Update(Crc, P, N);
      ASSERT_EQ(Crc, ByByte) << "length " << N << " offset " << Offset;
      ASSERT_EQ(kvcrc::SlicingBy16(Seed, P, N), ByByte) << "length " << N << " offset " << Offset;
      if (N < 4096) ByByte = Crc32UpdateByte(P[N], ByByte);
    }
  }
  // The byte table itself against the definition, over the same bytes.
  EXPECT_EQ(Crc32Table[0x80], kvtest::ReferenceCrc32Update(0, "\x80", 1));
  uint32_t Whole = 0xFFFFFFFF;
  for (size_t I = 0; I < 4096; ++I) Whole = Crc32UpdateByte(Base[I], Whole);
  EXPECT_EQ(Whole, kvtest::ReferenceCrc32Update(0xFFFFFFFF, Base, 4096));
}

}  // namespace

// Two pieces' CRC-32s joined give the whole's, for pieces empty, short and longer than
// the table's words, and for a second piece as long as a parallel inflate's chunk.
TEST(Crc32, CombineOfPieces) {
  std::mt19937 Rng(12);
  std::vector<uint8_t> Data(300000);
  for (auto& B : Data) B = static_cast<uint8_t>(Rng());
  const auto Crc = [&](size_t From, size_t To) {
    return kvtest::ReferenceCrc32(Data.data() + From, To - From);
  };
  for (const size_t Cut : {size_t(0), size_t(1), size_t(7), size_t(4096), size_t(65537)})
    for (const size_t End : {Cut, Cut + 1, Cut + 31, Cut + 70000, Data.size()}) {
      SCOPED_TRACE(std::to_string(Cut) + ".." + std::to_string(End));
      EXPECT_EQ(Crc32Combine(Crc(0, Cut), Crc(Cut, End), int64_t(End - Cut)), Crc(0, End));
    }
  // Lengths past 4 GiB, where the powers of x run on: moving a CRC on by 2^32 bytes of
  // zeros twice is the same as by 2^33 bytes once.
  const uint32_t C = Crc(0, 100);
  EXPECT_EQ(Crc32Combine(Crc32Combine(C, 0, int64_t(1) << 32), 0, int64_t(1) << 32),
            Crc32Combine(C, 0, int64_t(1) << 33));
}
