// Inflate's symbol loop (RFC 1951, 3.2.5): literals, lengths and distances of one
// block, written straight into the output window, whose arena holds the history
// before them.
//
// Two loops decode the same way. The fast one, made once for deflate and once for
// Deflate64 so that deflate's pays nothing for the other's wider fields, runs while
// worst-case margins hold: 16 input bytes held (24 for Deflate64), so the bit buffer
// is refilled by one word load without looking for the end, and room before the next
// flush, so a match is copied without checking for one. Everywhere else one symbol
// at a time goes through the bit reader's Need, which refills across input blocks
// and counts what it pads past the item's end, and through PutByte, which flushes. A
// symbol (a match with its distance) that takes bits from past the end is not
// written: the data were cut there, and the block ends as if complete. A match may
// reach back no further than the item's first byte (RFC 1951, 3.2.5 and 3.2.6); one
// that does is corrupt data.
//
// Deflate's fast loop keeps its bits in a word as wide as the processor's registers.
// In a 32-bit process a 64-bit buffer lives in a pair of registers, every shift takes
// several instructions and the loop's other values spill; there a 32-bit buffer is
// refilled more often instead: one refill leaves 24 bits, enough for a literal or a
// length code with its extra bits, and a distance is refilled for.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "unzip/inflate_loops.h"
#include "unzip/inflate_tables.h"
#include "unzip/unzip_helper.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#define KV_INFLATE_BMI2 1
#endif

using namespace inflate;

