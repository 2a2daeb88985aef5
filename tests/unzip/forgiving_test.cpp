// Archives that UnZip reads with a warning: local headers that disagree with their
// directory records, read by UnZip's rule for each field; end records whose counts or
// sizes the directory does not bear out; a single file that numbers its disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/slashes.h"
#include "platform/streams.h"
#include "support/exceptions.h"
#include "tests/unzip/extract_test_support.h"
#include "unzip/item_reader.h"
#include "zip/zip_names.h"

namespace {

using kvtest::TestEntry;

const std::string kText = [] {
  std::string s;
  for (int i = 0; i < 50; ++i) s += "alpha ";
  return s;
}();
const std::string kOther(200, 'b');

// kText as one stored deflate block (RFC 1951 3.2.4): a stream that ends itself.
std::string DeflatedText() {
  std::string out = {'\x01'};
  kvtest::PutLE(out, kText.size(), 2);
  kvtest::PutLE(out, ~kText.size() & 0xFFFF, 2);
  return out + kText;
}

// The first entry as its local header and its directory record say, each changed
// apart; the second a plain stored file.
struct THeaders {
  TestEntry Local, Central;
};
THeaders Plain() {
  TestEntry e = kvtest::Named("a.txt", DeflatedText());
  e.Method = 8;
  e.Crc = kvtest::ReferenceCrc32(kText);
  e.UncompressedSize = static_cast<int64_t>(kText.size());
  return {e, e};
}

std::string Build(const THeaders& First) {
  const TestEntry second = kvtest::Named("b.txt", kOther);
  std::string out = kvtest::LocalHeader(First.Local) + First.Local.Data;
  const auto secondAt = static_cast<uint32_t>(out.size());
  out += kvtest::LocalHeader(second) + second.Data;
  const auto dirAt = static_cast<uint32_t>(out.size());
  out += kvtest::DirectoryRecord(First.Central, 0) + kvtest::DirectoryRecord(second, secondAt);
  return out + kvtest::EndRecord({}, 2, static_cast<uint32_t>(out.size()) - dirAt, dirAt);
}

struct TOutcome {
  std::string Result;  // "ok" or the exception's kind
  std::string Data;
  std::vector<std::string> Warnings;
};

template <typename E>
bool Is(const std::exception& e) {
  return dynamic_cast<const E*>(&e) != nullptr;
}

// Every entry read to memory through its reader, as an extraction reads it.
std::vector<TOutcome> ReadAll(const std::string& Image) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "x.zip", Image);
  auto archive = kvtest::OpenZip(dir / "x.zip");
  archive->LoadItems();
  std::vector<TOutcome> outcomes(static_cast<size_t>(archive->ItemCount()));
  TOutcome* current = nullptr;
  archive->OnItemWarning = [&](const TAbZipItem&, const std::string& Text) {
    current->Warnings.push_back(Text);
  };
  for (int32_t i = 0; i < archive->ItemCount(); ++i) {
    current = &outcomes[static_cast<size_t>(i)];
    TMemoryStream out;
    try {
      TAbItemReader reader(*archive, *archive->ItemAt(i));
      reader.SeekData();
      reader.Decompress(out);
      current->Result = "ok";
    } catch (const std::exception& e) {
      current->Result = Is<EAbZipBadCRC>(e)         ? "EAbZipBadCRC"
                        : Is<EAbZipTruncated>(e)    ? "EAbZipTruncated"
                        : Is<EAbZipOverlap>(e)      ? "EAbZipOverlap"
                        : Is<EAbZipCorruptData>(e)  ? "EAbZipCorruptData"
                        : Is<EAbZipSizeMismatch>(e) ? "EAbZipSizeMismatch"
                                                    : e.what();
    }
    current->Data.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  }
  return outcomes;
}

