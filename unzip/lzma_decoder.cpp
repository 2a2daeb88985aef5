#include "unzip/lzma_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "support/exceptions.h"

namespace lzma {

namespace {

// The offset is added where the decoder's input is known (Decode).
[[noreturn]] void Corrupt(const std::string& What) {
  throw EAbZipCorruptData(What);
}

constexpr uint32_t kTop = 1u << 24;
constexpr int kProbBits = 11;
constexpr uint16_t kProbInit = 1 << (kProbBits - 1);
constexpr int kMoveBits = 5;
constexpr int kStates = 12;
constexpr int kPosStatesMax = 16;
constexpr int kEndPosModel = 14;
constexpr int kFullDistances = 128;
constexpr int kAlignBits = 4;
constexpr int kMatchMinLen = 2;
constexpr uint32_t kMinDictionary = 4096;

// The steps of the symbol loop are lambdas over its locals; each must be inlined for
// the locals to stay in registers.
#define KV_INLINE __attribute__((always_inline))

// The most bytes one symbol can take from the input: one per bit decoded.
constexpr int32_t kMargin = 64;
constexpr int32_t kInSize = 16384;
constexpr int32_t kFlushChunk = 65536;
// Bytes behind the window's end, for a match's last word (DecodeSymbols).
constexpr uint32_t kWindowSlack = 8;

struct TLenProbs {
  uint16_t Choice, Choice2;
  uint16_t Low[kPosStatesMax][8], Mid[kPosStatesMax][8];
  uint16_t High[256];
};

struct TProbs {
  uint16_t IsMatch[kStates][kPosStatesMax];
  uint16_t IsRep[kStates], IsRepG0[kStates], IsRepG1[kStates], IsRepG2[kStates];
  uint16_t IsRep0Long[kStates][kPosStatesMax];
  uint16_t PosSlot[4][64];
  uint16_t SpecPos[1 + kFullDistances - kEndPosModel];
  uint16_t Align[1 << kAlignBits];
  TLenProbs Len, RepLen;
};

}  // namespace

class TDecoder {
 public:
  TDecoder(TAbByteSource* Source, TAbByteSink& Sink) : FSource(Source), FSink(Sink) {}

  // Returns the bytes decoded: Size, or fewer where an end marker came first.
  uint64_t Run(uint64_t Size, bool EndMarker);
  // The item's bytes the range decoder has taken.
  int64_t Offset() const { return std::clamp<int64_t>(FFetched - (FEnd - *FCursor), 0, FFetched); }

  // LZMA2's steps (TChunkDecoder).
  void ResetDictionary(uint32_t Dictionary, uint32_t WindowSize);
  void SetProperties(uint32_t Properties);
  void ResetState();
  void DecodeChunk(TAbByteSource& Source, uint32_t Count);
  void CopyChunk(const uint8_t* Data, uint32_t Count);

 private:
  void StartRangeCoder();
  // Decodes Size bytes, then, with EndMarker, the end marker; flushes the window.
  // Whole: Size is the entry's, so an end marker before it ends the data short (the
  // count decoded is returned, for the caller to tell), and a match or anything but the
  // marker after it is data past the entry's size (the sink's PastSize). Otherwise
  // (an LZMA2 chunk) each of those is corrupt data.
  uint64_t DecodeSymbols(uint64_t Size, bool EndMarker, bool Whole);

  // Keeps at least kMargin bytes readable at FPos: the item's, then zeros past its
  // end (FEnd marks the end of the item's bytes).
  void TopUp() {
    if (FEnd - FPos >= kMargin || FEnded) return;
    const int32_t Kept = static_cast<int32_t>(FEnd - FPos);
    std::memmove(FIn, FPos, static_cast<size_t>(Kept));
    FPos = FIn;
    FEnd = FIn + Kept;
    while (FIn + kInSize - FEnd > 0) {
      if (FPendingCount == 0) {
        FPendingCount = FSource->Next(FPending);
        if (FPendingCount <= 0) {
          FPendingCount = 0;
          FEnded = true;
          break;
        }
      }
      const int32_t N = std::min(FPendingCount, static_cast<int32_t>(FIn + kInSize - FEnd));
      std::memcpy(FEnd, FPending, static_cast<size_t>(N));
      FEnd += N;
      FFetched += N;
      FPending += N;
      FPendingCount -= N;
    }
    if (FEnded) std::memset(FEnd, 0, kMargin);
  }

