// The gauge as drawn: border, olive fill on white, and its percentage written in
// the other colour where it crosses the fill.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "selector/controls.h"
#include "selector/gdi.h"
#include "selector/paint.h"

namespace {

constexpr uint32_t kOlive = 0x808000;  // 0xRRGGBB
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kUnpainted = 0x123456;

// A 32-bit off-screen picture of the gauge alone.
class GaugePicture {
 public:
  explicit GaugePicture(int Progress) {
    for (int i = 0; i < kW * kH; ++i) FBits[i] = kUnpainted;
    TGauge gauge({8, 360, 495, 17}, true);
    gauge.SetProgress(Progress);
    PaintGauge(FDc.Get(), gauge, FFont.Get());
    GdiFlush();
  }
  static int Distance(uint32_t A, uint32_t B) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF));
    return d;
  }
  uint32_t At(int X, int Y) const { return FBits[Y * kW + X] & 0xFFFFFF; }
  // Pixels of the text band between X0 and X1 that differ from Colour.
  int CountOther(int X0, int X1, uint32_t Colour) const {
    int n = 0;
    for (int y = 362; y < 376; ++y)
      for (int x = X0; x < X1; ++x) n += At(x, y) != Colour;
    return n;
  }
  // Pixels there that are nearer to Colour than to the other of olive and white
  // (text may be smoothed).
  int CountNear(int X0, int X1, uint32_t Colour) const {
    int n = 0;
    for (int y = 362; y < 376; ++y)
      for (int x = X0; x < X1; ++x)
        n += Distance(At(x, y), Colour) < Distance(At(x, y), Colour == kOlive ? kWhite : kOlive);
    return n;
  }

 private:
  static constexpr int kW = 509, kH = 380;
  static HBITMAP Picture(HDC Dc, uint32_t*& Bits) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    return CreateDIBSection(Dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
  }
  TMemoryDc FDc{nullptr};
  uint32_t* FBits = nullptr;  // before FBitmap, whose creation sets it
  TBitmap FBitmap{Picture(FDc.Get(), FBits)};
  TSelection FSelected{FDc.Get(), FBitmap.Get()};
  TFont FFont{CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif")};
};

TEST(GaugePaint, BorderFillAndBackground) {
  GaugePicture g(40);
  EXPECT_EQ(g.At(8, 360), kBlack);
  EXPECT_EQ(g.At(502, 376), kBlack);
  EXPECT_EQ(g.At(7, 368), kUnpainted);  // nothing outside its bounds
  EXPECT_EQ(g.At(503, 368), kUnpainted);
  // 40 % of the 493 inner pixels.
  EXPECT_EQ(g.At(9, 368), kOlive);
  EXPECT_EQ(g.At(9 + 196, 368), kOlive);
  EXPECT_EQ(g.At(9 + 198, 368), kWhite);
  EXPECT_EQ(g.At(501, 368), kWhite);
}

TEST(GaugePaint, PercentageIsWrittenInTheOtherColour) {
  // The text sits in the middle (x about 240 to 270).
  GaugePicture empty(0);
  EXPECT_GT(empty.CountNear(225, 285, kOlive), 10);  // olive letters on white
  EXPECT_EQ(empty.CountOther(9, 200, kWhite), 0);
  GaugePicture full(100);
  EXPECT_GT(full.CountNear(225, 285, kWhite), 10);  // white letters on olive
  EXPECT_EQ(full.CountOther(300, 500, kOlive), 0);
}

TEST(GaugePaint, LeavesTheDeviceContextAsItFoundIt) {
  TMemoryDc dc(nullptr);
  TFont font(CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif"));
  const HGDIOBJ fontBefore = GetCurrentObject(dc.Get(), OBJ_FONT);
  const HGDIOBJ brushBefore = GetCurrentObject(dc.Get(), OBJ_BRUSH);
  const COLORREF textBefore = GetTextColor(dc.Get());
  TGauge gauge({8, 360, 495, 17}, true);
  gauge.SetProgress(40);  // text over both the fill and the rest
  PaintGauge(dc.Get(), gauge, font.Get());
  EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), fontBefore);
  EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BRUSH), brushBefore);
  EXPECT_EQ(GetTextColor(dc.Get()), textBefore);
  const TGdiObject<HRGN> clip(CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(GetClipRgn(dc.Get(), clip.Get()), 0);  // no clipping left behind
}

}  // namespace
