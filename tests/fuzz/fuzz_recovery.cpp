// Recovery from local headers on arbitrary bytes: the input loses everything from its
// first directory record on, so the load has no directory to read and walks the local
// headers (recovery on, as kunzip has it), then every entry found is extracted to memory.
// Hostile walks (overlapping entries, descriptors searched through large stored data)
// must stay bounded; anything but an engine or stream error is a finding.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/streams.h"
#include "support/exceptions.h"
#include "unzip/item_reader.h"
#include "zip/zip_archive.h"

namespace {

constexpr int32_t kMaxOutput = 4 << 20;

std::string InputPath() {
  const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : plat::TempFolder();
  return folder + "/kv-fuzz-recovery-" + std::to_string(getpid()) + ".zip";
}

// Where the first directory record's signature stands; the whole input where none does.
size_t DirectoryStart(const uint8_t* Data, size_t Size) {
  static constexpr uint8_t kSignature[] = {'P', 'K', 1, 2};
  const uint8_t* at = std::search(Data, Data + Size, kSignature, kSignature + 4);
  return static_cast<size_t>(at - Data);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetMessageBoxHook([](const std::string&, const std::string&, unsigned) { return 0; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = InputPath();
  size = DirectoryStart(data, size);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) __builtin_trap();
    if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
  }
  try {
    TAbZipArchive archive(path, fmOpenRead | fmShareDenyNone);
    archive.OnRequestLastDisk = [](TObject*, bool& abort) { abort = true; };
    archive.OnRequestNthDisk = [](TObject*, uint8_t, bool& abort) { abort = true; };
    archive.SetRecoverEntries(true);
    archive.SetPassword("secret");
    archive.SetPasswordRetries(1);
    try {
      archive.LoadItems();
    } catch (const EAbException&) {
    } catch (const EStreamError&) {
    }
    for (int32_t i = 0; i < archive.ItemCount(); ++i) {
      if (archive.State() == stUnusable) break;
      const TAbZipItem& item = *archive.ItemAt(i);
      if (item.UncompressedSize() < 0 || item.UncompressedSize() > kMaxOutput) continue;
      try {
        TAbItemReader reader(archive, item);
        reader.SeekData();
        if (reader.UncompressedSize() < 0 || reader.UncompressedSize() > kMaxOutput) continue;
        TMemoryStream out;
        reader.Decompress(out);
      } catch (const EAbException&) {
      } catch (const EStreamError&) {
      }
    }
  } catch (const EAbException&) {
  } catch (const EStreamError&) {
  }
  return 0;
}
