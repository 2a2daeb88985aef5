#include "archive/archive_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<TAbArchiveItem> NamedItem(const std::string& Name) {
  auto Item = std::make_unique<TAbArchiveItem>();
  Item->SetStoredName(Name);
  return Item;
}

// Every item reachable from Bucket's head.
std::vector<TAbArchiveItem*> Chain(const TAbArchiveList& List, int32_t Bucket) {
  std::vector<TAbArchiveItem*> Result;
  for (TAbArchiveItem* P = List.BucketHead(Bucket); P != nullptr; P = List.NextInBucket(P))
    Result.push_back(P);
  return Result;
}

TEST(ArchiveList, BucketOfIsTheElfHashOfTheUpperCasedName) {
  // Values worked out by hand and with an independent script; long names exercise
  // the fold of the top four bits.
  struct Case {
    const char* Name;
    int32_t Bucket;
  } Cases[] = {{"", 0},
               {"A", 65},
               {"ab", 85},
               {"KORVANE2.CFG", 775},
               {"data/text/rus/strings.txt", 150},
               {"fonts/big_font_01.fnt", 645}};
  for (const Case& C : Cases) EXPECT_EQ(TAbArchiveList::BucketOf(C.Name), C.Bucket) << C.Name;
  EXPECT_EQ(TAbArchiveList::BucketOf("Data/Text/Rus/Strings.TXT"),
            TAbArchiveList::BucketOf("DATA/TEXT/RUS/STRINGS.TXT"));
}

TEST(ArchiveList, AddKeepsOrderAndPutsNewItemsAtTheFrontOfTheirChain) {
  TAbArchiveList List;
  auto A = NamedItem("readme.txt"), B = NamedItem("other"), C = NamedItem("README.TXT");
  EXPECT_EQ(List.Add(A.get()), 0);
  EXPECT_EQ(List.Add(B.get()), 1);
  EXPECT_EQ(List.Add(C.get()), 2);
  EXPECT_EQ(List.Count(), 3);
  EXPECT_EQ(List[1], B.get());
  EXPECT_EQ(Chain(List, TAbArchiveList::BucketOf("readme.txt")),
            (std::vector<TAbArchiveItem*>{C.get(), A.get()}));
  List.Clear();
}

TEST(ArchiveList, DeleteUnlinksByIdentityAndDestroysTheItem) {
  TAbArchiveList List;
  // Three items of one name: deleting the middle one of the chain keeps the others.
  auto First = NamedItem("same"), Second = NamedItem("same"), Third = NamedItem("same");
  List.Add(First.get());
  List.Add(Second.get());
  List.Add(Third.get());
  List.Delete(1);
  (void)Second.release();  // destroyed by Delete
  EXPECT_EQ(List.Count(), 2);
  EXPECT_EQ(List[1], Third.get());
  EXPECT_EQ(Chain(List, TAbArchiveList::BucketOf("same")),
            (std::vector<TAbArchiveItem*>{Third.get(), First.get()}));
  List.Clear();
}

// Chains link items by their place in the order: a delete moves every later item
// down, in its own chain and in the others.
TEST(ArchiveList, DeleteKeepsEveryChainWhole) {
  TAbArchiveList List;
  std::vector<std::unique_ptr<TAbArchiveItem>> Items;
  for (const char* Name : {"x", "first", "y", "x", "y", "x"}) {
    Items.push_back(NamedItem(Name));
    List.Add(Items.back().get());
  }
  List.Delete(1);
  (void)Items[1].release();
  List.Delete(2);  // the first "x" after it
  (void)Items[3].release();
  EXPECT_EQ(Chain(List, TAbArchiveList::BucketOf("x")),
            (std::vector<TAbArchiveItem*>{Items[5].get(), Items[0].get()}));
  EXPECT_EQ(Chain(List, TAbArchiveList::BucketOf("y")),
            (std::vector<TAbArchiveItem*>{Items[4].get(), Items[2].get()}));
  EXPECT_EQ(Chain(List, TAbArchiveList::BucketOf("first")), std::vector<TAbArchiveItem*>{});
  EXPECT_EQ(List[3], Items[5].get());
  List.Clear();
}

TEST(ArchiveList, DeleteAfterRenameLeavesNoPointerToTheDestroyedItem) {
  TAbArchiveList List;
  auto Keep = NamedItem("old name");
  auto Renamed = NamedItem("old name");
  List.Add(Keep.get());
  List.Add(Renamed.get());
  const int32_t OldBucket = TAbArchiveList::BucketOf("old name");
  Renamed->SetStoredName("a new name");
  ASSERT_NE(TAbArchiveList::BucketOf("a new name"), OldBucket);
  List.Delete(1);
  (void)Renamed.release();
  EXPECT_EQ(Chain(List, OldBucket), std::vector<TAbArchiveItem*>{Keep.get()});
  List.Clear();
}

TEST(ArchiveList, ClearEmptiesOrderAndBucketsWithoutDestroyingItems) {
  TAbArchiveList List;
  auto A = NamedItem("a");
  List.Add(A.get());
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.BucketHead(TAbArchiveList::BucketOf("a")), nullptr);
  // Still ours to destroy (a double free would show under the sanitizers).
  EXPECT_EQ(A->StoredName(), "a");
}

}  // namespace
