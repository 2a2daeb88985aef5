#include "unzip/output_window.h"

#include <algorithm>

#include "support/block_pool.h"
#include "support/buffered_stream.h"
#include "support/crc32.h"
#include "support/crc32_combine.h"
#include "support/exceptions.h"

namespace {

// FOutBuf moves through this much of the arena before the history is slid back to its
// front, so the slide (one history's copy) happens once every few flushes.
constexpr int32_t kArenaSpan = 4 * TAbOutputWindow::kOutBufSize;
static_assert(kArenaSpan >= TAbOutputWindow::kOutBufSize, "a whole FOutBuf fits in front of the slack");

constexpr size_t ArenaSize(int32_t History) {
  return size_t(History) + kArenaSpan + TAbOutputWindow::kSlack;
}

// Arenas of the two histories are kept for the next entry rather than freed: a heap
// that hands blocks this large back to the system at once (Wine's does) had every
// entry fault its pages in anew, some nine a small entry, which cost more than its
// data. At most as many are kept as were in use at once. Never destroyed: a window
// may outlive static objects' destruction at exit.
TAbBlockPool* ArenaPool(int32_t History) {
  static TAbBlockPool* const pool32 =
      new TAbBlockPool(ArenaSize(TAbOutputWindow::kWindowSize), alignof(std::max_align_t), 1);
  static TAbBlockPool* const pool64 =
      new TAbBlockPool(ArenaSize(TAbOutputWindow::kWindow64Size), alignof(std::max_align_t), 1);
  if (History == TAbOutputWindow::kWindowSize) return pool32;
  if (History == TAbOutputWindow::kWindow64Size) return pool64;
  return nullptr;
}

}  // namespace

void TAbOutputWindow::TArenaRelease::operator()(uint8_t* Arena) const {
  if (TAbBlockPool* pool = ArenaPool(History))
    pool->Give(Arena);
  else
    delete[] Arena;
}

TAbOutputWindow::TAbOutputWindow() = default;

TAbOutputWindow::~TAbOutputWindow() = default;

void TAbOutputWindow::Open(TStream& Target, int64_t Size, std::function<void()> OnFlushed, int32_t History,
                           const std::string& Name) {
  // Uninitialised: the history is cleared where a method needs it, and the arena past
  // it is written before it is read.
  if (!FArena || FArenaHistory != History) {
    FArena.reset();
    TAbBlockPool* pool = ArenaPool(History);
    auto* arena = pool ? static_cast<uint8_t*>(pool->Take()) : new uint8_t[ArenaSize(History)];
    FArena = std::unique_ptr<uint8_t[], TArenaRelease>(arena, TArenaRelease{History});
    FArenaHistory = History;
  }
  FHistory = History;
  FOutBuf = FUnsent = FArena.get() + FHistory;
  FSlideAt = FArena.get() + FHistory + kArenaSpan - kOutBufSize;
  FOutWritten = 0;
  FOutCount = 0;
  // A zip64 size of 2^63 or more comes here negative: the largest there is.
  FSize = Size < 0 ? INT64_MAX : Size;
  FName = Name;
  SetLimit();
  FCrc = 0xFFFFFFFF;
  FSink = std::make_unique<TAbBufferedStream>(Target, kOutBufSize);
  FDirect = FSink->Direct();
  FQuietUntil = 0;
  FOnFlushed = std::move(OnFlushed);
}

void TAbOutputWindow::Close() {
  struct Release {
    TAbOutputWindow* W;
    ~Release() { W->FSink.reset(); }
  } R{this};
  Flush();
  FSink->Flush();
}

void TAbOutputWindow::RaisePastSize() const {
  throw EAbZipSizeMismatch::PastSize(FName, FSize);
}

void TAbOutputWindow::FlushFirst(int32_t N) {
  // Flushes end at the size (FLimit), so only one made there can pass it.
  if (N > FSize - FOutWritten) RaisePastSize();
  SendHeld();
  const int32_t Ahead = FOutCount - N;
  FSink->Write(FOutBuf, N);
  FOutWritten += N;
  SetLimit();
  Crc32Update(FCrc, FOutBuf, static_cast<size_t>(N));
  FOutCount = 0;
  FOutBuf += N;
  FUnsent = FOutBuf;
  SlideIfNeeded(Ahead);
  FOnFlushed();
  FOutCount = Ahead;
}

