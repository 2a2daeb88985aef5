#include "selector/window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <utility>

#include "selector/application.h"
#include "selector/paint.h"
#include "selector/resource.h"

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// "Korvane 2 - Выбор перевода", kept in UTF-16 so that it reads right whatever the
// system's ANSI code page.
constexpr wchar_t kCaption[] =
    L"Korvane 2 - \u0412\u044b\u0431\u043e\u0440 \u043f\u0435\u0440\u0435\u0432\u043e\u0434\u0430";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The class is registered once; the tests create the window more than once.
bool RegisterWindowClass(HINSTANCE Instance, WNDPROC Procedure) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(Instance, kClassName, &wc)) return true;
  wc.lpfnWndProc = Procedure;
  wc.hInstance = Instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.hIcon = static_cast<HICON>(LoadImageW(Instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  wc.hIconSm =
      static_cast<HICON>(LoadImageW(Instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  wc.lpszClassName = kClassName;
  return RegisterClassExW(&wc) != 0;
}

// Windows 10's per-monitor calls, looked up so that the program still starts on
// older systems, where every window is at the system's DPI.
template <typename Function>
Function User32(const char* Name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), Name)));
}

UINT WindowDpi(HWND Window) {
  static const auto get = User32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  const UINT dpi = get ? get(Window) : 0;
  return dpi ? dpi : 96;
}

void AdjustFrame(RECT& Frame, UINT Dpi) {
  static const auto adjust =
      User32<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&Frame, kStyle, FALSE, 0, Dpi)) AdjustWindowRectEx(&Frame, kStyle, FALSE, 0);
}

constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED

std::wstring Wide(const std::string& Utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace

TMainWindow::TMainWindow(HINSTANCE Instance, std::unique_ptr<TForm1> Form)
    : FInstance(Instance), FForm(Form ? std::move(Form) : std::make_unique<TForm1>()) {}

HWND TMainWindow::Create(HINSTANCE Instance, std::unique_ptr<TForm1> Form, HWND Parent) {
  if (!RegisterWindowClass(Instance, WndProc)) return nullptr;
  RECT frame{0, 0, TForm1::ClientWidth, TForm1::ClientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // The window takes the object out of owner at WM_NCCREATE and deletes it at
  // WM_NCDESTROY, which follows every failure after that point too. So once
  // CreateWindowExW returns, the object is either still owner's (creation failed
  // before the window got that far) or the window's, alive or already deleted:
  // nothing here may touch it again.
  auto owner = std::unique_ptr<TMainWindow>(new TMainWindow(Instance, std::move(Form)));
  return CreateWindowExW(0, kClassName, kCaption, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, width, height, Parent,
                         nullptr, Instance, &owner);
}

bool TMainWindow::BringRunningToFront() {
  // The first copy may still be making its window.
  for (int tries = 0; tries < 50; ++tries) {
    if (HWND window = FindWindowW(kClassName, kCaption)) {
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
      SetForegroundWindow(window);
      return true;
    }
    Sleep(100);
  }
  return false;
}

void TMainWindow::Show(HWND Window, int ShowCommand) {
  auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (self) self->FitClientArea();
  RECT r;
  GetWindowRect(Window, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  SetWindowPos(Window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(Window, ShowCommand);
  UpdateWindow(Window);
  // Without a window manager the window may never be told that it is active; it is
  // the program's only window, so being shown is being active.
  if (self && !self->FActivated) self->OnActivate(WA_ACTIVE);
}

LRESULT CALLBACK TMainWindow::WndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  TMainWindow* self;
  if (Message == WM_NCCREATE) {
    // From here on the window owns the object (see Create).
    auto* owner =
        static_cast<std::unique_ptr<TMainWindow>*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
    self = owner->release();
    self->FWindow = Window;
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(Window, Message, WParam, LParam);
  const LRESULT result = self->HandleMessage(Message, WParam, LParam);
  if (Message == WM_NCDESTROY) {
    SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
    delete self;
  }
  return result;
}

LRESULT TMainWindow::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_CREATE:
      return OnCreate();
    case WM_ACTIVATE:
      OnActivate(WParam);
      break;
    case WM_ERASEBKGND:
      return 1;  // painting covers the whole client area
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_PRINTCLIENT:
      OnPrintClient(reinterpret_cast<HDC>(WParam));
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam));
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam));
      return 0;
    case WM_CAPTURECHANGED:
      OnCaptureChanged();
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(WParam);
      return 0;
    case kDpiChanged:
      OnDpiChanged(HIWORD(WParam), *reinterpret_cast<const RECT*>(LParam));
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
  }
  return DefWindowProcW(FWindow, Message, WParam, LParam);
}

