// Every entry of archives made by Info-ZIP zip (-1, -6, -9) and python's zlib, and of
// Deflate64 archives made by 7zz, goes through TAbUnzipHelper over the archive's
// bytes and must come out as Info-ZIP unzip extracted it
// (tests/fixtures/make.d/deflate_corpus.sh, deflate64.sh), by both loops, the fast
// one with either width of bit buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/common/testing.h"
#include "tests/unzip/helper_run.h"
#include "unzip/inflate_loops.h"

using unziptest::Bytes;
using unziptest::RunHelper;
using unziptest::RunOptions;

namespace {

struct Entry {
  std::string Name;
  uint16_t Method;
  uint32_t Crc;
  uint32_t CompressedSize, UncompressedSize;
  int64_t DataOffset;
};

uint32_t Le(const Bytes& B, size_t At, int Size) {
  uint32_t V = 0;
  for (int I = Size - 1; I >= 0; --I) V = (V << 8) | B.at(At + I);
  return V;
}

// The local headers in order (zip application note, 4.3.7); the archives here have
// no data descriptors.
std::vector<Entry> LocalEntries(const Bytes& Zip) {
  std::vector<Entry> R;
  size_t At = 0;
  while (At + 30 <= Zip.size() && Le(Zip, At, 4) == 0x04034B50) {
    Entry E;
    E.Method = static_cast<uint16_t>(Le(Zip, At + 8, 2));
    E.Crc = Le(Zip, At + 14, 4);
    E.CompressedSize = Le(Zip, At + 18, 4);
    E.UncompressedSize = Le(Zip, At + 22, 4);
    const uint32_t NameLength = Le(Zip, At + 26, 2), ExtraLength = Le(Zip, At + 28, 2);
    E.Name.assign(reinterpret_cast<const char*>(&Zip[At + 30]), NameLength);
    E.DataOffset = static_cast<int64_t>(At + 30 + NameLength + ExtraLength);
    R.push_back(E);
    At = static_cast<size_t>(E.DataOffset) + E.CompressedSize;
  }
  return R;
}

// Folder/Name.zip against Folder/ref-Name/; at least one entry must be of Method.
void CheckArchive(const std::string& Folder, const std::string& Name, uint16_t Method) {
  const Bytes Zip = kvtest::ReadFile(kvtest::Generated(Folder + "/" + Name + ".zip"));
  const auto Entries = LocalEntries(Zip);
  ASSERT_FALSE(Entries.empty());
  int Deflated = 0;
  for (const Entry& E : Entries) {
    SCOPED_TRACE(E.Name);
    const Bytes Reference = kvtest::ReadFile(kvtest::Generated(Folder + "/ref-" + Name + "/" + E.Name));
    Deflated += E.Method == Method;
    // 0: the symbol-at-a-time loop; else the fast one's bit buffer width.
    for (int Bits : {64, 32, 0}) {
      SCOPED_TRACE(Bits);
      kvinflate::UseBitBuffer(Bits);
      RunOptions O;
      O.Method = static_cast<uint8_t>(E.Method);
      O.Fast = Bits != 0;
      O.UncompressedSize = static_cast<int32_t>(E.UncompressedSize);
      O.CompressedSize = static_cast<int32_t>(E.CompressedSize);
      O.Offset = E.DataOffset;
      const auto R = RunHelper(Zip, O);
      kvinflate::UseBitBuffer(0);
      ASSERT_EQ(R.Failure, "");
      ASSERT_EQ(R.Out.size(), Reference.size());
      ASSERT_TRUE(R.Out == Reference);
      EXPECT_EQ(R.Crc, E.Crc);
    }
  }
  EXPECT_GT(Deflated, 0);
}

class DeflateCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(DeflateCorpus, EntriesMatchInfoZipUnzip) {
  CheckArchive("deflate", GetParam(), 8);
}

TEST(Deflate64Corpus, EntriesMatchInfoZipUnzip) {
  for (const char* Name : {"d64-1", "d64-9"}) {
    SCOPED_TRACE(Name);
    CheckArchive("deflate64", Name, 9);
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, DeflateCorpus, ::testing::Values("z1", "z6", "z9", "stored-blocks", "big"),
                         [](const auto& Info) {
                           std::string S = Info.param;
                           for (char& C : S)
                             if (C == '-') C = '_';
                           return S;
                         });

}  // namespace
