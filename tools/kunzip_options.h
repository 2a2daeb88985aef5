#pragma once
// The command line of kunzip, in the manner of Info-ZIP UnZip:
//   kunzip [-l | -v | -t | -p | -c | -z | -Z1] [-o | -n] [-u | -f] [-j] [-C] [-q]
//          [-O CHARSET] [-P PASSWORD] [-d DIR] ARCHIVE [MASK ...] [-x XMASK ...]

#include <optional>
#include <string>
#include <vector>

#include "kunzip_names.h"
#include "kunzip_zipinfo.h"

namespace kunzip {

enum class Mode {
  Extract,
  List,       // -l: length, date, time, name
  Verbose,    // -v: with the method, sizes, ratio and CRC-32
  Test,       // -t
  Pipe,       // -p: the entries' bytes to standard output, nothing else there
  Console,    // -c: the same, each under its name
  Names,      // -Z1: the names alone
  ZipInfo,    // -Z with zipinfo's other listings
  Comment,    // -z: the archive's comment
  Timestamp,  // -T: the archive's time set to its newest entry's, nothing else
  Help,
  Version
};
enum class Overwrite { Ask, Always, Never };
// -u extracts files that are missing or older than their entries, -f only the older.
enum class Refresh { All, Update, Freshen };

struct Options {
  Mode mode = Mode::Extract;
  Overwrite overwrite = Overwrite::Ask;
  Refresh refresh = Refresh::All;
  bool junkPaths = false;
  bool quiet = false;
  int quietness = 0;           // -q counts; a cancelled -q takes one off
  bool ignoreCase = false;     // -C: masks match either case
  bool timestamp = false;      // -T
  bool withinFolders = false;  // -W: '*' and '?' stop at '/', "**" does not
  int textConversion = 0;      // -a: entries marked text; -aa: every entry
  int lowerCase = 0;           // -L: names from upper-case-only systems; -LL: every name
  int unicode = 0;             // -U: names of Unicode Path fields escaped; -UU: the fields ignored
  int times = 2;               // 2 every time restored; -D none for folders (1); -DD none (0)
  bool owner = false;          // -X: the uid and gid of the extra fields
  bool specialBits = false;    // -K: setuid, setgid and sticky kept
  bool pager = false;          // -M: standard output through a pager when it is a terminal
  std::optional<std::string> password;
  int nameCodePage = 0;    // -O: the code page of names with no UTF-8 mark; 0 the system's
  std::string directory;   // empty: the current folder
  int jobs = 0;            // --jobs: worker threads for extraction; 0 the processors available
  ZipInfoOptions zipinfo;  // -Z
  std::string archive;
  std::vector<std::string> masks;       // empty: every entry
  std::vector<std::string> exclusions;  // -x: entries left out

  NameRules Names() const { return {lowerCase, unicode}; }
};

// Parses argv[1..]; on a usage error returns nullopt and sets error. No arguments at
// all ask for the usage.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The options of the environment variable UNZIP (else UNZIPOPT), split at blanks,
// before the command line's, as UnZip reads them; none for -Z or an empty command line.
// A -Z there sets error: it must come first.
std::vector<std::string> WithEnvironmentOptions(std::vector<std::string> args, std::string& error);

extern const char* const kUsage;

}  // namespace kunzip
