#include <gtest/gtest.h>

#include <string>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "tests/common/testing.h"

namespace {

std::string Text(const TMemoryStream& s) {
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

TEST(MemoryStream, GrowsAsItIsWrittenAndReadsBack) {
  TMemoryStream s;
  std::vector<uint8_t> expected;
  // Odd-sized pieces so that growth happens in the middle of writes.
  for (int i = 0; i < 500; ++i) {
    std::vector<uint8_t> piece(static_cast<size_t>(i * 13 % 1021 + 1), static_cast<uint8_t>(i));
    s.WriteBuffer(piece.data(), static_cast<int32_t>(piece.size()));
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(s.Size(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(s.Bytes(), expected);
  std::vector<uint8_t> back(expected.size());
  s.SetPosition(0);
  s.ReadBuffer(back.data(), static_cast<int32_t>(back.size()));
  EXPECT_EQ(back, expected);
  EXPECT_EQ(s.Read(back.data(), 1), 0);  // at the end
}

TEST(MemoryStream, WriteAfterSeekPastTheEndLeavesZeros) {
  TMemoryStream s;
  s.WriteBuffer("ab", 2);
  EXPECT_EQ(s.Seek(3, soFromEnd), 5);
  EXPECT_EQ(s.Size(), 2);  // a seek alone does not grow
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
  s.WriteBuffer("z", 1);
  EXPECT_EQ(Text(s), std::string("ab\0\0\0z", 6));
}

TEST(MemoryStream, SetSizeKeepsThePositionInside) {
  TMemoryStream s;
  s.WriteBuffer("0123456789", 10);
  s.SetSize(4);
  EXPECT_EQ(s.Position(), 4);
  EXPECT_EQ(Text(s), "0123");
  s.SetPosition(1);
  s.SetSize(8);
  EXPECT_EQ(s.Position(), 1);
  EXPECT_EQ(s.Size(), 8);
}

TEST(MemoryStream, OverwritesInTheMiddle) {
  TMemoryStream s;
  s.WriteBuffer("0123456789", 10);
  s.SetPosition(3);
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(Text(s), "012abc6789");
}

TEST(MemoryStream, LoadFromStreamTakesTheWholeSourceAndSaveToStreamWritesAll) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.bin", std::string("file contents"));
  TFileStream file(dir / "a.bin", fmOpenRead);
  file.SetPosition(5);
  TMemoryStream s;
  s.WriteBuffer("previous data that is longer", 28);
  s.LoadFromStream(file);
  EXPECT_EQ(Text(s), "file contents");
  EXPECT_EQ(s.Position(), 0);

  TMemoryStream copy;
  s.SetPosition(7);  // saving ignores the position
  s.SaveToStream(copy);
  EXPECT_EQ(Text(copy), "file contents");

  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStream, ReadBufferPastTheEndRaises) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(1);
  char buf[4];
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
}

}  // namespace
