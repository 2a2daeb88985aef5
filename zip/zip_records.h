#pragma once
// The zip records as they lie in the file (zip application note, sections 4.3.7,
// 4.3.9, 4.3.12 and 4.3.16): little-endian, 32-bit sizes and offsets, 16-bit counts.
// One class per record; fields in file order. In memory sizes, offsets and counts are
// 64-bit, so nothing wraps; a write refuses a value its field cannot hold
// (EAbZipTooLarge) rather than write it cut.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object.h"
#include "support/byte_arena.h"
#include "zip/zip_format.h"

class TStream;

// Size of the read-ahead buffer a record is read through and of the buffer a record
// is written through.
constexpr int32_t Ab_ZipRecordBufferSize = 4096;

// What the local header and the central directory record share. Name and extra field
// are byte buffers, or absent; their length fields always say how many bytes are read
// and written. Not a TObject: a directory keeps one record per entry, and a table of
// virtual functions in each would be a tenth of it.
class TAbZipFileHeader {
 public:
  TAbZipFileHeader(const TAbZipFileHeader&) = delete;
  TAbZipFileHeader& operator=(const TAbZipFileHeader&) = delete;

  // The last read found the record's signature.
  bool IsValid() const { return FValid; }

  uint32_t ValidSignature() const {
    return FIsDirectoryRecord ? Ab_ZipCentralDirectorySignature : Ab_ZipLocalFileHeaderSignature;
  }
  uint16_t VersionNeededToExtract() const { return FVersionNeededToExtract; }
  void SetVersionNeededToExtract(uint16_t v) { FVersionNeededToExtract = v; }
  uint16_t GeneralPurposeBitFlag() const { return FGeneralPurposeBitFlag; }
  void SetGeneralPurposeBitFlag(uint16_t v) { FGeneralPurposeBitFlag = v; }
  uint16_t CompressionMethod() const { return FCompressionMethod; }
  void SetCompressionMethod(uint16_t v) { FCompressionMethod = v; }
  uint16_t LastModFileTime() const { return FLastModFileTime; }
  void SetLastModFileTime(uint16_t v) { FLastModFileTime = v; }
  uint16_t LastModFileDate() const { return FLastModFileDate; }
  void SetLastModFileDate(uint16_t v) { FLastModFileDate = v; }
  uint32_t CRC32() const { return FCRC32; }
  void SetCRC32(uint32_t v) { FCRC32 = v; }
  int64_t CompressedSize() const { return FCompressedSize; }
  void SetCompressedSize(int64_t v) { FCompressedSize = v; }
  int64_t UncompressedSize() const { return FUncompressedSize; }
  void SetUncompressedSize(int64_t v) { FUncompressedSize = v; }
  uint16_t FileNameLength() const { return FFileNameLength; }
  uint16_t ExtraFieldLength() const { return FExtraFieldLength; }
  // A read took at least one value from a zip64 extra field.
  bool HasZip64Values() const { return FHasZip64Values; }

  // The name bytes (FileNameLength of them), empty when absent.
  std::string FileName() const { return std::string(FileNameView()); }
  std::string_view FileNameView() const { return Part(0, FFileNameLength); }
  bool HasFileName() const { return FHasName; }
  std::string ExtraField() const { return std::string(ExtraFieldView()); }
  std::string_view ExtraFieldView() const { return Part(FFileNameLength, FExtraFieldLength); }
  bool HasExtraField() const { return FExtraFieldLength > 0; }

  // Replaces the name; a buffer is kept even for an empty name. Names longer than
  // 65535 bytes are cut, since the length field has 16 bits.
  void SetName(const std::string& Text);
  // Drops the name buffer; the length becomes 0.
  void RemoveName();
  // Replaces the extra field; an empty value removes it.
  void SetExtraData(const std::string& Bytes);

 protected:
  explicit TAbZipFileHeader(uint32_t ValidSignature)
      : FIsDirectoryRecord(ValidSignature == Ab_ZipCentralDirectorySignature) {}
  // Only the records themselves are destroyed, never through this class.
  ~TAbZipFileHeader();
  // After a read: the values whose fields hold the zip64 marker, from the zip64 extra
  // field (application note 4.5.3), which holds just those, in its order. A field
  // whose value the extra field lacks keeps its marker's value.
  void TakeZip64Values(int64_t* RelativeOffset, uint16_t* DiskNumberStart);

