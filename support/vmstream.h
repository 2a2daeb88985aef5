#pragma once
// A stream held in 4096-byte pages in memory. At most 25 pages stay resident; when a
// 26th is needed the least recently looked-up page leaves memory and, when dirty, is
// written to a swap file in the temporary folder at its own offset. The zip writer
// keeps an item's compressed data here before copying it into the new archive.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/streams.h"

class TAbVirtualMemoryStream : public TStream {
 public:
  static constexpr int32_t kPageSize = 4096;

  TAbVirtualMemoryStream();
  ~TAbVirtualMemoryStream() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, uint16_t Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return FSize; }

  // The swap file's full name once one has been made, else empty.
  const std::string& SwapFileName() const { return FSwapFileName; }
  // Offsets of the resident pages in table order (ascending).
  std::vector<int64_t> ResidentPages() const;
  // Lets a test bring the page clock near its wrap without 2^31 look-ups.
  void SetClockForTesting(int32_t Value) { FClock = Value; }

 private:
  struct VirtualPage {
    int64_t Offset = 0;
    int32_t LastUse = 0;
    int32_t Dirty = 0;
    uint8_t Data[kPageSize] = {};
  };

  int32_t NextStamp();
  size_t FindOldestPage() const;
  VirtualPage* PageFor(int64_t Position);
  VirtualPage* FindPage(int64_t Offset);
  void ReadPage(VirtualPage& Page);
  void WritePage(const VirtualPage& Page);
  void OpenSwapFile();
  void CloseSwapFile();

  VirtualPage* FCurrentPage = nullptr;
  int32_t FClock = 0;
  int32_t FMaxMemory = 0;
  int32_t FMaxPages = 0;
  std::vector<std::unique_ptr<VirtualPage>> FPages;  // ascending Offset, unique
  int64_t FPosition = 0;                             // may lie outside the data after a Seek
  int64_t FSize = 0;
  std::string FSwapFileName;
  int64_t FSwapExtent = 0;  // the swap file holds valid copies only below this offset
  plat::THandle FSwapHandle = plat::kInvalidHandle;
};
