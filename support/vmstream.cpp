/*
 * Splits the stream into pages, kept in a table sorted by offset, and moves pages out to a swap
 * file once the table is full. Read and Write cut a request at page borders and ask PageFor for
 * each piece; FindPage answers from the table or brings the page in, pushing out the oldest if it
 * must. FSwapExtent links the two stores: ReadPage checks it to see whether the file can hold a
 * copy, WritePage raises it and SetSize lowers it. A page pointer holds only until the next
 * look-up, which may reuse that page for another offset.
 */
#include "support/vmstream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/exceptions.h"

namespace {

constexpr int32_t kMaxPages = 25;
constexpr int32_t kClockLimit = std::numeric_limits<int32_t>::max();

int64_t PageStart(int64_t Position) {
  // Clears the low 12 bits, which works because the page size is a power of two: 5000 gives 4096,
  // and 4095 gives 0.
  return Position & ~int64_t{TAbVirtualMemoryStream::kPageSize - 1};
}

}  // namespace

TAbVirtualMemoryStream::TAbVirtualMemoryStream() {
  auto first = std::make_unique<VirtualPage>();
  first->LastUse = NextStamp();
  FCurrentPage = first.get();
  FPages.push_back(std::move(first));
  FMaxPages = kMaxPages;
  FMaxMemory = kMaxPages * kPageSize;
}

TAbVirtualMemoryStream::~TAbVirtualMemoryStream() {
  CloseSwapFile();
}

std::vector<int64_t> TAbVirtualMemoryStream::ResidentPages() const {
  std::vector<int64_t> offsets;
  for (const auto& page : FPages) offsets.push_back(page->Offset);
  return offsets;
}

int32_t TAbVirtualMemoryStream::NextStamp() {
  // Restarting every stamp at 0 keeps the order "older than everything since" while
  // avoiding signed overflow; recency before the reset is forgotten.
  if (FClock == kClockLimit) {
    for (auto& page : FPages) page->LastUse = 0;
    FClock = 0;
  }
  return ++FClock;
}

size_t TAbVirtualMemoryStream::FindOldestPage() const {
  size_t oldest = 0;
  for (size_t i = 1; i < FPages.size(); ++i)
    if (FPages[i]->LastUse < FPages[oldest]->LastUse) oldest = i;
  return oldest;
}

TAbVirtualMemoryStream::VirtualPage* TAbVirtualMemoryStream::PageFor(int64_t Position) {
  const int64_t offset = PageStart(Position);
  // This shortcut leaves LastUse alone: of the pages in the table the current one was stamped
  // last, so it is already the newest.
  if (FCurrentPage != nullptr && FCurrentPage->Offset == offset) return FCurrentPage;
  return FindPage(offset);
}

TAbVirtualMemoryStream::VirtualPage* TAbVirtualMemoryStream::FindPage(int64_t Offset) {
  const size_t count = FPages.size();
  size_t insertAt = count;
  VirtualPage* hit = nullptr;
  if (count < 4) {
    for (size_t i = 0; i < count; ++i) {
      if (FPages[i]->Offset == Offset) {
        hit = FPages[i].get();
        break;
      }
      if (FPages[i]->Offset > Offset) {
        insertAt = i;
        break;
      }
    }
  } else {
    // When the search misses, lo ends at the first page with a greater offset. With pages at 0,
    // 4096, 8192 and 16384, looking for 12288 moves lo to 2 and then 3, so the new page goes in
    // before 16384.
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(count) - 1;
    while (lo <= hi && hit == nullptr) {
      const int64_t mid = (lo + hi) / 2;
      const int64_t at = FPages[mid]->Offset;
      if (at > Offset)
        hi = mid - 1;
      else if (at < Offset)
        lo = mid + 1;
      else
        hit = FPages[mid].get();
    }
    insertAt = static_cast<size_t>(lo);
  }
  if (hit != nullptr) {
    hit->LastUse = NextStamp();
    FCurrentPage = hit;
    return hit;
  }

  std::unique_ptr<VirtualPage> page;
  if (count < static_cast<size_t>(FMaxPages)) {
    page = std::make_unique<VirtualPage>();
  } else {
    const size_t oldest = FindOldestPage();
    if (FPages[oldest]->Dirty != 0) WritePage(*FPages[oldest]);  // may raise; table unchanged
    page = std::move(FPages[oldest]);
    FPages.erase(FPages.begin() + static_cast<ptrdiff_t>(oldest));
    // Removing an earlier entry moves the later ones down by one, so the insertion place moves
    // with them.
    if (oldest < insertAt) --insertAt;
    // The page is about to be refilled; if that read throws, the page is freed and FCurrentPage
    // must not still point to it.
    if (FCurrentPage == page.get()) FCurrentPage = nullptr;
  }
  page->Offset = Offset;
  page->LastUse = NextStamp();
  page->Dirty = 0;
  ReadPage(*page);  // on failure the page is released here and never entered
  FCurrentPage = page.get();
  FPages.insert(FPages.begin() + static_cast<ptrdiff_t>(insertAt), std::move(page));
  return FCurrentPage;
}

void TAbVirtualMemoryStream::ReadPage(VirtualPage& Page) {
  // The file has no copy at or above the extent, so such a page starts as zeros. The extent is a
  // multiple of the page size, so a page that starts below it also ends within it.
  if (FSwapHandle == plat::kInvalidHandle || Page.Offset >= FSwapExtent) {
    std::memset(Page.Data, 0, sizeof Page.Data);
    return;
  }
  if (plat::FileSeek(FSwapHandle, Page.Offset, soFromBeginning) < 0) throw EAbVMSSeekFail(FSwapFileName);
  if (plat::FileRead(FSwapHandle, Page.Data, kPageSize) != kPageSize)
    throw EAbVMSReadFail(kPageSize, FSwapFileName);
}

