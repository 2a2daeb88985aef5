// kunzip: extracts, lists and tests zip archives through the engine's unzipper
// component, with the options and exit codes of Info-ZIP UnZip where they fit.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "component/unzipper.h"
#include "kunzip_console.h"
#include "kunzip_list.h"
#include "kunzip_options.h"
#include "kunzip_parallel.h"
#include "kunzip_test_item.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/text.h"
#include "support/exceptions.h"
#include "support/folders.h"
#include "support/paths.h"
#include "support/percent.h"
#include "unzip/extract_item.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"
#include "zip/zip_names.h"

namespace kunzip {
namespace {

// Exit codes of UnZip.
constexpr int kOk = 0;
constexpr int kEntriesFailed = 1;
constexpr int kBadArchive = 2;
constexpr int kNoArchive = 9;
constexpr int kUsageError = 10;
constexpr int kNothingMatched = 11;
constexpr int kInterrupted = 80;
constexpr int kUnsupported = 81;
constexpr int kBadPassword = 82;

const char* const kVersionText = "kunzip 1.0 (unzipper component 1.06)\n";

// Paths are given with either slash; the engine takes backslashes.
std::string EnginePath(std::string Path) {
  SlashesToBackslashes(Path);
  return Path;
}

// Names and paths go to the terminal with control characters as carets and bytes
// that are not UTF-8 as replacement characters, never raw.
std::string Shown(const std::string& Text) {
  return plat::ShowableText(Text);
}

std::string ShownPath(std::string Path) {
#ifndef _WIN32
  BackslashesToSlashes(Path);
#endif
  return Shown(Path);
}

int StatusOf(const std::exception& E) {
  // Quitting at a disk prompt inside an entry; the loop may end without seeing it.
  if (dynamic_cast<const EAbUserAbort*>(&E)) return kInterrupted;
  if (dynamic_cast<const EAbZipInvalidPassword*>(&E)) return kBadPassword;
  if (dynamic_cast<const EAbZipInvalidMethod*>(&E) || dynamic_cast<const EAbZipVersion*>(&E))
    return kUnsupported;
  return kEntriesFailed;
}

// How an entry is named in messages; an entry may have an empty name.
std::string Shown(const TAbArchiveItem& Item) {
  return Item.StoredName().empty() ? "(no name)" : Shown(Item.StoredName());
}

// An entry with an empty name has no file to be written to.
class EEmptyName : public Exception {
 public:
  EEmptyName() : Exception("the entry has no name; not extracted") {}
};

// What UnZip says it does to an entry of each method.
const char* Verb(uint16_t Method) {
  switch (Method) {
    case Ab_ZipMethodStored:
      return " extracting";
    case Ab_ZipMethodShrunk:
      return "unshrinking";
    case Ab_ZipMethodReduced1:
    case Ab_ZipMethodReduced2:
    case Ab_ZipMethodReduced3:
    case Ab_ZipMethodReduced4:
      return " unreducing";
    case Ab_ZipMethodImploded:
      return "  exploding";
    case 12:
      return " bunzipping";
    default:
      return "  inflating";
  }
}

// The unzipper with kunzip's own extraction handler around the component's: it
// notes each item's outcome, and in test mode decompresses into nothing.
class TKunzipUnZipper : public TAbUnZipper {
 public:
  TKunzipUnZipper(const Options& O, ProgressBar& Bar) : TAbUnZipper(nullptr), FOptions(O), FBar(Bar) {}

  int Status() const { return FStatus; }
  int Failures() const { return FFailures; }

  // Entries may be handled on worker threads (kunzip_parallel.h): what Handle keeps
  // is per thread or atomic, and it speaks through Say.
  void Declined() { tDeclined = true; }

 protected:
  void BindArchive() override {
    TAbUnZipper::BindArchive();
    Archive()->ExtractHandler = [this](TObject* Sender, TAbZipItem* Item, const std::string& NewName) {
      Handle(*static_cast<TAbZipArchive*>(Sender), *Item, NewName);
    };
  }

