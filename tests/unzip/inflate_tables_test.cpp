// The table builder's results and root widths, and what its entries decode to.

#include "unzip/inflate_tables.h"

#include <gtest/gtest.h>

#include <vector>

using namespace inflate;

namespace {

struct BuildCase {
  const char* What;
  std::vector<uint8_t> Lengths;
  int WantedBits;
  int Result;
  int UsedBits;  // when a table is built
};

TEST(DecodeTables, ResultsAndRootWidths) {
  const std::vector<BuildCase> Cases = {
      {"all lengths 0: no table", {0, 0, 0}, 7, btComplete, 0},
      {"one code of one bit counts as complete", {0, 1}, 7, btComplete, 1},
      {"two one-bit codes", {1, 1}, 7, btComplete, 1},
      {"incomplete", {1, 2}, 7, btIncomplete, 2},
      {"over-subscribed", {1, 1, 1}, 7, btOverSubscribed, 0},
      {"over-subscribed at a longer length", {2, 2, 2, 3, 3, 3}, 7, btOverSubscribed, 0},
      {"root raised to the shortest code", {3, 3, 3, 3, 3, 3, 3, 3}, 1, btComplete, 3},
      {"root lowered to the longest code", {2, 2, 2, 3, 3}, 11, btComplete, 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TAbDecodeTable T;
    int Bits = C.WantedBits;
    const int R = BuildDecodeTables(C.Lengths.data(), static_cast<int>(C.Lengths.size()), 19, nullptr,
                                    nullptr, T, Bits);
    EXPECT_EQ(R, C.Result);
    const bool Built = R == btComplete || R == btIncomplete;
    EXPECT_EQ(T != nullptr, Built && C.UsedBits > 0);
    if (T) {
      EXPECT_EQ(Bits, C.UsedBits);
    }
  }
}

// Entries indexed by bits in arrival order: the canonical codes of RFC 1951, 3.2.2's
// example (A=2, B=1, C=3, D=3: codes 10, 0, 110, 111) and the unused half of a
// single one-bit code.
TEST(DecodeTables, EntriesFollowTheCanonicalCodes) {
  const uint8_t Lengths[4] = {2, 1, 3, 3};
  TAbDecodeTable T;
  int Bits = 7;
  ASSERT_EQ(BuildDecodeTables(Lengths, 4, 19, nullptr, nullptr, T, Bits), btComplete);
  ASSERT_EQ(Bits, 3);
  // Code bits are sent first bit first: code 10 arrives as 1 then 0, index 0b01.
  const struct {
    uint32_t Index, Symbol, CodeBits;
  } Expect[] = {{0b000, 1, 1}, {0b001, 0, 2}, {0b011, 2, 3}, {0b111, 3, 3}, {0b101, 0, 2}, {0b110, 1, 1}};
  for (const auto& E : Expect) {
    const uint32_t Entry = T[E.Index];
    EXPECT_TRUE(Entry & kLiteral) << E.Index;
    EXPECT_EQ(EntryValue(Entry), E.Symbol) << E.Index;
    EXPECT_EQ(EntryCodeBits(Entry), E.CodeBits) << E.Index;
  }

  const uint8_t Single[2] = {0, 1};
  ASSERT_EQ(BuildDecodeTables(Single, 2, 19, nullptr, nullptr, T, Bits = 7), btComplete);
  EXPECT_EQ(EntryValue(T[0]), 1u);
  EXPECT_TRUE(T[1] & kInvalid);
}

// Codes longer than the root continue in a sub-table as wide as the longest of them
// needs; length entries carry their base and extra bits.
TEST(DecodeTables, LongCodesAndBases) {
  // End of block 1 bit, 'a' 2 bits, symbols 257 to 268 3 to 14 bits, 285 14 bits:
  // a complete code whose codes of 10 bits and more all begin with nine ones.
  std::vector<uint8_t> Lengths(288, 0);
  Lengths[256] = 1;
  Lengths['a'] = 2;
  for (int S = 257; S <= 268; ++S) Lengths[S] = static_cast<uint8_t>(S - 257 + 3);
  Lengths[285] = 14;
  TAbDecodeTable T;
  int Bits = 9;
  ASSERT_EQ(BuildDecodeTables(Lengths.data(), 288, 257, kLengthBases, kLengthExtras, T, Bits), btComplete);
  ASSERT_EQ(Bits, 9);
  EXPECT_TRUE(T[0] & kEnd);
  EXPECT_EQ(EntryValue(T[0b01]), uint32_t('a'));
  const uint32_t Root = T[0x1FF];
  ASSERT_TRUE(Root & kPointer);
  EXPECT_EQ(EntryBits(Root), 9u);
  EXPECT_EQ(EntryExtra(Root), 5u);
  const uint32_t* Sub = T.get() + EntryValue(Root);
  const struct {
    uint32_t Index, Base, Extra, CodeBits;
  } Expect[] = {
      {0b00001, 11, 1, 2},   // 265: 11 bits, after the nine ones 1 then 0
      {0b10101, 11, 1, 2},   // the same code, whatever follows it
      {0b01111, 17, 1, 5},   // 268: thirteen ones then 0
      {0b11111, 258, 0, 5},  // 285: fourteen ones
  };
  for (const auto& E : Expect) {
    const uint32_t Entry = Sub[E.Index];
    EXPECT_EQ(Entry & (kLiteral | kSpecial), 0u) << E.Index;
    EXPECT_EQ(EntryValue(Entry), E.Base) << E.Index;
    EXPECT_EQ(EntryExtra(Entry), E.Extra) << E.Index;
    EXPECT_EQ(EntryCodeBits(Entry), E.CodeBits) << E.Index;
  }
}

// The decoder builds a block's tables into room of its own, as large as any complete
// code needs: complete codes with sub-tables as deep as codes go come out as they do
// on the heap, and room one entry short of them is refused.
TEST(DecodeTables, BuiltIntoRoomOfTheirOwn) {
  // Literal/length: codes of 1 to 11 bits but 7 fill all but 17 root entries, and 272
  // codes of 15 bits fill those. Distance: codes of 1 to 7 bits leave two root
  // entries, each filled by codes of 9 to 15 bits and one more of 15.
  std::vector<uint8_t> Lit = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
  Lit.resize(Lit.size() + 272, 15);
  std::vector<uint8_t> Dist = {1, 2, 3, 4, 5, 6, 7};
  for (int Chain = 0; Chain < 2; ++Chain)
    for (int Len : {9, 10, 11, 12, 13, 14, 15, 15}) Dist.push_back(static_cast<uint8_t>(Len));
  const struct {
    const char* What;
    std::vector<uint8_t> Lengths;
    int SimpleCount, RootBits;
    const uint16_t* Bases;
    const uint8_t* Extras;
    uint32_t Room;
  } Cases[] = {
      {"literal/length", Lit, 257, kLiteralRootBits, kLengthBases, kLengthExtras,
       CompleteTablesSize(286, kLiteralRootBits)},
      {"distance", Dist, 0, kDistanceRootBits, kDistanceBases, kDistanceExtras,
       CompleteTablesSize(kDistance64Codes, kDistanceRootBits)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const int Count = static_cast<int>(C.Lengths.size());
    TAbDecodeTable Heap;
    int HeapBits = C.RootBits;
    ASSERT_EQ(BuildDecodeTables(C.Lengths.data(), Count, C.SimpleCount, C.Bases, C.Extras, Heap, HeapBits,
                                C.RootBits),
              btComplete);
    std::vector<uint32_t> Room(C.Room);
    int Bits = C.RootBits;
    ASSERT_EQ(BuildDecodeTables(C.Lengths.data(), Count, C.SimpleCount, C.Bases, C.Extras, Room.data(),
                                C.Room, Bits, C.RootBits),
              btComplete);
    ASSERT_EQ(Bits, HeapBits);
    // Every entry, the sub-tables' through their pointers.
    uint32_t Used = 1u << Bits;
    for (uint32_t I = 0; I < (1u << Bits); ++I) {
      ASSERT_EQ(Room[I], Heap[I]) << I;
      if (!(Room[I] & kPointer)) continue;
      const uint32_t Start = EntryValue(Room[I]), Size = 1u << EntryExtra(Room[I]);
      ASSERT_LE(Start + Size, C.Room);
      for (uint32_t J = Start; J < Start + Size; ++J) ASSERT_EQ(Room[J], Heap[J]) << J;
      Used += Size;
    }
    EXPECT_GT(Used, (1u << Bits) + 100);  // deep sub-tables indeed
    Bits = C.RootBits;
    EXPECT_EQ(BuildDecodeTables(C.Lengths.data(), Count, C.SimpleCount, C.Bases, C.Extras, Room.data(),
                                Used - 1, Bits, C.RootBits),
              btNoMemory);
  }
}

}  // namespace
