// The system message box through the Win32 API.

#include "platform/win32/api.h"
//
#include "platform/messagebox.h"
#include "platform/native.h"

namespace plat {
namespace native {

// Task-modal: with no owner window, the box still disables every window of the thread.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  return ::MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(caption).c_str(),
                       flags | MB_TASKMODAL);
}

}  // namespace native
}  // namespace plat
