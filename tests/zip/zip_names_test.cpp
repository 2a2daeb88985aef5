// Stored names decoded to UTF-8 when the directory is read.

#include <gtest/gtest.h>

#include <string>

#include "tests/zip/zip_test_support.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"
#include "zip/zip_names.h"

namespace {

// "строки.txt" in cp866 and in UTF-8.
const std::string kCp866Name = "\xE1\xE2\xE0\xAE\xAA\xA8.txt";
const std::string kUtf8Name = "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB8.txt";

// A Unicode Path field: version, CRC-32 of the stored bytes it belongs to, the name.
std::string UnicodePath(const std::string& Utf8, const std::string& StoredFor, uint8_t Version = 1) {
  std::string field;
  kvtest::PutLE(field, Ab_ZipExtraUnicodePath, 2);
  kvtest::PutLE(field, static_cast<uint32_t>(5 + Utf8.size()), 2);
  field += static_cast<char>(Version);
  kvtest::PutLE(field, kvtest::ReferenceCrc32(StoredFor.data(), StoredFor.size()), 4);
  return field + Utf8;
}

// Another field in front, as Info-ZIP puts its time field before the path.
std::string TimeField() {
  std::string field;
  kvtest::PutLE(field, 0x5455, 2);
  kvtest::PutLE(field, 5, 2);
  return field + std::string("\x03\x00\x00\x00\x00", 5);
}

TEST(StoredNames, DecodedOnceFromTheirMarks) {
  const std::string field = UnicodePath(kUtf8Name, kCp866Name);
  struct Case {
    const char* what;
    std::string stored;
    uint16_t flag;
    std::string extra;
    int codePage;
    std::string name;
  } cases[] = {
      {"bit 11: UTF-8 as stored", kUtf8Name, Ab_ZipFlagUtf8Name, {}, 0, kUtf8Name},
      {"bit 11 wins over the code page", kUtf8Name, Ab_ZipFlagUtf8Name, {}, 866, kUtf8Name},
      {"unicode path field", kCp866Name, 0, field, 0, kUtf8Name},
      {"unicode path field after another", kCp866Name, 0, TimeField() + field, 1252, kUtf8Name},
      {"stale CRC-32: the stored name holds", "old.txt", 0, field, 0, "old.txt"},
      {"unknown version", "v.txt", 0, UnicodePath(kUtf8Name, "v.txt", 2), 0, "v.txt"},
      {"field cut short", "cut.txt", 0, UnicodePath(kUtf8Name, "cut.txt").substr(0, 12), 0, "cut.txt"},
      {"code page 866", kCp866Name, 0, {}, 866, kUtf8Name},
      {"code page 437",
       "\x81"
       "ber",
       0,
       {},
       437,
       "\xC3\xBC"
       "ber"},
      {"ascii in any page", "docs/a.txt", 0, {}, 866, "docs/a.txt"},
      {"UTF-8 asked for", kUtf8Name, 0, {}, kUtf8CodePage, kUtf8Name},
      {"UTF-8 asked for, field first", kCp866Name, 0, field, kUtf8CodePage, kUtf8Name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeStoredName(c.stored, c.flag, c.extra, c.codePage), c.name);
  }
  // Unmarked names without a code page: as the system's narrow calls took them.
#ifdef _WIN32
  EXPECT_EQ(DecodeStoredName("caf\xE9", 0, {}, 0), "caf\xC3\xA9");  // the prefix's ANSI code page 1252
  // From Unix: valid UTF-8 as UTF-8 (Linux zip's unmarked names); else the ANSI page,
  // and a name from elsewhere always so.
  EXPECT_EQ(DecodeStoredName("caf\xC3\xA9", 0, {}, 0, true), "caf\xC3\xA9");
  EXPECT_EQ(DecodeStoredName("caf\xE9", 0, {}, 0, true), "caf\xC3\xA9");
  EXPECT_EQ(DecodeStoredName("caf\xC3\xA9", 0, {}, 0, false), "caf\xC3\x83\xC2\xA9");
  // A code page asked for wins.
  EXPECT_EQ(DecodeStoredName("caf\xC3\xA9", 0, {}, 1252, true), "caf\xC3\x83\xC2\xA9");
#else
  EXPECT_EQ(DecodeStoredName(kCp866Name, 0, {}, 0), kCp866Name);  // the bytes as they are
  EXPECT_EQ(DecodeStoredName(kCp866Name, 0, {}, 0, true), kCp866Name);
#endif
}

// The decoded name is what the model works with: looked up, matched, made a path.
TEST(StoredNames, ItemsOfALoadedArchiveCarryTheText) {
  kvtest::TempDir dir;
  kvtest::TestEntry marked = kvtest::Named("\xD0\x9F/" + kUtf8Name, "a");  // "П/строки.txt"
  marked.Flag = Ab_ZipFlagUtf8Name;
  kvtest::TestEntry withField = kvtest::Named(kCp866Name, "b");
  withField.Extra = UnicodePath("\xD0\x81.txt", kCp866Name);       // "Ё.txt"
  const kvtest::TestEntry plain = kvtest::Named("\x8F.txt", "c");  // "П.txt" in cp866
  const std::string path = kvtest::WriteZip(dir, "names.zip", kvtest::BuildZip({marked, withField, plain}));

  auto zip = kvtest::OpenZip(path);
  zip->LoadItems();
  ASSERT_EQ(zip->ItemCount(), 3);
  EXPECT_EQ(zip->ItemAt(0)->StoredName(), "\xD0\x9F/" + kUtf8Name);
  EXPECT_EQ(zip->ItemAt(0)->LocalPath(), "\xD0\x9F\\" + kUtf8Name);
  EXPECT_EQ(zip->ItemAt(1)->StoredName(), "\xD0\x81.txt");
  EXPECT_EQ(zip->ItemAt(1)->DirectoryRecord().FileName(), kCp866Name);  // the bytes stay
  // Hashed by its text, where a look-up by name finds it.
  bool hashed = false;
  for (TAbArchiveItem* it = zip->ItemTable().BucketHead(TAbArchiveList::BucketOf("\xD0\x81.txt")); it;
       it = zip->ItemTable().NextInBucket(it))
    hashed = hashed || it == zip->ItemAt(1);
  EXPECT_TRUE(hashed);
  EXPECT_TRUE(zip->ItemAt(0)->MatchesMask("\xD0\x9F/*.txt"));

  // A program that names the code page of unmarked names, as kunzip -O does.
  SetLegacyNameCodePage(866);
  auto zip866 = kvtest::OpenZip(path);
  zip866->LoadItems();
  SetLegacyNameCodePage(0);
  EXPECT_EQ(zip866->ItemAt(2)->StoredName(), "\xD0\x9F.txt");
  EXPECT_EQ(zip866->ItemAt(1)->StoredName(), "\xD0\x81.txt");  // the field still wins
}

}  // namespace
