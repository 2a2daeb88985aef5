#pragma once
// kunzip -p and -c: the extraction handler that writes an item's bytes to standard
// output instead of a file.

class TAbZipArchive;
class TAbZipItem;

namespace kunzip {

// Decompresses Item onto standard output and checks its CRC-32 once all is written;
// with Text, its line ends become the system's (-a). Raises what TestItem raises, and
// EWriteError when standard output takes no more.
void PipeItem(TAbZipArchive& Archive, TAbZipItem& Item, bool Text = false);

}  // namespace kunzip
