#pragma once
// The zip kind of archive: finds the end of central directory record, loads the
// directory into zip items (also behind an executable stub and across the disks of
// a spanned set), prompts for disks, and routes one item's extraction to the
// handler that the component installs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive.h"
#include "zip/disk_mark.h"
#include "zip/split_set.h"
#include "zip/zip_item.h"
#include "zip/zip_records.h"

class TStream;

// Extracts one item to NewName; Sender is the archive.
using TAbZipExtractHandler =
    std::function<void(TObject* Sender, TAbZipItem* Item, const std::string& NewName)>;
// Compresses one item's source into OutStream for saving; Sender is the archive.
using TAbZipInsertHandler = std::function<void(TObject* Sender, TAbZipItem* Item, TStream& OutStream)>;

class TAbZipArchive : public TAbArchive {
 public:
  // Opens FileName with the file mode Mode (see TAbArchive); stored names never keep
  // a drive.
  TAbZipArchive(const std::string& FileName, uint16_t Mode);
  ~TAbZipArchive() override;

  // Overrides of the archive model, in its slot order.
  std::unique_ptr<TAbArchiveItem> NewItemFor(const std::string& FileName) override;
  // Raises EAbZipNoExtraction when no ExtractHandler is set.
  void ExtractAtIndex(int32_t Index, const std::string& NewName) override;
  // ExtractOne for an item that is already confirmed, and that need not be in this
  // archive's own list: a reader's items are its directory's. Raises EAbNoArchive when
  // the archive is unusable; the item's own failure is reported and consumed.
  void ExtractConfirmedItem(TAbZipItem* Item, const std::string& NewName);
  std::string MakeStoredName(const std::string& Name) override;
  void ReadDirectory() override;
  // Writes the archive anew with its pending changes (zip_save.cpp).
  void WriteArchive() override;

  // Disk prompts: the event when set, else a task-modal message box.
  virtual void AskForLastDisk(bool& Abort);
  // DiskNumber counts from 1.
  virtual void AskForDisk(uint8_t DiskNumber, bool& Abort);
  // Also marks the archive as a spanned set.
  virtual void AskForBlankDisk(bool& Abort);

  // Position of the end of central directory record: the one that holds together
  // furthest from the end in the last 65,557 bytes, else the first signature found
  // backwards in the last 2044; the stream is left there. Raises EAbZipInvalid.
  int64_t FindEndRecord(TStream& Stream);
  // After the end record at EndPosition was read into EndRecord(): when a zip64 end
  // record locator lies just before it, the zip64 end record's values replace those
  // the end record cannot hold, and its position is returned (where the directory
  // ends); else EndPosition. Raises EAbZipInvalid for a locator that points nowhere.
  int64_t ReadZip64EndRecord(TStream& Stream, int64_t EndPosition);

  // Asks for disk DiskNumber (counted from 1) of the set and opens ArchiveName again
  // with Mode as the archive stream: every disk is reached under the same name.
  // An abort makes the archive unusable and raises EAbUserAbort. A set split into
  // files instead opens the file of disk CurrentDisk, with no prompt (a missing one
  // raises EAbZipMissingDisk). A file that cannot be disk CurrentDisk (counted from
  // 0) raises EAbZipWrongDisk: the disk just left, or the set's last disk offered as
  // an earlier one.
  void ChangeDisk(uint8_t DiskNumber, uint16_t Mode);

  // Before any byte of Item is written, its data starting at DataStart on its disk:
  // EAbZipTruncated when they run past the end of the file of a single-file archive
  // or of the set's last disk (or the item names a disk past it), EAbZipOverlap when
  // they reach the next local header on that disk or the directory, or an earlier
  // record of the directory has the same local header. Items that pass never share a
  // byte, so no data can be expanded twice. CompressedSize is the size the data are
  // read by (the local header's, where it is trusted); -1 for the item's.
  void CheckItemData(const TAbZipItem& Item, int64_t DataStart, int64_t CompressedSize = -1);
  // Item's place in the directory, counted from 1 (a reader's are its directory's); 0
  // for an item not there.
  int32_t DirectoryNumber(const TAbZipItem& Item) const;

  // Another reader of this loaded archive, for another thread: its own open of the
  // file, this archive's base directory, extraction options and password, and no
  // events. It holds no items of its own (ItemCount() is 0): it is handed this
  // archive's items, which it shares read-only, and checks their data against this
  // archive's directory. This archive must stay loaded and unchanged while readers
  // live. Not for spanned sets, whose disks change under one name.
  std::unique_ptr<TAbZipArchive> NewReader();

  // Whether loading reads the entries from their local headers when the directory is
  // missing or damaged (RecoverFromLocalHeaders), with a warning, and a directory that
  // ends at a record that is not one (a wrong length in the record before it) up to
  // there, with UnZip's error; off by default, so an archive that does not load fails
  // as it always did.
  bool RecoverEntries() const { return FRecoverEntries; }
  void SetRecoverEntries(bool Value) { FRecoverEntries = Value; }
  // The threads the decoding of one entry may use, the extracting thread among them
  // (TAbUnzipSettings::EntryThreads): bzip2's blocks, or the chunks of a large deflated
  // entry of plain data; 1, the default, keeps each entry to one.
  int EntryThreads() const { return FEntryThreads; }
  void SetEntryThreads(int Value) { FEntryThreads = Value < 1 ? 1 : Value; }
  // Walks the file from its start for local headers, as a streaming reader does, and
  // makes each entry found an item, with the sizes and CRC-32 of its local header or
  // of its data descriptor (found by its size, and for stored data by its CRC-32 too);
  // an entry cut off at the end keeps the bytes that are there, and fails its check
  // when extracted. False when no entry was found. Time and memory are linear in the
  // file's size.
  bool RecoverFromLocalHeaders();

