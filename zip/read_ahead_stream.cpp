#include "zip/read_ahead_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

TAbReadAheadStream::TAbReadAheadStream(TStream& Stream)
    : FStream(Stream), FBuffer(std::make_unique<uint8_t[]>(kBufferSize)) {
  FPosition = FStream.Position();
  FSize = FStream.Size();
}

int32_t TAbReadAheadStream::Read(void* Buffer, int32_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count && FPosition >= 0 && FPosition < FSize) {
    // A read that the buffer holds only in part refills it from where the read starts,
    // not from where the buffer ends: the record reader reads ahead and hands back what
    // a record leaves, and the next record must find those bytes still held.
    const int64_t want = std::min<int64_t>(Count - done, FSize - FPosition);
    if (FPosition < FBufferStart ||
        FPosition + std::min<int64_t>(want, kBufferSize) > FBufferStart + FBufferCount) {
      FBufferStart = FPosition;
      FBufferCount = 0;
      FStream.Seek(FPosition, soFromBeginning);
      const int32_t got = FStream.Read(FBuffer.get(), kBufferSize);
      if (got <= 0) break;
      FBufferCount = got;
    }
    const auto at = static_cast<int32_t>(FPosition - FBufferStart);
    const auto n = static_cast<int32_t>(std::min<int64_t>(want, FBufferCount - at));
    std::memcpy(out + done, FBuffer.get() + at, static_cast<size_t>(n));
    done += n;
    FPosition += n;
  }
  return done;
}

int32_t TAbReadAheadStream::Write(const void*, int32_t) {
  throw EWriteError();
}

int64_t TAbReadAheadStream::Seek(int64_t Offset, uint16_t Origin) {
  if (Origin == soFromCurrent)
    FPosition += Offset;
  else if (Origin == soFromEnd)
    FPosition = FSize + Offset;
  else
    FPosition = Offset;
  return FPosition;
}

void TAbReadAheadStream::SetSize(int64_t) {
  throw EWriteError();
}
