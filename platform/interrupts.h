#pragma once
// Interrupts (SIGINT, SIGTERM, SIGHUP; a console's Ctrl+C, Ctrl+Break or close on
// Windows) and the temporary files they must not leave behind. A program that wants
// this calls InstallInterruptHandlers once; the engine only registers the files it is
// writing, so a program without handlers (the selector) keeps the system's defaults.

#include <string>

#include "platform/files.h"

namespace plat {

// Ends the process with exitCode on an interrupt, after removing every pending file
// registered below. On POSIX a signal that was ignored when the program started (a
// background job, nohup) stays ignored.
void InstallInterruptHandlers(int exitCode);

// How many files may be registered at once.
inline constexpr int kPendingFileSlots = 8;

// Held from just before a temporary file is made until it is registered (or was not
// made): an interrupt meanwhile waits for the registration, so that a file that another
// thread is making is not left behind. Lock-free; cheap enough to take per file.
class TPendingCreation {
 public:
  TPendingCreation();
  ~TPendingCreation();
  TPendingCreation(const TPendingCreation&) = delete;
  TPendingCreation& operator=(const TPendingCreation&) = delete;
};

// A file being written that must not stay when the program is interrupted (a temporary
// file, or a new file not yet complete), registered for as long as this object lives,
// so that an interrupt removes it. The path is prepared here, where memory may be
// allocated: the POSIX handler may only unlink it. Give the handle while the file is
// open (Windows cannot delete an open file by name) and call Closed once it is closed.
// Destroy the object after the file has been renamed or removed, not before, so that
// no moment is left in which the file exists unregistered; a file that is to stay
// where it is, once it is complete. kPendingFileSlots files may be pending
// at once (one per extracting thread); beyond that, or for a path too long to keep, registration
// silently does nothing.
class TPendingFile {
 public:
  TPendingFile(const std::string& path, THandle handle);
  ~TPendingFile();
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  void Closed();
  bool Registered() const { return FSlot >= 0; }

 private:
  int FSlot = -1;
};

}  // namespace plat
