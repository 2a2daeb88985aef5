#include "unzip/parallel_inflate.h"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "support/crc32.h"
#include "unzip/output_window.h"

TAbParallelInflate::TAbParallelInflate(TStream& In, int64_t DataStart, int64_t CompressedSize,
                                       int64_t Declared, const TAbInflateSplit& Options)
    : FIn(In), FDataStart(DataStart), FSize(CompressedSize), FDeclared(Declared), FOptions(Options) {
  FOptions.ChunkBytes = std::max<int64_t>(FOptions.ChunkBytes, 64);
  // Room for the block a chunk's range ends in: deflate writers' blocks take some
  // tens of KiB.
  if (FOptions.OverlapBytes <= 0)
    FOptions.OverlapBytes = std::max<int64_t>(FOptions.ChunkBytes / 4, 256 << 10);
  if (FOptions.OutputLimit <= 0) FOptions.OutputLimit = 8 * FOptions.ChunkBytes;
  FOptions.Threads = std::max(FOptions.Threads, 1);
  FChunks = (FSize + FOptions.ChunkBytes - 1) / FOptions.ChunkBytes;
  FInSize = std::min(FOptions.ChunkBytes + FOptions.OverlapBytes, FSize) + 16;
  FSpare.reserve(size_t(FOptions.Threads) + 1);
  FSpareIn.reserve(size_t(FOptions.Threads) + 1);
  // This thread decodes too, while it waits.
  try {
    for (int I = 1; I < FOptions.Threads; ++I) FWorkers.push_back(plat::StartThread([this] { Work(); }));
  } catch (...) {
    {
      const std::lock_guard<std::mutex> L(FLock);
      FStop = true;
    }
    FWake.notify_all();
    FWorkers.clear();
    throw;
  }
}

TAbParallelInflate::~TAbParallelInflate() {
  {
    const std::lock_guard<std::mutex> L(FLock);
    FStop = true;
    FCancel = true;
  }
  FWake.notify_all();
  // Joined here, before the chunks they may still be decoding go.
  FWorkers.clear();
}

bool TAbParallelInflate::ReadAChunk(std::unique_lock<std::mutex>& L) {
  if (!FLent || FReading || FReadFailed || FNextRead >= FChunks || FWindow.size() > size_t(FOptions.Threads))
    return false;
  FReading = true;
  std::unique_ptr<TChunk> C(new (std::nothrow) TChunk);
  if (C) {
    C->Index = FNextRead;
    // Buffers of chunks done, whose pages are there already.
    if (!FSpare.empty()) {
      C->Out = std::move(FSpare.back());
      FSpare.pop_back();
    }
    if (!FSpareIn.empty()) {
      C->In = std::move(FSpareIn.back());
      FSpareIn.pop_back();
    }
  }
  L.unlock();
  const bool Ok = C && Read(*C);
  L.lock();
  FReading = false;
  FDone.notify_all();
  try {
    // The serial decoder reads the rest itself, and meets any failure where it does.
    if (!Ok || FReadFailed) throw 0;
    FWindow.push_back(std::move(C));
    ++FNextRead;
    FWake.notify_all();
  } catch (...) {
    FReadFailed = true;
  }
  return true;
}

bool TAbParallelInflate::Read(TChunk& C) {
  const int64_t Begin = C.Index * FOptions.ChunkBytes;
  const int64_t RangeEnd = std::min(Begin + FOptions.ChunkBytes, FSize);
  const int64_t End = std::min(RangeEnd + FOptions.OverlapBytes, FSize);
  const int64_t N = End - Begin;
  if (!C.In) {
    C.In.reset(new (std::nothrow) uint8_t[size_t(FInSize)]);
    if (!C.In) return false;
  }
  std::memset(C.In.get() + N, 0, 16);
  int64_t Saved = -1;
  try {
    Saved = FIn.Position();
    FIn.Seek(FDataStart + Begin, soFromBeginning);
    for (int64_t Done = 0; Done < N;) {
      const int32_t Got =
          FIn.Read(C.In.get() + Done, static_cast<int32_t>(std::min<int64_t>(N - Done, 1 << 30)));
      if (Got <= 0) throw 0;
      Done += Got;
    }
    FIn.Seek(Saved, soFromBeginning);
  } catch (...) {
    try {
      if (Saved >= 0) FIn.Seek(Saved, soFromBeginning);
    } catch (...) {
    }
    return false;
  }
  C.Job.Data = C.In.get();
  C.Job.Begin = Begin;
  C.Job.Size = N;
  C.Job.RangeEnd = RangeEnd;
  C.Job.KnownStart = C.Index == 0;
  C.Job.OutputLimit = FOptions.OutputLimit;
  C.Job.Cancel = &FCancel;
  return true;
}

