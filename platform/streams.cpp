#include "platform/streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/exceptions.h"

namespace {
// The framework copies through a buffer of this size.
constexpr int32_t kCopyBufferSize = 0xF000;
// Whole-stream transfers go in pieces that fit the 32-bit counts of Read and Write.
constexpr int64_t kChunk = 1 << 30;
}  // namespace

int64_t TStream::Size() {
  const int64_t pos = Seek(0, soFromCurrent);
  const int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError();
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  const int64_t result = Count;
  std::vector<uint8_t> buffer(
      static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Count, 1), kCopyBufferSize)));
  while (Count > 0) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(Count, kCopyBufferSize));
    Source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    Count -= n;
  }
  return result;
}

// THandleStream -------------------------------------------------------------

void THandleStream::Moved(int32_t Transferred) {
  // A failed transfer may have moved the handle by an unreported amount.
  if (Transferred < 0)
    FKnownPosition = -1;
  else if (FKnownPosition >= 0)
    FKnownPosition += Transferred;
}

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  const int32_t n = plat::FileRead(FHandle, Buffer, Count);
  Moved(n);
  return n < 0 ? 0 : n;
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  const int32_t n = plat::FileWrite(FHandle, Buffer, Count);
  Moved(n);
  return n < 0 ? 0 : n;
}

int64_t THandleStream::Seek(int64_t Offset, uint16_t Origin) {
  if (FKnownPosition >= 0 &&
      ((Origin == soFromCurrent && Offset == 0) || (Origin == soFromBeginning && Offset == FKnownPosition)))
    return FKnownPosition;
  // From a known position a move is made from the beginning: under Wine a move from
  // the current position asks for it first, a second call.
  if (FKnownPosition >= 0 && Origin == soFromCurrent && Offset >= -FKnownPosition &&
      Offset <= INT64_MAX - FKnownPosition) {
    Offset += FKnownPosition;
    Origin = soFromBeginning;
  }
  FKnownPosition = plat::FileSeek(FHandle, Offset, Origin);  // -1 on failure
  return FKnownPosition;
}

int64_t THandleStream::Size() {
  if (FKnownPosition >= 0) {
    const int64_t size = plat::FileSize(FHandle);
    if (size >= 0) return size;
  }
  return TStream::Size();
}

void THandleStream::SetSize(int64_t NewSize) {
  if (Seek(NewSize, soFromBeginning) != NewSize || !plat::FileTruncate(FHandle)) throw EWriteError();
}

// TFileStream ---------------------------------------------------------------

TFileStream::TFileStream(const std::string& AFileName, uint16_t Mode)
    : THandleStream(plat::kInvalidHandle), FFileName(AFileName) {
  if (Mode == fmCreate) {
    FHandle = plat::FileCreate(AFileName);
    if (FHandle == plat::kInvalidHandle) throw EFCreateError(AFileName);
  } else {
    FHandle = plat::FileOpen(AFileName, Mode);
    if (FHandle == plat::kInvalidHandle) throw EFOpenError(AFileName);
  }
}

TFileStream::TFileStream(plat::THandle AHandle, const std::string& AFileName)
    : THandleStream(AHandle, 0), FFileName(AFileName) {}

TFileStream::~TFileStream() {
  if (FHandle != plat::kInvalidHandle) plat::FileClose(FHandle);
}

// TMemoryStream -------------------------------------------------------------

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  const int64_t available = Size() - FPosition;
  if (available <= 0) return 0;
  const auto n = static_cast<int32_t>(std::min<int64_t>(available, Count));
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  const int64_t end = FPosition + Count;
  // Writing past the end grows the block; a gap left by a seek beyond the end reads as zeros.
  if (end > Size()) FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, uint16_t Origin) {
  switch (Origin) {
    case soFromBeginning:
      FPosition = Offset;
      break;
    case soFromCurrent:
      FPosition += Offset;
      break;
    case soFromEnd:
      FPosition = Size() + Offset;
      break;
    default:
      break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
  if (FPosition > Size()) FPosition = Size();
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const int64_t size = Stream.Size();
  SetSize(size);
  for (int64_t done = 0; done < size;) {
    const auto n = static_cast<int32_t>(std::min(size - done, kChunk));
    Stream.ReadBuffer(FData.data() + done, n);
    done += n;
  }
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Stream) {
  const int64_t size = Size();
  for (int64_t done = 0; done < size;) {
    const auto n = static_cast<int32_t>(std::min(size - done, kChunk));
    Stream.WriteBuffer(FData.data() + done, n);
    done += n;
  }
}
