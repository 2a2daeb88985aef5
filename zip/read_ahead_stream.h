#pragma once
// A read-only view of an archive stream through one 64 KiB buffer, for reading the
// central directory: the record reader reads ahead and hands back what a record did
// not take, and the loader asks for the position and the size after every record.
// Here those cost nothing, and the directory costs one read of the stream per 64 KiB.
//
// The stream underneath is moved only by the refills; its position afterwards is
// wherever the last one left it.

#include <cstdint>
#include <memory>

#include "platform/streams.h"

class TAbReadAheadStream : public TStream {
 public:
  static constexpr int32_t kBufferSize = 65536;

  // Starts at Stream's position; Stream is not owned and must outlive this object.
  explicit TAbReadAheadStream(TStream& Stream);

  int32_t Read(void* Buffer, int32_t Count) override;
  // Raises EWriteError: the view only reads.
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, uint16_t Origin) override;
  // Raises EWriteError.
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return FSize; }

 private:
  TStream& FStream;
  std::unique_ptr<uint8_t[]> FBuffer;
  int64_t FBufferStart = 0;  // the stream's position of FBuffer[0]
  int32_t FBufferCount = 0;  // bytes held
  int64_t FPosition = 0;
  int64_t FSize = 0;  // taken once: the directory is read from a file nobody writes
};
