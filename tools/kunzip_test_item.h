#pragma once
// kunzip -t: the extraction handler that decompresses an item into nothing and
// checks its CRC-32, so that an archive is tested without writing a byte.

#include <string>

class TAbZipArchive;
class TAbZipItem;

namespace kunzip {

// Raises what the extraction to a file would raise for a bad item: EAbZipVersion,
// EAbZipBadCRC, EAbZipInvalidPassword, the decoders' errors, EAbZipTruncated.
void TestItem(TAbZipArchive& Archive, TAbZipItem& Item);

}  // namespace kunzip
