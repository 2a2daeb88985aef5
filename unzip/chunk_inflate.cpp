#include "unzip/chunk_inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "unzip/inflate_tables.h"
#include "unzip/output_window.h"

using namespace inflate;

namespace {

constexpr int64_t kWindow = 32768;
// Room past a symbol loop's limit: three literals or one match, with the word copy's
// stores past its end.
constexpr int64_t kOutMargin = 3 + 258 + TAbOutputWindow::kMatchOverrun + 1;
constexpr uint64_t kLitMask = (1u << kLiteralRootBits) - 1;
constexpr uint64_t kDistMask = (1u << kDistanceRootBits) - 1;

inline uint64_t Load64(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return V;  // little-endian targets only
}
inline uint64_t Mask(uint32_t N) {
  return (uint64_t(1) << N) - 1;
}

// The bits of the buffer, least significant first. Bits of Buf above Count are those
// of the bytes at P, or zeros, so a refill may or the same bits in again.
struct TBits {
  const uint8_t* Base;
  const uint8_t* Limit;  // the buffer's end; 16 readable bytes lie past it
  const uint8_t* P;
  uint64_t Buf = 0;
  uint32_t Count = 0;

  void SeekBit(uint64_t Bit) {
    P = Base + Bit / 8;
    Buf = 0;
    Count = 0;
    Refill();
    Drop(static_cast<uint32_t>(Bit % 8));
  }
  // Leaves at least 56 bits. Precondition: P <= Limit + 8.
  void Refill() {
    Buf |= Load64(P) << Count;
    P += (63 - Count) >> 3;
    Count |= 56;
  }
  bool Need(uint32_t N) {
    if (Count >= N) return true;
    if (P > Limit + 8) return false;
    Refill();
    return true;
  }
  void Drop(uint32_t N) {
    Buf >>= N;
    Count -= N;
  }
  uint32_t Take(uint32_t N) {
    const auto V = static_cast<uint32_t>(Buf & Mask(N));
    Drop(N);
    return V;
  }
  uint64_t Position() const { return uint64_t(P - Base) * 8 - Count; }
  bool Past() const { return P > Limit + 8 || Position() > uint64_t(Limit - Base) * 8; }
};

template <typename T>
struct TGrowing {
  std::unique_ptr<T[]> Data;
  int64_t Capacity = 0;
  // Keeps the first Keep elements; false when the allocation fails.
  bool Grow(int64_t Wanted, int64_t Keep) {
    std::unique_ptr<T[]> New(new (std::nothrow) T[static_cast<size_t>(Wanted)]);
    if (!New) return false;
    if (Keep > 0) std::memcpy(New.get(), Data.get(), static_cast<size_t>(Keep) * sizeof(T));
    Data = std::move(New);
    Capacity = Wanted;
    return true;
  }
};

enum class TSym { End, Bad, Room, Switch };

// For four code-length code lengths of 3 bits: their share of the Kraft sum, in
// 128ths, and (from bit 16) how many are used.
constexpr auto kKraft4 = [] {
  std::array<uint32_t, 4096> T{};
  for (uint32_t V = 0; V < 4096; ++V)
    for (uint32_t I = 0; I < 4; ++I)
      if (const uint32_t L = (V >> (3 * I)) & 7) T[V] += (128u >> L) + (1u << 16);
  return T;
}();

// Whether the Count values before End hold no marker.
inline bool NoMarkers(const uint16_t* End, int64_t Count) {
  uint16_t Any = 0;
  for (const uint16_t* P = End - Count; P < End; ++P) Any |= *P;
  return !(Any & kAbChunkMarker);
}

// The window's markers, in front of every marked output.
constexpr auto kMarkers = [] {
  std::array<uint16_t, kWindow> T{};
  for (size_t I = 0; I < T.size(); ++I) T[I] = static_cast<uint16_t>(kAbChunkMarker + I);
  return T;
}();

// How often the marked output looks back for markers.
constexpr int64_t kCheckEvery = 8 * kWindow;

// One block's symbols from B into Out, up to its end, a fault, OutLimit, or (Marked)
// a point where the last 32 KiB hold no marker, looked for once Out reaches CheckAt.
// Marked: the 32 KiB before the output's first value are the window's markers.
template <bool Marked, typename T>
TSym RunSymbols(TBits& Bits, const uint32_t* Lit, const uint32_t* Dist, T*& OutRef, T* OutLimit, T*& CheckAt,
                const T* Base, int64_t& ReachRef) {
  // In locals, so that they stay in registers across the copies' stores.
  TBits B = Bits;
  T* Out = OutRef;
  int64_t Reach = ReachRef;
  TSym R;
  for (;;) {
    if (Out > OutLimit) {
      R = TSym::Room;
      break;
    }
    if (B.P > B.Limit + 8) {
      R = TSym::Bad;
      break;
    }
    if constexpr (Marked) {
      if (Out >= CheckAt) {
        if (NoMarkers(Out, kWindow)) {
          R = TSym::Switch;
          break;
        }
        CheckAt = Out + kCheckEvery;
      }
    }
    // 56 bits: a literal/length code with its extra bits and a distance code with
    // its extra bits take at most 48, three literal codes 45.
    B.Refill();
    uint32_t E = Lit[B.Buf & kLitMask];
    if (E & kPointer) {
      B.Drop(E & 31);
      E = Lit[(E >> 16) + (B.Buf & Mask((E >> 8) & 15))];
    }
    if (E & kLiteral) {
      B.Drop(E & 31);
      *Out++ = static_cast<T>(E >> 16);
      E = Lit[B.Buf & kLitMask];
      if (E & kLiteral) {
        B.Drop(E & 31);
        *Out++ = static_cast<T>(E >> 16);
        E = Lit[B.Buf & kLitMask];
        if (E & kLiteral) {
          B.Drop(E & 31);
          *Out++ = static_cast<T>(E >> 16);
        }
      }
      continue;
    }
    if (E & kEnd) {
      B.Drop(E & 31);
      R = TSym::End;
      break;
    }
    if (E & kSpecial) {
      R = TSym::Bad;
      break;
    }
    uint64_t Saved = B.Buf;
    B.Drop(E & 31);
    const uint32_t Length = (E >> 16) + static_cast<uint32_t>((Saved & Mask(E & 31)) >> ((E >> 8) & 15));
    uint32_t D = Dist[B.Buf & kDistMask];
    if (D & kSpecial) {
      if (!(D & kPointer)) {
        R = TSym::Bad;
        break;
      }
      B.Drop(D & 31);
      D = Dist[(D >> 16) + (B.Buf & Mask((D >> 8) & 15))];
      if (D & kSpecial) {
        R = TSym::Bad;
        break;
      }
    }
    Saved = B.Buf;
    B.Drop(D & 31);
    const uint32_t Distance = (D >> 16) + static_cast<uint32_t>((Saved & Mask(D & 31)) >> ((D >> 8) & 15));
    if constexpr (Marked) {
      Reach = std::max<int64_t>(Reach, int64_t(Distance) - (Out - Base));
      // A marker copied is still one.
      // Sixteen or eight values a word, where each word read lies wholly before the one
      // written; the stores past the end stay inside the margin. Most matches are
      // short: the first word is stored whatever the length, so only long ones loop.
      const T* Src = Out - Distance;
      if (Distance >= 16) {
        std::memcpy(Out, Src, 16 * sizeof(T));
        for (uint32_t I = 16; I < Length; I += 16) std::memcpy(Out + I, Src + I, 16 * sizeof(T));
      } else if (Distance >= 8) {
        for (uint32_t I = 0; I < Length; I += 8) std::memcpy(Out + I, Src + I, 8 * sizeof(T));
      } else {
        for (uint32_t I = 0; I < Length; ++I) Out[I] = Src[I];
      }
    } else {
      TAbOutputWindow::CopyMatchWords(Out, Distance, Length);
    }
    Out += Length;
  }
  Bits = B;
  OutRef = Out;
  ReachRef = Reach;
  return R;
}

// The decoding of one piece from one start.
class TPiece {
 public:
  TPiece(const TAbChunkJob& Job, TAbChunkOutput& Out) : FJob(Job), FOut(Out) {
    FBits.Base = Job.Data;
    FBits.Limit = Job.Data + Job.Size;
    FBits.P = Job.Data;
    FHardLimit = 2 * Job.OutputLimit + kWindow;
    FMarked.Data = std::move(Out.Marked);
    FMarked.Capacity = FMarked.Data ? Out.MarkedCapacity : 0;
    FPlain.Data = std::move(Out.Plain);
    FPlain.Capacity = FPlain.Data ? Out.PlainCapacity : 0;
    Out.Ok = false;
    Out.MarkedCount = Out.PlainCount = 0;
    Out.Reach = 0;
    // A guess at the output, so that the buffers seldom grow: four times the input.
    FGuess =
        std::min<int64_t>(FHardLimit, std::max<int64_t>(int64_t(16) << 10, 4 * (Job.RangeEnd - Job.Begin)));
  }

