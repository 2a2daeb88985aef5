// The processors this process may run on, and names folded as the file system folds
// them, on Windows.

#include <algorithm>
#include <thread>

#include "platform/text.h"
#include "platform/threads.h"
#include "platform/win32/system_function.h"

namespace plat {

int AvailableCores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

void FoldNameCase(std::u16string& Text) {
  // Where kernelbase has user32's function (Wine's does) nothing is loaded for it.
  using TUpper = DWORD WINAPI(LPWSTR, DWORD);
  static TUpper* const upper = [] {
    TUpper* const f = win32::SystemFunctionAs<TUpper>(L"kernelbase.dll", "CharUpperBuffW");
    return f ? f : win32::SystemFunctionAs<TUpper>(L"user32.dll", "CharUpperBuffW");
  }();
  if (!Text.empty() && upper) upper(reinterpret_cast<wchar_t*>(Text.data()), static_cast<DWORD>(Text.size()));
}

}  // namespace plat
