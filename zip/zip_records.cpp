#include "zip/zip_records.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/streams.h"
#include "support/exceptions.h"
#include "zip/record_buffers.h"

namespace {

// Reads Length bytes into a buffer of its own: the name and extra field are always
// (name) or only when not empty (extra field, comments) given one.
std::optional<std::string> ReadPart(TAbRecordReader& In, uint16_t Length, bool Always) {
  if (Length == 0 && !Always) return std::nullopt;
  return In.ReadBytes(Length);
}

// Writes exactly Length bytes of Part; a missing or short buffer is padded with
// zeros so the record stays as long as its length fields say.
void WritePart(TAbRecordWriter& Out, const std::optional<std::string>& Part, uint16_t Length) {
  // The resize works on a copy, so the caller's buffer stays as it was; a buffer longer than
  // Length is cut to it.
  std::string bytes = Part.value_or(std::string());
  bytes.resize(Length, '\0');
  Out.Write(bytes.data(), bytes.size());
}

// A value for a field of 32 (or 16) bits; What names it in the refusal.
uint32_t Field32(int64_t Value, const char* What) {
  // Without the check the cast would wrap: 4294967296 would be written as 0 and -1 as 4294967295.
  if (Value < 0 || Value > 0xFFFFFFFF) throw EAbZipTooLarge(What);
  return static_cast<uint32_t>(Value);
}
uint16_t Field16(int64_t Value, const char* What) {
  // Counts are 64-bit in memory; 65536 entries would otherwise be written as 0.
  if (Value < 0 || Value > 0xFFFF) throw EAbZipTooLarge(What);
  return static_cast<uint16_t>(Value);
}

uint16_t CutLength(const std::string& Text) {
  // Clamping comes before the cast: 70000 bytes give 65535, where a bare cast would give 4464.
  return static_cast<uint16_t>(std::min<size_t>(Text.size(), 0xFFFF));
}

}  // namespace

TAbZipFileHeader::~TAbZipFileHeader() {
  if (FOwnsParts) delete[] FParts;
}

void TAbZipFileHeader::TakeParts(const std::string& Bytes, TAbByteArena* Arena) {
  if (FOwnsParts) delete[] FParts;
  FParts = nullptr;
  FOwnsParts = false;
  if (Bytes.empty()) return;
  if (Arena) {
    FParts = Arena->Keep(Bytes.data(), Bytes.size());
    return;
  }
  char* own = new char[Bytes.size()];
  std::memcpy(own, Bytes.data(), Bytes.size());
  FParts = own;
  FOwnsParts = true;
}

void TAbZipFileHeader::TakeZip64Values(int64_t* RelativeOffset, uint16_t* DiskNumberStart) {
  FHasZip64Values = false;
  const bool size = FUncompressedSize == Ab_ZipZip64Marker32;
  const bool compressed = FCompressedSize == Ab_ZipZip64Marker32;
  const bool offset = RelativeOffset && *RelativeOffset == Ab_ZipZip64Marker32;
  const bool disk = DiskNumberStart && *DiskNumberStart == Ab_ZipZip64Marker16;
  if (!(size || compressed || offset || disk) || FExtraFieldLength == 0) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(FParts + FFileNameLength);
  const size_t extraSize = FExtraFieldLength;
  for (size_t at = 0; at + 4 <= extraSize;) {
    const uint16_t id = GetLE16(bytes + at);
    const size_t length = GetLE16(bytes + at + 2);
    at += 4;
    if (length > extraSize - at) return;
    if (id != Ab_ZipExtraZip64) {
      at += length;
      continue;
    }
    // Each value is taken only while the field still holds it: a short field gives
    // the values it has and leaves the rest at their markers.
    TLittleEndianCursor in(std::span<const uint8_t>(bytes + at, length));
    const auto take = [&](bool Wanted, int64_t& Value) {
      if (!Wanted) return;
      const uint64_t v = in.Quad();
      // A value past 63 bits describes no file; it stays at the marker.
      if (!in.Short() && v <= static_cast<uint64_t>(INT64_MAX)) {
        Value = static_cast<int64_t>(v);
        FHasZip64Values = true;
      }
    };
    take(size, FUncompressedSize);
    take(compressed, FCompressedSize);
    if (offset) take(true, *RelativeOffset);
    if (disk) {
      const uint32_t v = in.Long();
      // The engine counts disks in 16 bits; a disk past them is one no set here has.
      if (!in.Short() && v < Ab_ZipZip64Marker16) {
        *DiskNumberStart = static_cast<uint16_t>(v);
        FHasZip64Values = true;
      }
    }
    return;
  }
}

// The length fields are set by the caller, so the new parts are taken whole here.
uint16_t TAbZipFileHeader::ReplacePart(size_t At, uint16_t Length, const std::string& Bytes) {
  const uint16_t length = CutLength(Bytes);
  std::string parts(Part(0, PartsSize()));
  parts.replace(At, Length, Bytes, 0, length);
  TakeParts(parts, nullptr);
  return length;
}

