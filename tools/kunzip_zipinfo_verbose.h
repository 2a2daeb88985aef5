#pragma once
// kunzip -Z -v: zipinfo's verbose listing, every field of the end record and of each
// directory record spelled out, with the extra fields' subfields.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class TAbArchiveItem;
class TAbZipArchive;

namespace kunzip {

// Path opens the archive file again (an engine path): the end records are shown as
// stored, before loading corrects any offset. Totals adds zipinfo's totals line, and
// AfterTotals (the cautions about masks) below it.
void ListZipInfoVerbose(TAbZipArchive& Archive, std::FILE* Out, const std::string& Path,
                        const std::string& ArchiveName, bool Totals, const std::string& AfterTotals,
                        const std::function<void()>& ShowComment,
                        const std::function<bool(TAbArchiveItem&)>& Selected);

}  // namespace kunzip
