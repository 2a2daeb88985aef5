#pragma once
// A stream that is only written in order and hands what it gets to a sink (standard
// output, or nowhere when testing). Its position and size follow the writes, as the
// buffered stream in front of it expects; nothing is read back, since the decoders
// copy their matches from the output window.

#include <cstdint>

#include "platform/streams.h"

namespace kunzip {

class TSinkStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (FPosition < 0 || Count <= 0) return 0;
    const int32_t written = Put(Buffer, Count);
    FPosition += written;
    if (FPosition > FSize) FSize = FPosition;
    return written;
  }
  int64_t Seek(int64_t Offset, uint16_t Origin) override {
    FPosition = Origin == soFromBeginning ? Offset
                : Origin == soFromCurrent ? FPosition + Offset
                                          : FSize + Offset;
    return FPosition;
  }
  void SetSize(int64_t NewSize) override { FSize = NewSize; }

 protected:
  // Takes Count bytes; returns how many it took.
  virtual int32_t Put(const void* Buffer, int32_t Count) = 0;

 private:
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

}  // namespace kunzip