void TAbVirtualMemoryStream::WritePage(const VirtualPage& Page) {
  OpenSwapFile();
  if (plat::FileSeek(FSwapHandle, Page.Offset, soFromBeginning) < 0) throw EAbVMSSeekFail(FSwapFileName);
  if (plat::FileWrite(FSwapHandle, Page.Data, kPageSize) != kPageSize)
    throw EAbVMSWriteFail(kPageSize, FSwapFileName);
  FSwapExtent = std::max(FSwapExtent, Page.Offset + kPageSize);
}

void TAbVirtualMemoryStream::OpenSwapFile() {
  if (FSwapHandle != plat::kInvalidHandle) return;
  const std::string folder = plat::TempFolder();
  FSwapFileName = plat::MakeTempFileName(folder, "VMS", 0);
  // Without a name there is no file to open; the report names the folder instead.
  if (FSwapFileName.empty()) throw EAbVMSErrorOpenSwap(folder);
  const plat::THandle handle = plat::FileOpen(FSwapFileName, fmOpenReadWrite | fmShareExclusive);
  if (handle == plat::kInvalidHandle || handle < 0) {
    plat::RemoveFile(FSwapFileName);
    throw EAbVMSErrorOpenSwap(FSwapFileName);
  }
  // Stored last, so after a failed open the handle is still invalid and the next write-out tries
  // again.
  FSwapHandle = handle;
  FSwapExtent = 0;
}

void TAbVirtualMemoryStream::CloseSwapFile() {
  if (FSwapHandle == plat::kInvalidHandle) return;
  plat::FileClose(FSwapHandle);
  plat::RemoveFile(FSwapFileName);
  FSwapHandle = plat::kInvalidHandle;
}

int32_t TAbVirtualMemoryStream::Read(void* Buffer, int32_t Count) {
  // Positions below 0 hold no data.
  if (FPosition < 0 || Count <= 0) return 0;
  if (FPosition >= FSize) return 0;
  const int64_t n = std::min<int64_t>(Count, FSize - FPosition);
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < n) {
    const int64_t at = FPosition + done;
    const auto inPage = static_cast<int32_t>(at - PageStart(at));
    // A piece stops at the page border: 10 bytes from position 4090 are copied as 6 from the first
    // page and 4 from the second.
    const int64_t piece = std::min<int64_t>(kPageSize - inPage, n - done);
    VirtualPage* page = PageFor(at);
    std::memcpy(out + done, page->Data + inPage, static_cast<size_t>(piece));
    done += piece;
  }
  FPosition += n;
  return static_cast<int32_t>(n);
}

int32_t TAbVirtualMemoryStream::Write(const void* Buffer, int32_t Count) {
  // Nothing lands below 0 or where the stream would pass 63 bits; the short count
  // tells the caller.
  if (FPosition < 0 || Count <= 0) return 0;
  // Staying one page below the top keeps sums such as Page.Offset + kPageSize, and the rounding in
  // SetSize, from overflowing.
  const int64_t n = std::min<int64_t>(Count, std::numeric_limits<int64_t>::max() - kPageSize - FPosition);
  if (n <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < n) {
    const int64_t at = FPosition + done;
    const auto inPage = static_cast<int32_t>(at - PageStart(at));
    const int64_t piece = std::min<int64_t>(kPageSize - inPage, n - done);
    VirtualPage* page = PageFor(at);
    std::memcpy(page->Data + inPage, in + done, static_cast<size_t>(piece));
    page->Dirty = 1;
    done += piece;
  }
  FPosition += n;
  if (FPosition > FSize) FSize = FPosition;
  return static_cast<int32_t>(n);
}

int64_t TAbVirtualMemoryStream::Seek(int64_t Offset, uint16_t Origin) {
  // The new position is not checked here: Read and Write return 0 below 0, and a Write beyond the
  // end moves the size past the gap.
  switch (Origin) {
    case soFromBeginning:
      FPosition = Offset;
      break;
    case soFromCurrent:
      FPosition += Offset;
      break;
    case soFromEnd:
      FPosition = FSize + Offset;
      break;
    default:
      throw EAbVMSInvalidOrigin(Origin);
  }
  return FPosition;
}

void TAbVirtualMemoryStream::SetSize(int64_t NewSize) {
  const int64_t size = std::min<int64_t>(NewSize, std::numeric_limits<int64_t>::max() - kPageSize);
  if (size < FSize) {
    std::erase_if(FPages, [&](const std::unique_ptr<VirtualPage>& page) {
      // A page stays if it starts below the new size: 5000 keeps those at 0 and 4096 and drops the
      // one at 8192, dirty or not.
      if (size > 0 && page->Offset < size) return false;
      if (FCurrentPage == page.get()) FCurrentPage = nullptr;
      return true;
    });
    // Rounded up to a whole page, because the last page is still partly in use: 5000 gives 8192,
    // while 4096 stays 4096.
    const int64_t kept = size <= 0 ? 0 : PageStart(size + kPageSize - 1);
    if (kept < FSwapExtent) {
      FSwapExtent = kept;
      // Cut the stale copies off the file too: a page written out later above them
      // would otherwise raise the extent over them again and bring them back.
      if (FSwapHandle != plat::kInvalidHandle &&
          (plat::FileSeek(FSwapHandle, kept, soFromBeginning) < 0 || !plat::FileTruncate(FSwapHandle)))
        throw EAbVMSSeekFail(FSwapFileName);
    }
  }
  FSize = size;
  if (FPosition > size) FPosition = size;
}
