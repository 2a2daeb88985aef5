#pragma once
// A write-back buffer over an output stream. It holds one block of the target and
// moves it when an access falls outside, so that decoders can write in small pieces
// and read single bytes back from recent output without touching the file. Over a
// memory stream it adds nothing and passes every call through ("direct" mode).
//
// Invariant (buffered mode): the logical position is FBufferStart + FBufferPos, and
// target bytes [FBufferStart, FBufferStart + FBufferEnd) are those of the buffer,
// equal to the target's own bytes there while FModified is false.

#include <cstdint>
#include <memory>

#include "platform/object.h"
#include "platform/streams.h"

class TAbBufferedStream : public TObject {
 public:
  // Stream is not owned and must outlive this object.
  TAbBufferedStream(TStream& Stream, int32_t BufferSize);
  // Writes what is pending and leaves Stream at the logical position. Write errors
  // at this point are swallowed (a destructor must not throw); call Flush first to
  // see them.
  ~TAbBufferedStream() override;

  void Write(const void* Buffer, int32_t Count);
  // Raises EReadError ("Stream read error") when the data end before Count bytes.
  void Read(void* Buffer, int32_t Count);
  int64_t Position();
  void Seek(int64_t Position);
  // Writes pending bytes now; raises EWriteError on a short write.
  void Flush();

  bool Direct() const { return FDirect; }

 private:
  bool OutsideBuffer(int64_t P) const;
  void WriteToBuffer(const uint8_t* Source, int32_t Count);
  void ReadFromBuffer(uint8_t* Destination, int32_t Count);
  void FillBuffer();
  void FlushBuffer();

  std::unique_ptr<uint8_t[]> FBuffer;
  int32_t FBufferEnd = 0;
  int32_t FBufferPos = 0;
  int64_t FBufferStart = 0;  // the target's position of the buffer's first byte
  int32_t FBufferSize = 0;
  bool FModified = false;
  bool FDirect;
  TStream& FStream;
};
