// The main window's object lives exactly as long as its window, whether creation
// succeeds or fails at any step: nothing leaks, nothing is deleted twice, and the
// creator never reads an object that a failed creation has already deleted.

#include <windows.h>

#include <gtest/gtest.h>

#include <string_view>

#include "selector/window.h"
#include "tests/selector/heap_audit.h"

namespace {

enum class Failure { None, Refused, AtNcCreate, AtCreate };

// Makes the main window's creation fail at one step (or none), through a hook that
// sees the window before its first message: it refuses the window there, or puts a
// procedure in front of the window's own that passes the message on and then
// reports failure, so the window has seen the message (and tied its object to
// itself) when creation fails.
class FailingCreation {
 public:
  explicit FailingCreation(Failure At) {
    FAt = At;
    FFailed = false;
    FHook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  ~FailingCreation() {
    if (FHook) UnhookWindowsHookEx(FHook);
  }
  FailingCreation(const FailingCreation&) = delete;
  FailingCreation& operator=(const FailingCreation&) = delete;

  bool Hooked() const { return FHook != nullptr; }
  // Whether the step was reached and made to fail.
  static bool Failed() { return FFailed; }

 private:
  static bool IsMainWindow(HWND Window) {
    wchar_t name[16] = {};
    return GetClassNameW(Window, name, 16) && std::wstring_view(name) == L"TForm1";
  }
  static LRESULT CALLBACK Hook(int Code, WPARAM WParam, LPARAM LParam) {
    const auto window = reinterpret_cast<HWND>(WParam);
    if (Code == HCBT_CREATEWND && IsMainWindow(window)) {
      // Message-only, so that it needs no display: the tests run without one.
      SetParent(window, HWND_MESSAGE);
      if (FAt == Failure::Refused) {
        FFailed = true;
        return 1;
      }
      FOriginal = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure)));
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
  }
  static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    const LRESULT result = CallWindowProcW(FOriginal, Window, Message, WParam, LParam);
    if (Message == WM_NCCREATE && FAt == Failure::AtNcCreate) {
      FFailed = true;
      return FALSE;
    }
    if (Message == WM_CREATE && FAt == Failure::AtCreate) {
      FFailed = true;
      return -1;
    }
    return result;
  }

  static inline Failure FAt = Failure::None;
  static inline bool FFailed = false;
  static inline WNDPROC FOriginal = nullptr;
  HHOOK FHook = nullptr;
};

TEST(MainWindow, ItsObjectLivesAsLongAsTheWindowWhereverCreationStops) {
  const struct {
    const char* What;
    Failure At;
  } cases[] = {
      {"created, then destroyed", Failure::None},
      {"refused before its first message", Failure::Refused},
      {"failing WM_NCCREATE, after the object was tied to the window", Failure::AtNcCreate},
      {"failing WM_CREATE, after the form's start-up ran", Failure::AtCreate},
  };
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FailingCreation failing(c.At);
    ASSERT_TRUE(failing.Hooked());
    HWND window = nullptr;
    bool destroyed = false;
    const seltest::HeapReport heap = seltest::AuditHeap([&] {
      window = TMainWindow::Create(instance);
      if (window) destroyed = DestroyWindow(window) != FALSE;
    });
    // A destroyed window ends the message loop; this one is not the last test.
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);

    EXPECT_EQ(window != nullptr, c.At == Failure::None);
    EXPECT_EQ(FailingCreation::Failed(), c.At != Failure::None);
    EXPECT_EQ(destroyed, window != nullptr);
    EXPECT_GT(heap.Allocated, 0);  // the object and its form
    EXPECT_EQ(heap.Leaked, 0);
    EXPECT_EQ(heap.FreedTwice, 0);
  }
}

}  // namespace
