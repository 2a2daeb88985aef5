// Inflate on hand-built streams: the block kinds, the code edge cases, every corrupt
// form the decoder must refuse, and the fast loop against the symbol-at-a-time loop;
// the same for Deflate64 (method 9) where it differs.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "support/percent.h"
#include "tests/common/reference_crc.h"
#include "tests/unzip/deflate_writer.h"
#include "tests/unzip/helper_run.h"
#include "unzip/inflate_loops.h"

using namespace deflatetest;
using unziptest::RunHelper;
using unziptest::RunOptions;

namespace {

struct Built {
  Bytes In;
  Bytes Expected;
  std::string Failure;  // empty: decodes to Expected
  uint8_t Method = 8;
};

Built As64(Built B) {
  B.Method = 9;
  return B;
}

// Random bytes, the history that far matches reach into.
Bytes Noise(size_t N, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  Bytes Data(N);
  for (auto& D : Data) D = static_cast<uint8_t>(Rng());
  return Data;
}

Built Good(const DeflateBuilder& B) {
  return {B.Finish(), B.Expected, ""};
}
Built Bad(const BitWriter& W) {
  Bytes In = W.Finish();
  In.resize(In.size() + 16, 0);  // room to read on: the refusal must not be for want of input
  return {In, {}, "InflateBlock"};
}
Built Bad(const DeflateBuilder& B) {
  return Bad(B.W);
}

// A literal/length code for all 286 symbols (226 of 8 bits, 60 of 9) and a distance
// code for all 30 (2 of 4 bits, 28 of 5): both complete.
std::vector<uint8_t> FullLit() {
  std::vector<uint8_t> L(286, 8);
  std::fill(L.begin() + 226, L.end(), 9);
  return L;
}
std::vector<uint8_t> FullDist() {
  std::vector<uint8_t> L(30, 5);
  L[0] = L[1] = 4;
  return L;
}

// A dynamic header whose code-length code and code-length symbols are given as they
// are, for the cases the builder does not write. Each symbol is {symbol, extra bits}.
void DynamicHeader(BitWriter& W, int HLit, int HDist, const std::vector<uint8_t>& CodeLengths,
                   const std::vector<std::pair<int, int>>& Symbols) {
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  W.Put(1, 1);
  W.Put(2, 2);
  W.Put(HLit - 257, 5);
  W.Put(HDist - 1, 5);
  W.Put(19 - 4, 4);
  for (int I = 0; I < 19; ++I) W.Put(CodeLengths[kOrder[I]], 3);
  const auto Codes = CanonicalCodes(CodeLengths);
  for (auto [S, Extra] : Symbols) {
    W.PutCode(Codes[S], CodeLengths[S]);
    if (S >= 16) W.Put(Extra, S == 16 ? 2 : S == 17 ? 3 : 7);
  }
}

// Code-length code with 0, 1, 16, 17 and 18, and a literal/length code of 'A' and
// end of block (one bit each) described with them, starting with a 16 that has no
// length before it. Repeat is the extra value of the last 18.
void SixteenFirst(BitWriter& W, int LastRepeat) {
  std::vector<uint8_t> Cl(19, 0);
  Cl[0] = Cl[1] = Cl[16] = 2;
  Cl[17] = Cl[18] = 3;
  DynamicHeader(W, 257, 1, Cl,
                {{16, 3}, {18, 59 - 11}, {1, 0}, {18, 138 - 11}, {18, LastRepeat}, {1, 0}, {0, 0}});
}

const std::vector<std::pair<std::string, std::function<Built()>>>& Cases() {
  static const std::vector<std::pair<std::string, std::function<Built()>>> kCases = {
      {"empty stored block",
       [] {
         DeflateBuilder B;
         B.Stored(true, {});
         return Good(B);
       }},
      {"fixed block with only end of block",
       [] {
         DeflateBuilder B;
         B.BeginFixed(true);
         B.End();
         return Good(B);
       }},
      {"distance 1 length 258 after a literal",
       [] {
         DeflateBuilder B;
         B.BeginFixed(true);
         B.Literal('a');
         B.Match(258, 1);
         B.End();
         EXPECT_EQ(B.Expected, Bytes(259, 'a'));
         return Good(B);
       }},
      {"matches across the window's wrap and the flush point",
       [] {
         DeflateBuilder B;
         std::mt19937 Rng(7);
         Bytes Data(32700);
         for (auto& D : Data) D = static_cast<uint8_t>(Rng());
         B.Stored(false, Data);
         B.BeginFixed(true);
         B.Match(258, 200);  // ends past 32768
         B.Match(100, 32768);
         B.Match(258, 32768);
         B.Match(30, 5);
         B.End();
         return Good(B);
       }},
      {"mixed blocks, a stored block after a coded one starts on a byte",
       [] {
         DeflateBuilder B;
         B.BeginFixed(false);
         B.Literal('a');
         B.Literal('b');
         B.End();
         B.Stored(false, {'c', 'd'});
         B.BeginDynamic(false, FullLit(), FullDist());
         B.Literal('e');
         B.Match(6, 3);
         B.End();
         B.Stored(false, {});
         B.BeginFixed(true);
         B.Match(10, 11);
         B.End();
         return Good(B);
       }},
      {"single distance code of one bit",
       [] {
         DeflateBuilder B;
         B.BeginDynamic(true, FullLit(), {1});
         B.Literal('z');
         B.Match(4, 1);
         B.End();
         return Good(B);
       }},
      {"unused code of a single one-bit distance code",
       [] {
         DeflateBuilder B;
         B.BeginDynamic(true, FullLit(), {1});
         B.Literal('z');
         B.Symbol(257);
         B.W.PutCode(1, 1);
         return Bad(B);
       }},
      {"incomplete distance code",
       [] {
         DeflateBuilder B;
         B.BeginDynamic(true, FullLit(), {1, 2});
         B.Literal('z');
         B.End();
         return Bad(B);
       }},
      {"over-subscribed distance code",
       [] {
         DeflateBuilder B;
         B.BeginDynamic(true, FullLit(), {1, 1, 1});
         B.End();
         return Bad(B);
       }},
      {"over-subscribed literal/length code",
       [] {
         std::vector<uint8_t> Lit(257, 0);
         Lit['a'] = Lit['b'] = Lit[256] = 1;
         DeflateBuilder B;
         B.BeginDynamic(true, Lit, {1});
         return Bad(B);
       }},
      {"incomplete literal/length code",
       [] {
         std::vector<uint8_t> Lit(257, 0);
         Lit['a'] = 1;
         Lit[256] = 2;
         DeflateBuilder B;
         B.BeginDynamic(true, Lit, {1});
         B.End();
         return Bad(B);
       }},
      {"literal/length code without any code",
       [] {
         DeflateBuilder B;
         B.BeginDynamic(true, std::vector<uint8_t>(257, 0), {1});
         return Bad(B);
       }},
      {"literals only, with no distance code",
       [] {
         DeflateBuilder B;
         B.BeginDynamic(true, FullLit(), {0});
         B.Literal('q');
         B.Literal('r');
         B.End();
         return Good(B);
       }},
      {"length symbol in a block with no distance code",
       [] {
         DeflateBuilder B;
         B.BeginDynamic(true, FullLit(), {0});
         B.Literal('q');
         B.Symbol(257);
         B.End();
         return Bad(B);
       }},
      {"HLIT 287",
       [] {
         BitWriter W;
         W.Put(1, 1);
         W.Put(2, 2);
         W.Put(30, 5);
         W.Put(0, 5);
         W.Put(15, 4);
         return Bad(W);
       }},
      {"HDIST 31",
       [] {
         BitWriter W;
         W.Put(1, 1);
         W.Put(2, 2);
         W.Put(0, 5);
         W.Put(30, 5);
         W.Put(15, 4);
         return Bad(W);
       }},
      {"code 16 first repeats the length 0",
       [] {
         BitWriter W;
         SixteenFirst(W, 52 - 11);
         W.PutCode(0, 1);
         W.PutCode(0, 1);
         W.PutCode(1, 1);
         return Built{W.Finish(), {'A', 'A'}, ""};
       }},
      {"repeat code past the last length",
       [] {
         BitWriter W;
         SixteenFirst(W, 138 - 11);
         return Bad(W);
       }},
      {"over-subscribed code-length code",
       [] {
         BitWriter W;
         DynamicHeader(W, 257, 1, std::vector<uint8_t>(19, 1), {});
         return Bad(W);
       }},
      {"incomplete code-length code",
       [] {
         std::vector<uint8_t> Cl(19, 0);
         Cl[0] = 1;
         Cl[8] = 2;
         BitWriter W;
         DynamicHeader(W, 257, 1, Cl, {});
         return Bad(W);
       }},
      {"code-length code without any code",
       [] {
         BitWriter W;
         DynamicHeader(W, 257, 1, std::vector<uint8_t>(19, 0), {});
         return Bad(W);
       }},
      {"fixed distance symbol 30",
       [] {
         DeflateBuilder B;
         B.BeginFixed(true);
         B.Literal('a');
         B.Symbol(257);
         B.W.PutCode(30, 5);
         return Bad(B);
       }},
      {"Deflate64: fixed length symbol 285 with 16 extra bits, short and long",
       [] {
         DeflateBuilder B(true);
         B.BeginFixed(true);
         B.Literal('a');
         B.Literal('b');
         B.Match(3, 2, true);    // 285 with extra 0
         B.Match(258, 1, true);  // 285 where deflate's 258 would be
         B.Match(65538, 2);      // 285 with all 16 extra bits set
         B.Match(258, 7);        // 284 with 31
         B.Match(40000, 3);      // across the flush points
         B.Literal('c');
         B.End();
         EXPECT_EQ(B.Expected.size(), 3u + 3 + 258 + 65538 + 258 + 40000);
         return As64(Good(B));
       }},
      {"Deflate64: fixed distance symbols 30 and 31, up to 65536 back",
       [] {
         DeflateBuilder B(true);
         B.Stored(false, Noise(65535, 4));
         B.Stored(false, Noise(1000, 5));
         B.BeginFixed(true);
         B.Match(100, 65536);   // 31 with all 14 extra bits set
         B.Match(300, 49153);   // 31 with 0
         B.Match(20, 49152);    // 30 with all set
         B.Match(5000, 32769);  // 30 with 0, longer than its distance from the end
         B.Match(258, 60000);
         B.End();
         return As64(Good(B));
       }},
      {"Deflate64: dynamic block of 32 distance codes",
       [] {
         std::vector<uint8_t> Lit(286, 0), Dist(32, 0);
         Lit['x'] = Lit[256] = 2;
         Lit[285] = Lit[284] = 2;
         Dist[30] = Dist[31] = Dist[0] = 2;
         Dist[29] = 2;
         DeflateBuilder B(true);
         B.Stored(false, Noise(50000, 6));
         B.BeginDynamic(true, Lit, Dist);
         B.Literal('x');
         B.Match(1000, 1, true);
         B.Match(258, 40000);
         B.Match(70, 50000, true);
         B.Match(3, 24577, true);
         B.End();
         return As64(Good(B));
       }},
      {"Deflate64: HDIST 32 is not deflate",
       [] {
         std::vector<uint8_t> Lit(257, 0), Dist(32, 0);
         Lit['x'] = Lit[256] = 1;
         Dist[0] = Dist[31] = 1;
         DeflateBuilder B(true);
         B.BeginDynamic(true, Lit, Dist);
         B.Literal('x');
         B.End();
         return Bad(B);
       }},
      {"Deflate64: a dynamic block reaching before the output's start",
       [] {
         std::vector<uint8_t> Lit(286, 0), Dist(32, 0);
         Lit['x'] = Lit[256] = Lit[285] = 2;
         Lit[257] = 2;
         Dist[31] = 1;
         Dist[0] = 1;
         DeflateBuilder B(true);
         B.BeginDynamic(true, Lit, Dist);
         B.Literal('x');
         B.Match(300, 65536);
         B.Match(3, 1);
         B.End();
         return As64(Bad(B));
       }},
      {"Deflate64: fixed literal/length symbol 287",
       [] {
         DeflateBuilder B(true);
         B.BeginFixed(true);
         B.Literal('a');
         B.Symbol(287);
         return As64(Bad(B));
       }},
      {"Deflate64: HLIT 287",
       [] {
         BitWriter W;
         W.Put(1, 1);
         W.Put(2, 2);
         W.Put(30, 5);
         W.Put(31, 5);
         W.Put(15, 4);
         return As64(Bad(W));
       }},
      {"Deflate64: incomplete distance code of 32",
       [] {
         std::vector<uint8_t> Lit(257, 0), Dist(32, 0);
         Lit['x'] = Lit[256] = 1;
         Dist[30] = 1;
         Dist[31] = 2;
         DeflateBuilder B(true);
         B.BeginDynamic(true, Lit, Dist);
         B.Literal('x');
         B.End();
         return As64(Bad(B));
       }},
      {"fixed literal/length symbol 286",
       [] {
         DeflateBuilder B;
         B.BeginFixed(true);
         B.Literal('a');
         B.Symbol(286);
         return Bad(B);
       }},
      {"distance before the output's start",
       [] {
         DeflateBuilder B;
         B.BeginFixed(true);
         B.Literal('x');
         B.Match(5, 3);
         B.Match(40, 32768);
         B.End();
         return Bad(B);
       }},
      {"block type 3",
       [] {
         BitWriter W;
         W.Put(1, 1);
         W.Put(3, 2);
         return Bad(W);
       }},
      {"NLEN not the complement of LEN",
       [] {
         BitWriter W;
         W.Put(1, 1);
         W.Put(0, 2);
         W.Align();
         W.Put(3, 16);
         W.Put(0xFFFC ^ 1, 16);
         for (int I = 0; I < 3; ++I) W.PutByte('s');
         return Bad(W);
       }},
      {"stored block longer than the data",
       [] {
         BitWriter W;
         W.Put(1, 1);
         W.Put(0, 2);
         W.Align();
         W.Put(10, 16);
         W.Put(10 ^ 0xFFFF, 16);
         W.PutByte('s');
         return Built{W.Finish(), {}, "InflateBlock"};
       }},
      {"literal/length code without end of block",
       [] {
         std::vector<uint8_t> Lit(257, 0);
         Lit['a'] = Lit['b'] = 1;
         DeflateBuilder B;
         B.BeginDynamic(true, Lit, {1});
         B.Literal('a');
         return Built{B.Finish(), {}, "InflateBlock"};
       }},
      {"no final block before the data end",
       [] {
         DeflateBuilder B;
         B.BeginFixed(false);
         B.Literal('a');
         B.End();
         return Built{B.Finish(), {}, "InflateBlock"};
       }},
  };
  return kCases;
}

// The loops: the fast one in the build the processor takes, the fast one's portable
// build (the same where the processor has no other), the fast one with the bit buffer
// of the other width (32 bits in a 64-bit build, 64 in a 32-bit one), and the
// symbol-at-a-time loop alone.
enum class Loop { Fast, FastPortable, FastOtherBuffer, Simple };

class InflateCases : public ::testing::TestWithParam<Loop> {
 protected:
  void SetUp() override {
    kvinflate::UsePortableLoop(GetParam() == Loop::FastPortable);
    if (GetParam() == Loop::FastOtherBuffer)
      kvinflate::UseBitBuffer(kvinflate::BitBufferBits() == 64 ? 32 : 64);
  }
  void TearDown() override {
    kvinflate::UsePortableLoop(false);
    kvinflate::UseBitBuffer(0);
  }
  bool Fast() const { return GetParam() != Loop::Simple; }
};

TEST_P(InflateCases, HandBuiltStreams) {
  for (const auto& [What, Make] : Cases()) {
    SCOPED_TRACE(What);
    const Built C = Make();
    RunOptions O;
    O.Fast = Fast();
    O.Method = C.Method;
    // A stream refused declares more than it gives, so that the size is not what fails.
    O.UncompressedSize = C.Failure.empty() ? static_cast<int32_t>(C.Expected.size()) : 1 << 20;
    const auto R = RunHelper(C.In, O);
    EXPECT_EQ(R.Failure, C.Failure);
    if (C.Failure.empty()) {
      EXPECT_EQ(R.Out, C.Expected);
      EXPECT_EQ(R.Crc, kvtest::ReferenceCrc32(C.Expected));
    }
  }
}

// A match reaches back as far as the item's first byte and no further (RFC 1951,
// 3.2.5), in either loop and either method, also a Deflate64 match longer than the
// fast loop copies. The refusal names the item, the method, where and the rule.
TEST_P(InflateCases, MatchesReachBackToTheFirstByteAndNoFurther) {
  for (const bool Wide : {false, true}) {
    const int Window = Wide ? 65536 : 32768;
    for (const int Lead : {1, 1000, Window - 1}) {
      for (const int Length : {10, 300}) {
        if (Length > 258 && !Wide) continue;
        for (const int Beyond : {0, 1}) {
          SCOPED_TRACE(std::string(Wide ? "Deflate64" : "deflate") + ", " + std::to_string(Lead) +
                       " literals, a match of " + std::to_string(Length) +
                       (Beyond ? " one byte too far" : ""));
          DeflateBuilder B(Wide);
          B.BeginFixed(true);
          for (int I = 0; I < Lead; ++I) B.Literal(static_cast<uint8_t>(I * 7 + 1));
          B.Match(Length, Lead + Beyond);
          // Data after the match, so that the fast loop has its margins there.
          for (int I = 0; I < 100; ++I) B.Literal('z');
          B.End();
          RunOptions O;
          O.Fast = Fast();
          O.Method = Wide ? 9 : 8;
          O.UncompressedSize = static_cast<int64_t>(B.Expected.size());
          O.ItemName = "far.bin";
          const auto R = RunHelper(B.Finish(), O);
          if (!Beyond) {
            ASSERT_EQ(R.Failure, "");
            EXPECT_EQ(R.Out, B.Expected);
            continue;
          }
          EXPECT_EQ(R.Failure, "InflateBlock");
          const std::string Head = std::string("Cannot inflate block (far.bin, ") +
                                   (Wide ? "Deflate64" : "deflate") + " data, byte ";
          const std::string Tail = ": a match that reaches back before the start of the output)";
          ASSERT_TRUE(R.Message.starts_with(Head) && R.Message.ends_with(Tail)) << R.Message;
          // Fixed codes of 8 or 9 bits: the match comes after Lead of them.
          const int64_t At = std::stoll(R.Message.substr(Head.size()));
          EXPECT_GE(At, Lead);
          EXPECT_LE(At, Lead * 9 / 8 + 8);
          EXPECT_LE(R.Out.size(), static_cast<size_t>(Lead));
        }
      }
    }
  }
}

// Long random streams of every block kind take both loops in turns; the outputs,
// flushes and progress must be those of the symbol-at-a-time loop alone.
TEST_P(InflateCases, RandomStreamsMatchTheModel) {
  for (uint32_t Seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(Seed);
    const DeflateBuilder B = RandomStream(Seed, 7, 30000);
    RunOptions O;
    O.Fast = Fast();
    O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
    const auto R = RunHelper(B.Finish(), O);
    ASSERT_EQ(R.Failure, "");
    ASSERT_EQ(R.Out, B.Expected);
    EXPECT_EQ(R.Crc, kvtest::ReferenceCrc32(B.Expected));
  }
}

// The longest symbols: literals and length codes of 12 to 15 bits (the lengths with
// their 5 extra bits), and distances of 12 and 13 extra bits behind codes as long,
// which continue in sub-tables. A 32-bit bit buffer cannot hold such a distance whole after a refill;
// literals of codes of several lengths between the matches move them to every bit
// offset.
TEST_P(InflateCases, LongestCodesWithAllTheirExtraBits) {
  std::vector<uint64_t> LitW(286, 1), DistW(30);
  for (int S = 0; S < 30; ++S) DistW[S] = uint64_t(1) << (2 * (29 - S));  // the far codes longest
  for (int S = 'a'; S < 'a' + 16; ++S) LitW[S] = uint64_t(1) << (S - 'a' + 4);
  LitW[256] = 1u << 22;  // the end code short, the lengths long
  const std::vector<uint8_t> Lit = LimitedLengths(LitW), Dist = LimitedLengths(DistW);
  ASSERT_GE(std::min(Dist[28], Dist[29]), 12);
  ASSERT_GE(Lit[284], 12);
  std::mt19937 Rng(7);
  DeflateBuilder B;
  B.BeginDynamic(true, Lit, Dist);
  while (B.Expected.size() < 32768) B.Literal(static_cast<uint8_t>('a' + Rng() % 16));
  for (int I = 0; I < 3000; ++I) {
    // Literals of short codes and of the longest, through sub-tables.
    for (uint32_t K = Rng() % 4; K > 0; --K)
      B.Literal(static_cast<uint8_t>(Rng() % 2 ? 'a' + Rng() % 16 : Rng()));
    B.Match(static_cast<int>(227 + Rng() % 31), static_cast<int>(12289 + Rng() % 20480));
  }
  B.End();
  RunOptions O;
  O.Fast = Fast();
  O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
  const auto R = RunHelper(B.Finish(), O);
  ASSERT_EQ(R.Failure, "");
  ASSERT_TRUE(R.Out == B.Expected);
}

// Input that arrives in short reads (a disk of a spanned set ending inside the item)
// decodes the same; the fast loop must not load or keep bytes past those read.
TEST_P(InflateCases, ShortReadsDecodeTheSame) {
  const DeflateBuilder B = RandomStream(12, 4, 3000);
  for (int32_t MaxRead : {1, 3, 5, 7, 9, 15, 17}) {
    SCOPED_TRACE(MaxRead);
    RunOptions O;
    O.Fast = Fast();
    O.MaxRead = MaxRead;
    O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
    const auto R = RunHelper(B.Finish(), O);
    ASSERT_EQ(R.Failure, "");
    EXPECT_EQ(R.Out, B.Expected);
  }
}

// Every prefix of a valid stream fails cleanly: the decoder neither loops nor reads
// past the item's data. A cut before the final block fails the block; one inside it
// ends it, and what the output then lacks is left to the CRC-32 check: never more
// than a prefix comes out, and a whole one only when the cut took nothing but the
// last bits of the end-of-block code.
TEST_P(InflateCases, EveryCutOfAStreamFails) {
  const DeflateBuilder B = RandomStream(11, 4, 600);
  const Bytes Full = B.Finish();
  RunOptions O;
  O.Fast = Fast();
  O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
  ASSERT_EQ(RunHelper(Full, O).Out, B.Expected);
  ASSERT_GT(B.BeforeFinal, 1000u);
  int EndedInTheFinalBlock = 0;
  for (size_t N = 0; N < Full.size(); ++N) {
    const auto R = RunHelper(Bytes(Full.begin(), Full.begin() + static_cast<long>(N)), O);
    if (N <= B.BeforeFinal || R.Failure != "") {
      ASSERT_EQ(R.Failure, "InflateBlock") << "cut at " << N;
      continue;
    }
    ++EndedInTheFinalBlock;
    ASSERT_LE(R.Out.size(), B.Expected.size()) << "cut at " << N;
    ASSERT_TRUE(std::equal(R.Out.begin(), R.Out.end(), B.Expected.begin())) << "cut at " << N;
    if (N + 1 < Full.size()) {
      ASSERT_LT(R.Out.size(), B.Expected.size()) << "cut at " << N;
    }
  }
  EXPECT_GT(EndedInTheFinalBlock, 0);
}

// Data cut inside the final block end it at the last symbol they hold whole: the
// helper returns what came before the cut, no more, and leaves the rest to the
// CRC-32 check. Fixed and dynamic blocks, deflate and Deflate64; the cuts begin
// behind the block's code description.
TEST_P(InflateCases, CutInsideTheFinalBlockEndsIt) {
  for (bool Deflate64 : {false, true}) {
    for (bool Dynamic : {false, true}) {
      SCOPED_TRACE(std::string(Deflate64 ? "Deflate64 " : "deflate ") + (Dynamic ? "dynamic" : "fixed"));
      std::mt19937 Rng(Dynamic + 2 * Deflate64);
      DeflateBuilder B(Deflate64);
      B.Stored(false, Noise(300, 8));
      if (Dynamic) {
        std::vector<uint64_t> LitW(286, 1), DistW(Deflate64 ? 32 : 30, 1);
        LitW['e'] = LitW[' '] = 5000;
        B.BeginDynamic(true, LimitedLengths(LitW), LimitedLengths(DistW));
      } else {
        B.BeginFixed(true);
      }
      const size_t Described = B.Finish().size();
      for (int I = 0; I < 200; ++I) {
        if (Rng() % 3)
          B.Literal("e kvarn"[Rng() % 7]);
        else
          B.Match(static_cast<int>(3 + Rng() % (Deflate64 ? 400 : 250)), static_cast<int>(1 + Rng() % 300));
      }
      B.End();
      const Bytes Full = B.Finish();
      RunOptions O;
      O.Method = Deflate64 ? 9 : 8;
      O.Fast = Fast();
      O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
      for (size_t N = Described; N < Full.size(); ++N) {
        const auto R = RunHelper(Bytes(Full.begin(), Full.begin() + static_cast<long>(N)), O);
        ASSERT_EQ(R.Failure, "") << "cut at " << N;
        ASSERT_LE(R.Out.size(), B.Expected.size()) << "cut at " << N;
        ASSERT_TRUE(std::equal(R.Out.begin(), R.Out.end(), B.Expected.begin())) << "cut at " << N;
        if (N + 2 < Full.size()) {
          ASSERT_LT(R.Out.size(), B.Expected.size()) << "cut at " << N;
        }
      }
    }
  }
}

// A final end-of-block code that lacks only its last bits ends the block with the
// output whole: 1 to 16 literals of 8 and 9 bits put the code at every offset, and
// each stream whose code begins before its last byte loses that byte.
TEST_P(InflateCases, EndOfBlockLackingItsLastBits) {
  int Cut = 0;
  for (bool Deflate64 : {false, true}) {
    for (int K = 1; K <= 16; ++K) {
      SCOPED_TRACE(K);
      DeflateBuilder B(Deflate64);
      B.BeginFixed(true);
      // Bytes below 144 have codes of 8 bits, 0xFF one of 9.
      size_t Start = 3;
      for (int I = 0; I < K; ++I) {
        B.Literal(static_cast<uint8_t>(I % 2 ? 0xFF : 'a' + I));
        Start += I % 2 ? 9 : 8;
      }
      B.End();
      const Bytes Full = B.Finish();
      if (Start >= 8 * (Full.size() - 1)) continue;  // all of the code in the last byte
      RunOptions O;
      O.Method = Deflate64 ? 9 : 8;
      O.Fast = Fast();
      O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
      const auto R = RunHelper(Bytes(Full.begin(), Full.end() - 1), O);
      EXPECT_EQ(R.Failure, "");
      EXPECT_EQ(R.Out, B.Expected);
      EXPECT_EQ(R.Crc, kvtest::ReferenceCrc32(B.Expected));
      ++Cut;
    }
  }
  EXPECT_GE(Cut, 8);
}

// Deflate64's random streams, with long matches and far distances, decode as the
// model says, also from short reads; every cut of one fails cleanly: an error, or an
// output whose CRC-32 is not the whole stream's, unless the cut took nothing but the
// last bits of the final end-of-block code and the output is whole.
TEST_P(InflateCases, Deflate64StreamsMatchTheModel) {
  for (uint32_t Seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(Seed);
    const DeflateBuilder B = RandomStream(Seed, 7, 40000, true);
    for (int32_t MaxRead : {0, 7, 17}) {
      SCOPED_TRACE(MaxRead);
      RunOptions O;
      O.Method = 9;
      O.Fast = Fast();
      O.MaxRead = MaxRead;
      O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
      const auto R = RunHelper(B.Finish(), O);
      ASSERT_EQ(R.Failure, "");
      ASSERT_EQ(R.Out, B.Expected);
      EXPECT_EQ(R.Crc, kvtest::ReferenceCrc32(B.Expected));
    }
  }
  const DeflateBuilder B = RandomStream(21, 4, 700, true);
  const Bytes Full = B.Finish();
  const uint32_t Crc = kvtest::ReferenceCrc32(B.Expected);
  RunOptions O;
  O.Method = 9;
  O.Fast = Fast();
  O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
  ASSERT_EQ(RunHelper(Full, O).Out, B.Expected);
  for (size_t N = 0; N < Full.size(); ++N) {
    const auto R = RunHelper(Bytes(Full.begin(), Full.begin() + static_cast<long>(N)), O);
    if (R.Failure.empty())
      ASSERT_TRUE(R.Crc != Crc || (R.Out == B.Expected && N + 2 >= Full.size())) << "cut at " << N;
    else
      ASSERT_EQ(R.Failure, "InflateBlock") << "cut at " << N;
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, InflateCases,
                         ::testing::Values(Loop::Fast, Loop::FastPortable, Loop::FastOtherBuffer,
                                           Loop::Simple),
                         [](const auto& Info) {
                           return Info.param == Loop::Fast              ? "Fast"
                                  : Info.param == Loop::FastPortable    ? "FastPortable"
                                  : Info.param == Loop::FastOtherBuffer ? "FastOtherBuffer"
                                                                        : "Simple";
                         });

// FlushOutput hands FOutBuf over in 32768-byte pieces, the last one ending at the
// item's size; progress comes once per flush, and only when the percentage changes.
TEST(InflateOutput, FlushesAndProgress) {
  const DeflateBuilder B = RandomStream(5, 6, 40000);
  const int32_t Size = static_cast<int32_t>(B.Expected.size());
  std::vector<int32_t> Writes;
  std::vector<uint8_t> Progress;
  uint8_t Last = 0;
  for (int32_t Done = 0; Done < Size;) {
    const int32_t N = std::min(32768, Size - Done);
    Writes.push_back(N);
    Done += N;
    const uint8_t P = ComputePercent(Done, Size);
    if (P != Last) Progress.push_back(Last = P);
  }
  for (bool Fast : {true, false}) {
    RunOptions O;
    O.Fast = Fast;
    O.UncompressedSize = Size;
    const auto R = RunHelper(B.Finish(), O);
    ASSERT_EQ(R.Failure, "");
    EXPECT_EQ(R.Writes, Writes);
    EXPECT_EQ(R.Progress, Progress);
  }
}

// Output past the item's recorded size is refused: the flush that reaches the size
// is the last, and the next byte fails the item.
TEST(InflateOutput, OutputBeyondTheRecordedSize) {
  const DeflateBuilder B = RandomStream(6, 3, 30000);
  for (bool Fast : {true, false}) {
    RunOptions O;
    O.Fast = Fast;
    O.UncompressedSize = 1000;
    const auto R = RunHelper(B.Finish(), O);
    ASSERT_EQ(R.Failure, "PastSize");
    EXPECT_EQ(R.Message, "Cannot extract file - its data run past the declared size of 1000 bytes: ");
    EXPECT_EQ(R.Out, Bytes(B.Expected.begin(), B.Expected.begin() + 1000));
    EXPECT_EQ(R.Writes, std::vector<int32_t>{1000});
    EXPECT_EQ(R.Progress, std::vector<uint8_t>{100});
  }
}

// Wherever the flush points fall, inside matches or runs of literals, the fast loop
// flushes the same bytes at the same points as the symbol-at-a-time loop.
TEST(InflateOutput, FlushPointsAnywhere) {
  const DeflateBuilder B = RandomStream(9, 5, 30000);
  const Bytes In = B.Finish();
  const int32_t Size = static_cast<int32_t>(B.Expected.size());
  for (int32_t Recorded : {0, 1, 257, 32767, 32768, 32769, 32773, 65536 + 200, Size - 1, Size, Size + 1}) {
    SCOPED_TRACE(Recorded);
    RunOptions O;
    O.UncompressedSize = Recorded;
    O.Fast = false;
    const auto Simple = RunHelper(In, O);
    O.Fast = true;
    const auto Fast = RunHelper(In, O);
    // A smaller size stops the output there, a larger one finds the stream short.
    ASSERT_EQ(Simple.Failure, Recorded < Size ? "PastSize" : Recorded > Size ? "ShortData" : "");
    ASSERT_EQ(Fast.Failure, Simple.Failure);
    EXPECT_EQ(Fast.Out, Bytes(B.Expected.begin(), B.Expected.begin() + std::min(Recorded, Size)));
    EXPECT_EQ(Fast.Writes, Simple.Writes);
    EXPECT_EQ(Fast.Progress, Simple.Progress);
  }
}

TEST(InflateOutput, AbortInProgressStops) {
  const DeflateBuilder B = RandomStream(8, 4, 30000);
  RunOptions O;
  O.UncompressedSize = static_cast<int32_t>(B.Expected.size());
  O.OnProgress = [](uint8_t, bool& Abort) { Abort = true; };
  const auto R = RunHelper(B.Finish(), O);
  EXPECT_EQ(R.Failure, "UserAbort");
  EXPECT_EQ(R.Progress.size(), 1u);
}

}  // namespace
