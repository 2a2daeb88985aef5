#pragma once
// A component that holds one open zip archive, opened by setting FileName, and
// raises the archive's events again with itself as Sender. The disk prompts are the
// exception: they are copied into the archive, which raises them as their Sender.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/events.h"
#include "component/base_component.h"
#include "zip/zip_archive.h"

class TAbCustomZipBrowser : public TAbBaseComponent {
 public:
  explicit TAbCustomZipBrowser(TComponent* AOwner);
  // Destroys the open archive without writing it.
  ~TAbCustomZipBrowser() override;

  // The open archive, or null.
  TAbZipArchive* Archive() const { return FArchive.get(); }

  const std::string& BaseDirectory() const { return FBaseDirectory; }
  // With an archive open the archive checks the value first (one trailing backslash
  // dropped, a missing folder raises EAbNoSuchDirectory and nothing changes) and its
  // result is kept; without one the value is kept unchecked until the next bind.
  void SetBaseDirectory(const std::string& Value);

  const std::string& FileName() const { return FFileName; }

  // Whether an archive whose directory is missing or damaged is read from its entries'
  // local headers (TAbZipArchive::RecoverFromLocalHeaders), with a load warning. Off by
  // default: such an archive then fails to open, as it always did. Takes effect at the
  // next FileName.
  bool RecoverEntries() const { return FRecoverEntries; }
  void SetRecoverEntries(bool Value) { FRecoverEntries = Value; }

  // The threads the decoding of one entry may use, the extracting thread among them
  // (TAbZipArchive::EntryThreads): bzip2 entries decode their blocks side by side, large
  // deflated entries their chunks. 1,
  // the default, keeps every entry to the extracting thread. Takes effect at once.
  int EntryThreads() const { return FEntryThreads; }
  void SetEntryThreads(int Value);

  const TAbRequestDiskEvent& OnRequestLastDisk() const { return FOnRequestLastDisk; }
  void SetOnRequestLastDisk(TAbRequestDiskEvent Value);
  const TAbRequestNthDiskEvent& OnRequestNthDisk() const { return FOnRequestNthDisk; }
  void SetOnRequestNthDisk(TAbRequestNthDiskEvent Value);

  TAbArchiveProgressEvent OnArchiveProgress;
  TAbArchiveItemProgressEvent OnArchiveItemProgress;
  TAbArchiveEvent OnChange;
  TAbArchiveItemConfirmEvent OnConfirmProcessItem;
  TAbArchiveEvent OnLoad;
  TAbArchiveItemFailureEvent OnProcessItemFailure;

  // Virtual operations, in slot order.
 protected:
  virtual void ForwardItemProgress(TObject* Sender, TAbArchiveItem* Item, uint8_t Progress, bool& Abort);
  virtual void ForwardProgress(TObject* Sender, uint8_t Progress, bool& Abort);
  virtual void NotifyChange();
  virtual void ForwardConfirmProcessItem(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                         bool& Confirm);
  virtual void ForwardLoad(TObject* Sender);
  virtual void ForwardItemFailure(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                  TAbErrorClass ErrorClass, int32_t ErrorCode);
  // Points a new archive's events at this component and gives it the settings.
  virtual void BindArchive();

 public:
  // Closes the open archive and opens the named file; a missing file is created
  // empty and bound without loading.
  virtual void SetFileName(const std::string& Value);

 protected:
  // A stored form has been read: OnChange.
  void Loaded() override;

  // The common road of both FileName setters: store, close, open (creating a missing
  // file when CreateMissing, else leaving the component without an archive), bind,
  // load, OnChange.
  void ReplaceArchive(const std::string& Value, bool CreateMissing);

  // Counts the component's calls into its archive (loading, extraction) for their
  // lifetime; a handler that sets FileName meanwhile must not free the archive
  // under them.
  class TArchiveCall {
   public:
    explicit TArchiveCall(TAbCustomZipBrowser& Owner) : FOwner(Owner) { ++FOwner.FArchiveCalls; }
    ~TArchiveCall() { --FOwner.FArchiveCalls; }
    TArchiveCall(const TArchiveCall&) = delete;
    TArchiveCall& operator=(const TArchiveCall&) = delete;

   private:
    TAbCustomZipBrowser& FOwner;
  };

  std::unique_ptr<TAbZipArchive> FArchive;
  std::string FBaseDirectory;
  bool FRecoverEntries = false;
  int FEntryThreads = 1;
  std::string FFileName;
  TAbRequestDiskEvent FOnRequestLastDisk;
  TAbRequestNthDiskEvent FOnRequestNthDisk;
  // Archives replaced from inside one of their own operations: made unusable, so that
  // operation stops at its next item, and freed with the component.
  std::vector<std::unique_ptr<TAbZipArchive>> FRetired;
  int FArchiveCalls = 0;
};