namespace {

constexpr int64_t kWindow = 32768;

// A byte and a marker's look-up both, then the one that applies by a mask: markers,
// and only they, have the top bit. No branch, which the markers of text would make
// a guess at every few bytes.
inline uint8_t ResolveValue(uint16_t V, const uint8_t* Window) {
  const auto Marker = static_cast<uint8_t>(0 - (V >> 15));
  return static_cast<uint8_t>((static_cast<uint8_t>(V) & ~Marker) | (Window[V & (kWindow - 1)] & Marker));
}

// The markers of a chunk's output as bytes, in place, a block at a time: block K's
// bytes go where its first half stood, which blocks already read cover. Runs of
// values without a marker, most of them, are packed sixteen at a time.
void Resolve(TAbChunkOutput& Out, const uint8_t* Window) {
  if (Out.MarkedCount == 0) return;
  uint16_t* const Values = Out.Marked.get() + TAbChunkOutput::kFront;
  auto* const Bytes = reinterpret_cast<uint8_t*>(Values);
  constexpr int64_t kBlock = 4096;
  uint8_t Block[kBlock];
  for (int64_t At = 0; At < Out.MarkedCount; At += kBlock) {
    const int64_t N = std::min(kBlock, Out.MarkedCount - At);
    const uint16_t* V = Values + At;
    int64_t I = 0;
#ifdef __SSE2__
    const __m128i Zero = _mm_setzero_si128();
    for (; I + 16 <= N; I += 16) {
      const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(V + I));
      const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(V + I + 8));
      const __m128i High = _mm_srli_epi16(_mm_or_si128(A, B), 8);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(High, Zero)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Block + I), _mm_packus_epi16(A, B));
        continue;
      }
      for (int64_t J = I; J < I + 16; ++J) Block[J] = ResolveValue(V[J], Window);
    }
#endif
    for (; I < N; ++I) Block[I] = ResolveValue(V[I], Window);
    std::memcpy(Bytes + At, Block, static_cast<size_t>(N));
  }
}

// N bytes of a chunk's output from At on, in one piece: where they run from the
// resolved bytes into the plain ones, copied into Copy.
const uint8_t* Bytes(const TAbChunkOutput& Out, int64_t At, int64_t N, uint8_t* Copy) {
  const auto* Resolved = reinterpret_cast<const uint8_t*>(Out.MarkedValues());
  if (At + N <= Out.MarkedCount) return Resolved + At;
  if (At >= Out.MarkedCount) return Out.PlainBytes() + (At - Out.MarkedCount);
  const int64_t First = Out.MarkedCount - At;
  std::memcpy(Copy, Resolved + At, static_cast<size_t>(First));
  std::memcpy(Copy + First, Out.PlainBytes(), static_cast<size_t>(N - First));
  return Copy;
}

constexpr int32_t kFlush = TAbOutputWindow::kOutBufSize;

}  // namespace

void TAbParallelInflate::ResolveChunk(TChunk& C) {
  Resolve(C.Out, C.Window);
  // The flushes' bytes run from the resolved ones into the plain ones.
  const auto* Resolved = reinterpret_cast<const uint8_t*>(C.Out.MarkedValues());
  const int64_t Split = std::clamp(C.Out.MarkedCount, C.DirectBegin, C.DirectEnd);
  uint32_t Crc = 0xFFFFFFFF;
  if (Split > C.DirectBegin)
    Crc32Update(Crc, Resolved + C.DirectBegin, static_cast<size_t>(Split - C.DirectBegin));
  if (C.DirectEnd > Split)
    Crc32Update(Crc, C.Out.PlainBytes() + (Split - C.Out.MarkedCount),
                static_cast<size_t>(C.DirectEnd - Split));
  C.DirectCrc = Crc ^ 0xFFFFFFFF;
}