  // What loading forgave, in UnZip's words, for a reader to pass on as warnings: bytes
  // before the archive or within it, a comment cut short, counts and sizes of the end
  // record that the directory does not bear out, a disk number in a single file. Empty
  // for a sound archive.
  struct TLoadWarning {
    bool AboutArchive;  // UnZip names the archive before it ("warning [x.zip]:"), else "caution:"
    std::string Text;
    // UnZip's status for it: 1 a warning, 2 an error, 3 a damaged directory (both
    // "error"), though every entry is read.
    int Status = 1;
  };
  const std::vector<TLoadWarning>& LoadWarnings() const { return FLoadWarnings; }

  // The set's last disk as loading found it; none for an archive that is not spanned.
  const std::optional<TAbDiskMark>& LastDiskMark() const { return FLastDiskMark; }
  // The files of a set that loading found split on a fixed disk (x.z01 ... x.zip);
  // none for one whose disks all come under ArchiveName.
  const std::optional<TAbSplitSet>& SplitSet() const { return FSplitSet; }

  // Compresses the item at Index into OutStream through InsertHandler
  // (zip_save.cpp); raises EAbZipNoInsertion when none is set.
  void InsertAtIndex(int32_t Index, TStream& OutStream);

  TAbZipItem* ItemAt(int32_t Index);

  int64_t ExeStubLength() const { return FExeStubLength; }
  void SetExeStubLength(int64_t Value) { FExeStubLength = Value; }
  TAbZipDirectoryFileFooter& EndRecord() { return *FEndRecord; }
  bool HasExeStub() const { return FHasExeStub; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value) { FPassword = Value; }
  uint8_t PasswordRetries() const { return FPasswordRetries; }
  void SetPasswordRetries(uint8_t Value) { FPasswordRetries = Value; }
  bool IsSpannedSet() const { return FIsSpannedSet; }
  void SetIsSpannedSet(bool Value) { FIsSpannedSet = Value; }
  uint16_t CurrentDisk() const { return FCurrentDisk; }
  void SetCurrentDisk(uint16_t Value) { FCurrentDisk = Value; }

  TAbZipExtractHandler ExtractHandler;
  TAbZipInsertHandler InsertHandler;
  // Handed to each decoder by the item extraction; the decoder is its Sender.
  TAbNeedPasswordEvent PasswordRequest;
  TAbRequestDiskEvent OnRequestLastDisk;
  TAbRequestNthDiskEvent OnRequestNthDisk;
  TAbRequestDiskEvent OnRequestBlankDisk;
  // What an extraction forgave in an item, in UnZip's words (its lines apart by "\n"):
  // local and directory headers that disagree. Readers (NewReader) call their owner's
  // on their own thread, during that item's extraction.
  std::function<void(const TAbZipItem& Item, const std::string& Text)> OnItemWarning;

 protected:
  int64_t FExeStubLength = 0;
  std::unique_ptr<TAbZipDirectoryFileFooter> FEndRecord;
  bool FHasExeStub = false;
  std::string FPassword;
  uint8_t FPasswordRetries = 3;
  bool FIsSpannedSet = false;
  uint16_t FCurrentDisk = 0;

 private:
  // Where an item's local header is: its disk (0 in one file) and offset, then its
  // index, which orders records that share a header.
  struct TItemStart {
    uint16_t Disk;
    int64_t Offset;
    int32_t Index;  // in the item table
    bool operator<(const TItemStart& Other) const {
      return std::tie(Disk, Offset, Index) < std::tie(Other.Disk, Other.Offset, Other.Index);
    }
  };
  TItemStart StartOf(int32_t Index) const;
  // The indexes of the items read from the directory, sorted by where their local
  // headers are (4 bytes an entry; the places are read from the items); made when
  // first needed after loading or writing, or once the item count changed.
  std::vector<int32_t> FItemStarts;
  bool FItemStartsValid = false;
  int32_t FItemStartsCount = 0;
  void PrepareItemStarts();
  // CheckItemData against this archive's directory, for data in a file of FileSize
  // bytes; only reads, so readers on several threads may call it at once.
  void CheckLoadedItemData(const TAbZipItem& Item, int64_t DataStart, int64_t Size, int64_t FileSize) const;
  // A reader's archive, whose directory it uses; null for an archive that loaded its own.
  const TAbZipArchive* FDirectory = nullptr;
  std::optional<TAbDiskMark> FLastDiskMark;
  std::optional<TAbSplitSet> FSplitSet;
  std::vector<TLoadWarning> FLoadWarnings;
  bool FRecoverEntries = false;
  int FEntryThreads = 1;
  bool FStartsAsSet = false;  // the file begins as the first disk of a spanned set
  void ReadCentralDirectory();
  // How far the directory and the entries lie from where the end record places them
  // (bytes glued in front); 0 for an archive that is where it says.
  int64_t FirstRecordShift(TStream& Stream, int64_t DirectoryEnd);
  void ShiftItems(int64_t Shift);
  bool IsNumberedSingleFile(const std::string& LastName);
  int64_t FindZip64EndRecord(TStream& Stream, int64_t LocatorAt);
};
