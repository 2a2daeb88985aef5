#pragma once
// CRC-32 of zip entries worked out bit by bit from its definition (reflected,
// polynomial 0xEDB88320): a control that shares nothing with the engine's tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Carries Crc on over the bytes, without the inversions at the start and the end.
inline uint32_t ReferenceCrc32Update(uint32_t Crc, const void* Data, size_t Size) {
  const auto* P = static_cast<const uint8_t*>(Data);
  for (size_t I = 0; I < Size; ++I) {
    Crc ^= P[I];
    for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
  }
  return Crc;
}

// The value a zip record stores for the bytes.
inline uint32_t ReferenceCrc32(const void* Data, size_t Size) {
  return ~ReferenceCrc32Update(0xFFFFFFFFu, Data, Size);
}
inline uint32_t ReferenceCrc32(const std::vector<uint8_t>& Data) {
  return ReferenceCrc32(Data.data(), Data.size());
}
inline uint32_t ReferenceCrc32(const std::string& Data) {
  return ReferenceCrc32(Data.data(), Data.size());
}

}  // namespace kvtest
