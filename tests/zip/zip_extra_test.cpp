// Times from extra fields, and the Unix side of an item: its mode, links and folders.

#include "zip/zip_extra.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/streams.h"
#include "tests/zip/zip_builder.h"
#include "zip/zip_item.h"

namespace {

using kvtest::NtfsField;
using kvtest::PutLE;
using kvtest::TimestampField;

// 2020-01-02 03:04:05 UTC, and a quarter of a second past it in NTFS ticks.
constexpr uint32_t kUnixTime = 1577934245;
constexpr uint64_t kNtfsTicks = (uint64_t{kUnixTime} + 11644473600) * 10000000 + 2500000;
constexpr plat::TUtcTime kWhole{kUnixTime, 0};
constexpr plat::TUtcTime kQuarter{kUnixTime, 250000000};

std::string Field(uint16_t id, const std::string& data) {
  std::string out;
  PutLE(out, id, 2);
  PutLE(out, static_cast<uint32_t>(data.size()), 2);
  return out + data;
}

// A local header's extended timestamp: modification, access and creation times.
std::string LocalTimestamp() {
  std::string data(1, '\x07');
  PutLE(data, kUnixTime, 4);
  PutLE(data, 1, 4);
  PutLE(data, 2, 4);
  return Field(0x5455, data);
}

// An NTFS field whose first attribute is not the times.
std::string NtfsAfterOtherTag() {
  std::string data(4, '\0');
  PutLE(data, 2, 2);
  PutLE(data, 4, 2);
  data += "abcd";
  return Field(0x000A, data + NtfsField(kNtfsTicks).substr(8));
}

TEST(ZipExtra, ModificationTimeFromTheFields) {
  const uint16_t date1980 = 0x0021;
  const uint16_t date2040 = static_cast<uint16_t>(((2040 - 1980) << 9) | 0x21);
  const std::string ntfs = NtfsField(kNtfsTicks);
  std::string ntfsShortTimes = ntfs;  // tag 1 says 16 bytes: too few for a time triple
  ntfsShortTimes[10] = 16;
  std::string ntfsPastField = ntfs;  // tag 1 says 40 bytes; the field holds 24
  ntfsPastField[10] = 40;
  struct Case {
    const char* what;
    std::string extra;
    uint16_t dosDate;
    std::optional<plat::TUtcTime> expected;
  } cases[] = {
      {"extended timestamp", TimestampField(kUnixTime), date1980, kWhole},
      {"local form with three times", LocalTimestamp(), date1980, kWhole},
      {"after a field of another id", Field(0x7075, "\x01xxxxname") + TimestampField(kUnixTime), date1980,
       kWhole},
      {"flags without the modification time", TimestampField(kUnixTime, 0x02), date1980, std::nullopt},
      {"flag set, no time", Field(0x5455, "\x01"), date1980, std::nullopt},
      {"NTFS", ntfs, date1980, kQuarter},
      {"NTFS times after another attribute", NtfsAfterOtherTag(), date1980, kQuarter},
      {"NTFS times too short", ntfsShortTimes, date1980, std::nullopt},
      {"NTFS attribute past its field", ntfsPastField, date1980, std::nullopt},
      {"NTFS without a time", NtfsField(0), date1980, std::nullopt},
      {"both: the extended timestamp wins", ntfs + TimestampField(kUnixTime + 60), date1980,
       plat::TUtcTime{kUnixTime + 60, 0}},
      {"no modification time in the timestamp: NTFS", TimestampField(7, 0x04) + ntfs, date1980, kQuarter},
      {"a field longer than the bytes", TimestampField(kUnixTime).substr(0, 8), date1980, std::nullopt},
      {"a cut field after a good one", TimestampField(kUnixTime) + Field(0x000A, "xx").substr(0, 5), date1980,
       kWhole},
      {"a cut field before a good one", std::string("\x01\x00\xFF\x00", 4) + TimestampField(kUnixTime),
       date1980, std::nullopt},
      {"past 2038 by its DOS date: unsigned", TimestampField(0x80000000u), date2040,
       plat::TUtcTime{0x80000000LL, 0}},
      {"before 1970 otherwise: signed", TimestampField(0x80000000u), date1980,
       plat::TUtcTime{-0x80000000LL, 0}},
      {"no fields", "", date1980, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<plat::TUtcTime> got = ExtraModificationTime(c.extra, c.dosDate);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->Seconds, c.expected->Seconds);
      EXPECT_EQ(got->Nanoseconds, c.expected->Nanoseconds);
    }
  }
}

