#include "archive/archive_list.h"

#include <algorithm>
#include <cctype>

int32_t TAbArchiveList::Add(TAbArchiveItem* Item) {
  uint32_t& Head = FBuckets[static_cast<size_t>(BucketOf(Item->StoredName()))];
  Item->SetBucketLink(Head);
  FOrder.push_back(Item);
  Head = static_cast<uint32_t>(FOrder.size());
  return Count() - 1;
}

void TAbArchiveList::Delete(int32_t Index) {
  TAbArchiveItem* Item = this->Item(Index);
  const auto Link = static_cast<uint32_t>(Index) + 1;
  // Unlink by place, since several items may share a name. An item renamed since
  // it was added still sits in the chain of its old name, so look there too rather
  // than leave a link to a destroyed item behind.
  if (!Unlink(static_cast<size_t>(BucketOf(Item->StoredName())), Link)) {
    for (size_t B = 0; B < FBuckets.size() && !Unlink(B, Link); ++B) {
    }
  }
  FOrder.erase(FOrder.begin() + Index);
  // The items after it move down one place, and so do the links to them.
  for (uint32_t& Head : FBuckets)
    if (Head > Link) --Head;
  for (TAbArchiveItem* P : FOrder)
    if (P->BucketLink() > Link) P->SetBucketLink(P->BucketLink() - 1);
  delete Item;
}

bool TAbArchiveList::Unlink(size_t Bucket, uint32_t Link) {
  if (FBuckets[Bucket] == Link) {
    FBuckets[Bucket] = Linked(Link)->BucketLink();
    return true;
  }
  for (TAbArchiveItem* P = Linked(FBuckets[Bucket]); P != nullptr; P = Linked(P->BucketLink())) {
    if (P->BucketLink() == Link) {
      P->SetBucketLink(Linked(Link)->BucketLink());
      return true;
    }
  }
  return false;
}

void TAbArchiveList::Clear() {
  FOrder.clear();
  FBuckets.fill(0);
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
