#pragma once
// A write buffer over an output stream: decoders write in small pieces, and the target
// sees whole blocks of BufferSize bytes, in order. Nothing is read back through it
// (the decoders keep their history in memory). Over a memory stream it adds nothing
// and passes every write through ("direct" mode).
//
// Invariant (buffered mode): the target holds everything before FBufferStart, and the
// FBufferEnd bytes of the buffer follow there.

#include <cstdint>
#include <memory>

#include "platform/object.h"
#include "platform/streams.h"

class TAbBufferedStream : public TObject {
 public:
  // Stream is not owned and must outlive this object.
  TAbBufferedStream(TStream& Stream, int32_t BufferSize);
  // Writes what is pending. Write errors at this point are swallowed (a destructor
  // must not throw); call Flush first to see them.
  ~TAbBufferedStream() override;

  void Write(const void* Buffer, int32_t Count);
  // Writes pending bytes now; raises EWriteError on a short write, and keeps them
  // pending, so that a later Flush writes them again from their start.
  void Flush();

  // Write of Count bytes that stay where they are, not copied: the target sees the
  // same writes as after Write. Buffer must stay unchanged until the next Write,
  // WriteHeld, Flush or Keep. Precondition: Count <= BufferSize.
  void WriteHeld(const void* Buffer, int32_t Count);
  // Copies the bytes WriteHeld left pending into the buffer, so their memory may go.
  void Keep() noexcept;

  bool Direct() const { return FDirect; }

 private:
  void FlushBuffer();

  // The pending bytes: the buffer's FBufferEnd, or FHeldCount at FHeld.
  const uint8_t* Pending() const { return FHeld ? FHeld : FBuffer.get(); }

  std::unique_ptr<uint8_t[]> FBuffer;
  const uint8_t* FHeld = nullptr;
  int32_t FBufferEnd = 0;    // the bytes pending
  int64_t FBufferStart = 0;  // the target's position of the buffer's first byte
  int32_t FBufferSize = 0;
  bool FDirect;
  TStream& FStream;
};
