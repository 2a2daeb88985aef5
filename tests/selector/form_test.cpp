// What the window is made of and how its pieces behave, without a window.

#include <gtest/gtest.h>

#include "platform/messagebox.h"
#include "selector/application.h"
#include "selector/unit1.h"
#include "tests/common/message_boxes.h"

namespace {

TEST(Form, DesignTimeSettings) {
  TForm1 form("c:\\prog\\");
  EXPECT_EQ(form.LMDREG.Target(), itRegistry);
  EXPECT_EQ(form.LMDREG.RegRoot(), rpLocalMachine);
  EXPECT_EQ(form.LMDREG.RegPath(), "SOFTWARE\\Ostrabel\\Korvane2");
  EXPECT_EQ(form.LMDCFG.Target(), itIniFile);
  EXPECT_EQ(form.LMDCFG.IniPrefix(), ppFixed);
  EXPECT_EQ(form.AbUnZipper1->ExtractOptions(), (TAbExtractOptions{eoCreateDirs, eoRestorePath}));
  EXPECT_FALSE(form.Progressbar1.Visible());
  EXPECT_EQ(form.Progressbar1.Progress(), 0);
  EXPECT_FALSE(form.Image2.Visible());
  EXPECT_FALSE(form.Image3.Visible());
  EXPECT_EQ(form.ProgramFolder(), "c:\\prog\\");
}

TEST(Form, ProgressShowsEveryReportAndHidesAt100) {
  TForm1 form;
  int repaints = 0;
  form.Progressbar1.OnChange = [&](const TControl&) { ++repaints; };
  form.Progressbar1.SetVisible(true);
  bool abort = false;
  for (uint8_t p : {0, 0, 40, 99}) {
    form.AbUnZipper1ArchiveProgress(form.AbUnZipper1.get(), p, abort);
    EXPECT_TRUE(form.Progressbar1.Visible());
    EXPECT_EQ(form.Progressbar1.Progress(), p);
  }
  form.AbUnZipper1ArchiveProgress(form.AbUnZipper1.get(), 100, abort);
  EXPECT_FALSE(form.Progressbar1.Visible());
  EXPECT_EQ(form.Progressbar1.Progress(), 100);
  EXPECT_FALSE(abort);
  // Shown, then 40, 99, 100 and hidden: a repaint for every change and only then.
  EXPECT_EQ(repaints, 5);
}

TEST(ImageButton, PictureFollowsTheMouseAndTheEnabledFlag) {
  const struct {
    bool Enabled, Over, Pressed;
    TPicture Shown;
  } cases[] = {
      {true, false, false, TPicture::LitLamp},   {true, true, false, TPicture::Background},
      {true, true, true, TPicture::DarkLamp},    {true, false, true, TPicture::LitLamp},  // dragged off
      {false, true, true, TPicture::Background}, {false, false, false, TPicture::LitLamp},
  };
  for (const auto& c : cases) {
    TBI_ImageButton b({0, 0, 24, 25});
    b.SetGlyphUp(TPicture::LitLamp);
    b.SetGlyphOver(TPicture::Background);  // told apart from the up picture here
    b.SetGlyphDown(TPicture::DarkLamp);
    b.SetEnabled(c.Enabled);
    b.SetMouseOver(c.Over);
    b.SetPressed(c.Pressed);
    EXPECT_EQ(b.CurrentGlyph(), c.Shown) << c.Enabled << c.Over << c.Pressed;
  }
}

TEST(Application, ErrorBoxCaptionIsTheProgramNameUpToItsFirstFullStop) {
  EXPECT_EQ(TApplication::TitleFromPath("C:\\Games\\korvane2-lang.exe"), "korvane2-lang");
  EXPECT_EQ(TApplication::TitleFromPath("Z:\\a.b\\KORVANE2-LANG.EXE"), "Korvane2-lang");
  EXPECT_EQ(TApplication::TitleFromPath("c:\\x\\Setup.old.exe"), "Setup");
  EXPECT_EQ(TApplication::TitleFromPath("c:\\x\\NOEXT"), "Noext");
  // Cyrillic, lowered as letters (the ANSI code page of the tests' prefix has none).
  EXPECT_EQ(
      TApplication::TitleFromPath(
          "C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\\xD0\x9A\xD0\x9E\xD0\xA0\xD0\x92\xD0\x90\xD0\x9D\xD0\x95."
          "EXE"),
      "\xD0\x9A\xD0\xBE\xD1\x80\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB5");
}

TEST(Application, FullStopIsAppendedAfterCharactersThatSortAfterIt) {
  const struct {
    const char* Message;
    const char* Shown;
  } cases[] = {
      {"Directory does not exist", "Directory does not exist."},
      {"Done.", "Done."},
      {"Really?", "Really?."},  // '?' sorts after '.', so even a question gets one
      {"Stop!", "Stop!"},       // '!' sorts before it
      {"50%", "50%"},           // '%' sorts before it
      {"c:\\k2\\", "c:\\k2\\."},
      {"a/", "a/."},
      {"", ""},
      {"\xC0", "\xC0."},  // an 8-bit letter sorts after it too
  };
  for (const auto& c : cases) EXPECT_EQ(TApplication::ErrorText(c.Message), c.Shown) << c.Message;
}

TEST(Application, GuardShowsWhatEscapesAHandler) {
  kvtest::ScopedMessageBoxes boxes;
  Application.Guard([] { throw EAbNoSuchDirectory(); });
  ASSERT_EQ(boxes.Shown.size(), 1u);
  const auto& box = boxes.Shown[0];
  EXPECT_EQ(box.Text, "Directory does not exist.");
  EXPECT_EQ(box.Caption, "selector_tests");
  EXPECT_EQ(box.Flags & 0xF0u, plat::mbIconError);
  EXPECT_EQ(box.Flags & 0x0Fu, plat::mbOk);
}

}  // namespace