namespace {

template <typename TBuf>
inline TBuf LoadWord(const uint8_t* P) {
  TBuf V;
  std::memcpy(&V, P, sizeof V);
  return V;  // little-endian targets only
}

template <typename TBuf = uint64_t>
constexpr TBuf Mask(uint32_t N) {
  return (TBuf(1) << N) - 1;
}

// The fast loop indexes every table with its root's full width (the builder lays out
// narrower roots repeated), so its masks are constants.
constexpr uint32_t kLitMask = Mask<uint32_t>(kLiteralRootBits);
constexpr uint32_t kDistMask = Mask<uint32_t>(kDistanceRootBits);

// The longest match of deflate (RFC 1951, 3.2.5: length symbol 285). Deflate64's
// symbol 285 goes up to 65538; the fast loop leaves such a match to CopyMatch.
constexpr int32_t kMaxMatch = 258;
// The furthest a round of the fast loop stores past the flush point: it starts at most
// one byte before it and writes three literals or one match, whose word stores
// (CopyMatchWords) run on past the match's end.
constexpr int32_t kMaxStoredPast = -1 + kMaxMatch + TAbOutputWindow::kMatchOverrun;
static_assert(kMaxStoredPast <= TAbOutputWindow::kSlack, "the arena's slack holds the fast loop's overrun");

// Why the fast loop stopped.
enum class TStop { Margin, End, Bad, Long };

constexpr const char* kBadLength = "a literal/length code of 286 or 287, which are reserved";
constexpr const char* kBadDistance = "a distance code past the last one the method has";
constexpr const char* kFarMatch = "a match that reaches back before the start of the output";

// The fast loop's state, handed in and back at each stop.
struct TFastState {
  const uint8_t* In;
  const uint8_t* InLast;  // the last In a round may start at
  uint8_t* Out;
  uint8_t* OutLast;  // the last Out a round may start at
  // A match reaches back at most to here: the item's first byte, or further than any
  // distance goes once the output is longer than the window.
  const uint8_t* Floor;
  uint64_t BitBuf;
  uint32_t BitCount;
  const uint32_t* Lit;
  const uint32_t* Dist;
  // A Deflate64 match longer than the slack allows (TStop::Long), copied by the caller.
  uint32_t LongLength, LongDistance;
  const char* Fault;  // with TStop::Bad, the broken rule
  // With TStop::Bad, where the broken symbol began: its In and BitCount.
  const uint8_t* FaultIn;
  uint32_t FaultCount;
};

#ifdef __GNUC__
#define KV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KV_ALWAYS_INLINE inline
#endif

// TBuf is the bit buffer: uint64_t, or uint32_t (deflate only: a Deflate64 length
// code with its extra bits may take 31 bits). Precondition for uint32_t: S.BitCount
// is below 32.
template <bool Deflate64, typename TBuf>
KV_ALWAYS_INLINE TStop RunFast(TFastState& S) {
  constexpr bool kNarrow = sizeof(TBuf) == 4;
  static_assert(!(Deflate64 && kNarrow));
  // Of the bit count only the bits below the width count (see Consume).
  constexpr uint32_t kCountMask = 8 * sizeof(TBuf) - 1;
  constexpr uint32_t kWordBytes = sizeof(TBuf) - 1;  // bytes a refill takes at most
  constexpr uint32_t kFull = 8 * kWordBytes;         // bits a refill leaves at least
  // A refill leaves at least 56 bits: enough for three literal codes, or for a whole
  // match of deflate (a length code with its extra bits and a distance code with its
  // extra bits). Deflate64's may take more: the distance may need a refill of its own.
  static_assert(3 * kMaxCodeBits <= 56 &&
                kMaxCodeBits + kMaxLengthExtra + kMaxCodeBits + kMaxDistanceExtra <= 56);
  constexpr uint32_t kDistanceNeed = kMaxCodeBits + kMaxDistance64Extra;
  static_assert(kMaxCodeBits + kMaxLength64Extra + kDistanceNeed > 56 && kDistanceNeed <= 56);
  // The narrow buffer's 24 bits hold a literal (two of the root table) or a length
  // code with its extra bits, and a distance code of the root's width with its extra
  // bits; one that continues in a sub-table is refilled for after the root's bits.
  static_assert(kMaxCodeBits + kMaxLengthExtra <= 24 && kDistanceRootBits + kMaxDistanceExtra <= 24 &&
                kMaxCodeBits - kDistanceRootBits + kMaxDistanceExtra <= 24);

  // In registers. Bits above BitCount in BitBuf hold the start of the byte at In, or
  // are zero: a refill ors in the same bits. Only BitCount's low byte counts (always
  // below 64): an entry is subtracted whole, its low byte being the bits it takes.
  const uint8_t* In = S.In;
  const uint8_t* const InLast = S.InLast;
  uint8_t* Out = S.Out;
  uint8_t* const OutLast = S.OutLast;
  const uint8_t* const Floor = S.Floor;
  TBuf BitBuf = static_cast<TBuf>(S.BitBuf);
  uint32_t BitCount = S.BitCount;
  const uint32_t* const Lit = S.Lit;
  const uint32_t* const Dist = S.Dist;
  auto Refill = [&] {
    BitBuf |= LoadWord<TBuf>(In) << (BitCount & kCountMask);
    In += kWordBytes - ((BitCount >> 3) & kWordBytes);
    BitCount |= kFull;
  };
  auto Consume = [&](uint32_t E) {
    BitBuf >>= E & kCountMask;
    BitCount -= E;
  };
  // A length's or distance's extra bits, from the bits before its entry was consumed.
  auto ExtraBits = [](TBuf Saved, uint32_t E) {
    return static_cast<uint32_t>((Saved & Mask<TBuf>(static_cast<uint8_t>(E))) >> ((E >> 8) & 63));
  };

  TStop Stop = TStop::Margin;
  // Each round starts with E, the entry of the next literal/length code, looked up
  // already, and a full bit buffer: the lookup for the next round is issued before a
  // match is copied, so the two overlap.
  Refill();
  uint32_t E = Lit[BitBuf & kLitMask];
  // Where the symbol of this round begins, for the offset of a fault: both loops
  // name the same byte.
  // With 32-bit registers it goes to memory each round instead: a register then holds
  // the bit buffer.
  const uint8_t* RoundIn = In;
  uint32_t RoundCount = BitCount;
  while (Out <= OutLast && In <= InLast) {
    if constexpr (kNarrow) {
      S.FaultIn = In;
      S.FaultCount = BitCount;
    } else {
      RoundIn = In;
      RoundCount = BitCount;
    }
    TBuf Saved = BitBuf;
    Consume(E);
    if (E & kLiteral) {
      *Out++ = static_cast<uint8_t>(E >> 16);
      E = Lit[BitBuf & kLitMask];
      if constexpr (kNarrow) {
        // Two literals of the root table fit the 24 bits; a longer code is a pointer.
        static_assert(2 * kLiteralRootBits <= 24);
        if (E & kLiteral) {
          Consume(E);
          *Out++ = static_cast<uint8_t>(E >> 16);
        }
        Refill();
        E = Lit[BitBuf & kLitMask];
        continue;
      }
      if (E & kLiteral) {
        Consume(E);
        *Out++ = static_cast<uint8_t>(E >> 16);
        E = Lit[BitBuf & kLitMask];
        if (E & kLiteral) {
          Consume(E);
          *Out++ = static_cast<uint8_t>(E >> 16);
          E = Lit[BitBuf & kLitMask];
        }
      }
      Refill();
      continue;
    }
    if (E & kSpecial) {
      if (E & kPointer) {
        E = Lit[(E >> 16) + (BitBuf & Mask<TBuf>(EntryCodeBits(E)))];
        Saved = BitBuf;
        Consume(E);
        if (E & kLiteral) {
          *Out++ = static_cast<uint8_t>(E >> 16);
          Refill();
          E = Lit[BitBuf & kLitMask];
          continue;
        }
      }
      // A sub-table's entries are never pointers.
      if (E & kSpecial) {
        Stop = (E & kEnd) ? TStop::End : TStop::Bad;
        S.Fault = (E & kEnd) ? nullptr : kBadLength;
        break;
      }
    }
    const uint32_t Length = (E >> 16) + ExtraBits(Saved, E);
    if constexpr (Deflate64) {
      if ((BitCount & 63) < kDistanceNeed) Refill();
    }
    if constexpr (kNarrow) Refill();

    E = Dist[BitBuf & kDistMask];
    Saved = BitBuf;
    Consume(E);
    if (E & kSpecial) {
      if (!(E & kPointer)) {
        Stop = TStop::Bad;
        S.Fault = kBadDistance;
        break;
      }
      if constexpr (kNarrow) Refill();
      E = Dist[(E >> 16) + (BitBuf & Mask<TBuf>(EntryCodeBits(E)))];
      Saved = BitBuf;
      Consume(E);
      if (E & kSpecial) {
        Stop = TStop::Bad;
        S.Fault = kBadDistance;
        break;
      }
    }
    const uint32_t Distance = (E >> 16) + ExtraBits(Saved, E);
    if (Distance > static_cast<uint32_t>(Out - Floor)) [[unlikely]] {
      Stop = TStop::Bad;
      S.Fault = kFarMatch;
      break;
    }
    if constexpr (Deflate64) {
      if (Length > uint32_t(kMaxMatch)) {
        S.LongLength = Length;
        S.LongDistance = Distance;
        Stop = TStop::Long;
        break;
      }
    }
    Refill();
    E = Lit[BitBuf & kLitMask];

    // The history is the arena before Out (Distance <= the window <= Out - arena
    // start).
    TAbOutputWindow::CopyMatchWords(Out, Distance, Length);
    Out += Length;
  }
  if constexpr (!kNarrow) {
    S.FaultIn = RoundIn;
    S.FaultCount = RoundCount;
  }
  S.FaultCount &= kCountMask;
  S.In = In;
  S.Out = Out;
  S.BitBuf = BitBuf;
  S.BitCount = BitCount & kCountMask;
  return Stop;
}

template <bool Deflate64, typename TBuf>
__attribute__((noinline)) TStop RunFastPlain(TFastState& S) {
  return RunFast<Deflate64, TBuf>(S);
}

#ifdef KV_INFLATE_BMI2
// The same loop with the shifts and masks of BMI1 and BMI2 (three-operand,
// flag-free), taken where the processor has them; every such processor has SSE2,
// whose 16-byte moves copy a 32-bit build's matches too.
template <bool Deflate64, typename TBuf>
__attribute__((noinline, target("bmi,bmi2,sse2"))) TStop RunFastBmi2(TFastState& S) {
  return RunFast<Deflate64, TBuf>(S);
}

bool HaveBmi2() {
  unsigned A, B, C, D;
  if (!__get_cpuid_count(7, 0, &A, &B, &C, &D)) return false;
  return (B & bit_BMI) && (B & bit_BMI2);
}

const bool kUseBmi2 = HaveBmi2();
#endif

std::atomic<bool> gPortableOnly{false};
// The bit buffer's width that deflate's fast loop takes: the registers' by default.
std::atomic<int> gBufferBits{sizeof(void*) >= 8 ? 64 : 32};

bool NarrowBuffer(bool Deflate64) {
  return !Deflate64 && gBufferBits.load(std::memory_order_relaxed) == 32;
}

template <bool Deflate64, typename TBuf>
TStop RunFastBuild(TFastState& S) {
#ifdef KV_INFLATE_BMI2
  if (kUseBmi2 && !gPortableOnly.load(std::memory_order_relaxed)) return RunFastBmi2<Deflate64, TBuf>(S);
#endif
  return RunFastPlain<Deflate64, TBuf>(S);
}

template <bool Deflate64>
TStop RunFastLoop(TFastState& S) {
  if constexpr (!Deflate64) {
    if (NarrowBuffer(false)) return RunFastBuild<false, uint32_t>(S);
  }
  return RunFastBuild<Deflate64, uint64_t>(S);
}

}  // namespace

