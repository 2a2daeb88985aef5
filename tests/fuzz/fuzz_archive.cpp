// A whole archive from arbitrary bytes: loaded as the unzipper loads it, then every
// entry extracted to memory. Damaged input must end in an engine or stream error;
// anything else (a crash, an overread, a hang, another exception) is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/streams.h"
#include "support/exceptions.h"
#include "unzip/item_reader.h"
#include "zip/zip_archive.h"

namespace {

// Entries that claim more output than this are skipped, so one input stays small.
constexpr int32_t kMaxOutput = 4 << 20;
// A spanned set keeps asking for disks under the one file name; a user gives up
// after a few.
constexpr int kMaxDiskRequests = 4;

std::string InputPath() {
  // The archive classes open files by name: a file in memory-backed /dev/shm when
  // there is one, per process so that parallel workers do not meet.
  const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : plat::TempFolder();
  return folder + "/kv-fuzz-archive-" + std::to_string(getpid()) + ".zip";
}

// The extraction handler's work on a TMemoryStream instead of a file: local header,
// decoder, engine, CRC-32.
void ExtractToMemory(TAbZipArchive& Archive, TAbZipItem& Item) {
  if (Item.UncompressedSize() < 0 || Item.UncompressedSize() > kMaxOutput) return;
  TAbItemReader reader(Archive, Item);
  reader.SeekData();
  // The local header's size may be the one the data are read by.
  if (reader.UncompressedSize() < 0 || reader.UncompressedSize() > kMaxOutput) return;
  TMemoryStream out;
  reader.Decompress(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Disk prompts must never wait for a user.
  plat::SetMessageBoxHook([](const std::string&, const std::string&, unsigned) { return 0; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = InputPath();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) __builtin_trap();
    if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
  }
  try {
    TAbZipArchive archive(path, fmOpenRead | fmShareDenyNone);
    int requests = 0;
    archive.OnRequestLastDisk = [&](TObject*, bool& abort) { abort = ++requests > kMaxDiskRequests; };
    archive.OnRequestNthDisk = [&](TObject*, uint8_t, bool& abort) { abort = ++requests > kMaxDiskRequests; };
    archive.SetPassword("secret");  // the password of the encrypted test fixtures
    archive.SetPasswordRetries(1);
    try {
      archive.LoadItems();
    } catch (const EAbException&) {
    } catch (const EStreamError&) {
    }
    // A failed load keeps the records read so far; they are extracted all the same.
    for (int32_t i = 0; i < archive.ItemCount(); ++i) {
      if (archive.State() == stUnusable) break;
      try {
        ExtractToMemory(archive, *archive.ItemAt(i));
      } catch (const EAbException&) {
      } catch (const EStreamError&) {
      }
    }
  } catch (const EAbException&) {
  } catch (const EStreamError&) {
  }
  return 0;
}
