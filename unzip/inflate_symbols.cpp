// Inflate's symbol loop (RFC 1951, 3.2.5): literals, lengths and distances of one
// block, written straight into the output window, whose arena holds the history
// before them.
//
// Two loops decode the same way. The fast one, made once for deflate and once for
// Deflate64 so that deflate's pays nothing for the other's wider fields, runs while
// worst-case margins hold:
// eight input bytes held, so the bit buffer is refilled by one word load without
// looking for the end, and room before the next flush, so a match is copied without
// checking for one. Everywhere else one symbol at a time goes through the bit
// reader's Need, which refills across input blocks and counts what it pads past the
// item's end, and through PutByte, which flushes. A symbol (a match with its
// distance) that takes bits from past the end is not written: the data were cut
// there, and the block ends as if complete.

#include <cstring>

#include "unzip/inflate_tables.h"
#include "unzip/unzip_helper.h"

using namespace inflate;

namespace {

inline uint64_t Load64(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return V;  // little-endian targets only
}

inline uint64_t Mask(uint32_t N) {
  return (uint64_t(1) << N) - 1;
}

// The longest match of deflate (RFC 1951, 3.2.5: length symbol 285). Deflate64's
// symbol 285 goes up to 65538; the fast loop leaves such a match to CopyMatch.
constexpr int32_t kMaxMatch = 258;
// The furthest a round of the fast loop stores past the flush point: it starts at most
// one byte before it, writes two literals and a match, and the match's last word store
// (CopyMatchWords) begins at most one byte before the match's end.
constexpr int32_t kMaxStoredPast = -1 + 2 + kMaxMatch + 15;
static_assert(kMaxStoredPast <= TAbOutputWindow::kSlack, "the arena's slack holds the fast loop's overrun");

}  // namespace

bool TAbUnzipHelper::InflateSymbols(const uint32_t* LitTable, const uint32_t* DistTable, int LitBits,
                                    int DistBits) {
  for (;;) {
    if (FFastInflate) {
      bool Done = false;
      const bool Ok = FDeflate64 ? InflateSymbolsFast<true>(LitTable, DistTable, LitBits, DistBits, Done)
                                 : InflateSymbolsFast<false>(LitTable, DistTable, LitBits, DistBits, Done);
      if (!Ok) return false;
      if (Done) return true;
    }
    uint32_t E = DecodeSymbol(LitTable, LitBits);
    if (FBits.Overrun()) return true;
    if (E & kLiteral) {
      PutByte(static_cast<uint8_t>(EntryValue(E)));
      continue;
    }
    if (E & kEnd) return true;
    if (E & kSpecial) return false;
    uint32_t Extra = EntryExtra(E);
    FBits.Need(Extra);
    const uint32_t Length = EntryValue(E) + FBits.Take(Extra);

    E = DecodeSymbol(DistTable, DistBits);
    if (FBits.Overrun()) return true;
    if (E & kSpecial) return false;
    Extra = EntryExtra(E);
    FBits.Need(Extra);
    const int32_t Distance = static_cast<int32_t>(EntryValue(E) + FBits.Take(Extra));
    if (FBits.Overrun()) return true;
    // Before the item's first byte the history holds zeros.
    FOutput.CopyMatch(Distance, static_cast<int32_t>(Length));
  }
}

