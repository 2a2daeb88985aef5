#include <mutex>

#include "platform/messagebox.h"
#include "platform/native.h"

namespace plat {
namespace {
std::mutex gHookMutex;
MessageBoxHook gHook;
}  // namespace

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxHook hook;
  {
    std::lock_guard lock(gHookMutex);
    hook = gHook;
  }
  if (hook) return hook(text, caption, flags);
  return native::ShowMessageBox(text, caption, flags);
}

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(gHookMutex);
  gHook = std::move(hook);
}

}  // namespace plat
