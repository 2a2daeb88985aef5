#pragma once
// Opening archives in the zip tests, and recording what they report.

#include <memory>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "tests/common/testing.h"
#include "tests/zip/zip_builder.h"
#include "zip/zip_archive.h"

namespace kvtest {

// Mode the component opens archives with: read, others may read and write.
constexpr uint16_t kArchiveMode = fmOpenRead | fmShareDenyNone;

inline std::unique_ptr<TAbZipArchive> OpenZip(const std::string& path) {
  return std::make_unique<TAbZipArchive>(path, kArchiveMode);
}

// Writes bytes to Dir/name and returns the path.
inline std::string WriteZip(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir / name;
  WriteFile(path, bytes);
  return path;
}

// Progress values the archive reported, and prompts in the order they came.
struct TLoadLog {
  std::vector<int> Progress;
  std::vector<std::string> Prompts;

  void Attach(TAbZipArchive& archive) {
    archive.OnArchiveProgress = [this](TObject*, uint8_t p, bool&) { Progress.push_back(p); };
    archive.OnRequestLastDisk = [this](TObject*, bool&) { Prompts.push_back("last"); };
    archive.OnRequestNthDisk = [this](TObject*, uint8_t n, bool&) { Prompts.push_back(std::to_string(n)); };
  }
};

}  // namespace kvtest
