#include "kunzip_test_item.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/streams.h"
#include "unzip/extract_item.h"
#include "zip/zip_archive.h"

namespace kunzip {

namespace {

// Swallows what is written, but keeps the latest kWindow bytes: the reduce and
// implode decoders read their matches back from the output (up to 8 KB back), and
// the buffered stream in front of this one has forgotten them after each flush.
// Its position and size follow the writes.
class TNullStream : public TStream {
 public:
  static constexpr int64_t kWindow = 65536;

  int32_t Read(void* Buffer, int32_t Count) override {
    // Only what the window still holds; older bytes read as the end of the data.
    if (FPosition < 0 || FPosition < FSize - kWindow || FPosition >= FSize || Count <= 0) return 0;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, FSize - FPosition));
    auto* out = static_cast<uint8_t*>(Buffer);
    for (int32_t done = 0; done < n;) {
      const size_t at = Slot(FPosition + done);
      const auto piece =
          static_cast<int32_t>(std::min<int64_t>(n - done, kWindow - static_cast<int64_t>(at)));
      std::memcpy(out + done, FRing.data() + at, static_cast<size_t>(piece));
      done += piece;
    }
    FPosition += n;
    return n;
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (FPosition < 0 || Count <= 0) return 0;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    // Only the last kWindow bytes of a write can still be read back.
    const int32_t skip = Count > kWindow ? static_cast<int32_t>(Count - kWindow) : 0;
    for (int32_t done = skip; done < Count;) {
      const size_t at = Slot(FPosition + done);
      const auto piece =
          static_cast<int32_t>(std::min<int64_t>(Count - done, kWindow - static_cast<int64_t>(at)));
      std::memcpy(FRing.data() + at, in + done, static_cast<size_t>(piece));
      done += piece;
    }
    FPosition += Count;
    if (FPosition > FSize) FSize = FPosition;
    return Count;
  }
  int64_t Seek(int64_t Offset, uint16_t Origin) override {
    FPosition = Origin == soFromBeginning ? Offset
                : Origin == soFromCurrent ? FPosition + Offset
                                          : FSize + Offset;
    return FPosition;
  }
  void SetSize(int64_t NewSize) override { FSize = NewSize; }

 private:
  static size_t Slot(int64_t Position) { return static_cast<size_t>(Position % kWindow); }

  std::vector<uint8_t> FRing = std::vector<uint8_t>(kWindow);
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

}  // namespace

void TestItem(TAbZipArchive& Archive, TAbZipItem& Item) {
  SeekItemData(Archive, Item);
  TNullStream out;
  DecompressItem(Archive, Item, out);
}

}  // namespace kunzip
