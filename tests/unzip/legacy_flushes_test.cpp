// The older methods' matches flush before each byte they copy. Into a memory stream
// every one of those writes reaches the target; into a file-like target they are
// gathered, and only the flushes that show are made. Both must report the same
// progress, stop at the same byte when the callback aborts, and produce the same
// bytes and CRC-32. Also: GetBits past the item's end, and the Shannon-Fano lookup
// tables, each against a plain model.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/common/reference_crc.h"
#include "tests/common/testing.h"
#include "tests/unzip/helper_run.h"
#include "tests/unzip/legacy_codec.h"
#include "unzip/bit_reader.h"
#include "unzip/shannon_fano.h"

namespace {

using legacy::Bytes;
using unziptest::RunHelper;
using unziptest::RunOptions;
using unziptest::RunResult;

// Prose-like text with repeats near and far, and runs; long enough for a few flushes.
Bytes Text(size_t Size) {
  std::mt19937 Rng(3);
  const char* Words[] = {"zip ", "the ", "method ", "of ", "window ", "\n", "bits ", "a "};
  Bytes Out;
  while (Out.size() < Size) {
    const uint32_t R = Rng() % 10;
    if (R < 7) {
      const std::string W = Words[Rng() % 8];
      Out.insert(Out.end(), W.begin(), W.end());
    } else if (R < 9 && Out.size() > 5000) {
      const size_t From = Out.size() - 1 - Rng() % 4000;
      for (size_t I = 0; I < 20 + Rng() % 200; ++I) Out.push_back(Out[From + I]);
    } else {
      Out.insert(Out.end(), 1 + Rng() % 50, static_cast<uint8_t>(Rng()));
    }
  }
  Out.resize(Size);
  return Out;
}

struct TCase {
  std::string What;
  RunOptions Options;
  Bytes Data;
  Bytes Plain;
};

std::vector<TCase> Streams() {
  const Bytes Plain = Text(150000);
  std::vector<TCase> Out;
  for (int V = 0; V < 4; ++V) {
    const bool EightK = V & 1, ThreeTrees = V & 2;
    const int32_t Min = ThreeTrees ? 3 : 2;
    TCase S;
    S.What = "implode" + std::to_string(V);
    S.Plain = Plain;
    S.Options.Method = 6;
    S.Options.Dictionary = EightK ? 2 : 1;
    S.Options.Trees = ThreeTrees ? 3 : 2;
    S.Data = legacy::ImplodeStream(legacy::Tokenize(Plain, EightK ? 8192 : 4096, Min, Min + 63 + 255), EightK,
                                   ThreeTrees);
    Out.push_back(S);
  }
  for (int Factor : {1, 4}) {
    TCase S;
    S.What = "reduce" + std::to_string(Factor);
    S.Plain = Plain;
    S.Options.Method = static_cast<uint8_t>(1 + Factor);
    const int32_t Mask = (1 << (8 - Factor)) - 1;
    S.Data = legacy::ReduceStream(
        legacy::ReduceBytes(legacy::Tokenize(Plain, 256 << Factor, 4, Mask + 258), Factor), 16);
    Out.push_back(S);
  }
  TCase S;
  S.What = "shrink";
  S.Plain = Plain;
  S.Options.Method = 1;
  S.Data = legacy::ShrinkData(Plain);
  Out.push_back(S);
  for (TCase& T : Out) T.Options.UncompressedSize = static_cast<int32_t>(T.Plain.size());
  return Out;
}

RunResult Decode(const TCase& S, bool Buffered, int AbortAt = 0, int32_t MaxRead = 0, int32_t Size = -1) {
  RunOptions O = S.Options;
  O.Buffered = Buffered;
  O.MaxRead = MaxRead;
  if (Size >= 0) O.UncompressedSize = Size;
  int Calls = 0;
  O.OnProgress = [&](uint8_t, bool& Abort) { Abort = ++Calls == AbortAt; };
  return RunHelper(S.Data, O);
}

void ExpectSame(const RunResult& Direct, const RunResult& Buffered) {
  EXPECT_EQ(Buffered.Failure, Direct.Failure);
  EXPECT_EQ(Buffered.Progress, Direct.Progress);
  EXPECT_EQ(Buffered.Out.size(), Direct.Out.size());
  EXPECT_TRUE(Buffered.Out == Direct.Out);
  EXPECT_EQ(Buffered.Crc, Direct.Crc);
}

TEST(LegacyFlushes, EveryByteOfAMatchIsFlushedIntoAMemoryStream) {
  // A literal, then a match of 10 bytes that ends the item: the literal goes before
  // the match's first byte, each byte before the next, the last at the item's end.
  const std::vector<legacy::TToken> Tokens = {legacy::Lit('a'), legacy::Match(1, 10)};
  RunOptions O;
  O.Method = 6;
  O.Dictionary = 1;
  O.Trees = 2;
  O.UncompressedSize = 11;
  const Bytes Data = legacy::ImplodeStream(Tokens, false, false);
  const RunResult Direct = RunHelper(Data, O);
  ASSERT_EQ(Direct.Failure, "");
  EXPECT_EQ(Direct.Out, Bytes(11, 'a'));
  EXPECT_EQ(Direct.Writes, std::vector<int32_t>(11, 1));
  EXPECT_EQ(Direct.Progress, (std::vector<uint8_t>{9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 100}));
  O.Buffered = true;
  const RunResult Buffered = RunHelper(Data, O);
  ExpectSame(Direct, Buffered);
  EXPECT_EQ(Buffered.Writes, std::vector<int32_t>{11});
}

TEST(LegacyFlushes, FileTargetsReportAndStopAsMemoryStreamsDo) {
  for (const TCase& S : Streams()) {
    SCOPED_TRACE(S.What);
    const RunResult Direct = Decode(S, false);
    ASSERT_EQ(Direct.Failure, "");
    ASSERT_TRUE(Direct.Out == S.Plain);
    EXPECT_EQ(Direct.Crc, kvtest::ReferenceCrc32(S.Plain));
    const RunResult Buffered = Decode(S, true);
    ExpectSame(Direct, Buffered);
    // The buffered stream writes whole blocks to the target but for the last.
    ASSERT_FALSE(Buffered.Writes.empty());
    for (size_t I = 0; I + 1 < Buffered.Writes.size(); ++I) EXPECT_EQ(Buffered.Writes[I], 32768) << I;
    const int Reports = static_cast<int>(Direct.Progress.size());
    ASSERT_GE(Reports, 4);
    for (int AbortAt : {1, 2, Reports / 2, Reports}) {
      SCOPED_TRACE("abort at report " + std::to_string(AbortAt));
      const RunResult D = Decode(S, false, AbortAt);
      ASSERT_EQ(D.Failure, "UserAbort");
      ExpectSame(D, Decode(S, true, AbortAt));
    }
    // Input blocks cut elsewhere, and a declared size the output overruns.
    ExpectSame(Decode(S, false, 0, 777), Decode(S, true, 0, 777));
    ExpectSame(Decode(S, false, 0, 0, 70000), Decode(S, true, 0, 0, 70000));
  }
}

// The reader a byte at a time, as GetBits is defined: a byte is fetched only once
// every bit before it is taken, and at the end the fetch keeps the byte it holds.
struct TByteModel {
  Bytes Data;
  size_t At = 0;
  uint32_t Buf = 0, Count = 0;
  bool End = false;
  void Fetch() {
    if (At < Data.size()) {
      Buf = Data[At++];
    } else {
      End = true;
    }
    Count = 8;
  }
  uint32_t Get(int N) {
    uint32_t Result = 0;
    int Shift = 0;
    if (Count == 0) Fetch();
    while (static_cast<uint32_t>(N) > Count) {
      Result |= Buf << Shift;
      Shift += static_cast<int>(Count);
      N -= static_cast<int>(Count);
      Fetch();
    }
    const uint32_t V = Buf & ((1u << N) - 1);
    Buf >>= N;
    Count -= static_cast<uint32_t>(N);
    return Result | V << Shift;
  }
};

TEST(LegacyBits, GetBitsRunsPastTheEndAsAByteAtATimeReaderDoes) {
  std::mt19937 Rng(5);
  for (size_t Size : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 4095u, 4096u, 4097u, 9000u}) {
    for (int32_t MaxRead : {0, 1, 3, 8, 777}) {
      Bytes Data(Size);
      for (auto& B : Data) B = static_cast<uint8_t>(Rng());
      std::unique_ptr<TStream> In = std::make_unique<unziptest::ShortReadStream>(MaxRead);
      if (!Data.empty()) In->WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
      In->SetPosition(0);
      TAbUnzipInput Input(In, nullptr);
      Input.Start(static_cast<int32_t>(Size));
      TAbBitReader Reader(Input);
      Reader.Reset();
      TByteModel Model{Data};
      // Widths of all sizes, well past the end.
      for (size_t Bits = 0; Bits < Size * 8 + 200;) {
        const int N = 1 + static_cast<int>(Rng() % 13);
        const std::string Where = "size " + std::to_string(Size) + ", reads of " + std::to_string(MaxRead) +
                                  ", bit " + std::to_string(Bits);
        ASSERT_EQ(Reader.GetBits(N), Model.Get(N)) << Where;
        ASSERT_EQ(Input.InputEnd(), Model.End) << Where;
        Bits += static_cast<size_t>(N);
      }
    }
  }
}