void TAbOutputWindow::FlushQuietly(int32_t N) {
  FOutWritten += N;
  SetLimit();
  FOutCount -= N;
  FOutBuf += N;
  SlideIfNeeded(FOutCount);
}

void TAbOutputWindow::SendHeld() {
  const auto N = static_cast<int32_t>(FOutBuf - FUnsent);
  if (N == 0) return;
  FSink->Write(FUnsent, N);
  Crc32Update(FCrc, FUnsent, static_cast<size_t>(N));
  FUnsent = FOutBuf;
}

void TAbOutputWindow::SlideIfNeeded(int32_t Ahead) {
  if (FOutBuf > FSlideAt) {
    SendHeld();
    std::memmove(FArena.get(), FOutBuf - FHistory, static_cast<size_t>(FHistory + Ahead));
    FOutBuf = FUnsent = FArena.get() + FHistory;
  }
}

void TAbOutputWindow::FlushFrom(const uint8_t* Data) {
  SendHeld();
  FSink->WriteHeld(Data, kOutBufSize);
  FOutWritten += kOutBufSize;
  SetLimit();
  FOnFlushed();
}

void TAbOutputWindow::ReleaseDirect() noexcept {
  FSink->Keep();
}

void TAbOutputWindow::AddCrc(uint32_t Crc, int64_t Length) {
  FCrc = Crc32Combine(FCrc ^ 0xFFFFFFFF, Crc, Length) ^ 0xFFFFFFFF;
}

void TAbOutputWindow::WriteThrough(const uint8_t* Data, int32_t N) {
  const int32_t Kept = static_cast<int32_t>(std::min<int64_t>(N, FSize - FOutWritten));
  Crc32Update(FCrc, Data, static_cast<size_t>(Kept));
  FSink->Write(Data, Kept);
  FOutWritten += Kept;
  SetLimit();
  if (Kept < N) RaisePastSize();
  FOnFlushed();
}

void TAbOutputWindow::CopyFlushingSlowly(int32_t Distance, int32_t Length) {
  // The older methods' history before the item's first byte reads as zeros.
  for (; Length > 0 && Distance > Produced(); --Length) PutByte(0);
  if (FDirect) {
    // The target sees every write.
    for (; Length > 0; --Length) {
      Flush();
      PutByte(Earlier(Distance));
    }
    return;
  }
  // A piece of a match ends in the state the whole would have there, so pieces that
  // fit the slack go one after the other.
  while (Length > 0) {
    const int32_t Piece = Length < kSlack ? Length : kSlack;
    CopyFlushingRun(Distance, Piece);
    Length -= Piece;
  }
}

void TAbOutputWindow::CopyFlushingRun(int32_t Distance, int32_t Length) {
  // Counted in bytes of output: the flush before the match's byte M leaves
  // Base + M written, and so does the one PutByte makes when byte M - 1 ends the
  // item; the last such point is Last. Each of them is made, but most only in the
  // counts (FlushQuietly): their bytes wait, as flushed, to go to the buffered
  // stream with the next flush made in full. That is the same to everyone but for
  // two kinds of flush, made in full, each with just the byte it writes waiting:
  // one that reports (from FQuietUntil on), and one that writes the byte at a
  // multiple of kOutBufSize, which makes the buffered stream write its block to the
  // target, where it may fail.
  const int64_t Base = Produced();
  const int32_t Last = Base + Length == FSize ? Length : Length - 1;
  const auto NextBlock = [](int64_t At) {
    return (std::max<int64_t>(At, kOutBufSize) + kOutBufSize - 1) / kOutBufSize * kOutBufSize;
  };
  // The first flush writes the bytes waiting from FOutWritten on.
  if (Base >= FQuietUntil || (FOutCount > 0 && NextBlock(FOutWritten) < Base)) {
    Flush();
  } else {
    FlushQuietly(FOutCount);
  }
  int32_t M = 0;
  for (;;) {
    const int64_t Next = std::min(std::max(Base + M + 1, FQuietUntil), NextBlock(Base + M) + 1) - Base;
    if (Next > Last) break;
    const int32_t N = static_cast<int32_t>(Next) - M;
    CopyRun(FOutBuf + FOutCount, Distance, N);
    FOutCount += N;
    M += N;
    FlushQuietly(FOutCount - 1);
    Flush();
  }
  CopyRun(FOutBuf + FOutCount, Distance, Length - M);
  FOutCount += Length - M;
  FlushQuietly(FOutCount - (Last == Length ? 0 : 1));
}
