// Code-page conversion through the Win32 API.

#include "platform/win32/api.h"
//
#include "platform/codepage.h"

namespace plat {

int WideToAnsi(const char16_t* text, int count, char* out, int outSize) {
  static_assert(sizeof(char16_t) == sizeof(wchar_t));
  return ::WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), count,
                               outSize ? out : nullptr, outSize, nullptr, nullptr);
}

}  // namespace plat