// Which header each field is read from, as UnZip 6.0 reads these archives (its exit
// status in the comments): the local header says how the data are stored, the
// directory says the name and the flags, and the second entry is never touched. Data
// that end by themselves may end at either header's uncompressed size; where they run
// past or end short of both, the entry fails, though UnZip writes what the data hold.
TEST(Forgiving, LocalAndDirectoryHeadersThatDisagree) {
  const size_t deflated = DeflatedText().size();
  struct TCase {
    const char* What;
    std::function<void(THeaders&)> Change;
    std::string Result;
    std::string Data;     // what the reader wrote, also on a failure
    std::string Warning;  // a part of the one warning, or none
  } cases[] = {
      {"the directory says stored: the local header's deflate holds (0)",
       [](THeaders& h) { h.Central.Method = 0; }, "ok", kText, ""},
      {"the local header says stored: its 305 bytes run past its size of 300 (UnZip: a bad CRC, 2)",
       [](THeaders& h) { h.Local.Method = 0; }, "EAbZipSizeMismatch", DeflatedText().substr(0, kText.size()),
       "a.txt:  ucsize 300 <> csize 305 for STORED entry"},
      {"a wrong CRC-32 in the directory: the local header's holds (0)",
       [](THeaders& h) { h.Central.Crc = 1; }, "ok", kText, ""},
      {"a wrong CRC-32 in the local header: it is the one checked (2)", [](THeaders& h) { h.Local.Crc = 1; },
       "EAbZipBadCRC", kText, ""},
      {"a short compressed size in the directory: the local header's holds (0)",
       [](THeaders& h) { h.Central.CompressedSize = 10; }, "ok", kText, ""},
      {"a short compressed size in the local header cuts the data (2)",
       [deflated](THeaders& h) { h.Local.CompressedSize = static_cast<int64_t>(deflated) - 10; },
       "Cannot inflate block (a.txt, deflate data, byte 295: the data end inside a stored block)", "", ""},
      {"a local compressed size into the next entry, where the directory's fits: the directory's (0)",
       [deflated](THeaders& h) { h.Local.CompressedSize = static_cast<int64_t>(deflated) + 40; }, "ok", kText,
       ""},
      {"a wrong uncompressed size in the directory: the local header's holds (0)",
       [](THeaders& h) { h.Central.UncompressedSize = 10; }, "ok", kText, ""},
      {"a short uncompressed size in the local header: the data end at the directory's (0)",
       [](THeaders& h) { h.Local.UncompressedSize = 10; }, "ok", kText, ""},
      {"a long uncompressed size in the local header: the data end at the directory's (0)",
       [](THeaders& h) { h.Local.UncompressedSize = 400; }, "ok", kText, ""},
      {"both uncompressed sizes short: the output stops at the larger and fails (UnZip: 0)",
       [](THeaders& h) {
         h.Local.UncompressedSize = 10;
         h.Central.UncompressedSize = 20;
       },
       "EAbZipSizeMismatch", kText.substr(0, 20), ""},
      {"both uncompressed sizes long: the data end short of both (UnZip: 0)",
       [](THeaders& h) {
         h.Local.UncompressedSize = 400;
         h.Central.UncompressedSize = 350;
       },
       "EAbZipSizeMismatch", kText, ""},
      {"a data descriptor flagged in the local header: CRC-32 and sizes are the directory's (0)",
       [](THeaders& h) {
         h.Local.Flag = Ab_ZipFlagDataDescriptor;
         h.Local.Crc = 0;
         h.Local.CompressedSize = 0;
         h.Local.UncompressedSize = 0;
       },
       "ok", kText, ""},
      {"encryption flagged in the local header only: the directory's flag holds (0)",
       [](THeaders& h) { h.Local.Flag = Ab_ZipFlagEncrypted; }, "ok", kText, ""},
      {"another name in the local header: the directory's, with a warning (1)",
       [](THeaders& h) { h.Local.Name = "x.txt"; }, "ok", kText,
       "a.txt:  mismatching \"local\" filename (x.txt),\n         continuing with \"central\" filename "
       "version"},
      {"UTF-8 flagged in the local header only: the directory's flag, with a warning (1)",
       [](THeaders& h) { h.Local.Flag = Ab_ZipFlagUtf8Name; }, "ok", kText,
       "file #1 (a.txt):\n         mismatch between local and central GPF bit 11 (\"UTF-8\"),\n"
       "         continuing with central flag (IsUTF8 = 0)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    THeaders h = Plain();
    c.Change(h);
    const std::vector<TOutcome> got = ReadAll(Build(h));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Result, c.Result);
    if (c.Result == "ok" || !c.Data.empty()) {
      EXPECT_EQ(got[0].Data, c.Data);
    }
    EXPECT_EQ(got[0].Warnings, c.Warning.empty() ? std::vector<std::string>{} : std::vector{c.Warning});
    EXPECT_EQ(got[1].Result, "ok");
    EXPECT_EQ(got[1].Data, kOther);
    EXPECT_TRUE(got[1].Warnings.empty());
  }
}

