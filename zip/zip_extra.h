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

// The modification time in UTC an extra field records: the extended timestamp's
// (0x5455), else the NTFS field's (0x000A); none when neither holds one. DosDate, the
// entry's DOS date, tells a 32-bit time past January 2038 from one before 1970.
std::optional<plat::TUtcTime> ExtraModificationTime(std::string_view Extra, uint16_t DosDate);
