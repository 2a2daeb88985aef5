#pragma once
// The unzipper with kunzip's own extraction handler around the component's: it does
// to each item what the mode asks (a file, a test, standard output), notes the
// outcome, and counts the bytes done for the progress bar.

#include <cstdint>
#include <string>

#include "component/unzipper.h"

namespace kunzip {

class ProgressBar;
struct Options;

class TKunzipUnZipper : public TAbUnZipper {
 public:
  TKunzipUnZipper(const Options& O, ProgressBar& Bar);

  // The exit status the entries call for; a wrong password counts as one only when no
  // entry went well, as in UnZip.
  int Status() const;
  int Failures() const { return FFailures; }

  // The overwrite question was answered no: the entry is passed by, not reported.
  void Declined() { FDeclined = true; }
  // The overwrite question was answered with another name, the path written instead.
  void Renamed(const std::string& Path) { FRenamed = Path; }

  // The progress bar shows the share of TotalBytes done: the compressed bytes of the
  // entries to be handled.
  void SetTotalBytes(uint64_t TotalBytes) { FTotalBytes = TotalBytes; }
  void StartEntry(TAbArchiveItem& Item);
  void EntryProgress(TAbArchiveItem& Item, uint8_t Percent);

  // Makes a folder entry's folder through the component, which gives it its time and
  // mode at FinishFolders.
  void MakeFolder(TAbZipItem& Item) { ExtractToFile(Archive(), &Item, Item.StoredName()); }

 protected:
  void BindArchive() override;

 private:
  void Handle(TAbZipArchive& A, TAbZipItem& Item, const std::string& NewName);
  void Process(TAbZipArchive& A, TAbZipItem& Item, const std::string& NewName);
  void Report(const TAbZipArchive& A, const TAbZipItem& Item, const std::string& NewName);
  uint8_t ArchivePercent(uint64_t Done) const;

  const Options& FOptions;
  ProgressBar& FBar;
  int FStatus = 0;
  int FFailures = 0;
  int FPasswordFailures = 0;
  int FSucceeded = 0;
  bool FDeclined = false;
  std::string FRenamed;
  uint64_t FTotalBytes = 0;
  uint64_t FDoneBytes = 0;
  uint64_t FEntryBytes = 0;
};

}  // namespace kunzip