LRESULT TMainWindow::OnCreate() {
  FPictures = std::make_unique<TPictures>(FInstance);
  // "MS Sans Serif" at -11, the form's font, which the gauge uses.
  FFont.Reset(CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          L"MS Sans Serif"));
  // The label may be Russian, which the form's bitmap font lacks.
  FLabelFont.Reset(CreateFontW(-13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
  FDpi = WindowDpi(FWindow);
  for (TControl* control : FForm->Controls()) control->OnChange = [this](const TControl& c) { Repaint(c); };
  FForm->OnClose = [this] { PostMessageW(FWindow, WM_CLOSE, 0, 0); };
  Application.Guard([this] { FForm->FormCreate(FForm.get()); });
  return 0;
}

void TMainWindow::OnActivate(WPARAM State) {
  if (LOWORD(State) == WA_INACTIVE || FActivated) return;
  FActivated = true;
  Application.Guard([this] { FForm->FormActivate(FForm.get()); });
  UpdateTooltips();
}

void TMainWindow::FitClientArea() {
  RECT frame{0, 0, Scaled(TForm1::ClientWidth), Scaled(TForm1::ClientHeight)};
  AdjustFrame(frame, FDpi);
  SetWindowPos(FWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMainWindow::OnDpiChanged(UINT Dpi, const RECT& Suggested) {
  FDpi = Dpi ? Dpi : 96;
  SetWindowPos(FWindow, nullptr, Suggested.left, Suggested.top, Suggested.right - Suggested.left,
               Suggested.bottom - Suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateTooltips();
  InvalidateRect(FWindow, nullptr, FALSE);
}

RECT TMainWindow::ScaledRect(const TBounds& B) const {
  // Outward, so that a repaint covers every pixel the control may touch.
  return {MulDiv(B.Left, static_cast<int>(FDpi), 96) - (FDpi != 96), Scaled(B.Top) - (FDpi != 96),
          Scaled(B.Left + B.Width) + (FDpi != 96), Scaled(B.Top + B.Height) + (FDpi != 96)};
}

void TMainWindow::UpdateTooltips() {
  if (!FTooltip) {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    FTooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, FWindow, nullptr, FInstance, nullptr);
    if (!FTooltip) return;  // the window works without its hints
  }
  const auto buttons = FForm->Buttons();
  FHints.assign(buttons.size(), std::wstring());
  for (size_t i = 0; i < buttons.size(); ++i) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = FWindow;
    tool.uId = i + 1;
    SendMessageW(FTooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (buttons[i]->Hint().empty()) continue;
    FHints[i] = Wide(buttons[i]->Hint());
    tool.rect = ScaledRect(buttons[i]->Area());
    tool.hinst = FInstance;
    tool.lpszText = FHints[i].data();
    SendMessageW(FTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void TMainWindow::PaintContent(HDC Dc, const RECT& Update) {
  PaintForm(Dc, Update, *FForm, *FPictures, FFont.Get(), FLabelFont.Get());
}

void TMainWindow::OnPaint() {
  TPaintDc dc(FWindow);
  if (FDpi != 96) {
    // Laid out at 96 and stretched whole: every picture and position scales alike.
    const RECT all{0, 0, TForm1::ClientWidth, TForm1::ClientHeight};
    TMemoryDc memory(dc.Get());
    TBitmap bitmap(CreateCompatibleBitmap(dc.Get(), all.right, all.bottom));
    if (!memory || !bitmap) return;
    {
      TSelection drawing(memory.Get(), bitmap.Get());
      PaintContent(memory.Get(), all);
      SetStretchBltMode(dc.Get(), HALFTONE);
      SetBrushOrgEx(dc.Get(), 0, 0, nullptr);
      StretchBlt(dc.Get(), 0, 0, Scaled(all.right), Scaled(all.bottom), memory.Get(), 0, 0, all.right,
                 all.bottom, SRCCOPY);
    }
    return;
  }
  // Drawn off screen first, so that a lamp never flickers over its background.
  const RECT& r = dc.Update();
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  TMemoryDc memory(dc.Get());
  TBitmap bitmap(CreateCompatibleBitmap(dc.Get(), w, h));
  if (!memory || !bitmap) {
    PaintContent(dc.Get(), r);  // flickers, but shows the window
    return;
  }
  TSelection drawing(memory.Get(), bitmap.Get());
  SetViewportOrgEx(memory.Get(), -r.left, -r.top, nullptr);
  PaintContent(memory.Get(), r);
  SetViewportOrgEx(memory.Get(), 0, 0, nullptr);
  BitBlt(dc.Get(), r.left, r.top, w, h, memory.Get(), 0, 0, SRCCOPY);
}

void TMainWindow::OnPrintClient(HDC Dc) {
  const RECT r{0, 0, TForm1::ClientWidth, TForm1::ClientHeight};
  PaintContent(Dc, r);
}

TBI_ImageButton* TMainWindow::ButtonAt(int X, int Y) {
  for (TBI_ImageButton* button : FForm->Buttons())
    if (button->Visible() && button->Hit(X, Y)) return button;
  return nullptr;
}

void TMainWindow::OnMouseMove(int X, int Y) {
  X = Unscaled(X);
  Y = Unscaled(Y);
  if (!FTrackingMouse) {
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, FWindow, 0};
    FTrackingMouse = TrackMouseEvent(&track) != FALSE;
  }
  TBI_ImageButton* hot = ButtonAt(X, Y);
  for (TBI_ImageButton* button : FForm->Buttons()) button->SetMouseOver(button == hot);
}

void TMainWindow::OnMouseLeave() {
  FTrackingMouse = false;
  if (FPressed) return;  // captured: the mouse still reports to us
  for (TBI_ImageButton* button : FForm->Buttons()) button->SetMouseOver(false);
}

void TMainWindow::OnLButtonDown(int X, int Y) {
  if (FBusy) return;
  X = Unscaled(X);
  Y = Unscaled(Y);
  FPressed = ButtonAt(X, Y);
  if (!FPressed) return;
  FPressed->SetMouseOver(true);
  FPressed->SetPressed(true);
  SetCapture(FWindow);
}

void TMainWindow::OnLButtonUp(int X, int Y) {
  TBI_ImageButton* button = FPressed;
  if (!button) return;
  X = Unscaled(X);
  Y = Unscaled(Y);
  FPressed = nullptr;
  button->SetPressed(false);
  ReleaseCapture();
  // A click is a press and a release on the same button, enabled or not: the
  // handler decides.
  if (button->Hit(X, Y)) RunClick(*button);
}

void TMainWindow::RunClick(TBI_ImageButton& Button) {
  if (FBusy) return;  // a message box's own loop may hand us a click
  FBusy = true;
  bool failed = false;
  Application.Guard([this, &Button, &failed] {
    try {
      Button.Click();
    } catch (...) {
      failed = true;
      DropInput();  // before the error box, whose loop would deliver it
      throw;
    }
  });
  FBusy = false;
  DropInput();
  if (failed) {
    // The box had the keyboard and gives it to no one when it closes: it comes back
    // here, on the lamp that was pressed, so that the player can go on from there.
    SetForegroundWindow(FWindow);
    SetActiveWindow(FWindow);
    SetFocus(FWindow);
    for (TBI_ImageButton* button : FForm->Buttons()) button->SetFocused(button == &Button);
  }
}

void TMainWindow::DropInput() {
  // An install runs on this thread, so what the player did meanwhile waits in the
  // queue: a second click would install again, a drag would move the window later.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  while (PeekMessageW(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE)) {
  }
  while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
}

void TMainWindow::OnCaptureChanged() {
  if (!FPressed) return;
  FPressed->SetPressed(false);
  FPressed = nullptr;
}

// Tab and the arrows move the focus over the lamps that work, Enter and Space press
// the focused one, Esc closes the window.
void TMainWindow::OnKeyDown(WPARAM Key) {
  if (FBusy) return;
  switch (Key) {
    case VK_TAB:
      MoveFocus(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      MoveFocus(1);
      break;
    case VK_UP:
    case VK_LEFT:
      MoveFocus(-1);
      break;
    case VK_RETURN:
    case VK_SPACE:
      for (TBI_ImageButton* button : FForm->Buttons())
        if (button->Focused()) {
          RunClick(*button);
          break;
        }
      break;
    case VK_ESCAPE:
      PostMessageW(FWindow, WM_CLOSE, 0, 0);
      break;
  }
}

void TMainWindow::MoveFocus(int Step) {
  const auto buttons = FForm->Buttons();
  const int n = static_cast<int>(buttons.size());
  const auto works = [&](int i) { return buttons[static_cast<size_t>(i)]->Enabled(); };
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (buttons[static_cast<size_t>(i)]->Focused()) at = i;
  int next = -1;
  if (at < 0) {
    // The first step shows where the focus starts: on the current language's lamp,
    // else on the first (going back, the last) lamp that works.
    for (int i = 0; i < n; ++i)
      if (buttons[static_cast<size_t>(i)]->Current() && works(i)) next = i;
    for (int i = 0; next < 0 && i < n; ++i)
      if (works(Step > 0 ? i : n - 1 - i)) next = Step > 0 ? i : n - 1 - i;
  } else {
    next = at;
    for (int tried = 0; tried < n; ++tried) {
      next = (next + Step + n) % n;
      if (works(next)) break;
    }
  }
  if (next < 0) return;
  for (int i = 0; i < n; ++i) buttons[static_cast<size_t>(i)]->SetFocused(i == next);
}

void TMainWindow::OnDestroy() {
  PostQuitMessage(0);
}

void TMainWindow::Repaint(const TControl& Control) {
  const RECT r = ScaledRect(Control.Area());
  InvalidateRect(FWindow, &r, FALSE);
  // At once: an install blocks the message loop, and the gauge must move meanwhile.
  UpdateWindow(FWindow);
}
