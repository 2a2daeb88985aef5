#pragma once
// One entry of an archive, independent of the format.

#include <cstdint>
#include <string>

#include "platform/object.h"

// The change that waits for the next write of the archive.
enum TAbPendingAction : uint8_t {
  paStoreFailed = 0,  // storing failed during a write; left out of the written directory
  paUnchanged = 1,
  paStoreNew = 2,
  paRemove = 3,  // no longer counts when names are compared
  paStoreUpdate = 4,
  paRename = 5,
};

class TAbArchiveItem : public TObject {
 public:
  TAbArchiveItem() = default;

  // Format-specific storage of the sizes and the name; the base versions use the
  // members below. The zip item keeps them in its directory record.
  // Sizes are 64-bit whatever the format's fields hold on disk.
  virtual int64_t GetCompressedSize() const;
  virtual std::string GetStoredName() const;
  virtual int64_t GetUncompressedSize() const;
  virtual void SetCompressedSize(int64_t Value);
  virtual void SetStoredName(const std::string& Value);
  virtual void SetUncompressedSize(int64_t Value);

  int64_t CompressedSize() const { return GetCompressedSize(); }
  std::string StoredName() const { return GetStoredName(); }
  int64_t UncompressedSize() const { return GetUncompressedSize(); }

  // Chain of the item list's name hash; maintained by TAbArchiveList only.
  TAbArchiveItem* NextInBucket() const { return FNextInBucket; }
  void SetNextInBucket(TAbArchiveItem* Value) { FNextInBucket = Value; }

  TAbPendingAction PendingAction() const { return FPendingAction; }
  void SetPendingAction(TAbPendingAction Value) { FPendingAction = Value; }

  // The name as a file-system path: the stored name with backslashes once loaded,
  // the full path of the source file for an item that is to be added.
  const std::string& LocalPath() const { return FLocalPath; }
  void SetLocalPath(const std::string& Value) { FLocalPath = Value; }

  // DOS time and date of the last modification.
  uint16_t ModTime() const { return FModTime; }
  void SetModTime(uint16_t Value) { FModTime = Value; }
  uint16_t ModDate() const { return FModDate; }
  void SetModDate(uint16_t Value) { FModDate = Value; }

  // FileMask may use forward slashes and a drive or share prefix, which is ignored;
  // without a directory part only the last component of the name is matched.
  bool MatchesMask(const std::string& FileMask) const;

 protected:
  TAbArchiveItem* FNextInBucket = nullptr;
  TAbPendingAction FPendingAction = paUnchanged;
  std::string FLocalPath;
  int64_t FCompressedSize = 0;
  std::string FStoredName;
  uint16_t FModTime = 0;
  uint16_t FModDate = 0;
  int64_t FUncompressedSize = 0;
};
