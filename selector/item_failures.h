#pragma once
// Collects the entries of one extraction that failed, so that an install can say
// which ones did not unpack instead of recording a language that is incomplete.

#include <cstdint>
#include <string>
#include <vector>

#include "support/exceptions.h"

class TItemFailureLog {
 public:
  // The first ten failures are named in the report; the rest are counted.
  static constexpr size_t kNamed = 10;

  void Clear() { FEntries.clear(); }
  bool Empty() const { return FEntries.empty(); }
  size_t Count() const { return FEntries.size(); }
  // Detail is the failure's own text, shown for engine errors where it is given.
  void Add(const std::string& EntryName, TAbErrorClass ErrorClass, int32_t ErrorCode,
           const std::string& Detail = "");

  // The text of the error box for Archive, which had these failures.
  std::string Report(const std::string& Archive) const;

  // What an error class and code mean, in words.
  static std::string Reason(TAbErrorClass ErrorClass, int32_t ErrorCode, const std::string& Detail = "");

 private:
  struct Entry {
    std::string Name;
    TAbErrorClass ErrorClass;
    int32_t ErrorCode;
    std::string Detail;
  };
  std::vector<Entry> FEntries;
};
