#include "unzip/inflate_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "support/bits.h"

namespace inflate {

const uint16_t kLengthBases[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                   35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t kLengthExtras[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,         2,        2,
                                   3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, kNoSymbol, kNoSymbol};
const uint16_t kLength64Bases[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19, 23, 27, 31,
                                     35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3,  0,  0};
const uint8_t kLength64Extras[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2,  2,         2,        2,
                                     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, kNoSymbol, kNoSymbol};
const uint16_t kDistanceBases[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                     49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                     2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kDistanceExtras[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

namespace {

constexpr auto kAllInvalid = [] {
  std::array<uint32_t, 1 << kDistanceRootBits> A{};
  A.fill(kInvalid);
  return A;
}();

// Deflate has at most 288 literal/length symbols; the root is never wider than this.
constexpr int kMaxSymbols = 288;
constexpr int kMaxRootBits = 12;
static_assert(kLiteralRootBits <= kMaxRootBits && kDistanceRootBits <= kMaxRootBits);

// The entry of symbol S for a code of CodeBits bits at its level.
uint32_t SymbolEntry(int S, int SimpleCount, const uint16_t* Bases, const uint8_t* Extras,
                     uint32_t CodeBits) {
  uint32_t E = kInvalid, Extra = 0;
  if (S < SimpleCount) {
    E = S < 256 ? kLiteral | (uint32_t(S) << 16) : kEnd;
  } else if (Extras[S - SimpleCount] != kNoSymbol) {
    Extra = Extras[S - SimpleCount];
    E = uint32_t(Bases[S - SimpleCount]) << 16;
  }
  return E | (CodeBits << 8) | (CodeBits + Extra);
}

// The work of BuildDecodeTables, the table placed where Place(Size) says: Size
// entries, or null when it has no room.
template <typename TPlace>
int Build(const uint8_t* Lengths, int Count, int SimpleCount, const uint16_t* Bases, const uint8_t* Extras,
          int& LookupBits, int LayoutBits, TPlace&& Place) {
  int C[kMaxCodeBits + 1] = {};
  for (int S = 0; S < Count; ++S) ++C[Lengths[S]];
  if (C[0] == Count) {
    LookupBits = 0;
    return btComplete;
  }
  int Kmin = 1, G = kMaxCodeBits;
  while (C[Kmin] == 0) ++Kmin;
  while (C[G] == 0) --G;
  // Never wider than the root's bookkeeping below, also when every code is longer
  // than that (only an incomplete code can be): such codes all go to sub-tables.
  const int L = std::min(std::clamp(std::min(LookupBits, kMaxRootBits), Kmin, G), kMaxRootBits);
  LookupBits = L;

  // Kraft: Y counts the codes still free at each length; short of none at the end
  // means incomplete, below zero over-subscribed.
  int Y = 1 << Kmin;
  for (int J = Kmin; J < G; ++J) {
    Y -= C[J];
    if (Y < 0) return btOverSubscribed;
    Y <<= 1;
  }
  Y -= C[G];
  if (Y < 0) return btOverSubscribed;

  // Symbols sorted by length, then value, with their canonical codes (first code of
  // each length as RFC 1951, 3.2.2 computes it).
  int Sorted[kMaxSymbols];
  uint32_t NextCode[kMaxCodeBits + 2] = {};
  int Offset[kMaxCodeBits + 2] = {};
  for (int J = 1; J <= G; ++J) {
    NextCode[J + 1] = (NextCode[J] + C[J]) << 1;
    Offset[J + 1] = Offset[J] + C[J];
  }
  for (int S = 0; S < Count; ++S)
    if (Lengths[S]) Sorted[Offset[Lengths[S]]++] = S;
  const int Used = Count - C[0];

  // Codes longer than L share a root entry with the codes that have the same first L
  // bits; their sub-table is as wide as the longest of them needs.
  uint32_t Reversed[kMaxSymbols];
  uint8_t SubBits[1 << kMaxRootBits];
  uint32_t SubStart[1 << kMaxRootBits];
  uint32_t Prefixes[kMaxSymbols];  // root entries that lead to a sub-table
  int PrefixCount = 0;
  const uint32_t RootMask = (1u << L) - 1;
  for (int I = 0; I < Used; ++I) {
    const int Len = Lengths[Sorted[I]];
    // Codes are sent most significant bit first, but the tables are indexed by the
    // bits in the order they arrive.
    Reversed[I] = ReverseBits(NextCode[Len]++, Len);
    if (Len > L) {
      const uint32_t P = Reversed[I] & RootMask;
      // Codes with one prefix follow each other, the longest last.
      if (PrefixCount == 0 || Prefixes[PrefixCount - 1] != P) Prefixes[PrefixCount++] = P;
      SubBits[P] = static_cast<uint8_t>(Len - L);
    }
  }
  // Sub-tables follow the root as it is laid out.
  const int Laid = std::max(L, std::min(LayoutBits, kMaxRootBits));
  uint32_t Size = 1u << Laid;
  for (int K = 0; K < PrefixCount; ++K) {
    SubStart[Prefixes[K]] = Size;
    Size += 1u << SubBits[Prefixes[K]];
  }

  uint32_t* const T = Place(Size);
  if (!T) return btNoMemory;
  // A complete code fills every entry; the gaps of an incomplete one are invalid.
  if (Y != 0) std::fill(T, T + Size, kInvalid);
  // Codes of up to L bits, shortest first, each at its index in a root of 2^Len
  // entries, which is doubled before the next length: a code of Len bits then fills
  // every index whose low Len bits are its own.
  int I = 0;
  for (int Len = Kmin; Len <= L; ++Len) {
    for (; I < Used && Lengths[Sorted[I]] == Len; ++I) {
      T[Reversed[I]] = SymbolEntry(Sorted[I], SimpleCount, Bases, Extras, uint32_t(Len));
    }
    if (Len < L) std::memcpy(T + (size_t(1) << Len), T, sizeof(uint32_t) << Len);
  }
  for (int K = 0; K < PrefixCount; ++K) {
    const uint32_t P = Prefixes[K];
    T[P] = kPointer | uint32_t(L) | (uint32_t(SubBits[P]) << 8) | (SubStart[P] << 16);
  }
  for (int W = L; W < Laid; ++W) std::memcpy(T + (size_t(1) << W), T, sizeof(uint32_t) << W);
  for (; I < Used; ++I) {
    const int Len = Lengths[Sorted[I]];
    const uint32_t E = SymbolEntry(Sorted[I], SimpleCount, Bases, Extras, uint32_t(Len - L));
    const uint32_t R = Reversed[I];
    const uint32_t P = R & RootMask;
    uint32_t* Sub = T + SubStart[P];
    const uint32_t SubSize = 1u << SubBits[P];
    for (uint32_t Index = R >> L; Index < SubSize; Index += 1u << (Len - L)) Sub[Index] = E;
  }
  return (Y != 0 && G != 1) ? btIncomplete : btComplete;
}

TAbFixedTables BuildFixedTables(bool Deflate64) {
  // RFC 1951, 3.2.6.
  TAbFixedTables F{};
  uint8_t Lengths[288];
  std::fill(Lengths, Lengths + 144, 8);
  std::fill(Lengths + 144, Lengths + 256, 9);
  std::fill(Lengths + 256, Lengths + 280, 7);
  std::fill(Lengths + 280, Lengths + 288, 8);
  F.LitBits = kLiteralRootBits;
  const auto InLit = [&](uint32_t Size) { return Size <= std::size(F.Lit) ? F.Lit : nullptr; };
  const int L = Build(Lengths, 288, 257, Deflate64 ? kLength64Bases : kLengthBases,
                      Deflate64 ? kLength64Extras : kLengthExtras, F.LitBits, kLiteralRootBits, InLit);
  // Deflate's 30 codes of 5 bits leave two unused: its distance symbols 30 and 31 are
  // invalid. Deflate64 uses all 32.
  const int Codes = Deflate64 ? kDistance64Codes : kDistanceCodes;
  std::fill(Lengths, Lengths + Codes, 5);
  F.DistBits = kDistanceRootBits;
  const auto InDist = [&](uint32_t Size) { return Size <= std::size(F.Dist) ? F.Dist : nullptr; };
  const int D =
      Build(Lengths, Codes, 0, kDistanceBases, kDistanceExtras, F.DistBits, kDistanceRootBits, InDist);
  F.Built = L == btComplete && (D == btComplete || D == btIncomplete);
  return F;
}

}  // namespace

const uint32_t* const kNoDistanceTable = kAllInvalid.data();

int BuildDecodeTables(const uint8_t* Lengths, int Count, int SimpleCount, const uint16_t* Bases,
                      const uint8_t* Extras, TAbDecodeTable& Table, int& LookupBits, int LayoutBits) {
  Table.reset();
  return Build(Lengths, Count, SimpleCount, Bases, Extras, LookupBits, LayoutBits, [&Table](uint32_t Size) {
    Table.reset(new (std::nothrow) uint32_t[Size]);
    return Table.get();
  });
}

int BuildDecodeTables(const uint8_t* Lengths, int Count, int SimpleCount, const uint16_t* Bases,
                      const uint8_t* Extras, uint32_t* Table, uint32_t Capacity, int& LookupBits,
                      int LayoutBits) {
  return Build(Lengths, Count, SimpleCount, Bases, Extras, LookupBits, LayoutBits,
               [=](uint32_t Size) { return Size <= Capacity ? Table : nullptr; });
}

const TAbFixedTables& FixedDecodeTables(bool Deflate64) {
  static const TAbFixedTables kFixed = BuildFixedTables(false);
  static const TAbFixedTables kFixed64 = BuildFixedTables(true);
  return Deflate64 ? kFixed64 : kFixed;
}

}  // namespace inflate
