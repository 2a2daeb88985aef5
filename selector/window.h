#pragma once
// The operating system's window of Form1: one On* method per message. The object
// is tied to its window at WM_NCCREATE and released at WM_NCDESTROY; everything
// the program does is in TForm1, which this class only calls.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "selector/gdi.h"
#include "selector/pictures.h"
#include "selector/unit1.h"

class TMainWindow {
 public:
  // Creates the window (running FormCreate), hidden; nullptr on failure, which
  // leaves nothing behind. Form is the logic it shows, made here if not given (the
  // tests give one with folders and a registry key of their own).
  // Parent HWND_MESSAGE makes a message-only window, which needs no display (tests).
  static HWND Create(HINSTANCE Instance, std::unique_ptr<TForm1> Form = nullptr, HWND Parent = nullptr);
  // Shows the window of a copy of the program that already runs, restored and in
  // front; false when none is found.
  static bool BringRunningToFront();
  // Shows it at the centre of the screen and runs FormActivate once it is active.
  static void Show(HWND Window, int ShowCommand);

 private:
  TMainWindow(HINSTANCE Instance, std::unique_ptr<TForm1> Form);
  TMainWindow(const TMainWindow&) = delete;
  TMainWindow& operator=(const TMainWindow&) = delete;

  static LRESULT CALLBACK WndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam);

  LRESULT OnCreate();
  void OnActivate(WPARAM State);
  void OnPaint();
  void OnPrintClient(HDC Dc);
  void OnMouseMove(int X, int Y);
  void OnMouseLeave();
  void OnLButtonDown(int X, int Y);
  void OnLButtonUp(int X, int Y);
  void OnCaptureChanged();
  void OnKeyDown(WPARAM Key);
  void OnDpiChanged(UINT Dpi, const RECT& Suggested);
  void OnDestroy();

  void PaintContent(HDC Dc, const RECT& Update);
  // The form's pixels to the window's at its DPI, and back (the form is laid out at 96).
  int Scaled(int Value) const { return MulDiv(Value, static_cast<int>(FDpi), 96); }
  int Unscaled(int Value) const { return MulDiv(Value, 96, static_cast<int>(FDpi)); }
  RECT ScaledRect(const TBounds& Bounds) const;
  void FitClientArea();
  // One tool per dark lamp, saying which archive is missing.
  void UpdateTooltips();
  void MoveFocus(int Step);
  void Repaint(const TControl& Control);
  TBI_ImageButton* ButtonAt(int X, int Y);
  // Runs the button's handler, then drops the input that queued up meanwhile.
  void RunClick(TBI_ImageButton& Button);
  void DropInput();

  HWND FWindow = nullptr;
  HINSTANCE FInstance;
  std::unique_ptr<TForm1> FForm;
  std::unique_ptr<TPictures> FPictures;
  TFont FFont;
  TFont FLabelFont;
  HWND FTooltip = nullptr;
  std::vector<std::wstring> FHints;  // the tooltip's texts, kept while it shows them
  UINT FDpi = 96;
  bool FActivated = false;
  bool FTrackingMouse = false;
  TBI_ImageButton* FPressed = nullptr;  // the button that has the mouse captured
  bool FBusy = false;                   // a handler is running
};
