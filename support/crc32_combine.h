#pragma once
// The CRC-32 of two pieces joined, from the pieces' own CRC-32s (final values, as
// zip stores them) and the second's length: the first's is moved on by Length2 bytes
// of zeros, a multiplication by x^(8 Length2) modulo the polynomial, and the second's
// added.

#include <cstdint>

uint32_t Crc32Combine(uint32_t Crc1, uint32_t Crc2, int64_t Length2);
