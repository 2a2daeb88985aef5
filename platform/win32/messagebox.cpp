// The system message box through the Win32 API.

#include "platform/win32/api.h"
//
#include "platform/messagebox.h"
#include "platform/native.h"
#include "platform/win32/system_function.h"

namespace plat {
namespace native {

// Task-modal: with no owner window, the box still disables every window of the thread.
// user32 is found at the first box: kunzip.exe, which shows none, then never loads it.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  using TBox = int WINAPI(HWND, LPCWSTR, LPCWSTR, UINT);
  static TBox* const box = win32::SystemFunctionAs<TBox>(L"user32.dll", "MessageBoxW");
  if (!box) return 0;  // as MessageBoxW fails
  return box(nullptr, win32::Wide(text).c_str(), win32::Wide(caption).c_str(), flags | MB_TASKMODAL);
}

}  // namespace native
}  // namespace plat
