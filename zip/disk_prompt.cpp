#include "zip/disk_prompt.h"

#include <string>

#include "platform/messagebox.h"
#include "support/catalogue.h"
#include "support/format.h"
#include "support/message_ids.h"

namespace {

// Buffer sizes the prompts are looked up with: 80 for the caption, 255 for the text.
constexpr int32_t kCaptionSize = 80;
constexpr int32_t kTextSize = 255;

// Empty once the catalogue is gone at shutdown.
std::string CatalogueText(int32_t Id, int32_t Size) {
  std::string buf(static_cast<size_t>(Size), '\0');
  if (!MessageCatalogue) return std::string();
  MessageCatalogue->GetStringBuf(Id, buf.data(), Size);
  return std::string(buf.c_str());
}

void ShowDiskPrompt(const std::string& Text) {
  plat::ShowMessageBox(Text, CatalogueText(msg::kInsertFloppy, kCaptionSize), plat::mbOk | plat::mbTaskModal);
}

}  // namespace

void PromptForDisk(const TAbRequestDiskEvent& Event, TObject* Sender, int32_t TextId, bool& Abort) {
  Abort = false;
  if (Event)
    Event(Sender, Abort);
  else
    ShowDiskPrompt(CatalogueText(TextId, kTextSize));
}

void PromptForDisk(const TAbRequestNthDiskEvent& Event, TObject* Sender, uint8_t DiskNumber, bool& Abort) {
  Abort = false;
  if (Event) {
    Event(Sender, DiskNumber, Abort);
    return;
  }
  std::string text = FormatText(CatalogueText(msg::kInsertDiskNumber, kTextSize), {int32_t{DiskNumber}});
  if (text.size() > static_cast<size_t>(kTextSize)) text.resize(kTextSize);
  ShowDiskPrompt(text);
}