  size_t PartsSize() const { return size_t{FFileNameLength} + FExtraFieldLength + FFileCommentLength; }
  std::string_view Part(size_t At, size_t Length) const {
    return Length == 0 ? std::string_view() : std::string_view(FParts + At, Length);
  }
  // Replaces Length bytes of the parts at At with Bytes; returns the new length.
  uint16_t ReplacePart(size_t At, uint16_t Length, const std::string& Bytes);
  // Takes Bytes as the parts: into Arena when there is one (which outlives the
  // record), else into a block of the record's own.
  void TakeParts(const std::string& Bytes, TAbByteArena* Arena);

  // Takes the signature a read found.
  void TakeSignature(uint32_t Signature) { FValid = Signature == ValidSignature(); }

  // Ordered so that the fields pack: a directory holds one record per entry, so the
  // directory record's own fields live here too, unused in a local header; the
  // signature is kept as whether it was valid.
  uint32_t FCRC32 = 0;
  uint32_t FExternalFileAttributes = 0;
  uint16_t FVersionNeededToExtract = 0;
  uint16_t FGeneralPurposeBitFlag = 0;
  uint16_t FCompressionMethod = 0;
  uint16_t FLastModFileTime = 0;
  uint16_t FLastModFileDate = 0;
  uint16_t FFileNameLength = 0;
  uint16_t FExtraFieldLength = 0;
  uint16_t FFileCommentLength = 0;  // directory records only; 0 in a local header
  uint16_t FVersionMadeBy = 0;
  uint16_t FDiskNumberStart = 0;
  uint16_t FInternalFileAttributes = 0;
  bool FIsDirectoryRecord : 1;
  bool FValid : 1 = false;
  bool FHasName : 1 = false;
  bool FHasZip64Values : 1 = false;
  bool FOwnsParts : 1 = false;
  // Name, extra field and comment, one after the other, exactly as long as their
  // length fields say; null when all three are empty.
  const char* FParts = nullptr;
  int64_t FCompressedSize = 0;
  int64_t FUncompressedSize = 0;
  int64_t FRelativeOffset = 0;
};

// Local file header: 30 fixed bytes, then name and extra field; the entry's data
// follows directly.
class TAbZipLocalFileHeader : public TAbZipFileHeader {
 public:
  TAbZipLocalFileHeader() : TAbZipFileHeader(Ab_ZipLocalFileHeaderSignature) {}
  // Reads the whole record, then raises EAbZipInvalid when its signature is wrong.
  void ReadFromStream(TStream& Stream);
  void WriteToStream(TStream& Stream) const;
  // What the last read found where the signature stands.
  uint32_t Signature() const { return FSignature; }

 private:
  uint32_t FSignature = 0;
};

// Central directory file header: 46 fixed bytes, then name, extra field and comment.
class TAbZipDirectoryFileHeader : public TAbZipFileHeader {
 public:
  TAbZipDirectoryFileHeader() : TAbZipFileHeader(Ab_ZipCentralDirectorySignature) {}
  void ReadFromStream(TStream& Stream) { ReadFromStream(Stream, nullptr); }
  // The same, keeping name, extra field and comment in Arena, which outlives the record.
  void ReadFromStream(TStream& Stream, TAbByteArena* Arena);
  void WriteToStream(TStream& Stream) const;

  uint16_t VersionMadeBy() const { return FVersionMadeBy; }
  void SetVersionMadeBy(uint16_t v) { FVersionMadeBy = v; }
  uint16_t FileCommentLength() const { return FFileCommentLength; }
  uint16_t DiskNumberStart() const { return FDiskNumberStart; }
  void SetDiskNumberStart(uint16_t v) { FDiskNumberStart = v; }
  uint16_t InternalFileAttributes() const { return FInternalFileAttributes; }
  void SetInternalFileAttributes(uint16_t v) { FInternalFileAttributes = v; }
  uint32_t ExternalFileAttributes() const { return FExternalFileAttributes; }
  void SetExternalFileAttributes(uint32_t v) { FExternalFileAttributes = v; }
  int64_t RelativeOffset() const { return FRelativeOffset; }
  void SetRelativeOffset(int64_t v) { FRelativeOffset = v; }
  std::string FileComment() const {
    return std::string(Part(size_t{FFileNameLength} + FExtraFieldLength, FFileCommentLength));
  }
  bool HasFileComment() const { return FFileCommentLength > 0; }
  // Replaces the comment; an empty value removes it.
  void SetFileComment(const std::string& Text);
};

// End of central directory record: 22 fixed bytes, then the archive comment.
class TAbZipDirectoryFileFooter : public TObject {
 public:
  static constexpr uint32_t FValidSignature = Ab_ZipEndCentralDirectorySignature;

  bool IsValid() const { return FSignature == FValidSignature; }
  // With CutComment, a comment longer than the bytes left in the stream is cut to them
  // (CommentCut); without, it raises the read error as any record that ends early.
  void ReadFromStream(TStream& Stream, bool CutComment = false);
  bool CommentCut() const { return FCommentCut; }
  void WriteToStream(TStream& Stream) const;

