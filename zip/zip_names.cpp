#include "zip/zip_names.h"

#include <atomic>

#include "platform/text.h"
#include "support/crc32.h"
#include "zip/zip_format.h"

namespace {

std::atomic<int> gLegacyCodePage{0};

uint32_t NameCrc(const std::string& Name) {
  uint32_t Crc = 0xFFFFFFFF;
  Crc32Update(Crc, Name.data(), Name.size());
  return ~Crc;
}

// The UTF-8 name of a Unicode Path field that belongs to Stored, if there is one.
// A field whose CRC-32 does not match was left by a tool that renamed the entry
// without updating it; it is ignored, as is a damaged or cut one.
bool UnicodePathName(const std::string& Stored, const std::string& Extra, std::string& Name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(Extra.data());
  size_t at = 0;
  while (at + 4 <= Extra.size()) {
    const uint16_t id = GetLE16(bytes + at);
    const size_t length = GetLE16(bytes + at + 2);
    at += 4;
    if (at + length > Extra.size()) return false;
    if (id == Ab_ZipExtraUnicodePath && length >= 5 && bytes[at] == Ab_ZipUnicodePathVersion &&
        GetLE32(bytes + at + 1) == NameCrc(Stored)) {
      Name = Extra.substr(at + 5, length - 5);
      return true;
    }
    at += length;
  }
  return false;
}

}  // namespace

std::string DecodeStoredName(const std::string& Stored, uint16_t Flag, const std::string& Extra, int CodePage,
                             bool FromUnix) {
  if (Flag & Ab_ZipFlagUtf8Name) return Stored;
  std::string Name;
  if (UnicodePathName(Stored, Extra, Name)) return Name;
  if (CodePage == kUtf8CodePage || (CodePage == 0 && FromUnix && plat::IsValidUtf8(Stored))) return Stored;
  if (CodePage != 0 && plat::IsKnownCodePage(CodePage)) return plat::CodePageToUtf8(Stored, CodePage);
  return plat::SystemNarrowToUtf8(Stored);
}

int LegacyNameCodePage() {
  return gLegacyCodePage.load();
}

void SetLegacyNameCodePage(int CodePage) {
  gLegacyCodePage.store(CodePage);
}

bool HasUnicodePathField(const std::string& Stored, const std::string& Extra) {
  std::string Name;
  return UnicodePathName(Stored, Extra, Name);
}
