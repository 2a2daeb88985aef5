// The real window, fed its clicks through the message queue. An install runs on the
// window's thread, so what the player does meanwhile waits in the queue until the
// handler returns; the window must not act on it then.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selector/unit1.h"
#include "selector/window.h"
#include "tests/common/message_boxes.h"
#include "tests/common/testing.h"
#include "tests/selector/registry.h"

namespace {

// The middle of a lamp in the window's client coordinates, at the window's DPI.
LPARAM LampCentre(HWND Window, const TBI_ImageButton& Lamp) {
  using GetDpi = UINT(WINAPI*)(HWND);
  const auto get = reinterpret_cast<GetDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT found = get ? get(Window) : 0;
  const int dpi = found ? static_cast<int>(found) : 96;
  const TBounds b = Lamp.Area();
  return MAKELPARAM(MulDiv(b.Left + 12, dpi, 96), MulDiv(b.Top + 12, dpi, 96));
}

// The main window, message-only so that it needs no display, with the system's error
// where none is made.
HWND CreateMainWindow(std::unique_ptr<TForm1> Form, DWORD& Error) {
  SetLastError(0);
  const HWND window = TMainWindow::Create(GetModuleHandleW(nullptr), std::move(Form), HWND_MESSAGE);
  Error = window ? 0 : GetLastError();
  return window;
}

void PostClick(HWND Window, const TBI_ImageButton& Lamp) {
  const LPARAM at = LampCentre(Window, Lamp);
  PostMessageW(Window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(Window, WM_LBUTTONUP, 0, at);
}

void PostKey(HWND Window, WPARAM Key) {
  PostMessageW(Window, WM_KEYDOWN, Key, 1);
  PostMessageW(Window, WM_KEYUP, Key, static_cast<LPARAM>(0xC0000001u));
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// While the English translation unpacks, the player clicks the Kolvest lamp, clicks
// English again and presses Tab and Enter (which would press English once more).
// None of it may run once the first install is done.
TEST(MainWindow, InputMadeDuringAnInstallIsDropped) {
  seltest::TestKey key;
  kvtest::TempDir program;
  kvtest::TempDir game;
  for (const char* name : {"english.zip", "kolvest.zip", "fonts.zip"})
    kvtest::WriteFile(program / name, kvtest::ReadFile(kvtest::Generated(std::string("selector/") + name)));
  key.SetString("1.0", "DestPath", game.Path());

  auto owned = std::make_unique<TForm1>(program.Path() + "\\");
  TForm1& form = *owned;
  form.LMDREG.SetRegPath(key.Path());
  std::vector<const TBI_ImageButton*> clicked;
  for (TBI_ImageButton* lamp : form.Buttons())
    lamp->OnClick = [&clicked, lamp, handler = lamp->OnClick] {
      clicked.push_back(lamp);
      handler();
    };
  HWND window = nullptr;
  DWORD createError = 0;
  bool posted = false;
  form.AbUnZipper1->OnArchiveProgress = [&, progress = form.AbUnZipper1->OnArchiveProgress](
                                            TObject* Sender, uint8_t Progress, bool& Abort) {
    progress(Sender, Progress, Abort);
    if (posted) return;
    posted = true;
    PostClick(window, form.BI_ImageButton1);
    PostClick(window, form.BI_ImageButton2);
    PostKey(window, VK_TAB);
    PostKey(window, VK_RETURN);
  };

  kvtest::ScopedMessageBoxes boxes;
  window = CreateMainWindow(std::move(owned), createError);
  ASSERT_NE(window, nullptr) << "the window was not made: error " << createError;
  SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);  // checks which archives are there
  ASSERT_TRUE(form.BI_ImageButton2.Enabled());
  ASSERT_TRUE(form.BI_ImageButton1.Enabled());

  PostClick(window, form.BI_ImageButton2);
  Pump();

  EXPECT_TRUE(posted);
  EXPECT_EQ(clicked, (std::vector<const TBI_ImageButton*>{&form.BI_ImageButton2}));
  const auto language = key.Get("1.0", "Language");
  ASSERT_TRUE(language);
  EXPECT_EQ(language->Bytes.substr(0, language->Bytes.find('\0')), "English");
  EXPECT_TRUE(kvtest::Exists(game.Path() + "\\data\\text\\english\\strings.txt"));
  EXPECT_FALSE(kvtest::Exists(game.Path() + "\\data\\text\\Kolvest"));
  EXPECT_FALSE(kvtest::Exists(game.Path() + "\\data\\fonts"));
  EXPECT_TRUE(boxes.Shown.empty());

  EXPECT_TRUE(DestroyWindow(window));
  // A destroyed window ends the message loop; this one is not the last test.
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// After the error box the keyboard goes on from the lamp that was pressed: Up and
// Enter there install the translation above it.
TEST(MainWindow, AfterAnErrorBoxTheFocusIsOnThePressedLamp) {
  seltest::TestKey key;
  kvtest::TempDir program;
  kvtest::TempDir game;
  for (const char* name : {"english.zip", "kolvest.zip", "fonts.zip"})
    kvtest::WriteFile(program / name, kvtest::ReadFile(kvtest::Generated(std::string("selector/") + name)));
  kvtest::WriteFile(program / "rus.zip", "");  // a download that failed
  key.SetString("1.0", "DestPath", game.Path());
  auto owned = std::make_unique<TForm1>(program.Path() + "\\");
  TForm1& form = *owned;
  form.LMDREG.SetRegPath(key.Path());

  kvtest::ScopedMessageBoxes boxes;
  HWND window = nullptr;
  DWORD createError = 0;
  window = CreateMainWindow(std::move(owned), createError);
  ASSERT_NE(window, nullptr) << "the window was not made: error " << createError;
  SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
  PostClick(window, form.BI_ImageButton4);
  Pump();
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_NE(boxes.Shown[0].Text.find("rus.zip is empty"), std::string::npos) << boxes.Shown[0].Text;
  EXPECT_TRUE(form.BI_ImageButton4.Focused());
  EXPECT_FALSE(form.Progressbar1.Visible());

  PostKey(window, VK_UP);
  PostKey(window, VK_RETURN);
  Pump();
  EXPECT_TRUE(form.BI_ImageButton1.Focused());
  const auto language = key.Get("1.0", "Language");
  ASSERT_TRUE(language);
  EXPECT_EQ(language->Bytes.substr(0, language->Bytes.find('\0')), "Kolvest");

  EXPECT_TRUE(DestroyWindow(window));
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// The first Tab goes to the current language's lamp, or to the first that works.
TEST(MainWindow, TheFirstTabGoesToTheCurrentLanguage) {
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded);
    seltest::TestKey key;
    kvtest::TempDir program;
    kvtest::TempDir game;
    for (const char* name : {"rus.zip", "nortask.zip", "fonts.zip"})
      kvtest::WriteFile(program / name, kvtest::ReadFile(kvtest::Generated(std::string("selector/") + name)));
    key.SetString("1.0", "DestPath", game.Path());
    if (recorded) key.SetString("1.0", "Language", "nortask");
    auto owned = std::make_unique<TForm1>(program.Path() + "\\");
    TForm1& form = *owned;
    form.LMDREG.SetRegPath(key.Path());
    HWND window = nullptr;
    DWORD createError = 0;
    window = CreateMainWindow(std::move(owned), createError);
    ASSERT_NE(window, nullptr) << "the window was not made: error " << createError;
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    PostKey(window, VK_TAB);
    Pump();
    EXPECT_EQ(form.BI_ImageButton5.Focused(), recorded);
    EXPECT_EQ(form.BI_ImageButton4.Focused(), !recorded) << "English and Kolvest are dark";
    EXPECT_TRUE(DestroyWindow(window));
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
}

}  // namespace