  void FlushWindow(uint32_t To) {
    while (FFlushed < To) {
      const int32_t N = static_cast<int32_t>(std::min<uint32_t>(To - FFlushed, kFlushChunk));
      FSink.Put(FWindow.get() + FFlushed, N);
      FFlushed += static_cast<uint32_t>(N);
    }
  }

  TAbByteSource* FSource;
  TAbByteSink& FSink;
  const uint8_t* FPending = nullptr;
  int32_t FPendingCount = 0;
  bool FEnded = false;
  uint8_t FIn[kInSize + kMargin];
  const uint8_t* FPos = FIn;
  uint8_t* FEnd = FIn;
  std::unique_ptr<uint8_t[]> FWindow;
  uint32_t FWindowCapacity = 0;
  uint32_t FWindowSize = 0;
  uint32_t FDictionary = 0;
  uint32_t FFlushed = 0;  // the window's bytes before this are in the sink

  // What goes on from one LZMA2 chunk to the next; DecodeSymbols keeps it in locals.
  uint32_t FWindowPos = 0;
  uint64_t FTotal = 0;  // bytes since the dictionary was emptied
  uint32_t FRange = 0, FCode = 0;
  uint32_t FState = 0;
  uint32_t FRep0 = 0, FRep1 = 0, FRep2 = 0, FRep3 = 0;
  int FLc = 0;
  uint32_t FLpMask = 0, FPbMask = 0;
  std::unique_ptr<TProbs> FProbs;
  std::vector<uint16_t> FLiterals;

