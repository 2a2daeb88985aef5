#pragma once
// The five translations, in window order from top to bottom.

#include <array>
#include <string_view>

// The image buttons of the window, by the number in their object name
// (BI_ImageButton1 .. BI_ImageButton7; there is no 3).
enum class TButtonId { Button1 = 1, Button2 = 2, Button4 = 4, Button5 = 5, Button6 = 6, Button7 = 7 };

struct TranslationRow {
  TButtonId Button;
  std::string_view Archive;
  std::string_view FolderTested;
  std::string_view FolderCreated;  // differs from the tested one only in case, for English
  std::string_view FolderUnpackedInto;
  bool FontArchive;
  std::string_view StoredValue;
  std::string_view ConfigKey;
};

inline constexpr std::array<TranslationRow, 5> Translations{{
    {TButtonId::Button2, "english.zip", "\\data\\text\\english", "\\data\\text\\English",
     "\\data\\text\\english", false, "English", "Language"},
    {TButtonId::Button1, "kolvest.zip", "\\data\\text\\Kolvest", "\\data\\text\\Kolvest",
     "\\data\\text\\Kolvest", true, "Kolvest", "language"},
    {TButtonId::Button4, "rus.zip", "\\data\\text\\rus", "\\data\\text\\rus", "\\data\\text\\rus", true,
     "rus", "language"},
    {TButtonId::Button5, "nortask.zip", "\\data\\text\\nortask", "\\data\\text\\nortask",
     "\\data\\text\\nortask", true, "nortask", "language"},
    {TButtonId::Button7, "kelmo.zip", "\\data\\text\\kelmo", "\\data\\text\\kelmo", "\\data\\text\\kelmo",
     true, "kelmo", "language"},
}};

// Order of the availability check when the window is first activated.
inline constexpr std::array<TButtonId, 5> AvailabilityOrder{
    TButtonId::Button2, TButtonId::Button5, TButtonId::Button1, TButtonId::Button4, TButtonId::Button7};

inline constexpr std::string_view FontArchive = "fonts.zip";
inline constexpr std::string_view FontFolder = "\\data";
inline constexpr std::string_view ConfigFile = "\\korvane2.cfg";
inline constexpr std::string_view ConfigSection = "system";
inline constexpr std::string_view RegistryPath = "SOFTWARE\\Ostrabel\\Korvane2";
inline constexpr std::string_view RegistrySection = "1.0";
inline constexpr std::string_view InstallFolderValue = "DestPath";
inline constexpr std::string_view LanguageValue = "Language";
inline constexpr std::string_view DefaultInstallFolder = "c:\\korvane2";
inline constexpr std::string_view ExtractMask = "*.*";
