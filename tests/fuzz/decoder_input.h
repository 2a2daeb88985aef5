#pragma once
// Runs one decoder of the engine over fuzz input: the first bytes choose the item's
// uncompressed size (bounded, so one input cannot take long) and the method's
// variant, the rest are the item's compressed bytes.
//
// The size is the first two bytes times SizeUnit. The older decoders go on producing
// output from the padding once their input has ended, and their matches flush the
// output before each byte they copy, so they run with a smaller unit: up to
// 64 KB, still eight times their largest dictionary. So do bzip2 and LZMA, whose few
// input bytes can stand for megabytes: the declared size bounds their work.
//
// Inflate's inputs run through its fast loop and through its simple one alone, and
// deflate's through the fast loop with the other width of bit buffer too, which must
// all give the same outcome. With Threads above 1, every input runs again with that
// many threads for the entry (bzip2's blocks decoded ahead, also for small entries),
// and must give the same outcome, progress reports included.
//
// The engine refuses output past the declared size; OutputCap, when set, also stops
// an input that many bytes past it, as a second guard.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "unzip/inflate_loops.h"
#include "unzip/unzip_helper.h"

namespace fuzzing {

// A memory stream that raises, as a failed write would, once it would hold more
// than Cap bytes (0: never). It keeps the size of each write: the engine's flushes.
class CappedStream : public TMemoryStream {
 public:
  explicit CappedStream(int64_t Cap) : FCap(Cap) {}
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (FCap > 0 && Position() + Count > FCap) throw EAbException("output cap reached");
    Writes.push_back(Count);
    return TMemoryStream::Write(Buffer, Count);
  }
  std::vector<int32_t> Writes;

 private:
  int64_t FCap;
};

// What one run gave: the bytes and flushes written, the progress reported, the CRC-32
// returned, the error.
struct Outcome {
  std::vector<uint8_t> Bytes;
  std::vector<int32_t> Writes;
  std::vector<uint8_t> Progress;
  uint32_t Crc = 0;
  std::string Error;
  bool operator==(const Outcome&) const = default;
};

// The helper with its inflate held to the symbol-at-a-time loop when asked.
class SlowableHelper : public TAbUnzipHelper {
 public:
  using TAbUnzipHelper::TAbUnzipHelper;
  void SetFastInflate(bool Value) { FFastInflate = Value; }
  void SetEntryThreadsFrom(int64_t Size) { FEntryThreadsFrom = Size; }
};

inline void RunDecoder(uint8_t Method, uint8_t Dictionary, uint8_t Trees, const uint8_t* data, size_t size,
                       int32_t SizeUnit = 16, bool LzmaEndMarker = false, int64_t OutputCap = 0,
                       int Threads = 1) {
  if (size < 3) return;
  const int32_t uncompressed = (data[0] | data[1] << 8) * SizeUnit;  // with 16, up to about 1 MB
  data += 2;
  size -= 2;
  auto run = [&](bool fast, int threads) {
    Outcome result;
    auto memory = std::make_unique<TMemoryStream>();
    memory->Write(data, static_cast<int32_t>(size));
    memory->SetPosition(0);
    std::unique_ptr<TStream> in = std::move(memory);
    CappedStream out(OutputCap > 0 ? uncompressed + OutputCap : 0);
    TAbUnzipSettings settings;
    settings.Method = Method;
    settings.Dictionary = Dictionary;
    settings.TreeCount = Trees;
    settings.LzmaEndMarker = LzmaEndMarker;
    settings.CompressedSize = static_cast<int64_t>(size);
    settings.UncompressedSize = uncompressed;
    settings.EntryThreads = threads;
    if (Threads > 1)
      settings.OnProgress = [&result](uint8_t Progress, bool&) { result.Progress.push_back(Progress); };
    SlowableHelper helper(in, &out, nullptr, std::move(settings));
    helper.SetFastInflate(fast);
    helper.SetEntryThreadsFrom(0);
    try {
      result.Crc = helper.Execute();
    } catch (const EAbException& e) {
      // Corrupt data fail the item with an engine error; anything else escapes.
      result.Error = e.Message();
    }
    result.Bytes = out.Bytes();
    result.Writes = std::move(out.Writes);
    return result;
  };
  const Outcome first = run(true, 1);
  // Inflate's two loops, the fast one where its margins hold and the one that takes
  // a symbol at a time, must decode alike, down to the flushes and the error.
  if ((Method == 8 || Method == 9) && !(run(false, 1) == first)) __builtin_trap();
  if (Method == 8) {
    kvinflate::UseBitBuffer(kvinflate::BitBufferBits() == 64 ? 32 : 64);
    const Outcome other = run(true, 1);
    kvinflate::UseBitBuffer(0);
    if (!(other == first)) __builtin_trap();
  }
  if (Threads > 1 && !(run(true, Threads) == first)) __builtin_trap();
}

}  // namespace fuzzing
