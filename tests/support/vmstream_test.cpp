/*
 * Runs a paged memory stream against its limit of 25 resident pages, past which the least recently
 * used page moves to a temporary swap file. The tests fill the stream with position-dependent
 * bytes, force pages out by writing one page more, and then check both which pages are resident
 * and what reads back. Reads and writes share one position, so the helpers and tests seek before
 * most transfers. Other tests cover injected input and output failures, size changes that must
 * invalidate swap copies, and positions at the edges of the 64-bit range.
 */
#include "support/vmstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "support/exceptions.h"
#include "support/paths.h"

namespace {

// The failure messages checked below spell out 4096 bytes, so they depend on this value.
constexpr int32_t kPage = TAbVirtualMemoryStream::kPageSize;

// Bytes that differ from page to page and from zero, so a page read back from the
// wrong place or zero-filled shows.
std::vector<uint8_t> Pattern(int32_t size, uint8_t salt = 0) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // Sums wrap to a byte. Offset 0 gives 1; offset 4096 gives 1 * 7 + 80 + 1 = 88, since 4096 % 251
  // is 80. A different salt shifts every byte, which tells two patterns apart at the same index.
  for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i / kPage) * 7 + i % 251 + 1 + salt);
  return bytes;
}

// Returns fewer than count bytes when the stream ends first, so comparing the result also checks
// the length. The stream's position is moved and not restored.
std::vector<uint8_t> ReadAll(TAbVirtualMemoryStream& s, int64_t from, int32_t count) {
  std::vector<uint8_t> out(static_cast<size_t>(count));
  s.Seek(from, soFromBeginning);
  out.resize(static_cast<size_t>(s.Read(out.data(), count)));
  return out;
}

// The offset is the page's first byte, a multiple of kPage, not a page number; any other value is
// never found.
bool Resident(TAbVirtualMemoryStream& s, int32_t offset) {
  const auto pages = s.ResidentPages();
  return std::find(pages.begin(), pages.end(), offset) != pages.end();
}

// Reading one byte counts as a use of the page and makes it the most recent. The ASSERT leaves
// only this helper, so the calling test runs on after a failure.
void Touch(TAbVirtualMemoryStream& s, int32_t position) {
  uint8_t b;
  s.Seek(position, soFromBeginning);
  ASSERT_EQ(s.Read(&b, 1), 1);
}

TEST(VirtualMemoryStream, SpillsOldestDirtyPagesToASwapFileAndReadsThemBack) {
  const auto data = Pattern(26 * kPage + 100);
  std::string swapName;
  {
    TAbVirtualMemoryStream s;
    s.Write(data.data(), 25 * kPage);
    EXPECT_EQ(s.SwapFileName(), "") << "25 pages fit in memory";
    EXPECT_EQ(s.ResidentPages().size(), 25u);

    // A single byte is enough to need a new page, which pushes out page 0, the oldest.
    s.Write(data.data() + 25 * kPage, 1);  // the 26th page
    swapName = s.SwapFileName();
    ASSERT_NE(swapName, "");
    EXPECT_TRUE(plat::FileExists(swapName));
    EXPECT_EQ(DirectoryPart(swapName), plat::TempFolder());
    EXPECT_EQ(NamePart(swapName).substr(0, 3), "VMS");
    EXPECT_FALSE(Resident(s, 0));
    EXPECT_TRUE(Resident(s, kPage));

    // kPage - 1 bytes complete the 26th page and the other 100 open the 27th, so just one more
    // page, page 1, has to leave.
    s.Write(data.data() + 25 * kPage + 1, kPage + 99);  // the 27th page
    EXPECT_FALSE(Resident(s, kPage));
    EXPECT_EQ(s.ResidentPages().size(), 25u);
    EXPECT_EQ(s.Size(), static_cast<int64_t>(data.size()));

    const auto page0 = ReadAll(s, 0, kPage);
    EXPECT_TRUE(std::equal(page0.begin(), page0.end(), data.begin()));
    EXPECT_TRUE(Resident(s, 0)) << "page 0 came back from the swap file";
    // 27 pages pass through 25 places, so pages are swapped in and out during this one read.
    EXPECT_EQ(ReadAll(s, 0, static_cast<int32_t>(data.size())), data);
  }
  EXPECT_FALSE(plat::FileExists(swapName)) << "destruction deletes the swap file";
}

