#pragma once
// Helpers of the reliability tests: a small zip writer whose records the tests can
// damage field by field, a run of the unzipper component that records what failed
// and how, and a listing of every file a run left behind.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/events.h"

class TAbUnZipper;

namespace reliability {

using Bytes = std::vector<uint8_t>;

struct Entry {
  Entry(std::string N, std::string D, uint16_t M = 0, std::string P = {})
      : Name(std::move(N)), Data(std::move(D)), Method(M), Packed(std::move(P)) {}
  std::string Name;
  std::string Data;  // stored as it is (method 0) unless Method says otherwise
  uint16_t Method = 0;
  std::string Packed;  // the compressed bytes when Method is not 0
};

// Where the records of one entry and of the archive lie in the image.
struct EntryPlace {
  size_t Local = 0;      // local header
  size_t Data = 0;       // first byte of the entry's data
  size_t Directory = 0;  // central directory record
};

struct ZipImage {
  Bytes Image;
  std::vector<EntryPlace> Places;
  size_t DirectoryStart = 0;
  size_t End = 0;  // end of central directory record
};

// A single-disk archive: local header and data of each entry, the central directory
// and the end record, every size and CRC-32 true.
ZipImage BuildZip(const std::vector<Entry>& Entries);

void Put16(Bytes& B, size_t At, uint16_t V);
void Put32(Bytes& B, size_t At, uint32_t V);

// One failure that reached OnProcessItemFailure, with the exception in flight.
struct ItemFailure {
  std::string Name;
  TAbErrorClass Class = ecOther;
  int32_t Code = 0;
  std::string Kind;  // the exception's class, e.g. "EAbZipTruncated"
  std::string Text;
};

struct Outcome {
  std::string LoadKind;  // empty when the archive loaded
  int32_t LoadCode = -1;
  std::string LoadText;
  int32_t Items = 0;
  std::vector<ItemFailure> Failures;
};

// The class name of the exception in flight, most derived of the ones the engine
// raises; "other" for anything else.
std::string KindOfCurrent();

// Records every item failure of Z's extractions into O.Failures.
void RecordFailures(TAbUnZipper& Z, Outcome& O);

// Loads Archive with TAbUnZipper into Base and runs ExtractMatching("*.*").
Outcome Unzip(const std::string& Archive, const std::string& Base, TAbExtractOptions Options);

// Every file and folder below Root, as relative paths with '/', sorted; folders end
// in '/'. A folder that cannot be walked adds kUnreadable.
inline constexpr const char* kUnreadable = "<cannot be walked>";
std::vector<std::string> Tree(const std::string& Root);
// The file's bytes as text.
std::string Text(const std::string& Path);
// True when a name of the engine's temporary output files is anywhere below Root.
bool HasTemporaries(const std::string& Root);

}  // namespace reliability
