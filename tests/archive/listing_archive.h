#pragma once
// A small archive format that exists only in these tests: the archive file is a
// text listing with one stored name per line. A line "#bad" ends the listing with a
// format error, so that a load can fail after some items have been read.
// Extraction does not write files; each item's behaviour is set by the test.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/common/testing.h"

namespace kvtest {

// Counts its own destruction, so tests can see who destroys items.
class TCountedItem : public TAbArchiveItem {
 public:
  explicit TCountedItem(int* Destroyed) : FDestroyed(Destroyed) {}
  ~TCountedItem() override {
    if (FDestroyed) ++*FDestroyed;
  }

 private:
  int* FDestroyed;
};

class TListingArchive : public TAbArchive {
 public:
  TListingArchive(const std::string& FileName, uint16_t Mode) : TAbArchive(FileName, Mode) {}

  std::unique_ptr<TAbArchiveItem> NewItemFor(const std::string& FileName) override;
  void ExtractAtIndex(int32_t Index, const std::string& NewName) override;
  void ReadDirectory() override;
  void WriteArchive() override;

  // What ExtractAtIndex does for a stored name besides recording it: nothing by
  // default; a test may throw, or call ItemProgressSink.
  std::map<std::string, std::function<void()>> Behaviour;
  // NewName of every ExtractAtIndex call, in order.
  std::vector<std::string> Extracted;
  int Writes = 0;
  int* DestroyedItems = nullptr;
};

// Writes a listing of Names (one per line) into Dir and returns its path.
std::string WriteListing(const TempDir& Dir, const std::vector<std::string>& Names);

// A loaded listing archive over Names with every progress report recorded.
struct LoadedListing {
  explicit LoadedListing(const std::vector<std::string>& Names);
  TempDir Dir;
  std::unique_ptr<TListingArchive> Archive;
  std::vector<int> Progress;
};

}  // namespace kvtest
