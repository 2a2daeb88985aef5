#include "kunzip_options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/text.h"
#include "zip/zip_names.h"

namespace kunzip {

const char* const kUsage =
    "Usage: kunzip [-l | -v | -t | -p | -c | -z | -Z1] [-o | -n] [-u | -f] [-j] [-C] [-q]\n"
    "              [-a[a] | -b] [-L[L]] [-U[U]] [-D[D]] [-X] [-K] [-M] [-O CHARSET]\n"
    "              [-P PASSWORD] [-d DIR] ARCHIVE [MASK ...] [-x XMASK ...]\n"
    "  (none)       extract the entries below the current folder or DIR\n"
    "  -l           list entries: length, date, time, name\n"
    "  -v           list verbosely: length, method, size, ratio, date, time, CRC-32, name;\n"
    "               alone, the version\n"
    "  -t           test entries: decompress and check CRC-32, write nothing\n"
    "  -p           extract to standard output, which gets nothing but the entries' bytes\n"
    "  -c           extract to standard output, each entry under a line with its name\n"
    "  -z           show the archive's comment\n"
    "  -Z1          list the names alone, one a line\n"
    "  -Z [-2 | -s | -m | -l | -v] [-h] [-t] [-T] [-z]   first: zipinfo's listings: -2 the\n"
    "               names, -s one line an entry (the default), -m with the ratio, -l with\n"
    "               the compressed size, -v every field of each record; -h the header,\n"
    "               -t the totals, -T decimal times, -z the comment (-1 as -Z1, -M through\n"
    "               the pager)\n"
    "  -d DIR       extract below DIR (made when missing); default the current folder\n"
    "  -j           junk paths: write every entry straight into DIR\n"
    "  -o           overwrite existing files without asking\n"
    "  -n           never overwrite existing files\n"
    "  -u           update: extract files that are missing or older than their entries\n"
    "  -f           freshen: extract only files that exist and are older than their entries\n"
    "  -x XMASK ... after the archive's name: leave out the entries these masks match\n"
    "  -C           masks match either case (of ASCII letters)\n"
    "  -W           in masks '*' and '?' stop at '/', and \"**\" crosses it\n"
    "  -P PASSWORD  password of encrypted entries\n"
    "  -O CHARSET   code page of names not marked UTF-8: CP437, CP850, CP866, CP1251,\n"
    "               CP1252, CP932, CP936, CP949, CP950, UTF-8 (default: as stored\n"
    "               natively; on Windows UTF-8 from Unix where the bytes are UTF-8, else\n"
    "               the ANSI code page)\n"
    "  -q           quiet: no archive line, no listing of entries, no progress bar\n"
    "  -T           only set the archive's time to its newest entry's\n"
    "  -a           text: line ends of the entries marked text made the system's (LF,\n"
    "               on Windows CR LF; natively ^Z dropped); -aa of every entry\n"
    "  -b           binary: no text conversion (cancels -a)\n"
    "  -L           lower-case names made on upper-case-only systems (MS-DOS, VMS, ...);\n"
    "               -LL every name\n"
    "  -U           a Unicode Path field's name with its non-ASCII as #Uxxxx (#Lxxxxxx);\n"
    "               -UU the field ignored, the name as stored\n"
    "  -D           no times for folders; -DD for nothing (files get the current time)\n"
    "  -X           owner and group from the extra fields (as root; not on Windows)\n"
    "  -K           keep setuid, setgid and sticky: setuid and setgid only where the\n"
    "               owner is the archive's (not on Windows)\n"
    "  -M           through $PAGER (else more) when standard output is a terminal\n"
    "  -V           keep version numbers such as ;1 (kunzip keeps names as stored)\n"
    "  --jobs N     extract or test on N threads (default: the processors available, at\n"
    "               most 8; 1 where a question may be asked on the terminal, or for a\n"
    "               spanned set); one large entry is decoded on all of them (bzip2's\n"
    "               blocks; deflate from 16 MiB, taken alone from 3 jobs on)\n"
    "  -h, --help   this text; --version the version\n"
    "Options in the environment variable UNZIP (else UNZIPOPT) come before the others;\n"
    "a '-' before an option's letter cancels it (--q, -t--q), a lone '-' is no option.\n"
    "MASKs match whole names: * any characters, / too; ? one character; [a-z] one of a\n"
    "class, [!a-z] or [^a-z] one not in it; \\ takes the next character as itself.\n"
    "Without -o or -n, kunzip asks before overwriting on a terminal and keeps the file\n"
    "off one. Exit status: 0 all well; 1 some entries not extracted (warnings);\n"
    "2 damaged entry data (a bad CRC-32); 3 a damaged archive directory or an entry\n"
    "past its end; 5 no password off a terminal; 9 archive not found or no zip archive;\n"
    "10 bad command line; 11 nothing matched; 12 entries that overlap (a zip bomb);\n"
    "50 a write failed (disk full); 51 the archive ends inside an entry; 80 interrupted\n"
    "or quit at a prompt; 81 unsupported method; 82 wrong password for every encrypted\n"
    "entry. See man kunzip.\n";

namespace {

bool SetMode(Options& o, char c) {
  switch (c) {
    case 'l':
      // -v with -l, in either order, is the verbose listing.
      if (o.mode != Mode::Verbose) o.mode = Mode::List;
      return true;
    case 'v':
      o.mode = Mode::Verbose;
      return true;
    case 't':
      o.mode = Mode::Test;
      return true;
    case 'p':
      o.mode = Mode::Pipe;
      return true;
    case 'c':
      o.mode = Mode::Console;
      return true;
    case 'z':
      o.mode = Mode::Comment;
      return true;
    default:
      return false;
  }
}

bool SetFlag(Options& o, char c) {
  switch (c) {
    case 'o':
      o.overwrite = Overwrite::Always;
      return true;
    case 'n':
      o.overwrite = Overwrite::Never;
      return true;
    case 'u':
      o.refresh = Refresh::Update;
      return true;
    case 'f':
      o.refresh = Refresh::Freshen;
      return true;
    case 'j':
      o.junkPaths = true;
      return true;
    case 'q':
      o.quiet = ++o.quietness > 0;
      return true;
    case 'C':
      o.ignoreCase = true;
      return true;
    case 'T':
      o.timestamp = true;
      return true;
    case 'W':
      o.withinFolders = true;
      return true;
    // Repeated, each goes one step further, as in UnZip.
    case 'a':
      o.textConversion = std::min(2, o.textConversion + 1);
      return true;
    case 'b':  // binary: no conversion, which -b after -a restores
      o.textConversion = 0;
      return true;
    case 'L':
      o.lowerCase = std::min(2, o.lowerCase + 1);
      return true;
    case 'U':
      o.unicode = std::min(2, o.unicode + 1);
      return true;
    case 'D':
      o.times = std::max(0, o.times - 1);
      return true;
    case 'X':
      o.owner = true;
      return true;
    case 'K':
      o.specialBits = true;
      return true;
    case 'M':
      o.pager = true;
      return true;
    case 'V':  // keep ";1" version numbers: kunzip keeps names as stored
      return true;
    default:
      return false;
  }
}

bool UnsetFlag(Options& o, char c) {
  const Options plain;
  switch (c) {
    case 'o':
    case 'n':
      o.overwrite = plain.overwrite;
      return true;
    case 'u':
    case 'f':
      o.refresh = plain.refresh;
      return true;
    case 'j':
      o.junkPaths = false;
      return true;
    case 'q':  // one level of quiet less
      o.quietness = std::max(0, o.quietness - 1);
      o.quiet = o.quietness > 0;
      return true;
    case 'C':
      o.ignoreCase = false;
      return true;
    case 'T':
      o.timestamp = false;
      return true;
    case 'W':
      o.withinFolders = false;
      return true;
    // Each '-' takes one level off, as for -q.
    case 'a':
      o.textConversion = std::max(0, o.textConversion - 1);
      return true;
    case 'b':
      return true;
    case 'L':
      o.lowerCase = std::max(0, o.lowerCase - 1);
      return true;
    case 'U':
      o.unicode = std::max(0, o.unicode - 1);
      return true;
    case 'D':
      o.times = std::min(plain.times, o.times + 1);
      return true;
    case 'X':
      o.owner = false;
      return true;
    case 'K':
      o.specialBits = false;
      return true;
    case 'M':
      o.pager = false;
      return true;
    case 'V':
      return true;
    default:
      return false;
  }
}

// zipinfo's command line, after a -Z that comes first: its flags (of one cluster with
// the -Z or after it), the archive, the masks and -x with the masks to leave out.
std::optional<Options> ParseZipInfo(const std::vector<std::string>& args, std::string& error) {
  Options o;
  o.mode = Mode::ZipInfo;
  ZipInfoOptions& z = o.zipinfo;
  bool namesAlone = false;  // -1, unless a later format replaces it
  std::vector<std::string> operands;
  bool excluding = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (i == 0) a.erase(1, 1);  // -Z1 is -1
    if (excluding) {
      o.exclusions.push_back(a);
      continue;
    }
    if (a == "-x" && !operands.empty()) {
      excluding = true;
      continue;
    }
    if (!operands.empty() || a.size() < 2 || a[0] != '-') {
      if (a != "-") operands.push_back(a);
      continue;
    }
    for (size_t j = 1; j < a.size(); ++j) {
      const char c = a[j];
      namesAlone = c == '1' || (namesAlone && std::string("2smlv").find(c) == std::string::npos);
      switch (c) {
        case '1':
        case '2':
          z.format = ZipInfoFormat::Names;
          break;
        case 's':
          z.format = ZipInfoFormat::Short;
          break;
        case 'm':
          z.format = ZipInfoFormat::Medium;
          break;
        case 'l':
          z.format = ZipInfoFormat::Long;
          break;
        case 'v':
          z.format = ZipInfoFormat::Verbose;
          break;
        case 'h':
          z.header = true;
          break;
        case 't':
          z.totals = true;
          break;
        case 'T':
          z.decimalTime = true;
          break;
        case 'z':
          z.comment = true;
          break;
        case 'C':
          o.ignoreCase = true;
          break;
        case 'M':
          o.pager = true;
          break;
        default:
          error = std::string("unknown zipinfo option -") + c;
          return std::nullopt;
      }
    }
  }
  if (operands.empty()) {
    error = "no archive given";
    return std::nullopt;
  }
  // -1 lists the names and never a header or totals: the listing of -Z1.
  if (namesAlone) o.mode = Mode::Names;
  o.archive = operands.front();
  o.masks.assign(operands.begin() + 1, operands.end());
  return o;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  if (args.empty()) {
    o.mode = Mode::Help;
    return o;
  }
  if (args[0].starts_with("-Z")) return ParseZipInfo(args, error);
  std::vector<std::string> operands;
  bool optionsEnd = false;
  bool excluding = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // As in UnZip, everything after -x is a mask to leave out, but for -d and its folder.
    if (excluding) {
      if (a == "-d" && i + 1 < args.size()) {
        o.directory = args[++i];
      } else if (a.size() > 2 && a.compare(0, 2, "-d") == 0) {
        o.directory = a.substr(2);
      } else {
        o.exclusions.push_back(a);
      }
      continue;
    }
    // A lone '-' is a cluster of no options, as UnZip takes it.
    if (!optionsEnd && a == "-") continue;
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    if (a == "--help") {
      o.mode = Mode::Help;
      return o;
    }
    if (a == "--version") {
      o.mode = Mode::Version;
      return o;
    }
    if (a == "--jobs" || a.starts_with("--jobs=")) {
      std::string value = a.size() > 6 ? a.substr(7) : i + 1 < args.size() ? args[++i] : std::string();
      if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(value) < 1) {
        error = "--jobs needs a number of at least 1";
        return std::nullopt;
      }
      o.jobs = std::stoi(value);
      continue;
    }
    if (a == "-x") {
      if (operands.empty()) {
        error = "-x comes after the archive's name";
        return std::nullopt;
      }
      excluding = true;
      continue;
    }

