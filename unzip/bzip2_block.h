#pragma once
// One bzip2 block from its header (after the magic and the block's CRC) to the text
// that the first run-length stage made: the Huffman-coded MTF and run-length
// symbols, then the inverse Burrows-Wheeler transform. It holds only tables and
// buffers, so blocks may be decoded by several of these side by side.

#include <cstdint>
#include <memory>

#include "unzip/byte_pipe.h"
#include "unzip/bzip2_bits.h"

namespace bzip2 {

constexpr int kMaxGroups = 6;
constexpr int kMaxAlpha = 258;
constexpr int kMaxCodeLength = 20;
constexpr int kFastBits = 11;
constexpr int kMaxSelectors = 32767;  // a 15-bit count

// One Huffman table: canonical codes, shorter ones first and symbols in order within
// a length. Codes of up to kFastBits bits are looked up at once; longer ones (and the
// spare entries of a code that is not complete) go through First and Offset.
struct THuffman {
  uint16_t Fast[1 << kFastBits];  // code length << 9 | symbol; 0: not there
  int32_t First[kMaxCodeLength + 1];
  int32_t Offset[kMaxCodeLength + 1];
  int32_t Count[kMaxCodeLength + 1];
  uint16_t Perm[kMaxAlpha];

  void Build(const uint8_t* Lengths, int Alpha);
  int Decode(TBitReader& R) const;
};

class TBlockDecoder {
 public:
  // Room for blocks of up to Symbols symbols.
  void Reserve(int32_t Symbols);
  // Decodes the block at R into Text (Room bytes) and returns its length. BlockMax is
  // its stream's block size; a block of more than Room symbols (Room <= BlockMax)
  // calls Sink's PastSize, as its output would run past the item's size.
  int32_t Decode(TBitReader& R, int32_t BlockMax, int32_t Room, TAbByteSink& Sink, uint8_t* Text);

 private:
  std::unique_ptr<uint32_t[]> FTt, FLf;
  int32_t FSize = 0;
  THuffman FTables[kMaxGroups];
  uint8_t FSelectors[kMaxSelectors];
};

}  // namespace bzip2
