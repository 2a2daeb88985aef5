#include "archive/archive_item.h"

#include "support/match.h"
#include "support/paths.h"

int64_t TAbArchiveItem::GetCompressedSize() const {
  return FCompressedSize;
}
std::string TAbArchiveItem::GetStoredName() const {
  return FStoredName;
}
int64_t TAbArchiveItem::GetUncompressedSize() const {
  return FUncompressedSize;
}
void TAbArchiveItem::SetCompressedSize(int64_t Value) {
  FCompressedSize = Value;
}
void TAbArchiveItem::SetStoredName(const std::string& Value) {
  FStoredName = Value;
}
void TAbArchiveItem::SetUncompressedSize(int64_t Value) {
  FUncompressedSize = Value;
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
