#include "support/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

TAbBufferedStream::TAbBufferedStream(TStream& Stream, int32_t BufferSize)
    : FDirect(dynamic_cast<TMemoryStream*>(&Stream) != nullptr), FStream(Stream) {
  if (FDirect) return;
  // Written before it is sent: no need to clear it.
  FBuffer.reset(new uint8_t[static_cast<size_t>(BufferSize)]);
  FBufferSize = BufferSize;
  FBufferStart = FStream.Position();
}

TAbBufferedStream::~TAbBufferedStream() {
  if (FDirect) return;
  try {
    if (FBufferEnd > 0) FlushBuffer();
  } catch (...) {
    // Reached only while unwinding from another failure or when the caller chose not
    // to call Flush; the output is lost either way and the first error is the one
    // worth reporting.
  }
}

void TAbBufferedStream::Write(const void* Buffer, int32_t Count) {
  if (FDirect) {
    FStream.Write(Buffer, Count);
    return;
  }
  const auto* Source = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    if (FBufferEnd >= FBufferSize) FlushBuffer();
    Keep();
    const int32_t N = std::min(FBufferSize - FBufferEnd, Count);
    std::memcpy(FBuffer.get() + FBufferEnd, Source, static_cast<size_t>(N));
    FBufferEnd += N;
    Source += N;
    Count -= N;
  }
}

void TAbBufferedStream::WriteHeld(const void* Buffer, int32_t Count) {
  // Only where Write would send what is pending whole, or nothing is.
  if (FDirect || (FBufferEnd > 0 && FBufferEnd < FBufferSize) || Count == 0) {
    Keep();
    Write(Buffer, Count);
    return;
  }
  if (FBufferEnd > 0) FlushBuffer();
  FHeld = static_cast<const uint8_t*>(Buffer);
  FBufferEnd = Count;
}

void TAbBufferedStream::Keep() noexcept {
  if (!FHeld) return;
  std::memcpy(FBuffer.get(), FHeld, static_cast<size_t>(FBufferEnd));
  FHeld = nullptr;
}

void TAbBufferedStream::Flush() {
  if (!FDirect && FBufferEnd > 0) FlushBuffer();
}

void TAbBufferedStream::FlushBuffer() {
  // From the buffer's start, also after a short write left the target further on.
  FStream.SetPosition(FBufferStart);
  FStream.WriteBuffer(Pending(), FBufferEnd);
  FBufferStart += FBufferEnd;
  FBufferEnd = 0;
  FHeld = nullptr;
}
