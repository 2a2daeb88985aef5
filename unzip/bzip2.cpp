// Method 12: bzip2 (unzip/bzip2_decoder.cpp), fed with the item's blocks and writing
// through FOutBuf's flushes.

#include "support/exceptions.h"
#include "unzip/bzip2_decoder.h"
#include "unzip/unzip_helper.h"

void TAbUnzipHelper::DecodeBzip2() {
  struct TSource : TAbByteSource {
    explicit TSource(TAbUnzipHelper& H) : Helper(H) {}
    int32_t Next(const uint8_t*& Data) override { return Helper.TakeInput(Data); }
    TAbUnzipHelper& Helper;
  } Source(*this);
  // A bzip2 block may stand for some 45 MB; output past the item's size is refused
  // where it begins, so that a damaged item cannot run on far beyond what it declares.
  struct TSink : TAbByteSink {
    explicit TSink(TAbUnzipHelper& H) : Helper(H) {}
    void Put(const uint8_t* Data, int32_t Count) override {
      const int64_t Room = int64_t(Helper.FUncompressedSize) - Helper.FOutWritten - Helper.FOutCount;
      if (Count > Room) {
        if (Room > 0) Helper.PutBytes(Data, static_cast<int32_t>(Room));
        throw EAbZipCorruptData("bzip2: more data than the entry's size");
      }
      Helper.PutBytes(Data, Count);
    }
    TAbUnzipHelper& Helper;
  } Sink(*this);
  bzip2::Decode(Source, Sink);
}
