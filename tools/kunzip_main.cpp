// kunzip: extracts, lists and tests zip archives through the engine's unzipper
// component, with the options and exit codes of Info-ZIP UnZip where they fit.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kunzip_archives.h"
#include "kunzip_console.h"
#include "kunzip_item_set.h"
#include "kunzip_list.h"
#include "kunzip_mask.h"
#include "kunzip_names.h"
#include "kunzip_options.h"
#include "kunzip_pipe_item.h"
#include "kunzip_say.h"
#include "kunzip_status.h"
#include "kunzip_text.h"
#include "kunzip_times.h"
#include "kunzip_unzipper.h"
#include "kunzip_zipinfo.h"
#include "kunzip_zipinfo_verbose.h"
#include "platform/console.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/metadata.h"
#include "platform/pager.h"
#include "platform/streams.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "support/exceptions.h"
#include "support/folders.h"
#include "support/paths.h"
#include "unzip/extract_item.h"
#include "unzip/parallel_extraction.h"
#include "zip/zip_archive.h"
#include "zip/zip_names.h"

namespace kunzip {
namespace {

const char* const kVersionText = "kunzip 1.0 (unzipper component 1.06)\n";

// The archive file's length; -1 when it cannot be told.
int64_t ArchiveFileSize(const std::string& Path) {
  const plat::THandle h = plat::FileOpen(Path, fmOpenRead | fmShareDenyNone);
  if (h == plat::kInvalidHandle) return -1;
  const int64_t size = plat::FileSize(h);
  plat::FileClose(h);
  return size;
}

bool IsFolderEntry(const std::string& Name) {
  return !Name.empty() && Name.back() == '/';
}

// A path that names its own place: rooted, or with a drive.
bool IsAbsolute(const std::string& EnginePath) {
  return (!EnginePath.empty() && EnginePath[0] == '\\') || (EnginePath.size() >= 2 && EnginePath[1] == ':');
}

// The bar goes to standard error, and only when standard output is the same terminal:
// lines written to a pipe or a file never meet it.
bool WantsProgressBar(const Options& O) {
  return !O.quiet && (O.mode == Mode::Extract || O.mode == Mode::Test) && StdoutIsTerminal() &&
         StderrIsTerminal();
}

class TRun {
 public:
  explicit TRun(const Options& O) : FOptions(O), FBar(WantsProgressBar(O)), FZip(O, FBar) {}

