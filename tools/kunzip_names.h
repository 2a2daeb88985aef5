#pragma once
// The names kunzip gives entries, the same for its listings, its masks and the files it
// writes: UnZip's -L (lower case for names from systems that know upper case only, -LL
// for every name) and -U (a Unicode Path field's name with its characters beyond ASCII
// as #Uxxxx or #Lxxxxxx; -UU the field ignored, the stored bytes taken).

#include <string>

class TAbZipItem;

namespace kunzip {

struct NameRules {
  int lowerCase = 0;  // -L 1, -LL 2
  int unicode = 0;    // -U 1, -UU 2
  bool Plain() const { return lowerCase == 0 && unicode == 0; }
};

// The entry's name as UTF-8 (or, natively, as the stored bytes), after the rules.
std::string EntryName(const TAbZipItem& Item, const NameRules& Rules);

// Whether -L or -LL lowers the case of this entry's name: the listings mark it with '^'.
bool LowersCase(const TAbZipItem& Item, const NameRules& Rules);

}  // namespace kunzip
