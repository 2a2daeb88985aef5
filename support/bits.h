#pragma once
// Bit order of Huffman codes.

#include <cstdint>

// Reverses the low 16 bits of Code; the high 16 stay.
void ReverseCodeBits(uint32_t& Code);
