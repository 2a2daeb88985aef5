#pragma once
// A stream over a vector that is not a TMemoryStream: the engine treats it as it
// treats a file (buffering its output, refusing to cut it in place). A test derives
// from it to log or limit what reaches it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/streams.h"

namespace kvtest {

class TVectorStream : public TStream {
 public:
  explicit TVectorStream(std::vector<uint8_t> Initial = {}) : Data(std::move(Initial)) {}

  int32_t Read(void* Buffer, int32_t Count) override {
    const int64_t N = std::clamp<int64_t>(static_cast<int64_t>(Data.size()) - Pos, 0, Count);
    if (N > 0) std::memcpy(Buffer, Data.data() + Pos, static_cast<size_t>(N));
    Pos += N;
    return static_cast<int32_t>(N);
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Count <= 0) return 0;
    if (Data.size() < static_cast<size_t>(Pos + Count)) Data.resize(static_cast<size_t>(Pos + Count));
    std::memcpy(Data.data() + Pos, Buffer, static_cast<size_t>(Count));
    Pos += Count;
    return Count;
  }
  int64_t Seek(int64_t Offset, uint16_t Origin) override {
    if (Origin == soFromCurrent) Offset += Pos;
    if (Origin == soFromEnd) Offset += static_cast<int64_t>(Data.size());
    return Pos = Offset;
  }
  void SetSize(int64_t NewSize) override { Data.resize(static_cast<size_t>(NewSize)); }

  const std::vector<uint8_t>& Bytes() const { return Data; }

  std::vector<uint8_t> Data;
  int64_t Pos = 0;
};

}  // namespace kvtest
