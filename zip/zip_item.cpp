/*
 * Reads, changes and writes one zip entry, with nearly all its state held in the central directory
 * record. Reading fills that record first, then decodes its raw name bytes to UTF-8 and keeps the
 * text apart only if it differs. Getters prefer such kept text and otherwise fall back on the
 * record. The write calls copy the record's values as they stand, so sizes, checksum and flags
 * must be final before the header or descriptor that carries them is written.
 */
#include "zip/zip_item.h"

#include <algorithm>

#include "support/block_pool.h"
#include "support/paths.h"
#include "zip/zip_extra.h"
#include "zip/zip_format.h"
#include "zip/zip_names.h"

namespace {

// Never destroyed: items may outlive static objects' destruction at exit.
TAbBlockPool& ItemPool() {
  static TAbBlockPool* pool = new TAbBlockPool(sizeof(TAbZipItem), alignof(TAbZipItem));
  return *pool;
}

}  // namespace

void* TAbZipItem::operator new(size_t Size) {
  return Size == sizeof(TAbZipItem) ? ItemPool().Take() : ::operator new(Size);
}

// The virtual destructor makes Size that of the object's real class, so this test sends a block
// back to the source operator new took it from.
void TAbZipItem::operator delete(void* Block, size_t Size) {
  if (Size == sizeof(TAbZipItem))
    ItemPool().Give(Block);
  else
    ::operator delete(Block);
}

TAbZipItem::TAbZipItem() = default;

TAbZipItem::~TAbZipItem() = default;

// With method imploded, a flag of 6 (bits 1 and 2) gives 2 here and 3 from ImplodeTrees; a flag of
// 0 gives 1 and 2.
uint8_t TAbZipItem::ImplodeDictionary() const {
  if (Method() != Ab_ZipMethodImploded) return 0;
  return (BitFlag() & Ab_ZipFlagImplode8KDictionary) ? 2 : 1;
}

uint8_t TAbZipItem::ImplodeTrees() const {
  if (Method() != Ab_ZipMethodImploded) return 0;
  return (BitFlag() & Ab_ZipFlagImplode3Trees) ? 3 : 2;
}

// Even an unchanged value counts as set: ModTimeUtc() then returns none until the next
// ReadDirectoryRecord.
void TAbZipItem::SetModTime(uint16_t Value) {
  FDirectoryRecord.SetLastModFileTime(Value);
  FDosTimeSet = true;
}

void TAbZipItem::SetModDate(uint16_t Value) {
  FDirectoryRecord.SetLastModFileDate(Value);
  FDosTimeSet = true;
}

std::optional<plat::TUtcTime> TAbZipItem::ModTimeUtc() const {
  if (FDosTimeSet) return std::nullopt;
  return ExtraModificationTime(FDirectoryRecord.ExtraFieldView(), ModDate());
}

std::optional<plat::TUtcTime> TAbZipItem::ModTimeUtcWithLocal(const std::string& LocalExtra) const {
  if (auto time = ExtraModificationTime(LocalExtra, ModDate())) return time;
  return ModTimeUtc();
}

// Attributes of 0xA1FF0000 give 0xA1FF, octal 120777: a symbolic link with all permissions.
std::optional<uint32_t> TAbZipItem::UnixMode() const {
  const uint32_t mode = FDirectoryRecord.ExternalFileAttributes() >> 16;
  if (HostSystem() != Ab_ZipHostUnix || mode == 0) return std::nullopt;
  return mode;
}

bool TAbZipItem::IsFolder() const {
  const std::string name = GetStoredName();
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// A trailing slash outweighs the mode, so an entry is never both folder and link.
bool TAbZipItem::IsSymbolicLink() const {
  const std::optional<uint32_t> mode = UnixMode();
  return mode && (*mode & Ab_UnixFileTypeMask) == Ab_UnixSymbolicLink && !IsFolder();
}

int64_t TAbZipItem::GetCompressedSize() const {
  return FDirectoryRecord.CompressedSize();
}

// The name as text; the record keeps the bytes it was read with.
std::string TAbZipItem::GetStoredName() const {
  if (const TFields* fields = FieldsIfSet(); fields && fields->HasStoredName) return fields->StoredName;
  return FDirectoryRecord.FileName();
}

// Compares with the record's bytes, so the record must hold its new name before this is called. A
// code page 437 byte 0x82 decodes to C3 A9, differs and is kept; plain ASCII matches, and any
// older text is dropped.
void TAbZipItem::KeepName(std::string Name) {
  if (Name != FDirectoryRecord.FileName()) {
    Fields().StoredName = std::move(Name);
    Fields().HasStoredName = true;
  } else if (FFields) {
    FFields->StoredName.clear();
    FFields->HasStoredName = false;
  }
}

std::string TAbZipItem::GetLocalPath() const {
  if (const TFields* fields = FieldsIfSet(); fields && fields->HasLocalPath) return fields->LocalPath;
  std::string local = GetStoredName();
  SlashesToBackslashes(local);
  return local;
}

int64_t TAbZipItem::GetUncompressedSize() const {
  return FDirectoryRecord.UncompressedSize();
}

void TAbZipItem::SetCompressedSize(int64_t Value) {
  FDirectoryRecord.SetCompressedSize(Value);
}

// A name given by the program is UTF-8 and stored so; bit 11 says so to every reader
// when it is more than ASCII.
void TAbZipItem::SetStoredName(const std::string& Value) {
  // RemoveName leaves the record without a name, where SetName would mark an empty one as present.
  // For 70000 bytes the record takes 65535, and KeepName sees the difference and holds all of
  // them.
  if (Value.empty())
    FDirectoryRecord.RemoveName();
  else
    FDirectoryRecord.SetName(Value);
  // A name longer than the record's field holds stays whole.
  KeepName(Value);
  // The cast matters where char is signed: byte 0xC3 would be negative and fail the comparison.
  if (std::any_of(Value.begin(), Value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    SetBitFlag(BitFlag() | Ab_ZipFlagUtf8Name);
}

void TAbZipItem::SetUncompressedSize(int64_t Value) {
  FDirectoryRecord.SetUncompressedSize(Value);
}

void TAbZipItem::ReadDirectoryRecord(TStream& Stream, TAbByteArena* Arena) {
  FDirectoryRecord.ReadFromStream(Stream, Arena);
  // Decoding needs the flag, extra field and host system of the record just read, so it cannot
  // come earlier.
  std::string name = DecodeStoredName(FDirectoryRecord.FileName(), BitFlag(), FDirectoryRecord.ExtraField(),
                                      LegacyNameCodePage(), HostSystem() == Ab_ZipHostUnix);
  KeepName(std::move(name));
  // A DOS time set on the previous contents would otherwise hide the new record's UTC time.
  FDosTimeSet = false;
  if (FFields) FFields->HasLocalPath = false;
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
  const std::string name = FDirectoryRecord.FileName();
  if (!name.empty()) header.SetName(name);
  const std::string extra = ExtraData();
  if (!extra.empty()) header.SetExtraData(extra);
  header.WriteToStream(Stream);
}

void TAbZipItem::WriteDirectoryRecord(TStream& Stream) {
  FDirectoryRecord.WriteToStream(Stream);
}

// Throws EAbZipTooLarge when either size exceeds 0xFFFFFFFF, as WriteLocalHeader does.
void TAbZipItem::WriteDataDescriptor(TStream& Stream) {
  TAbZipDataDescriptor descriptor;
  descriptor.SetCRC32(Crc());
  descriptor.SetCompressedSize(CompressedSize());
  descriptor.SetUncompressedSize(UncompressedSize());
  descriptor.WriteToStream(Stream);
}
