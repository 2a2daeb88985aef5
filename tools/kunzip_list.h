#pragma once
// kunzip -l: one line per entry with length, method, compressed size, ratio, date,
// time, CRC-32 and name, then the totals, laid out as UnZip's verbose listing.

#include <cstdio>
#include <functional>

class TAbArchiveItem;
class TAbZipArchive;

namespace kunzip {

// Lists the entries for which Selected is true, or every entry when it is empty.
void ListArchive(TAbZipArchive& Archive, std::FILE* Out,
                 const std::function<bool(TAbArchiveItem&)>& Selected = {});

}  // namespace kunzip
