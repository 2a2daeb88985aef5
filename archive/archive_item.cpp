#include "archive/archive_item.h"

#include "support/match.h"
#include "support/paths.h"

TAbArchiveItem::TFields& TAbArchiveItem::Fields() {
  if (!FFields) FFields = std::make_unique<TFields>();
  return *FFields;
}

int64_t TAbArchiveItem::GetCompressedSize() const {
  return FFields ? FFields->CompressedSize : 0;
}
std::string TAbArchiveItem::GetStoredName() const {
  return FFields ? FFields->StoredName : std::string();
}
int64_t TAbArchiveItem::GetUncompressedSize() const {
  return FFields ? FFields->UncompressedSize : 0;
}
void TAbArchiveItem::SetCompressedSize(int64_t Value) {
  Fields().CompressedSize = Value;
}
void TAbArchiveItem::SetStoredName(const std::string& Value) {
  Fields().StoredName = Value;
  Fields().HasStoredName = true;
}
void TAbArchiveItem::SetUncompressedSize(int64_t Value) {
  Fields().UncompressedSize = Value;
}
std::string TAbArchiveItem::GetLocalPath() const {
  return FFields ? FFields->LocalPath : std::string();
}
uint16_t TAbArchiveItem::GetModTime() const {
  return FFields ? FFields->ModTime : 0;
}
uint16_t TAbArchiveItem::GetModDate() const {
  return FFields ? FFields->ModDate : 0;
}
void TAbArchiveItem::SetModTime(uint16_t Value) {
  Fields().ModTime = Value;
}
void TAbArchiveItem::SetModDate(uint16_t Value) {
  Fields().ModDate = Value;
}
void TAbArchiveItem::SetLocalPath(const std::string& Value) {
  Fields().LocalPath = Value;
  Fields().HasLocalPath = true;
}

bool TAbArchiveItem::MatchesMask(const std::string& FileMask) const {
  std::string Mask = FileMask;
  SlashesToBackslashes(Mask);
  // A drive letter or share in the mask says nothing about stored names, which never
  // carry one.
  std::string Drive, Dir, Name;
  SplitPath(Mask, Drive, Dir, Name);
  std::string Stored = StoredName();
  SlashesToBackslashes(Stored);
  return MatchFileName(Stored, Dir + Name);
}
