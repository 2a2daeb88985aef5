#include "kunzip_names.h"

#include <cstdio>

#include "zip/zip_item.h"
#include "zip/zip_names.h"

namespace kunzip {

namespace {

// The systems whose names UnZip takes for upper case only: MS-DOS FAT, VMS, VM/CMS,
// CP/M, TOPS-20, MVS and Tandem (the high byte of "version made by").
bool UpperCaseOnlyHost(uint8_t Host) {
  switch (Host) {
    case 0:
    case 2:
    case 4:
    case 9:
    case 10:
    case 15:
    case 17:
      return true;
    default:
      return false;
  }
}

// Characters beyond ASCII as UnZip's escapes; bytes that are no UTF-8 stay as they are.
std::string Escaped(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size();) {
    const auto lead = static_cast<unsigned char>(Text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    bool valid = length > 0 && i + length <= Text.size();
    uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(Text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3Fu);
    }
    if (!valid || length == 1) {
      out += Text[i++];
      continue;
    }
    char escape[12];
    std::snprintf(escape, sizeof escape, c > 0xFFFF ? "#L%06x" : "#U%04x", static_cast<unsigned>(c));
    out += escape;
    i += length;
  }
  return out;
}

}  // namespace

bool LowersCase(const TAbZipItem& Item, const NameRules& Rules) {
  return Rules.lowerCase > 1 || (Rules.lowerCase == 1 && UpperCaseOnlyHost(Item.HostSystem()));
}

std::string EntryName(const TAbZipItem& Item, const NameRules& Rules) {
  if (Rules.Plain()) return Item.StoredName();
  const TAbZipDirectoryFileHeader& record = Item.DirectoryRecord();
  const uint16_t flag = Item.BitFlag();
  const bool fromField =
      (flag & Ab_ZipFlagUtf8Name) == 0 && HasUnicodePathField(record.FileName(), record.ExtraField());
  std::string name = Item.StoredName();
  if (fromField && Rules.unicode == 2)
    name = DecodeStoredName(record.FileName(), flag, std::string(), LegacyNameCodePage(),
                            Item.HostSystem() == Ab_ZipHostUnix);
  else if (fromField && Rules.unicode == 1)
    name = Escaped(name);
  // ASCII letters only, as UnZip lowers them byte by byte.
  if (LowersCase(Item, Rules))
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

}  // namespace kunzip