  // The block header at Bit, quickly: a non-final dynamic block whose counts are in
  // range and whose code-length code is complete.
  bool LooksLikeStart(uint64_t Bit) const {
    const uint8_t* P = FJob.Data + Bit / 8;
    const uint64_t W = Load64(P) >> (Bit % 8);
    if ((W & 7) != 4 || ((W >> 3) & 31) > 29 || ((W >> 8) & 31) > 29) return false;
    const uint32_t HCLen = 4 + ((W >> 13) & 15);
    uint64_t Lens = Load64(FJob.Data + (Bit + 17) / 8) >> ((Bit + 17) % 8);
    Lens &= Mask(3 * HCLen);
    // Kraft over the code-length code's lengths, four at a time.
    uint32_t Sum = 0;
    for (int I = 0; I < 5; ++I, Lens >>= 12) Sum += kKraft4[Lens & 0xFFF];
    // Complete, or one code of one bit.
    return (Sum & 0xFFFF) == 128 || Sum == (1u << 16 | 64);
  }

  // Decodes from Bit to the piece's end, after the 32 KiB of Window or, without one,
  // with markers in their place; false on any fault.
  bool DecodeFrom(uint64_t Bit, const uint8_t* Window = nullptr) {
    FOut.MarkedCount = FOut.PlainCount = 0;
    FOut.Reach = 0;
    if (Window) {
      const int64_t Initial = FGuess + kWindow + kOutMargin;
      if (FPlain.Capacity < Initial && !FPlain.Grow(Initial, 0)) return false;
      std::memcpy(FPlain.Data.get(), Window, kWindow);
      FPlainOut = FPlain.Data.get() + kWindow;
      FMarkedPhase = false;
    } else {
      FMarkedPhase = true;
      if (!FMarkedReady && !StartMarked()) return false;
      FMarkedOut = FMarked.Data.get() + kWindow;
      FCheckAt = 2 * kWindow;
    }
    FBits.SeekBit(Bit);
    const uint64_t RangeEndBit = uint64_t(FJob.RangeEnd - FJob.Begin) * 8;
    bool First = true;
    for (;;) {
      if (FJob.Cancel && FJob.Cancel->load(std::memory_order_relaxed)) return false;
      if (FBits.Past()) return false;
      const uint64_t Pos = FBits.Position();
      if (!First && (Pos >= RangeEndBit || Produced() >= FJob.OutputLimit)) return Finish(Bit, Pos);
      if (!FBits.Need(3)) return false;
      if (FBits.Buf & 1) {
        // The final block is left to the serial decoder, which knows the stream's end.
        if (FBits.Position() + 3 > uint64_t(FJob.Size) * 8) return false;
        return Finish(Bit, Pos);
      }
      const uint32_t Type = (FBits.Take(3) >> 1) & 3;
      bool Ok = false;
      if (Type == 0) {
        Ok = Stored();
      } else if (Type == 1) {
        const TAbFixedTables& F = FixedDecodeTables(false);
        Ok = F.Built && Symbols(F.Lit, F.Dist);
      } else if (Type == 2) {
        Ok = Dynamic();
      }
      if (!Ok) return false;
      First = false;
    }
  }

