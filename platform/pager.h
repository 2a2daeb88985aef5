#pragma once
// Standard output through a pager, as UnZip's -M sends a listing through "more": the
// program that the environment variable PAGER names, else "more", reads what the
// process writes to standard output for the object's lifetime, and the destructor
// waits for the reader to end.

#include <cstdio>

namespace plat {

class TPager {
 public:
  TPager();
  ~TPager();
  TPager(const TPager&) = delete;
  TPager& operator=(const TPager&) = delete;
  // False when no pager could be started: standard output stays as it was.
  bool Active() const { return FPipe != nullptr; }

 private:
  std::FILE* FPipe = nullptr;
  int FSavedStdout = -1;
};

}  // namespace plat