void TAbZipFileHeader::RemoveName() {
  std::string parts(Part(0, PartsSize()));
  parts.erase(0, FFileNameLength);
  TakeParts(parts, nullptr);
  FFileNameLength = 0;
  FHasName = false;
}

void TAbZipFileHeader::SetName(const std::string& Text) {
  FFileNameLength = ReplacePart(0, FFileNameLength, Text);
  FHasName = true;
}

void TAbZipFileHeader::SetExtraData(const std::string& Bytes) {
  // The extra field starts where the name ends, so this relies on FFileNameLength being current; a
  // comment behind it is kept.
  FExtraFieldLength = ReplacePart(FFileNameLength, FExtraFieldLength, Bytes);
}

// Application note 4.3.7.
void TAbZipLocalFileHeader::ReadFromStream(TStream& Stream) {
  TAbRecordReader in(Stream);
  FSignature = in.ReadLong();
  TakeSignature(FSignature);
  FVersionNeededToExtract = in.ReadWord();
  FGeneralPurposeBitFlag = in.ReadWord();
  FCompressionMethod = in.ReadWord();
  FLastModFileTime = in.ReadWord();
  FLastModFileDate = in.ReadWord();
  FCRC32 = in.ReadLong();
  FCompressedSize = in.ReadLong();
  FUncompressedSize = in.ReadLong();
  // The lengths change with the bytes they measure, so a read that fails between them
  // leaves the record as it was.
  const uint16_t nameLength = in.ReadWord();
  const uint16_t extraLength = in.ReadWord();
  TakeParts(in.ReadBytes(int32_t{nameLength} + extraLength), nullptr);
  FFileNameLength = nameLength;
  FExtraFieldLength = extraLength;
  FFileCommentLength = 0;
  FHasName = true;
  in.Finish();
  if (!IsValid()) throw EAbZipInvalid();
  TakeZip64Values(nullptr, nullptr);
}

void TAbZipLocalFileHeader::WriteToStream(TStream& Stream) const {
  TAbRecordWriter out(Stream);
  out.WriteLong(ValidSignature());
  out.WriteWord(FVersionNeededToExtract);
  out.WriteWord(FGeneralPurposeBitFlag);
  out.WriteWord(FCompressionMethod);
  out.WriteWord(FLastModFileTime);
  out.WriteWord(FLastModFileDate);
  out.WriteLong(FCRC32);
  out.WriteLong(Field32(FCompressedSize, "an entry's compressed size"));
  out.WriteLong(Field32(FUncompressedSize, "an entry's size"));
  out.WriteWord(FFileNameLength);
  out.WriteWord(FExtraFieldLength);
  out.Write(FParts, size_t{FFileNameLength} + FExtraFieldLength);
  out.Flush();
}

// Application note 4.3.12.
void TAbZipDirectoryFileHeader::ReadFromStream(TStream& Stream, TAbByteArena* Arena) {
  TAbRecordReader in(Stream);
  TakeSignature(in.ReadLong());
  FVersionMadeBy = in.ReadWord();
  FVersionNeededToExtract = in.ReadWord();
  FGeneralPurposeBitFlag = in.ReadWord();
  FCompressionMethod = in.ReadWord();
  FLastModFileTime = in.ReadWord();
  FLastModFileDate = in.ReadWord();
  FCRC32 = in.ReadLong();
  FCompressedSize = in.ReadLong();
  FUncompressedSize = in.ReadLong();
  const uint16_t nameLength = in.ReadWord();
  const uint16_t extraLength = in.ReadWord();
  const uint16_t commentLength = in.ReadWord();
  FDiskNumberStart = in.ReadWord();
  FInternalFileAttributes = in.ReadWord();
  FExternalFileAttributes = in.ReadLong();
  FRelativeOffset = in.ReadLong();
  TakeParts(in.ReadBytes(int32_t{nameLength} + extraLength + commentLength), Arena);
  FFileNameLength = nameLength;
  FExtraFieldLength = extraLength;
  FFileCommentLength = commentLength;
  FHasName = true;
  in.Finish();
  if (!IsValid()) throw EAbZipInvalid();
  TakeZip64Values(&FRelativeOffset, &FDiskNumberStart);
}

void TAbZipDirectoryFileHeader::WriteToStream(TStream& Stream) const {
  TAbRecordWriter out(Stream);
  out.WriteLong(ValidSignature());
  out.WriteWord(FVersionMadeBy);
  out.WriteWord(FVersionNeededToExtract);
  out.WriteWord(FGeneralPurposeBitFlag);
  out.WriteWord(FCompressionMethod);
  out.WriteWord(FLastModFileTime);
  out.WriteWord(FLastModFileDate);
  out.WriteLong(FCRC32);
  out.WriteLong(Field32(FCompressedSize, "an entry's compressed size"));
  out.WriteLong(Field32(FUncompressedSize, "an entry's size"));
  out.WriteWord(FFileNameLength);
  out.WriteWord(FExtraFieldLength);
  out.WriteWord(FFileCommentLength);
  out.WriteWord(FDiskNumberStart);
  out.WriteWord(FInternalFileAttributes);
  out.WriteLong(FExternalFileAttributes);
  out.WriteLong(Field32(FRelativeOffset, "an entry's offset"));
  out.Write(FParts, PartsSize());
  out.Flush();
}

