// The parallel inflate (unzip/parallel_inflate.h) against the serial decoder on the
// same bytes: output, CRC-32, every write, every progress value and the failure must
// be the same, whatever the chunks, the threads and the damage. Chunks are small here,
// so that the streams cross many of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>

#include "tests/common/testing.h"
#include "tests/unzip/deflate_writer.h"
#include "tests/unzip/helper_run.h"
#include "unzip/chunk_inflate.h"

using deflatetest::DeflateBuilder;
using unziptest::Bytes;
using unziptest::RunHelper;
using unziptest::RunOptions;
using unziptest::RunResult;

namespace {

struct Counts {
  int64_t Taken = 0, Missed = 0;
};

// Serial and parallel over Stream (the item's bytes from Offset on, CompressedSize of
// them), with ChunkBytes and Threads, into a memory stream (each flush a write) and
// into a file-like one (the buffered blocks). Returns the parallel runs' counts;
// Serial, when given, gets the serial run's result.
Counts ExpectSame(const Bytes& Archive, int64_t Uncompressed, int64_t ChunkBytes, int Threads,
                  int64_t Offset = 0, int32_t CompressedSize = -1, int64_t OutputLimit = 0,
                  RunResult* SerialOut = nullptr, std::function<void(uint8_t, bool&)> OnProgress = {}) {
  Counts Sum;
  for (const bool Buffered : {false, true}) {
    RunOptions O;
    O.UncompressedSize = Uncompressed;
    O.Offset = Offset;
    O.CompressedSize = CompressedSize;
    O.Buffered = Buffered;
    O.OnProgress = OnProgress;
    const RunResult Serial = RunHelper(Archive, O);
    std::atomic<int64_t> Taken{0}, Missed{0};
    O.Split.Threads = Threads;
    O.Split.MinSize = 0;
    O.Split.ChunkBytes = ChunkBytes;
    O.Split.OutputLimit = OutputLimit;
    O.Split.Taken = &Taken;
    O.Split.Missed = &Missed;
    const RunResult Parallel = RunHelper(Archive, O);
    SCOPED_TRACE("chunk " + std::to_string(ChunkBytes) + ", threads " + std::to_string(Threads) +
                 (Buffered ? ", buffered" : ", memory"));
    EXPECT_EQ(Parallel.Failure, Serial.Failure);
    EXPECT_EQ(Parallel.Message, Serial.Message);
    EXPECT_EQ(Parallel.Out.size(), Serial.Out.size());
    EXPECT_TRUE(Parallel.Out == Serial.Out);
    EXPECT_EQ(Parallel.Crc, Serial.Crc);
    EXPECT_EQ(Parallel.Writes, Serial.Writes);
    EXPECT_EQ(Parallel.Progress, Serial.Progress);
    Sum.Taken += Taken.load();
    Sum.Missed += Missed.load();
    if (SerialOut) *SerialOut = Serial;
  }
  return Sum;
}

// A dynamic block of random literals and matches, left open when Close is false.
void DynamicBlock(DeflateBuilder& B, std::mt19937& Rng, bool Final, int Size, bool Close = true) {
  std::vector<uint64_t> W(286), DW(30);
  for (auto& X : W) X = 1 + Rng() % 50;
  for (auto& X : DW) X = 1 + Rng() % 50;
  const std::vector<uint8_t> Lit = deflatetest::LimitedLengths(W), Dist = deflatetest::LimitedLengths(DW);
  B.BeginDynamic(Final, Lit, Dist);
  const size_t Stop = B.Expected.size() + size_t(Size);
  while (B.Expected.size() < Stop) {
    // No match reaches before the stream's first byte.
    if (B.Expected.empty() || Rng() % 3 == 0)
      B.Literal(static_cast<uint8_t>('a' + Rng() % 20));
    else
      B.Match(3 + int(Rng() % 100), 1 + int(Rng() % std::min<uint32_t>(32768, uint32_t(B.Expected.size()))));
  }
  if (Close) B.End();
}

Bytes Filled(std::mt19937& Rng, size_t N) {
  Bytes D(N);
  for (auto& X : D) X = static_cast<uint8_t>(Rng());
  return D;
}

TEST(ParallelInflate, RandomStreamsAcrossChunkSizesAndThreads) {
  for (const int64_t Chunk : {97, 600, 2048, 5000}) {
    Counts Sum;
    for (uint32_t Seed = 1; Seed <= 6; ++Seed) {
      SCOPED_TRACE("seed " + std::to_string(Seed));
      const DeflateBuilder B = deflatetest::RandomStream(Seed, 24, 6000);
      const Bytes S = B.Finish();
      for (const int Threads : {2, 3, 8}) {
        const Counts C = ExpectSame(S, int32_t(B.Expected.size()), Chunk, Threads);
        Sum.Taken += C.Taken;
      }
    }
    // Past the first chunk (which is taken wherever it ends) some chunks found their
    // start.
    EXPECT_GT(Sum.Taken, 6 * 3) << "chunk " << Chunk;
  }
}

TEST(ParallelInflate, BlockBoundaryRightAtAChunkStart) {
  // A stored block ends on a byte boundary: the dynamic block after it starts at a
  // byte offset that the chunk size then cuts at.
  std::mt19937 Rng(5);
  DeflateBuilder B;
  DynamicBlock(B, Rng, false, 20000);
  B.Stored(false, Filled(Rng, 300));
  const size_t At = B.Finish().size();
  DynamicBlock(B, Rng, false, 40000);
  DynamicBlock(B, Rng, false, 40000);
  B.Stored(true, Filled(Rng, 10));
  const Bytes S = B.Finish();
  for (const int64_t Chunk : {int64_t(At), int64_t(At / 2), int64_t(At / 3)}) {
    if (At % size_t(Chunk) != 0) continue;
    const Counts C = ExpectSame(S, int32_t(B.Expected.size()), Chunk, 4);
    EXPECT_GE(C.Taken, 2);
  }
  // And every chunk size around it, so that each boundary of the stream falls at
  // and near a chunk start.
  for (int64_t Chunk = int64_t(At) - 8; Chunk <= int64_t(At) + 8; ++Chunk)
    ExpectSame(S, int32_t(B.Expected.size()), Chunk, 3);
}

// Matches that overlap themselves, at the distances where the copy of values with
// markers changes its word, and long enough to take its loop: chunks this small stay
// marked to their end.
TEST(ParallelInflate, SelfOverlappingMatchesInMarkedChunks) {
  std::mt19937 Rng(11);
  DeflateBuilder B;
  const std::vector<uint8_t> Lit = deflatetest::LimitedLengths(std::vector<uint64_t>(286, 1));
  const std::vector<uint8_t> Dist = deflatetest::LimitedLengths(std::vector<uint64_t>(30, 1));
  for (int K = 0; K < 20; ++K) {
    B.BeginDynamic(false, Lit, Dist);
    for (const int Distance : {1, 2, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 100})
      for (const int Length : {3, 8, 15, 16, 17, 31, 33, 258}) {
        // Fresh literals first, so that no copy's stores past its end left there what
        // the next match should make.
        for (int I = 0; I < 20; ++I) B.Literal(static_cast<uint8_t>(Rng()));
        B.Match(Length, Distance);
      }
    B.End();
  }
  DynamicBlock(B, Rng, true, 100);
  const Bytes S = B.Finish();
  for (const int64_t Chunk : {300, 1000, 3000}) {
    const Counts C = ExpectSame(S, int32_t(B.Expected.size()), Chunk, 4);
    EXPECT_GT(C.Taken, 4) << "chunk " << Chunk;
  }
}

TEST(ParallelInflate, StoredBlocksLongerThanAChunk) {
  std::mt19937 Rng(7);
  DeflateBuilder B;
  for (int K = 0; K < 4; ++K) {
    DynamicBlock(B, Rng, false, 15000);
    B.Stored(false, Filled(Rng, 60000));
  }
  DynamicBlock(B, Rng, true, 5000);
  const Bytes S = B.Finish();
  for (const int64_t Chunk : {1000, 4096, 30000}) {
    const Counts C = ExpectSame(S, int32_t(B.Expected.size()), Chunk, 4);
    EXPECT_GE(C.Taken, 1);
  }
}

TEST(ParallelInflate, FalseBlockStartInsideLiteralDataIsNotTrusted) {
  // The payload of stored blocks is itself a deflate stream of valid blocks: a chunk
  // that starts inside it finds their starts, decodes them cleanly, and must not be
  // taken.
  const Bytes Inner = deflatetest::RandomStream(11, 30, 3000).Finish();
  std::mt19937 Rng(3);
  DeflateBuilder B;
  DynamicBlock(B, Rng, false, 8000);
  for (size_t At = 0; At < Inner.size(); At += 60000)
    B.Stored(false,
             Bytes(Inner.begin() + long(At), Inner.begin() + long(std::min(At + 60000, Inner.size()))));
  DynamicBlock(B, Rng, false, 8000);
  DynamicBlock(B, Rng, true, 8000);
  const Bytes S = B.Finish();
  Counts Sum;
  for (const int64_t Chunk : {1500, 4000, 9000}) {
    const Counts C = ExpectSame(S, int32_t(B.Expected.size()), Chunk, 4);
    Sum.Missed += C.Missed;
  }
  EXPECT_GT(Sum.Missed, 0);
}

// The local headers of a zip made without data descriptors.
struct Entry {
  std::string Name;
  uint32_t CompressedSize, UncompressedSize;
  int64_t DataOffset;
};
uint32_t Le(const Bytes& B, size_t At, int Size) {
  uint32_t V = 0;
  for (int I = Size - 1; I >= 0; --I) V = (V << 8) | B.at(At + size_t(I));
  return V;
}
std::vector<Entry> DeflatedEntries(const Bytes& Zip) {
  std::vector<Entry> R;
  size_t At = 0;
  while (At + 30 <= Zip.size() && Le(Zip, At, 4) == 0x04034B50) {
    const uint32_t Method = Le(Zip, At + 8, 2);
    Entry E{"", Le(Zip, At + 18, 4), Le(Zip, At + 22, 4), 0};
    const uint32_t NameLength = Le(Zip, At + 26, 2), ExtraLength = Le(Zip, At + 28, 2);
    E.Name.assign(reinterpret_cast<const char*>(&Zip[At + 30]), NameLength);
    E.DataOffset = static_cast<int64_t>(At + 30 + NameLength + ExtraLength);
    if (Method == 8) R.push_back(E);
    At = static_cast<size_t>(E.DataOffset) + E.CompressedSize;
  }
  return R;
}

class RealStreams : public ::testing::TestWithParam<const char*> {};

TEST_P(RealStreams, WholeCutAndCorrupted) {
  const Bytes Zip = kvtest::ReadFile(kvtest::Generated(GetParam()));
  const auto Entries = DeflatedEntries(Zip);
  ASSERT_FALSE(Entries.empty());
  for (const Entry& E : Entries) {
    SCOPED_TRACE(E.Name);
    const int64_t Chunk = E.CompressedSize / 16;
    Counts Whole;
    for (const int Threads : {2, 4, 15}) {
      const Counts C = ExpectSame(Zip, int32_t(E.UncompressedSize), Chunk, Threads, E.DataOffset,
                                  int32_t(E.CompressedSize));
      Whole.Taken += C.Taken;
    }
    EXPECT_GT(Whole.Taken, 3 * 3);
    // Cut at each chunk boundary.
    for (int64_t At = Chunk; At < E.CompressedSize; At += Chunk)
      ExpectSame(Zip, int32_t(E.UncompressedSize), Chunk, 4, E.DataOffset, int32_t(At));
    // A byte damaged in each chunk.
    Bytes Bad = Zip;
    for (int64_t At = Chunk / 2; At < E.CompressedSize; At += Chunk) {
      const size_t Byte = size_t(E.DataOffset + At);
      Bad[Byte] ^= 0x5A;
      ExpectSame(Bad, int32_t(E.UncompressedSize), Chunk, 4, E.DataOffset, int32_t(E.CompressedSize));
      Bad[Byte] ^= 0x5A;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, RealStreams,
                         ::testing::Values("parallel/z1.zip", "parallel/z6.zip", "parallel/z9.zip",
                                           "parallel/s1.zip", "parallel/s9.zip"),
                         [](const auto& Info) {
                           std::string S = Info.param;
                           for (char& C : S)
                             if (!isalnum(static_cast<unsigned char>(C))) C = '_';
                           return S;
                         });

TEST(ParallelInflate, OutputLimitEndsChunksEarly) {
  const DeflateBuilder B = deflatetest::RandomStream(21, 30, 20000);
  const Bytes S = B.Finish();
  // Chunks end at their first block boundary past 1 KiB of output: the serial decoder
  // fills the gaps.
  const Counts C = ExpectSame(S, int32_t(B.Expected.size()), 4096, 4, 0, -1, 1024);
  EXPECT_GE(C.Taken, 1);
}

// Early chunks stand less than 32 KiB into the output: a match of theirs that
// reaches before the stream's first byte is the serial decoder's fault to find, with
// its offset, and one that reaches no further than the output is taken.
TEST(ParallelInflate, MatchesNearTheStartKeepTheFarMatchRule) {
  for (const bool TooFar : {false, true}) {
    SCOPED_TRACE(TooFar ? "too far" : "within the output");
    std::mt19937 Rng(9);
    DeflateBuilder B;
    DynamicBlock(B, Rng, false, 300);
    // Blocks of matches only, each reaching back to the output's first byte (or one
    // further); the chunks found in them have all to take it from the window.
    for (int K = 0; K < 8; ++K) {
      DynamicBlock(B, Rng, false, 200, false);
      B.Match(3, int(B.Expected.size()) + (TooFar && K == 5 ? 1 : 0));
      B.End();
    }
    DynamicBlock(B, Rng, true, 100);
    const Bytes S = B.Finish();
    Counts Sum;
    RunResult Serial;
    for (const int64_t Chunk : {64, 100, 250}) {
      const Counts C = ExpectSame(S, int64_t(B.Expected.size()), Chunk, 4, 0, -1, 0, &Serial);
      Sum.Taken += C.Taken;
    }
    if (TooFar) {
      EXPECT_EQ(Serial.Failure, "InflateBlock");
      EXPECT_NE(Serial.Message.find("reaches back before the start"), std::string::npos) << Serial.Message;
    } else {
      EXPECT_EQ(Serial.Failure, "");
    }
    EXPECT_GT(Sum.Taken, 0);
  }
}

// Output past the declared size is refused at its first byte, and output short of it
// fails at the stream's end, whatever chunk the size falls in.
TEST(ParallelInflate, DeclaredSizeBoundsTheOutputAlike) {
  const DeflateBuilder B = deflatetest::RandomStream(31, 40, 6000);
  const Bytes S = B.Finish();
  const auto N = int64_t(B.Expected.size());
  for (const int64_t Declared : {N / 3, N / 2 + 7, N - 1, N, N + 1, N + 40000}) {
    SCOPED_TRACE("declared " + std::to_string(Declared) + " of " + std::to_string(N));
    RunResult Serial;
    ExpectSame(S, Declared, 600, 4, 0, -1, 0, &Serial);
    EXPECT_EQ(Serial.Failure.empty(), Declared == N) << Serial.Failure;
  }
}

// An abort from a progress report stops both at the same report, with the same
// bytes written before it.
TEST(ParallelInflate, AbortFromProgressStopsAtTheSameReport) {
  const DeflateBuilder B = deflatetest::RandomStream(32, 60, 20000);
  const Bytes S = B.Finish();
  for (const int Percent : {1, 40, 99}) {
    RunResult Serial;
    ExpectSame(S, int64_t(B.Expected.size()), 4000, 4, 0, -1, 0, &Serial,
               [Percent](uint8_t P, bool& Abort) { Abort = P >= Percent; });
    EXPECT_EQ(Serial.Failure, "UserAbort");
  }
}

// A chunk decoded from where the one before ends, with that one's last 32 KiB as its
// window, gives the stream's bytes there at once, without a marker; the same chunk
// decoded from a start it looks for gives them with markers where the window was.
TEST(ChunkInflate, KnownWindowGivesTheBytesStraightAway) {
  const DeflateBuilder B = deflatetest::RandomStream(41, 30, 6000);
  Bytes S = B.Finish();
  const auto Size = int64_t(S.size());
  S.resize(S.size() + 16);
  TAbChunkJob First;
  First.Data = S.data();
  First.Size = Size;
  First.RangeEnd = Size / 2;
  First.KnownStart = true;
  First.OutputLimit = int64_t(1) << 30;
  TAbChunkOutput A;
  InflateChunk(First, A);
  ASSERT_TRUE(A.Ok);
  ASSERT_GE(A.Produced(), 32768);
  const auto Before = static_cast<size_t>(A.Produced());
  // The first chunk's output from its bytes and its markers (none reach before the
  // stream's start: there is nothing there).
  EXPECT_EQ(A.Reach, 0);
  Bytes Window(B.Expected.begin() + long(Before) - 32768, B.Expected.begin() + long(Before));

  const int64_t Begin = First.RangeEnd;
  TAbChunkJob Next;
  Next.Data = S.data() + Begin;
  Next.Begin = Begin;
  Next.Size = Size - Begin;
  Next.RangeEnd = Size - 8;
  Next.OutputLimit = int64_t(1) << 30;
  Next.Window = Window.data();
  Next.StartBit = A.EndBit - uint64_t(Begin) * 8;
  TAbChunkOutput Known;
  InflateChunk(Next, Known);
  ASSERT_TRUE(Known.Ok);
  EXPECT_EQ(Known.StartBit, A.EndBit);
  EXPECT_EQ(Known.MarkedCount, 0);
  ASSERT_GT(Known.PlainCount, 0);
  EXPECT_TRUE(std::equal(Known.PlainBytes(), Known.PlainBytes() + Known.PlainCount,
                         B.Expected.begin() + long(Before)));

  // Looked for, the start is the same, and the output the same once its markers
  // stand for the window's bytes.
  Next.Window = nullptr;
  TAbChunkOutput Found;
  InflateChunk(Next, Found);
  ASSERT_TRUE(Found.Ok);
  EXPECT_EQ(Found.StartBit, A.EndBit);
  EXPECT_EQ(Found.EndBit, Known.EndBit);
  ASSERT_EQ(Found.Produced(), Known.Produced());
  Bytes Resolved;
  for (int64_t I = 0; I < Found.MarkedCount; ++I) {
    const uint16_t V = Found.MarkedValues()[I];
    Resolved.push_back(V < 256 ? uint8_t(V) : Window[V - kAbChunkMarker]);
  }
  Resolved.insert(Resolved.end(), Found.PlainBytes(), Found.PlainBytes() + Found.PlainCount);
  EXPECT_TRUE(std::equal(Resolved.begin(), Resolved.end(), Known.PlainBytes()));
}

}  // namespace