TEST(VirtualMemoryStream, EvictsTheLeastRecentlyLookedUpPage) {
  TAbVirtualMemoryStream s;
  const auto data = Pattern(25 * kPage);
  s.Write(data.data(), 25 * kPage);
  // Without this look-up page 0 would be the oldest and leave first; now page 1 is.
  Touch(s, 0);
  uint8_t b = 9;
  s.Seek(25 * kPage, soFromBeginning);
  s.Write(&b, 1);
  EXPECT_TRUE(Resident(s, 0));
  EXPECT_FALSE(Resident(s, kPage));
}

TEST(VirtualMemoryStream, PagesLookedUpOutOfOrderStaySortedAndFound) {
  TAbVirtualMemoryStream s;
  auto put = [&](int32_t page) {
    const auto b = static_cast<uint8_t>(page + 1);
    s.Seek(page * kPage, soFromBeginning);
    ASSERT_EQ(s.Write(&b, 1), 1);
  };
  // Inserted before, between and after, with the linear and the binary search.
  for (int32_t page : {30, 12, 3, 20, 14, 13, 33, 11, 10}) put(page);
  for (int32_t page = 15; page < 30; ++page)
    if (page != 20) put(page);
  put(34);
  // The calls above put 24 pages; page 0 is the 25th, resident although nothing was put there.
  ASSERT_EQ(s.ResidentPages().size(), 25u);
  // Refreshes the low pages so that page 30 is left as the oldest.
  for (int32_t page : {0, 3, 10, 11, 12, 13, 14}) Touch(s, page * kPage);
  // The oldest page (30, written first) lies above the insert place of page 5.
  put(5);
  std::vector<int64_t> expected{0, 3 * kPage, 5 * kPage};
  for (int32_t page = 10; page < 30; ++page) expected.push_back(page * kPage);
  expected.insert(expected.end(), {33 * kPage, 34 * kPage});
  EXPECT_EQ(s.ResidentPages(), expected);
  // Page 30 has to come back from the swap file. By then 33 is the least recently used, so it
  // leaves and is itself read back in the next step.
  for (int32_t page : {3, 5, 10, 15, 20, 30, 33, 34}) {
    uint8_t b = 0;
    s.Seek(page * kPage, soFromBeginning);
    ASSERT_EQ(s.Read(&b, 1), 1);
    EXPECT_EQ(b, page + 1) << page;
  }
}

TEST(VirtualMemoryStream, SwapFileFailuresNameTheFileAndLoseNoPage) {
  const auto data = Pattern(27 * kPage);
  TAbVirtualMemoryStream s;
  s.Write(data.data(), 25 * kPage);
  {
    // The plan lasts until the end of its block, so the later writes and the final comparison work
    // normally.
    plat::faults::ScopedFaultPlan plan;
    plan.WriteBudget(0);
    try {
      s.Write(data.data() + 25 * kPage, kPage);
      FAIL() << "a failed page write went unnoticed";
    } catch (const EAbVMSWriteFail& e) {
      EXPECT_EQ(e.ErrorCode, 205);
      EXPECT_EQ(e.Message(), "VMS: Failed to write 4096 bytes to swap file " + s.SwapFileName());
    }
    EXPECT_EQ(s.ResidentPages().size(), 25u);
    EXPECT_TRUE(Resident(s, 0)) << "the page that could not go out stays";
  }
  // Sets the position afresh, so the retry does not depend on where the failed write left it.
  s.Seek(25 * kPage, soFromBeginning);
  s.Write(data.data() + 25 * kPage, 2 * kPage);  // pages 0 and 1 go out
  {
    plat::faults::ScopedFaultPlan plan;
    plan.ReadBudget(0);
    s.Seek(0, soFromBeginning);
    uint8_t b;
    try {
      s.Read(&b, 1);
      FAIL() << "a failed page read went unnoticed";
    } catch (const EAbVMSReadFail& e) {
      EXPECT_EQ(e.ErrorCode, 204);
      EXPECT_EQ(e.Message(), "VMS: Failed to read 4096 bytes from swap file " + s.SwapFileName());
    }
    EXPECT_FALSE(Resident(s, 0)) << "a page that could not be read is not entered";
  }
  // Both failures must be recoverable: page 0 is read again from its intact swap copy, and the
  // page whose write failed has been written anew.
  EXPECT_EQ(ReadAll(s, 0, 27 * kPage), data);
}

