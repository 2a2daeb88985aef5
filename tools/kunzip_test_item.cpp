#include "kunzip_test_item.h"

#include "kunzip_sink_stream.h"
#include "unzip/extract_item.h"
#include "zip/zip_archive.h"

namespace kunzip {

namespace {

// Swallows what is written.
class TNullStream : public TSinkStream {
 protected:
  int32_t Put(const void*, int32_t Count) override { return Count; }
};

}  // namespace

void TestItem(TAbZipArchive& Archive, TAbZipItem& Item) {
  SeekItemData(Archive, Item);
  TNullStream out;
  DecompressItem(Archive, Item, out);
}

}  // namespace kunzip
