// Standard streams on Windows: the wide command line and the console's input mode.

#include "platform/win32/api.h"
//
#include <fcntl.h>
#include <io.h>

#include "platform/win32/system_function.h"

#include <cstdio>
#include <cwchar>

#include "platform/console.h"

namespace plat {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // Where shcore has CommandLineToArgvW (Wine's shell32 forwards it there) it is taken
  // from there: shcore loads nothing the process has not, shell32 brings user32.
  using TSplit = LPWSTR* WINAPI(LPCWSTR, int*);
  static TSplit* const split = [] {
    TSplit* const f = win32::SystemFunctionAs<TSplit>(L"shcore.dll", "CommandLineToArgvW");
    return f ? f : win32::SystemFunctionAs<TSplit>(L"shell32.dll", "CommandLineToArgvW");
  }();
  int count = 0;
  LPWSTR* wide = split ? split(::GetCommandLineW(), &count) : nullptr;
  if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win32::FromWide(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  // Names are written as UTF-8; a console shows them so.
  ::SetConsoleOutputCP(CP_UTF8);
  return args;
}

// A console, told by GetConsoleMode on the stream's handle: NUL and other character
// devices, which the C runtime's isatty takes for one, have no console mode.
bool IsTerminal(TStdStream stream) {
  const DWORD which = stream == TStdStream::Input    ? STD_INPUT_HANDLE
                      : stream == TStdStream::Output ? STD_OUTPUT_HANDLE
                                                     : STD_ERROR_HANDLE;
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void SetStdoutBinary() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

struct TEchoOff::TSaved {
  HANDLE Input;
  DWORD Mode;
};

TEchoOff::TEchoOff() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(input, &mode) || !::SetConsoleMode(input, mode & ~DWORD{ENABLE_ECHO_INPUT})) return;
  FSaved = std::make_unique<TSaved>(TSaved{input, mode});
}

TEchoOff::~TEchoOff() {
  if (FSaved) ::SetConsoleMode(FSaved->Input, FSaved->Mode);
}

}  // namespace plat
