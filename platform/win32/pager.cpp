#include "platform/pager.h"

#include <io.h>

#include <cstdlib>

namespace plat {

TPager::TPager() {
  const char* pager = std::getenv("PAGER");
  if (pager == nullptr || *pager == '\0') pager = "more";
  std::fflush(stdout);
  // Binary: the lines' CR LF come from the program, not from the pipe.
  FPipe = ::_popen(pager, "wb");
  if (FPipe == nullptr) return;
  FSavedStdout = ::_dup(1);
  // _dup2 on descriptor 1 also makes the pipe the process's standard output handle.
  if (FSavedStdout < 0 || ::_dup2(::_fileno(FPipe), 1) < 0) {
    ::_pclose(FPipe);
    FPipe = nullptr;
  }
}

TPager::~TPager() {
  if (FPipe == nullptr) return;
  std::fflush(stdout);
  ::_dup2(FSavedStdout, 1);
  ::_close(FSavedStdout);
  ::_pclose(FPipe);
}

}  // namespace plat
