#include "unzip/output_window.h"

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

void TAbOutputWindow::Open(TStream& Target, int64_t Size, std::function<void()> OnFlushed, int32_t History) {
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
