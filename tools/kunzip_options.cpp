#include "kunzip_options.h"

#include "platform/text.h"

namespace kunzip {

const char* const kUsage =
    "Usage: kunzip [-l | -t] [-o | -n] [-j] [-q] [-O CHARSET] [-P PASSWORD] [-d DIR] ARCHIVE [MASK ...]\n"
    "  -l           list entries: length, method, size, date, time, CRC-32, name\n"
    "  -t           test entries: decompress and check CRC-32, write nothing\n"
    "  -d DIR       extract below DIR (made when missing); default the current folder\n"
    "  -j           junk paths: write every entry straight into DIR\n"
    "  -o           overwrite existing files without asking\n"
    "  -n           never overwrite existing files\n"
    "  -P PASSWORD  password of encrypted entries\n"
    "  -O CHARSET   code page of names not marked UTF-8: CP437, CP850, CP866, CP1251,\n"
    "               CP1252 (default: as stored natively, the ANSI code page on Windows)\n"
    "  -q           quiet: no listing of entries, no progress bar\n"
    "  --jobs N     extract on N threads (default: the processors available, at most 8;\n"
    "               1 where a question may be asked on the terminal, or for a spanned set)\n"
    "  --help, --version\n"
    "MASKs use * and ?; a mask without a folder matches the last part of a name.\n"
    "Exit status: 0 ok, 1 some entries failed, 2 damaged archive, 9 archive not found,\n"
    "10 bad command line, 11 nothing matched, 81 unsupported method, 82 wrong password.\n";

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  std::vector<std::string> operands;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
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
    if (a[1] == '-') {
      error = "unknown option " + a;
      return std::nullopt;
    }
    // A cluster of one-letter flags; -P, -d and -O take the rest of the cluster or
    // the next argument.
    for (size_t j = 1; j < a.size(); ++j) {
      const char c = a[j];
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
          o.nameCodePage = plat::CodePageNamed(value);
          if (o.nameCodePage == 0) {
            error = "unknown character set " + value + " for -O";
            return std::nullopt;
          }
        } else {
          o.directory = value;
        }
        break;
      }
      switch (c) {
        case 'l':
          o.mode = Mode::List;
          break;
        case 't':
          o.mode = Mode::Test;
          break;
        case 'o':
          o.overwrite = Overwrite::Always;
          break;
        case 'n':
          o.overwrite = Overwrite::Never;
          break;
        case 'j':
          o.junkPaths = true;
          break;
        case 'q':
          o.quiet = true;
          break;
        case 'h':
          o.mode = Mode::Help;
          return o;
        default:
          error = std::string("unknown option -") + c;
          return std::nullopt;
      }
    }
  }
  if (operands.empty()) {
    error = "no archive given";
    return std::nullopt;
  }
  o.archive = operands.front();
  o.masks.assign(operands.begin() + 1, operands.end());
  return o;
}

}  // namespace kunzip
