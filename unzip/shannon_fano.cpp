#include "unzip/shannon_fano.h"

#include <algorithm>

#include "support/bits.h"
#include "support/exceptions.h"

void BuildShannonFanoTree(TAbSfTree& Tree, int Count, const uint8_t* Description, int Length) {
  Tree = TAbSfTree{};
  Tree.Count = Count;
  int I = 0;
  for (int K = 0; K < Length; ++K) {
    const uint8_t BitLength = static_cast<uint8_t>((Description[K] & 15) + 1);
    const int Run = (Description[K] >> 4) + 1;
    if (I + Run > Count) throw EAbZipCorruptData("Shannon-Fano tree description longer than its tree");
    for (int R = 0; R < Run; ++R, ++I) {
      Tree.Entry[I].BitLength = BitLength;
      Tree.Entry[I].Value = static_cast<uint8_t>(I);
    }
  }
  // Entries the description does not reach stay zero: length 0, never matched.

  // By bit length, then by value, the order of the application note's. The entries
  // stand in the order of their values, so placing them by length, each length's in
  // turn, keeps that order within a length.
  int Start[18] = {};
  for (int E = 0; E < Count; ++E) ++Start[Tree.Entry[E].BitLength + 1];
  for (int L = 1; L < 18; ++L) Start[L] += Start[L - 1];
  const std::array<TAbSfEntry, 256> Unsorted = Tree.Entry;
  for (int E = 0; E < Count; ++E) Tree.Entry[Start[Unsorted[E].BitLength]++] = Unsorted[E];

  // The longest codes get the smallest values (application note 5.3.7): walking from
  // the end, each code is the last plus 2^(16 - length of the last), in 16 bits.
  uint32_t Code = 0;
  uint32_t Increment = 0;
  uint8_t LastLength = 0;
  for (int E = Count - 1; E >= 0; --E) {
    Code = (Code + Increment) & 0xFFFF;
    if (Tree.Entry[E].BitLength != LastLength) {
      LastLength = Tree.Entry[E].BitLength;
      Increment = (1u << (16 - LastLength)) & 0xFFFF;
    }
    uint32_t Reversed = Code;
    ReverseCodeBits(Reversed);
    Tree.Entry[E].Code = static_cast<uint16_t>(Reversed);
  }
}

void BuildShannonFanoTable(TAbSfTable& Table, const TAbSfTree& Tree) {
  int Longest = 0;
  for (int I = 0; I < Tree.Count; ++I) Longest = std::max<int>(Longest, Tree.Entry[I].BitLength);
  Table.Bits = std::min(Longest, TAbSfTable::kMaxBits);
  const uint32_t Size = 1u << Table.Bits;
  // The bit-at-a-time search returns the first entry, by length and then by value,
  // whose code equals the bits read so far; the entries are in that order. A code
  // with bits above its length never matches. A slot whose first index is taken is
  // taken all through, by a shorter code or by an earlier one of the same.
  // The table grows a bit at a time: the slots of the shorter codes repeat in the
  // new half, then each code of that length takes its one slot there. A table is
  // made per entry, and most entries are small: that is a slot written per code and
  // a copy per length, where writing each code's every slot took most of the work.
  Table.Slot[0] = 0;
  int I = 0;
  while (I < Tree.Count && Tree.Entry[I].BitLength == 0) ++I;
  for (int B = 1; B <= Table.Bits; ++B) {
    const uint32_t Half = 1u << (B - 1);
    std::copy_n(Table.Slot.begin(), Half, Table.Slot.begin() + Half);
    for (; I < Tree.Count && Tree.Entry[I].BitLength == B; ++I) {
      const TAbSfEntry& E = Tree.Entry[I];
      if ((E.Code >> E.BitLength) != 0 || Table.Slot[E.Code] != 0) continue;
      Table.Slot[E.Code] = static_cast<uint16_t>(E.Value | E.BitLength << 8);
    }
  }
  // With no code longer than the table, bits that match none decode as 0 once the
  // longest length is read.
  if (Longest <= TAbSfTable::kMaxBits) {
    // Without a branch, so that the loop goes by vectors: a table is made per entry.
    const auto None = static_cast<uint16_t>(Longest << 8);
    for (uint32_t K = 0; K < Size; ++K) Table.Slot[K] = Table.Slot[K] != 0 ? Table.Slot[K] : None;
  }
}
