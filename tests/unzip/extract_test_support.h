#pragma once
// An archive opened for extraction into a fresh folder, with ExtractItemToFile as its
// extraction handler, as the component installs it.

#include <memory>
#include <string>
#include <vector>

#include "tests/zip/zip_test_support.h"
#include "unzip/extract_item.h"

namespace kvtest {

struct TExtraction {
  TempDir Source;  // holds the archive when it is built from bytes
  TempDir Out;     // the base directory
  std::unique_ptr<TAbZipArchive> Archive;
  std::vector<std::string> Failures;  // "name:code" of each reported item failure

  explicit TExtraction(const std::string& path) { Open(path); }
  TExtraction(const std::vector<TestEntry>& entries) { Open(WriteZip(Source, "t.zip", BuildZip(entries))); }

  void Open(const std::string& path) {
    Archive = OpenZip(path);
    Archive->LoadItems();
    Archive->SetBaseDirectory(Out.Path());
    Archive->SetExtractOptions({eoCreateDirs, eoRestorePath});
    Archive->ExtractHandler = [](TObject* sender, TAbZipItem* item, const std::string& name) {
      ExtractItemToFile(*static_cast<TAbZipArchive*>(sender), *item, name);
    };
    Archive->OnProcessItemFailure = [this](TObject*, TAbArchiveItem* item, TAbProcessType, TAbErrorClass,
                                           int32_t code) {
      Failures.push_back(item->StoredName() + ":" + std::to_string(code));
    };
  }

  // Extracts the item at Index to its stored name, or to Name.
  void Extract(int32_t Index, const std::string& Name = {}) {
    TAbZipItem& item = *Archive->ItemAt(Index);
    ExtractItemToFile(*Archive, item, Name.empty() ? item.StoredName() : Name);
  }
};

}  // namespace kvtest
