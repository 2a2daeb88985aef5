#include "kunzip_test_item.h"

#include "platform/streams.h"
#include "unzip/extract_item.h"
#include "zip/zip_archive.h"

namespace kunzip {

namespace {

// Swallows what is written; its position and size follow the writes, as the buffered
// stream in front of it expects. Nothing is read back: the decoders copy their
// matches from the output window.
class TNullStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t Count) override {
    if (FPosition < 0 || Count <= 0) return 0;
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
