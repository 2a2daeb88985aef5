#pragma once
// The window's controls as plain objects: their settings and state, without a
// window. The window draws them (paint.*) and feeds them the mouse (window.*);
// the form's logic sets them, and each one tells its OnChange when it must be
// drawn again.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/object.h"

// The pictures of the program, embedded as resources.
enum class TPicture : uint8_t { None, Background, LitLamp, DarkLamp };

struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Contains(int X, int Y) const { return X >= Left && Y >= Top && X < Left + Width && Y < Top + Height; }
  bool Empty() const { return Width <= 0 || Height <= 0; }
  // The smallest bounds that hold both.
  TBounds Union(const TBounds& Other) const {
    if (Other.Empty()) return *this;
    if (Empty()) return Other;
    const int left = Left < Other.Left ? Left : Other.Left;
    const int top = Top < Other.Top ? Top : Other.Top;
    const int right = Left + Width > Other.Left + Other.Width ? Left + Width : Other.Left + Other.Width;
    const int bottom = Top + Height > Other.Top + Other.Height ? Top + Height : Other.Top + Other.Height;
    return {left, top, right - left, bottom - top};
  }
};

class TControl : public TObject {
 public:
  explicit TControl(TBounds Bounds, bool Visible = true) : FBounds(Bounds), FVisible(Visible) {}

  const TBounds& Bounds() const { return FBounds; }
  // What a change may repaint: the bounds, and whatever the control draws beyond them.
  virtual TBounds Area() const { return FBounds; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { Assign(FVisible, Value); }

  // Called when the control's look changed; the window repaints it at once.
  std::function<void(const TControl&)> OnChange;

 protected:
  template <typename T>
  void Assign(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Changed();
  }
  void Changed() {
    if (OnChange) OnChange(*this);
  }

 private:
  TBounds FBounds;
  bool FVisible;
};

// A picture control (TImage): one picture at its own size.
class TImage : public TControl {
 public:
  TImage(TBounds Bounds, TPicture Picture, bool Visible) : TControl(Bounds, Visible), FPicture(Picture) {}
  TPicture Picture() const { return FPicture; }

 private:
  TPicture FPicture;
};

// An image button with up, down and mouse-over pictures and an enabled flag of its own.
// A cleared flag only keeps the button from looking pressed: clicks are still
// reported, and the click handler decides what they mean.
class TBI_ImageButton : public TControl {
 public:
  explicit TBI_ImageButton(TBounds Bounds, TBounds Plate = {}) : TControl(Bounds), FPlate(Plate) {}

  // The label plate of the background beside the lamp: it takes the mouse as the
  // lamp does, and shows the hover, the focus and the current-language mark.
  const TBounds& Plate() const { return FPlate; }
  bool Hit(int X, int Y) const { return Bounds().Contains(X, Y) || FPlate.Contains(X, Y); }
  TBounds Area() const override { return Bounds().Union(FPlate); }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { Assign(FEnabled, Value); }
  TPicture GlyphUp() const { return FGlyphUp; }
  void SetGlyphUp(TPicture Value) { Assign(FGlyphUp, Value); }
  TPicture GlyphDown() const { return FGlyphDown; }
  void SetGlyphDown(TPicture Value) { Assign(FGlyphDown, Value); }
  TPicture GlyphOver() const { return FGlyphOver; }
  void SetGlyphOver(TPicture Value) { Assign(FGlyphOver, Value); }

  // Mouse state, set by the window.
  bool MouseOver() const { return FMouseOver; }
  void SetMouseOver(bool Value) { Assign(FMouseOver, Value); }
  bool Pressed() const { return FPressed; }
  void SetPressed(bool Value) { Assign(FPressed, Value); }
  // Keyboard focus, set by the window.
  bool Focused() const { return FFocused; }
  void SetFocused(bool Value) { Assign(FFocused, Value); }
  // The translation that the game has now.
  bool Current() const { return FCurrent; }
  void SetCurrent(bool Value) { Assign(FCurrent, Value); }
  // The tooltip: why the button does nothing, empty when it works.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { Assign(FHint, Value); }

  // The picture to show now: down while pressed (enabled only), else mouse-over or up.
  TPicture CurrentGlyph() const {
    if (FPressed && FMouseOver && FEnabled) return FGlyphDown;
    return FMouseOver ? FGlyphOver : FGlyphUp;
  }

  std::function<void()> OnClick;
  void Click() {
    if (OnClick) OnClick();
  }

 private:
  bool FEnabled = true;
  TPicture FGlyphUp = TPicture::None;
  TPicture FGlyphDown = TPicture::None;
  TPicture FGlyphOver = TPicture::None;
  bool FMouseOver = false;
  bool FPressed = false;
  bool FFocused = false;
  bool FCurrent = false;
  std::string FHint;
  TBounds FPlate;
};

// A line of text (TLabel), in UTF-8.
class TLabel : public TControl {
 public:
  explicit TLabel(TBounds Bounds) : TControl(Bounds) {}
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { Assign(FCaption, Value); }

 private:
  std::string FCaption;
};

// A horizontal bar gauge (TGauge) from 0 to 100 with the percentage written on it.
class TGauge : public TControl {
 public:
  TGauge(TBounds Bounds, bool Visible) : TControl(Bounds, Visible) {}
  int Progress() const { return FProgress; }
  void SetProgress(int Value) { Assign(FProgress, Value < 0 ? 0 : Value > 100 ? 100 : Value); }

 private:
  int FProgress = 0;
};
