#include "platform/pager.h"

#include <unistd.h>

#include <cstdlib>

namespace plat {

TPager::TPager() {
  const char* pager = std::getenv("PAGER");
  if (pager == nullptr || *pager == '\0') pager = "more";
  std::fflush(stdout);
  FPipe = ::popen(pager, "w");
  if (FPipe == nullptr) return;
  FSavedStdout = ::dup(STDOUT_FILENO);
  if (FSavedStdout < 0 || ::dup2(::fileno(FPipe), STDOUT_FILENO) < 0) {
    ::pclose(FPipe);
    FPipe = nullptr;
  }
}

TPager::~TPager() {
  if (FPipe == nullptr) return;
  std::fflush(stdout);
  // Standard output back first, so that the pager sees the end of its input.
  ::dup2(FSavedStdout, STDOUT_FILENO);
  ::close(FSavedStdout);
  ::pclose(FPipe);
}

}  // namespace plat
