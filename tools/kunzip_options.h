#pragma once
// The command line of kunzip, in the manner of Info-ZIP UnZip:
//   kunzip [-l | -t] [-o | -n] [-j] [-q] [-O CHARSET] [-P PASSWORD] [-d DIR] ARCHIVE [MASK ...]

#include <optional>
#include <string>
#include <vector>

namespace kunzip {

enum class Mode { Extract, List, Test, Help, Version };
enum class Overwrite { Ask, Always, Never };

struct Options {
  Mode mode = Mode::Extract;
  Overwrite overwrite = Overwrite::Ask;
  bool junkPaths = false;
  bool quiet = false;
  std::optional<std::string> password;
  int nameCodePage = 0;   // -O: the code page of names with no UTF-8 mark; 0 the system's
  std::string directory;  // empty: the current folder
  int jobs = 0;           // --jobs: worker threads for extraction; 0 the processors available
  std::string archive;
  std::vector<std::string> masks;  // empty: every entry
};

// Parses argv[1..]; on a usage error returns nullopt and sets error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace kunzip
