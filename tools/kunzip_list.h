#pragma once
// kunzip's listings, laid out as UnZip's: -v one line per entry with length, method,
// compressed size, ratio, date, time, CRC-32 and name, then the totals; -l the short
// form (length, date, time, name); -Z1 the names alone.

#include <cstdio>
#include <functional>

#include "kunzip_names.h"

class TAbArchiveItem;
class TAbZipArchive;

namespace kunzip {

// Each lists the entries for which Selected is true, or every entry when it is empty,
// under the names that Names gives them; with -L the heading says that '^' marks a name
// whose case was lowered, as UnZip's does.
// The verbose listing (-v).
// Framed: with the heading and the totals, which UnZip's -qq leaves out.
void ListArchive(TAbZipArchive& Archive, std::FILE* Out,
                 const std::function<bool(TAbArchiveItem&)>& Selected = {}, bool Framed = true,
                 const NameRules& Names = {});
void ListShort(TAbZipArchive& Archive, std::FILE* Out,
               const std::function<bool(TAbArchiveItem&)>& Selected = {}, bool Framed = true,
               const NameRules& Names = {});
void ListNames(TAbZipArchive& Archive, std::FILE* Out,
               const std::function<bool(TAbArchiveItem&)>& Selected = {}, const NameRules& Names = {});

}  // namespace kunzip
