#pragma once
// Bit order of Huffman codes. The codes of deflate and of imploding are defined most
// significant bit first, but the decoders read their input least significant bit
// first, so they hold every code bit-reversed.

#include <array>
#include <cstdint>

// Each byte value with its eight bits in reverse order: the one table that every
// reversal uses.
inline constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> Table{};
  for (unsigned N = 0; N < 256; ++N) {
    unsigned R = 0;
    for (unsigned Bit = 0; Bit < 8; ++Bit)
      if (N & (1u << Bit)) R |= 0x80u >> Bit;
    Table[N] = static_cast<uint8_t>(R);
  }
  return Table;
}();
static_assert(kReversedBytes[1] == 128 && kReversedBytes[3] == 192);

// The low Length bits of Code (Length 1 to 16) in reverse order; bits above them are
// ignored.
constexpr uint32_t ReverseBits(uint32_t Code, int Length) {
  const uint32_t R16 = (uint32_t(kReversedBytes[Code & 0xFF]) << 8) | kReversedBytes[(Code >> 8) & 0xFF];
  return R16 >> (16 - Length);
}

// Reverses the low 16 bits of Code; the high 16 stay.
void ReverseCodeBits(uint32_t& Code);
