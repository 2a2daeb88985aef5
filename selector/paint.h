#pragma once
// Draws the window's controls onto a device context.

#include <windows.h>

#include "selector/pictures.h"

class TForm1;
class TGauge;
class TBI_ImageButton;
class TLabel;

// Everything inside Update, background first: the window's paint and print-client.
// Font is the form's, which the gauge uses; LabelFont, when given, writes the label.
void PaintForm(HDC Dc, const RECT& Update, TForm1& Form, const TPictures& Pictures, HFONT Font,
               HFONT LabelFont = nullptr);

// The lamp, and on its plate: a light frame while the mouse is over it, the focus
// rectangle, and a mark when it is the current translation.
void PaintButton(HDC Dc, const TBI_ImageButton& Button, const TPictures& Pictures);
void PaintLabel(HDC Dc, const TLabel& Label, HFONT Font);
// A bar with a one-pixel border, the filled part olive on white, and the
// percentage centred on it, written in the other colour where it crosses the fill.
void PaintGauge(HDC Dc, const TGauge& Gauge, HFONT Font);
