#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/exceptions.h"
#include "platform/faults.h"
#include "platform/streams.h"
#include "tests/common/testing.h"

namespace {

std::string ReadAll(TStream& s) {
  std::string out(static_cast<size_t>(s.Size()), '\0');
  s.SetPosition(0);
  s.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

TEST(FileStream, CreateWritesAndOpenReadsBack) {
  kvtest::TempDir dir;
  const std::string name = dir / "a.bin";
  {
    TFileStream out(name, fmCreate);
    out.WriteBuffer("hello world", 11);
    EXPECT_EQ(out.Position(), 11);
    EXPECT_EQ(out.FileName(), name);
  }
  TFileStream in(name, fmOpenRead);
  EXPECT_EQ(in.Size(), 11);
  EXPECT_EQ(ReadAll(in), "hello world");
}

TEST(FileStream, CreateEmptiesAnExistingFile) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.bin", std::string("old contents"));
  TFileStream s(dir / "a.bin", fmCreate);
  EXPECT_EQ(s.Size(), 0);
}

TEST(FileStream, ShareDenyNoneLetsAnotherOpenerWrite) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.bin", std::string("abcdef"));
  TFileStream reader(dir / "a.bin", fmOpenRead | fmShareDenyNone);
  TFileStream writer(dir / "a.bin", fmOpenReadWrite | fmShareDenyNone);
  writer.WriteBuffer("XY", 2);
  EXPECT_EQ(ReadAll(reader), "XYcdef");
}

#ifdef _WIN32
// Mode 0 (no share flag) denies writers but not readers.
TEST(FileStream, PlainReadModeDeniesWritersOnly) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.bin", std::string("abc"));
  TFileStream first(dir / "a.bin", fmOpenRead);
  EXPECT_NO_THROW(TFileStream(dir / "a.bin", fmOpenRead));
  EXPECT_THROW(TFileStream(dir / "a.bin", fmOpenReadWrite | fmShareDenyNone), EFOpenError);
}
#endif

TEST(FileStream, HandleStreamLeavesTheHandleOpen) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.bin", std::string("abcdef"));
  const plat::THandle h = plat::FileOpen(dir / "a.bin", fmOpenRead | fmShareDenyNone);
  ASSERT_NE(h, plat::kInvalidHandle);
  {
    THandleStream s(h);
    char buf[3];
    s.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
  }
  char c;
  EXPECT_EQ(plat::FileRead(h, &c, 1), 1);  // still open, and where the stream left it
  EXPECT_EQ(c, 'd');
  plat::FileClose(h);
}

TEST(FileStream, OpenAndCreateErrorsNameTheFile) {
  kvtest::TempDir dir;
  const std::string missing = dir / "missing.bin";
  try {
    TFileStream s(missing, fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + missing);
  }
  const std::string noFolder = dir / "no\\such\\folder.bin";
  try {
    TFileStream s(noFolder, fmCreate);
    FAIL() << "created a file in a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + noFolder);
  }
  // A folder is not a file to open.
  EXPECT_THROW(TFileStream(dir.Path(), fmOpenRead), EFOpenError);
  // Both belong to the stream errors.
  EXPECT_THROW(TFileStream(missing, fmOpenRead | fmShareDenyNone), EStreamError);
}

TEST(FileStream, ReadBufferAndWriteBufferRaiseOnShortTransfers) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "a.bin", std::string("abc"));
  TFileStream s(dir / "a.bin", fmOpenRead);
  char buf[8];
  try {
    s.ReadBuffer(buf, 4);
    FAIL() << "read 4 bytes from 3";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
  // A stream opened for reading writes nothing.
  EXPECT_EQ(s.Write("x", 1), 0);
  try {
    s.WriteBuffer("x", 1);
    FAIL() << "wrote to a read-only stream";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
  // Count 0 never raises.
  s.SetPosition(3);
  EXPECT_NO_THROW(s.ReadBuffer(buf, 0));
  EXPECT_NO_THROW(s.WriteBuffer(buf, 0));
}

TEST(FileStream, SeekOriginsAndSetSize) {
  kvtest::TempDir dir;
  TFileStream s(dir / "a.bin", fmCreate);
  s.WriteBuffer("0123456789", 10);
  EXPECT_EQ(s.Seek(-3, soFromEnd), 7);
  EXPECT_EQ(s.Seek(1, soFromCurrent), 8);
  EXPECT_EQ(s.Seek(2, soFromBeginning), 2);
  s.SetSize(4);
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Position(), 4);
  s.SetSize(6);  // grows the file
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(ReadAll(s).substr(0, 4), "0123");
}