  int Execute() {
    std::string path = EnginePath(FOptions.archive);
    // As UnZip, the name as given, then with .zip and .ZIP added.
    for (const char* suffix : {".zip", ".ZIP"})
      if (!plat::FileExists(path) && plat::FileExists(path + suffix)) path += suffix;
    if (!plat::FileExists(path)) {
      const std::string shown = ShownPath(FOptions.archive);
      std::fprintf(stderr, "kunzip:  cannot find or open %s, %s.zip or %s.ZIP.\n", shown.c_str(),
                   shown.c_str(), shown.c_str());
      return kNoArchive;
    }
    const int64_t size = ArchiveFileSize(path);
    if (FOptions.mode == Mode::Extract && !FOptions.directory.empty()) {
      std::string dir = EnginePath(FOptions.directory);
      // The base directory loses one trailing backslash, which would make the root
      // the current folder.
      if (dir.find_first_not_of('\\') == std::string::npos) dir = "\\.";
      try {
        if (!DirectoryPathExists(dir)) CreateDirectoryPath(dir);
        FZip.SetBaseDirectory(dir);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kunzip: cannot create folder %s: %s\n", ShownPath(FOptions.directory).c_str(),
                     ShownMessage(e.what()).c_str());
        return kWarning;
      }
    }
    if (FOptions.mode == Mode::Pipe || FOptions.mode == Mode::Console) plat::SetStdoutBinary();
    Configure();
    // As UnZip, -p and -Z1 write nothing of their own to standard output.
    const bool header = !FOptions.quiet && FOptions.mode != Mode::Pipe && FOptions.mode != Mode::Names &&
                        FOptions.mode != Mode::ZipInfo && FOptions.mode != Mode::Timestamp;
    if (header) std::printf("Archive:  %s\n", ShownPath(path).c_str());
    std::fflush(stdout);
    // An empty file has no end record: no zip archive, not an empty one.
    if (size == 0) {
      std::fprintf(stderr, "kunzip: %s: %s\n", ShownPath(path).c_str(),
                   ShownMessage(EAbZipInvalid().what()).c_str());
      return kNoArchive;
    }
    if (const int status = Load(path); status != kOk) return status;
    if (FZip.Archive() && !FZip.Archive()->IsSpannedSet()) FZip.SetArchiveSize(size);
    if (FZip.Archive() == nullptr) return kNoArchive;
    // What loading forgave, in UnZip's words and where UnZip says it; the status says
    // it too.
    const auto& warnings = FZip.Archive()->LoadWarnings();
    // A caution about the comment comes where the comment is shown, and only then.
    const bool commentShown = header || FOptions.mode == Mode::Comment;
    int warned = kOk;
    const auto warn = [&](bool AboutArchive) {
      for (const auto& w : warnings) {
        const bool error = w.Status > kWarning;
        if (w.AboutArchive != AboutArchive || (!AboutArchive && !error && !commentShown)) continue;
        warned = std::max(warned, w.Status);
        std::fflush(stdout);
        if (AboutArchive)
          std::fprintf(stderr, "%s [%s]:  %s\n", error ? "error" : "warning", ShownPath(path).c_str(),
                       w.Text.c_str());
        else
          std::fprintf(stderr, "%s:  %s\n", error ? "error" : "caution", w.Text.c_str());
      }
    };
    warn(true);
    if (commentShown) ShowComment();
    warn(false);
    FArchiveSize = size;
    switch (FOptions.mode) {
      case Mode::Comment:
        return warned;
      case Mode::Timestamp:
        return std::max(Timestamp(path), warned);
      case Mode::List:
      case Mode::Verbose:
      case Mode::Names:
      case Mode::ZipInfo:
        return std::max(List(), warned);
      default:
        return std::max(Process(), warned);
    }
  }

 private:
  int Load(const std::string& Path) {
    try {
      FZip.SetFileName(Path);
      return kOk;
    } catch (const EFOpenError& e) {
      std::fprintf(stderr, "kunzip: %s\n", ShownMessage(e.what()).c_str());
      return kNoArchive;
    } catch (const EAbUserAbort& e) {
      FBar.Clear();
      std::fprintf(stderr, "kunzip: %s\n", ShownMessage(e.what()).c_str());
      return kInterrupted;
    } catch (const std::exception& e) {
      FBar.Clear();
      std::fprintf(stderr, "kunzip: %s: %s\n", ShownPath(Path).c_str(), ShownMessage(e.what()).c_str());
      return LoadStatus(Path);
    }
  }

  // The archive's comment, line by line, each made safe to show.
  void ShowComment() {
    const std::string comment = FZip.Archive()->EndRecord().ZipfileComment();
    if (comment.empty()) return;
    size_t start = 0;
    while (start < comment.size()) {
      size_t end = comment.find('\n', start);
      if (end == std::string::npos) end = comment.size();
      std::string line = comment.substr(start, end - start);
      // UnZip drops every carriage return of a comment.
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      std::printf("%s\n", Shown(line).c_str());
      start = end + 1;
    }
    std::fflush(stdout);
  }