 private:
  int64_t Produced() const {
    return FMarkedPhase ? FMarkedOut - (FMarked.Data.get() + kWindow)
                        : FOut.MarkedCount + (FPlainOut - (FPlain.Data.get() + kWindow));
  }

  bool StartMarked() {
    const int64_t Initial = FGuess + kWindow + kOutMargin;
    if (FMarked.Capacity < Initial && !FMarked.Grow(Initial, 0)) return false;
    std::memcpy(FMarked.Data.get(), kMarkers.data(), sizeof(kMarkers));
    FMarkedReady = true;
    return true;
  }

  bool Finish(uint64_t Start, uint64_t End) {
    if (FMarkedPhase) {
      FOut.MarkedCount = FMarkedOut - (FMarked.Data.get() + kWindow);
    } else {
      FOut.PlainCount = FPlainOut - (FPlain.Data.get() + kWindow);
    }
    FOut.StartBit = uint64_t(FJob.Begin) * 8 + Start;
    FOut.EndBit = uint64_t(FJob.Begin) * 8 + End;
    FOut.Ok = true;
    return true;
  }

 public:
  // Both buffers go as they are, each behind its 32 KiB of window.
  void HandOver() {
    FOut.Marked = std::move(FMarked.Data);
    FOut.MarkedCapacity = FMarked.Capacity;
    FOut.Plain = std::move(FPlain.Data);
    FOut.PlainCapacity = FPlain.Capacity;
  }

