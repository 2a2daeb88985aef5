#include "zip/zip_item.h"

#include <algorithm>

#include "support/paths.h"
#include "zip/traditional_decryption.h"
#include "zip/zip_extra.h"
#include "zip/zip_format.h"
#include "zip/zip_names.h"

TAbZipItem::TAbZipItem() : FDirectoryRecord(std::make_unique<TAbZipDirectoryFileHeader>()) {}

TAbZipItem::~TAbZipItem() = default;

void TAbZipItem::SetDecoder(std::unique_ptr<TAbZDecoder> Value) {
  FDecoder = std::move(Value);
}

uint8_t TAbZipItem::ImplodeDictionary() const {
  if (Method() != Ab_ZipMethodImploded) return 0;
  return (BitFlag() & Ab_ZipFlagImplode8KDictionary) ? 2 : 1;
}

uint8_t TAbZipItem::ImplodeTrees() const {
  if (Method() != Ab_ZipMethodImploded) return 0;
  return (BitFlag() & Ab_ZipFlagImplode3Trees) ? 3 : 2;
}

void TAbZipItem::SetModTime(uint16_t Value) {
  TAbArchiveItem::SetModTime(Value);
  FDirectoryRecord->SetLastModFileTime(Value);
  FModTimeUtc.reset();
}

void TAbZipItem::SetModDate(uint16_t Value) {
  TAbArchiveItem::SetModDate(Value);
  FDirectoryRecord->SetLastModFileDate(Value);
  FModTimeUtc.reset();
}

void TAbZipItem::ReadLocalExtraField(const std::string& Extra) {
  if (auto time = ExtraModificationTime(Extra, ModDate())) FModTimeUtc = time;
}

std::optional<uint32_t> TAbZipItem::UnixMode() const {
  const uint32_t mode = FDirectoryRecord->ExternalFileAttributes() >> 16;
  if (HostSystem() != Ab_ZipHostUnix || mode == 0) return std::nullopt;
  return mode;
}

bool TAbZipItem::IsFolder() const {
  return !FName.empty() && (FName.back() == '/' || FName.back() == '\\');
}

bool TAbZipItem::IsSymbolicLink() const {
  const std::optional<uint32_t> mode = UnixMode();
  return mode && (*mode & Ab_UnixFileTypeMask) == Ab_UnixSymbolicLink && !IsFolder();
}

int32_t TAbZipItem::GetCompressedSize() const {
  return FDirectoryRecord->CompressedSize();
}

// The name as text; the record keeps the bytes it was read with.
std::string TAbZipItem::GetStoredName() const {
  return FName;
}

int32_t TAbZipItem::GetUncompressedSize() const {
  return FDirectoryRecord->UncompressedSize();
}

void TAbZipItem::SetCompressedSize(int32_t Value) {
  TAbArchiveItem::SetCompressedSize(Value);
  FDirectoryRecord->SetCompressedSize(Value);
}

// A name given by the program is UTF-8 and stored so; bit 11 says so to every reader
// when it is more than ASCII.
void TAbZipItem::SetStoredName(const std::string& Value) {
  TAbArchiveItem::SetStoredName(Value);
  FName = Value;
  if (Value.empty())
    FDirectoryRecord->RemoveName();
  else
    FDirectoryRecord->SetName(Value);
  if (std::any_of(Value.begin(), Value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    SetBitFlag(BitFlag() | Ab_ZipFlagUtf8Name);
}

void TAbZipItem::SetUncompressedSize(int32_t Value) {
  TAbArchiveItem::SetUncompressedSize(Value);
  FDirectoryRecord->SetUncompressedSize(Value);
}

void TAbZipItem::ReadDirectoryRecord(TStream& Stream) {
  FDirectoryRecord->ReadFromStream(Stream);
  FName = DecodeStoredName(FDirectoryRecord->FileName(), BitFlag(), FDirectoryRecord->ExtraField(),
                           LegacyNameCodePage());
  TAbArchiveItem::SetStoredName(FName);
  TAbArchiveItem::SetModTime(FDirectoryRecord->LastModFileTime());
  TAbArchiveItem::SetModDate(FDirectoryRecord->LastModFileDate());
  FModTimeUtc = ExtraModificationTime(FDirectoryRecord->ExtraField(), ModDate());
  std::string local = FName;
  SlashesToBackslashes(local);
  SetLocalPath(local);
  SetPendingAction(paUnchanged);
}

void TAbZipItem::WriteLocalHeader(TStream& Stream) {
  TAbZipLocalFileHeader header;
  header.SetVersionNeededToExtract(VersionNeeded());
  header.SetGeneralPurposeBitFlag(BitFlag());
  header.SetCompressionMethod(Method());
  header.SetLastModFileTime(ModTime());
  header.SetLastModFileDate(ModDate());
  header.SetCRC32(Crc());
  header.SetCompressedSize(CompressedSize());
  header.SetUncompressedSize(UncompressedSize());
  // The bytes as read (or as set), never the decoded text.
  const std::string name = FDirectoryRecord->FileName();
  if (!name.empty()) header.SetName(name);
  const std::string extra = ExtraData();
  if (!extra.empty()) header.SetExtraData(extra);
  header.WriteToStream(Stream);
}

void TAbZipItem::WriteDirectoryRecord(TStream& Stream) {
  FDirectoryRecord->WriteToStream(Stream);
}

void TAbZipItem::WriteDataDescriptor(TStream& Stream) {
  TAbZipDataDescriptor descriptor;
  descriptor.SetCRC32(Crc());
  descriptor.SetCompressedSize(CompressedSize());
  descriptor.SetUncompressedSize(UncompressedSize());
  descriptor.WriteToStream(Stream);
}