// A stored entry whose local header's uncompressed size is not its compressed size:
// UnZip copies it by its compressed size, with a warning (1); here too, since the
// directory's size agrees with the data. Where no header's does, the output stops at
// the larger size and the entry fails, after the same warning.
TEST(Forgiving, AStoredEntryWhoseSizesDisagree) {
  for (const int64_t size : {int64_t{290}, int64_t{310}}) {
    SCOPED_TRACE(size);
    for (const bool directoryToo : {false, true}) {
      SCOPED_TRACE(directoryToo);
      TestEntry e = kvtest::Named("s.txt", kText);
      THeaders h{e, e};
      h.Local.UncompressedSize = size;
      if (directoryToo) h.Central.UncompressedSize = size;
      const TestEntry second = kvtest::Named("b.txt", kOther);
      std::string image = kvtest::LocalHeader(h.Local) + kText;
      const auto secondAt = static_cast<uint32_t>(image.size());
      image += kvtest::LocalHeader(second) + kOther;
      const auto dirAt = static_cast<uint32_t>(image.size());
      image += kvtest::DirectoryRecord(h.Central, 0) + kvtest::DirectoryRecord(second, secondAt);
      image += kvtest::EndRecord({}, 2, static_cast<uint32_t>(image.size()) - dirAt, dirAt);
      const std::vector<TOutcome> got = ReadAll(image);
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].Result, directoryToo ? "EAbZipSizeMismatch" : "ok");
      EXPECT_EQ(got[0].Data,
                directoryToo ? kText.substr(0, static_cast<size_t>(std::min<int64_t>(size, 300))) : kText);
      EXPECT_EQ(got[0].Warnings, std::vector<std::string>{"s.txt:  ucsize " + std::to_string(size) +
                                                          " <> csize 300 for STORED entry"});
      EXPECT_EQ(got[1].Result, "ok");
    }
  }
}

struct TLoaded {
  std::vector<std::string> Names;
  std::vector<std::pair<int, std::string>> Warnings;  // status, text
  bool Spanned = false;
};

TLoaded Load(const std::string& Image, bool Forgiving = false) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "x.zip", Image);
  auto archive = kvtest::OpenZip(dir / "x.zip");
  archive->SetRecoverEntries(Forgiving);
  archive->LoadItems();
  TLoaded loaded;
  for (int32_t i = 0; i < archive->ItemCount(); ++i) loaded.Names.push_back(archive->ItemAt(i)->StoredName());
  for (const auto& w : archive->LoadWarnings()) loaded.Warnings.emplace_back(w.Status, w.Text);
  loaded.Spanned = archive->IsSpannedSet();
  return loaded;
}

std::vector<TestEntry> Entries(int Count) {
  std::vector<TestEntry> entries;
  for (int i = 0; i < Count; ++i) entries.push_back(kvtest::Named("f" + std::to_string(i), "x"));
  return entries;
}

std::string CountWarning(int Read) {
  return "expected central file header signature not found (file #" + std::to_string(Read + 1) +
         ").\n  (please check that you have transferred or created the zipfile in the\n"
         "  appropriate BINARY mode and that you have compiled UnZip properly)";
}