bool TAbParallelInflate::RunAJob(std::unique_lock<std::mutex>& L, bool FrontOnly) {
  // Resolving first: the output waits for it.
  TChunk* Job = nullptr;
  const size_t Count = FrontOnly ? std::min<size_t>(1, FWindow.size()) : FWindow.size();
  for (size_t I = 0; I < Count; ++I)
    if (FWindow[I]->State == TChunk::Decoded && FWindow[I]->Ready) {
      Job = FWindow[I].get();
      break;
    }
  if (Job) {
    Job->State = TChunk::Resolving;
    L.unlock();
    ResolveChunk(*Job);
    L.lock();
    Job->State = TChunk::Resolved;
    FDone.notify_all();
    return true;
  }
  if (ReadAChunk(L)) return true;
  size_t At = 0;
  for (; At < Count; ++At)
    if (FWindow[At]->State == TChunk::Queued) {
      Job = FWindow[At].get();
      break;
    }
  if (!Job) return false;
  Job->State = TChunk::Running;
  // Where the chunk before is known to its end (its window and its bytes), this one
  // starts there with that window: bytes straight away, no start to look for and no
  // markers. Not within the output's first 32 KiB, which has no such window.
  if (At > 0) {
    const TChunk& P = *FWindow[At - 1];
    const uint64_t Begin = uint64_t(Job->Job.Begin) * 8, RangeEnd = uint64_t(Job->Job.RangeEnd) * 8;
    if (P.HasTail && P.Out.Ok && P.OutStart + P.Out.Produced() >= kWindow && P.Out.EndBit >= Begin &&
        P.Out.EndBit < RangeEnd) {
      std::memcpy(Job->Window, P.Tail, kWindow);
      Job->OutStart = P.OutStart + P.Out.Produced();
      Job->HasWindow = true;
      Job->Job.Window = Job->Window;
      Job->Job.StartBit = P.Out.EndBit - Begin;
    }
  }
  L.unlock();
  try {
    InflateChunk(Job->Job, Job->Out);
  } catch (...) {
    Job->Out = TAbChunkOutput();
  }
  L.lock();
  Job->State = TChunk::Decoded;
  Propagate();
  FDone.notify_all();
  return true;
}

void TAbParallelInflate::Work() {
  std::unique_lock<std::mutex> L(FLock);
  while (!FStop) {
    if (!RunAJob(L)) FWake.wait(L);
  }
}

void TAbParallelInflate::Propagate() {
  bool Woke = false;
  for (size_t I = 0; I < FWindow.size(); ++I) {
    TChunk& C = *FWindow[I];
    if (!C.HasWindow || C.State < TChunk::Decoded || !C.Out.Ok || !Reaches(C)) return;
    if (!C.HasTail) {
      // The last 32 KiB of the window followed by the chunk's output.
      const TAbChunkOutput& O = C.Out;
      const int64_t Total = O.Produced();
      const uint16_t* Values = O.MarkedValues();
      for (int64_t J = 0; J < kWindow; ++J) {
        const int64_t At = Total - kWindow + J;
        uint8_t B;
        if (At < 0) {
          B = C.Window[kWindow + At];
        } else if (At < O.MarkedCount) {
          const uint16_t V = Values[At];
          B = V < 256 ? static_cast<uint8_t>(V) : C.Window[V - kAbChunkMarker];
        } else {
          B = O.PlainBytes()[At - O.MarkedCount];
        }
        C.Tail[J] = B;
      }
      // The flushes it fills whole, where its output starts at OutStart.
      const int64_t Head = (kFlush - C.OutStart % kFlush) % kFlush;
      const int64_t Room = std::min(Total, FDeclared - C.OutStart);
      C.DirectBegin = std::min(Head, Total);
      C.DirectEnd = Room > Head ? Head + (Room - Head) / kFlush * kFlush : C.DirectBegin;
      C.HasTail = true;
      C.Ready = true;
      Woke = true;
    }
    if (I + 1 == FWindow.size()) break;
    TChunk& N = *FWindow[I + 1];
    // The next one follows only where this one ends; one decoded from there with its
    // window has it already.
    if (N.HasWindow) continue;
    if (N.State < TChunk::Decoded || !N.Out.Ok || N.Out.StartBit != C.Out.EndBit) break;
    std::memcpy(N.Window, C.Tail, kWindow);
    N.OutStart = C.OutStart + C.Out.Produced();
    N.HasWindow = true;
  }
  if (Woke) FWake.notify_all();
}

void TAbParallelInflate::WaitFront(int State) {
  std::unique_lock<std::mutex> L(FLock);
  TChunk& Front = *FWindow.front();
  for (;;) {
    Propagate();
    if (Front.State >= State && Front.State != TChunk::Resolving) return;
    // Only the front's own work: the output waits for nothing else.
    if (!RunAJob(L, true)) FDone.wait(L);
  }
}

TAbParallelInflate::TChunk& TAbParallelInflate::Front() {
  const std::lock_guard<std::mutex> L(FLock);
  return *FWindow.front();
}

bool TAbParallelInflate::DropFront() {
  std::unique_lock<std::mutex> L(FLock);
  if (FWindow.empty()) return false;
  const TChunk& Front = *FWindow.front();
  // A queued chunk is nobody's; one at work is let finish.
  while (Front.State == TChunk::Running || Front.State == TChunk::Resolving) FDone.wait(L);
  // Kept for the chunks to come (room reserved up front, so this cannot fail).
  if (FSpare.size() < FSpare.capacity()) FSpare.push_back(std::move(FWindow.front()->Out));
  if (FSpareIn.size() < FSpareIn.capacity()) FSpareIn.push_back(std::move(FWindow.front()->In));
  FWindow.pop_front();
  return true;
}

