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

  void SelectResource(intptr_t Instance, const char* ResourceName);
  std::string GetString(int32_t Id);
  char* GetStringBuf(int32_t Id, char* Buffer, int32_t Size);

  // Valid only while the data is locked.
  const Entry* FindEntry(int32_t Id) const;
  void LockData();
  void UnlockData();
  void ReleaseResource();

private:
  const std::span<const uint8_t>* FResource = nullptr;  // the loaded resource, or none
  const uint8_t* FData = nullptr;                       // set during one lookup
  std::span<const uint8_t> FLoaded;
};

// Created at start-up, ManagerCatalogue first; freed at exit in reverse order.
extern TAbStringResource* ManagerCatalogue;
extern TAbStringResource* MessageCatalogue;

// Resource names.
inline constexpr const char* kEngineCatalogueName = "AB_STRINGS_ENGLISH";
inline constexpr const char* kManagerCatalogueName = "ABSRMGR_STRINGS";

// Builds "STR0" bytes from (id, text) rows; texts are UTF-8 in the source tables.
struct CatalogueRow {
  int32_t Id;
  const char* Text;
};
std::vector<uint8_t> BuildCatalogue(std::span<const CatalogueRow> Rows);
