#pragma once
// What each backend (posix/, win32/) provides to the shared part of the platform layer.
// Not for use outside platform/.

#include <string>

namespace plat::native {

// The system's own message box, used when no hook is set.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags);

}  // namespace plat::native
