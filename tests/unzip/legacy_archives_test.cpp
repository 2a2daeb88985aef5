// Real archives of the older methods, made by other programs: every entry decodes to
// its stored CRC-32 and, where the plain text is at hand, to that text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/testing.h"
#include "tests/unzip/legacy_codec.h"

namespace {

using legacy::Bytes;

struct TEntry {
  std::string Name;
  uint16_t Flag, Method;
  uint32_t Crc, UncompressedSize;
  Bytes Data;
};

uint32_t Le(const Bytes& b, size_t at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
  return v;
}

// The entries of an archive, by its central directory (zip application note 4.3.12
// and 4.3.16), each with its data from behind its local header.
std::vector<TEntry> ReadEntries(const Bytes& zip) {
  size_t end = zip.size() - 22;
  while (Le(zip, end, 4) != 0x06054b50) --end;
  std::vector<TEntry> entries;
  size_t at = Le(zip, end + 16, 4);
  for (uint32_t n = Le(zip, end + 10, 2); n > 0; --n) {
    TEntry e;
    e.Flag = static_cast<uint16_t>(Le(zip, at + 8, 2));
    e.Method = static_cast<uint16_t>(Le(zip, at + 10, 2));
    e.Crc = Le(zip, at + 16, 4);
    const uint32_t compressed = Le(zip, at + 20, 4);
    e.UncompressedSize = Le(zip, at + 24, 4);
    const uint32_t nameLength = Le(zip, at + 28, 2);
    e.Name.assign(zip.begin() + static_cast<long>(at + 46),
                  zip.begin() + static_cast<long>(at + 46 + nameLength));
    const size_t local = Le(zip, at + 42, 4);
    const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    e.Data.assign(zip.begin() + static_cast<long>(data), zip.begin() + static_cast<long>(data + compressed));
    entries.push_back(std::move(e));
    at += 46 + nameLength + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
  }
  return entries;
}

struct TArchiveCase {
  const char* Archive;
  std::vector<uint16_t> Methods;  // what the entries must use, so a fixture mix-up shows
  bool PlainTexts;                // the entries' names are files of plain text beside it
};
void PrintTo(const TArchiveCase& c, std::ostream* os) {
  *os << c.Archive;
}

class LegacyArchives : public testing::TestWithParam<TArchiveCase> {};

TEST_P(LegacyArchives, EveryEntryDecodesToItsCrc) {
  const TArchiveCase& c = GetParam();
  const auto entries = ReadEntries(kvtest::ReadFile(kvtest::Shared(std::string("legacy/") + c.Archive)));
  ASSERT_EQ(entries.size(), c.Methods.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TEntry& e = entries[i];
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(e.Method, c.Methods[i]);
    // Implode parameters from bits 1 and 2 of the flag (application note 4.4.4).
    const auto decoded =
        legacy::Decode(static_cast<uint8_t>(e.Method), e.Data, static_cast<int32_t>(e.UncompressedSize),
                       (e.Flag & 2) ? 2 : 1, (e.Flag & 4) ? 3 : 2);
    EXPECT_EQ(decoded.Crc, e.Crc);
    EXPECT_EQ(legacy::Crc32Of(decoded.Output), e.Crc);
    if (c.PlainTexts) {
      EXPECT_EQ(decoded.Output, kvtest::ReadFile(kvtest::Shared("legacy/" + e.Name)));
    } else {
      EXPECT_EQ(decoded.Output.size(), e.UncompressedSize);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LegacyArchives,
                         testing::Values(TArchiveCase{"HWSHRINK.ZIP", {1, 1, 1}, true},
                                         TArchiveCase{"HWREDUCE.ZIP", {5, 0, 5}, true},
                                         TArchiveCase{"HWIMPODE.ZIP", {6, 6, 6}, true},
                                         TArchiveCase{"example-s.zip", {1}, false},
                                         TArchiveCase{"example-r.zip", {5}, false},
                                         TArchiveCase{"example-i.zip", {6}, false}),
                         [](const auto& info) {
                           std::string name = info.param.Archive;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
