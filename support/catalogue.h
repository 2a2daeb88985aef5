#pragma once
// The message catalogues: "STR0" resources of UTF-16 texts found by id, read by
// TAbStringResource. Two instances live for the whole run.
//
// Resource layout (little-endian):
//   0   "STR0"
//   4   uint32 Count
//   8   Count entries of { int32 Id; uint32 Offset; uint32 Length }, ascending Id;
//       Offset counts bytes from the start of the resource, Length UTF-16 units
//   ... the texts, UTF-16LE, no terminators

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/object.h"

class TAbStringResource : public TObject {
 public:
  struct Entry {
    int32_t Id;
    uint32_t Offset;
    uint32_t Length;
  };

  // Instance is the module handle of the framework; the program has one module, so it
  // is only carried. ResourceName may be null.
  TAbStringResource(intptr_t Instance, const char* ResourceName);
  ~TAbStringResource() override;

  // Raises EQorStringResourceError when the resource is missing, cannot be loaded or
  // locked, or is not a well-formed "STR0" catalogue.
  void SelectResource(intptr_t Instance, const char* ResourceName);
  // The text of Id in the ANSI code page; empty when the catalogue has no such id.
  std::string GetString(int32_t Id);
  // The text cut by whole UTF-16 units until its 8-bit form is shorter than Size, then
  // zero-terminated. Buffer holds Size bytes; Size below 1 leaves it untouched.
  char* GetStringBuf(int32_t Id, char* Buffer, int32_t Size);

  // Binary search of the entry table; only while the data is locked.
  std::optional<Entry> FindEntry(int32_t Id) const;
  void LockData();
  void UnlockData();
  void ReleaseResource();

  // The locked data: set during one lookup, null between lookups.
  const uint8_t* Data() const { return FData; }

 private:
  std::span<const uint8_t> FResource;  // the loaded resource; data() null when none
  const uint8_t* FData = nullptr;
  // One lookup at a time: FData is set and cleared around each, and every engine
  // exception takes its text here, on whichever thread extracts.
  std::mutex FLookup;
};

// Created at start-up, ManagerCatalogue first; freed at exit in reverse order, with
// MessageCatalogue set to null before it is freed.
extern TAbStringResource* ManagerCatalogue;
extern TAbStringResource* MessageCatalogue;

// Resource names.
inline constexpr const char* kEngineCatalogueName = "AB_STRINGS_ENGLISH";
inline constexpr const char* kManagerCatalogueName = "ABSRMGR_STRINGS";

// Builds "STR0" bytes from (id, text) rows; texts are UTF-8 in the source tables.
// The entries come out sorted by id; a repeated id raises std::invalid_argument.
struct CatalogueRow {
  int32_t Id;
  const char* Text;
};
std::vector<uint8_t> BuildCatalogue(std::span<const CatalogueRow> Rows);
