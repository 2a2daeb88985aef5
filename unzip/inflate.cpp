// Inflate (RFC 1951): block headers, stored blocks and the two kinds of Huffman
// tables. The symbols themselves are decoded in inflate_symbols.cpp.

#include <algorithm>
#include <iterator>
#include <memory>

#include "support/exceptions.h"
#include "unzip/inflate_tables.h"
#include "unzip/unzip_helper.h"

using namespace inflate;

uint32_t TAbUnzipHelper::DecodeSymbol(const uint32_t* Table, int RootBits) {
  FBits.Need(RootBits);
  uint32_t Width = static_cast<uint32_t>(RootBits);
  uint32_t E = Table[FBits.Peek(Width)];
  if (E & kPointer) {
    FBits.Drop(Width);
    Width = EntryExtra(E);
    FBits.Need(Width);
    E = Table[EntryValue(E) + FBits.Peek(Width)];
  }
  // A code left unused by an incomplete set accounts for no bits of its own; its
  // lookup's are taken, so that Overrun tells whether it lay past the data's end.
  FBits.Drop((E & kInvalid) && EntryBits(E) == 0 ? Width : EntryCodeBits(E));
  return E;
}

void TAbUnzipHelper::Inflate(bool Deflate64) {
  FDeflate64 = Deflate64;
  FFault = nullptr;
  FFaultAt = -1;
  // Data cut inside a block end it (InflateSymbols); only the final block may be
  // so ended, and the CRC-32 check then finds what its output lacks.
  bool Last = false;
  const std::unique_ptr<TAbParallelInflate> Parallel = Deflate64 ? nullptr : StartParallelInflate();
  do {
    if (Parallel) TakeParallelOutput(*Parallel);
    if (FBits.Overrun()) RaiseCorrupt("the data end before the final block");
    if (!InflateBlock(Last)) RaiseCorrupt(FFault ? FFault : "a block cut short", FFaultAt);
  } while (!Last);
  // The final block's end-of-block code ends the stream; cut data do not.
  if (!FBits.Overrun()) StreamEnded();
}

bool TAbUnzipHelper::InflateBlock(bool& Last) {
  FBits.Need(3);
  Last = FBits.Take(1) != 0;
  const uint32_t Type = FBits.Take(2);
  if (FBits.Overrun()) return Fault("the data end inside a block header");
  switch (Type) {
    case 0:
      return InflateStored();
    case 1:
      return InflateFixed();
    case 2:
      return InflateDynamic();
    default:
      return Fault("a block of type 3, which is reserved");
  }
}

bool TAbUnzipHelper::InflateStored() {
  FBits.AlignToByte();
  FBits.Need(32);
  const uint32_t Len = FBits.Take(16);
  const uint32_t NLen = FBits.Take(16);
  if (FBits.Overrun()) return Fault("the data end inside a stored block's length");
  if (Len != (NLen ^ 0xFFFF)) return Fault("a stored block's length that does not match its complement");

  uint32_t Left = Len;
  // Whole bytes the bit reader already holds come first.
  while (Left > 0 && FBits.Count() >= 8) {
    const uint8_t B = static_cast<uint8_t>(FBits.Take(8));
    if (FBits.Overrun()) return Fault("the data end inside a stored block");
    PutByte(B);
    --Left;
  }
  while (Left > 0) {
    if (FInput.Held() == 0 && !FInput.Refill()) return Fault("the data end inside a stored block");
    const int32_t N = std::min({int32_t(Left), FInput.Held(), FOutput.Room()});
    FOutput.Append(FInput.Next(), N);
    FInput.TakeTo(FInput.Next() + N);
    Left -= N;
  }
  return true;
}

bool TAbUnzipHelper::InflateFixed() {
  // RFC 1951, 3.2.6: the same codes for every such block, so their tables are built
  // once.
  const TAbFixedTables& Fixed = FixedDecodeTables(FDeflate64);
  if (!Fixed.Built) return Fault("the fixed codes' tables could not be built");
  return InflateSymbols(Fixed.Lit, Fixed.Dist, Fixed.LitBits, Fixed.DistBits);
}

