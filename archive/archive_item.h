#pragma once
// One entry of an archive, independent of the format.

#include <cstdint>
#include <memory>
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

  // Format-specific storage of the sizes, the name and the local path; the base
  // versions use FFields. The zip item keeps them in its directory record. Sizes are
  // 64-bit whatever the format's fields hold on disk.
  virtual int64_t GetCompressedSize() const;
  virtual std::string GetStoredName() const;
  virtual int64_t GetUncompressedSize() const;
  virtual void SetCompressedSize(int64_t Value);
  virtual void SetStoredName(const std::string& Value);
  virtual void SetUncompressedSize(int64_t Value);

  int64_t CompressedSize() const { return GetCompressedSize(); }
  std::string StoredName() const { return GetStoredName(); }
  int64_t UncompressedSize() const { return GetUncompressedSize(); }

  // Chain of the item list's name hash, as the list numbers its items; maintained by
  // TAbArchiveList only, which turns it into items (TAbArchiveList::NextInBucket).
  uint32_t BucketLink() const { return FBucketLink; }
  void SetBucketLink(uint32_t Value) { FBucketLink = Value; }

  TAbPendingAction PendingAction() const { return FPendingAction; }
  void SetPendingAction(TAbPendingAction Value) { FPendingAction = Value; }

  // The name as a file-system path: the stored name with backslashes once loaded,
  // the full path of the source file for an item that is to be added. Once set, the
  // value set; before, what the format derives (the base: empty).
  std::string LocalPath() const { return GetLocalPath(); }
  void SetLocalPath(const std::string& Value);

  // DOS time and date of the last modification; a format may keep them in its records
  // (the base: in its fields).
  uint16_t ModTime() const { return GetModTime(); }
  virtual void SetModTime(uint16_t Value);
  uint16_t ModDate() const { return GetModDate(); }
  virtual void SetModDate(uint16_t Value);

  // FileMask may use forward slashes and a drive or share prefix, which is ignored;
  // without a directory part only the last component of the name is matched.
  bool MatchesMask(const std::string& FileMask) const;

 protected:
  virtual std::string GetLocalPath() const;
  virtual uint16_t GetModTime() const;
  virtual uint16_t GetModDate() const;

  // The base's own storage, made when a value is first set: a format that keeps these
  // in its own records pays one pointer per item for it, which counts in a directory
  // of many thousand entries.
  struct TFields {
    std::string StoredName;
    std::string LocalPath;
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    uint16_t ModTime = 0;
    uint16_t ModDate = 0;
    bool HasLocalPath = false;
    bool HasStoredName = false;  // for a format that keeps the name itself, a copy
  };
  TFields& Fields();
  const TFields* FieldsIfSet() const { return FFields.get(); }

  // Small, so that a format's own fields pack behind them.
  std::unique_ptr<TFields> FFields;
  uint32_t FBucketLink = 0;
  TAbPendingAction FPendingAction = paUnchanged;
};