TEST(VirtualMemoryStream, ClockResetAtItsLimitRestampsEveryPage) {
  TAbVirtualMemoryStream s;
  const auto data = Pattern(25 * kPage);
  s.Write(data.data(), 25 * kPage);
  // The limit is two look-ups away, so the two touches below fall on either side of the reset.
  s.SetClockForTesting(std::numeric_limits<int32_t>::max() - 1);
  Touch(s, 3 * kPage);   // stamped with the largest value
  Touch(s, 10 * kPage);  // the clock wraps: every stamp 0, this page 1
  uint8_t b = 9;
  s.Seek(25 * kPage, soFromBeginning);
  s.Write(&b, 1);
  // All pages but page 10 share stamp 0, so the first of the table leaves.
  EXPECT_FALSE(Resident(s, 0));
  // The reset forgets the order of use: page 3 was the second most recent, yet it stays only
  // because page 0 comes before it in the table.
  EXPECT_TRUE(Resident(s, 3 * kPage));
  EXPECT_TRUE(Resident(s, 10 * kPage));
  EXPECT_EQ(ReadAll(s, 0, 25 * kPage), data);
}

TEST(VirtualMemoryStream, ReadStopsAtTheEnd) {
  TAbVirtualMemoryStream s;
  const auto data = Pattern(3 * kPage + 50);
  const auto size = static_cast<int32_t>(data.size());
  s.Write(data.data(), size);
  struct Case {
    int32_t from, count, expected;
  };
  // The cases are a read cut short by the end, one at the end, one beyond it, one across a page
  // border and one of everything.
  for (const Case c : {Case{size - 10, 100, 10}, Case{size, 100, 0}, Case{size + 5000, 100, 0},
                       Case{kPage - 1, 2, 2}, Case{0, size, size}}) {
    SCOPED_TRACE(c.from);
    const auto got = ReadAll(s, c.from, c.count);
    ASSERT_EQ(static_cast<int32_t>(got.size()), c.expected);
    // A start beyond the end is clamped here only to keep the iterator within data; nothing is
    // compared then.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + std::min(c.from, size)));
    // A short read stops at the size, but a start beyond the end is not pulled back: size + 5000
    // stays as it is.
    EXPECT_EQ(s.Position(), std::max(c.from, std::min(c.from + c.count, size)));
  }
}

TEST(VirtualMemoryStream, SeekOrigins) {
  TAbVirtualMemoryStream s;
  const auto data = Pattern(5000);
  s.Write(data.data(), 5000);
  EXPECT_EQ(s.Seek(0, soFromEnd), 5000);
  EXPECT_EQ(s.Seek(-3, soFromEnd), 4997);
  EXPECT_EQ(s.Seek(100, soFromBeginning), 100);
  EXPECT_EQ(s.Seek(-40, soFromCurrent), 60);
  EXPECT_EQ(s.Seek(9000, soFromBeginning), 9000) << "not clamped";
  // Leaves a known position, so the last check can show that a refused origin does not move it.
  s.Seek(60, soFromBeginning);
  try {
    s.Seek(5, 3);
    FAIL() << "origin 3 accepted";
  } catch (const EAbVMSInvalidOrigin& e) {
    EXPECT_EQ(e.ErrorCode, 201);
    EXPECT_EQ(e.Message(), "VMS: invalid origin 3, should be 0, 1, 2");
  }
  EXPECT_EQ(s.Position(), 60);
}

