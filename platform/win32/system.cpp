// Code-page conversion and message boxes through the Win32 API.

#include "platform/win32/api.h"
//
#include "platform/native.h"
#include "platform/system.h"

namespace plat {

int WideToAnsi(const char16_t* text, int count, char* out, int outSize) {
  static_assert(sizeof(char16_t) == sizeof(wchar_t));
  return ::WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), count,
                               outSize ? out : nullptr, outSize, nullptr, nullptr);
}

namespace native {

// Task-modal: with no owner window, the box still disables every window of the thread.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags | MB_TASKMODAL);
}

}  // namespace native
}  // namespace plat
