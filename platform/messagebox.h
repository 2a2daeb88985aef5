#pragma once
// Message boxes, and the hook through which a test or a console program answers them.

#include <functional>
#include <string>

namespace plat {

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
