#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/exceptions.h"
#include "tests/common/reference_crc.h"
#include "tests/unzip/legacy_codec.h"

namespace {

using legacy::TCode;

std::vector<TCode> Codes(std::initializer_list<uint32_t> values, int width = 9) {
  std::vector<TCode> out;
  for (uint32_t v : values) out.push_back({v, width});
  return out;
}

std::vector<TCode> operator+(std::vector<TCode> a, const std::vector<TCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ShrinkCase {
  const char* What;
  std::vector<TCode> Stream;
  std::string Expected;
};
void PrintTo(const ShrinkCase& c, std::ostream* os) {
  *os << c.What;
}

class Shrink : public testing::TestWithParam<ShrinkCase> {};

TEST_P(Shrink, Decodes) {
  const ShrinkCase& c = GetParam();
  const auto decoded =
      legacy::Decode(1, legacy::ShrinkStream(c.Stream), static_cast<int32_t>(c.Expected.size()));
  EXPECT_EQ(std::string(decoded.Output.begin(), decoded.Output.end()), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shrink,
    testing::Values(
        // 257 is not defined yet: the previous string and its own first byte.
        ShrinkCase{"UndefinedCodeRepeatsThePreviousString", Codes({65, 257}), "AAA"},
        ShrinkCase{"SubCode1WidensTheCodes", Codes({65, 256, 1}) + Codes({66, 257}, 10), "ABAB"},
        ShrinkCase{"CodesWidenUpTo13Bits",
                   Codes({65, 256, 1}) + Codes({256, 1}, 10) + Codes({256, 1}, 11) + Codes({256, 1}, 12) +
                       Codes({66}, 13),
                   "AB"},
        ShrinkCase{"UnknownSubCodeIsIgnored", Codes({65, 256, 7, 66}), "AB"},
        // 257 = AA, 258 = AAA; the clear frees the leaf 258 and keeps its prefix 257, and
        // 258 is the next defined: AAB, then 259 = BA.
        ShrinkCase{"PartialClearFreesLeavesOnly", Codes({65, 257, 257, 256, 2, 66, 258, 259}), "AAAAABAABBA"},
        // 257 AB, 258 BC, 259 CB, 260 BCB: the first clear keeps only 258, above FreeEnt
        // 257. The second finds 258 a leaf and frees it too, so "BA" goes to 257, "AD"
        // to 258.
        ShrinkCase{"PartialClearReachesEntriesAboveTheFirstFree",
                   Codes({65, 66, 67, 258, 66, 256, 2, 256, 2, 65, 68, 258}), "ABCBCBADAD"},
        // Damaged: the first code, 300, is undefined, and 257 is defined on it. The
        // clear frees 257 and must leave 300 free, not half-defined with a prefix past
        // the tables; 300 then stands for the previous string and its first byte.
        ShrinkCase{"UndefinedPrefixStaysFreeThroughAPartialClear", Codes({300, 65, 256, 2, 300}), ",AAA"},
        ShrinkCase{"EmptyInput", {}, ""}),
    [](const auto& info) { return std::string(info.param.What); });

struct CorruptCase {
  const char* What;
  std::vector<TCode> Stream;
};
void PrintTo(const CorruptCase& c, std::ostream* os) {
  *os << c.What;
}

class ShrinkCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(ShrinkCorrupt, FailsTheEntry) {
  EXPECT_THROW(legacy::Decode(1, legacy::ShrinkStream(GetParam().Stream), 100), EAbZipCorruptData);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShrinkCorrupt,
                         testing::Values(CorruptCase{"CodeSizeAbove13",
                                                     Codes({65, 256, 1}) + Codes({256, 1}, 10) +
                                                         Codes({256, 1}, 11) + Codes({256, 1}, 12) +
                                                         Codes({256, 1}, 13) + Codes({66, 66, 66}, 14)},
                                         // 300 is undefined and becomes the previous code; 257's chain then
                                         // leads back to 300 for ever.
                                         CorruptCase{"StringLongerThanTheStack", Codes({300, 257})}),
                         [](const auto& info) { return std::string(info.param.What); });

// Streams of the test encoder long enough to fill the table many times over: each
// fill is cleared in part, and the freed codes are taken again.
TEST(Shrink, LongStreamsThroughPartialClears) {
  std::mt19937 rng(4);
  legacy::Bytes noise(60000), words;
  for (auto& b : noise) b = static_cast<uint8_t>(rng() % 64);
  while (words.size() < 200000) {
    const std::string w = std::to_string(rng() % 5000) + (rng() % 9 ? " " : "\n");
    words.insert(words.end(), w.begin(), w.end());
  }
  for (const legacy::Bytes& plain : {noise, words, legacy::Bytes(100000, 'A')}) {
    const auto decoded = legacy::Decode(1, legacy::ShrinkData(plain), static_cast<int32_t>(plain.size()));
    EXPECT_TRUE(decoded.Output == plain);
    EXPECT_EQ(decoded.Crc, kvtest::ReferenceCrc32(plain));
  }
}

}  // namespace