 private:
  // Makes room for a symbol loop; false when the piece would grow past its hard limit.
  template <typename T>
  bool MakeRoom(TGrowing<T>& G, T*& Out) {
    const int64_t Used = Out - G.Data.get();
    if (Used >= FHardLimit + kWindow) return false;
    const int64_t Wanted = std::min<int64_t>(2 * G.Capacity, FHardLimit + 2 * kWindow) + kOutMargin;
    if (Wanted <= G.Capacity || !G.Grow(Wanted, Used)) return false;
    Out = G.Data.get() + Used;
    return true;
  }

  // From the marked output to bytes: the last 32 KiB, free of markers, become the
  // bytes' history.
  bool SwitchToPlain() {
    const int64_t Count = FMarkedOut - (FMarked.Data.get() + kWindow);
    FOut.MarkedCount = Count;
    const int64_t Initial = FGuess + kWindow + kOutMargin;
    if (FPlain.Capacity < Initial && !FPlain.Grow(Initial, 0)) return false;
    const uint16_t* Last = FMarkedOut - kWindow;
    for (int64_t I = 0; I < kWindow; ++I) FPlain.Data[I] = static_cast<uint8_t>(Last[I]);
    FPlainOut = FPlain.Data.get() + kWindow;
    FMarkedPhase = false;
    // The marked values stay where they are, behind their window of markers.
    return true;
  }

  bool Symbols(const uint32_t* Lit, const uint32_t* Dist) {
    for (;;) {
      TSym R;
      if (FMarkedPhase) {
        uint16_t* Limit = FMarked.Data.get() + FMarked.Capacity - kOutMargin;
        uint16_t* CheckAt = FMarked.Data.get() + FCheckAt;
        R = RunSymbols<true>(FBits, Lit, Dist, FMarkedOut, Limit, CheckAt, FMarked.Data.get() + kWindow,
                             FOut.Reach);
        FCheckAt = CheckAt - FMarked.Data.get();
        if (R == TSym::Room && !MakeRoom(FMarked, FMarkedOut)) return false;
        if (R == TSym::Switch && !SwitchToPlain()) return false;
      } else {
        uint8_t* Limit = FPlain.Data.get() + FPlain.Capacity - kOutMargin;
        uint8_t* Unused = nullptr;
        int64_t NoReach = 0;  // 32 KiB of bytes lie behind: no match reaches past them
        R = RunSymbols<false>(FBits, Lit, Dist, FPlainOut, Limit, Unused, FPlain.Data.get() + kWindow,
                              NoReach);
        if (R == TSym::Room && !MakeRoom(FPlain, FPlainOut)) return false;
      }
      if (R == TSym::End) return !FBits.Past();
      if (R == TSym::Bad) return false;
    }
  }

  bool Stored() {
    const uint64_t Aligned = (FBits.Position() + 7) & ~uint64_t(7);
    const int64_t At = static_cast<int64_t>(Aligned / 8);
    if (At + 4 > FJob.Size) return false;
    const uint8_t* P = FJob.Data + At;
    const uint32_t Len = P[0] | uint32_t(P[1]) << 8;
    const uint32_t NLen = P[2] | uint32_t(P[3]) << 8;
    if (Len != (NLen ^ 0xFFFF) || At + 4 + int64_t(Len) > FJob.Size) return false;
    P += 4;
    for (uint32_t Done = 0; Done < Len;) {
      // Through the marked phase's switch as any literals would go.
      if (FMarkedPhase) {
        if (FMarkedOut - FMarked.Data.get() >= FCheckAt) {
          if (NoMarkers(FMarkedOut, kWindow)) {
            if (!SwitchToPlain()) return false;
            continue;
          }
          FCheckAt = FMarkedOut - FMarked.Data.get() + kCheckEvery;
        }
        if (FMarkedOut > FMarked.Data.get() + FMarked.Capacity - kOutMargin && !MakeRoom(FMarked, FMarkedOut))
          return false;
        *FMarkedOut++ = P[Done++];
      } else {
        const int64_t Room = (FPlain.Data.get() + FPlain.Capacity - kOutMargin) - FPlainOut;
        if (Room <= 0) {
          if (!MakeRoom(FPlain, FPlainOut)) return false;
          continue;
        }
        const auto N = static_cast<uint32_t>(std::min<int64_t>(Room, Len - Done));
        std::memcpy(FPlainOut, P + Done, N);
        FPlainOut += N;
        Done += N;
      }
    }
    FBits.SeekBit((uint64_t(At) + 4 + Len) * 8);
    return true;
  }

