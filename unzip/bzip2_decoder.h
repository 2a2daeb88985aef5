#pragma once
// bzip2 streams, as zip method 12 stores them: one stream or several one after the
// other, each of blocks of up to 900,000 bytes (Huffman-coded MTF and run-length
// symbols over a Burrows-Wheeler transform, with a first run-length stage before it),
// each block and each stream checked by its CRC. Corrupt data raise EAbZipCorruptData.

#include <cstdint>

#include "unzip/byte_pipe.h"

namespace bzip2 {

// Decodes every stream of Source into Sink, in pieces of at most 64 KiB. Bytes after
// the last stream that do not begin another one are ignored, as bzip2 itself does.
// More than Limit bytes of output stop it with Sink's PastSize, once the first Limit
// reached Sink. With Threads above 1, blocks are also decoded ahead on Threads - 1
// threads of its own (unzip/bzip2_ahead.h), with the same output and errors.
void Decode(TAbByteSource& Source, TAbByteSink& Sink, int64_t Limit, int Threads = 1);

}  // namespace bzip2
