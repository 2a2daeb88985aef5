/*
 * Reverses a code in place through the header's byte table.
 */
#include "support/bits.h"

void ReverseCodeBits(uint32_t& Code) {
  // For example, 0x00010001 becomes 0x00018000.
  Code = (Code & 0xFFFF0000u) | ReverseBits(Code, 16);
}
