#include "archive/archive_list.h"

#include <algorithm>
#include <cctype>

int32_t TAbArchiveList::Add(TAbArchiveItem* Item) {
  TAbArchiveItem*& Head = FBuckets[static_cast<size_t>(BucketOf(Item->StoredName()))];
  Item->SetNextInBucket(Head);
  Head = Item;
  FOrder.push_back(Item);
  return Count() - 1;
}

void TAbArchiveList::Delete(int32_t Index) {
  TAbArchiveItem* Item = this->Item(Index);
  // Unlink by identity, since several items may share a name. An item renamed since
  // it was added still sits in the chain of its old name, so look there too rather
  // than leave a pointer to a destroyed item behind.
  if (!Unlink(static_cast<size_t>(BucketOf(Item->StoredName())), Item)) {
    for (size_t B = 0; B < FBuckets.size() && !Unlink(B, Item); ++B) {
    }
  }
  FOrder.erase(FOrder.begin() + Index);
  delete Item;
}

bool TAbArchiveList::Unlink(size_t Bucket, TAbArchiveItem* Item) {
  if (FBuckets[Bucket] == Item) {
    FBuckets[Bucket] = Item->NextInBucket();
    return true;
  }
  for (TAbArchiveItem* P = FBuckets[Bucket]; P != nullptr; P = P->NextInBucket()) {
    if (P->NextInBucket() == Item) {
      P->SetNextInBucket(Item->NextInBucket());
      return true;
    }
  }
  return false;
}

void TAbArchiveList::Clear() {
  FOrder.clear();
  FBuckets.fill(nullptr);
}

int32_t TAbArchiveList::BucketOf(const std::string& Name) {
  uint32_t H = 0;
  for (unsigned char C : Name) {
    H = (H << 4) + static_cast<uint32_t>(std::toupper(C));
    uint32_t G = H & 0xF0000000u;
    if (G != 0) H ^= G >> 24;
    H &= ~G;
  }
  return static_cast<int32_t>(H % kBucketCount);
}
