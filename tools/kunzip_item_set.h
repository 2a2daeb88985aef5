#pragma once
// A set of an archive's items, as a sorted array of their addresses: eight bytes an
// entry, where a hash set of pointers took some forty, which at many thousand
// entries outweighed the directory itself. Filled first, then sealed, then asked.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class TAbArchiveItem;

namespace kunzip {

class TItemSet {
 public:
  void Add(const TAbArchiveItem* Item) { FItems.push_back(Item); }
  // Sorts what was added; Contains holds from here on. With Of, the count of items
  // that could be added: when each of them was, none is kept (the usual case, every
  // entry chosen), and Contains holds for any item of theirs.
  void Seal(std::optional<size_t> Of = std::nullopt) {
    std::sort(FItems.begin(), FItems.end(), std::less<>());
    FItems.erase(std::unique(FItems.begin(), FItems.end()), FItems.end());
    FAll = Of && *Of > 0 && FItems.size() == *Of;
    if (FAll) {
      FSize = FItems.size();
      FItems.clear();
      FItems.shrink_to_fit();
      return;
    }
    FItems.shrink_to_fit();
    FSize = FItems.size();
  }
  bool Contains(const TAbArchiveItem* Item) const {
    return FAll || std::binary_search(FItems.begin(), FItems.end(), Item, std::less<>());
  }
  size_t Size() const { return FSize; }

 private:
  std::vector<const TAbArchiveItem*> FItems;
  size_t FSize = 0;
  bool FAll = false;
};

}  // namespace kunzip
