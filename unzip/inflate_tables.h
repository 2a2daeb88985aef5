#pragma once
// Decode tables for the canonical Huffman codes of deflate (RFC 1951, 3.2.2) and of
// Deflate64, which differs only in its constants: length symbol 285 takes 16 extra
// bits on a base of 3, and distance symbols 30 and 31 reach back 64 KiB.
//
// A table is indexed with the next input bits, least significant bit first. The root
// table takes LookupBits bits; a code longer than that continues in a sub-table,
// stored after the root in the same allocation, which is indexed with the bits that
// follow. Each entry is one 32-bit word:
//
//   bits  0..4   bits of input this entry accounts for at its level: those of the
//                code, and for a length or distance those of its extra bits too;
//                bits 5..7 are zero, so the low byte is the count a decoder shifts by
//   bits  8..11  the code's own bits at this level (the extra bits follow them), or,
//                in a pointer entry, the number of bits that index its sub-table
//   bit  12      literal: Value is a byte (or a code-length symbol, 0 to 18)
//   bit  13      pointer: Value is the index of the sub-table's first entry
//   bit  14      end of block (literal/length symbol 256)
//   bit  15      invalid: a code left unused by an incomplete set, or a symbol
//                that has no meaning (literal/length 286 and 287)
//   bits 16..31  Value: the literal, the base of a length or distance, or the
//                sub-table's index
//
// An entry with none of the bits 12 to 15 is a length or distance; its extra bits are
// the input's low EntryBits bits shifted right by its code bits.

#include <cstdint>
#include <memory>

namespace inflate {

constexpr uint32_t kLiteral = 0x1000;
constexpr uint32_t kPointer = 0x2000;
constexpr uint32_t kEnd = 0x4000;
constexpr uint32_t kInvalid = 0x8000;
constexpr uint32_t kSpecial = kPointer | kEnd | kInvalid;

inline uint32_t EntryBits(uint32_t E) {
  return E & 0x1F;
}
// The bits of the code alone (of every entry but a pointer).
inline uint32_t EntryCodeBits(uint32_t E) {
  return (E >> 8) & 0xF;
}
// The extra bits that follow the code (length or distance), or, of a pointer, the
// bits that index its sub-table.
inline uint32_t EntryExtra(uint32_t E) {
  return (E & kPointer) ? EntryCodeBits(E) : EntryBits(E) - EntryCodeBits(E);
}
inline uint32_t EntryValue(uint32_t E) {
  return E >> 16;
}

// An Extras value that marks a symbol as invalid.
constexpr uint8_t kNoSymbol = 99;

// Symbols 257 to 287 (RFC 1951, 3.2.5); 286 and 287 are invalid.
extern const uint16_t kLengthBases[31];
extern const uint8_t kLengthExtras[31];
// The same for Deflate64: symbol 285 is a length of 3 to 65538.
extern const uint16_t kLength64Bases[31];
extern const uint8_t kLength64Extras[31];
// Distance symbols 0 to 31: deflate has the first 30, Deflate64 all 32.
extern const uint16_t kDistanceBases[32];
extern const uint8_t kDistanceExtras[32];
constexpr int kDistanceCodes = 30;
constexpr int kDistance64Codes = 32;
// The most extra bits a length and a distance take.
constexpr int kMaxLengthExtra = 5;
constexpr int kMaxLength64Extra = 16;
constexpr int kMaxDistanceExtra = 13;
constexpr int kMaxDistance64Extra = 14;

// Root bits asked for. Codes no longer than these take one lookup; fixed-code blocks
// and the code-length code have no longer codes than this.
constexpr int kLiteralRootBits = 11;
constexpr int kDistanceRootBits = 8;
constexpr int kCodeLengthRootBits = 7;

// Longest code of deflate, and so the most bits one lookup chain consumes.
constexpr int kMaxCodeBits = 15;

using TAbDecodeTable = std::unique_ptr<uint32_t[]>;

enum : int { btComplete = 0, btIncomplete = 1, btOverSubscribed = 2, btNoMemory = 3 };

// Builds the tables of Count code lengths (0 = symbol unused, at most 15). Symbols
// below SimpleCount are literals (256: end of block); symbol S from SimpleCount on
// takes its base and extra-bit count from Bases/Extras[S - SimpleCount].
// LookupBits comes in as the wanted root bits and goes out as those used (raised to
// the shortest length, lowered to the longest).
// Results: btComplete, or with all lengths 0 no table and LookupBits 0; btIncomplete,
// a table whose unused codes are invalid entries (a single code of length 1 counts
// as complete); btOverSubscribed and btNoMemory leave no table.
// A root lowered below LayoutBits is laid out that wide all the same, each entry
// repeated, so that a decoder may also index it with LayoutBits bits.
int BuildDecodeTables(const uint8_t* Lengths, int Count, int SimpleCount, const uint16_t* Bases,
                      const uint8_t* Extras, TAbDecodeTable& Table, int& LookupBits, int LayoutBits = 0);
// The same into Table, which has room for Capacity entries: tables that would not fit
// are btNoMemory. With all lengths 0 nothing is written and LookupBits is 0.
int BuildDecodeTables(const uint8_t* Lengths, int Count, int SimpleCount, const uint16_t* Bases,
                      const uint8_t* Extras, uint32_t* Table, uint32_t Capacity, int& LookupBits,
                      int LayoutBits = 0);
// Room for the tables of any complete code of at most Symbols codes, RootBits wanted
// and laid out: a sub-table of 2^K entries needs at least K + 1 codes, so the codes
// beyond the root take the most room where every sub-table is as deep as codes go.
constexpr uint32_t CompleteTablesSize(int Symbols, int RootBits) {
  uint32_t Most = 0;  // sub-table entries per code, in 1/1024ths
  for (int K = 1; K <= kMaxCodeBits - RootBits; ++K) {
    const uint32_t PerCode = (1024u << K) / uint32_t(K + 1);
    Most = PerCode > Most ? PerCode : Most;
  }
  return (1u << RootBits) + (uint32_t(Symbols) * Most + 1023) / 1024;
}

inline void FreeDecodeTables(TAbDecodeTable& Table) {
  Table.reset();
}

// The tables of fixed-code blocks (RFC 1951, 3.2.6), built on first use and kept,
// one set for deflate and one for Deflate64. Their codes are 7 to 9 bits
// (literal/length) and 5 bits (distance), none longer than the roots asked for, so
// each is one root level, laid out as wide as the roots of dynamic blocks.
struct TAbFixedTables {
  uint32_t Lit[1 << kLiteralRootBits];
  uint32_t Dist[1 << kDistanceRootBits];
  int LitBits = 0;
  int DistBits = 0;
  bool Built = false;  // false only if the tables did not fit the above
};
static_assert(9 <= kLiteralRootBits && 5 <= kDistanceRootBits);
const TAbFixedTables& FixedDecodeTables(bool Deflate64);

// The table of a distance code that has no codes at all: a block of literals only
// (RFC 1951, 3.2.7). Indexed with 0 bits (or with the distance root's), every entry
// is invalid.
extern const uint32_t* const kNoDistanceTable;

}  // namespace inflate
