#pragma once
// Test-only encoders and a runner for the older zip methods, so that the decoders
// can be fed streams that no tool here writes: reduce factors 1 to 3, implode with
// 8 KB and two trees or 4 KB and three trees, and hand-built edge cases.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/bit_writer.h"

namespace legacy {

using Bytes = std::vector<uint8_t>;
using kvtest::BitWriter;

// Shrink: codes of the given widths, one after the other.
struct TCode {
  uint32_t Value;
  int Width;
};
Bytes ShrinkStream(const std::vector<TCode>& Codes);
// Shrink: Data coded as LZW, with the codes widened as they grow and a partial clear
// each time the table fills, so that streams of any length can be made.
Bytes ShrinkData(const Bytes& Data);

struct TToken {
  bool Literal;
  uint8_t Byte;
  int32_t Distance;
  int32_t Length;
};
TToken Lit(uint8_t B);
TToken Match(int32_t Distance, int32_t Length);

// Greedy matching over Data, with matches of MinLength to MaxLength bytes at most
// MaxDistance back.
std::vector<TToken> Tokenize(const Bytes& Data, int32_t MaxDistance, int32_t MinLength, int32_t MaxLength);
// What the tokens stand for; bytes before the start of the output read as zeros.
Bytes Expand(const std::vector<TToken>& Tokens);

// Reduce: the tokens as the byte sequence of the application note (DLE 144 escapes,
// length and distance bytes for Factor), then coded through follower sets of at most
// FollowerLimit bytes each (0: every set empty).
Bytes ReduceBytes(const std::vector<TToken>& Tokens, int Factor);
Bytes ReduceStream(const Bytes& Sequence, int FollowerLimit);

// Implode: the three or two Shannon-Fano trees, with bit lengths from the tokens'
// frequencies, then the tokens.
Bytes ImplodeStream(const std::vector<TToken>& Tokens, bool EightK, bool LiteralTree);

// Runs one item's data through TAbUnzipHelper::Execute into a stream that is not a
// memory stream, so the decoders go through the buffered stream as they do over a
// file. The helper's exception, if any, comes out.
struct TDecoded {
  Bytes Output;
  uint32_t Crc;
};
TDecoded Decode(uint8_t Method, const Bytes& Data, int32_t UncompressedSize, uint8_t Dictionary = 0,
                uint8_t Trees = 0);

// An entry of a real archive, found through its central directory.
struct TEntry {
  std::string Name;
  uint16_t Flag, Method;
  uint32_t Crc, UncompressedSize;
  Bytes Data;  // its compressed bytes
};
std::vector<TEntry> ReadEntries(const Bytes& Zip);
// Decodes Data as Entry's method, size and implode flags say.
TDecoded DecodeEntry(const TEntry& Entry, const Bytes& Data);

}  // namespace legacy
