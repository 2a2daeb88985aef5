#include "support/files.h"
#include "platform/streams.h"

void TruncateFileStream(THandleStream& Stream, int64_t Position) {
  Stream.SetPosition(Position);
  // Nothing is reported: the caller checks the size it needs.
  static_cast<void>(plat::FileTruncate(Stream.Handle()));
}

uint32_t SetDiskLabel(const std::string& Label, char Drive) {
  // A FAT volume label holds 11 characters.
  return plat::SetVolumeLabel(std::string{Drive, ':', '\\'}, Label.substr(0, 11));
}

uint32_t SetFileDosDateTime(plat::THandle Handle, uint32_t Value) {
  return plat::SetLastWriteDosTime(Handle, Value);
}
