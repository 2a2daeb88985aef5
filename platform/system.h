#pragma once
// The rest of the operating system that the engine uses: named data resources,
// code-page conversion, threads and message boxes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace plat {

// Named data resources of the program module (the message catalogues).
// A library registers its data once; a later registration under the same name replaces it.
void RegisterResource(const std::string& name, std::span<const uint8_t> bytes);
std::optional<std::span<const uint8_t>> LookupResource(const std::string& name);

// UTF-16 to the system's ANSI code page, the default replacement character for what
// does not map (WideCharToMultiByte with CP_ACP and no flags). With outSize 0 returns
// the bytes needed; otherwise writes at most outSize bytes and returns the count
// written, or 0 when they do not fit.
int WideToAnsi(const char16_t* text, int count, char* out, int outSize);

// The run-time's multi-thread flag: set once a thread has been started through StartThread.
bool IsMultiThread();
// Starts fn on a new thread (setting the flag first) and returns a handle to join it.
class ThreadHandle {
 public:
  ThreadHandle() = default;
  ThreadHandle(ThreadHandle&&) noexcept;
  ThreadHandle& operator=(ThreadHandle&&) noexcept;
  ~ThreadHandle();  // joins
  void Join();

 private:
  friend ThreadHandle StartThread(std::function<void()> fn);
  struct Impl;
  Impl* FImpl = nullptr;
};
ThreadHandle StartThread(std::function<void()> fn);

// Message box flags (the Win32 values) and the answer codes.
constexpr unsigned mbOk = 0x0;
constexpr unsigned mbIconError = 0x10;
constexpr unsigned mbIconWarning = 0x30;
constexpr unsigned mbTaskModal = 0x2000;
constexpr int idOk = 1;

// Shows a message box without an owner window and returns the answer.
// The POSIX backend writes the text to standard error and answers idOk.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags);
// A test or a console program replaces the box; an empty hook restores it.
using MessageBoxHook =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace plat
