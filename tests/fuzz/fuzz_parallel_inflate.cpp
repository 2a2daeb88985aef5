// Inflate over arbitrary bytes, serially and in parallel chunks: the bytes, the
// writes the target sees, the CRC-32, the progress and the error (class and text)
// must be the same. The first byte chooses the chunk size (64 to 1072 bytes), the
// second the threads (2 to 5) and whether the target is a memory stream (every flush
// a write) or a file-like one (the engine's buffered blocks), the next two the
// declared size (decoder_input.h), the rest is the stream.

#include <algorithm>
#include <type_traits>
#include <typeinfo>

#include "decoder_input.h"

namespace {

// A target that is no memory stream, so the output goes through the buffered blocks
// as into a file; it keeps each write's size.
class FileLikeStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override {
    Writes.push_back(Count);
    const auto* P = static_cast<const uint8_t*>(Buffer);
    if (Data.size() < size_t(Pos) + size_t(Count)) Data.resize(size_t(Pos) + size_t(Count));
    std::copy(P, P + Count, Data.begin() + Pos);
    Pos += Count;
    return Count;
  }
  int64_t Seek(int64_t Offset, uint16_t Origin) override {
    if (Origin == soFromCurrent) Offset += Pos;
    if (Origin == soFromEnd) Offset += int64_t(Data.size());
    return Pos = Offset;
  }
  void SetSize(int64_t NewSize) override { Data.resize(size_t(NewSize)); }
  std::vector<uint8_t> Data;
  std::vector<int32_t> Writes;
  int64_t Pos = 0;
};

struct MemoryTarget : fuzzing::CappedStream {
  MemoryTarget() : CappedStream(0) {}
};

class SplitHelper : public TAbUnzipHelper {
 public:
  using TAbUnzipHelper::TAbUnzipHelper;
  void SetChunks(int64_t Bytes) {
    FInflateSplit.MinSize = 0;
    FInflateSplit.ChunkBytes = Bytes;
  }
};

struct Run {
  fuzzing::Outcome Result;
  std::vector<uint8_t> Progress;
  std::string ErrorType;
  bool operator==(const Run&) const = default;
};

template <typename Target>
Run Decode(const uint8_t* Data, size_t Size, int32_t Uncompressed, int Threads, int64_t Chunk) {
  auto Memory = std::make_unique<TMemoryStream>();
  Memory->Write(Data, static_cast<int32_t>(Size));
  Memory->SetPosition(0);
  std::unique_ptr<TStream> In = std::move(Memory);
  Target Out;
  Run R;
  TAbUnzipSettings S;
  S.Method = 8;
  S.CompressedSize = static_cast<int64_t>(Size);
  S.UncompressedSize = Uncompressed;
  S.OnProgress = [&R](uint8_t P, bool&) { R.Progress.push_back(P); };
  S.EntryThreads = Threads;
  {
    SplitHelper Helper(In, &Out, nullptr, std::move(S));
    Helper.SetChunks(Chunk);
    try {
      R.Result.Crc = Helper.Execute();
    } catch (const EAbException& E) {
      R.Result.Error = E.Message();
      R.ErrorType = typeid(E).name();
    }
  }
  if constexpr (std::is_same_v<Target, FileLikeStream>) {
    R.Result.Bytes = Out.Data;
  } else {
    R.Result.Bytes = Out.Bytes();
  }
  R.Result.Writes = std::move(Out.Writes);
  return R;
}

template <typename Target>
void Compare(const uint8_t* Data, size_t Size, int32_t Uncompressed, int Threads, int64_t Chunk) {
  if (!(Decode<Target>(Data, Size, Uncompressed, Threads, Chunk) ==
        Decode<Target>(Data, Size, Uncompressed, 1, Chunk)))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int64_t Chunk = 64 + (data[0] & 63) * 16;
  const int Threads = 2 + (data[1] & 3);
  const bool FileLike = (data[1] & 4) != 0;
  const int32_t Uncompressed = (data[2] | data[3] << 8) * 16;
  data += 4;
  size -= 4;
  if (FileLike)
    Compare<FileLikeStream>(data, size, Uncompressed, Threads, Chunk);
  else
    Compare<MemoryTarget>(data, size, Uncompressed, Threads, Chunk);
  return 0;
}
