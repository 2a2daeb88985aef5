/*
 * Copies the text in one pass, filling a place only when its letter fits the type of the next
 * argument; an argument that does not fit waits for a later place.
 */
#include "support/format.h"

#include <vector>

std::string FormatText(const std::string& Format, std::initializer_list<TAbFormatArg> Args) {
  std::vector<TAbFormatArg> args(Args);
  size_t next = 0;
  std::string out;
  out.reserve(Format.size() + 16);
  for (size_t i = 0; i < Format.size(); ++i) {
    char c = Format[i];
    if (c != '%' || i + 1 == Format.size()) {
      out += c;
      continue;
    }
    char kind = Format[i + 1];
    if (kind == '%') {
      out += '%';
      ++i;
    } else if (kind == 'd' && next < args.size() && std::holds_alternative<int32_t>(args[next])) {
      out += std::to_string(std::get<int32_t>(args[next++]));
      ++i;
    } else if (kind == 's' && next < args.size() && std::holds_alternative<std::string>(args[next])) {
      out += std::get<std::string>(args[next++]);
      ++i;
    } else {
      // Only the "%" is copied here; the next pass copies the letter after it.
      out += c;
    }
  }
  return out;
}
