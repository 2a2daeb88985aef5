// A whole archive from arbitrary bytes, extracted to files by the unzipper component
// into a folder of its own: whatever the names and records say, nothing may appear
// outside that folder and no temporary file may stay behind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "component/unzipper.h"
#include "platform/messagebox.h"
#include "support/exceptions.h"
#include "zip/zip_item.h"

namespace {

namespace fs = std::filesystem;

// Larger entries are declined, so one input stays small.
constexpr int32_t kMaxOutput = 1 << 20;
constexpr int kMaxDiskRequests = 4;

struct Sandbox {
  fs::path Root;
  fs::path Base;
  fs::path Input;
  Sandbox() {
    const fs::path top = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    Root = top / ("kv-fuzz-extract-" + std::to_string(getpid()));
    // Three folders between the two, so that a name that climbs out of Base lands
    // where the check below sees it.
    Base = Root / "a" / "b" / "c" / "base";
    Input = top / ("kv-fuzz-extract-" + std::to_string(getpid()) + ".zip");
  }
};

const Sandbox& Box() {
  static const Sandbox box;
  return box;
}

// Anything below Root but outside Base, or a temporary output file anywhere.
bool Escaped() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Box().Root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    const bool between = Box().Base.native().starts_with(p.native() + "/");
    if (!between && p != Box().Base && !p.native().starts_with(Box().Base.native() + "/")) return true;
    const std::string leaf = p.filename().native();
    if (leaf.starts_with("kvx") && leaf.ends_with(".tmp")) return true;
  }
  return false;
}

// The sizes of the local header at Position of the archive's Size bytes, which the
// data may be read by, stay within kMaxOutput too; a header that is not there fails
// its entry anyway.
bool LocalSizesFit(const uint8_t* Archive, size_t Size, int64_t Position) {
  if (Position < 0 || static_cast<uint64_t>(Position) + 30 > Size) return true;
  const uint8_t* h = Archive + Position;
  const auto le32 = [](const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  return le32(h + 18) <= uint32_t{kMaxOutput} && le32(h + 22) <= uint32_t{kMaxOutput};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetMessageBoxHook([](const std::string&, const std::string&, unsigned) { return 0; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Sandbox& box = Box();
  std::error_code ec;
  fs::remove_all(box.Root, ec);
  fs::create_directories(box.Base);
  {
    std::FILE* f = std::fopen(box.Input.c_str(), "wb");
    if (!f) __builtin_trap();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) __builtin_trap();
    std::fclose(f);
  }
  // The first byte picks the options: paths restored or not, folders made or not.
  TAbExtractOptions options;
  if (data[0] & 1) options.Include(eoRestorePath);
  if (data[0] & 2) options.Include(eoCreateDirs);
  try {
    TAbUnZipper z(nullptr);
    z.SetExtractOptions(options);
    z.SetBaseDirectory(box.Base.string());
    z.SetPassword("secret");
    z.SetPasswordRetries(1);
    int requests = 0;
    z.SetOnRequestLastDisk([&](TObject*, bool& abort) { abort = ++requests > kMaxDiskRequests; });
    z.SetOnRequestNthDisk([&](TObject*, uint8_t, bool& abort) { abort = ++requests > kMaxDiskRequests; });
    z.OnConfirmProcessItem = [&](TObject*, TAbArchiveItem* item, TAbProcessType, bool& confirm) {
      // A stored name like the engine's temporary files could not be told from one
      // left behind.
      const auto* zipItem = dynamic_cast<const TAbZipItem*>(item);
      confirm = item->UncompressedSize() >= 0 && item->UncompressedSize() <= kMaxOutput &&
                item->CompressedSize() >= 0 && item->CompressedSize() <= kMaxOutput &&
                item->StoredName().find("kvx") == std::string::npos &&
                (!zipItem || LocalSizesFit(data + 1, size - 1, zipItem->LocalHeaderPosition()));
    };
    z.SetFileName(box.Input.string());
    z.ExtractMatching("*.*");
  } catch (const EAbException&) {
  } catch (const EStreamError&) {
  } catch (const EInOutError&) {
  }
  if (Escaped()) __builtin_trap();
  return 0;
}