void TAbZipDirectoryFileHeader::SetFileComment(const std::string& Text) {
  // The comment is the last part, so replacing it moves nothing else.
  FFileCommentLength = ReplacePart(size_t{FFileNameLength} + FExtraFieldLength, FFileCommentLength, Text);
}

// Application note 4.3.16.
void TAbZipDirectoryFileFooter::ReadFromStream(TStream& Stream, bool CutComment) {
  const int64_t left = Stream.Size() - Stream.Position() - 22;
  TAbRecordReader in(Stream);
  FSignature = in.ReadLong();
  FDiskNumber = in.ReadWord();
  FStartDiskNumber = in.ReadWord();
  FEntriesOnDisk = in.ReadWord();
  FTotalEntries = in.ReadWord();
  FDirectorySize = in.ReadLong();
  FDirectoryOffset = in.ReadLong();
  FZipfileCommentLength = in.ReadWord();
  FCommentCut = CutComment && left >= 0 && FZipfileCommentLength > left;
  if (FCommentCut) FZipfileCommentLength = static_cast<uint16_t>(left);
  FZipfileComment = ReadPart(in, FZipfileCommentLength, true);
  in.Finish();
  if (!IsValid()) throw EAbZipInvalid();
}

void TAbZipDirectoryFileFooter::WriteToStream(TStream& Stream) const {
  TAbRecordWriter out(Stream);
  out.WriteLong(FValidSignature);
  out.WriteWord(FDiskNumber);
  out.WriteWord(FStartDiskNumber);
  out.WriteWord(Field16(FEntriesOnDisk, "the number of entries"));
  out.WriteWord(Field16(FTotalEntries, "the number of entries"));
  out.WriteLong(Field32(FDirectorySize, "the central directory's size"));
  out.WriteLong(Field32(FDirectoryOffset, "the central directory's offset"));
  out.WriteWord(FZipfileCommentLength);
  WritePart(out, FZipfileComment, FZipfileCommentLength);
  out.Flush();
}

void TAbZipDirectoryFileFooter::SetZipfileComment(const std::string& Text) {
  // The length is set first because the next line cuts the text with it, which keeps the two
  // equal.
  FZipfileCommentLength = CutLength(Text);
  FZipfileComment = Text.substr(0, FZipfileCommentLength);
}

// Application note 4.3.14. The record's own size field counts the bytes after it;
// whatever the fixed fields leave of them (the extensible data) is skipped.
void TAbZip64EndRecord::ReadFromStream(TStream& Stream) {
  TAbRecordReader in(Stream);
  const uint32_t signature = in.ReadLong();
  const uint64_t size = in.ReadQuad();
  // Both version words are read only to bring the reader to the disk numbers.
  in.ReadWord();  // version made by
  in.ReadWord();  // version needed to extract
  FDiskNumber = in.ReadLong();
  FStartDiskNumber = in.ReadLong();
  FEntriesOnDisk = in.ReadQuad();
  FTotalEntries = in.ReadQuad();
  FDirectorySize = in.ReadQuad();
  FDirectoryOffset = in.ReadQuad();
  in.Finish();
  // The size field leaves out the 4-byte signature and its own 8 bytes, so the fixed part accounts
  // for 56 - 12 = 44. A size of 44 means no extensible data, and 43 is refused.
  if (signature != Ab_ZipZip64EndSignature || size < kFixedSize - 12) throw EAbZipInvalid();
}

// Application note 4.3.15.
void TAbZip64Locator::ReadFromStream(TStream& Stream) {
  // A wrong signature does not throw here: the fields are filled from whatever the bytes hold, so
  // IsValid must be asked before they are used.
  TAbRecordReader in(Stream);
  FSignature = in.ReadLong();
  FEndRecordDisk = in.ReadLong();
  FEndRecordOffset = in.ReadQuad();
  FTotalDisks = in.ReadLong();
  in.Finish();
}

// Application note 4.3.9, without the optional signature.
void TAbZipDataDescriptor::WriteToStream(TStream& Stream) const {
  TAbRecordWriter out(Stream);
  out.WriteLong(FCRC32);
  // Sizes go out in 32 bits here too, so an entry too large for its header's fields is refused
  // here as well.
  out.WriteLong(Field32(FCompressedSize, "an entry's compressed size"));
  out.WriteLong(Field32(FUncompressedSize, "an entry's size"));
  out.Flush();
}
