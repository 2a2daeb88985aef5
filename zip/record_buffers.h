#pragma once
// The buffers a zip record is read and written through. A record is read through
// a 4096-byte read-ahead window over the stream, which is handed back on Finish so
// the stream stands right after the record; a record is written into a 4096-byte
// buffer that goes to the stream in one write when the record is complete.

#include <cstdint>
#include <string>
#include <vector>

#include "zip/zip_records.h"

class TStream;

class TAbRecordReader {
 public:
  explicit TAbRecordReader(TStream& Stream) : FStream(Stream) {}
  TAbRecordReader(const TAbRecordReader&) = delete;
  TAbRecordReader& operator=(const TAbRecordReader&) = delete;

  // Each raises EReadError when the stream ends first.
  void Read(void* Buffer, int32_t Count);
  uint16_t ReadWord();
  uint32_t ReadLong();
  uint64_t ReadQuad();
  std::string ReadBytes(int32_t Count);
  // Moves the stream back over the bytes read ahead but not taken. After a failed
  // read the stream is left where the failure found it.
  void Finish();

 private:
  TStream& FStream;
  uint8_t FBuf[Ab_ZipRecordBufferSize];
  int32_t FPos = 0;
  int32_t FCount = 0;
};

class TAbRecordWriter {
 public:
  explicit TAbRecordWriter(TStream& Stream) : FStream(Stream) { FBuf.reserve(Ab_ZipRecordBufferSize); }
  void Write(const void* Buffer, size_t Count);
  void WriteWord(uint16_t Value);
  void WriteLong(uint32_t Value);
  // Writes what is held; a short write raises EWriteError. Also called whenever the
  // buffer fills, for records with long variable parts.
  void Flush();

 private:
  TStream& FStream;
  std::vector<uint8_t> FBuf;
};
