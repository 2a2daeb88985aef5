// The system message box on POSIX: the text on standard error.

#include <cstdio>

#include "platform/messagebox.h"
#include "platform/native.h"

namespace plat {
namespace native {

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return idOk;
}

}  // namespace native
}  // namespace plat
