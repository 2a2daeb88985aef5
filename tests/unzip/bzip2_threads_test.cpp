// bzip2 entries decoded with their blocks decoded ahead on several threads must give
// what one thread gives: the bytes, the flushes, the progress reports, the CRC-32 and
// the failure with its text, for intact entries, damaged ones, ones whose declared
// size lies, and ones whose data hold a block magic where no block begins.

#include <gtest/gtest.h>

#include <string>

#include "tests/common/testing.h"
#include "tests/unzip/helper_run.h"
#include "tests/unzip/legacy_codec.h"

using unziptest::Bytes;
using unziptest::RunHelper;
using unziptest::RunOptions;
using unziptest::RunResult;

namespace {

legacy::TEntry EntryOf(const std::string& Zip, const std::string& Name) {
  for (legacy::TEntry& E : legacy::ReadEntries(kvtest::ReadFile(kvtest::Generated("methods/" + Zip))))
    if (E.Name == Name) return E;
  ADD_FAILURE() << Name << " not in " << Zip;
  return {};
}

RunOptions OptionsFor(const legacy::TEntry& E) {
  RunOptions O;
  O.Method = 12;
  O.UncompressedSize = E.UncompressedSize;
  return O;
}

// Runs Data serially and on Threads threads; returns the serial result.
RunResult ExpectSameOnThreads(const Bytes& Data, RunOptions O, const std::string& What) {
  SCOPED_TRACE(What);
  O.EntryThreads = 1;
  const RunResult Serial = RunHelper(Data, O);
  for (int Threads : {2, 4}) {
    O.EntryThreads = Threads;
    const RunResult R = RunHelper(Data, O);
    EXPECT_EQ(R.Failure, Serial.Failure) << Threads << " threads";
    EXPECT_EQ(R.Message, Serial.Message) << Threads << " threads";
    EXPECT_EQ(R.Crc, Serial.Crc) << Threads << " threads";
    EXPECT_EQ(R.Writes, Serial.Writes) << Threads << " threads";
    EXPECT_EQ(R.Progress, Serial.Progress) << Threads << " threads";
    EXPECT_TRUE(R.Out == Serial.Out) << Threads << " threads: " << R.Out.size() << " bytes, not "
                                     << Serial.Out.size();
  }
  return Serial;
}

// Blocks of 100 KB (level 1), of 900 KB, runs, random data, and two streams.
TEST(Bzip2Threads, IntactEntriesAsOnOneThread) {
  const struct {
    const char* Zip;
    const char* Name;
  } Cases[] = {{"bzip2-py.zip", "level1.txt"}, {"bzip2-py.zip", "streams.txt"}, {"bzip2-py.zip", "empty.txt"},
               {"bzip2.zip", "big.txt"},       {"bzip2.zip", "runs.bin"},       {"bzip2.zip", "random.bin"},
               {"bzip2.zip", "text.txt"}};
  for (const auto& C : Cases) {
    const legacy::TEntry E = EntryOf(C.Zip, C.Name);
    for (int32_t MaxRead : {0, 777}) {
      RunOptions O = OptionsFor(E);
      O.MaxRead = MaxRead;
      const RunResult R =
          ExpectSameOnThreads(E.Data, O, std::string(C.Name) + " reads " + std::to_string(MaxRead));
      EXPECT_EQ(R.Failure, "") << C.Name << ": " << R.Message;
      EXPECT_EQ(R.Crc, E.Crc) << C.Name;
    }
  }
}

TEST(Bzip2Threads, DamagedDataFailAsOnOneThread) {
  const legacy::TEntry E = EntryOf("bzip2-py.zip", "level1.txt");
  const size_t N = E.Data.size();
  int Failed = 0;
  // A changed byte in every part of the stream, and cuts at several lengths.
  for (size_t I = 0; I < N; I += N / 23 + 1) {
    Bytes Data = E.Data;
    Data[I] ^= 0x10;
    Failed += !ExpectSameOnThreads(Data, OptionsFor(E), "byte " + std::to_string(I)).Failure.empty();
  }
  for (size_t Cut : {size_t{3}, size_t{11}, N / 3, N / 2 + 1, N - 12, N - 1}) {
    const Bytes Data(E.Data.begin(), E.Data.begin() + static_cast<long>(Cut));
    Failed += !ExpectSameOnThreads(Data, OptionsFor(E), "cut at " + std::to_string(Cut)).Failure.empty();
  }
  EXPECT_GT(Failed, 20);
}

// A whole block copied into the middle of a later one: from there it decodes as a
// block of its own, but no block ends there, so it must not be taken.
TEST(Bzip2Threads, MagicInsideBlockIsNotTrusted) {
  const legacy::TEntry E = EntryOf("bzip2-py.zip", "level1.txt");
  Bytes Data = E.Data;
  // The first block begins at byte 4, behind the stream header; 60,000 bytes hold all
  // of it (100 KB of text).
  const size_t At = Data.size() / 2;
  ASSERT_GT(Data.size(), At + 60000);
  std::copy(E.Data.begin() + 4, E.Data.begin() + 60004, Data.begin() + static_cast<long>(At));
  const RunResult R = ExpectSameOnThreads(Data, OptionsFor(E), "block copied to " + std::to_string(At));
  EXPECT_NE(R.Failure, "");
}

TEST(Bzip2Threads, DeclaredSizeAndAbortAsOnOneThread) {
  const legacy::TEntry E = EntryOf("bzip2-py.zip", "level1.txt");
  for (int64_t Size : {int64_t{0}, int64_t{1000}, int64_t{E.UncompressedSize} / 2,
                       int64_t{E.UncompressedSize} - 1, int64_t{E.UncompressedSize} + 1}) {
    RunOptions O = OptionsFor(E);
    O.UncompressedSize = Size;
    EXPECT_NE(ExpectSameOnThreads(E.Data, O, "declared " + std::to_string(Size)).Failure, "");
  }
  RunOptions O = OptionsFor(E);
  int Reports = 0;
  O.OnProgress = [&](uint8_t, bool& Abort) { Abort = ++Reports % 7 == 0; };
  EXPECT_EQ(ExpectSameOnThreads(E.Data, O, "aborted").Failure, "UserAbort");
}

}  // namespace
