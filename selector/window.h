#pragma once
// The operating system's window of Form1: one On* method per message. The object
// is tied to its window at WM_NCCREATE and released at WM_NCDESTROY; everything
// the program does is in TForm1, which this class only calls.

#include <windows.h>

#include <memory>

#include "selector/gdi.h"
#include "selector/pictures.h"
#include "selector/unit1.h"

class TMainWindow {
 public:
  // Creates the window (running FormCreate), hidden; nullptr on failure, which
  // leaves nothing behind.
  static HWND Create(HINSTANCE Instance);
  // Shows it at the centre of the screen and runs FormActivate once it is active.
  static void Show(HWND Window, int ShowCommand);

 private:
  explicit TMainWindow(HINSTANCE Instance);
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
  void OnDestroy();

  void PaintContent(HDC Dc, const RECT& Update);
  void Repaint(const TControl& Control);
  TBI_ImageButton* ButtonAt(int X, int Y);

  HWND FWindow = nullptr;
  HINSTANCE FInstance;
  std::unique_ptr<TForm1> FForm;
  std::unique_ptr<TPictures> FPictures;
  TFont FFont;
  bool FActivated = false;
  bool FTrackingMouse = false;
  TBI_ImageButton* FPressed = nullptr;  // the button that has the mouse captured
};
