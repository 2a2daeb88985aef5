#include "zip/zip_records.h"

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
  std::string bytes = Part.value_or(std::string());
  bytes.resize(Length, '\0');
  Out.Write(bytes.data(), bytes.size());
}

// A value for a field of 32 (or 16) bits; What names it in the refusal.
uint32_t Field32(int64_t Value, const char* What) {
  if (Value < 0 || Value > 0xFFFFFFFF) throw EAbZipTooLarge(What);
  return static_cast<uint32_t>(Value);
}
uint16_t Field16(int64_t Value, const char* What) {
  if (Value < 0 || Value > 0xFFFF) throw EAbZipTooLarge(What);
  return static_cast<uint16_t>(Value);
}

uint16_t CutLength(const std::string& Text) {
  return static_cast<uint16_t>(std::min<size_t>(Text.size(), 0xFFFF));
}

}  // namespace

void TAbZipFileHeader::SetName(const std::string& Text) {
  FFileNameLength = CutLength(Text);
  FFileName = Text.substr(0, FFileNameLength);
}

void TAbZipFileHeader::SetExtraData(const std::string& Bytes) {
  FExtraFieldLength = CutLength(Bytes);
  if (Bytes.empty())
    FExtraField.reset();
  else
    FExtraField = Bytes.substr(0, FExtraFieldLength);
}

// Application note 4.3.7.
void TAbZipLocalFileHeader::ReadFromStream(TStream& Stream) {
  TAbRecordReader in(Stream);
  FSignature = in.ReadLong();
  FVersionNeededToExtract = in.ReadWord();
  FGeneralPurposeBitFlag = in.ReadWord();
  FCompressionMethod = in.ReadWord();
  FLastModFileTime = in.ReadWord();
  FLastModFileDate = in.ReadWord();
  FCRC32 = in.ReadLong();
  FCompressedSize = in.ReadLong();
  FUncompressedSize = in.ReadLong();
  FFileNameLength = in.ReadWord();
  FExtraFieldLength = in.ReadWord();
  FFileName = ReadPart(in, FFileNameLength, true);
  FExtraField = ReadPart(in, FExtraFieldLength, false);
  in.Finish();
  if (!IsValid()) throw EAbZipInvalid();
}

void TAbZipLocalFileHeader::WriteToStream(TStream& Stream) const {
  TAbRecordWriter out(Stream);
  out.WriteLong(FValidSignature);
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
  WritePart(out, FFileName, FFileNameLength);
  WritePart(out, FExtraField, FExtraFieldLength);
  out.Flush();
}

// Application note 4.3.12.
void TAbZipDirectoryFileHeader::ReadFromStream(TStream& Stream) {
  TAbRecordReader in(Stream);
  FSignature = in.ReadLong();
  FVersionMadeBy = in.ReadWord();
  FVersionNeededToExtract = in.ReadWord();
  FGeneralPurposeBitFlag = in.ReadWord();
  FCompressionMethod = in.ReadWord();
  FLastModFileTime = in.ReadWord();
  FLastModFileDate = in.ReadWord();
  FCRC32 = in.ReadLong();
  FCompressedSize = in.ReadLong();
  FUncompressedSize = in.ReadLong();
  FFileNameLength = in.ReadWord();
  FExtraFieldLength = in.ReadWord();
  FFileCommentLength = in.ReadWord();
  FDiskNumberStart = in.ReadWord();
  FInternalFileAttributes = in.ReadWord();
  FExternalFileAttributes = in.ReadLong();
  FRelativeOffset = in.ReadLong();
  FFileName = ReadPart(in, FFileNameLength, true);
  FExtraField = ReadPart(in, FExtraFieldLength, false);
  FFileComment = ReadPart(in, FFileCommentLength, false);
  in.Finish();
  if (!IsValid()) throw EAbZipInvalid();
}

void TAbZipDirectoryFileHeader::WriteToStream(TStream& Stream) const {
  TAbRecordWriter out(Stream);
  out.WriteLong(FValidSignature);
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
  WritePart(out, FFileName, FFileNameLength);
  WritePart(out, FExtraField, FExtraFieldLength);
  WritePart(out, FFileComment, FFileCommentLength);
  out.Flush();
}

void TAbZipDirectoryFileHeader::SetFileComment(const std::string& Text) {
  FFileCommentLength = CutLength(Text);
  if (Text.empty())
    FFileComment.reset();
  else
    FFileComment = Text.substr(0, FFileCommentLength);
}

// Application note 4.3.16.
void TAbZipDirectoryFileFooter::ReadFromStream(TStream& Stream) {
  TAbRecordReader in(Stream);
  FSignature = in.ReadLong();
  FDiskNumber = in.ReadWord();
  FStartDiskNumber = in.ReadWord();
  FEntriesOnDisk = in.ReadWord();
  FTotalEntries = in.ReadWord();
  FDirectorySize = in.ReadLong();
  FDirectoryOffset = in.ReadLong();
  FZipfileCommentLength = in.ReadWord();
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
  FZipfileCommentLength = CutLength(Text);
  FZipfileComment = Text.substr(0, FZipfileCommentLength);
}

// Application note 4.3.9, without the optional signature.
void TAbZipDataDescriptor::WriteToStream(TStream& Stream) const {
  TAbRecordWriter out(Stream);
  out.WriteLong(FCRC32);
  out.WriteLong(Field32(FCompressedSize, "an entry's compressed size"));
  out.WriteLong(Field32(FUncompressedSize, "an entry's size"));
  out.Flush();
}
