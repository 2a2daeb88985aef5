#include "selector/paint.h"

#include <string>

#include "selector/gdi.h"
#include "selector/unit1.h"

namespace {

constexpr COLORREF kOlive = RGB(128, 128, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBorder = RGB(0, 0, 0);

RECT ToRect(const TBounds& B) {
  return {B.Left, B.Top, B.Left + B.Width, B.Top + B.Height};
}

void Fill(HDC Dc, const RECT& R, COLORREF Colour) {
  const TBrush brush(CreateSolidBrush(Colour));
  FillRect(Dc, &R, brush.Get());
}

void WriteClipped(HDC Dc, RECT Text, const RECT& Clip, const std::wstring& S, COLORREF Colour) {
  if (Clip.right <= Clip.left) return;
  const TSavedDc saved(Dc);
  IntersectClipRect(Dc, Clip.left, Clip.top, Clip.right, Clip.bottom);
  SetTextColor(Dc, Colour);
  DrawTextW(Dc, S.c_str(), static_cast<int>(S.size()), &Text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

void PaintButton(HDC Dc, const TBI_ImageButton& Button, const TPictures& Pictures) {
  const TPicture glyph = Button.CurrentGlyph();
  const SIZE size = Pictures.Size(glyph);
  const TBounds& b = Button.Bounds();
  // Glyph on the left, centred vertically, at its own size; a taller glyph is cut.
  const int x = b.Left;
  const int y = b.Top + (b.Height - static_cast<int>(size.cy)) / 2;
  Pictures.Draw(Dc, glyph, x, y, ToRect(b), true);
}

void PaintGauge(HDC Dc, const TGauge& Gauge, HFONT Font) {
  RECT outer = ToRect(Gauge.Bounds());
  const TBrush border(CreateSolidBrush(kBorder));
  FrameRect(Dc, &outer, border.Get());
  RECT inner = outer;
  InflateRect(&inner, -1, -1);
  const int fillWidth = (inner.right - inner.left) * Gauge.Progress() / 100;
  RECT filled{inner.left, inner.top, inner.left + fillWidth, inner.bottom};
  RECT empty{filled.right, inner.top, inner.right, inner.bottom};
  Fill(Dc, filled, kOlive);
  Fill(Dc, empty, kWhite);

  const std::wstring text = std::to_wstring(Gauge.Progress()) + L"%";
  const TSelection font(Dc, Font);
  SetBkMode(Dc, TRANSPARENT);
  WriteClipped(Dc, inner, filled, text, kWhite);
  WriteClipped(Dc, inner, empty, text, kOlive);
}

void PaintForm(HDC Dc, const RECT& Update, TForm1& Form, const TPictures& Pictures, HFONT Font) {
  // The button face colour shows only where no picture covers the window.
  FillRect(Dc, &Update, GetSysColorBrush(COLOR_BTNFACE));
  for (TControl* control : Form.Controls()) {
    RECT r = ToRect(control->Bounds());
    RECT overlap;
    if (!control->Visible() || !IntersectRect(&overlap, &r, &Update)) continue;
    if (auto* image = dynamic_cast<TImage*>(control))
      Pictures.Draw(Dc, image->Picture(), r.left, r.top, r, false);
    else if (auto* button = dynamic_cast<TBI_ImageButton*>(control))
      PaintButton(Dc, *button, Pictures);
    else if (auto* gauge = dynamic_cast<TGauge*>(control))
      PaintGauge(Dc, *gauge, Font);
  }
}