// The stream keeps the handle's position itself; after short and failed transfers and
// seeks it must still agree with the system's, and read on from there.
TEST(FileStream, PositionAgreesWithTheHandleAfterShortAndFailedTransfers) {
  kvtest::TempDir dir;
  const std::string name = dir / "a.bin";
  const std::string contents = "0123456789";
  char buf[8];
  struct Case {
    const char* what;
    uint16_t mode;
    int64_t writeBudget;  // -1: none
    int64_t readBudget;   // -1: none
    std::function<void(TStream&)> op;
    int64_t position;
  };
  const Case cases[] = {
      {"short read at the end", fmOpenRead, -1, -1,
       [&](TStream& s) {
         s.SetPosition(7);
         EXPECT_EQ(s.Read(buf, 8), 3);
       },
       10},
      {"read cut short, then failing", fmOpenRead, -1, 2,
       [&](TStream& s) {
         s.SetPosition(3);
         EXPECT_EQ(s.Read(buf, 8), 2);
         EXPECT_EQ(s.Read(buf, 8), 0);
       },
       5},
      {"write cut short by a full disk", fmOpenReadWrite, 3, -1,
       [&](TStream& s) {
         s.SetPosition(4);
         EXPECT_EQ(s.Write("abcdef", 6), 3);
         EXPECT_EQ(s.Write("g", 1), 0);
       },
       7},
      {"write to a stream opened for reading", fmOpenRead, -1, -1,
       [&](TStream& s) {
         s.SetPosition(6);
         EXPECT_EQ(s.Write("x", 1), 0);
       },
       6},
      {"seek before the start", fmOpenRead, -1, -1,
       [&](TStream& s) {
         s.SetPosition(5);
         EXPECT_EQ(s.Seek(-6, soFromCurrent), -1);
       },
       5},
      {"seek from the end, then to the same place", fmOpenRead, -1, -1,
       [&](TStream& s) {
         EXPECT_EQ(s.Seek(-8, soFromEnd), 2);
         EXPECT_EQ(s.Seek(2, soFromBeginning), 2);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::WriteFile(name, contents);
    TFileStream s(name, c.mode);
    {
      plat::faults::ScopedFaultPlan plan;
      if (c.writeBudget >= 0) plan.WriteBudget(c.writeBudget);
      if (c.readBudget >= 0) plan.ReadBudget(c.readBudget);
      c.op(s);
    }
    EXPECT_EQ(s.Position(), c.position);
    EXPECT_EQ(plat::FileSeek(s.Handle(), 0, soFromCurrent), c.position);
    if (c.position < static_cast<int64_t>(contents.size())) {
      char next = 0;
      EXPECT_EQ(s.Read(&next, 1), 1);
      EXPECT_EQ(next, contents[static_cast<size_t>(c.position)]);
      EXPECT_EQ(s.Position(), c.position + 1);
    }
  }
}

TEST(FileStream, CopyFromCountZeroCopiesAllOfTheSourceFromItsStart) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir / "src.bin", std::string("abcdefgh"));
  TFileStream src(dir / "src.bin", fmOpenRead);
  TMemoryStream dst;
  src.SetPosition(5);
  EXPECT_EQ(dst.CopyFrom(src, 0), 8);
  EXPECT_EQ(std::string(dst.Bytes().begin(), dst.Bytes().end()), "abcdefgh");

  // A count copies from where the source stands, and raises when it runs out.
  TMemoryStream part;
  src.SetPosition(2);
  EXPECT_EQ(part.CopyFrom(src, 3), 3);
  EXPECT_EQ(std::string(part.Bytes().begin(), part.Bytes().end()), "cde");
  EXPECT_THROW(part.CopyFrom(src, 10), EReadError);
}

TEST(FileStream, CopyFromCrossesTheCopyBuffer) {
  kvtest::TempDir dir;
  std::vector<uint8_t> data(200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  kvtest::WriteFile(dir / "src.bin", data);
  TFileStream src(dir / "src.bin", fmOpenRead);
  {
    TFileStream dst(dir / "dst.bin", fmCreate);
    EXPECT_EQ(dst.CopyFrom(src, 0), static_cast<int64_t>(data.size()));
  }
  EXPECT_EQ(kvtest::ReadFile(dir / "dst.bin"), data);
}

}  // namespace
