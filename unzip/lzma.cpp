// Method 14: LZMA (unzip/lzma_decoder.cpp), fed with the item's blocks and writing
// through FOutBuf's flushes. The item's size ends the data; general purpose flag bit 1
// says that an end marker follows them.

#include <algorithm>

#include "unzip/lzma_decoder.h"
#include "unzip/unzip_helper.h"

void TAbUnzipHelper::DecodeLzma() {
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
  lzma::Decode(Source, Sink, static_cast<uint32_t>(std::max(FUncompressedSize, 0)), FLzmaEndMarker);
}
