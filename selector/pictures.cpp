/*
 * Loads the pictures from the program's resources into bitmaps it owns and draws them clipped and
 * unscaled. The JPEG goes through a memory stream and the OLE picture loader, while the lamps are
 * read directly as bitmaps. A load that fails throws nothing and leaves an empty handle: Size then
 * answers 0 by 0 and Draw does nothing, so the window works without that picture.
 */
#include "selector/pictures.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstring>

#include "selector/resource.h"

namespace {

// Decodes the JPEG held in an RCDATA resource into a bitmap of our own.
TBitmap LoadJpegResource(HINSTANCE Instance, int Id) {
  HRSRC info = FindResourceW(Instance, MAKEINTRESOURCEW(Id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return {};
  HGLOBAL loaded = LoadResource(Instance, info);
  const DWORD size = SizeofResource(Instance, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return {};

  // OleLoadPicture reads from a stream; the stream owns a copy of the bytes.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* locked = copy ? GlobalLock(copy) : nullptr;
  if (!locked) {
    // Until the stream exists the block belongs to this function, so both early exits free it by
    // hand.
    if (copy) GlobalFree(copy);
    return {};
  }
  std::memcpy(locked, bytes, size);
  GlobalUnlock(copy);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which frees it on its last Release; freeing it here after
  // success would free it twice.
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
    GlobalFree(copy);
    return {};
  }
  IPicture* picture = nullptr;
  HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                              reinterpret_cast<void**>(&picture));
  stream->Release();
  if (FAILED(hr) || !picture) return {};
  OLE_HANDLE handle = 0;
  TBitmap result;
  // A copy: the picture deletes its own bitmap when it is released.
  if (SUCCEEDED(picture->get_Handle(&handle)))
    result.Reset(static_cast<HBITMAP>(
        CopyImage(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, 0, 0, 0)));
  // Released only after the copy is made, because the handle obtained above dies with the picture.
  picture->Release();
  return result;
}

TBitmap LoadBitmapResource(HINSTANCE Instance, int Id) {
  // Loaded without LR_SHARED, so the handle is ours and TBitmap may delete it.
  return TBitmap(static_cast<HBITMAP>(LoadImageW(Instance, MAKEINTRESOURCEW(Id), IMAGE_BITMAP, 0, 0, 0)));
}

}  // namespace

TPictures::TPictures(HINSTANCE Instance)
    : FBackground(LoadJpegResource(Instance, IDR_BACKGROUND)),
      FLitLamp(LoadBitmapResource(Instance, IDB_LIT_LAMP)),
      FDarkLamp(LoadBitmapResource(Instance, IDB_DARK_LAMP)) {}

HBITMAP TPictures::Bitmap(TPicture Picture) const {
  switch (Picture) {
    case TPicture::Background:
      return FBackground.Get();
    case TPicture::LitLamp:
      return FLitLamp.Get();
    case TPicture::DarkLamp:
      return FDarkLamp.Get();
    case TPicture::None:
      break;
  }
  return nullptr;
}

SIZE TPictures::Size(TPicture Picture) const {
  BITMAP info{};
  HBITMAP b = Bitmap(Picture);
  if (!b || !GetObjectW(b, sizeof info, &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

void TPictures::Draw(HDC Dc, TPicture Picture, int X, int Y, const RECT& Clip, bool Transparent) const {
  HBITMAP bitmap = Bitmap(Picture);
  if (!bitmap) return;
  const SIZE size = Size(Picture);
  // The part of the picture that lies inside Clip.
  RECT target{X, Y, X + size.cx, Y + size.cy};
  RECT visible;
  // A picture 40 by 60 at 10, 5 with a clip from 10, 20 to 200, 50 leaves 10, 20 to 50, 50
  // visible: 40 by 30 pixels, taken from the source at 0, 15.
  if (!IntersectRect(&visible, &target, &Clip)) return;
  const TMemoryDc source(Dc);
  // Declared after the memory context so that it ends first: the bitmap is deselected before the
  // context is deleted, and is free to be selected again by the next Draw.
  const TSelection selected(source.Get(), bitmap);
  const int w = visible.right - visible.left;
  const int h = visible.bottom - visible.top;
  const int sx = visible.left - X;
  const int sy = visible.top - Y;
  if (Transparent)
    TransparentBlt(Dc, visible.left, visible.top, w, h, source.Get(), sx, sy, w, h, RGB(255, 255, 255));
  else
    BitBlt(Dc, visible.left, visible.top, w, h, source.Get(), sx, sy, SRCCOPY);
}