// The records are read as the directory holds them, whatever the end record says; a
// total that disagrees is UnZip's error of status 3 (in 16 bits: more than 65,535
// entries without zip64 wrap around, which UnZip takes as they are), a directory size
// that disagrees its error of status 2, and a count of the entries on the disk alone
// nothing.
TEST(Forgiving, CountsAndSizesOfTheEndRecordThatDisagree) {
  struct TCase {
    const char* What;
    int Entries;
    std::optional<uint16_t> OnDisk, Total;  // the end record's counts; none: the records'
    int DirectorySizeChange;
    std::vector<std::pair<int, std::string>> Warnings;
  } cases[] = {
      {"a total of 1 for 3 records", 3, 1, 1, 0, {{3, CountWarning(3)}}},
      {"a total of 9 for 3 records", 3, 9, 9, 0, {{3, CountWarning(3)}}},
      {"a total of 0 for 3 records", 3, 0, 0, 0, {{3, CountWarning(3)}}},
      {"the entries on the disk alone wrong", 3, 7, {}, 0, {}},
      {"65,537 records counted as 1: the count wrapped at 16 bits", 65537, 1, 1, 0, {}},
      {"65,537 records counted as 2", 65537, 2, 2, 0, {{3, CountWarning(65537)}}},
      {"a directory size 20 bytes short",
       3,
       {},
       {},
       -20,
       {{1, "20 extra bytes at beginning or within zipfile\n  (attempting to process anyway)"},
        {2,
         "reported length of central directory is\n  -20 bytes too long (Atari STZip zipfile?  J.H.Holm "
         "ZIPSPLIT 1.1\n  zipfile?).  Compensating..."}}},
      {"a directory size 20 bytes long",
       3,
       {},
       {},
       20,
       {{2, "missing 20 bytes in zipfile\n  (attempting to process anyway)"},
        {2,
         "reported length of central directory is\n  20 bytes too long (Atari STZip zipfile?  J.H.Holm "
         "ZIPSPLIT 1.1\n  zipfile?).  Compensating..."}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    kvtest::TestEnd counts;
    counts.EntriesOnDisk = c.OnDisk;
    counts.TotalEntries = c.Total;
    std::string image = kvtest::BuildZip(Entries(c.Entries), counts);
    const size_t end = image.size() - 22;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
      size = size << 8 | static_cast<uint8_t>(image[end + 12 + static_cast<size_t>(i)]);
    std::string field;
    kvtest::PutLE(field, size + static_cast<uint32_t>(c.DirectorySizeChange), 4);
    image.replace(end + 12, 4, field);
    const TLoaded loaded = Load(image);
    EXPECT_EQ(loaded.Names.size(), static_cast<size_t>(c.Entries));
    EXPECT_EQ(loaded.Warnings, c.Warnings);
  }
}

// A file comment whose length says more than the record holds runs into the next
// record, as UnZip reads it: the directory ends there, the records before it are read,
// with UnZip's error of status 3 (where damage is forgiven, as kunzip has it). One that
// says less leaves bytes before the next.
TEST(Forgiving, AFileCommentLengthThatDisagrees) {
  for (const int change : {10, -2}) {
    SCOPED_TRACE(change);
    std::vector<TestEntry> entries = Entries(3);
    std::string image = kvtest::BuildZip(entries);
    const size_t first = image.find("PK\x01\x02");
    // A comment of 4 bytes for the first record, its length changed by Change.
    image.insert(first + 46 + 2, "note");
    std::string length;
    kvtest::PutLE(length, static_cast<uint32_t>(4 + change), 2);
    image.replace(first + 32, 2, length);
    const size_t end = image.size() - 22;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
      size = size << 8 | static_cast<uint8_t>(image[end + 12 + static_cast<size_t>(i)]);
    std::string field;
    kvtest::PutLE(field, size + 4, 4);
    image.replace(end + 12, 4, field);
    const TLoaded loaded = Load(image, true);
    EXPECT_EQ(loaded.Names, std::vector<std::string>{"f0"});
    EXPECT_EQ(loaded.Warnings, (std::vector<std::pair<int, std::string>>{{3, CountWarning(1)}}));
    // A reader that forgives nothing (the component's default) fails, as it always did.
    EXPECT_THROW(Load(image), EAbZipInvalid);
  }
}

kvtest::TestEnd DiskThree() {
  kvtest::TestEnd end;
  end.Disk = 3;
  end.StartDisk = 3;
  return end;
}

const char* const kNumberedDisk =
    "zipfile claims to be last disk of a multi-part archive;\n"
    "  attempting to process anyway, assuming all parts have been concatenated\n"
    "  together in order.  Expect \"errors\" and warnings...true multi-part support\n"
    "  doesn't exist yet (coming soon).";

// An end record that says disk 4 of a file that holds the whole archive: read as that
// file, with UnZip's warning (status 1), whatever disk its entries name. The last disk
// of a real set, which does not hold its entries' local headers, is still a set.
TEST(Forgiving, ASingleFileThatNumbersItsDisk) {
  for (const uint16_t entryDisk : {uint16_t{3}, uint16_t{0}}) {
    SCOPED_TRACE(entryDisk);
    std::vector<TestEntry> entries = {kvtest::Named("a.txt", kText), kvtest::Named("b.txt", kOther)};
    for (TestEntry& e : entries) e.DiskStart = entryDisk;
    const std::string image = kvtest::BuildZip(entries, DiskThree());
    const TLoaded loaded = Load(image);
    EXPECT_FALSE(loaded.Spanned);
    EXPECT_EQ(loaded.Names, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(loaded.Warnings, (std::vector<std::pair<int, std::string>>{{1, kNumberedDisk}}));
    const std::vector<TOutcome> got = ReadAll(image);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Result, "ok");
    EXPECT_EQ(got[0].Data, kText);
    EXPECT_EQ(got[1].Data, kOther);
  }
  std::vector<TestEntry> entries = {kvtest::Named("a.txt", kText)};
  std::string lastDisk = kvtest::BuildZip(entries, DiskThree());
  lastDisk.replace(0, 4, "JUNK");  // the entry's header lies on an earlier disk
  const TLoaded loaded = Load(lastDisk);
  EXPECT_TRUE(loaded.Spanned);
  EXPECT_TRUE(loaded.Warnings.empty());
}

// The names "dir\file.txt" and CP932 "表.txt" (0x95 0x5C, ".txt"), each made on MS-DOS,
// Windows and Unix, with and without -O CP932: a backslash byte separates folders
// only from the systems whose separator it is, and once the bytes are decoded no
// half of a character is left to split at. Elsewhere it is a character of the file's
// name (the byte 0x5C in a POSIX name).
TEST(Forgiving, ABackslashSeparatesOnlyOnSystemsThatSeparateWithIt) {
  const std::string b = plat::kNameBackslash;
  const std::string hyo = "\x95\x5C.txt";
  // Without a code page the bytes are the name natively, the ANSI code page's (1252
  // in the tests' prefix: 0x95 is U+2022) on Windows.
#ifdef _WIN32
  const std::string lead = "\xE2\x80\xA2";
#else
  const std::string lead = "\x95";
#endif
  struct TCase {
    uint16_t MadeBy;
    int CodePage;
    std::string Name;
    std::string Path;  // below the base folder, engine form
  } cases[] = {
      {0x0014, 0, "dir\\file.txt", "dir\\file.txt"},
      {0x0A14, 0, "dir\\file.txt", "dir\\file.txt"},
      {0x0314, 0, "dir\\file.txt", "dir" + b + "file.txt"},
      {0x0B14, 0, "dir\\file.txt", "dir" + b + "file.txt"},
      {0x0014, 0, hyo, lead + "\\.txt"},
      {0x0314, 0, hyo, lead + b + ".txt"},
      {0x0014, 932, hyo, "\xE8\xA1\xA8.txt"},
      {0x0314, 932, hyo, "\xE8\xA1\xA8.txt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.MadeBy >> 8) + " " + std::to_string(c.CodePage) + " " + c.Path);
    TestEntry e = kvtest::Named(c.Name, "x");
    e.MadeBy = c.MadeBy;
    SetLegacyNameCodePage(c.CodePage);
    kvtest::TExtraction x(std::vector<TestEntry>{e});
    SetLegacyNameCodePage(0);
    x.Extract(0);
    EXPECT_TRUE(plat::FileExists(x.Out.Path() + "\\" + c.Path));
    EXPECT_EQ(kvtest::ListTree(x.Out.Path()).size(), c.Path.find('\\') == std::string::npos ? 1u : 2u);
  }
}

}  // namespace