std::unique_ptr<TAbZipItem> ItemFrom(const kvtest::TestEntry& e) {
  const std::string bytes = kvtest::DirectoryRecord(e, 0);
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  s.SetPosition(0);
  auto item = std::make_unique<TAbZipItem>();
  item->ReadDirectoryRecord(s);
  return item;
}

TEST(ZipExtra, ItemTakesTheDirectoryTimeThenTheLocalOne) {
  kvtest::TestEntry e = kvtest::Named("a.txt", "x");
  e.Extra = TimestampField(kUnixTime);
  auto item = ItemFrom(e);
  ASSERT_TRUE(item->ModTimeUtc());
  EXPECT_EQ(*item->ModTimeUtc(), kWhole);

  // A local header without times keeps the directory's; one with a time wins, and the
  // item itself stays as loaded.
  EXPECT_EQ(*item->ModTimeUtcWithLocal(""), kWhole);
  EXPECT_EQ(*item->ModTimeUtcWithLocal(NtfsField(kNtfsTicks)), kQuarter);
  EXPECT_EQ(*item->ModTimeUtc(), kWhole);

  // A DOS time set by the program is the item's time from then on.
  item->SetModTime(0x6000);
  EXPECT_FALSE(item->ModTimeUtc());
  EXPECT_FALSE(ItemFrom(kvtest::Named("plain.txt"))->ModTimeUtc());
}

TEST(ZipExtra, UnixModesLinksAndFolders) {
  struct Case {
    const char* name;
    uint16_t madeBy;
    uint32_t attributes;
    std::optional<uint32_t> mode;
    bool link;
    bool folder;
  } cases[] = {
      {"run.sh", 0x0314, 0100755u << 16, 0100755, false, false},
      {"link", 0x031E, (0120777u << 16) | 0x20, 0120777, true, false},
      {"dir/", 0x0314, (040700u << 16) | 0x10, 040700, false, true},
      {"odd/", 0x0314, 0120777u << 16, 0120777, false, true},  // a folder is never a link
      {"dos\\", 0x0014, 0x10, std::nullopt, false, true},
      {"fat.txt", 0x0014, 0100755u << 16, std::nullopt, false, false},  // not made on Unix
      {"ntfs.txt", 0x0A14, 0100755u << 16, std::nullopt, false, false},
      {"zero.txt", 0x0314, 0x20, std::nullopt, false, false},  // Unix, but no mode recorded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::TestEntry e = kvtest::Named(c.name);
    e.MadeBy = c.madeBy;
    e.ExternalAttributes = c.attributes;
    auto item = ItemFrom(e);
    EXPECT_EQ(item->HostSystem(), c.madeBy >> 8);
    EXPECT_EQ(item->UnixMode(), c.mode);
    EXPECT_EQ(item->IsSymbolicLink(), c.link);
    EXPECT_EQ(item->IsFolder(), c.folder);
  }
}

std::string AesField(uint16_t version, const std::string& vendor, uint8_t strength, uint16_t method,
                     const std::string& tail = "") {
  std::string data;
  PutLE(data, version, 2);
  data += vendor;
  data += static_cast<char>(strength);
  PutLE(data, method, 2);
  return Field(0x9901, data + tail);
}

