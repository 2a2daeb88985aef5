#include "zip/record_buffers.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/little_endian.h"

void TAbRecordReader::Read(void* Buffer, int32_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    if (FPos == FCount) {
      FPos = 0;
      FCount = FStream.Read(FBuf, Ab_ZipRecordBufferSize);
      if (FCount <= 0) {
        FCount = 0;
        throw EReadError();
      }
    }
    const int32_t n = std::min(Count, FCount - FPos);
    std::memcpy(out, FBuf + FPos, static_cast<size_t>(n));
    FPos += n;
    out += n;
    Count -= n;
  }
}

uint16_t TAbRecordReader::ReadWord() {
  uint8_t b[2];
  Read(b, 2);
  return GetLE16(b);
}

uint32_t TAbRecordReader::ReadLong() {
  uint8_t b[4];
  Read(b, 4);
  return GetLE32(b);
}

uint64_t TAbRecordReader::ReadQuad() {
  uint8_t b[8];
  Read(b, 8);
  return GetLE64(b);
}

std::string TAbRecordReader::ReadBytes(int32_t Count) {
  std::string s(static_cast<size_t>(Count), '\0');
  if (Count > 0) Read(s.data(), Count);
  return s;
}

void TAbRecordReader::Finish() {
  if (FCount - FPos > 0) FStream.Seek(-(FCount - FPos), soFromCurrent);
  FPos = FCount = 0;
}

void TAbRecordWriter::Write(const void* Buffer, size_t Count) {
  const auto* in = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const size_t n = std::min(Count, static_cast<size_t>(Ab_ZipRecordBufferSize) - FBuf.size());
    FBuf.insert(FBuf.end(), in, in + n);
    in += n;
    Count -= n;
    if (FBuf.size() == static_cast<size_t>(Ab_ZipRecordBufferSize)) Flush();
  }
}

void TAbRecordWriter::WriteWord(uint16_t Value) {
  uint8_t b[2];
  PutLE16(b, Value);
  Write(b, 2);
}

void TAbRecordWriter::WriteLong(uint32_t Value) {
  uint8_t b[4];
  PutLE32(b, Value);
  Write(b, 4);
}

void TAbRecordWriter::Flush() {
  if (FBuf.empty()) return;
  // Cleared first: a caller that catches the write error to change disks writes the
  // whole record again.
  std::vector<uint8_t> out;
  out.swap(FBuf);
  FStream.WriteBuffer(out.data(), static_cast<int32_t>(out.size()));
}
