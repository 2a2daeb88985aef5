// Inflate (RFC 1951): block headers, stored blocks and the two kinds of Huffman
// tables. The symbols themselves are decoded in inflate_symbols.cpp.

#include <algorithm>
#include <cstring>

#include "support/exceptions.h"
#include "unzip/inflate_tables.h"
#include "unzip/unzip_helper.h"

using namespace inflate;

void TAbUnzipHelper::NeedBits(uint32_t N) {
  while (FBitCount < N) {
    uint8_t B = 0;
    if (FInPos < FInCount) {
      B = FInBuf[FInPos++];
    } else {
      ReadInput();
      if (FInputEnd) {
        FPadBits += 8;  // past the item's data: zeros that must never be consumed
      } else {
        B = FCurByte;
      }
    }
    FBitBuf |= uint64_t(B) << FBitCount;
    FBitCount += 8;
  }
}

uint32_t TAbUnzipHelper::DecodeSymbol(const uint32_t* Table, int RootBits) {
  NeedBits(RootBits);
  uint32_t E = Table[PeekBits(RootBits)];
  if (E & kPointer) {
    DumpBits(RootBits);
    NeedBits(EntryExtra(E));
    E = Table[EntryValue(E) + PeekBits(EntryExtra(E))];
  }
  DumpBits(EntryCodeBits(E));
  return E;
}

void TAbUnzipHelper::Inflate() {
  // The window is the arena before FOutBuf; nothing has been written yet.
  std::memset(FOutBuf - kWindowSize, 0, kWindowSize);
  FBitBuf = 0;
  FBitCount = 0;
  FPadBits = 0;
  FCurByte = 0;
  bool Last = false;
  do {
    if (!InflateBlock(Last)) throw EAbZipInflateBlock();
  } while (!Last);
}

bool TAbUnzipHelper::InflateBlock(bool& Last) {
  NeedBits(3);
  Last = PeekBits(1) != 0;
  const uint32_t Type = (FBitBuf >> 1) & 3;
  DumpBits(3);
  if (Overrun()) return false;
  switch (Type) {
    case 0:
      return InflateStored();
    case 1:
      return InflateFixed();
    case 2:
      return InflateDynamic();
    default:
      return false;
  }
}

bool TAbUnzipHelper::InflateStored() {
  DumpBits(FBitCount % 8);
  NeedBits(32);
  const uint32_t Len = PeekBits(16);
  const uint32_t NLen = (FBitBuf >> 16) & 0xFFFF;
  DumpBits(32);
  if (Overrun() || Len != (NLen ^ 0xFFFF)) return false;

  uint32_t Left = Len;
  // Whole bytes the bit reader already holds come first.
  while (Left > 0 && FBitCount >= 8) {
    const uint8_t B = static_cast<uint8_t>(FBitBuf);
    DumpBits(8);
    if (Overrun()) return false;
    PutByte(B);
    --Left;
  }
  while (Left > 0) {
    if (FInPos >= FInCount) {
      RefillInBuf();
      if (FInputEnd) return false;
    }
    const int32_t N = std::min({int32_t(Left), FInCount - FInPos, FlushLimit() - FOutCount});
    std::memcpy(FOutBuf + FOutCount, FInBuf + FInPos, N);
    FOutCount += N;
    FInPos += N;
    Left -= N;
    if (FOutCount == FlushLimit()) FlushOutput();
  }
  return true;
}

bool TAbUnzipHelper::InflateFixed() {
  // RFC 1951, 3.2.6.
  uint8_t Lengths[288];
  std::fill(Lengths, Lengths + 144, 8);
  std::fill(Lengths + 144, Lengths + 256, 9);
  std::fill(Lengths + 256, Lengths + 280, 7);
  std::fill(Lengths + 280, Lengths + 288, 8);
  TAbDecodeTable Lit, Dist;
  int LitBits = kLiteralRootBits;
  if (BuildDecodeTables(Lengths, 288, 257, kLengthBases, kLengthExtras, Lit, LitBits) != btComplete)
    return false;
  // 30 codes of 5 bits leave two unused: distance symbols 30 and 31 are invalid.
  std::fill(Lengths, Lengths + 30, 5);
  int DistBits = kDistanceRootBits;
  const int R = BuildDecodeTables(Lengths, 30, 0, kDistanceBases, kDistanceExtras, Dist, DistBits);
  if (R != btComplete && R != btIncomplete) return false;
  return InflateSymbols(Lit.get(), Dist.get(), LitBits, DistBits);
}

bool TAbUnzipHelper::InflateDynamic() {
  // RFC 1951, 3.2.7.
  NeedBits(14);
  const uint32_t HLit = 257 + PeekBits(5);
  const uint32_t HDist = 1 + ((FBitBuf >> 5) & 0x1F);
  const uint32_t HCLen = 4 + ((FBitBuf >> 10) & 0x0F);
  DumpBits(14);
  if (Overrun() || HLit > 286 || HDist > 30) return false;

  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t CodeLengths[19] = {};
  for (uint32_t I = 0; I < HCLen; ++I) {
    NeedBits(3);
    CodeLengths[kOrder[I]] = static_cast<uint8_t>(PeekBits(3));
    DumpBits(3);
  }
  if (Overrun()) return false;
  TAbDecodeTable CodeTable;
  int CodeBits = kCodeLengthRootBits;
  // Incomplete, over-subscribed and all-zero code-length codes are refused alike.
  if (BuildDecodeTables(CodeLengths, 19, 19, nullptr, nullptr, CodeTable, CodeBits) != btComplete ||
      !CodeTable)
    return false;

  uint8_t Lengths[286 + 30];
  const uint32_t N = HLit + HDist;
  uint32_t I = 0;
  uint8_t Previous = 0;
  while (I < N) {
    const uint32_t E = DecodeSymbol(CodeTable.get(), CodeBits);
    if (!(E & kLiteral)) return false;
    const uint32_t J = EntryValue(E);
    if (J < 16) {
      Lengths[I++] = Previous = static_cast<uint8_t>(J);
      continue;
    }
    // 16 repeats the previous length (0 when there is none yet), 17 and 18 give zeros.
    static constexpr uint8_t kRepeatBits[3] = {2, 3, 7};
    static constexpr uint8_t kRepeatBase[3] = {3, 3, 11};
    const uint32_t Bits = kRepeatBits[J - 16];
    NeedBits(Bits);
    const uint32_t R = kRepeatBase[J - 16] + PeekBits(Bits);
    DumpBits(Bits);
    if (Overrun() || I + R > N) return false;
    if (J != 16) Previous = 0;
    std::fill(Lengths + I, Lengths + I + R, Previous);
    I += R;
  }
  if (Overrun()) return false;
  FreeDecodeTables(CodeTable);

  TAbDecodeTable Lit, Dist;
  int LitBits = kLiteralRootBits;
  if (BuildDecodeTables(Lengths, HLit, 257, kLengthBases, kLengthExtras, Lit, LitBits) != btComplete || !Lit)
    return false;
  int DistBits = kDistanceRootBits;
  // Only a single distance code of one bit may leave codes unused; with no distance
  // codes at all the block may hold literals only.
  if (BuildDecodeTables(Lengths + HLit, HDist, 0, kDistanceBases, kDistanceExtras, Dist, DistBits) !=
      btComplete)
    return false;
  return InflateSymbols(Lit.get(), Dist ? Dist.get() : kNoDistanceTable, LitBits, Dist ? DistBits : 0);
}
