#include "selector/window.h"

#include <windowsx.h>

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

}  // namespace

TMainWindow::TMainWindow(HINSTANCE Instance) : FInstance(Instance), FForm(std::make_unique<TForm1>()) {}

HWND TMainWindow::Create(HINSTANCE Instance) {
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
  auto owner = std::unique_ptr<TMainWindow>(new TMainWindow(Instance));
  return CreateWindowExW(0, kClassName, kCaption, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                         nullptr, nullptr, Instance, &owner);
}

void TMainWindow::Show(HWND Window, int ShowCommand) {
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
  auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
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
  for (TControl* control : FForm->Controls()) control->OnChange = [this](const TControl& c) { Repaint(c); };
  FForm->OnClose = [this] { PostMessageW(FWindow, WM_CLOSE, 0, 0); };
  Application.Guard([this] { FForm->FormCreate(FForm.get()); });
  return 0;
}

void TMainWindow::OnActivate(WPARAM State) {
  if (LOWORD(State) == WA_INACTIVE || FActivated) return;
  FActivated = true;
  Application.Guard([this] { FForm->FormActivate(FForm.get()); });
}

void TMainWindow::PaintContent(HDC Dc, const RECT& Update) {
  PaintForm(Dc, Update, *FForm, *FPictures, FFont.Get());
}

void TMainWindow::OnPaint() {
  TPaintDc dc(FWindow);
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
  RECT r;
  GetClientRect(FWindow, &r);
  PaintContent(Dc, r);
}

TBI_ImageButton* TMainWindow::ButtonAt(int X, int Y) {
  for (TBI_ImageButton* button : FForm->Buttons())
    if (button->Visible() && button->Bounds().Contains(X, Y)) return button;
  return nullptr;
}

void TMainWindow::OnMouseMove(int X, int Y) {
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
  FPressed = ButtonAt(X, Y);
  if (!FPressed) return;
  FPressed->SetMouseOver(true);
  FPressed->SetPressed(true);
  SetCapture(FWindow);
}

void TMainWindow::OnLButtonUp(int X, int Y) {
  TBI_ImageButton* button = FPressed;
  if (!button) return;
  FPressed = nullptr;
  button->SetPressed(false);
  ReleaseCapture();
  // A click is a press and a release on the same button, enabled or not: the
  // handler decides.
  if (button->Bounds().Contains(X, Y)) Application.Guard([button] { button->Click(); });
}

void TMainWindow::OnCaptureChanged() {
  if (!FPressed) return;
  FPressed->SetPressed(false);
  FPressed = nullptr;
}

void TMainWindow::OnDestroy() {
  PostQuitMessage(0);
}

void TMainWindow::Repaint(const TControl& Control) {
  const TBounds& b = Control.Bounds();
  RECT r{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
  InvalidateRect(FWindow, &r, FALSE);
  // At once: an install blocks the message loop, and the gauge must move meanwhile.
  UpdateWindow(FWindow);
}