namespace kvinflate {
bool HasBmi2Loop() {
#ifdef KV_INFLATE_BMI2
  return kUseBmi2;
#else
  return false;
#endif
}
void UsePortableLoop(bool On) {
  gPortableOnly.store(On, std::memory_order_relaxed);
}
int BitBufferBits() {
  return gBufferBits.load(std::memory_order_relaxed);
}
void UseBitBuffer(int Bits) {
  gBufferBits.store(Bits == 0 ? (sizeof(void*) >= 8 ? 64 : 32) : Bits, std::memory_order_relaxed);
}
}  // namespace kvinflate

bool TAbUnzipHelper::InflateSymbols(const uint32_t* LitTable, const uint32_t* DistTable, int LitBits,
                                    int DistBits) {
  // The fast loop needs roots laid out as wide as its masks; the roots of blocks it
  // decodes are never wider.
  const bool Fast = FFastInflate && LitBits <= kLiteralRootBits && DistBits <= kDistanceRootBits;
  // The narrow buffer starts with at most 31 bits: with more at hand (a block's
  // header leaves up to 63), symbols go one at a time until it may.
  const bool Narrow = NarrowBuffer(FDeflate64);
  for (;;) {
    if (Fast && (!Narrow || FBits.Count() < 32)) {
      bool Done = false;
      const bool Ok = FDeflate64 ? InflateSymbolsFast<true>(LitTable, DistTable, LitBits, DistBits, Done)
                                 : InflateSymbolsFast<false>(LitTable, DistTable, LitBits, DistBits, Done);
      if (!Ok) return false;
      if (Done) return true;
    }
    const int64_t SymbolAt = BitPosition() / 8;
    uint32_t E = DecodeSymbol(LitTable, LitBits);
    if (FBits.Overrun()) return true;
    if (E & kLiteral) {
      PutByte(static_cast<uint8_t>(EntryValue(E)));
      continue;
    }
    if (E & kEnd) return true;
    if (E & kSpecial) return Fault(kBadLength, SymbolAt);
    uint32_t Extra = EntryExtra(E);
    FBits.Need(Extra);
    const uint32_t Length = EntryValue(E) + FBits.Take(Extra);

    E = DecodeSymbol(DistTable, DistBits);
    if (FBits.Overrun()) return true;
    if (E & kSpecial) return Fault(kBadDistance, SymbolAt);
    Extra = EntryExtra(E);
    FBits.Need(Extra);
    const int32_t Distance = static_cast<int32_t>(EntryValue(E) + FBits.Take(Extra));
    if (FBits.Overrun()) return true;
    if (Distance > FOutput.Produced()) return Fault(kFarMatch, SymbolAt);
    FOutput.CopyMatch(Distance, static_cast<int32_t>(Length));
  }
}

