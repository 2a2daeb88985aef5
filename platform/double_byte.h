#pragma once
// The double-byte code pages of East Asian DOS and Windows systems: 932 (Japanese,
// Shift JIS), 936 (simplified Chinese, GBK), 949 (Korean, Unified Hangul) and 950
// (traditional Chinese, Big5), as Windows decodes them. The tables are generated
// (scripts/make-codepage-tables.py).

#include <cstddef>
#include <cstdint>

namespace plat {

struct TDoubleBytePage {
  // The trail bytes a lead byte takes, First to First + Count - 1, their characters
  // at Pool[Offset ...]; Count 0 for a byte that leads nothing.
  struct TLead {
    uint8_t First;
    uint8_t Count;
    uint16_t Offset;
  };
  int Number;
  const char16_t* Single;  // 0x80..0xFF alone; 0 where a byte is no character by itself
  const TLead* Leads;      // 0x80..0xFF
  const char16_t* Pool;    // 0 for a pair that is no character
  size_t PoolSize;
};

// The page numbered codePage; null for any other number.
const TDoubleBytePage* DoubleBytePage(int codePage);

}  // namespace plat
