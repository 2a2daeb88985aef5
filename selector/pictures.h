#pragma once
// The program's pictures, loaded once from its resources: the JPEG background
// (decoded by the system's OLE picture loader) and the two lamp bitmaps.

#include <windows.h>

#include "selector/controls.h"
#include "selector/gdi.h"

class TPictures {
 public:
  explicit TPictures(HINSTANCE Instance);

  // Draws Picture with its top left corner at X, Y at its own size, clipped to Clip.
  // Transparent: white pixels are left out.
  void Draw(HDC Dc, TPicture Picture, int X, int Y, const RECT& Clip, bool Transparent) const;
  SIZE Size(TPicture Picture) const;

 private:
  HBITMAP Bitmap(TPicture Picture) const;

  TBitmap FBackground;
  TBitmap FLitLamp;
  TBitmap FDarkLamp;
};
