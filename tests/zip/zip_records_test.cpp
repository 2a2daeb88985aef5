#include "zip/zip_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/exceptions.h"
#include "tests/zip/zip_builder.h"

namespace {

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  s->SetPosition(0);
  return s;
}

kvtest::TestEnd CommentedEnd() {
  kvtest::TestEnd end;
  end.Comment = "cmt";
  return end;
}

std::string BytesOf(TMemoryStream& s) {
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

TEST(ZipRecords, DirectoryRecordWrittenAndReadBackKeepsEveryField) {
  TAbZipDirectoryFileHeader out;
  out.SetVersionMadeBy(0x0B14);
  out.SetVersionNeededToExtract(0x0014);
  out.SetGeneralPurposeBitFlag(0x0809);
  out.SetCompressionMethod(0x0108);
  out.SetLastModFileTime(0x7A3C);
  out.SetLastModFileDate(0x5A21);
  out.SetCRC32(0xDEADBEEF);
  out.SetCompressedSize(0xFFFFFFFE);  // past 2 GiB: no negative number
  out.SetUncompressedSize(123456789);
  out.SetDiskNumberStart(3);
  out.SetInternalFileAttributes(1);
  out.SetExternalFileAttributes(0x81A40020);
  out.SetRelativeOffset(0x01020304);
  // A name longer than the 4096-byte buffers, so both refill and flush in pieces.
  const std::string name = "dir/" + std::string(5000, 'n');
  out.SetName(name);
  out.SetExtraData(std::string("\x55\x54\x05\x00\x03\x00\x00\x00\x00", 9));
  out.SetFileComment("a comment");

  TMemoryStream s;
  out.WriteToStream(s);
  ASSERT_EQ(s.Size(), 46 + static_cast<int64_t>(name.size()) + 9 + 9);
  s.WriteBuffer("TAIL", 4);
  s.SetPosition(0);

  TAbZipDirectoryFileHeader in;
  in.ReadFromStream(s);
  EXPECT_EQ(s.Position(), s.Size() - 4) << "the read-ahead must be handed back";
  EXPECT_TRUE(in.IsValid());
  EXPECT_EQ(in.VersionMadeBy(), 0x0B14);
  EXPECT_EQ(in.VersionNeededToExtract(), 0x0014);
  EXPECT_EQ(in.GeneralPurposeBitFlag(), 0x0809);
  EXPECT_EQ(in.CompressionMethod(), 0x0108);
  EXPECT_EQ(in.LastModFileTime(), 0x7A3C);
  EXPECT_EQ(in.LastModFileDate(), 0x5A21);
  EXPECT_EQ(in.CRC32(), 0xDEADBEEFu);
  EXPECT_EQ(in.CompressedSize(), 0xFFFFFFFE);
  EXPECT_EQ(in.UncompressedSize(), 123456789);
  EXPECT_EQ(in.DiskNumberStart(), 3);
  EXPECT_EQ(in.InternalFileAttributes(), 1);
  EXPECT_EQ(in.ExternalFileAttributes(), 0x81A40020u);
  EXPECT_EQ(in.RelativeOffset(), 0x01020304);
  EXPECT_EQ(in.FileName(), name);
  EXPECT_EQ(in.ExtraField(), out.ExtraField());
  EXPECT_EQ(in.FileComment(), "a comment");
}

TEST(ZipRecords, DirectoryRecordFieldsSitAtTheirOffsets) {
  TAbZipDirectoryFileHeader out;
  out.SetVersionMadeBy(0x0314);
  out.SetVersionNeededToExtract(0x000A);
  out.SetName("ab");
  TMemoryStream s;
  out.WriteToStream(s);
  const std::string b = BytesOf(s);
  EXPECT_EQ(b.substr(0, 4), "PK\x01\x02");
  EXPECT_EQ(b.substr(4, 2), std::string("\x14\x03", 2)) << "version made by at offset 4";
  EXPECT_EQ(b.substr(6, 2), std::string("\x0A\x00", 2)) << "version needed at offset 6";
  EXPECT_EQ(b.substr(28, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(b.substr(46), "ab");
}

TEST(ZipRecords, LocalHeaderReadBackAndPartsThatAreAbsent) {
  TAbZipLocalFileHeader out;
  out.SetCompressionMethod(8);
  out.SetCRC32(0x12345678);
  out.SetName("");  // a name buffer is kept even when empty
  TMemoryStream s;
  out.WriteToStream(s);
  EXPECT_EQ(s.Size(), 30);
  s.SetPosition(0);
  TAbZipLocalFileHeader in;
  in.ReadFromStream(s);
  EXPECT_EQ(s.Position(), 30);
  EXPECT_EQ(in.CompressionMethod(), 8);
  EXPECT_EQ(in.CRC32(), 0x12345678u);
  EXPECT_TRUE(in.HasFileName());
  EXPECT_EQ(in.FileName(), "");
  EXPECT_FALSE(in.HasExtraField()) << "extra length 0 gives no buffer";
}

TEST(ZipRecords, EndRecordWithoutCommentReadsAnEmptyComment) {
  auto sOwner = StreamOf(kvtest::EndRecord({}, 0, 0, 0));
  TMemoryStream& s = *sOwner;
  TAbZipDirectoryFileFooter end;
  end.ReadFromStream(s);
  EXPECT_TRUE(end.HasZipfileComment());
  EXPECT_EQ(end.ZipfileComment(), "");
  EXPECT_EQ(s.Position(), 22);

  TAbZipDirectoryFileFooter out;
  out.SetDiskNumber(2);
  out.SetStartDiskNumber(1);
  out.SetEntriesOnDisk(3);
  out.SetTotalEntries(7);
  out.SetDirectorySize(1000);
  out.SetDirectoryOffset(65536);
  out.SetZipfileComment("hello");
  TMemoryStream w;
  out.WriteToStream(w);
  w.SetPosition(0);
  TAbZipDirectoryFileFooter back;
  back.ReadFromStream(w);
  EXPECT_EQ(back.DiskNumber(), 2);
  EXPECT_EQ(back.StartDiskNumber(), 1);
  EXPECT_EQ(back.EntriesOnDisk(), 3);
  EXPECT_EQ(back.TotalEntries(), 7);
  EXPECT_EQ(back.DirectorySize(), 1000);
  EXPECT_EQ(back.DirectoryOffset(), 65536);
  EXPECT_EQ(back.ZipfileComment(), "hello");
}

// A record of the wrong kind is read whole (variable parts included) before the
// signature test fails.
TEST(ZipRecords, WrongSignatureConsumesTheWholeRecordFirst) {
  kvtest::TestEntry e;
  e.Name = "name.txt";
  e.Extra = "XXXX";
  auto sOwner = StreamOf(kvtest::DirectoryRecord(e, 0) + "after");
  TMemoryStream& s = *sOwner;
  TAbZipLocalFileHeader local;  // 30 fixed bytes read from a 46-byte record
  EXPECT_THROW(local.ReadFromStream(s), EAbZipInvalid);
  EXPECT_FALSE(local.IsValid());
  EXPECT_EQ(local.Signature(), 0x02014B50u);
  // Its name length field overlays the size's high half (0), its extra field length
  // the directory record's name length (8).
  EXPECT_EQ(s.Position(), 30 + 8);

  auto dOwner = StreamOf(std::string("PK\x01\x03", 4) + kvtest::DirectoryRecord(e, 0).substr(4) + "after");
  TMemoryStream& d = *dOwner;
  TAbZipDirectoryFileHeader dir;
  EXPECT_THROW(dir.ReadFromStream(d), EAbZipInvalid);
  EXPECT_EQ(d.Position(), d.Size() - 5);
  EXPECT_EQ(dir.FileName(), "name.txt") << "what was read stays in the record";

  auto badOwner = StreamOf(std::string("PK\x05\x07", 4) + kvtest::EndRecord({}, 0, 0, 0).substr(4) + "x");
  TMemoryStream& bad = *badOwner;
  TAbZipDirectoryFileFooter end;
  EXPECT_THROW(end.ReadFromStream(bad), EAbZipInvalid);
  EXPECT_EQ(bad.Position(), 22);
}

// Every prefix of a record fails with the stream's read error, never with a record
// made of what the buffer held before.
TEST(ZipRecords, EveryCutOfARecordRaisesTheReadError) {
  kvtest::TestEntry e;
  e.Name = "dir/file.txt";
  e.Extra = "EXTRA";
  const std::string records[] = {kvtest::LocalHeader(e), kvtest::DirectoryRecord(e, 7),
                                 kvtest::EndRecord(CommentedEnd(), 1, 2, 3)};
  for (int kind = 0; kind < 3; ++kind) {
    const std::string& full = records[kind];
    for (size_t cut = 0; cut < full.size(); ++cut) {
      auto sOwner = StreamOf(full.substr(0, cut));
      TMemoryStream& s = *sOwner;
      try {
        if (kind == 0) TAbZipLocalFileHeader().ReadFromStream(s);
        if (kind == 1) TAbZipDirectoryFileHeader().ReadFromStream(s);
        if (kind == 2) TAbZipDirectoryFileFooter().ReadFromStream(s);
        ADD_FAILURE() << "kind " << kind << " cut at " << cut << " was read";
      } catch (const EReadError& err) {
        EXPECT_STREQ(err.what(), "Stream read error");
      }
    }
  }
}

TEST(ZipRecords, DataDescriptorIsTwelveBytesWithoutSignature) {
  TAbZipDataDescriptor d;
  d.SetCRC32(0x11223344);
  d.SetCompressedSize(5);
  d.SetUncompressedSize(6);
  TMemoryStream s;
  d.WriteToStream(s);
  EXPECT_EQ(BytesOf(s), std::string("\x44\x33\x22\x11\x05\0\0\0\x06\0\0\0", 12));
}

TEST(ZipRecords, SettersKeepLengthsAndBuffersTogether) {
  TAbZipLocalFileHeader h;
  EXPECT_FALSE(h.HasFileName());
  EXPECT_FALSE(h.HasExtraField());
  EXPECT_EQ(h.CompressedSize(), 0);
  h.SetExtraData("abc");
  EXPECT_EQ(h.ExtraFieldLength(), 3);
  h.SetExtraData("");
  EXPECT_EQ(h.ExtraFieldLength(), 0);
  EXPECT_FALSE(h.HasExtraField());
  h.SetName("x.txt");
  EXPECT_EQ(h.FileNameLength(), 5);
  h.RemoveName();
  EXPECT_EQ(h.FileNameLength(), 0);
  EXPECT_FALSE(h.HasFileName());
}

// Sizes, offsets and counts are 64-bit in memory; a write of a value past its field
// is refused with a message naming it, and nothing of the record reaches the stream.
TEST(ZipRecords, WritingAValuePastItsFieldIsRefusedBeforeAByte) {
  constexpr int64_t k4GiB = int64_t{1} << 32;
  struct Case {
    const char* what;
    std::function<void(TStream&)> write;
    const char* field;
  } cases[] = {
      {"local header, compressed size",
       [](TStream& s) {
         TAbZipLocalFileHeader h;
         h.SetCompressedSize(k4GiB);
         h.WriteToStream(s);
       },
       "an entry's compressed size"},
      {"local header, size",
       [](TStream& s) {
         TAbZipLocalFileHeader h;
         h.SetUncompressedSize(k4GiB + 5);
         h.WriteToStream(s);
       },
       "an entry's size"},
      {"directory record, offset",
       [](TStream& s) {
         TAbZipDirectoryFileHeader h;
         h.SetName(std::string(5000, 'n'));  // longer than the write buffer
         h.SetRelativeOffset(k4GiB);
         h.WriteToStream(s);
       },
       "an entry's offset"},
      {"data descriptor, size",
       [](TStream& s) {
         TAbZipDataDescriptor d;
         d.SetUncompressedSize(-1);
         d.WriteToStream(s);
       },
       "an entry's size"},
      {"end record, entries",
       [](TStream& s) {
         TAbZipDirectoryFileFooter f;
         f.SetTotalEntries(0x10000);
         f.WriteToStream(s);
       },
       "the number of entries"},
      {"end record, directory offset",
       [](TStream& s) {
         TAbZipDirectoryFileFooter f;
         f.SetDirectoryOffset(k4GiB + 1);
         f.WriteToStream(s);
       },
       "the central directory's offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s;
    try {
      c.write(s);
      ADD_FAILURE() << "written";
    } catch (const EAbZipTooLarge& e) {
      EXPECT_EQ(e.Message(),
                std::string("Cannot write archive - ") + c.field + " is too large for its zip field");
    }
    EXPECT_EQ(s.Size(), 0);
  }
  // The largest values the fields hold are written as they are.
  TAbZipDirectoryFileFooter f;
  f.SetTotalEntries(0xFFFF);
  f.SetEntriesOnDisk(0xFFFF);
  f.SetDirectoryOffset(0xFFFFFFFF);
  TMemoryStream s;
  f.WriteToStream(s);
  s.SetPosition(0);
  TAbZipDirectoryFileFooter in;
  in.ReadFromStream(s);
  EXPECT_EQ(in.TotalEntries(), 0xFFFF);
  EXPECT_EQ(in.DirectoryOffset(), 0xFFFFFFFF);
}

}  // namespace
