#include "selector/pictures.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstring>

#include "selector/resource.h"

namespace {

// Decodes the JPEG held in an RCDATA resource into a bitmap of our own.
HBITMAP LoadJpegResource(HINSTANCE Instance, int Id) {
  HRSRC info = FindResourceW(Instance, MAKEINTRESOURCEW(Id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return nullptr;
  HGLOBAL loaded = LoadResource(Instance, info);
  const DWORD size = SizeofResource(Instance, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return nullptr;

  // OleLoadPicture reads from a stream; the stream owns a copy of the bytes.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy) return nullptr;
  std::memcpy(GlobalLock(copy), bytes, size);
  GlobalUnlock(copy);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
    GlobalFree(copy);
    return nullptr;
  }
  IPicture* picture = nullptr;
  HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                              reinterpret_cast<void**>(&picture));
  stream->Release();
  if (FAILED(hr) || !picture) return nullptr;
  OLE_HANDLE handle = 0;
  HBITMAP result = nullptr;
  if (SUCCEEDED(picture->get_Handle(&handle)))
    result = static_cast<HBITMAP>(
        CopyImage(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, 0, 0, 0));
  picture->Release();
  return result;
}

HBITMAP LoadBitmapResource(HINSTANCE Instance, int Id) {
  return static_cast<HBITMAP>(LoadImageW(Instance, MAKEINTRESOURCEW(Id), IMAGE_BITMAP, 0, 0, 0));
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
  if (!IntersectRect(&visible, &target, &Clip)) return;
  const TMemoryDc source(Dc);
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
