// Inflate's symbol loop (RFC 1951, 3.2.5): literals, lengths and distances of one
// block, written straight into FOutBuf, whose arena holds the window before it.
//
// Two loops decode the same way. The fast one runs while worst-case margins hold:
// eight input bytes left in FInBuf, so the bit buffer is refilled by one word load
// without looking for the end, and room in FOutBuf for the longest match before the
// next flush, so a match is copied without checking for one. Everywhere else one
// symbol at a time goes through NeedBits, which refills across input blocks and
// counts what it pads past the item's end, and through PutByte, which flushes.

#include <cstring>

#include "unzip/inflate_tables.h"
#include "unzip/unzip_helper.h"

using namespace inflate;

namespace {

constexpr int kMaxMatch = 258;

inline uint64_t Load64(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return V;  // little-endian targets only
}

inline uint64_t Mask(uint32_t N) {
  return (uint64_t(1) << N) - 1;
}

}  // namespace

bool TAbUnzipHelper::InflateSymbols(const uint32_t* LitTable, const uint32_t* DistTable, int LitBits,
                                    int DistBits) {
  for (;;) {
    if (FFastInflate) {
      bool Done = false;
      if (!InflateSymbolsFast(LitTable, DistTable, LitBits, DistBits, Done)) return false;
      if (Done) return true;
    }
    uint32_t E = DecodeSymbol(LitTable, LitBits);
    if (Overrun()) return false;
    if (E & kLiteral) {
      PutByte(static_cast<uint8_t>(EntryValue(E)));
      continue;
    }
    if (E & kEnd) return true;
    if (E & kSpecial) return false;
    uint32_t Extra = EntryExtra(E);
    NeedBits(Extra);
    uint32_t Length = EntryValue(E) + PeekBits(Extra);
    DumpBits(Extra);

    E = DecodeSymbol(DistTable, DistBits);
    if (E & kSpecial) return false;
    Extra = EntryExtra(E);
    NeedBits(Extra);
    const int32_t Distance = static_cast<int32_t>(EntryValue(E) + PeekBits(Extra));
    DumpBits(Extra);
    if (Overrun()) return false;
    // Byte by byte: a distance shorter than the length repeats what was just written.
    // FOutBuf[FOutCount - Distance] stays the same byte across a flush, which moves
    // FOutBuf on by FOutCount; before the item's first byte the window holds zeros.
    while (Length-- > 0) PutByte(FOutBuf[FOutCount - Distance]);
  }
}

bool TAbUnzipHelper::InflateSymbolsFast(const uint32_t* LitTable, const uint32_t* DistTable, int LitBits,
                                        int DistBits, bool& Done) {
  // One refill leaves at least 56 bits, enough for a whole match: a literal/length
  // code with its extra bits and a distance code with its extra bits.
  static_assert(kMaxCodeBits + 5 + kMaxCodeBits + 13 <= 56);
  const int32_t Limit = FlushLimit();
  if (Limit - FOutCount < kMaxMatch || FInCount - FInPos < 8) return true;
  uint8_t* Out = FOutBuf + FOutCount;
  uint8_t* const OutLast = FOutBuf + Limit - kMaxMatch;  // a match started here still fits
  const uint8_t* In = FInBuf + FInPos;
  const uint8_t* const InLast = FInBuf + FInCount - 8;  // a word load here still fits
  // The bit reader lives in locals, so it lives in registers. Bits above BitCount
  // hold the start of the byte at In, or are zero: a refill ors in the same bits.
  uint64_t BitBuf = FBitBuf;
  uint32_t BitCount = FBitCount;
  const uint64_t LitMask = Mask(LitBits), DistMask = Mask(DistBits);
  bool Ok = true;

  while (Out <= OutLast && In <= InLast) {
    BitBuf |= Load64(In) << BitCount;
    In += (63 - BitCount) >> 3;
    BitCount |= 56;

    uint32_t E = LitTable[BitBuf & LitMask];
    if (E & kPointer) {
      BitBuf >>= LitBits;
      BitCount -= LitBits;
      E = LitTable[EntryValue(E) + (BitBuf & Mask(EntryExtra(E)))];
    }
    BitBuf >>= EntryBits(E);
    BitCount -= EntryBits(E);
    if (E & kLiteral) {
      *Out++ = static_cast<uint8_t>(EntryValue(E));
      continue;
    }
    if (E & kSpecial) {
      Done = (E & kEnd) != 0;
      Ok = Done;
      break;
    }
    uint32_t Extra = EntryExtra(E);
    const uint32_t Length = EntryValue(E) + static_cast<uint32_t>(BitBuf & Mask(Extra));
    BitBuf >>= Extra;
    BitCount -= Extra;

    E = DistTable[BitBuf & DistMask];
    if (E & kPointer) {
      BitBuf >>= DistBits;
      BitCount -= DistBits;
      E = DistTable[EntryValue(E) + (BitBuf & Mask(EntryExtra(E)))];
    }
    BitBuf >>= EntryBits(E);
    BitCount -= EntryBits(E);
    if (E & kSpecial) {
      Ok = false;
      break;
    }
    Extra = EntryExtra(E);
    const uint32_t Distance = EntryValue(E) + static_cast<uint32_t>(BitBuf & Mask(Extra));
    BitBuf >>= Extra;
    BitCount -= Extra;

    // The window is the arena before Out (Distance <= 32768 <= Out - arena start).
    const uint8_t* Src = Out - Distance;
    uint8_t* const End = Out + Length;
    if (Distance >= 8) {
      // Each word read lies wholly before the word written; the last store may run
      // up to 7 bytes past End, into arena slack that later output overwrites.
      do {
        std::memcpy(Out, Src, 8);
        Out += 8;
        Src += 8;
      } while (Out < End);
    } else if (Distance == 1) {
      const uint64_t Run = *Src * 0x0101010101010101ull;
      do {
        std::memcpy(Out, &Run, 8);
        Out += 8;
      } while (Out < End);
    } else {
      // Overlapping by less than a word: the pattern repeats, copied byte by byte.
      do {
        *Out++ = *Src++;
      } while (Out < End);
    }
    Out = End;
  }

  FOutCount = static_cast<int32_t>(Out - FOutBuf);
  FInPos = static_cast<int32_t>(In - FInBuf);
  FBitBuf = BitBuf & Mask(BitCount);
  FBitCount = BitCount;
  // The last byte may have filled FOutBuf up to the flush point, where PutByte would
  // have flushed.
  if (FOutCount == Limit) FlushOutput();
  return Ok;
}