TEST(VirtualMemoryStream, PositionsOutsideTheRangeReadNothingAndWriteNothing) {
  TAbVirtualMemoryStream s;
  const auto data = Pattern(100);
  s.Write(data.data(), 100);
  constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
  // At kTop - 10 four more bytes would still fit in 64 bits, while at kTop the end would overflow;
  // both are refused. The seek itself is accepted and the position kept.
  for (const int64_t position : {int64_t{-1}, int64_t{-kPage}, kTop - 10, kTop}) {
    SCOPED_TRACE(position);
    uint8_t b[4] = {1, 2, 3, 4};
    s.Seek(position, soFromBeginning);
    EXPECT_EQ(s.Read(b, 4), 0);
    EXPECT_EQ(s.Write(b, 4), 0);
    EXPECT_EQ(s.Position(), position);
    EXPECT_EQ(s.Size(), 100);
  }
  EXPECT_EQ(ReadAll(s, 0, 100), data);
}

// Past 2 and 4 GiB the stream holds data like anywhere else, also once its pages go
// to the swap file (which stays sparse below them).
TEST(VirtualMemoryStream, PositionsPast4GiBHoldData) {
  TAbVirtualMemoryStream s;
  constexpr int64_t k2GiB = int64_t{1} << 31, k5GiB = int64_t{5} << 30;
  const auto data = Pattern(30 * kPage);
  // Both starts are off a page border, so 30 pages of data touch 31 pages and overflow memory. The
  // first run also crosses the 2 GiB mark after two bytes.
  for (const int64_t position : {k2GiB - 2, k5GiB + 7}) {
    SCOPED_TRACE(position);
    s.Seek(position, soFromBeginning);
    ASSERT_EQ(s.Write(data.data(), static_cast<int32_t>(data.size())), static_cast<int32_t>(data.size()));
    EXPECT_EQ(s.Position(), position + static_cast<int64_t>(data.size()));
    EXPECT_EQ(ReadAll(s, position, static_cast<int32_t>(data.size())), data);
  }
  EXPECT_NE(s.SwapFileName(), "");
  EXPECT_EQ(s.Size(), k5GiB + 7 + static_cast<int64_t>(data.size()));
  // The second run has displaced the pages of the first, so these bytes come from the swap file.
  EXPECT_EQ(ReadAll(s, k2GiB - 2, 100), std::vector<uint8_t>(data.begin(), data.begin() + 100));
  s.SetSize(k2GiB);
  EXPECT_EQ(s.Size(), k2GiB);
  EXPECT_EQ(ReadAll(s, k2GiB - 2, 2), std::vector<uint8_t>(data.begin(), data.begin() + 2));
}

TEST(VirtualMemoryStream, WritingPastTheEndLeavesZerosBetween) {
  TAbVirtualMemoryStream s;
  const uint8_t b = 0xAB;
  // Page 3 is entered at its sixth byte, so the size becomes 3 * 4096 + 6 = 12294 and the gap
  // spans three pages never written.
  s.Seek(3 * kPage + 5, soFromBeginning);
  EXPECT_EQ(s.Write(&b, 1), 1);
  EXPECT_EQ(s.Size(), 3 * kPage + 6);
  auto got = ReadAll(s, 0, 3 * kPage + 6);
  EXPECT_EQ(got.back(), 0xAB);
  got.pop_back();
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t x) { return x == 0; }));
}