  int List() {
    TAbZipArchive& a = *FZip.Archive();
    const auto selected = [this](TAbArchiveItem& Item) { return Selected(Item); };
    if (FOptions.mode == Mode::ZipInfo) {
      // zipinfo says that an archive is empty under its header.
      const bool any = a.ItemCount() > 0 && AnythingMatches();
      if (FOptions.zipinfo.format == ZipInfoFormat::Verbose)
        ListZipInfoVerbose(
            a, stdout, FZip.FileName(), ShownPath(FZip.FileName()), FOptions.zipinfo.totals,
            FExcludedUnmatched, [this] { ShowComment(); }, selected);
      else
        ListZipInfo(
            a, stdout, FOptions.zipinfo, !FOptions.masks.empty() || !FOptions.exclusions.empty(),
            ShownPath(FZip.FileName()), FArchiveSize, [this] { ShowComment(); }, selected);
      if (FOptions.zipinfo.format != ZipInfoFormat::Verbose) std::fputs(FExcludedUnmatched.c_str(), stdout);
      std::fflush(stdout);
      return a.ItemCount() == 0 ? kWarning : any ? kOk : kNothingMatched;
    }
    if (a.ItemCount() == 0) return EmptyArchive();
    const bool any = AnythingMatches();
    if (FOptions.mode == Mode::Names) {
      ListNames(a, stdout, selected, FOptions.Names());
    } else if (FOptions.mode == Mode::Verbose) {
      ListArchive(a, stdout, selected, FOptions.quietness < 2, FOptions.Names());
    } else {
      ListShort(a, stdout, selected, FOptions.quietness < 2, FOptions.Names());
    }
    // Unlike extraction, a listing that shows anything is a success.
    return any ? kOk : kNothingMatched;
  }

  // -T: the archive file gets the time of its newest entry, as an extraction would give
  // that entry's file.
  int Timestamp(const std::string& Path) {
    TAbZipArchive& a = *FZip.Archive();
    std::optional<plat::TUtcTime> newest;
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      const TAbZipItem& item = *a.ItemAt(i);
      auto time = item.ModTimeUtc();
      if (!time) time = plat::DosTimeToUtc(uint32_t{item.ModDate()} << 16 | item.ModTime());
      if (time && (!newest || time->Seconds > newest->Seconds ||
                   (time->Seconds == newest->Seconds && time->Nanoseconds > newest->Nanoseconds)))
        newest = time;
    }
    if (!newest) return EmptyArchive();
    FZip.SetFileName(std::string());  // closed first, for Windows
    if (const uint32_t error = plat::SetPathLastWriteUtcTime(Path, *newest); error != 0) {
      std::fprintf(stderr, "kunzip: %s: cannot set its time: %s\n", ShownPath(Path).c_str(),
                   plat::ErrorText(error).c_str());
      return kWarning;
    }
    if (!FOptions.quiet) std::printf("Updated time stamp for %s.\n", ShownPath(Path).c_str());
    return kOk;
  }

  int EmptyArchive() {
    std::fflush(stdout);
    std::fprintf(stderr, "kunzip: warning: %s holds no entries\n", ShownPath(FOptions.archive).c_str());
    return kWarning;
  }

