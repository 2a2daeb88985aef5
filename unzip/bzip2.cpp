// Method 12: bzip2 (unzip/bzip2_decoder.cpp), fed with the item's blocks and writing
// through FOutBuf's flushes; output past the item's size is corrupt data.

#include <algorithm>

#include "unzip/bzip2_decoder.h"
#include "unzip/unzip_helper.h"

void TAbUnzipHelper::DecodeBzip2() {
  struct TSource : TAbByteSource {
    explicit TSource(TAbUnzipHelper& H) : Helper(H) {}
    int32_t Next(const uint8_t*& Data) override { return Helper.TakeInput(Data); }
    TAbUnzipHelper& Helper;
  } Source(*this);
  struct TSink : TAbByteSink {
    explicit TSink(TAbUnzipHelper& H) : Helper(H) {}
    void Put(const uint8_t* Data, int32_t Count) override { Helper.PutBytes(Data, Count); }
    TAbUnzipHelper& Helper;
  } Sink(*this);
  bzip2::Decode(Source, Sink, std::max(FUncompressedSize, 0));
}
