// The GDI guards give back what they hold exactly once: at the end of their scope,
// after a move only from the new owner, and on replacement.

#include "selector/gdi.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

HFONT NewFont() {
  return CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
}

TEST(GdiGuards, ObjectIsDeletedOnceByItsLastOwner) {
  HFONT handle;
  {
    TFont font(NewFont());
    handle = font.Get();
    ASSERT_EQ(GetObjectType(handle), static_cast<DWORD>(OBJ_FONT));
    TFont moved(std::move(font));
    EXPECT_FALSE(font);
    EXPECT_EQ(moved.Get(), handle);
    { TFont again(std::move(moved)); }
    EXPECT_EQ(GetObjectType(handle), 0u);  // the last owner deleted it
  }
  TBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
  const HBRUSH first = brush.Get();
  brush = TBrush(CreateSolidBrush(RGB(4, 5, 6)));
  EXPECT_EQ(GetObjectType(first), 0u);  // replaced, so deleted
  EXPECT_EQ(GetObjectType(brush.Get()), static_cast<DWORD>(OBJ_BRUSH));
}

TEST(GdiGuards, DeviceContextGetsBackWhatWasSelectedAndSet) {
  TMemoryDc dc(nullptr);
  ASSERT_TRUE(dc);
  const HGDIOBJ stockFont = GetCurrentObject(dc.Get(), OBJ_FONT);
  const COLORREF stockText = GetTextColor(dc.Get());
  TFont font(NewFont());
  {
    TSelection selected(dc.Get(), font.Get());
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), font.Get());
    TSavedDc saved(dc.Get());
    SetTextColor(dc.Get(), RGB(1, 2, 3));
    IntersectClipRect(dc.Get(), 0, 0, 1, 1);
    SelectObject(dc.Get(), GetStockObject(SYSTEM_FONT));
  }
  EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), stockFont);
  EXPECT_EQ(GetTextColor(dc.Get()), stockText);
  const TGdiObject<HRGN> clip(CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(GetClipRgn(dc.Get(), clip.Get()), 0);
}

}  // namespace
