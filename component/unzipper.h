#pragma once
// The component through which a host unpacks zip archives: set BaseDirectory and
// FileName, then ExtractMatching. Each archive it opens gets the component's
// extraction options, password and retries, and an extraction handler that writes
// the item to a file below the base directory.

#include <cstdint>
#include <string>

#include "archive/events.h"
#include "component/zip_browser.h"
#include "unzip/extract_item.h"

class TAbCustomUnZipper : public TAbCustomZipBrowser {
 public:
  // ExtractOptions [eoCreateDirs], PasswordRetries 3.
  explicit TAbCustomUnZipper(TComponent* AOwner);

  // Unpacks every item whose name matches FileMask into BaseDirectory; raises
  // EAbNoArchive when no archive is open. Then, also when the run ends early, each
  // folder entry whose folder the run wrote into or made (ExtractToFile, also called
  // before the run) gets its time and permissions.
  void ExtractMatching(const std::string& FileMask);

  // What ExtractMatching does at its end, for a host that extracts the items one by
  // one (the archive's ExtractOne): the folder entries whose folders were written into
  // or made since get their times and permissions. Failures are ignored.
  void FinishFolders();

  TAbExtractOptions ExtractOptions() const { return FExtractOptions; }
  void SetExtractOptions(TAbExtractOptions Value);
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value);
  // What the files get besides their bytes (times, owner, mode) and whether text is
  // converted; the default restores times and permissions, converts nothing.
  const TAbRestoreSettings& RestoreSettings() const { return FRestoreSettings; }
  void SetRestoreSettings(const TAbRestoreSettings& Value) { FRestoreSettings = Value; }
  uint8_t PasswordRetries() const { return FPasswordRetries; }
  void SetPasswordRetries(uint8_t Value);
  // The threads one large deflated entry may be inflated on; 1 (the default) keeps
  // every entry on the extracting thread, as always.
  int EntryThreads() const { return FEntryThreads; }
  void SetEntryThreads(int Value);
  std::string Version() const { return "1.06"; }
  void SetVersion(const std::string&) {}

  TAbConfirmOverwriteEvent OnConfirmOverwrite;
  TAbNeedPasswordEvent OnNeedPassword;

  // Unlike the browser's, a missing file leaves the component without an archive.
  void SetFileName(const std::string& Value) override;

 protected:
  void BindArchive() override;
  // Virtual operations added here, in slot order.
  virtual void ForwardConfirmOverwrite(std::string& Name, bool& Confirm);
  // Sender is the decoder that asks; NewPassword holds the current password.
  virtual void ForwardNeedPassword(TObject* Sender, std::string& NewPassword);

  // The archive's ExtractHandler: writes Item to a file (ExtractItemToFile), or makes
  // the folder of a folder entry, noting it for the end of the next run.
  void ExtractToFile(TObject* Sender, TAbZipItem* Item, const std::string& NewName);

  TAbExtractOptions FExtractOptions;
  std::string FPassword;
  uint8_t FPasswordRetries = 3;
  int FEntryThreads = 1;
  TAbRestoreSettings FRestoreSettings;
  TAbFolderStamps FFolderStamps;
};

class TAbUnZipper : public TAbCustomUnZipper {
 public:
  using TAbCustomUnZipper::TAbCustomUnZipper;
};
