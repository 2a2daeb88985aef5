#pragma once
// The extra fields of a local header or directory record (application note 4.5): a
// run of fields, each a 2-byte id, a 2-byte length and that many bytes. Every reader
// here stays inside the bytes it is given: a field whose length runs past the end is
// damaged, and it and whatever follows it are ignored, as is a field too short for
// what its id promises.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/metadata.h"

// The data of the first well-formed field with this id; none when there is none.
std::optional<std::string_view> FindExtraField(std::string_view Extra, uint16_t Id);

// What the AES field (0x9901) of a method 99 entry says.
struct TAbAesField {
  uint16_t VendorVersion;  // Ab_ZipAesVersion1 or 2
  uint8_t Strength;        // 1 to 3
  uint16_t Method;         // what the data are compressed with
};
// The AES field, when it is there and well-formed: 7 bytes or more, a vendor version
// of 1 or 2, the vendor id "AE" and a strength of 1 to 3; none otherwise.
std::optional<TAbAesField> AesExtraField(std::string_view Extra);

// The modification time in UTC an extra field records: the extended timestamp's
// (0x5455), else the NTFS field's (0x000A); none when neither holds one. DosDate, the
// entry's DOS date, tells a 32-bit time past January 2038 from one before 1970.
std::optional<plat::TUtcTime> ExtraModificationTime(std::string_view Extra, uint16_t DosDate);

// The owner of an entry made on Unix, as Info-ZIP's fields record it: the Unix field of
// variable sizes (0x7875, "ux"), else the old ones of a local header, 0x7855 ("Ux":
// 16-bit uid and gid) and 0x5855 ("UX": after two times); none when none holds one.
struct TAbUnixOwner {
  uint32_t Uid;
  uint32_t Gid;
};
std::optional<TAbUnixOwner> ExtraUnixOwner(std::string_view Extra);
