#pragma once
// The framework's streams: an abstract TStream with four virtual operations and
// the helpers built on them, a stream over an operating-system handle, file
// streams with the framework's open modes, and a growable memory stream.
//
// Positions and sizes are 64-bit here; the engine's zip fields stay 32-bit.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/object.h"

// Seek origins.
constexpr uint16_t soFromBeginning = 0;
constexpr uint16_t soFromCurrent = 1;
constexpr uint16_t soFromEnd = 2;

// File modes (the framework's values). A mode is an access value or'ed with a share value,
// or fmCreate alone. On Windows, no share value (0, as in plain fmOpenRead) lets others
// read the file but not write it, and fmCreate lets others read; share values mean
// nothing on POSIX.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFFFF;  // create or truncate, read and write

class TStream : public TObject {
 public:
  // Reads up to Count bytes; returns how many were read (0 at the end).
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  // Writes up to Count bytes; returns how many were written (less when the medium is full).
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // Moves to Offset from Origin (soFrom*); returns the new position.
  virtual int64_t Seek(int64_t Offset, uint16_t Origin) = 0;
  virtual void SetSize(int64_t NewSize) = 0;

  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, soFromBeginning); }
  // Default: seeks to the end and back.
  virtual int64_t Size();

  // Raise EReadError / EWriteError unless all Count bytes are transferred.
  void ReadBuffer(void* Buffer, int32_t Count);
  void WriteBuffer(const void* Buffer, int32_t Count);

  // Copies Count bytes from Source's position; Count 0 copies the whole of Source
  // from its first byte. Raises like ReadBuffer/WriteBuffer. Returns the bytes copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A stream over an open operating-system file handle, which it does not own.
//
// It remembers the handle's position once a seek has reported it, and moves it by
// what each read and write transfers, so that asking for the position or seeking to
// where the handle already is costs no system call (the engine does both several
// times per file). A failed call forgets the position, and so does a handle that
// cannot seek; the system is asked again then. Whoever moves the handle itself while
// the stream remembers a position must not use the stream afterwards.
class THandleStream : public TStream {
 public:
  explicit THandleStream(plat::THandle AHandle) : FHandle(AHandle) {}
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, uint16_t Origin) override;
  // Seeks to NewSize and ends the file there; raises EWriteError when the system refuses.
  void SetSize(int64_t NewSize) override;
  // Once the position is known (the handle seeks), the system's length in one call
  // instead of two seeks; TStream's way otherwise.
  int64_t Size() override;
  plat::THandle Handle() const { return FHandle; }

 protected:
  // For a handle known to stand at KnownPosition.
  THandleStream(plat::THandle AHandle, int64_t KnownPosition)
      : FHandle(AHandle), FKnownPosition(KnownPosition) {}

  plat::THandle FHandle;

 private:
  void Moved(int32_t Transferred);

  int64_t FKnownPosition = -1;  // the handle's position, -1 while unknown
};

// A file stream. Mode fmCreate creates (or empties) the file, raising EFCreateError
// when it cannot; any other mode opens an existing file, raising EFOpenError.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::string& AFileName, uint16_t Mode);
  // Takes over a handle just opened on AFileName, still at its first byte
  // (plat::CreateTempFile's), and closes it.
  TFileStream(plat::THandle AHandle, const std::string& AFileName);
  ~TFileStream() override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

// A stream held in one growable block of memory.
class TMemoryStream : public TStream {
 public:
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, uint16_t Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }

  uint8_t* Memory() { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }
  void Clear();
  // Replaces the contents with the whole of Stream (from its first byte); position 0.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};
