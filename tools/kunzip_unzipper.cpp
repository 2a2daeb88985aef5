#include "kunzip_unzipper.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>

#include "kunzip_console.h"
#include "kunzip_options.h"
#include "kunzip_pipe_item.h"
#include "kunzip_say.h"
#include "kunzip_status.h"
#include "kunzip_test_item.h"
#include "kunzip_text.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/metadata.h"
#include "support/exceptions.h"
#include "support/paths.h"
#include "zip/aes_decryption.h"
#include "zip/zip_archive.h"
#include "zip/zip_format.h"

namespace kunzip {

namespace {

// How an entry is named in messages, under the name it is written as; an entry may have
// an empty name.
std::string Shown(const TAbArchiveItem& Item, const NameRules& Names) {
  const std::string name = EntryName(static_cast<const TAbZipItem&>(Item), Names);
  return name.empty() ? "(no name)" : kunzip::Shown(name);
}

// An entry with an empty name has no file to be written to.
class EEmptyName : public Exception {
 public:
  EEmptyName() : Exception("the entry has no name; not extracted") {}
};

// What UnZip says it does to an entry of each method; for an AES entry, to its data.
const char* Verb(const TAbZipItem& Item) {
  switch (DataMethod(Item).value_or(Item.Method())) {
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
    case Ab_ZipMethodBzip2:
      return " bunzipping";
    default:
      return "  inflating";
  }
}

// The system's text for an error, on one line and without its full stop.
std::string SystemReason(uint32_t Code) {
  std::string text = plat::ErrorText(Code);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace

thread_local bool TKunzipUnZipper::tDeclined = false;
thread_local std::string* TKunzipUnZipper::tRenamed = nullptr;
thread_local uint64_t TKunzipUnZipper::tEntryBytes = 0;

TKunzipUnZipper::TKunzipUnZipper(const Options& O, ProgressBar& Bar)
    : TAbUnZipper(nullptr), FOptions(O), FBar(Bar) {
  using TText = TAbRestoreSettings::TText;
  TAbRestoreSettings restore;
  restore.Text = O.textConversion == 0 ? TText::None : O.textConversion == 1 ? TText::Marked : TText::All;
  restore.FileTimes = O.times > 0;
  restore.FolderTimes = O.times > 1;
  restore.Owner = O.owner;
  restore.SpecialBits = O.specialBits;
  SetRestoreSettings(restore);
}

int TKunzipUnZipper::Status() const {
  // As Debian's UnZip, which stops at the first: entries that share bytes say it all.
  if (FOverlaps) return kZipBomb;
  if (FPasswordFailures == 0) return FStatus;
  return std::max(FStatus.load(), FSucceeded > 0 ? kWarning : kBadPassword);
}

void TKunzipUnZipper::BindArchive() {
  TAbUnZipper::BindArchive();
  Archive()->ExtractHandler = [this](TObject* Sender, TAbZipItem* Item, const std::string& NewName) {
    Handle(*static_cast<TAbZipArchive*>(Sender), *Item, NewName);
  };
}

uint8_t TKunzipUnZipper::ArchivePercent(uint64_t Done) const {
  if (FTotalBytes == 0) return 0;
  return static_cast<uint8_t>(std::min<uint64_t>(100, Done * 100 / FTotalBytes));
}

void TKunzipUnZipper::StartEntry(TAbArchiveItem& Item) {
  tEntryBytes = static_cast<uint64_t>(std::max<int64_t>(0, Item.CompressedSize()));
  if (FParallel || !FBar.Shows()) return;
  FBar.SetArchive(ArchivePercent(FDoneBytes));
  FBar.SetEntry(Shown(Item, FOptions.Names()), 0);
}

void TKunzipUnZipper::EntryProgress(TAbArchiveItem& Item, uint8_t Percent) {
  if (FParallel || !FBar.Shows()) return;
  FBar.SetArchive(ArchivePercent(FDoneBytes + tEntryBytes * Percent / 100));
  FBar.SetEntry(Shown(Item, FOptions.Names()), Percent);
}

void TKunzipUnZipper::ShowDone(TAbArchiveItem& Item, uint64_t Bytes) {
  FShownBytes += Bytes;
  if (!FBar.Shows()) return;
  FBar.SetEntry(Shown(Item, FOptions.Names()), 100);
  FBar.SetArchive(ArchivePercent(FShownBytes));
}

// In a parallel run the bar is the printing thread's: it clears it before each entry's
// messages come out. A worker that happens to have printed last must not clear it while
// it shows another entry's progress, or that thread would take it for gone.
void TKunzipUnZipper::ClearBar() {
  if (!FParallel) FBar.Clear();
}

const char* TKunzipUnZipper::TextMark(const TAbZipItem& Item) const {
  if (FOptions.textConversion != 1) return "";
  return IsMarkedText(Item) ? "[text]  " : "[binary]";
}

int TKunzipUnZipper::EntryNumber(const TAbZipItem& Item) {
  TAbZipArchive& a = *Archive();
  for (int32_t i = 0; i < a.ItemCount(); ++i) {
    const TAbZipItem& other = *a.ItemAt(i);
    if (&other == &Item || (other.LocalHeaderPosition() == Item.LocalHeaderPosition() &&
                            other.StoredName() == Item.StoredName()))
      return i + 1;
  }
  return 0;
}

void TKunzipUnZipper::RaiseStatus(int Status) {
  // The highest status wins, whichever thread comes first.
  for (int s = FStatus; s < Status && !FStatus.compare_exchange_weak(s, Status);) {
  }
}

void TKunzipUnZipper::KeptUnasked() {
  Declined();
  RaiseStatus(kWarning);
}

void TKunzipUnZipper::Handle(TAbZipArchive& A, TAbZipItem& Item, const std::string& NewName) {
  tDeclined = false;
  std::string renamed;
  struct TRenamedScope {
    explicit TRenamedScope(std::string& Name) { tRenamed = &Name; }
    ~TRenamedScope() { tRenamed = nullptr; }
  } scope(renamed);
  try {
    Process(A, Item, NewName);
  } catch (const std::exception& e) {
    FDoneBytes += tEntryBytes;
    ++FFailures;
    ClearBar();
    std::fflush(stdout);
    Fail(A, Item, e);
    throw;  // the archive reports it as the item's failure and goes on
  }
  FDoneBytes += tEntryBytes;
  if (tDeclined) return;
  ++FSucceeded;
  Report(A, Item, NewName);
}

// Says why an entry failed: UnZip's line where UnZip has one (on standard output when
// testing, as UnZip's test lines are), then kunzip's own with the engine's reason.
void TKunzipUnZipper::Fail(TAbZipArchive& A, TAbZipItem& Item, const std::exception& E) {
  std::FILE* const lines = FOptions.mode == Mode::Test ? stdout : stderr;
  const std::string name = Shown(Item, FOptions.Names());
  if (dynamic_cast<const EAbZipInvalidPassword*>(&E)) {
    // UnZip tells a password it could not get from a wrong one.
    if (!FOptions.password && !StdinIsTerminal()) {
      RaiseStatus(kNoPassword);
      Say(lines, "   skipping: %-22s  unable to get password\n", name.c_str());
    } else {
      ++FPasswordFailures;
      Say(lines, "   skipping: %-22s  incorrect password\n", name.c_str());
    }
    return;
  }
  const bool pastEnd = FArchiveSize > 0 && Item.LocalHeaderPosition() >= FArchiveSize;
  RaiseStatus(pastEnd ? kBadArchive : EntryStatus(E));
  if (dynamic_cast<const EAbZipOverlap*>(&E)) {
    FOverlaps = true;
    Say(lines, "error: invalid zip file with overlapped components (possible zip bomb)\n");
  } else if (pastEnd || dynamic_cast<const EAbZipInvalid*>(&E)) {
    // UnZip counts entries from 1 and names the block it failed to seek to.
    Say(lines, "file #%d:  bad zipfile offset (%s):  %lld\n", EntryNumber(Item),
        pastEnd ? "lseek" : "local header sig",
        static_cast<long long>(pastEnd ? Item.LocalHeaderPosition() & ~int64_t{8191}
                                       : Item.LocalHeaderPosition()));
  } else if (FOptions.mode == Mode::Test) {
    const auto* crc = dynamic_cast<const EAbZipBadCRC*>(&E);
    const auto computed = crc && !dynamic_cast<const EAbZipBadAuthentication*>(&E)
                              ? ComputedCrc(A, Item)
                              : std::optional<uint32_t>();
    if (computed)
      Say(stdout, "    testing: %-22s   bad CRC %08x  (should be %08x)\n", name.c_str(), unsigned{*computed},
          unsigned{Item.Crc()});
    else
      Say(stdout, "    testing: %-22s   error\n", name.c_str());
  }
  // UnZip's line comes first, also when standard output is a file.
  std::fflush(stdout);
  std::string reason = ShownMessage(E.what());
  if (const auto* create = dynamic_cast<const EFCreateError*>(&E); create && create->SystemError != 0)
    reason += ": " + SystemReason(create->SystemError);
  Say(stderr, "kunzip: %s: %s\n", name.c_str(), reason.c_str());
}

void TKunzipUnZipper::Process(TAbZipArchive& A, TAbZipItem& Item, const std::string& NewName) {
  switch (FOptions.mode) {
    case Mode::Test:
      TestItem(A, Item);
      return;
    case Mode::Console:
      if (!FOptions.quiet) {
        // UnZip's header of each entry, padded as it pads it.
        FBar.Clear();
        std::printf("%s: %-22s  %s\n", Verb(Item), Shown(Item, FOptions.Names()).c_str(), TextMark(Item));
      }
      [[fallthrough]];
    case Mode::Pipe:
      std::fflush(stdout);
      PipeItem(A, Item, ConvertsText(Item, RestoreSettings()));
      return;
    default:
      if (NewName.empty()) throw EEmptyName();
      ExtractToFile(&A, &Item, NewName);
  }
}

void TKunzipUnZipper::Report(const TAbZipArchive& A, const TAbZipItem& Item, const std::string& NewName) {
  if (FOptions.mode == Mode::Pipe) return;
  if (FOptions.mode == Mode::Console) {
    // The line that ends the entry's bytes.
    if (!FOptions.quiet) std::printf("\n");
    std::fflush(stdout);
    return;
  }
  if (FOptions.quiet) return;
  ClearBar();
  if (FOptions.mode == Mode::Test) {
    Say(stdout, "    testing: %-22s   OK\n", Shown(Item, FOptions.Names()).c_str());
  } else {
    std::string shown = FOptions.junkPaths ? NamePart(EnginePath(NewName)) : NewName;
    if (!A.BaseDirectory().empty()) shown = A.BaseDirectory() + "\\" + shown;
    if (tRenamed && !tRenamed->empty()) shown = *tRenamed;
    const std::string path = ShownPath(shown);
    const bool link = Item.IsSymbolicLink() && plat::KeepsUnixMetadata();
    const auto target = link ? plat::ReadSymbolicLink(shown) : std::nullopt;
    // UnZip's lines, padded as it pads them; it makes links last, and says so again then.
    if (!Item.StoredName().empty() && Item.StoredName().back() == '/') {
      Say(stdout, "   creating: %s\n", path.c_str());
    } else if (target) {
      const std::string to = kunzip::Shown(*target);
      Say(stdout, "    linking: %-22s  -> %s \n", path.c_str(), to.c_str());
      const std::lock_guard<std::mutex> lock(FLinksLock);
      FLinks.emplace_back(Item.LocalHeaderPosition(),
                          path + std::string(path.size() < 22 ? 22 - path.size() : 0, ' ') + " -> " + to);
    } else {
      Say(stdout, "%s: %-22s  %s\n", Verb(Item), path.c_str(), TextMark(Item));
    }
  }
  std::fflush(stdout);
}

void TKunzipUnZipper::FinishLinks() {
  if (FLinks.empty()) return;
  std::sort(FLinks.begin(), FLinks.end());
  std::printf("finishing deferred symbolic links:\n");
  for (const auto& link : FLinks) std::printf("  %s\n", link.second.c_str());
  FLinks.clear();
  std::fflush(stdout);
}

}  // namespace kunzip
