#pragma once
// The Shannon-Fano trees of the application note's imploding (section 5.3): a list
// of codes sorted by bit length, searched one bit at a time.

#include <array>
#include <cstdint>

struct TAbSfEntry {
  uint16_t Code;  // bit-reversed, so it compares with bits read least significant first
  uint8_t Value;
  uint8_t BitLength;  // 0: not described, never matches
};

struct TAbSfTree {
  int Count = 0;                        // 256 for literals, 64 for lengths and distances
  std::array<TAbSfEntry, 256> Entry{};  // zero-filled
};

// Builds a tree of Count entries from its compressed description (Length bytes, each
// a bit length minus 1 in its low nibble and a run of values minus 1 in its high
// nibble), sorts it and assigns the codes. A description of more than Count values
// raises EAbZipCorruptData.
void BuildShannonFanoTree(TAbSfTree& Tree, int Count, const uint8_t* Description, int Length);

// Reads a tree description through GetBits (a byte count minus 1, then the bytes)
// and builds the tree.
template <typename TGetBits>
void ReadShannonFanoTree(TAbSfTree& Tree, int Count, TGetBits&& GetBits) {
  uint8_t Description[256];
  const int Length = static_cast<int>(GetBits(8)) + 1;
  for (int I = 0; I < Length; ++I) Description[I] = static_cast<uint8_t>(GetBits(8));
  BuildShannonFanoTree(Tree, Count, Description, Length);
}

// A lookup table over the next Bits bits of the input (least significant first) that
// gives what DecodeShannonFano gives for them: each slot holds the value and the
// number of bits it takes, or 0 where a longer code may match, which is left to
// DecodeShannonFano.
struct TAbSfTable {
  static constexpr int kMaxBits = 11;
  int Bits = 0;                              // the longest code, at most kMaxBits
  std::array<uint16_t, 1 << kMaxBits> Slot;  // the first 1 << Bits are set
};
void BuildShannonFanoTable(TAbSfTable& Table, const TAbSfTree& Tree);

// Decodes one value, reading one bit at a time. A bit sequence that matches no code
// decodes as 0.
template <typename TGetBits>
uint8_t DecodeShannonFano(const TAbSfTree& Tree, TGetBits&& GetBits) {
  uint32_t Code = 0;
  int I = 0;
  // Every length is at most 16, so the scan reaches the end of the tree after at most
  // 16 bits when nothing matches.
  for (int N = 1;; ++N) {
    Code |= static_cast<uint32_t>(GetBits(1)) << (N - 1);
    while (I < Tree.Count && Tree.Entry[I].BitLength < N) ++I;
    for (; I < Tree.Count && Tree.Entry[I].BitLength == N; ++I) {
      if (Tree.Entry[I].Code == Code) return Tree.Entry[I].Value;
    }
    if (I >= Tree.Count) return 0;
  }
}
