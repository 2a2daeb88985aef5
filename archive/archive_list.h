#pragma once
// The items of an archive in the order they were added, with a hash table of their
// stored names. The list does not own the items: the archive destroys them, except
// that Delete destroys the item it takes out.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_item.h"
#include "platform/object.h"
#include "support/byte_arena.h"

class TAbArchiveList : public TObject {
 public:
  static constexpr int32_t kBucketCount = 1021;

  // Appends Item and puts it at the front of its name's chain; returns its index.
  int32_t Add(TAbArchiveItem* Item);
  // Takes the item at Index out of its chain and the order, and destroys it;
  // later items move down one index.
  void Delete(int32_t Index);
  // Empties the order and every chain; the items are not destroyed.
  void Clear();
  // Makes room for Count items in all, so that a directory of known size is read
  // without the order's copies on the way.
  void Reserve(int32_t Count) { FOrder.reserve(static_cast<size_t>(Count)); }

  TAbArchiveItem* Item(int32_t Index) const { return FOrder[static_cast<size_t>(Index)]; }
  TAbArchiveItem* operator[](int32_t Index) const { return Item(Index); }
  int32_t Count() const { return static_cast<int32_t>(FOrder.size()); }
  TAbArchiveItem* BucketHead(int32_t Bucket) const { return Linked(FBuckets[static_cast<size_t>(Bucket)]); }
  // The item after Item in its name's chain; null at the chain's end.
  TAbArchiveItem* NextInBucket(const TAbArchiveItem* Item) const { return Linked(Item->BucketLink()); }

  // Where a format keeps its items' names and other bytes read with the directory:
  // it lives as long as the list, after every item (Clear keeps it).
  TAbByteArena& Arena() { return FArena; }

  // 0 to 1020: the ELF symbol-table hash of the upper-cased name, modulo 1021.
  static int32_t BucketOf(const std::string& Name);

 private:
  // Chains link items by their place in the order plus one (0 ends a chain): four bytes
  // an item where a pointer took eight.
  TAbArchiveItem* Linked(uint32_t Link) const { return Link == 0 ? nullptr : FOrder[Link - 1]; }
  // Takes the item whose link is Link out of the chain of Bucket; false when it is not there.
  bool Unlink(size_t Bucket, uint32_t Link);

  std::vector<TAbArchiveItem*> FOrder;
  // Inline, so that adding an item costs one hash and no allocation for the table.
  std::array<uint32_t, kBucketCount> FBuckets{};
  TAbByteArena FArena;
};
