#pragma once
// Guards for what the window takes from GDI: each gives back what it holds at the
// end of its scope, so that no path out of a paint leaves an object behind or a
// device context changed. Move-only: a handle has one owner.

#include <windows.h>

#include <utility>

// A pen, brush, font, bitmap or region of our own, deleted at the end.
template <typename Handle>
class TGdiObject {
 public:
  TGdiObject() = default;
  explicit TGdiObject(Handle Object) : FHandle(Object) {}
  TGdiObject(TGdiObject&& Other) noexcept : FHandle(std::exchange(Other.FHandle, nullptr)) {}
  TGdiObject& operator=(TGdiObject&& Other) noexcept {
    if (this != &Other) Reset(std::exchange(Other.FHandle, nullptr));
    return *this;
  }
  ~TGdiObject() { Reset(); }

  Handle Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  void Reset(Handle Object = nullptr) {
    if (FHandle) DeleteObject(FHandle);
    FHandle = Object;
  }

 private:
  Handle FHandle = nullptr;
};

using TBitmap = TGdiObject<HBITMAP>;
using TBrush = TGdiObject<HBRUSH>;
using TFont = TGdiObject<HFONT>;

// A pen, brush, font or bitmap selected into a device context, the one it replaced
// selected back at the end (a region is not selected but copied, so it needs none).
// It must end before the object does: GDI does not delete a selected object.
class TSelection {
 public:
  TSelection(HDC Dc, HGDIOBJ Object) : FDc(Dc), FOld(SelectObject(Dc, Object)) {}
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;
  ~TSelection() {
    if (FOld) SelectObject(FDc, FOld);
  }

 private:
  HDC FDc;
  HGDIOBJ FOld;
};

// A device context's whole state (clipping, colours, mode, selections), saved and
// restored.
class TSavedDc {
 public:
  explicit TSavedDc(HDC Dc) : FDc(Dc), FSaved(SaveDC(Dc)) {}
  TSavedDc(const TSavedDc&) = delete;
  TSavedDc& operator=(const TSavedDc&) = delete;
  ~TSavedDc() {
    if (FSaved) RestoreDC(FDc, FSaved);
  }

 private:
  HDC FDc;
  int FSaved;
};

// A memory device context compatible with another one.
class TMemoryDc {
 public:
  explicit TMemoryDc(HDC Compatible) : FDc(CreateCompatibleDC(Compatible)) {}
  TMemoryDc(const TMemoryDc&) = delete;
  TMemoryDc& operator=(const TMemoryDc&) = delete;
  ~TMemoryDc() {
    if (FDc) DeleteDC(FDc);
  }

  HDC Get() const { return FDc; }
  explicit operator bool() const { return FDc != nullptr; }

 private:
  HDC FDc;
};

// A window's paint between BeginPaint and EndPaint.
class TPaintDc {
 public:
  explicit TPaintDc(HWND Window) : FWindow(Window), FDc(BeginPaint(Window, &FPaint)) {}
  TPaintDc(const TPaintDc&) = delete;
  TPaintDc& operator=(const TPaintDc&) = delete;
  ~TPaintDc() { EndPaint(FWindow, &FPaint); }

  HDC Get() const { return FDc; }
  const RECT& Update() const { return FPaint.rcPaint; }

 private:
  HWND FWindow;
  PAINTSTRUCT FPaint{};
  HDC FDc;
};
