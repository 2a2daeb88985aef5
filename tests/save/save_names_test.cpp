// Names through a write: the bytes read are written back as they were; a name the
// program gives is written as UTF-8 and marked so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/save/save_support.h"
#include "tests/zip/zip_builder.h"
#include "zip/zip_format.h"

namespace {

using kvsave::kReadWrite;

// Counts matches by searching again one byte past the last hit, so overlapping matches count too.
// The search works on raw bytes and does not depend on how a reader would decode a name.
size_t Occurrences(const std::string& Haystack, const std::string& Needle) {
  size_t Count = 0;
  for (size_t At = Haystack.find(Needle); At != std::string::npos; At = Haystack.find(Needle, At + 1))
    ++Count;
  return Count;
}

std::string FileText(const std::string& Path) {
  const std::vector<uint8_t> Bytes = kvtest::ReadFile(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

// The decoded name sits next to the raw bytes, flag and extra field it came from, so one
// comparison shows both a changed decoding and changed bytes.
struct Record {
  std::string Name;  // as UTF-8
  std::string Bytes;
  uint16_t Flag;
  std::string Extra;
  bool operator==(const Record&) const = default;
};

// Opens the archive afresh and copies the values out, so the result outlives the archive and shows
// what is on disk, not what a writing archive holds in memory.
std::vector<Record> Records(const std::string& Path) {
  TAbZipArchive Archive(Path, fmOpenRead | fmShareDenyNone);
  Archive.LoadItems();
  std::vector<Record> Result;
  for (int32_t I = 0; I < Archive.ItemCount(); ++I) {
    TAbZipItem& Item = *Archive.ItemAt(I);
    Result.push_back(
        {Item.StoredName(), Item.DirectoryRecord().FileName(), Item.BitFlag(), Item.ExtraData()});
  }
  return Result;
}

TEST(SaveNames, StoredBytesAreWrittenBackUnchanged) {
  kvtest::TempDir Dir;
  const std::string Cp866 = "\xE1\xE2\xE0\xAE\xAA\xA8.txt";  // "строки.txt"
  const std::string Utf8 = "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB8.txt";
  kvtest::TestEntry WithField = kvtest::Named(Cp866, "field");
  kvtest::PutLE(WithField.Extra, Ab_ZipExtraUnicodePath, 2);
  // The size counts what follows it: one version byte, four CRC bytes and the name. Here the name
  // has 6 letters of 2 bytes and 4 of ".txt", so 5 + 16 = 21.
  kvtest::PutLE(WithField.Extra, static_cast<uint32_t>(5 + Utf8.size()), 2);
  WithField.Extra += '\x01';
  // The CRC is taken over the raw header name, because it ties the Unicode name to those bytes. A
  // reader may ignore the field when the two disagree.
  kvtest::PutLE(WithField.Extra, kvtest::ReferenceCrc32(Cp866.data(), Cp866.size()), 4);
  WithField.Extra += Utf8;
  kvtest::TestEntry Marked = kvtest::Named("\xD0\x81\xD0\xB6.txt", "marked");  // "Ёж.txt"
  Marked.Flag = Ab_ZipFlagUtf8Name;
  const kvtest::TestEntry Unmarked = kvtest::Named("\x8F\xA0\xAF\xAA\xA0.txt", "cp866, no mark");
  const std::string Path = Dir / "names.zip";
  kvtest::WriteFile(Path, kvtest::BuildZip({WithField, Marked, Unmarked}));
  const std::vector<Record> Before = Records(Path);
  ASSERT_EQ(Before.size(), 3u);
  // Proves that the loader took the name from the field. Without this, the comparison after the
  // write could pass with the field ignored both times.
  ASSERT_EQ(Before[0].Name, Utf8);
  {
    TAbZipArchive Archive(Path, kReadWrite);
    Archive.LoadItems();
    // No item was changed, so the archive has to be marked by hand or WriteIfChanged would have
    // nothing to do.
    Archive.SetHasChanges(true);
    Archive.WriteIfChanged();
  }
  EXPECT_EQ(Records(Path), Before);
  // In the local header and in the directory record each, never the decoded text.
  const std::string Written = FileText(Path);
  EXPECT_EQ(Occurrences(Written, Cp866), 2u);
  EXPECT_EQ(Occurrences(Written, "\x8F\xA0\xAF\xAA\xA0.txt"), 2u);
  EXPECT_EQ(Occurrences(Written, "\xD0\x81\xD0\xB6.txt"), 2u);
  EXPECT_EQ(Occurrences(Written, Utf8), 2u);  // inside the two copies of the field only
}

TEST(SaveNames, ANameGivenByTheProgramIsStoredAsMarkedUtf8) {
  kvtest::TempDir Dir;
  const std::string Path = Dir / "rename.zip";
  kvtest::WriteFile(Path,
                    kvtest::BuildZip({kvtest::Named("plain.txt", "a"), kvtest::Named("keep.txt", "b")}));
  const std::string NewName = "\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB5/\xD0\xB8\xD0\xBC\xD1\x8F.txt";
  {
    TAbZipArchive Archive(Path, kReadWrite);
    Archive.LoadItems();
    // The name is given with a backslash and expected back with a slash, as in NewName. No
    // SetHasChanges follows, so the test also relies on RenameItem marking the archive changed.
    Archive.RenameItem(Archive.ItemAt(0),
                       "\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB5\\\xD0\xB8\xD0\xBC\xD1\x8F.txt");
    Archive.RenameItem(Archive.ItemAt(1), "still-ascii.txt");
    Archive.WriteIfChanged();
  }
  const std::vector<Record> After = Records(Path);
  ASSERT_EQ(After.size(), 2u);
  EXPECT_EQ(After[0], (Record{NewName, NewName, Ab_ZipFlagUtf8Name, {}}));
  // A pure ASCII name reads the same in either encoding, so it is expected without the UTF-8 mark.
  EXPECT_EQ(After[1], (Record{"still-ascii.txt", "still-ascii.txt", 0, {}}));
  EXPECT_EQ(Occurrences(FileText(Path), NewName), 2u);
}

}  // namespace