  int64_t FFetched = 0;  // bytes moved into FIn
  // Where the decoder reads: FPos, or the range decoder's own pointer while it runs.
  const uint8_t* const* FCursor = &FPos;
};

uint64_t TDecoder::Run(uint64_t Size, bool EndMarker) {
  TopUp();
  if (FEnd - FPos < 9) Corrupt("the data end inside the header");
  const uint8_t* H = FPos;
  if ((H[2] | H[3] << 8) != 5) Corrupt("a properties size other than 5");
  const uint32_t Properties = H[4];
  if (Properties >= 9 * 5 * 5) Corrupt("lc, lp and pb out of range");
  uint32_t Dictionary = uint32_t(H[5]) | uint32_t(H[6]) << 8 | uint32_t(H[7]) << 16 | uint32_t(H[8]) << 24;
  FPos += 9;
  if (Dictionary > kMaxDictionary)
    throw EAbZipCorruptData("a dictionary of " + std::to_string(Dictionary >> 20) +
                            " MiB, above the largest this engine takes (" +
                            std::to_string(kMaxDictionary >> 20) + " MiB)");
  Dictionary = std::max(Dictionary, kMinDictionary);
  // No distance reaches back past the item's first byte, so a window of the item's
  // size holds every byte a match may copy.
  ResetDictionary(Dictionary,
                  static_cast<uint32_t>(std::max<uint64_t>(std::min<uint64_t>(Dictionary, Size), 1)));
  SetProperties(Properties);
  TopUp();
  StartRangeCoder();
  return DecodeSymbols(Size, EndMarker, true);
}

void TDecoder::ResetDictionary(uint32_t Dictionary, uint32_t WindowSize) {
  if (WindowSize > FWindowCapacity) {
    FWindow.reset();
    // Every byte is written before it is read. A window this large may not fit, in a
    // 32-bit process above all.
    FWindow.reset(new (std::nothrow) uint8_t[WindowSize + kWindowSlack]);
    if (!FWindow) throw EAbZipNoMemory(std::string(), WindowSize);
    FWindowCapacity = WindowSize;
  }
  FWindowSize = WindowSize;
  FDictionary = Dictionary;
  FWindowPos = 0;
  FFlushed = 0;
  FTotal = 0;
}

void TDecoder::SetProperties(uint32_t D) {
  FLc = static_cast<int>(D % 9);
  D /= 9;
  FLpMask = (1u << (D % 5)) - 1;
  const int Lp = static_cast<int>(D % 5);
  FPbMask = (1u << (D / 5)) - 1;
  FLiterals.resize(size_t(0x300) << (FLc + Lp));
  ResetState();
}

void TDecoder::ResetState() {
  if (!FProbs) FProbs = std::make_unique<TProbs>();
  std::fill_n(reinterpret_cast<uint16_t*>(FProbs.get()), sizeof(TProbs) / sizeof(uint16_t), kProbInit);
  std::fill(FLiterals.begin(), FLiterals.end(), kProbInit);
  FState = 0;
  FRep0 = FRep1 = FRep2 = FRep3 = 0;
}

// Takes the range coder's 5 first bytes; TopUp has just run.
void TDecoder::StartRangeCoder() {
  const uint8_t* P = FPos;
  if (*P != 0) Corrupt("a range coder start other than 0");
  FRange = 0xFFFFFFFF;
  FCode = uint32_t(P[1]) << 24 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 8 | P[4];
  FPos = P + 5;
  if (FPos > FEnd) Corrupt("the data end inside the header");
  if (FCode == FRange) Corrupt("a range coder start of all ones");
}

uint64_t TDecoder::DecodeSymbols(uint64_t Size, bool EndMarker, bool Whole) {
  // The coder's state in locals while the loop runs, so that it can live in
  // registers; stored back at the end for LZMA2's next chunk.
  TProbs& Pr = *FProbs;
  uint16_t* const Literals = FLiterals.data();
  const int Lc = FLc;
  const uint32_t LpMask = FLpMask, PbMask = FPbMask;
  const uint32_t Dictionary = FDictionary;
  const uint32_t WindowSize = FWindowSize;
  const uint8_t* P = FPos;
  uint32_t Range = FRange, Code = FCode;
  // Offset() reads P while decoding; once this is left, also by an exception, FPos.
  struct TCursor {
    TDecoder& D;
    const uint8_t*& P;
    ~TCursor() {
      D.FPos = P;
      D.FCursor = &D.FPos;
    }
  } Cursor{*this, P};
  FCursor = &P;

  const auto Normalize = [&]() KV_INLINE {
    if (Range < kTop) {
      Range <<= 8;
      Code = (Code << 8) | *P++;
    }
  };
  const auto Bit = [&](uint16_t& Prob) KV_INLINE -> uint32_t {
    const uint32_t Bound = (Range >> kProbBits) * Prob;
    uint32_t B;
    if (Code < Bound) {
      Range = Bound;
      Prob = static_cast<uint16_t>(Prob + (((1u << kProbBits) - Prob) >> kMoveBits));
      B = 0;
    } else {
      Range -= Bound;
      Code -= Bound;
      Prob = static_cast<uint16_t>(Prob - (Prob >> kMoveBits));
      B = 1;
    }
    Normalize();
    return B;
  };
  // The bits of literals, lengths and distances are hard to foresee: they are decoded
  // without branches, the outcome as a mask (all ones for a 1), the input byte read
  // whether or not it is taken (TopUp keeps kMargin bytes readable). The bits that
  // choose what comes next take Bit, whose branch is the one taken anyway.
  const auto TreeBit = [&](uint16_t& Prob) KV_INLINE -> uint32_t {
    const uint32_t Pv = Prob;
    const uint32_t Bound = (Range >> kProbBits) * Pv;
    const uint32_t M = 0u - static_cast<uint32_t>(Code >= Bound);
    Range = (Bound & ~M) | ((Range - Bound) & M);
    Code -= Bound & M;
    const uint32_t P0 = Pv + (((1u << kProbBits) - Pv) >> kMoveBits);
    const uint32_t P1 = Pv - (Pv >> kMoveBits);
    Prob = static_cast<uint16_t>((P0 & ~M) | (P1 & M));
    const uint32_t Shift = static_cast<uint32_t>(Range < kTop) << 3;
    Code = (Code << Shift) | (*P & ((1u << Shift) - 1));
    Range <<= Shift;
    P += Shift >> 3;
    return M;
  };
  const auto Tree = [&](uint16_t* Probs, int Bits) KV_INLINE -> uint32_t {
    uint32_t M = 1;
    for (int I = 0; I < Bits; ++I) M = (M << 1) + (TreeBit(Probs[M]) & 1);
    return M - (1u << Bits);
  };
  const auto ReverseTree = [&](uint16_t* Probs, int Bits) KV_INLINE -> uint32_t {
    uint32_t M = 1, Symbol = 0;
    for (int I = 0; I < Bits; ++I) {
      const uint32_t B = TreeBit(Probs[M]) & 1;
      M = (M << 1) + B;
      Symbol |= B << I;
    }
    return Symbol;
  };
  const auto DirectBits = [&](int Bits) KV_INLINE -> uint32_t {
    uint32_t Result = 0;
    for (int I = 0; I < Bits; ++I) {
      Range >>= 1;
      Code -= Range;
      const uint32_t T = 0u - (Code >> 31);
      Code += Range & T;
      Normalize();
      Result = (Result << 1) + (T + 1);
    }
    return Result;
  };
  const auto Length = [&](TLenProbs& L, uint32_t PosState) KV_INLINE -> uint32_t {
    if (Bit(L.Choice) == 0) return Tree(L.Low[PosState], 3);
    if (Bit(L.Choice2) == 0) return 8 + Tree(L.Mid[PosState], 3);
    return 16 + Tree(L.High, 8);
  };
  uint8_t* const Window = FWindow.get();
  uint32_t Pos = FWindowPos;  // in the window
  uint64_t Total = FTotal;    // bytes decoded
  uint32_t State = FState;
  uint32_t Rep0 = FRep0, Rep1 = FRep1, Rep2 = FRep2, Rep3 = FRep3;
  const auto Back = [&](uint32_t Dist)
                        KV_INLINE { return Pos > Dist ? Pos - Dist - 1 : Pos + WindowSize - Dist - 1; };
  const auto Distance = [&](uint32_t Len) KV_INLINE -> uint32_t {
    const uint32_t Slot = Tree(Pr.PosSlot[std::min<uint32_t>(Len, 3)], 6);
    if (Slot < 4) return Slot;
    const int Bits = static_cast<int>((Slot >> 1) - 1);
    uint32_t Dist = (2 | (Slot & 1)) << Bits;
    if (Slot < kEndPosModel) return Dist + ReverseTree(Pr.SpecPos + Dist - Slot, Bits);
    Dist += DirectBits(Bits - kAlignBits) << kAlignBits;
    // A far match's source, to within its 16 bytes, is known before its last 4 bits:
    // its line is asked for while they are decoded.
    if (Dist + 8 < WindowSize) __builtin_prefetch(Window + Back(Dist + 8));
    return Dist + ReverseTree(Pr.Align, kAlignBits);
  };

  // Passes the window's new bytes on when it is full, and every kFlushChunk bytes.
  const auto Advance = [&]() KV_INLINE {
    if (Pos == WindowSize) {
      FlushWindow(WindowSize);
      Pos = 0;
      FFlushed = 0;
    } else if (Pos - FFlushed >= kFlushChunk) {
      FlushWindow(Pos);
    }
  };
  const auto Refill = [&]() KV_INLINE {
    if (FEnd - P < kMargin) {
      FPos = P;
      TopUp();
      P = FPos;
    }
  };
  // Decodes a match's kind and distance; returns its length, 0 for a literal
  // (already written), or 1 for a one-byte repeat. Sets Marker at the end marker.
  bool Marker = false;
  const auto Symbol = [&]() KV_INLINE -> uint32_t {
    const uint32_t PosState = static_cast<uint32_t>(Total) & PbMask;
    if (Bit(Pr.IsMatch[State][PosState]) == 0) {
      const uint32_t Prev = Total > 0 ? Window[Pos > 0 ? Pos - 1 : WindowSize - 1] : 0;
      uint16_t* Lit =
          Literals + 0x300 * (((static_cast<uint32_t>(Total) & LpMask) << Lc) + (Prev >> (8 - Lc)));
      uint32_t S = 1;
      if (State >= 7) {
        // After a match, with the byte the last distance points at: while its bits
        // agree, the probabilities of Lit[0x100 + MatchBit * 0x100 + S]; from the
        // first that differs, Lit[S]. Offs holds 0x100 while they agree, 0 after.
        uint32_t Match = Window[Back(Rep0)];
        uint32_t Offs = 0x100;
        do {
          Match <<= 1;
          const uint32_t Agreeing = Offs;
          Offs &= Match;
          const uint32_t M = TreeBit(Lit[Offs + Agreeing + S]);
          S = (S << 1) | (M & 1);
          Offs ^= Agreeing & ~M;
        } while (S < 0x100);
      } else {
        for (int I = 0; I < 8; ++I) S = (S << 1) | (TreeBit(Lit[S]) & 1);
      }
      Window[Pos++] = static_cast<uint8_t>(S);
      State = State < 4 ? 0 : State < 10 ? State - 3 : State - 6;
      return 0;
    }
    uint32_t Len;
    if (Bit(Pr.IsRep[State]) == 0) {
      Len = Length(Pr.Len, PosState);
      State = State < 7 ? 7 : 10;
      const uint32_t Dist = Distance(Len);
      if (Dist == 0xFFFFFFFF) {
        Marker = true;
        return 0;
      }
      if (Dist >= Total || Dist >= Dictionary) Corrupt("a distance before the data's start");
      Rep3 = Rep2;
      Rep2 = Rep1;
      Rep1 = Rep0;
      Rep0 = Dist;
    } else {
      if (Total == 0) Corrupt("a repeated match before any data");
      if (Bit(Pr.IsRepG0[State]) == 0) {
        if (Bit(Pr.IsRep0Long[State][PosState]) == 0) {
          State = State < 7 ? 9 : 11;
          Window[Pos] = Window[Back(Rep0)];
          ++Pos;
          return 1;
        }
      } else {
        uint32_t Dist;
        if (Bit(Pr.IsRepG1[State]) == 0) {
          Dist = Rep1;
        } else {
          if (Bit(Pr.IsRepG2[State]) == 0) {
            Dist = Rep2;
          } else {
            Dist = Rep3;
            Rep3 = Rep2;
          }
          Rep2 = Rep1;
        }
        Rep1 = Rep0;
        Rep0 = Dist;
      }
      // The source of a repeated match is known before its length: its cache line is
      // asked for while the length is decoded.
      __builtin_prefetch(Window + Back(Rep0));
      Len = Length(Pr.RepLen, PosState);
      State = State < 7 ? 8 : 11;
    }
    return Len + kMatchMinLen;
  };

  const auto Store = [&] {
    FPos = P;
    FRange = Range;
    FCode = Code;
    FWindowPos = Pos;
    FTotal = Total;
    FState = State;
    FRep0 = Rep0;
    FRep1 = Rep1;
    FRep2 = Rep2;
    FRep3 = Rep3;
  };
  uint64_t Left = Size;
  bool Past = false;
  while (Left > 0) {
    Refill();
    uint32_t Len = Symbol();
    if (P > FEnd) Corrupt("the data end early");
    if (Marker) {
      if (!Whole) Corrupt("an end marker inside an LZMA2 chunk");
      // The stream ends before the entry's size: the caller tells them apart.
      FlushWindow(Pos);
      if (Code != 0) Corrupt("the range coder not at its end after the end marker");
      Store();
      return Size - Left;
    }
    if (Len <= 1) {
      ++Total;
      --Left;
      Advance();
      continue;
    }
    if (Len > Left) {
      if (!Whole) Corrupt("a match past the chunk's end");
      // A match past the entry's end is copied up to it, then refused.
      Len = static_cast<uint32_t>(Left);
      Past = true;
    }
    Total += Len;
    Left -= Len;
    uint32_t From = Back(Rep0);
    if (From + Len <= WindowSize && Pos + Len <= WindowSize) {
      // Words where the source runs at least a word ahead; byte by byte a match that
      // repeats its own last few bytes.
      uint8_t* To = Window + Pos;
      const uint8_t* Source = Window + From;
      Pos += Len;
      uint32_t N = Len;
      if (Rep0 >= 7) {
        // Each word read lies wholly before the one written (the distance is at least
        // 8). The last word may run up to 7 bytes past the match, over bytes that may
        // still be wanted (the window's oldest) or into the slack: they are put back.
        uint8_t Behind[8];
        std::memcpy(Behind, To + Len, 8);
        for (uint32_t K = 0; K < Len; K += 8) std::memcpy(To + K, Source + K, 8);
        std::memcpy(To + Len, Behind, 8);
        N = 0;
      } else if (Rep0 == 0) {
        std::memset(To, *Source, N);
        N = 0;
      }
      for (; N > 0; --N) *To++ = *Source++;
      Advance();
      continue;
    }
    for (uint32_t K = 0; K < Len; ++K) {
      Window[Pos++] = Window[From++];
      if (From == WindowSize) From = 0;
      Advance();
    }
  }
  FlushWindow(Pos);
  if (Past) FSink.PastSize();
  if (EndMarker) {
    Refill();
    const uint32_t Len = Symbol();
    if (P > FEnd) Corrupt("the data end early");
    // Anything but the marker is more data.
    if (!Marker || Len != 0) {
      if (!Whole) Corrupt("no end marker after the data");
      FSink.PastSize();
    }
    if (Code != 0) Corrupt("the range coder not at its end after the end marker");
  }
  Store();
  return Size;
}

void TDecoder::DecodeChunk(TAbByteSource& Source, uint32_t Count) {
  FSource = &Source;
  FPending = nullptr;
  FPendingCount = 0;
  FEnded = false;
  FPos = FEnd = FIn;
  TopUp();
  StartRangeCoder();
  DecodeSymbols(Count, false, false);
  // Whether Source has more: the decoder normalizes after each bit, as the encoder
  // does, so it has taken exactly the chunk's bytes when it took what it needed.
  TopUp();
  if (!FEnded || FPos != FEnd) Corrupt("a chunk whose compressed size is not its header's");
  if (FCode != 0) Corrupt("the range coder not at its end after a chunk");
}

void TDecoder::CopyChunk(const uint8_t* Data, uint32_t Count) {
  while (Count > 0) {
    const uint32_t N = std::min(Count, FWindowSize - FWindowPos);
    std::memcpy(FWindow.get() + FWindowPos, Data, N);
    FWindowPos += N;
    FTotal += N;
    Data += N;
    Count -= N;
    FlushWindow(FWindowPos);
    if (FWindowPos == FWindowSize) {
      FWindowPos = 0;
      FFlushed = 0;
    }
  }
}

uint64_t Decode(TAbByteSource& Source, TAbByteSink& Sink, uint64_t Size, bool EndMarker) {
  auto D = std::make_unique<TDecoder>(&Source, Sink);
  try {
    return D->Run(Size, EndMarker);
  } catch (EAbZipCorruptData& E) {
    if (E.Offset < 0) E.Offset = D->Offset();
    throw;
  }
}

TChunkDecoder::TChunkDecoder(TAbByteSink& Sink) : FDecoder(std::make_unique<TDecoder>(nullptr, Sink)) {}
TChunkDecoder::~TChunkDecoder() = default;
void TChunkDecoder::ResetDictionary(uint32_t Dictionary, uint32_t WindowSize) {
  FDecoder->ResetDictionary(Dictionary, WindowSize);
}
void TChunkDecoder::SetProperties(uint8_t Properties) {
  FDecoder->SetProperties(Properties);
}
void TChunkDecoder::ResetState() {
  FDecoder->ResetState();
}
void TChunkDecoder::DecodeChunk(TAbByteSource& Source, uint32_t Count) {
  FDecoder->DecodeChunk(Source, Count);
}
void TChunkDecoder::CopyChunk(const uint8_t* Data, uint32_t Count) {
  FDecoder->CopyChunk(Data, Count);
}

}  // namespace lzma
