#pragma once
// kunzip -l: one line per entry with length, method, compressed size, ratio, date,
// time, CRC-32 and name, then the totals, laid out as UnZip's verbose listing.

#include <cstdio>

class TAbZipArchive;

namespace kunzip {

void ListArchive(TAbZipArchive& Archive, std::FILE* Out);

}  // namespace kunzip