 private:
  void Handle(TAbZipArchive& A, TAbZipItem& Item, const std::string& NewName) {
    tDeclined = false;
    try {
      if (FOptions.mode == Mode::Test)
        TestItem(A, Item);
      else if (NewName.empty())
        throw EEmptyName();
      else
        ExtractToFile(&A, &Item, NewName);
    } catch (const std::exception& e) {
      ++FFailures;
      // The highest status wins, whichever thread comes first.
      const int status = StatusOf(e);
      for (int s = FStatus; s < status && !FStatus.compare_exchange_weak(s, status);) {
      }
      FBar.Clear();
      Say(stderr, "kunzip: %s: %s\n", Shown(Item).c_str(), Shown(e.what()).c_str());
      throw;  // the archive reports it as the item's failure and goes on
    }
    if (FOptions.quiet || tDeclined) return;
    FBar.Clear();
    if (FOptions.mode == Mode::Test) {
      Say(stdout, "    testing: %-40s OK\n", Shown(Item).c_str());
    } else {
      std::string shown = FOptions.junkPaths ? NamePart(EnginePath(NewName)) : NewName;
      if (!A.BaseDirectory().empty()) shown = A.BaseDirectory() + "\\" + shown;
      Say(stdout, "%s: %s\n", Verb(Item.Method()), ShownPath(shown).c_str());
    }
    std::fflush(stdout);
  }

  const Options& FOptions;
  ProgressBar& FBar;
  std::atomic<int> FStatus = kOk;
  std::atomic<int> FFailures = 0;
  static thread_local bool tDeclined;
};

thread_local bool TKunzipUnZipper::tDeclined = false;

class TRun {
 public:
  explicit TRun(const Options& O) : FOptions(O), FBar(StderrIsTerminal() && !O.quiet), FZip(O, FBar) {}

  int Execute() {
    std::string path = EnginePath(FOptions.archive);
    if (!plat::FileExists(path) && plat::FileExists(path + ".zip")) path += ".zip";
    if (!plat::FileExists(path)) {
      std::fprintf(stderr, "kunzip: cannot find or open %s, %s.zip.\n", Shown(FOptions.archive).c_str(),
                   Shown(FOptions.archive).c_str());
      return kNoArchive;
    }
    if (FOptions.mode == Mode::Extract && !FOptions.directory.empty()) {
      std::string dir = EnginePath(FOptions.directory);
      // The base directory loses one trailing backslash, which would make the root
      // the current folder.
      if (dir.find_first_not_of('\\') == std::string::npos) dir = "\\.";
      try {
        if (!DirectoryPathExists(dir)) CreateDirectoryPath(dir);
        FZip.SetBaseDirectory(dir);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kunzip: cannot create folder %s: %s\n", Shown(FOptions.directory).c_str(),
                     Shown(e.what()).c_str());
        return kEntriesFailed;
      }
    }
    Configure();
    if (!FOptions.quiet) std::printf("Archive:  %s\n", ShownPath(path).c_str());
    std::fflush(stdout);
    try {
      FZip.SetFileName(path);
    } catch (const EFOpenError& e) {
      FBar.Clear();
      std::fprintf(stderr, "kunzip: %s\n", Shown(e.what()).c_str());
      return kNoArchive;
    } catch (const EAbUserAbort& e) {
      FBar.Clear();
      std::fprintf(stderr, "kunzip: %s\n", Shown(e.what()).c_str());
      return kInterrupted;
    } catch (const std::exception& e) {
      FBar.Clear();
      std::fprintf(stderr, "kunzip: %s: %s\n", ShownPath(path).c_str(), Shown(e.what()).c_str());
      return kBadArchive;
    }
    FBar.Clear();
    if (FZip.Archive() == nullptr) return kNoArchive;
    if (FOptions.mode == Mode::List) {
      if (FOptions.masks.empty()) {
        ListArchive(*FZip.Archive(), stdout);
        return kOk;
      }
      if (!AnythingMatches()) return kNothingMatched;
      ListArchive(*FZip.Archive(), stdout, [this](TAbArchiveItem& Item) { return Selected(Item); });
      return kOk;
    }
    if (!AnythingMatches()) return kNothingMatched;
    // As UnZip does, a named file that is not there makes the status 11 once the
    // others are done.
    if (FUnmatched) FStatus = kNothingMatched;
    if (FOptions.mode == Mode::Extract) MakeFolderEntries();
    try {
      if (!ExtractInParallel()) {
        FZip.ExtractMatching("*");
        ProcessNameless();
      }
    } catch (const EAbException& e) {
      // An abort (progress or disk prompt) leaves the archive unusable.
      FBar.Clear();
      std::fprintf(stderr, "kunzip: %s\n", Shown(e.what()).c_str());
      return kInterrupted;
    }
    FBar.Clear();
    if (FOptions.mode == Mode::Test) {  // UnZip keeps this line under -q too
      if (FZip.Failures() == 0)
        std::printf("No errors detected in compressed data of %s.\n", ShownPath(path).c_str());
      else
        std::printf("%d error%s detected in %s.\n", FZip.Failures(), FZip.Failures() == 1 ? "" : "s",
                    ShownPath(path).c_str());
    }
    return std::max(FStatus, FZip.Status());
  }

