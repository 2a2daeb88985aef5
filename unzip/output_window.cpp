#include "unzip/output_window.h"

#include <algorithm>

#include "support/buffered_stream.h"
#include "support/crc32.h"

namespace {

// FOutBuf moves through this much of the arena before the history is slid back to its
// front, so the slide (one history's copy) happens once every few flushes.
constexpr int32_t kArenaSpan = 4 * TAbOutputWindow::kOutBufSize;
static_assert(kArenaSpan >= TAbOutputWindow::kOutBufSize, "a whole FOutBuf fits in front of the slack");

}  // namespace

TAbOutputWindow::TAbOutputWindow() = default;

TAbOutputWindow::~TAbOutputWindow() = default;

void TAbOutputWindow::Open(TStream& Target, int32_t Size, std::function<void()> OnFlushed, int32_t History) {
  // Uninitialised: the history is cleared where a method needs it, and the arena past
  // it is written before it is read.
  if (!FArena || FArenaHistory != History) {
    FArena.reset(new uint8_t[size_t(History) + kArenaSpan + kSlack]);
    FArenaHistory = History;
  }
  FHistory = History;
  FOutBuf = FArena.get() + FHistory;
  FOutWritten = 0;
  FOutCount = 0;
  FSize = Size;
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

void TAbOutputWindow::ClearHistory() {
  std::memset(FOutBuf - FHistory, 0, static_cast<size_t>(FHistory));
}

void TAbOutputWindow::FlushFirst(int32_t N) {
  const int32_t Ahead = FOutCount - N;
  FSink->Write(FOutBuf, N);
  FOutWritten += N;
  Crc32UpdateBuffer(FCrc, FOutBuf, static_cast<uint16_t>(N));
  FOutCount = 0;
  FOutBuf += N;
  if (FOutBuf + kOutBufSize > FArena.get() + FHistory + kArenaSpan) {
    std::memmove(FArena.get(), FOutBuf - FHistory, static_cast<size_t>(FHistory + Ahead));
    FOutBuf = FArena.get() + FHistory;
  }
  FOnFlushed();
  FOutCount = Ahead;
}

void TAbOutputWindow::WriteThrough(const uint8_t* Data, int32_t N) {
  Crc32UpdateBuffer(FCrc, Data, static_cast<uint16_t>(N));
  FSink->Write(Data, N);
  FOutWritten += N;
  FOnFlushed();
}

void TAbOutputWindow::CopyFlushingEach(int32_t Distance, int32_t Length) {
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
  // item; the last such point is Last. A flush shows when it reports (from
  // FQuietUntil on) or when it ends at a multiple of kOutBufSize or writes the byte
  // there: that byte makes the buffered stream write its block to the target,
  // which may fail, and it must then find what a byte-by-byte copy leaves waiting.
  // Those flushes are made, each with no byte of the match after it copied yet, and
  // the last one too, which leaves the state of a byte-by-byte copy behind. The
  // flushes in between would write only to the buffered stream's block and report
  // nothing: their bytes go with the next one made.
  const int64_t Base = Produced();
  const int32_t Last = Base + Length == FSize ? Length : Length - 1;
  // The first flush writes the bytes waiting from FOutWritten on.
  const int64_t FirstBlockEnd =
      (std::max<int64_t>(FOutWritten, kOutBufSize) + kOutBufSize - 1) / kOutBufSize * kOutBufSize;
  if (Last == 0 || Base >= FQuietUntil || FirstBlockEnd <= Base) Flush();
  int32_t M = 0;
  while (M < Last) {
    const int64_t After = Base + M + 1;
    const int64_t Into = After % kOutBufSize;
    const int64_t Block = After < kOutBufSize ? kOutBufSize : Into <= 1 ? After : After + kOutBufSize - Into;
    const int64_t Next = std::min({std::max(After, FQuietUntil), Block, Base + Last}) - Base;
    const int32_t N = static_cast<int32_t>(Next) - M;
    CopyRun(FOutBuf + FOutCount, Distance, N);
    FOutCount += N;
    M += N;
    Flush();
  }
  if (Last < Length) {
    FOutBuf[FOutCount] = Earlier(Distance);
    ++FOutCount;
  }
}
