#pragma once
// Writes the "STR0" bytes of a catalogue from its rows. Everything is constexpr, so the
// program's own catalogues are built by the compiler into constant data; texts are
// UTF-8 in the rows and UTF-16LE in the bytes. See catalogue.h for the layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "support/catalogue.h"
#include "support/little_endian.h"

namespace catalogue_format {

inline constexpr uint8_t kSignature[4] = {'S', 'T', 'R', '0'};
inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kEntrySize = 12;

// Calls put(unit) for each UTF-16 unit of a UTF-8 text; a bad sequence raises (and so
// stops compilation of a constant catalogue).
template <typename Put>
constexpr void ForEachUnit(const char* text, Put put) {
  const char* p = text;
  auto next = [&p] { return static_cast<uint32_t>(static_cast<unsigned char>(*p++)); };
  while (*p != 0) {
    uint32_t c = next();
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) throw std::invalid_argument("catalogue text is not UTF-8");
    if (extra > 0) c &= 0x3Fu >> extra;
    for (int i = 0; i < extra; ++i) {
      uint32_t b = next();
      if ((b & 0xC0) != 0x80) throw std::invalid_argument("catalogue text is not UTF-8");
      c = c << 6 | (b & 0x3F);
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (c >> 10)));
      put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
}

constexpr size_t UnitCount(const char* text) {
  size_t n = 0;
  ForEachUnit(text, [&n](char16_t) { ++n; });
  return n;
}

constexpr size_t CatalogueSize(std::span<const CatalogueRow> rows) {
  size_t size = kHeaderSize + kEntrySize * rows.size();
  for (const CatalogueRow& row : rows) size += 2 * UnitCount(row.Text);
  return size;
}

// The format's lookup is a binary search: ids must ascend strictly.
constexpr bool IdsAscend(std::span<const CatalogueRow> rows) {
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i - 1].Id >= rows[i].Id) return false;
  return true;
}

// out holds CatalogueSize(rows) bytes; rows ascend by id. The texts follow the table
// directly, packed in entry order.
constexpr void WriteCatalogue(std::span<const CatalogueRow> rows, std::span<uint8_t> out) {
  for (size_t i = 0; i < 4; ++i) out[i] = kSignature[i];
  PutLE32(&out[4], static_cast<uint32_t>(rows.size()));
  size_t text = kHeaderSize + kEntrySize * rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    size_t entry = kHeaderSize + kEntrySize * i;
    PutLE32(&out[entry], static_cast<uint32_t>(rows[i].Id));
    PutLE32(&out[entry + 4], static_cast<uint32_t>(text));
    PutLE32(&out[entry + 8], static_cast<uint32_t>(UnitCount(rows[i].Text)));
    ForEachUnit(rows[i].Text, [&](char16_t u) {
      PutLE16(&out[text], u);
      text += 2;
    });
  }
}

template <size_t Size>
constexpr std::array<uint8_t, Size> MakeCatalogue(std::span<const CatalogueRow> rows) {
  std::array<uint8_t, Size> bytes{};
  WriteCatalogue(rows, bytes);
  return bytes;
}

}  // namespace catalogue_format