// The search of DecodeShannonFano, a bit at a time, against the lookup table, for
// trees of every kind a description can make: complete, incomplete, oversubscribed,
// with codes up to 16 bits.
TEST(ShannonFanoTable, GivesWhatTheBitSearchGives) {
  std::mt19937 Rng(8);
  for (int Round = 0; Round < 300; ++Round) {
    const int Count = Round % 2 ? 256 : 64;
    uint8_t Description[256];
    int Length = 0, Values = 0;
    while (Values < Count && Length < 256) {
      const int Run = 1 + static_cast<int>(Rng() % (Round % 3 == 0 ? 16 : 4));
      if (Values + Run > Count) break;
      const int Bits = Round % 5 == 0 ? static_cast<int>(Rng() % 16) : 3 + static_cast<int>(Rng() % 9);
      Description[Length++] = static_cast<uint8_t>((Run - 1) << 4 | Bits);
      Values += Run;
      if (Rng() % 40 == 0) break;  // a tree the description leaves short
    }
    TAbSfTree Tree;
    BuildShannonFanoTree(Tree, Count, Description, Length);
    TAbSfTable Table;
    BuildShannonFanoTable(Table, Tree);
    for (uint32_t Pattern = 0; Pattern < (1u << Table.Bits); ++Pattern) {
      const uint16_t Slot = Table.Slot[Pattern];
      // More bits after the table's, so the search may read on where it would.
      uint32_t Bits = Pattern | (Rng() & 0xFFFF) << Table.Bits;
      int Taken = 0;
      const uint8_t Value = DecodeShannonFano(Tree, [&](int N) {
        const uint32_t V = Bits & ((1u << N) - 1);
        Bits >>= N;
        Taken += N;
        return V;
      });
      if (Slot == 0) {  // left to the search: only a code longer than the table ends it
        ASSERT_GT(Taken, Table.Bits) << "round " << Round << ", bits " << Pattern;
        continue;
      }
      ASSERT_EQ(Value, Slot & 0xFF) << "round " << Round << ", bits " << Pattern;
      ASSERT_EQ(Taken, Slot >> 8) << "round " << Round << ", bits " << Pattern;
    }
  }
}

}  // namespace
