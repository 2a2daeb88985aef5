#include "unzip/bzip2_block.h"

#include <cstring>

namespace bzip2 {

namespace {

constexpr int kGroupSize = 50;

}  // namespace

void THuffman::Build(const uint8_t* Lengths, int Alpha) {
  std::memset(Count, 0, sizeof Count);
  for (int I = 0; I < Alpha; ++I) ++Count[Lengths[I]];
  int32_t Code = 0, Index = 0;
  First[0] = Offset[0] = 0;
  for (int L = 1; L <= kMaxCodeLength; ++L) {
    First[L] = Code;
    Offset[L] = Index;
    Index += Count[L];
    Code = (Code + Count[L]) << 1;
  }
  int32_t Next[kMaxCodeLength + 1];
  std::memcpy(Next, Offset, sizeof Next);
  for (int I = 0; I < Alpha; ++I) Perm[Next[Lengths[I]]++] = static_cast<uint16_t>(I);
  std::memset(Fast, 0, sizeof Fast);
  for (int L = 1; L <= kFastBits; ++L) {
    for (int32_t I = 0; I < Count[L]; ++I) {
      const int32_t C = First[L] + I;
      if (C >= (1 << L)) break;  // an over-full code: the rest cannot be told apart
      const int Shift = kFastBits - L;
      const uint16_t E = static_cast<uint16_t>(L << 9 | Perm[Offset[L] + I]);
      for (int32_t K = C << Shift; K < (C + 1) << Shift; ++K) Fast[K] = E;
    }
  }
}

int THuffman::Decode(TBitReader& R) const {
  if (R.Count() < kMaxCodeLength) R.Refill(kMaxCodeLength);
  const uint64_t Buf = R.Buf();
  const int Count = R.Count();
  const uint16_t E = Fast[(Buf >> (Count - kFastBits)) & ((1u << kFastBits) - 1)];
  if (E) {
    R.Drop(E >> 9);
    return E & 511;
  }
  for (int L = 1; L <= kMaxCodeLength; ++L) {
    const int32_t V = static_cast<int32_t>((Buf >> (Count - L)) & ((1u << L) - 1));
    if (V < First[L] + this->Count[L]) {
      R.Drop(L);
      return Perm[Offset[L] + V - First[L]];
    }
  }
  Corrupt("a Huffman code that no symbol has");
}

void TBlockDecoder::Reserve(int32_t Symbols) {
  if (Symbols <= FSize) return;
  // Every entry is written before it is read.
  FTt.reset();
  FLf.reset();
  FTt.reset(new uint32_t[static_cast<size_t>(Symbols)]);
  FLf.reset(new uint32_t[static_cast<size_t>(Symbols)]);
  FSize = Symbols;
}

int32_t TBlockDecoder::Decode(TBitReader& In, int32_t BlockMax, int32_t Room, TAbByteSink& Sink,
                              uint8_t* Text) {
  Reserve(Room);
  if (In.Get(1)) Corrupt("randomised block (written by bzip2 before 0.9.5), not supported");
  const uint32_t OrigPtr = In.Get(24);

  uint8_t SeqToUnseq[256];
  int InUse = 0;
  const uint32_t Used16 = In.Get(16);
  for (int I = 0; I < 16; ++I) {
    if (!(Used16 & (0x8000u >> I))) continue;
    const uint32_t Used = In.Get(16);
    for (int J = 0; J < 16; ++J)
      if (Used & (0x8000u >> J)) SeqToUnseq[InUse++] = static_cast<uint8_t>(I * 16 + J);
  }
  if (InUse == 0) Corrupt("a block that uses no byte");
  const int Alpha = InUse + 2;

  const int Groups = static_cast<int>(In.Get(3));
  if (Groups < 2 || Groups > kMaxGroups) Corrupt("a Huffman group count outside 2 to 6");
  const int Selectors = static_cast<int>(In.Get(15));
  if (Selectors == 0) Corrupt("no selectors");
  {
    uint8_t Mtf[kMaxGroups] = {0, 1, 2, 3, 4, 5};
    for (int I = 0; I < Selectors; ++I) {
      int J = 0;
      while (In.Get(1)) {
        if (++J >= Groups) Corrupt("a selector past the groups");
      }
      const uint8_t V = Mtf[J];
      for (; J > 0; --J) Mtf[J] = Mtf[J - 1];
      Mtf[0] = V;
      FSelectors[I] = V;
    }
  }
  for (int T = 0; T < Groups; ++T) {
    uint8_t Lengths[kMaxAlpha];
    int Current = static_cast<int>(In.Get(5));
    for (int I = 0; I < Alpha; ++I) {
      for (;;) {
        if (Current < 1 || Current > kMaxCodeLength) Corrupt("a code length outside 1 to 20");
        if (!In.Get(1)) break;
        Current += In.Get(1) ? -1 : 1;
      }
      Lengths[I] = static_cast<uint8_t>(Current);
    }
    FTables[T].Build(Lengths, Alpha);
  }

  // The MTF and run-length symbols, into Tt's low bytes.
  uint32_t* const Tt = FTt.get();
  int32_t Counts[256] = {};
  uint8_t Mtf[256];
  for (int I = 0; I < 256; ++I) Mtf[I] = static_cast<uint8_t>(I);
  const int Eob = InUse + 1;
  int32_t N = 0;
  int Group = -1, Left = 0;
  const THuffman* Table = nullptr;
  int64_t Run = 0, Weight = 1;
  for (;;) {
    if (Left == 0) {
      if (++Group >= Selectors) Corrupt("more symbols than the selectors cover");
      Table = &FTables[FSelectors[Group]];
      Left = kGroupSize;
    }
    --Left;
    const int Sym = Table->Decode(In);
    if (Sym <= 1) {
      // RUNA and RUNB: the run's length in bijective base 2, least significant first.
      Run += Weight << Sym;
      Weight <<= 1;
      if (Run > BlockMax) Corrupt("a run longer than the block");
      continue;
    }
    if (Run > 0) {
      if (N + Run > BlockMax) Corrupt("a block longer than its stream's block size");
      if (N + Run > Room) Sink.PastSize();
      const uint8_t B = SeqToUnseq[Mtf[0]];
      Counts[B] += static_cast<int32_t>(Run);
      for (int64_t K = 0; K < Run; ++K) Tt[N++] = B;
      Run = 0;
      Weight = 1;
    }
    if (Sym == Eob) break;
    const int Index = Sym - 1;
    const uint8_t V = Mtf[Index];
    std::memmove(Mtf + 1, Mtf, static_cast<size_t>(Index));
    Mtf[0] = V;
    if (N >= BlockMax) Corrupt("a block longer than its stream's block size");
    if (N >= Room) Sink.PastSize();
    const uint8_t B = SeqToUnseq[V];
    ++Counts[B];
    Tt[N++] = B;
  }
  if (OrigPtr >= static_cast<uint32_t>(N)) Corrupt("the origin pointer past the block");

  // The inverse transform. Each entry keeps its byte of the last column in its low
  // 8 bits; Tt's upper bits link each row to the row of the next byte of the text,
  // Lf's to the row of the byte before. The text is walked from its first byte
  // forwards and from its last (the origin row's) backwards at once: the two chains
  // of dependent loads overlap, where one alone waits on every load.
  uint32_t* const Lf = FLf.get();
  int32_t Start[256];
  for (int32_t I = 0, Sum = 0; I < 256; ++I) {
    Start[I] = Sum;
    Sum += Counts[I];
  }
  for (int32_t I = 0; I < N; ++I) {
    const uint32_t B = Tt[I] & 0xFF;
    const int32_t J = Start[B]++;
    Tt[J] |= static_cast<uint32_t>(I) << 8;
    Lf[I] = static_cast<uint32_t>(J) << 8 | B;
  }
  uint32_t Forward = Tt[OrigPtr] >> 8;
  uint32_t Backward = OrigPtr;
  const int32_t Half = N / 2;
  for (int32_t K = 0; K < Half; ++K) {
    Forward = Tt[Forward];
    const uint32_t Back = Lf[Backward];
    Text[K] = static_cast<uint8_t>(Forward);
    Text[N - 1 - K] = static_cast<uint8_t>(Back);
    Forward >>= 8;
    Backward = Back >> 8;
  }
  if (N & 1) Text[Half] = static_cast<uint8_t>(Tt[Forward]);
  return N;
}

}  // namespace bzip2