  uint32_t Signature() const { return FSignature; }
  uint16_t DiskNumber() const { return FDiskNumber; }
  void SetDiskNumber(uint16_t v) { FDiskNumber = v; }
  uint16_t StartDiskNumber() const { return FStartDiskNumber; }
  void SetStartDiskNumber(uint16_t v) { FStartDiskNumber = v; }
  int64_t EntriesOnDisk() const { return FEntriesOnDisk; }
  void SetEntriesOnDisk(int64_t v) { FEntriesOnDisk = v; }
  int64_t TotalEntries() const { return FTotalEntries; }
  void SetTotalEntries(int64_t v) { FTotalEntries = v; }
  int64_t DirectorySize() const { return FDirectorySize; }
  void SetDirectorySize(int64_t v) { FDirectorySize = v; }
  int64_t DirectoryOffset() const { return FDirectoryOffset; }
  void SetDirectoryOffset(int64_t v) { FDirectoryOffset = v; }
  uint16_t ZipfileCommentLength() const { return FZipfileCommentLength; }
  // After a read the comment is present, also when it is empty.
  std::string ZipfileComment() const { return FZipfileComment.value_or(std::string()); }
  bool HasZipfileComment() const { return FZipfileComment.has_value(); }
  void SetZipfileComment(const std::string& Text);

 private:
  uint32_t FSignature = 0;
  uint16_t FDiskNumber = 0;
  uint16_t FStartDiskNumber = 0;
  int64_t FEntriesOnDisk = 0;
  int64_t FTotalEntries = 0;
  int64_t FDirectorySize = 0;
  int64_t FDirectoryOffset = 0;
  uint16_t FZipfileCommentLength = 0;
  bool FCommentCut = false;
  std::optional<std::string> FZipfileComment;
};

// Zip64 end of central directory record (application note 4.3.14): 56 fixed bytes,
// then an extensible data sector that is passed over. Only read.
class TAbZip64EndRecord : public TObject {
 public:
  static constexpr int64_t kFixedSize = 56;
  // Raises EAbZipInvalid when its signature is wrong.
  void ReadFromStream(TStream& Stream);

  uint32_t DiskNumber() const { return FDiskNumber; }
  uint32_t StartDiskNumber() const { return FStartDiskNumber; }
  uint64_t EntriesOnDisk() const { return FEntriesOnDisk; }
  uint64_t TotalEntries() const { return FTotalEntries; }
  uint64_t DirectorySize() const { return FDirectorySize; }
  uint64_t DirectoryOffset() const { return FDirectoryOffset; }

 private:
  uint32_t FDiskNumber = 0;
  uint32_t FStartDiskNumber = 0;
  uint64_t FEntriesOnDisk = 0;
  uint64_t FTotalEntries = 0;
  uint64_t FDirectorySize = 0;
  uint64_t FDirectoryOffset = 0;
};

// Zip64 end of central directory locator (application note 4.3.15): 20 bytes, just
// before the end record. Only read.
class TAbZip64Locator : public TObject {
 public:
  static constexpr int64_t kSize = 20;
  // Reads 20 bytes; IsValid says whether they are a locator.
  void ReadFromStream(TStream& Stream);

  bool IsValid() const { return FSignature == Ab_ZipZip64LocatorSignature; }
  uint32_t EndRecordDisk() const { return FEndRecordDisk; }
  uint64_t EndRecordOffset() const { return FEndRecordOffset; }
  uint32_t TotalDisks() const { return FTotalDisks; }

 private:
  uint32_t FSignature = 0;
  uint32_t FEndRecordDisk = 0;
  uint64_t FEndRecordOffset = 0;
  uint32_t FTotalDisks = 0;
};

// Data descriptor (12 bytes, written without the optional signature), after an
// entry's data when bit 3 of its flag is set. Only the writing side uses it.
class TAbZipDataDescriptor : public TObject {
 public:
  void WriteToStream(TStream& Stream) const;

  uint32_t CRC32() const { return FCRC32; }
  void SetCRC32(uint32_t v) { FCRC32 = v; }
  int64_t CompressedSize() const { return FCompressedSize; }
  void SetCompressedSize(int64_t v) { FCompressedSize = v; }
  int64_t UncompressedSize() const { return FUncompressedSize; }
  void SetUncompressedSize(int64_t v) { FUncompressedSize = v; }

 private:
  uint32_t FCRC32 = 0;
  int64_t FCompressedSize = 0;
  int64_t FUncompressedSize = 0;
};