TEST(VirtualMemoryStream, ShrinkingKeepsTheBytesOfTheLastPage) {
  TAbVirtualMemoryStream s;
  const auto data = Pattern(2 * kPage);
  s.Write(data.data(), 2 * kPage);
  // Shrinking pulls the position back from 8192 to 100 and drops page 1, but page 0 is kept whole.
  s.SetSize(100);
  EXPECT_EQ(s.Position(), 100);
  EXPECT_EQ(s.ResidentPages(), std::vector<int64_t>{0});
  // Growing again uncovers bytes 100 to 4095 of page 0 with their old values; only the dropped
  // page reads as zeros.
  s.SetSize(2 * kPage);
  const auto got = ReadAll(s, 0, 2 * kPage);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + kPage, data.begin())) << "page 0 kept past the end";
  EXPECT_TRUE(std::all_of(got.begin() + kPage, got.end(), [](uint8_t x) { return x == 0; }))
      << "page 1 was discarded";
}

TEST(VirtualMemoryStream, SetSizeZeroDropsPagesAndTheirSwapCopies) {
  TAbVirtualMemoryStream s;
  const auto data = Pattern(27 * kPage);
  s.Write(data.data(), 27 * kPage);
  ASSERT_NE(s.SwapFileName(), "");
  s.SetSize(0);
  EXPECT_TRUE(s.ResidentPages().empty());
  EXPECT_EQ(s.Position(), 0);
  const uint8_t b = 0x5A;
  // Creates page 0 anew. Were its old swap copy loaded instead, byte 1 would be 2 from the pattern
  // rather than 0.
  s.Write(&b, 1);
  s.SetSize(kPage);
  auto got = ReadAll(s, 0, kPage);
  EXPECT_EQ(got[0], 0x5A);
  EXPECT_TRUE(std::all_of(got.begin() + 1, got.end(), [](uint8_t x) { return x == 0; }))
      << "the swap copy of page 0 came back";
}

TEST(VirtualMemoryStream, StaleSwapCopiesStayDeadWhenLaterPagesSpillAboveThem) {
  TAbVirtualMemoryStream s;
  const auto data = Pattern(27 * kPage);
  s.Write(data.data(), 27 * kPage);  // pages 0 and 1 go to the swap file
  // Page 1 falls outside the new size and its swap copy must no longer count; page 0 went out too
  // but lies inside, so its copy stays valid.
  s.SetSize(kPage);
  // 26 new pages high up: the first of them spills at offset 10 pages.
  const auto high = Pattern(26 * kPage, 3);
  s.Seek(10 * kPage, soFromBeginning);
  // A spill at page 10 lands beyond the place of page 1 in the swap file, so the file's length
  // alone cannot tell that page 1 is dead.
  s.Write(high.data(), 26 * kPage);
  const auto page1 = ReadAll(s, kPage, kPage);
  ASSERT_EQ(page1.size(), static_cast<size_t>(kPage));
  EXPECT_TRUE(std::all_of(page1.begin(), page1.end(), [](uint8_t x) { return x == 0; }));
  const auto page0 = ReadAll(s, 0, kPage);
  EXPECT_TRUE(std::equal(page0.begin(), page0.end(), data.begin()));
  EXPECT_EQ(ReadAll(s, 10 * kPage, 26 * kPage), high);
}

TEST(VirtualMemoryStream, CopiesThroughTheGenericStreamOperations) {
  const auto data = Pattern(40 * kPage + 123);
  TMemoryStream source;
  source.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  TAbVirtualMemoryStream s;
  // A count of 0 copies the whole source from its start, although writing left the source at its
  // end.
  s.CopyFrom(source, 0);
  TMemoryStream back;
  // A copy with a count starts at the current position, which the copy above left at the end.
  s.SetPosition(0);
  back.CopyFrom(s, s.Size());
  EXPECT_EQ(back.Bytes(), data);
}

}  // namespace