  bool Dynamic() {
    // As the serial decoder reads and refuses them (unzip/inflate.cpp).
    if (!FBits.Need(14)) return false;
    const uint32_t HLit = 257 + FBits.Take(5);
    const uint32_t HDist = 1 + FBits.Take(5);
    const uint32_t HCLen = 4 + FBits.Take(4);
    if (HLit > 286 || HDist > uint32_t(kDistanceCodes)) return false;
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t CodeLengths[19] = {};
    for (uint32_t I = 0; I < HCLen; ++I) {
      if (!FBits.Need(3)) return false;
      CodeLengths[kOrder[I]] = static_cast<uint8_t>(FBits.Take(3));
    }
    uint32_t CodeTable[1 << kCodeLengthRootBits];
    int CodeBits = kCodeLengthRootBits;
    if (BuildDecodeTables(CodeLengths, 19, 19, nullptr, nullptr, CodeTable, std::size(CodeTable), CodeBits) !=
            btComplete ||
        CodeBits == 0)
      return false;
    uint8_t Lengths[286 + kDistanceCodes];
    const uint32_t N = HLit + HDist;
    uint32_t I = 0;
    uint8_t Previous = 0;
    while (I < N) {
      if (!FBits.Need(uint32_t(CodeBits) + 7)) return false;
      const uint32_t E = CodeTable[FBits.Buf & Mask(uint32_t(CodeBits))];
      if (!(E & kLiteral)) return false;
      FBits.Drop(EntryCodeBits(E));
      const uint32_t J = EntryValue(E);
      if (J < 16) {
        Lengths[I++] = Previous = static_cast<uint8_t>(J);
        continue;
      }
      static constexpr uint8_t kRepeatBits[3] = {2, 3, 7};
      static constexpr uint8_t kRepeatBase[3] = {3, 3, 11};
      const uint32_t R = kRepeatBase[J - 16] + FBits.Take(kRepeatBits[J - 16]);
      if (I + R > N) return false;
      if (J != 16) Previous = 0;
      std::fill(Lengths + I, Lengths + I + R, Previous);
      I += R;
    }
    if (Lengths[256] == 0) return false;
    int LitBits = kLiteralRootBits;
    if (BuildDecodeTables(Lengths, int(HLit), 257, kLengthBases, kLengthExtras, FLit, std::size(FLit),
                          LitBits, kLiteralRootBits) != btComplete)
      return false;
    int DistBits = kDistanceRootBits;
    if (BuildDecodeTables(Lengths + HLit, int(HDist), 0, kDistanceBases, kDistanceExtras, FDist,
                          std::size(FDist), DistBits, kDistanceRootBits) != btComplete)
      return false;
    return Symbols(FLit, DistBits ? FDist : kNoDistanceTable);
  }

  const TAbChunkJob& FJob;
  TAbChunkOutput& FOut;
  TBits FBits{};
  int64_t FHardLimit;
  TGrowing<uint16_t> FMarked;
  TGrowing<uint8_t> FPlain;
  uint16_t* FMarkedOut = nullptr;
  uint8_t* FPlainOut = nullptr;
  bool FMarkedPhase = true;
  bool FMarkedReady = false;
  int64_t FGuess = 0;
  int64_t FCheckAt = 0;  // where the marked output next looks back, from the buffer's start
  uint32_t FLit[CompleteTablesSize(286, kLiteralRootBits)];
  uint32_t FDist[CompleteTablesSize(kDistanceCodes, kDistanceRootBits)];
};

}  // namespace

void InflateChunk(const TAbChunkJob& Job, TAbChunkOutput& Out) {
  auto Piece = std::make_unique<TPiece>(Job, Out);
  struct THand {
    TPiece& P;
    ~THand() { P.HandOver(); }
  } Hand{*Piece};
  if (Job.KnownStart || Job.Window) {
    Piece->DecodeFrom(Job.StartBit, Job.Window);
    return;
  }
  // A word at a time: the positions whose three bits say "not final, dynamic" go on
  // to the header's own checks.
  const uint64_t End = uint64_t(Job.RangeEnd - Job.Begin) * 8;
  for (uint64_t Base = 0; Base < End; Base += 56) {
    if (Base % (56 * 1024) == 0 && Job.Cancel && Job.Cancel->load(std::memory_order_relaxed)) return;
    const uint64_t W = Load64(Job.Data + Base / 8);
    for (uint64_t C = ~W & ~(W >> 1) & (W >> 2) & Mask(56); C != 0; C &= C - 1) {
      const uint64_t Bit = Base + static_cast<uint64_t>(std::countr_zero(C));
      if (Bit >= End) return;
      if (Piece->LooksLikeStart(Bit) && Piece->DecodeFrom(Bit)) return;
    }
  }
}