template <bool Deflate64>
bool TAbUnzipHelper::InflateSymbolsFast(const uint32_t* LitTable, const uint32_t* DistTable, int, int,
                                        bool& Done) {
  // One round of the loop refills at most once (twice for Deflate64), taking at most
  // 7 bytes and loading 8 each time (the narrow buffer's three times, 3 bytes and 4);
  // it starts with the margin held. It writes at
  // most three literals or one match, also when that runs past the flush point: the
  // bytes beyond are kept for the next flush (FlushPassed), in the arena's slack.
  constexpr int32_t kInMargin = Deflate64 ? 24 : 16;
  static_assert(kInMargin <= TAbUnzipInput::kHeadroom);
  TStop Stop = TStop::Margin;
  // Short of input, the next block is read in behind the bytes left, and on we go;
  // a short block (a disk ending inside the item) may still leave less than the
  // margin, which the first refill of a round would read past.
  constexpr int64_t kReach = Deflate64 ? TAbOutputWindow::kWindow64Size : TAbOutputWindow::kWindowSize;
  const char* Broken = nullptr;
  int64_t BrokenAt = -1;
  while (Stop == TStop::Margin &&
         (FInput.Held() >= kInMargin || (FInput.TopUp() && FInput.Held() >= kInMargin))) {
    // The window's history lies before Next() for kReach bytes, so Floor stays inside it.
    TFastState S{FInput.Next(),
                 FInput.End() - kInMargin,
                 FOutput.Next(),
                 FOutput.FlushPoint() - 1,
                 FOutput.Next() - std::min(FOutput.Produced(), kReach),
                 FBits.Buf(),
                 FBits.Count(),
                 LitTable,
                 DistTable,
                 0,
                 0,
                 nullptr,
                 nullptr,
                 0};
    Stop = RunFastLoop<Deflate64>(S);
    FOutput.Advance(S.Out);
    FInput.TakeTo(S.In);
    FBits.Store(S.BitBuf, S.BitCount);
    FOutput.FlushPassed();
    if (Stop == TStop::Bad) {
      Broken = S.Fault;
      BrokenAt = (FInput.Taken() - (S.In - S.FaultIn)) * 8 - S.FaultCount;
    }
    if (Stop == TStop::Long) {
      FOutput.CopyMatch(static_cast<int32_t>(S.LongDistance), static_cast<int32_t>(S.LongLength));
      Stop = TStop::Margin;
    }
  }
  Done = Stop == TStop::End;
  return Stop != TStop::Bad || Fault(Broken, BrokenAt / 8);
}