  int Process() {
    TAbZipArchive& a = *FZip.Archive();
    if (a.ItemCount() == 0) return EmptyArchive();
    if (!AnythingMatches()) {
      std::fflush(stderr);
      if (FOptions.mode == Mode::Test && FOptions.quietness < 2)
        std::printf("At least one error was detected in %s.\n", ShownPath(FZip.FileName()).c_str());
      return kNothingMatched;
    }
    // As UnZip does, a named file that is not there makes the status 11 once the
    // others are done.
    if (FUnmatched) FStatus = kNothingMatched;
    Choose();
    if (FOptions.mode == Mode::Extract) MakeFolderEntries();
    // What the engine forgave in an entry (headers that disagree), said with the entry's
    // other messages; a warning's status.
    a.OnItemWarning = [this](const TAbZipItem&, const std::string& Text) {
      FItemWarned = true;
      size_t from = 0;
      for (size_t to; (to = Text.find('\n', from)) != std::string::npos; from = to + 1)
        Say(stderr, "%s\n", Shown(Text.substr(from, to - from)).c_str());
      Say(stderr, "%s\n", Shown(Text.substr(from)).c_str());
    };
    try {
      // Every entry in the archive's order, folders and nameless ones too, which the
      // engine's own walk over its masks would pass by; the confirmation picks.
      // A large deflated entry alone takes the jobs itself (Configure gave them to
      // each entry; below 16 MiB the engine keeps inflate to one).
      if (LargeEntryAlone() || !ExtractInParallel()) {
        for (int32_t i = 0; i < a.ItemCount(); ++i) a.ExtractOne(i, NameOf(*a.ItemAt(i)));
      }
      FZip.FinishFolders();
      FZip.FinishLinks();
    } catch (const EAbException& e) {
      FZip.FinishFolders();
      // An abort (progress or disk prompt) leaves the archive unusable.
      FBar.Clear();
      std::fprintf(stderr, "kunzip: %s\n", ShownMessage(e.what()).c_str());
      return kInterrupted;
    }
    FBar.Clear();
    if (FOptions.mode == Mode::Extract && UsesBackslashes()) {
      std::fflush(stdout);
      std::fprintf(stderr, "warning:  %s appears to use backslashes as path separators\n",
                   ShownPath(FZip.FileName()).c_str());
      FStatus = std::max(FStatus, kWarning);
    }
    std::fputs(FExcludedUnmatched.c_str(), stdout);
    // UnZip keeps it under -q too, not under -qq.
    if (FOptions.mode == Mode::Test && FZip.Status() != kZipBomb && FOptions.quietness < 2) TestSummary();
    std::fflush(stdout);
    return std::max({FStatus, FZip.Status(), FItemWarned ? kWarning : kOk});
  }

  // UnZip's last lines of a test; entries skipped for a wrong password are counted
  // apart from the errors.
  void TestSummary() {
    const std::string name = ShownPath(FZip.FileName());
    const int skipped = FZip.PasswordFailures();
    const int tested = FZip.Succeeded();
    // A directory that UnZip finds damaged as it walks it counts as an error there, and
    // what an entry's headers forgave as a warning-error.
    const auto& loaded = FZip.Archive()->LoadWarnings();
    const bool damaged =
        std::any_of(loaded.begin(), loaded.end(), [](const auto& w) { return w.Status >= 3; });
    if (FZip.Errors() > 0 || damaged)
      std::printf("At least one error was detected in %s.\n", name.c_str());
    else if (FItemWarned)
      std::printf("At least one warning-error was detected in %s.\n", name.c_str());
    else if (tested == 0 && skipped > 0)
      std::printf("Caution:  zero files tested in %s.\n", name.c_str());
    else if (skipped == 0 && FOptions.masks.empty() && FOptions.exclusions.empty())
      std::printf("No errors detected in compressed data of %s.\n", name.c_str());
    else
      std::printf("No errors detected in %s for the %d file%s tested.\n", name.c_str(), tested,
                  tested == 1 ? "" : "s");
    if (skipped > 0)
      std::printf("%d file%s skipped because of incorrect password.\n", skipped, skipped == 1 ? "" : "s");
  }

