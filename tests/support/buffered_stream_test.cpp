#include "support/buffered_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/common/vector_stream.h"

namespace {

// A vector stream (not a TMemoryStream, so the buffered stream buffers) that logs
// every read and write of its user, and can be told to write short.
class TCountingStream : public kvtest::TVectorStream {
 public:
  struct Access {
    char Kind;  // 'r' or 'w'
    int64_t Offset;
    int32_t Count;
    bool operator==(const Access&) const = default;
  };

  using TVectorStream::TVectorStream;

  int32_t Read(void* Buffer, int32_t Count) override {
    Log.push_back({'r', Pos, Count});
    return TVectorStream::Read(Buffer, Count);
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    Log.push_back({'w', Pos, Count});
    return TVectorStream::Write(Buffer, std::min(Count, WriteLimit));
  }

  std::vector<Access> Log;
  int32_t WriteLimit = INT32_MAX;
};

using Access = TCountingStream::Access;

std::vector<uint8_t> Bytes(int32_t count, uint8_t first) {
  std::vector<uint8_t> out(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
  return out;
}

struct WriteCase {
  const char* What;
  int32_t BufferSize;
  std::vector<int32_t> Writes;
  std::vector<Access> WhileOpen;      // the target's accesses before destruction
  std::vector<Access> AtDestruction;  // and those the destructor adds
};

class BufferedStreamWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(BufferedStreamWrites, ReachTheTargetInWholeBuffersAndInOrder) {
  const WriteCase& c = GetParam();
  TCountingStream target;
  std::vector<uint8_t> expected;
  {
    TAbBufferedStream s(target, c.BufferSize);
    for (int32_t n : c.Writes) {
      const auto piece = Bytes(n, static_cast<uint8_t>(expected.size() * 3 + 1));
      s.Write(piece.data(), n);
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(target.Log, c.WhileOpen);
    EXPECT_EQ(s.Position(), static_cast<int32_t>(expected.size()));
  }
  std::vector<Access> all = c.WhileOpen;
  all.insert(all.end(), c.AtDestruction.begin(), c.AtDestruction.end());
  EXPECT_EQ(target.Log, all);
  EXPECT_EQ(target.Data, expected);
  EXPECT_EQ(target.Pos, static_cast<int64_t>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferedStreamWrites,
    testing::Values(WriteCase{"five then six into eight", 8, {5, 6}, {{'w', 0, 8}}, {{'w', 8, 3}}},
                    WriteCase{"whole buffers",
                              32768,
                              {32768, 32768, 32768},
                              {{'w', 0, 32768}, {'w', 32768, 32768}},
                              {{'w', 65536, 32768}}},
                    WriteCase{
                        "one write over three buffers", 4, {10}, {{'w', 0, 4}, {'w', 4, 4}}, {{'w', 8, 2}}},
                    WriteCase{"nothing written", 8, {}, {}, {}}),
    [](const auto& info) {
      std::string name = info.param.What;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(BufferedStream, SeekJustAfterTheBufferedBytesStaysInside) {
  TCountingStream target;
  TAbBufferedStream s(target, 8);
  const auto data = Bytes(5, 1);
  s.Write(data.data(), 5);
  s.Seek(2);
  s.Seek(5);  // FBufferStart + FBufferEnd
  EXPECT_EQ(s.Position(), 5);
  EXPECT_TRUE(target.Log.empty());
  s.Write(data.data(), 1);
  EXPECT_TRUE(target.Log.empty());
}

TEST(BufferedStream, ReadsBackInsideTheBufferWithoutTouchingTheTarget) {
  TCountingStream target;
  TAbBufferedStream s(target, 16);
  const auto data = Bytes(10, 40);
  s.Write(data.data(), 10);
  uint8_t b[3] = {};
  s.Seek(4);
  s.Read(b, 3);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 3), std::vector<uint8_t>(data.begin() + 4, data.begin() + 7));
  EXPECT_EQ(s.Position(), 7);
  s.Seek(10);
  EXPECT_TRUE(target.Log.empty());
}

TEST(BufferedStream, ReadBeforeTheBufferWritesItThenReloadsFromThere) {
  TCountingStream target;
  TAbBufferedStream s(target, 8);
  const auto data = Bytes(12, 1);
  s.Write(data.data(), 12);  // 0..7 written, 8..11 buffered and modified
  ASSERT_EQ(target.Log, (std::vector<Access>{{'w', 0, 8}}));
  s.Seek(3);
  uint8_t b = 0;
  s.Read(&b, 1);
  EXPECT_EQ(b, data[3]);
  EXPECT_EQ(target.Log, (std::vector<Access>{{'w', 0, 8}, {'w', 8, 4}, {'r', 3, 8}}));
  EXPECT_EQ(target.Data, data);
}

TEST(BufferedStream, ReadRunningPastTheBufferedBytesFlushesAndReloads) {
  TCountingStream target(Bytes(20, 100));
  TAbBufferedStream s(target, 8);
  const uint8_t x[2] = {1, 2};
  s.Write(x, 2);  // modified buffer holding 0..1
  uint8_t b[4] = {};
  s.Read(b, 4);  // 2..5 lie past the buffered bytes
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{102, 103, 104, 105}));
  EXPECT_EQ(target.Log, (std::vector<Access>{{'w', 0, 2}, {'r', 2, 8}}));
  EXPECT_EQ(s.Position(), 6);
}

TEST(BufferedStream, ReadPastTheEndRaisesStreamReadError) {
  TCountingStream target;
  TAbBufferedStream s(target, 8);
  const auto data = Bytes(5, 1);
  s.Write(data.data(), 5);
  s.Seek(3);
  uint8_t b[4] = {};
  try {
    s.Read(b, 4);
    FAIL() << "read past the end did not raise";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
  EXPECT_EQ(target.Data, data) << "the pending bytes were written before the reload";
  EXPECT_EQ(b[0], data[3]) << "bytes copied before the failure stay";
  EXPECT_EQ(b[1], data[4]);
}

TEST(BufferedStream, ShortWriteRaisesAndKeepsTheBytesPending) {
  TCountingStream target;
  TAbBufferedStream s(target, 8);
  const auto data = Bytes(6, 1);
  s.Write(data.data(), 6);
  target.WriteLimit = 3;
  try {
    s.Flush();
    FAIL() << "short write did not raise";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
  target.WriteLimit = INT32_MAX;
  s.Flush();
  EXPECT_EQ(target.Data, data);
}

TEST(BufferedStream, LeavesTheTargetAtTheLogicalPositionAlsoWhenNothingIsPending) {
  TCountingStream target(Bytes(10, 1));
  {
    TAbBufferedStream s(target, 8);
    s.Seek(4);
    uint8_t b[2];
    s.Read(b, 2);  // fills 4..9; the target stands at 10
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(target.Pos, 10);
  }
  EXPECT_EQ(target.Pos, 6);
  EXPECT_EQ(target.Data, Bytes(10, 1));
}

TEST(BufferedStream, StartsAtTheTargetsPosition) {
  TCountingStream target(Bytes(4, 1));
  target.Pos = 4;
  {
    TAbBufferedStream s(target, 8);
    EXPECT_EQ(s.Position(), 4);
    const uint8_t x[2] = {9, 9};
    s.Write(x, 2);
  }
  EXPECT_EQ(target.Data, (std::vector<uint8_t>{1, 2, 3, 4, 9, 9}));
}

TEST(BufferedStream, OverAMemoryStreamPassesEveryCallThrough) {
  TMemoryStream target;
  {
    TAbBufferedStream s(target, 8);
    EXPECT_TRUE(s.Direct());
    const auto data = Bytes(5, 1);
    s.Write(data.data(), 5);
    EXPECT_EQ(target.Bytes(), data);
    EXPECT_EQ(target.Position(), 5);
    s.Seek(1);
    EXPECT_EQ(target.Position(), 1);
    uint8_t b = 0;
    s.Read(&b, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(s.Position(), 2);
    uint8_t rest[10] = {};
    s.Read(rest, 10);  // the memory stream's short read is not examined
    EXPECT_EQ(rest[2], 5);
  }
  EXPECT_EQ(target.Position(), 5);
}

// The decoders' pattern: small writes with copies of single bytes from earlier
// output (flushing, seeking back, reading one byte, seeking forward). A model
// vector tells what the target must hold.
TEST(BufferedStream, BackReferencesAcrossBufferBoundariesMatchAModel) {
  for (int32_t bufferSize : {1, 3, 16, 64}) {
    std::mt19937 rng(static_cast<unsigned>(bufferSize));
    TCountingStream target;
    std::vector<uint8_t> model;
    {
      TAbBufferedStream s(target, bufferSize);
      while (model.size() < 3000) {
        if (model.empty() || rng() % 3 == 0) {
          const auto piece = Bytes(static_cast<int32_t>(rng() % 20 + 1), static_cast<uint8_t>(rng()));
          s.Write(piece.data(), static_cast<int32_t>(piece.size()));
          model.insert(model.end(), piece.begin(), piece.end());
        } else {
          const int32_t distance = static_cast<int32_t>(rng() % std::min<size_t>(model.size(), 200) + 1);
          for (int32_t n = static_cast<int32_t>(rng() % 10 + 1); n > 0; --n) {
            const int32_t p = s.Position();
            s.Seek(p - distance);
            uint8_t b = 0;
            s.Read(&b, 1);
            s.Seek(p);
            s.Write(&b, 1);
            model.push_back(model[model.size() - static_cast<size_t>(distance)]);
          }
        }
        ASSERT_EQ(s.Position(), static_cast<int32_t>(model.size()));
      }
    }
    EXPECT_EQ(target.Data, model) << "buffer size " << bufferSize;
  }
}

}  // namespace
