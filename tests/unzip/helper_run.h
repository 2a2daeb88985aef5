#pragma once
// The one place the tests run TAbUnzipHelper over bytes in memory. It records what
// the helper did: the output, the CRC-32, every write that reached the target (over
// a memory stream the buffered stream passes FlushOutput's writes straight through),
// every progress value, and the failure, if any.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "tests/common/vector_stream.h"
#include "unzip/unzip_helper.h"

namespace unziptest {

using Bytes = std::vector<uint8_t>;

template <typename Base>
class RecordingStream : public Base {
 public:
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Count > 0) Writes.push_back(Count);  // the closing flush may write nothing
    return Base::Write(Buffer, Count);
  }
  std::vector<int32_t> Writes;
};

// Delivers at most MaxRead bytes a call, as a spanned set's disk does where it ends
// inside the item: the helper must take short blocks as they come.
class ShortReadStream : public TMemoryStream {
 public:
  explicit ShortReadStream(int32_t Limit) : MaxRead(Limit) {}
  int32_t Read(void* Buffer, int32_t Count) override {
    return TMemoryStream::Read(Buffer, MaxRead > 0 ? std::min(Count, MaxRead) : Count);
  }
  int32_t MaxRead;
};

struct RunResult {
  Bytes Out;
  uint32_t Crc = 0;
  std::vector<int32_t> Writes;
  std::vector<uint8_t> Progress;
  std::string Failure;  // empty when Execute returned, else FailureName of the exception
  std::string Message;  // the exception's text
  std::exception_ptr Error;
};

inline std::string FailureName(const std::exception& E) {
  if (dynamic_cast<const EAbZipInflateBlock*>(&E)) return "InflateBlock";
  if (dynamic_cast<const EAbZipTruncated*>(&E)) return "Truncated";
  if (dynamic_cast<const EAbZipInvalidMethod*>(&E)) return "InvalidMethod";
  if (dynamic_cast<const EAbUserAbort*>(&E)) return "UserAbort";
  if (dynamic_cast<const EAbZipCorruptData*>(&E)) return "CorruptData";
  if (const auto* M = dynamic_cast<const EAbZipSizeMismatch*>(&E))
    return M->ErrorCode == msg::kZipPastSize ? "PastSize" : "ShortData";
  return std::string("other: ") + E.what();
}

struct RunOptions {
  uint8_t Method = 8;
  bool Fast = true;
  int64_t UncompressedSize = 0;
  int32_t CompressedSize = -1;  // -1: all of the archive bytes from Offset
  int64_t Offset = 0;           // where the item's data begin in the archive bytes
  int32_t MaxRead = 0;          // above 0: the archive stream reads no more a call
  uint8_t Dictionary = 0;       // implode: 1 for 4 KB, 2 for 8 KB
  uint8_t Trees = 0;            // implode: 2 or 3
  // The target is not a memory stream, so the output goes through the buffered
  // stream as it does into a file.
  bool Buffered = false;
  bool LzmaEndMarker = false;  // LZMA: flag bit 1
  std::string ItemName;        // what the errors call the item
  std::function<void(uint8_t, bool&)> OnProgress;
  // Above 1: the threads the entry may use, also for entries of any size.
  int EntryThreads = 1;
  TAbInflateSplit Split;  // inflate over threads: Threads, and the chunks' sizes
};

// The helper with its inflate held to the symbol-at-a-time loop when asked.
class TSlowableHelper : public TAbUnzipHelper {
 public:
  using TAbUnzipHelper::TAbUnzipHelper;
  void SetFastInflate(bool Value) { FFastInflate = Value; }
  void SetEntryThreadsFrom(int64_t Size) { FEntryThreadsFrom = Size; }
  // The settings' threads, with the chunks' sizes of the test's own.
  void SetSplit(const TAbInflateSplit& Split) {
    const int Threads = FInflateSplit.Threads;
    FInflateSplit = Split;
    FInflateSplit.Threads = Threads;
  }
};

template <typename Target>
RunResult RunHelperInto(const Bytes& Archive, const RunOptions& O) {
  std::unique_ptr<TStream> In = std::make_unique<ShortReadStream>(O.MaxRead);
  if (!Archive.empty()) In->WriteBuffer(Archive.data(), static_cast<int32_t>(Archive.size()));
  In->SetPosition(O.Offset);
  RecordingStream<Target> Out;
  RunResult R;
  {
    TAbUnzipSettings S;
    S.Method = O.Method;
    S.ItemName = O.ItemName;
    S.Dictionary = O.Dictionary;
    S.TreeCount = O.Trees;
    S.LzmaEndMarker = O.LzmaEndMarker;
    S.EntryThreads = std::max(O.EntryThreads, O.Split.Threads);
    S.UncompressedSize = O.UncompressedSize;
    S.CompressedSize =
        O.CompressedSize >= 0 ? O.CompressedSize : static_cast<int64_t>(Archive.size()) - O.Offset;
    S.OnProgress = [&](uint8_t P, bool& Abort) {
      R.Progress.push_back(P);
      if (O.OnProgress) O.OnProgress(P, Abort);
    };
    TSlowableHelper Helper(In, &Out, nullptr, std::move(S));
    Helper.SetFastInflate(O.Fast);
    if (O.EntryThreads > 1) Helper.SetEntryThreadsFrom(0);
    Helper.SetSplit(O.Split);
    try {
      R.Crc = Helper.Execute();
    } catch (const std::exception& E) {
      R.Failure = FailureName(E);
      R.Message = E.what();
      R.Error = std::current_exception();
    }
  }  // the output is taken once the helper has let go of it
  R.Out = Out.Bytes();
  R.Writes = Out.Writes;
  return R;
}

inline RunResult RunHelper(const Bytes& Archive, const RunOptions& O) {
  return O.Buffered ? RunHelperInto<kvtest::TVectorStream>(Archive, O)
                    : RunHelperInto<TMemoryStream>(Archive, O);
}

}  // namespace unziptest
