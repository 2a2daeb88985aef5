#include "tests/archive/listing_archive.h"

#include "support/exceptions.h"

namespace kvtest {

std::unique_ptr<TAbArchiveItem> TListingArchive::NewItemFor(const std::string& FileName) {
  auto Item = std::make_unique<TCountedItem>(DestroyedItems);
  Item->SetStoredName(MakeStoredName(FileName));
  Item->SetLocalPath(FileName);
  return Item;
}

void TListingArchive::ExtractAtIndex(int32_t Index, const std::string& NewName) {
  Extracted.push_back(NewName);
  auto It = Behaviour.find(ItemTable().Item(Index)->StoredName());
  if (It != Behaviour.end()) It->second();
}

void TListingArchive::ReadDirectory() {
  TStream& S = *ArchiveStream();
  std::string Text(static_cast<size_t>(S.Size()), '\0');
  S.SetPosition(0);
  if (!Text.empty()) S.ReadBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Start, End - Start);
    Start = End + 1;
    if (Line == "#bad") throw EAbZipInvalid();
    auto Item = std::make_unique<TCountedItem>(DestroyedItems);
    Item->SetStoredName(Line);
    ItemTable().Add(Item.release());
  }
}

void TListingArchive::WriteArchive() {
  ++Writes;
}

std::string WriteListing(const TempDir& Dir, const std::vector<std::string>& Names) {
  std::string Text;
  for (const std::string& N : Names) Text += N + "\n";
  const std::string Path = Dir / "listing.txt";
  WriteFile(Path, Text);
  return Path;
}

LoadedListing::LoadedListing(const std::vector<std::string>& Names) {
  Archive = std::make_unique<TListingArchive>(WriteListing(Dir, Names), fmOpenRead | fmShareDenyNone);
  Archive->LoadItems();
  Archive->OnArchiveProgress = [this](TObject*, uint8_t P, bool&) { Progress.push_back(P); };
}

}  // namespace kvtest