bool TAbUnzipHelper::InflateDynamic() {
  // RFC 1951, 3.2.7.
  FBits.Need(14);
  const uint32_t HLit = 257 + FBits.Take(5);
  const uint32_t HDist = 1 + FBits.Take(5);
  const uint32_t HCLen = 4 + FBits.Take(4);
  // The description of the codes is read on also past the data's end, with the bits
  // that come there; the codes must still be sound.
  const uint32_t DistCodes = FDeflate64 ? kDistance64Codes : kDistanceCodes;
  if (HLit > 286) return Fault("more than 286 literal/length codes");
  if (HDist > DistCodes)
    return Fault(FDeflate64 ? "more than 32 distance codes" : "more than 30 distance codes");

  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t CodeLengths[19] = {};
  for (uint32_t I = 0; I < HCLen; ++I) {
    FBits.Need(3);
    CodeLengths[kOrder[I]] = static_cast<uint8_t>(FBits.Take(3));
  }
  // The code-length code's codes are at most 7 bits, none longer than its root: one
  // level, no pointers.
  static_assert(kCodeLengthRootBits >= 7);
  uint32_t CodeTable[1 << kCodeLengthRootBits];
  int CodeBits = kCodeLengthRootBits;
  // Incomplete, over-subscribed and all-zero code-length codes are refused alike.
  if (BuildDecodeTables(CodeLengths, 19, 19, nullptr, nullptr, CodeTable, std::size(CodeTable), CodeBits) !=
          btComplete ||
      CodeBits == 0)
    return Fault("a code-length code that is incomplete or over-subscribed");

  uint8_t Lengths[286 + kDistance64Codes];
  const uint32_t N = HLit + HDist;
  uint32_t I = 0;
  uint8_t Previous = 0;
  while (I < N) {
    // The code and a repeat's extra bits at one go. A code left unused (a single
    // code of one bit) accounts for no bits of its own; its lookup's are taken.
    FBits.Need(uint32_t(CodeBits) + 7);
    const uint32_t E = CodeTable[FBits.Peek(uint32_t(CodeBits))];
    FBits.Drop(EntryBits(E) == 0 ? uint32_t(CodeBits) : EntryCodeBits(E));
    if (!(E & kLiteral)) return Fault("a code-length code that no symbol has");
    const uint32_t J = EntryValue(E);
    if (J < 16) {
      Lengths[I++] = Previous = static_cast<uint8_t>(J);
      continue;
    }
    // 16 repeats the previous length (0 when there is none yet), 17 and 18 give zeros.
    static constexpr uint8_t kRepeatBits[3] = {2, 3, 7};
    static constexpr uint8_t kRepeatBase[3] = {3, 3, 11};
    const uint32_t R = kRepeatBase[J - 16] + FBits.Take(kRepeatBits[J - 16]);
    if (I + R > N) return Fault("a repeat past the last code length");
    if (J != 16) Previous = 0;
    std::fill(Lengths + I, Lengths + I + R, Previous);
    I += R;
  }
  // A block whose end-of-block symbol has no code could never end.
  if (Lengths[256] == 0) return Fault("no code for the end-of-block symbol");

  // The tables of a complete code fit; any that would not are of codes refused anyway.
  uint32_t Lit[CompleteTablesSize(286, kLiteralRootBits)];
  uint32_t Dist[CompleteTablesSize(kDistance64Codes, kDistanceRootBits)];
  int LitBits = kLiteralRootBits;
  if (BuildDecodeTables(Lengths, HLit, 257, FDeflate64 ? kLength64Bases : kLengthBases,
                        FDeflate64 ? kLength64Extras : kLengthExtras, Lit, std::size(Lit), LitBits,
                        kLiteralRootBits) != btComplete)
    return Fault("a literal/length code that is incomplete or over-subscribed");
  int DistBits = kDistanceRootBits;
  // Only a single distance code of one bit may leave codes unused; with no distance
  // codes at all the block may hold literals only.
  if (BuildDecodeTables(Lengths + HLit, HDist, 0, kDistanceBases, kDistanceExtras, Dist, std::size(Dist),
                        DistBits, kDistanceRootBits) != btComplete)
    return Fault("a distance code that is incomplete or over-subscribed");
  return InflateSymbols(Lit, DistBits ? Dist : kNoDistanceTable, LitBits, DistBits);
}