  // Whether an entry extracted has a name whose backslashes separate folders (made on
  // DOS or Windows), which UnZip warns of.
  bool UsesBackslashes() {
    TAbZipArchive& a = *FZip.Archive();
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      const TAbZipItem* item = a.ItemAt(i);
      if (FChosen.Contains(item) && item->SeparatesWithBackslash() &&
          item->StoredName().find('\\') != std::string::npos)
        return true;
    }
    return false;
  }

  // --jobs, else the processors available, at most as many as extraction runs side by side.
  int Jobs() const {
    return FOptions.jobs > 0 ? FOptions.jobs
                             : std::min(plat::AvailableCores(), TAbParallelExtraction::MaxJobs());
  }

  // An entry of 16 MiB or more that outweighs all the others together goes on the
  // one-thread walk, inflated on every job: side by side with the others, it would
  // keep one thread busy long after the rest are done.
  bool LargeEntryAlone() {
    // On two jobs, inflate's chunks, decoded with the unknown window marked and resolved
    // after, do not keep up with one thread inflating alone.
    if (Jobs() < 3 || (FOptions.mode != Mode::Extract && FOptions.mode != Mode::Test)) return false;
    TAbZipArchive& a = *FZip.Archive();
    int64_t total = 0, largest = 0;
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      const TAbZipItem& item = *a.ItemAt(i);
      if (!FChosen.Contains(&item)) continue;
      const int64_t size = std::max<int64_t>(0, item.UncompressedSize());
      total += size;
      largest = std::max(largest, size);
    }
    return largest >= (int64_t(16) << 20) && largest * 2 >= total;
  }

  // The walk over every entry, spread over --jobs workers, saying what one thread would
  // say in the same order. Not where a question may be asked (a disk, a password, or
  // whether to overwrite, on a terminal): answers change what the entries after them
  // do; nor for standard output, where the entries' bytes go. False when it does not run.
  bool ExtractInParallel() {
    TAbZipArchive& a = *FZip.Archive();
    const int jobs = Jobs();
    if (jobs <= 1 || (FOptions.mode != Mode::Extract && FOptions.mode != Mode::Test)) return false;
    const bool extract = FOptions.mode == Mode::Extract;
    // The run plans by the stored names; names made otherwise could meet unplanned.
    if (extract && !FOptions.Names().Plain()) return false;
    // Every entry, in the archive's order: the k-th of the run is the k-th item.
    std::vector<int32_t> entries(static_cast<size_t>(a.ItemCount()));
    bool encrypted = false;
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      entries[static_cast<size_t>(i)] = i;
      encrypted = encrypted || a.ItemAt(i)->IsEncrypted();
    }
    if (StdinIsTerminal() && (encrypted || (extract && FOptions.overwrite == Overwrite::Ask))) return false;
    TAbParallelExtraction run(a, std::move(entries), extract);
    if (!run.Possible()) return false;
    FZip.SetParallel(true);
    // The bar goes with the printing, from thread to thread.
    const bool ran = run.Run(
        jobs,
        [&](size_t, const TAbParallelExtraction::TEntryLog& Log) {
          FBar.TakeOver();
          if (Log.empty()) return;
          FBar.Clear();
          for (const auto& [to, text] : Log) {
            std::fputs(text.c_str(), to);
            std::fflush(to);
          }
        },
        [&](size_t k) {
          TAbZipItem& item = *a.ItemAt(static_cast<int32_t>(k));
          if (!FChosen.Contains(&item) || (extract && IsFolderEntry(item.StoredName()))) return;
          FZip.ShowDone(item, static_cast<uint64_t>(std::max<int64_t>(0, item.CompressedSize())));
        });
    FBar.TakeOver();
    FZip.SetParallel(false);
    return ran;
  }

  // The entries to handle, fixed before the first is: the masks, and -u or -f against
  // the files there now. Their compressed bytes are what the progress bar counts.
  void Choose() {
    TAbZipArchive& a = *FZip.Archive();
    uint64_t total = 0;
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      TAbZipItem& item = *a.ItemAt(i);
      if (!Selected(item) || !WantedByTime(item)) continue;
      FChosen.Add(&item);
      if (!IsFolderEntry(item.StoredName()) || FOptions.mode != Mode::Extract)
        total += static_cast<uint64_t>(std::max<int64_t>(0, item.CompressedSize()));
    }
    FChosen.Seal(a.ItemCount());
    FZip.SetTotalBytes(total);
  }

  // Where an entry would be written, in the engine's form.
  std::string TargetOf(const TAbArchiveItem& Item) const {
    std::string name = EnginePath(NameOf(Item));
    if (FOptions.junkPaths) name = NamePart(name);
    const std::string& base = FZip.Archive()->BaseDirectory();
    return base.empty() ? name : base + "\\" + name;
  }

  bool WantedByTime(const TAbZipItem& Item) const {
    if (FOptions.mode != Mode::Extract || FOptions.refresh == Refresh::All) return true;
    if (IsFolderEntry(Item.StoredName())) return FOptions.refresh == Refresh::Update;
    const std::string target = TargetOf(Item);
    if (!plat::FileExists(target)) return FOptions.refresh == Refresh::Update;
    // The time the file got when it was extracted, as UnZip compares.
    if (Item.ModTimeUtc()) return FileIsOlder(target, Item.ModTimeUtc()->Seconds);
    return FileIsOlder(target, Item.ModDate(), Item.ModTime());
  }

  // Like UnZip, kunzip makes the folders that the archive lists as entries of their
  // own first, so that empty ones appear too; the component makes them and gives them
  // their times and modes once the entries are done. A folder entry that an earlier
  // file entry of the same name comes before waits for its turn, where it fails: the
  // entries are made in archive order, and the file stays.
  void MakeFolderEntries() {
    if (FOptions.junkPaths) return;
    TAbZipArchive& a = *FZip.Archive();
    const auto folded = [](std::string Name) {
      if (IsFolderEntry(Name)) Name.pop_back();
      std::u16string text = plat::Utf8ToUtf16(EnginePath(Name));
      plat::FoldNameCase(text);
      return text;
    };
    // Only a file whose folded name hashes as a folder entry's may meet one, so only
    // those names are kept: a set of every file's name cost more than the directory.
    std::vector<size_t> folderHashes;
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      const TAbZipItem* item = a.ItemAt(i);
      const std::string stored = NameOf(*item);
      if (IsFolderEntry(stored) && FChosen.Contains(item))
        folderHashes.push_back(std::hash<std::u16string>{}(folded(stored)));
    }
    if (folderHashes.empty()) return;
    std::sort(folderHashes.begin(), folderHashes.end());
    // The names of the files chosen so far that may meet a folder entry, folded as the
    // file system may fold them.
    std::unordered_set<std::u16string> files;
    for (int32_t i = 0; i < a.ItemCount(); ++i) {
      TAbZipItem* item = a.ItemAt(i);
      const std::string stored = NameOf(*item);
      if (!FChosen.Contains(item)) continue;
      if (!IsFolderEntry(stored)) {
        std::u16string name = folded(stored);
        if (std::binary_search(folderHashes.begin(), folderHashes.end(), std::hash<std::u16string>{}(name)))
          files.insert(std::move(name));
        continue;
      }
      if (files.count(folded(stored)) != 0) {
        FDeferredFolders.Add(item);
        continue;
      }
      try {
        const std::string target = TargetOf(*item);
        const bool made = !DirectoryPathExists(target.substr(0, target.size() - 1));
        FZip.MakeFolder(*item, stored);
        if (made && !FOptions.quiet) std::printf("   creating: %s\n", ShownPath(target).c_str());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kunzip: %s: %s\n", Shown(stored).c_str(), ShownMessage(e.what()).c_str());
        FStatus = std::max(FStatus, kWarning);
      }
    }
    FDeferredFolders.Seal();
  }

  bool Matches(const std::string& Mask, const std::string& Name) const {
    return MaskMatches(Mask, Name, FOptions.ignoreCase, FOptions.withinFolders);
  }

  // The name the entry is listed, matched and written under.
  std::string NameOf(const TAbArchiveItem& Item) const {
    return EntryName(static_cast<const TAbZipItem&>(Item), FOptions.Names());
  }

  bool Selected(const TAbArchiveItem& Item) const {
    const std::string name = NameOf(Item);
    if (!FOptions.masks.empty() &&
        std::none_of(FOptions.masks.begin(), FOptions.masks.end(),
                     [&](const std::string& m) { return !name.empty() && Matches(m, name); }))
      return false;
    return std::none_of(FOptions.exclusions.begin(), FOptions.exclusions.end(),
                        [&](const std::string& x) { return Matches(x, name); });
  }

  // Names each mask and exclusion that matches no entry, as UnZip does but in its
  // listings; true when any entry is selected.
  bool AnythingMatches() {
    const bool tell = FOptions.mode != Mode::List && FOptions.mode != Mode::Verbose;
    // A test keeps them with its lines, as UnZip does.
    std::FILE* const cautions = FOptions.mode == Mode::Test ? stdout : stderr;
    // zipinfo's totals line comes first, and they follow it on standard output.
    const bool afterTotals = FOptions.mode == Mode::ZipInfo && FOptions.zipinfo.totals;
    TAbZipArchive& a = *FZip.Archive();
    const auto matchesSome = [&](const std::string& m) {
      for (int32_t i = 0; i < a.ItemCount(); ++i)
        if (Matches(m, NameOf(*a.ItemAt(i)))) return true;
      return false;
    };
    for (const std::string& m : FOptions.masks) {
      if (matchesSome(m)) continue;
      if (tell && afterTotals)
        FExcludedUnmatched += "caution: filename not matched:  " + Shown(m) + "\n";
      else if (tell)
        std::fprintf(cautions, "caution: filename not matched:  %s\n", Shown(m).c_str());
      FUnmatched = true;
    }
    for (const std::string& x : FOptions.exclusions)
      if (!matchesSome(x))
        FExcludedUnmatched += "caution: excluded filename not matched:  " + Shown(x) + "\n";
    // A test names them after its entries, as UnZip does; the others at once.
    if (FOptions.mode != Mode::Test && !afterTotals) {
      std::fputs(FExcludedUnmatched.c_str(), cautions);
      FExcludedUnmatched.clear();
    }
    for (int32_t i = 0; i < a.ItemCount(); ++i)
      if (Selected(*a.ItemAt(i))) return true;
    return false;
  }

  void Configure() {
    // An archive whose directory is missing or damaged is read from its local headers.
    FZip.SetRecoverEntries(true);
    // One large entry uses the jobs too: bzip2 decodes its blocks side by side, inflate
    // its chunks.
    FZip.SetEntryThreads(Jobs());
    FZip.SetExtractOptions(FOptions.junkPaths ? TAbExtractOptions{eoCreateDirs}
                                              : TAbExtractOptions{eoCreateDirs, eoRestorePath});
    if (FOptions.password) FZip.SetPassword(*FOptions.password);
    FZip.OnConfirmProcessItem = [this](TObject*, TAbArchiveItem* Item, TAbProcessType, bool& Confirm) {
      // Folder entries were made before; the others chosen are extracted.
      Confirm =
          FChosen.Contains(Item) && !(FOptions.mode == Mode::Extract && IsFolderEntry(Item->StoredName()) &&
                                      !FDeferredFolders.Contains(Item));
      if (Confirm) FZip.StartEntry(*Item);
    };
    FZip.OnArchiveItemProgress = [this](TObject*, TAbArchiveItem* Item, uint8_t Progress, bool&) {
      FZip.EntryProgress(*Item, Progress);
    };
    FZip.OnConfirmOverwrite = [this](std::string& Name, bool& Confirm) { ConfirmOverwrite(Name, Confirm); };
    if (StdinIsTerminal()) {
      FZip.OnNeedPassword = [this](TObject*, std::string& NewPassword) {
        FBar.Clear();
        TAbArchiveItem* item = FZip.Archive() ? FZip.Archive()->CurrentItem() : nullptr;
        const std::string name = item ? NameOf(*item) : std::string();
        std::string prompt = "[";
        prompt += ShownPath(FOptions.archive);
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
    std::fflush(stdout);
    for (;;) {
      const auto answer = AskLine("replace " + ShownPath(Name) + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ");
      if (!answer) {
        Say(stderr, "kunzip: %s exists; not overwritten (no terminal to ask; -o overwrites)\n",
            ShownPath(Name).c_str());
        FZip.KeptUnasked();
        return;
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
          // As in UnZip, a relative name is taken below the folder of -d.
          std::string renamed = EnginePath(*newName);
          const std::string& base = FZip.Archive()->BaseDirectory();
          if (!IsAbsolute(renamed) && !base.empty()) renamed = base + "\\" + renamed;
          Name = renamed;
          FZip.Renamed(renamed);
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
  TItemSet FChosen;
  // Folder entries made at their turn, not before the others (MakeFolderEntries).
  TItemSet FDeferredFolders;
  bool FAll = false;
  bool FNone = false;
  bool FUnmatched = false;
  // The cautions about exclusions that match nothing, and about masks where zipinfo
  // gives them after its totals.
  std::string FExcludedUnmatched;
  std::atomic<bool> FItemWarned{false};
  int FStatus = kOk;
  int64_t FArchiveSize = 0;
};

}  // namespace
}  // namespace kunzip

int main(int argc, char** argv) {
  using namespace kunzip;
  std::string error;
  const auto args = WithEnvironmentOptions(plat::CommandLineArguments(argc, argv), error);
  const auto options = error.empty() ? ParseOptions(args, error) : std::nullopt;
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
  // -M: a listing longer than the screen is read page by page; off a terminal there is
  // nobody to page for.
  std::optional<plat::TPager> pager;
  if (options->pager && StdoutIsTerminal()) pager.emplace();
  // Off a terminal standard output is written in blocks, also to a device such as NUL,
  // which Windows' C runtime would otherwise write a character at a time.
  if (!StdoutIsTerminal()) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  plat::InstallInterruptHandlers(kInterrupted);
  const auto run = [](const Options& O) {
    try {
      return TRun(O).Execute();
    } catch (const std::exception& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "kunzip: %s\n", ShownMessage(e.what()).c_str());
      return kBadArchive;
    }
  };
  const std::string& name = options->archive;
  const std::string path = EnginePath(name);
  if (!HasWildcard(name) || plat::FileExists(path) || plat::FileExists(path + ".zip") ||
      plat::FileExists(path + ".ZIP"))
    return run(*options);
  const auto archives = MatchingArchives(name);
  if (archives.empty()) {
    const std::string shown = ShownPath(name);
    std::fprintf(stderr, "kunzip:  cannot find or open %s, %s.zip or %s.ZIP.\n\nNo zipfiles found.\n",
                 shown.c_str(), shown.c_str(), shown.c_str());
    return kNoArchive;
  }
  // Each in turn, apart by a blank line where each has its "Archive:" line, and UnZip's
  // count of them after several: on standard error after listings, which keeps those
  // clean, else on standard output.
  const Mode m = options->mode;
  const bool header = (!options->quiet && (m == Mode::Extract || m == Mode::Test || m == Mode::List ||
                                           m == Mode::Verbose || m == Mode::Console || m == Mode::Comment)) ||
                      m == Mode::Names || m == Mode::ZipInfo;
  std::vector<int> statuses;
  for (const std::string& archive : archives) {
    Options one = *options;
    one.archive = archive;
    if (header && !statuses.empty()) std::printf("\n");
    statuses.push_back(run(one));
  }
  if (archives.size() > 1) {
    const bool listing = m == Mode::List || m == Mode::Verbose || m == Mode::Names || m == Mode::ZipInfo;
    std::fflush(stdout);
    // -qq drops the blank line before it.
    std::fputs(ArchivesSummary(statuses).c_str() + (options->quietness >= 2 ? 1 : 0),
               listing ? stderr : stdout);
  }
  return *std::max_element(statuses.begin(), statuses.end());
}
