// Method 12: bzip2 (unzip/bzip2_decoder.cpp), fed with the item's blocks and writing
// through the output window's flushes; output past the item's size is refused, and so
// is a last stream that ends before it.

#include <algorithm>

#include "unzip/bzip2_decoder.h"
#include "unzip/unzip_helper.h"

void TAbUnzipHelper::DecodeBzip2() {
  TInputSource Source(FInput);
  TOutputSink Sink(FOutput);
  // A spanned set stays on one thread: reading ahead would ask for the next disk
  // before the output that comes first.
  const int Threads = FSpan || FUncompressedSize < FEntryThreadsFrom ? 1 : FEntryThreads;
  bzip2::Decode(Source, Sink, FOutput.Size(), Threads);
  StreamEnded();
}