    // A cluster of one-letter flags; -P, -d and -O take the rest of the cluster or
    // the next argument.
    // A '-' inside it cancels the option after it ("-t--q", "--q"): UnZip's way to undo
    // one set in UNZIP.
    int negated = 0;
    for (size_t j = 1; j < a.size(); ++j) {
      const char c = a[j];
      if (c == '-') {
        ++negated;
        continue;
      }
      if (negated > 0) {
        for (; negated > 0; --negated)
          if (!UnsetFlag(o, c)) {
            error = std::string("option -") + c + " cannot be cancelled";
            return std::nullopt;
          }
        continue;
      }
      if (c == 'P' || c == 'd' || c == 'O') {
        std::string value;
        if (j + 1 < a.size()) {
          value = a.substr(j + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          error = std::string("option -") + c + " needs a value";
          return std::nullopt;
        }
        if (c == 'P') {
          o.password = value;
        } else if (c == 'O') {
          std::string upper = value;
          for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          o.nameCodePage = upper == "UTF-8" || upper == "UTF8" ? kUtf8CodePage : plat::CodePageNamed(value);
          if (o.nameCodePage == 0) {
            error = "unknown character set " + value + " for -O";
            return std::nullopt;
          }
        } else {
          o.directory = value;
        }
        break;
      }
      if (c == 'Z') {
        error = "-Z, zipinfo's listings, comes first";
        return std::nullopt;
      }
      if (c == 'h') {
        o.mode = Mode::Help;
        return o;
      }
      if (!SetMode(o, c) && !SetFlag(o, c)) {
        error = std::string("unknown option -") + c;
        return std::nullopt;
      }
    }
  }
  if (operands.empty()) {
    if (o.mode == Mode::Verbose) {  // unzip -v alone tells its version
      o.mode = Mode::Version;
      return o;
    }
    error = "no archive given";
    return std::nullopt;
  }
  o.archive = operands.front();
  o.masks.assign(operands.begin() + 1, operands.end());
  // -T does nothing else, as in UnZip.
  if (o.timestamp && o.mode != Mode::Help && o.mode != Mode::Version) o.mode = Mode::Timestamp;
  return o;
}

std::vector<std::string> WithEnvironmentOptions(std::vector<std::string> args, std::string& error) {
  // zipinfo's command line and the usage take none.
  if (args.empty() || args[0].starts_with("-Z")) return args;
  const char* text = std::getenv("UNZIP");
  if (text == nullptr || *text == '\0') text = std::getenv("UNZIPOPT");
  if (text == nullptr) return args;
  std::vector<std::string> merged;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (word.starts_with("-Z")) error = "-Z must come first on the command line (check UNZIP)";
    merged.push_back(word);
  }
  merged.insert(merged.end(), args.begin(), args.end());
  return merged;
}

}  // namespace kunzip