template <bool Deflate64>
bool TAbUnzipHelper::InflateSymbolsFast(const uint32_t* LitTable, const uint32_t* DistTable, int LitBits,
                                        int DistBits, bool& Done) {
  // A refill leaves at least 56 bits: enough for three literal codes, or for a whole
  // match of deflate (a length code with its extra bits and a distance code with its
  // extra bits). Deflate64's may take more: the distance may need a refill of its own.
  static_assert(3 * kMaxCodeBits <= 56 &&
                kMaxCodeBits + kMaxLengthExtra + kMaxCodeBits + kMaxDistanceExtra <= 56);
  constexpr uint32_t kDistanceNeed = kMaxCodeBits + kMaxDistance64Extra;
  static_assert(kMaxCodeBits + kMaxLength64Extra + kDistanceNeed > 56 && kDistanceNeed <= 56);
  // One round of the loop refills at most twice (three times for Deflate64), each
  // time taking at most 7 bytes and loading 8. It writes at most two literals and a
  // match, or three literals, also when that runs past the flush point: the bytes
  // beyond are kept for the next flush (FlushPassed), in the arena's slack.
  constexpr int32_t kInMargin = Deflate64 ? 24 : 16;
  static_assert(kInMargin <= TAbUnzipInput::kHeadroom);
  const uint64_t LitMask = Mask(LitBits), DistMask = Mask(DistBits);
  bool Ok = true;
  // A Deflate64 match longer than the slack allows, copied once the loop has let go.
  uint32_t LongLength = 0, LongDistance = 0;

  // Short of input, the next block is read in behind the bytes left, and on we go;
  // a short block (a disk ending inside the item) may still leave less than the
  // margin, which the first refill of a round would read past.
  while (FInput.Held() >= kInMargin || (FInput.TopUp() && FInput.Held() >= kInMargin)) {
    uint8_t* Out = FOutput.Next();
    uint8_t* const OutLast = FOutput.FlushPoint() - 1;
    const uint8_t* In = FInput.Next();
    const uint8_t* const InLast = FInput.End() - kInMargin;
    // The bit reader lives in locals, so it lives in registers. Bits above BitCount
    // hold the start of the byte at In, or are zero: a refill ors in the same bits.
    uint64_t BitBuf = FBits.Buf();
    uint32_t BitCount = FBits.Count();
    auto Refill = [&] {
      BitBuf |= Load64(In) << BitCount;
      In += (63 - BitCount) >> 3;
      BitCount |= 56;
    };
    auto Consume = [&](uint32_t N) {
      BitBuf >>= N;
      BitCount -= N;
    };
    // A length or distance entry's bits are its code's and then its extra bits'.
    auto TakeBase = [&](uint32_t E) {
      const uint64_t Saved = BitBuf;
      Consume(EntryBits(E));
      return EntryValue(E) +
             static_cast<uint32_t>((Saved & Mask(EntryBits(E))) >> (EntryBits(E) - EntryExtra(E)));
    };

    // Each round starts with E, the entry of the next literal/length code, looked up
    // already: the lookup for the next round is issued before a match is copied, so
    // the two overlap.
    Refill();
    uint32_t E = LitTable[BitBuf & LitMask];
    while (Out <= OutLast && In <= InLast) {
      if (E & kLiteral) {
        Consume(EntryBits(E));
        *Out++ = static_cast<uint8_t>(EntryValue(E));
        E = LitTable[BitBuf & LitMask];
        if (E & kLiteral) {
          Consume(EntryBits(E));
          *Out++ = static_cast<uint8_t>(EntryValue(E));
          E = LitTable[BitBuf & LitMask];
          if (E & kLiteral) {
            Consume(EntryBits(E));
            *Out++ = static_cast<uint8_t>(EntryValue(E));
            Refill();
            E = LitTable[BitBuf & LitMask];
            continue;
          }
        }
        // E was looked up with bits still held; what follows may need a whole match.
        Refill();
      }
      if (E & kPointer) {
        Consume(LitBits);
        E = LitTable[EntryValue(E) + (BitBuf & Mask(EntryExtra(E)))];
        if (E & kLiteral) {
          Consume(EntryBits(E));
          *Out++ = static_cast<uint8_t>(EntryValue(E));
          Refill();
          E = LitTable[BitBuf & LitMask];
          continue;
        }
      }
      if (E & kSpecial) {
        Consume(EntryBits(E));
        Done = (E & kEnd) != 0;
        Ok = Done;
        break;
      }
      const uint32_t Length = TakeBase(E);
      if constexpr (Deflate64) {
        if (BitCount < kDistanceNeed) Refill();
      }

      E = DistTable[BitBuf & DistMask];
      if (E & kPointer) {
        Consume(DistBits);
        E = DistTable[EntryValue(E) + (BitBuf & Mask(EntryExtra(E)))];
      }
      if (E & kSpecial) {
        Ok = false;
        break;
      }
      const uint32_t Distance = TakeBase(E);
      if constexpr (Deflate64) {
        if (Length > uint32_t(kMaxMatch)) {
          LongLength = Length;
          LongDistance = Distance;
          break;
        }
      }
      Refill();
      E = LitTable[BitBuf & LitMask];

      // The history is the arena before Out (Distance <= the window <= Out - arena
      // start).
      TAbOutputWindow::CopyMatchWords(Out, Distance, Length);
      Out += Length;
    }

    FOutput.Advance(Out);
    FInput.TakeTo(In);
    FBits.Store(BitBuf, BitCount);
    FOutput.FlushPassed();
    if (LongLength) {
      FOutput.CopyMatch(static_cast<int32_t>(LongDistance), static_cast<int32_t>(LongLength));
      LongLength = 0;
    }
    if (!Ok || Done) break;
  }
  return Ok;
}
