// The read-ahead view the directory is read through: records come out as they lie,
// each leaves the view right after itself, and the stream underneath is read once
// per 64 KiB however the records fall across the buffer's edges.

#include "zip/read_ahead_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/common/vector_stream.h"
#include "tests/zip/zip_builder.h"
#include "zip/zip_records.h"

namespace {

class TCountingStream : public kvtest::TVectorStream {
 public:
  using TVectorStream::TVectorStream;
  int32_t Read(void* Buffer, int32_t Count) override {
    ++Reads;
    return TVectorStream::Read(Buffer, Count);
  }
  int Reads = 0;
};

TEST(ReadAhead, ADirectoryCostsOneReadPer64KiB) {
  // Short and long names (one longer than the record reader's 4096-byte buffer), so
  // records end at every kind of place in the view's buffer.
  std::string directory;
  std::vector<std::string> names;
  std::vector<size_t> ends;
  for (int i = 0; i < 3000; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'n');
    name.append(static_cast<size_t>(i % 97), 'x');
    if (i == 1500) name.append(5000, 'y');
    names.push_back(name);
    directory += kvtest::DirectoryRecord(kvtest::Named(name), static_cast<uint64_t>(i) * 100);
    ends.push_back(directory.size());
  }
  const std::string prefix(1000, 'p');
  TCountingStream base(std::vector<uint8_t>(prefix.begin(), prefix.end()));
  base.Seek(0, soFromEnd);
  base.Write(directory.data(), static_cast<int32_t>(directory.size()));
  base.Seek(static_cast<int64_t>(prefix.size()), soFromBeginning);
  base.Reads = 0;

  TAbReadAheadStream view(base);
  EXPECT_EQ(view.Position(), 1000);
  EXPECT_EQ(view.Size(), static_cast<int64_t>(prefix.size() + directory.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    TAbZipDirectoryFileHeader record;
    record.ReadFromStream(view);
    ASSERT_EQ(record.FileName(), names[i]) << i;
    ASSERT_EQ(record.RelativeOffset(), static_cast<int64_t>(i) * 100);
    ASSERT_EQ(view.Position(), static_cast<int64_t>(prefix.size() + ends[i])) << i;
  }
  const auto blocks = static_cast<int>(directory.size() / TAbReadAheadStream::kBufferSize) + 1;
  EXPECT_LE(base.Reads, blocks + 1) << directory.size() << " bytes";

  // The end reads nothing, and a record cut there raises the read error.
  uint8_t b[4];
  EXPECT_EQ(view.Read(b, 4), 0);
  view.Seek(-10, soFromEnd);
  TAbZipDirectoryFileHeader cut;
  EXPECT_THROW(cut.ReadFromStream(view), EReadError);
}

TEST(ReadAhead, SeeksAnywhereAndNeverWrites) {
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  TCountingStream base(bytes);
  TAbReadAheadStream view(base);
  for (int64_t at : {int64_t{150000}, int64_t{10}, int64_t{65535}, int64_t{199990}, int64_t{150001}}) {
    SCOPED_TRACE(at);
    view.Seek(at, soFromBeginning);
    uint8_t got[16] = {};
    const int32_t n = view.Read(got, 16);
    ASSERT_EQ(n, static_cast<int32_t>(std::min<int64_t>(16, 200000 - at)));
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(got[i], bytes[static_cast<size_t>(at + i)]);
  }
  view.Seek(-1, soFromBeginning);
  uint8_t b = 0;
  EXPECT_EQ(view.Read(&b, 1), 0);
  EXPECT_THROW(view.Write(&b, 1), EWriteError);
  EXPECT_THROW(view.SetSize(5), EWriteError);
  EXPECT_EQ(base.Bytes(), bytes);
}

}  // namespace