TEST(ZipExtra, AesFieldIsReadOnlyWhenWellFormed) {
  struct Case {
    const char* What;
    std::string Extra;
    std::optional<TAbAesField> Expected;
  };
  const std::string good = AesField(2, "AE", 3, 8);
  const Case cases[] = {
      {"AE-2, AES-256, deflated", good, TAbAesField{2, 3, 8}},
      {"AE-1, AES-128, stored", AesField(1, "AE", 1, 0), TAbAesField{1, 1, 0}},
      {"after another field, longer than 7", LocalTimestamp() + AesField(1, "AE", 2, 14, "zz"),
       TAbAesField{1, 2, 14}},
      {"no field", LocalTimestamp(), std::nullopt},
      {"vendor version 3", AesField(3, "AE", 3, 8), std::nullopt},
      {"vendor version 0", AesField(0, "AE", 3, 8), std::nullopt},
      {"another vendor", AesField(2, "AX", 3, 8), std::nullopt},
      {"strength 0", AesField(2, "AE", 0, 8), std::nullopt},
      {"strength 4", AesField(2, "AE", 4, 8), std::nullopt},
      {"6 bytes", Field(0x9901, good.substr(4, 6)), std::nullopt},
      {"length past the end", good.substr(0, good.size() - 1), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto field = AesExtraField(c.Extra);
    ASSERT_EQ(field.has_value(), c.Expected.has_value()) << c.What;
    if (!field) continue;
    EXPECT_EQ(field->VendorVersion, c.Expected->VendorVersion) << c.What;
    EXPECT_EQ(field->Strength, c.Expected->Strength) << c.What;
    EXPECT_EQ(field->Method, c.Expected->Method) << c.What;
  }
}

// Info-ZIP's owner fields: the one of variable sizes first, then the old local ones;
// a field too short, of another version or with ids past 32 bits gives none.
TEST(ZipExtra, UnixOwnerFromInfoZipFields) {
  const auto ux = [](std::string ids) { return Field(0x7875, "\x01" + ids); };
  const std::string type2 = Field(0x7855, std::string("\x39\x05\x2e\x16", 4));
  const std::string old = Field(0x5855, std::string(8, '\0') + std::string("\xd2\x04\x2e\x16", 4));
  struct Case {
    const char* what;
    std::string extra;
    std::optional<std::pair<uint32_t, uint32_t>> want;
  } cases[] = {
      {"ux, 4-byte ids", ux(std::string("\x04\xd2\x04\x00\x00\x04\x2e\x16\x00\x00", 10)), {{1234, 5678}}},
      {"ux, 1 and 2 bytes", ux(std::string("\x01\x07\x02\x2e\x16", 5)), {{7, 5678}}},
      {"ux, 8 bytes with a zero high half", ux(std::string("\x08\x01\0\0\0\0\0\0\0\x01\x02", 11)), {{1, 2}}},
      {"ux, an id past 32 bits", ux(std::string("\x08\x01\0\0\0\x01\0\0\0\x01\x02", 11)), std::nullopt},
      {"ux, cut inside the gid", ux(std::string("\x01\x07\x02\x2e", 4)), std::nullopt},
      {"ux of version 2", Field(0x7875, std::string("\x02\x01\x07\x01\x08", 5)), std::nullopt},
      {"Ux", type2, {{1337, 5678}}},
      {"Ux, the central directory's empty copy", Field(0x7855, ""), std::nullopt},
      {"UX, a local header's", old, {{1234, 5678}}},
      {"UX, the central directory's times only", Field(0x5855, std::string(8, '\0')), std::nullopt},
      {"ux wins over an earlier Ux", type2 + ux(std::string("\x01\x07\x01\x08", 4)), {{7, 8}}},
      {"no owner field", TimestampField(kUnixTime), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto owner = ExtraUnixOwner(c.extra);
    ASSERT_EQ(owner.has_value(), c.want.has_value()) << c.what;
    if (owner) {
      EXPECT_EQ(std::make_pair(owner->Uid, owner->Gid), *c.want) << c.what;
    }
  }
}

}  // namespace
