#include "support/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

TAbBufferedStream::TAbBufferedStream(TStream& Stream, int32_t BufferSize)
    : FDirect(dynamic_cast<TMemoryStream*>(&Stream) != nullptr), FStream(Stream) {
  if (FDirect) return;
  FBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(BufferSize));  // zero-filled
  FBufferSize = BufferSize;
  FBufferStart = FStream.Position();
}

TAbBufferedStream::~TAbBufferedStream() {
  if (FDirect) return;
  try {
    if (FModified) FlushBuffer();
    FStream.SetPosition(FBufferStart + FBufferPos);
  } catch (...) {
    // Reached only while unwinding from another failure or when the caller chose not
    // to call Flush; the output is lost either way and the first error is the one
    // worth reporting.
  }
}

bool TAbBufferedStream::OutsideBuffer(int64_t P) const {
  const int64_t D = P - FBufferStart;
  return D < 0 || D > FBufferEnd;
}

int64_t TAbBufferedStream::Position() {
  if (FDirect) return FStream.Position();
  return FBufferStart + FBufferPos;
}

void TAbBufferedStream::Seek(int64_t Position) {
  if (FDirect) {
    FStream.SetPosition(Position);
  } else if (OutsideBuffer(Position)) {
    if (FModified) FlushBuffer();
    FStream.SetPosition(Position);
    FBufferPos = 0;
    FBufferEnd = 0;
    FBufferStart = Position;
  } else {
    FBufferPos = Position - FBufferStart;
  }
}

void TAbBufferedStream::Write(const void* Buffer, int32_t Count) {
  if (FDirect) {
    FStream.Write(Buffer, Count);
  } else {
    WriteToBuffer(static_cast<const uint8_t*>(Buffer), Count);
  }
}

void TAbBufferedStream::Read(void* Buffer, int32_t Count) {
  if (FDirect) {
    FStream.Read(Buffer, Count);
    return;
  }
  // A read running past the buffered bytes of a modified buffer first completes the
  // target, then reloads the buffer at the logical position.
  if (FModified && OutsideBuffer(FBufferStart + FBufferPos + Count)) {
    FlushBuffer();
    FillBuffer();
  }
  ReadFromBuffer(static_cast<uint8_t*>(Buffer), Count);
}

void TAbBufferedStream::Flush() {
  if (!FDirect && FModified) FlushBuffer();
}

void TAbBufferedStream::WriteToBuffer(const uint8_t* Source, int32_t Count) {
  while (Count > 0) {
    while (FBufferPos >= FBufferSize) FlushBuffer();
    const int32_t N = std::min(FBufferSize - FBufferPos, Count);
    std::memcpy(FBuffer.get() + FBufferPos, Source, static_cast<size_t>(N));
    FBufferPos += N;
    Source += N;
    Count -= N;
    FModified = true;
    if (FBufferPos > FBufferEnd) FBufferEnd = FBufferPos;
  }
}

void TAbBufferedStream::ReadFromBuffer(uint8_t* Destination, int32_t Count) {
  while (Count > 0) {
    while (FBufferPos >= FBufferEnd) FillBuffer();
    const int32_t N = std::min(FBufferEnd - FBufferPos, Count);
    std::memcpy(Destination, FBuffer.get() + FBufferPos, static_cast<size_t>(N));
    FBufferPos += N;
    Destination += N;
    Count -= N;
  }
}

void TAbBufferedStream::FillBuffer() {
  FBufferStart = FStream.Position();
  std::memset(FBuffer.get(), 0, static_cast<size_t>(FBufferSize));
  FBufferEnd = FStream.Read(FBuffer.get(), FBufferSize);
  if (FBufferEnd <= 0) {
    // Keep the logical position where it was: the target's position is it.
    FBufferEnd = 0;
    FBufferPos = 0;
    throw EReadError();
  }
  FBufferPos = 0;
}

void TAbBufferedStream::FlushBuffer() {
  FStream.SetPosition(FBufferStart);
  FStream.WriteBuffer(FBuffer.get(), FBufferEnd);
  FModified = false;
  FStream.SetPosition(FBufferStart + FBufferPos);
  FBufferPos = 0;
  FBufferEnd = 0;
  FBufferStart = FStream.Position();
}