 private:
  // The engine extracts files only; like UnZip, kunzip also makes the folders that
  // the archive lists as entries of their own, so that empty ones appear too.
  void MakeFolderEntries() {
    if (FOptions.junkPaths || !FOptions.masks.empty()) return;
    TAbZipArchive& a = *FZip.Archive();
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      const std::string stored = a.ItemAt(i)->StoredName();
      if (stored.empty() || stored.back() != '/') continue;
      std::string folder = EnginePath(stored);
      folder.pop_back();
      try {
        if (plat::HasControlCharacters(folder)) throw EAbZipControlCharacterName(stored);
        if (folder.empty() || LeavesBaseDirectory(folder)) throw EAbZipUnsafeName(stored);
        if (!a.BaseDirectory().empty()) folder = a.BaseDirectory() + "\\" + folder;
        if (!DirectoryPathExists(folder)) CreateDirectoryPath(folder);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kunzip: %s: %s\n", Shown(stored).c_str(), Shown(e.what()).c_str());
        FStatus = std::max(FStatus, kEntriesFailed);
      }
    }
  }

  // The walk and the nameless entries after it, spread over --jobs workers, saying what
  // one thread would say in the same order. Not where a question may be asked (a disk,
  // a password, or whether to overwrite, on a terminal): answers change what the
  // entries after them do. False when it does not run.
  bool ExtractInParallel() {
    TAbZipArchive& a = *FZip.Archive();
    const int jobs = std::min(FOptions.jobs > 0 ? FOptions.jobs : AvailableCores(), MaxJobs());
    if (jobs <= 1 || a.IsSpannedSet() || (FOptions.mode != Mode::Extract && FOptions.mode != Mode::Test))
      return false;
    std::vector<int32_t> entries;
    bool encrypted = false;
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      TAbZipItem& item = *a.ItemAt(i);
      if (item.MatchesMask("*") && Selected(item)) entries.push_back(i);
      encrypted = encrypted || item.IsEncrypted();
    }
    if (FOptions.masks.empty())
      for (int32_t i = 0; i < a.ItemCount(); ++i)
        if (a.ItemAt(i)->StoredName().empty()) entries.push_back(i);
    if (StdinIsTerminal() &&
        (encrypted || (FOptions.mode == Mode::Extract && FOptions.overwrite == Overwrite::Ask)))
      return false;
    TParallelExtraction run(a, entries, FOptions.mode == Mode::Extract);
    if (!run.Possible()) return false;
    // The bar goes with the printing, from thread to thread.
    const bool ran = run.Run(
        jobs,
        [&](size_t, bool HasOutput) {
          FBar.TakeOver();
          if (HasOutput) FBar.Clear();
        },
        [&](size_t k) {
          TAbZipItem& item = *a.ItemAt(entries[k]);
          FBar.SetEntry(Shown(item.StoredName()), 100);
          FBar.SetArchive(ComputePercent(entries[k] + 1, a.ItemCount()));
        });
    FBar.TakeOver();
    if (ran) FBar.SetArchive(100);
    return ran;
  }

  // No mask matches an empty name, so the walk over the archive passes such entries
  // by; without masks they are tested, or refused, here, once the others are done.
  void ProcessNameless() {
    if (!FOptions.masks.empty()) return;
    TAbZipArchive& a = *FZip.Archive();
    for (int32_t i = 0; i < a.ItemCount(); ++i)
      if (a.ItemAt(i)->StoredName().empty()) a.ExtractOne(i, std::string());
  }

  std::vector<std::string> Masks() const {
    return FOptions.masks.empty() ? std::vector<std::string>{"*.*"} : FOptions.masks;
  }

  bool Selected(TAbArchiveItem& Item) const {
    if (Item.StoredName().empty()) return FOptions.masks.empty();
    for (const std::string& m : Masks())
      if (Item.MatchesMask(m)) return true;
    return false;
  }

  // Without masks every entry counts, folders too: they are made as well.
  bool AnythingMatches() {
    TAbZipArchive& a = *FZip.Archive();
    if (FOptions.masks.empty()) {
      if (a.ItemCount() > 0) return true;
      std::fprintf(stderr, "kunzip: %s holds no files\n", Shown(FOptions.archive).c_str());
      return false;
    }
    bool any = false;
    for (const std::string& m : FOptions.masks) {
      bool found = false;
      for (int32_t i = 0; i < a.ItemCount() && !found; ++i) found = a.ItemAt(i)->MatchesMask(m);
      if (!found) {
        std::fprintf(stderr, "caution: filename not matched:  %s\n", Shown(m).c_str());
        FUnmatched = true;
      }
      any = any || found;
    }
    return any;
  }

  void Configure() {
    FZip.SetExtractOptions(FOptions.junkPaths ? TAbExtractOptions{eoCreateDirs}
                                              : TAbExtractOptions{eoCreateDirs, eoRestorePath});
    if (FOptions.password) FZip.SetPassword(*FOptions.password);
    FZip.OnConfirmProcessItem = [this](TObject*, TAbArchiveItem* Item, TAbProcessType, bool& Confirm) {
      Confirm = Selected(*Item);
      if (Confirm) FBar.SetEntry(Shown(Item->StoredName()), 0);
    };
    FZip.OnArchiveProgress = [this](TObject*, uint8_t Progress, bool&) { FBar.SetArchive(Progress); };
    FZip.OnArchiveItemProgress = [this](TObject*, TAbArchiveItem* Item, uint8_t Progress, bool&) {
      FBar.SetEntry(Shown(Item->StoredName()), Progress);
    };
    FZip.OnConfirmOverwrite = [this](std::string& Name, bool& Confirm) { ConfirmOverwrite(Name, Confirm); };
    if (StdinIsTerminal()) {
      FZip.OnNeedPassword = [this](TObject*, std::string& NewPassword) {
        FBar.Clear();
        TAbArchiveItem* item = FZip.Archive() ? FZip.Archive()->CurrentItem() : nullptr;
        const std::string name = item ? item->StoredName() : std::string();
        std::string prompt = "[";
        prompt += Shown(FOptions.archive);
        prompt += "] ";
        prompt += Shown(name);
        prompt += " password: ";
        if (auto answer = AskPassword(prompt)) NewPassword = *answer;
      };
    }
    FZip.SetOnRequestLastDisk(
        [this](TObject*, bool& Abort) { Abort = AskDisk("Insert the last disk of the spanned set"); });
    FZip.SetOnRequestNthDisk([this](TObject*, uint8_t Disk, bool& Abort) {
      Abort = AskDisk("Insert disk number " + std::to_string(Disk) + " of the spanned set");
    });
  }

  // True when the user quits. Without a terminal the disk in the drive is used.
  bool AskDisk(const std::string& Text) {
    FBar.Clear();
    const auto answer = AskLine(Text + " and press Enter (q to quit): ");
    return answer && (*answer == "q" || *answer == "Q");
  }

  void ConfirmOverwrite(std::string& Name, bool& Confirm) {
    Confirm = FAll;
    if (FOptions.overwrite == Overwrite::Always || FAll) {
      Confirm = true;
      return;
    }
    if (FOptions.overwrite == Overwrite::Never || FNone) {
      Confirm = false;
      FZip.Declined();
      return;
    }
    FBar.Clear();
    for (;;) {
      const auto answer = AskLine("replace " + ShownPath(Name) + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ");
      if (!answer) {
        Say(stderr, "kunzip: %s exists; not overwritten (no terminal to ask; -o overwrites)\n",
            ShownPath(Name).c_str());
        break;
      }
      const std::string& a = *answer;
      if (a == "y" || a == "Y") {
        Confirm = true;
        return;
      }
      if (a == "A") {
        FAll = Confirm = true;
        return;
      }
      if (a == "N") {
        FNone = true;
        break;
      }
      if (a == "n") break;
      if (a == "r") {
        const auto newName = AskLine("new name: ");
        if (newName && !newName->empty()) {
          Name = EnginePath(*newName);
          Confirm = true;
          return;
        }
      }
    }
    Confirm = false;
    FZip.Declined();
  }

  const Options& FOptions;
  ProgressBar FBar;
  TKunzipUnZipper FZip;
  bool FAll = false;
  bool FNone = false;
  bool FUnmatched = false;
  int FStatus = kOk;
};

}  // namespace
}  // namespace kunzip

int main(int argc, char** argv) {
  using namespace kunzip;
  std::string error;
  const auto options = ParseOptions(CommandLineArguments(argc, argv), error);
  if (!options) {
    std::fprintf(stderr, "kunzip: %s\n%s", Shown(error).c_str(), kUsage);
    return kUsageError;
  }
  SetLegacyNameCodePage(options->nameCodePage);
  if (options->mode == Mode::Help) {
    std::fputs(kUsage, stdout);
    return kOk;
  }
  if (options->mode == Mode::Version) {
    std::fputs(kVersionText, stdout);
    return kOk;
  }
  plat::InstallInterruptHandlers(kInterrupted);
  try {
    return TRun(*options).Execute();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kunzip: %s\n", Shown(e.what()).c_str());
    return kBadArchive;
  }
}
