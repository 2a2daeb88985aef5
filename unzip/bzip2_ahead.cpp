#include "unzip/bzip2_ahead.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "unzip/bzip2_bits.h"
#include "unzip/bzip2_block.h"

namespace bzip2 {

namespace {

constexpr int32_t kLargestBlock = 900000;
// More than the compressed bytes of the largest block (900,000 symbols of random
// bytes come to about 910,000): a start this near the end of what is read waits for
// the next window, where its block is whole.
constexpr int64_t kBlockSpan = int64_t{1} << 20;

// For each value of the byte after the one where a magic would begin, the bit
// offsets (0 to 7, from the most significant bit) at which it begins with that
// byte: the second byte always lies wholly inside the 48 bits, so one look-up rules
// out almost every byte.
constexpr std::array<uint8_t, 256> kSecondByte = [] {
  std::array<uint8_t, 256> T{};
  for (int S = 0; S < 8; ++S) T[((kBlockMagic << (16 - S)) >> 48) & 0xFF] |= uint8_t(1u << S);
  return T;
}();

// One window's bytes from a block's first byte on. Beyond them there is either the
// item's end (zero padding, as at the real end) or bytes not read yet, which the
// decoder would read there: a block that needs them cannot be decoded ahead.
class TSpanSource : public TAbByteSource {
 public:
  TSpanSource(const uint8_t* Data, int64_t Size, bool ItemEnds)
      : FData(Data), FSize(Size), FItemEnds(ItemEnds) {}
  int32_t Next(const uint8_t*& Data) override {
    if (FGiven || FSize == 0) {
      if (FItemEnds) return 0;
      throw TBeyond();
    }
    FGiven = true;
    Data = FData;
    return static_cast<int32_t>(std::min<int64_t>(FSize, INT32_MAX));
  }
  struct TBeyond {};

