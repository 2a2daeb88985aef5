#pragma once
// One entry of a zip archive. Its central directory record is the only store of
// the entry's zip fields: sizes, name, method and flags are read through it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "platform/metadata.h"
#include "zip/zip_format.h"
#include "zip/zip_records.h"

class TStream;

class TAbZipItem : public TAbArchiveItem {
 public:
  TAbZipItem();
  ~TAbZipItem() override;

  // Items come from a pool of their size (a class derived from this one, larger, from
  // the heap): a directory makes one per entry.
  static void* operator new(size_t Size);
  static void operator delete(void* Block, size_t Size);

  // Fills the item from the central directory record at the stream's position; with
  // Arena (which outlives the item), its name, extra field and comment are kept there.
  void ReadDirectoryRecord(TStream& Stream, TAbByteArena* Arena = nullptr);
  // For the writing side: a local header made from the item's fields, the directory
  // record as it stands, and the 12-byte data descriptor.
  void WriteLocalHeader(TStream& Stream);
  void WriteDirectoryRecord(TStream& Stream);
  void WriteDataDescriptor(TStream& Stream);

  TAbZipDirectoryFileHeader& DirectoryRecord() { return FDirectoryRecord; }
  const TAbZipDirectoryFileHeader& DirectoryRecord() const { return FDirectoryRecord; }

  uint8_t Method() const { return static_cast<uint8_t>(FDirectoryRecord.CompressionMethod()); }
  void SetMethod(uint8_t Value) { FDirectoryRecord.SetCompressionMethod(Value); }
  uint16_t BitFlag() const { return FDirectoryRecord.GeneralPurposeBitFlag(); }
  void SetBitFlag(uint16_t Value) { FDirectoryRecord.SetGeneralPurposeBitFlag(Value); }
  uint32_t Crc() const { return FDirectoryRecord.CRC32(); }
  void SetCrc(uint32_t Value) { FDirectoryRecord.SetCRC32(Value); }
  uint16_t VersionNeeded() const { return FDirectoryRecord.VersionNeededToExtract(); }
  uint16_t DiskStart() const { return FDirectoryRecord.DiskNumberStart(); }
  void SetDiskStart(uint16_t Value) { FDirectoryRecord.SetDiskNumberStart(Value); }
  int64_t LocalHeaderPosition() const { return FDirectoryRecord.RelativeOffset(); }
  void SetLocalHeaderPosition(int64_t Value) { FDirectoryRecord.SetRelativeOffset(Value); }
  std::string ExtraData() const { return FDirectoryRecord.ExtraField(); }
  void SetExtraData(const std::string& Value) { FDirectoryRecord.SetExtraData(Value); }

  bool IsEncrypted() const { return (BitFlag() & Ab_ZipFlagEncrypted) != 0; }
  // Implode parameters from bits 1 and 2 of the flag (application note 4.4.4):
  // dictionary 1 = 4 KB, 2 = 8 KB; 2 or 3 Shannon-Fano trees; 0 for other methods.
  uint8_t ImplodeDictionary() const;
  uint8_t ImplodeTrees() const;

  // Kept in the directory record. A new DOS time replaces the UTC time below.
  void SetModTime(uint16_t Value) override;
  void SetModDate(uint16_t Value) override;

  // The modification time in UTC of the directory record's extended-timestamp or NTFS
  // extra field (see zip_extra.h); none when it records none, and the DOS time holds.
  // Read from the field when asked, so that the item keeps no copy.
  std::optional<plat::TUtcTime> ModTimeUtc() const;
  // The time an extraction gives the entry, once it has read the extra field of its
  // local header: that field's, which UnZip restores, else ModTimeUtc(). The item
  // itself does not change, so readers on several threads may share it.
  std::optional<plat::TUtcTime> ModTimeUtcWithLocal(const std::string& LocalExtra) const;

  // The system that made the entry: the high byte of "version made by".
  uint8_t HostSystem() const { return static_cast<uint8_t>(FDirectoryRecord.VersionMadeBy() >> 8); }
  // The st_mode (type and permission bits) of an entry made on Unix: the high 16 bits
  // of its external attributes; none for other systems, or when they are 0.
  std::optional<uint32_t> UnixMode() const;
  // A folder entry: its name ends with a slash (or a backslash, as some DOS tools wrote).
  bool IsFolder() const;
  // An entry made on Unix whose mode is a symbolic link's; its data are the target.
  bool IsSymbolicLink() const;

  // The sizes live in the directory record, the name's bytes too; StoredName() is
  // the name as UTF-8, decoded once when the record is read and kept apart only where
  // it differs from the bytes. LocalPath() is the name with backslashes until one is
  // set.

  int64_t GetCompressedSize() const override;
  std::string GetStoredName() const override;
  int64_t GetUncompressedSize() const override;
  void SetCompressedSize(int64_t Value) override;
  void SetStoredName(const std::string& Value) override;
  void SetUncompressedSize(int64_t Value) override;

 protected:
  std::string GetLocalPath() const override;
  uint16_t GetModTime() const override { return FDirectoryRecord.LastModFileTime(); }
  uint16_t GetModDate() const override { return FDirectoryRecord.LastModFileDate(); }

 private:
  // Sets the name as text: kept in the base's fields only where it is not the
  // record's bytes (a name decoded from a code page, or longer than its field).
  void KeepName(std::string Name);

  // One item per entry of the directory, so what is here is kept lean: the record
  // itself. Nothing here changes once the directory is loaded.
  bool FDosTimeSet = false;  // a DOS time set since the read replaces the extra field's
  TAbZipDirectoryFileHeader FDirectoryRecord;
};

// A directory makes one item per entry: this much, with the list's pointer and the
// name, is what an entry costs while the archive is open.
static_assert(sizeof(void*) != 8 || sizeof(TAbZipItem) <= 88);
