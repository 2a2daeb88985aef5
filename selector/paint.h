#pragma once
// Draws the window's controls onto a device context.

#include <windows.h>

#include "selector/pictures.h"

class TForm1;
class TGauge;
class TBI_ImageButton;

// Everything inside Update, background first: the window's paint and print-client.
void PaintForm(HDC Dc, const RECT& Update, TForm1& Form, const TPictures& Pictures, HFONT Font);

void PaintButton(HDC Dc, const TBI_ImageButton& Button, const TPictures& Pictures);
// A bar with a one-pixel border, the filled part olive on white, and the
// percentage centred on it, written in the other colour where it crosses the fill.
void PaintGauge(HDC Dc, const TGauge& Gauge, HFONT Font);
