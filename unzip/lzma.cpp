// Method 14: LZMA (unzip/lzma_decoder.cpp), fed with the item's blocks and writing
// through the output window's flushes. The item's size ends the data; general purpose flag bit 1
// says that an end marker follows them.

#include <algorithm>

#include "unzip/lzma_decoder.h"
#include "unzip/unzip_helper.h"

void TAbUnzipHelper::DecodeLzma() {
  TInputSource Source(FInput);
  TOutputSink Sink(FOutput);
  // The decoder counts in 32 bits; a larger size stops it at 4 GiB - 1, and the CRC-32
  // check fails the item.
  lzma::Decode(Source, Sink, static_cast<uint32_t>(std::clamp<int64_t>(FUncompressedSize, 0, 0xFFFFFFFF)),
               FLzmaEndMarker);
}