uint64_t TAbParallelInflate::Offer(uint64_t Bit, TAbOutputWindow& Out) {
  // The stream is the workers' to read while the serial decoder waits here, and
  // theirs alone: back with it, it finds it as it left it.
  struct TLend {
    TAbParallelInflate& P;
    explicit TLend(TAbParallelInflate& Owner) : P(Owner) {
      const std::lock_guard<std::mutex> L(P.FLock);
      P.FLent = true;
      P.FWake.notify_all();
    }
    ~TLend() {
      std::unique_lock<std::mutex> L(P.FLock);
      P.FLent = false;
      while (P.FReading) P.FDone.wait(L);
    }
  } Lend(*this);
  for (;;) {
    {
      std::unique_lock<std::mutex> L(FLock);
      while (FWindow.empty() && (ReadAChunk(L) || FReading))
        if (FWindow.empty() && FReading) FDone.wait(L);
      if (FWindow.empty()) return Bit;
    }
    TChunk& C = Front();
    const uint64_t RangeBegin = uint64_t(C.Index * FOptions.ChunkBytes) * 8;
    const uint64_t RangeEnd = uint64_t(std::min((C.Index + 1) * FOptions.ChunkBytes, FSize)) * 8;
    // A chunk starts inside its range, or not at all.
    if (RangeBegin > Bit) return Bit;
    WaitFront(TChunk::Decoded);
    if (RangeEnd <= Bit || !C.Out.Ok || C.Out.StartBit < Bit) {
      if (C.Out.Ok && FOptions.Missed) ++*FOptions.Missed;
      DropFront();
      continue;
    }
    if (C.Out.StartBit > Bit) return Bit;
    if (C.Out.Produced() > Out.Size() - Out.Produced()) {
      // Past the declared size the serial decoder has the say, to the end.
      {
        const std::lock_guard<std::mutex> L(FLock);
        FReadFailed = true;
        FCancel = true;
      }
      while (DropFront()) {
      }
      return Bit;
    }
    {
      const std::lock_guard<std::mutex> L(FLock);
      if (!C.HasWindow) {
        // The first of a run: its window is what the serial decoder has produced (and
        // zeros before the output's start, which Reaches keeps any match from).
        const auto Known = static_cast<int32_t>(std::min<int64_t>(kWindow, Out.Produced()));
        std::memset(C.Window, 0, size_t(kWindow - Known));
        for (int32_t I = kWindow - Known; I < kWindow; ++I) C.Window[I] = Out.Earlier(kWindow - I);
        C.OutStart = Out.Produced();
        C.HasWindow = true;
      }
    }
    // Left to the serial decoder, which refuses the match that reaches too far; and
    // where the output it has made is not the one the chunk's window was made from.
    if (!Reaches(C) || C.OutStart != Out.Produced()) return Bit;
    WaitFront(TChunk::Resolved);
    Emit(C, Out);
    if (FOptions.Taken) ++*FOptions.Taken;
    Bit = C.Out.EndBit;
    DropFront();
  }
}

void TAbParallelInflate::Emit(const TChunk& C, TAbOutputWindow& Out) {
  const TAbChunkOutput& O = C.Out;
  // Where a flush runs from the resolved bytes into the plain ones, once a chunk; the
  // target's last write may still hold it until ReleaseDirect.
  uint8_t Copy[kFlush];
  // Bytes [From, To) through the window's buffer.
  const auto Append = [&](int64_t From, int64_t To) {
    while (From < To) {
      const int64_t N = std::min<int64_t>({To - From, Out.Room(), kFlush});
      Out.Append(Bytes(O, From, N, Copy), static_cast<int32_t>(N));
      From += N;
    }
  };
  // The whole flushes go straight to the target, their CRC-32 made already.
  if (Out.Produced() != C.OutStart || C.DirectEnd <= C.DirectBegin) {
    Append(0, O.Produced());
    return;
  }
  Append(0, C.DirectBegin);
  {
    struct TRelease {
      TAbOutputWindow& Out;
      ~TRelease() { Out.ReleaseDirect(); }
    } Release{Out};
    for (int64_t At = C.DirectBegin; At < C.DirectEnd; At += kFlush)
      Out.FlushFrom(Bytes(O, At, kFlush, Copy));
  }
  Out.AddCrc(C.DirectCrc, C.DirectEnd - C.DirectBegin);
  // The history of what follows: the last 32 KiB written.
  Out.SetHistory(Bytes(O, C.DirectEnd - kFlush, kFlush, Copy) + kFlush);
  Append(C.DirectEnd, O.Produced());
}
