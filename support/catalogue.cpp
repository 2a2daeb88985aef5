#include "support/catalogue.h"

#include <algorithm>
#include <string>

#include "platform/codepage.h"
#include "platform/resources.h"
#include "support/catalogue_format.h"
#include "support/exceptions.h"
#include "support/format.h"
#include "support/little_endian.h"
#include "support/message_ids.h"

namespace {

// Names longer than this are cut before the lookup, as the resource API's buffer was.
constexpr size_t kMaxResourceName = 255;

using catalogue_format::kEntrySize;
using catalogue_format::kHeaderSize;

uint32_t EntryCount(const uint8_t* data) {
  return GetLE32(data + 4);
}

TAbStringResource::Entry ReadEntry(const uint8_t* data, uint32_t index) {
  TLittleEndianCursor in({data + kHeaderSize + kEntrySize * index, kEntrySize});
  const auto id = static_cast<int32_t>(in.Long());
  const uint32_t offset = in.Long();
  const uint32_t length = in.Long();
  return {id, offset, length};
}

// The signature, and a table and texts that lie inside the resource, so that no
// lookup can read past its end.
bool IsWellFormed(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return false;
  const uint8_t* data = bytes.data();
  if (!std::equal(data, data + 4, catalogue_format::kSignature)) return false;
  uint64_t count = EntryCount(data);
  if (kHeaderSize + kEntrySize * count > bytes.size()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    TAbStringResource::Entry e = ReadEntry(data, i);
    if (uint64_t{e.Offset} + 2 * uint64_t{e.Length} > bytes.size()) return false;
  }
  return true;
}

// Copies the text out: resource texts need not be aligned for char16_t.
std::u16string TextOf(const uint8_t* data, const TAbStringResource::Entry& e) {
  std::u16string text(e.Length, u'\0');
  const uint8_t* p = data + e.Offset;
  for (uint32_t i = 0; i < e.Length; ++i) text[i] = static_cast<char16_t>(GetLE16(p + 2 * i));
  return text;
}

// Drops the locked data at the end of a lookup, also when it raises.
class TDataGuard {
 public:
  explicit TDataGuard(TAbStringResource& r) : FOwner(r) {}
  ~TDataGuard() { FOwner.UnlockData(); }
  TDataGuard(const TDataGuard&) = delete;
  TDataGuard& operator=(const TDataGuard&) = delete;

 private:
  TAbStringResource& FOwner;
};

// The texts live in ManagerCatalogue; while it is not open (it is itself being opened
// at start-up, or it is the reader that failed) there is no text, so the failure is
// named plainly.
[[noreturn]] void RaiseReaderError(const TAbStringResource* reader, int32_t id, const char* name) {
  std::string text;
  if (ManagerCatalogue != nullptr && ManagerCatalogue != reader) {
    text = ManagerCatalogue->GetString(id);
    if (name != nullptr) text = FormatText(text, {std::string(name)});
  } else {
    text = "String resource failure " + std::to_string(id);
    if (name != nullptr) text += std::string(": ") + name;
  }
  throw EQorStringResourceError(text);
}

}  // namespace

TAbStringResource::TAbStringResource(intptr_t Instance, const char* ResourceName) {
  SelectResource(Instance, ResourceName);
}

TAbStringResource::~TAbStringResource() {
  ReleaseResource();
}

void TAbStringResource::SelectResource(intptr_t /*Instance*/, const char* ResourceName) {
  ReleaseResource();
  if (ResourceName == nullptr) return;
  std::string name(ResourceName);
  auto found = plat::LookupResource(name.substr(0, kMaxResourceName));
  if (!found) RaiseReaderError(this, manager_msg::kResourceNotFound, ResourceName);
  if (found->data() == nullptr) RaiseReaderError(this, manager_msg::kCannotOpen, ResourceName);
  FResource = *found;
  LockData();
  TDataGuard guard(*this);
  // The resource stays loaded when it is refused; ReleaseResource frees it.
  if (!IsWellFormed(FResource)) RaiseReaderError(this, manager_msg::kInvalidResource, nullptr);
}

void TAbStringResource::LockData() {
  FData = FResource.data();
  if (FData == nullptr) RaiseReaderError(this, manager_msg::kCannotLock, nullptr);
}

void TAbStringResource::UnlockData() {
  FData = nullptr;
}

void TAbStringResource::ReleaseResource() {
  while (FData != nullptr) UnlockData();
  FResource = {};
}

std::optional<TAbStringResource::Entry> TAbStringResource::FindEntry(int32_t Id) const {
  // A resource refused by SelectResource stays loaded, but its table cannot be read.
  if (FData == nullptr || !IsWellFormed(FResource)) return std::nullopt;
  int64_t lo = 0;
  int64_t hi = static_cast<int64_t>(EntryCount(FData)) - 1;
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;
    Entry e = ReadEntry(FData, static_cast<uint32_t>(mid));
    if (e.Id == Id) return e;
    if (e.Id < Id) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return std::nullopt;
}

std::string TAbStringResource::GetString(int32_t Id) {
  std::lock_guard lookup(FLookup);
  LockData();
  TDataGuard guard(*this);
  std::optional<Entry> e = FindEntry(Id);
  if (!e || e->Length == 0) return {};
  std::u16string text = TextOf(FData, *e);
  int units = static_cast<int>(text.size());
  int needed = plat::WideToAnsi(text.data(), units, nullptr, 0);
  if (needed <= 0) return {};
  std::string result(static_cast<size_t>(needed), '\0');
  int written = plat::WideToAnsi(text.data(), units, result.data(), needed);
  result.resize(static_cast<size_t>(written > 0 ? written : 0));
  return result;
}

char* TAbStringResource::GetStringBuf(int32_t Id, char* Buffer, int32_t Size) {
  if (Buffer == nullptr || Size < 1) return Buffer;
  std::lock_guard lookup(FLookup);
  LockData();
  TDataGuard guard(*this);
  int written = 0;
  if (std::optional<Entry> e = FindEntry(Id)) {
    std::u16string text = TextOf(FData, *e);
    int units = static_cast<int>(text.size());
    while (units > 0 && plat::WideToAnsi(text.data(), units, nullptr, 0) >= Size) --units;
    if (units > 0) written = plat::WideToAnsi(text.data(), units, Buffer, Size);
    if (written < 0 || written >= Size) written = 0;
  }
  Buffer[written] = '\0';
  return Buffer;
}