 private:
  const uint8_t* FData;
  int64_t FSize;
  bool FItemEnds;
  bool FGiven = false;
};

// A worker's output past the room is its failure, which the decoder repeats itself.
class TNoSink : public TAbByteSink {
 public:
  void Put(const uint8_t*, int32_t) override {}
  [[noreturn]] void PastSize() override { throw TSpanSource::TBeyond(); }
};

}  // namespace

struct TBlocksAhead::TJob {
  enum TState { Queued, Decoding, Decoded };
  TStart Start;
  std::shared_ptr<const std::vector<uint8_t>> Window;
  int64_t Base = 0;
  bool ItemEnds = false;
  TState State = Queued;
  bool Ok = false;
  std::unique_ptr<uint8_t[]> Text;
  int32_t Length = 0;
  uint32_t Crc = 0;
  int64_t End = 0;
};

TBlocksAhead::TBlocksAhead(TAbByteSource& Source, int Threads, int64_t Limit)
    : FSource(Source),
      FLimit(Limit),
      FAhead((std::max(1, Threads) + 2) * kBlockSpan),
      FMaxJobs(static_cast<size_t>(2 * std::max(1, Threads))),
      FWindow(std::make_shared<const std::vector<uint8_t>>()) {
  FServedWindow = FWindow;
  // The decoder's own thread is one of them.
  try {
    for (int I = 1; I < Threads; ++I) FWorkers.push_back(plat::StartThread([this] { Work(); }));
  } catch (...) {
    Stop();
    throw;
  }
}

TBlocksAhead::~TBlocksAhead() {
  Stop();
}

void TBlocksAhead::Stop() {
  {
    std::lock_guard<std::mutex> Hold(FLock);
    FStop = true;
  }
  FQueued.notify_all();
  for (plat::ThreadHandle& T : FWorkers) T.Join();
}

int32_t TBlocksAhead::RoomFor(int32_t BlockMax) const {
  // As the decoder sizes its buffers (unzip/bzip2_decoder.cpp).
  return FLimit >= BlockMax ? BlockMax : static_cast<int32_t>(std::min<int64_t>(BlockMax, 2 * FLimit + 8));
}

int32_t TBlocksAhead::Next(const uint8_t*& Data) {
  if (FServed == FEnd) Extend(FEnd + FAhead);
  if (FServed == FEnd) {
    if (FError) std::rethrow_exception(FError);
    return 0;
  }
  Data = FWindow->data() + (FServed - FBase);
  const int32_t N = static_cast<int32_t>(std::min<int64_t>(FEnd - FServed, INT32_MAX));
  FServed += N;
  FServedWindow = FWindow;
  return N;
}

void TBlocksAhead::Extend(int64_t MinEnd) {
  if (FSourceEnded || FError || FEnd >= MinEnd) return;
  // Bytes before where the decoder stood are wanted by no block to come.
  const int64_t Keep = std::clamp(FPosition / 8, FBase, std::min(FServed, FEnd));
  auto Grown = std::make_shared<std::vector<uint8_t>>();
  Grown->reserve(static_cast<size_t>(MinEnd - Keep + 65536));
  Grown->assign(FWindow->begin() + (Keep - FBase), FWindow->end());
  try {
    while (Keep + static_cast<int64_t>(Grown->size()) < MinEnd) {
      const uint8_t* P = nullptr;
      const int32_t N = FSource.Next(P);
      if (N <= 0) {
        FSourceEnded = true;
        break;
      }
      Grown->insert(Grown->end(), P, P + N);
    }
  } catch (...) {
    FError = std::current_exception();
  }
  FWindow = std::move(Grown);
  FBase = Keep;
  FEnd = Keep + static_cast<int64_t>(FWindow->size());
}

void TBlocksAhead::Scan() {
  const uint8_t* const Data = FWindow->data();
  const auto D = [&](int64_t At) { return Data[At - FBase]; };  // by the item's offsets
  FScanned = std::max(FScanned, FBase);
  for (; FScanned + 8 <= FEnd; ++FScanned) {
    const uint8_t Shifts = kSecondByte[D(FScanned + 1)];
    if (!Shifts) continue;
    uint64_t W = 0;
    for (int K = 0; K < 8; ++K) W = W << 8 | D(FScanned + K);
    for (int S = 0; S < 8; ++S) {
      if (!(Shifts >> S & 1) || ((W >> (16 - S)) & 0xFFFFFFFFFFFF) != kBlockMagic) continue;
      // A stream header right in front: the blocks from here on are of its size.
      if (S == 0 && FScanned - 4 >= FBase && D(FScanned - 4) == 'B' && D(FScanned - 3) == 'Z' &&
          D(FScanned - 2) == 'h' && D(FScanned - 1) >= '1' && D(FScanned - 1) <= '9') {
        FGuessMax = (D(FScanned - 1) - '0') * 100000;
        FGuessRoom = std::max(FGuessRoom, RoomFor(FGuessMax));
      }
      const int64_t Bit = FScanned * 8 + S;
      if (Bit >= FPosition && FGuessRoom > 0) FStarts.push_back({Bit, FGuessMax, FGuessRoom});
    }
  }
}

void TBlocksAhead::Pump(int64_t Position) {
  FPosition = Position;
  std::unique_lock<std::mutex> Hold(FLock);
  // Blocks behind the decoder are no longer wanted; one a worker has goes once done.
  for (auto It = FJobs.begin(); It != FJobs.end();) {
    TJob& J = **It;
    if (J.Start.Bit >= Position) break;
    if (J.State == TJob::Decoding) {
      ++It;
      continue;
    }
    if (J.Text) FSpare.push_back(std::move(J.Text));
    It = FJobs.erase(It);
  }
  while (!FStarts.empty() && FStarts.front().Bit < Position) FStarts.pop_front();
  Hold.unlock();

  if (FEnd - Position / 8 < FAhead / 2) {
    Extend(Position / 8 + FAhead);
  }
  Scan();

  Hold.lock();
  bool Added = false;
  const bool Whole = FSourceEnded || FError;
  while (!FStarts.empty() && FJobs.size() < FMaxJobs &&
         (Whole || FStarts.front().Bit / 8 + kBlockSpan <= FEnd)) {
    auto J = std::make_unique<TJob>();
    J->Start = FStarts.front();
    FStarts.pop_front();
    J->Window = FWindow;
    J->Base = FBase;
    J->ItemEnds = FSourceEnded;
    FJobs.push_back(std::move(J));
    Added = true;
  }
  Hold.unlock();
  if (Added) FQueued.notify_all();
}

bool TBlocksAhead::Take(int64_t Start, int32_t BlockMax, int32_t Room, TBlock& Block) {
  Pump(Start);
  std::unique_lock<std::mutex> Hold(FLock);
  auto It = std::find_if(FJobs.begin(), FJobs.end(), [&](const auto& J) { return J->Start.Bit == Start; });
  if (It == FJobs.end()) return false;
  TJob& J = **It;
  // Not begun: the decoder's own thread decodes it at once.
  if (J.State == TJob::Queued) {
    FJobs.erase(It);
    return false;
  }
  // While a worker has it, this thread decodes a later block rather than wait.
  while (J.State != TJob::Decoded) {
    if (TJob* Other = NextQueued()) {
      if (!FOwnDecoder) FOwnDecoder = std::make_unique<TBlockDecoder>();
      Decode(*Other, *FOwnDecoder, Hold);
    } else {
      FDecoded.wait(Hold);
    }
  }
  std::unique_ptr<TJob> Taken = std::move(*It);
  FJobs.erase(It);
  if (!Taken->Ok || Taken->Start.BlockMax != BlockMax || Taken->Start.Room != Room) {
    if (Taken->Text) FSpare.push_back(std::move(Taken->Text));
    return false;
  }
  Block.Text = Taken->Text.get();
  Block.Length = Taken->Length;
  Block.Crc = Taken->Crc;
  Block.End = Taken->End;
  FTaken = std::move(Taken);
  return true;
}

void TBlocksAhead::Release() {
  std::lock_guard<std::mutex> Hold(FLock);
  if (FTaken && FTaken->Text) FSpare.push_back(std::move(FTaken->Text));
  FTaken.reset();
}

TBlocksAhead::TJob* TBlocksAhead::NextQueued() {
  for (auto& Job : FJobs)
    if (Job->State == TJob::Queued) return Job.get();
  return nullptr;
}

void TBlocksAhead::Decode(TJob& J, TBlockDecoder& Decoder, std::unique_lock<std::mutex>& Hold) {
  J.State = TJob::Decoding;
  if (!FSpare.empty()) {
    J.Text = std::move(FSpare.back());
    FSpare.pop_back();
  }
  Hold.unlock();
  bool Ok = false;
  try {
    if (!J.Text) J.Text.reset(new uint8_t[kLargestBlock]);
    const int64_t First = J.Start.Bit / 8;
    TSpanSource Span(J.Window->data() + (First - J.Base), J.Base + int64_t(J.Window->size()) - First,
                     J.ItemEnds);
    TBitReader In(Span);
    if (J.Start.Bit % 8) In.Get(static_cast<int>(J.Start.Bit % 8));
    const uint64_t Magic = uint64_t(In.Get(24)) << 24 | In.Get(24);
    if (Magic == kBlockMagic) {
      J.Crc = In.Get(32);
      TNoSink Sink;
      J.Length = Decoder.Decode(In, J.Start.BlockMax, J.Start.Room, Sink, J.Text.get());
      J.End = First * 8 + In.BitPosition();
      Ok = true;
    }
  } catch (...) {
    // Whatever went wrong, the decoder meets it again in its own decoding.
  }
  Hold.lock();
  J.Ok = Ok;
  J.State = TJob::Decoded;
  FDecoded.notify_all();
}

void TBlocksAhead::Work() {
  // About 7 MB of tables for the largest blocks: made once per worker.
  auto Decoder = std::make_unique<TBlockDecoder>();
  std::unique_lock<std::mutex> Hold(FLock);
  for (;;) {
    TJob* J = nullptr;
    FQueued.wait(Hold, [&] { return FStop || (J = NextQueued()) != nullptr; });
    if (FStop) return;
    Decode(*J, *Decoder, Hold);
  }
}

}  // namespace bzip2
