#include "selector/item_failures.h"

#include "platform/files.h"
#include "platform/text.h"
#include "support/catalogue.h"

void TItemFailureLog::Add(const std::string& EntryName, TAbErrorClass ErrorClass, int32_t ErrorCode,
                          const std::string& Detail) {
  FEntries.push_back({EntryName, ErrorClass, ErrorCode, Detail});
}

std::string TItemFailureLog::Reason(TAbErrorClass ErrorClass, int32_t ErrorCode, const std::string& Detail) {
  switch (ErrorClass) {
    case ecEngine: {
      // The exception's own text where it is at hand: code 0 is a literal text, and a
      // catalogue text with arguments (an entry's name, a disk number) is formatted
      // only there.
      if (!Detail.empty()) return Detail;
      std::string text = ErrorCode != 0 && MessageCatalogue ? MessageCatalogue->GetString(ErrorCode) : "";
      return text.empty() ? "archive engine error " + std::to_string(ErrorCode) : text;
    }
    case ecInOut: {
      std::string text = plat::ErrorText(static_cast<uint32_t>(ErrorCode));
      while (!text.empty() &&
             (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
      return text + " (system error " + std::to_string(ErrorCode) + ")";
    }
    case ecFiler:
      return "stream read or write error";
    case ecFileCreate:
      return "the file could not be created";
    case ecFileOpen:
      return "the file could not be opened";
    case ecOther:
      break;
  }
  return "unexpected error";
}

std::string TItemFailureLog::Report(const std::string& Archive) const {
  std::string text = std::to_string(FEntries.size()) + (FEntries.size() == 1 ? " entry" : " entries") +
                     " of " + Archive + " could not be unpacked:\n";
  for (size_t i = 0; i < FEntries.size() && i < kNamed; ++i)
    text += "    " + plat::ShowableText(FEntries[i].Name) + ": " +
            Reason(FEntries[i].ErrorClass, FEntries[i].ErrorCode, FEntries[i].Detail) + "\n";
  if (FEntries.size() > kNamed) text += "    and " + std::to_string(FEntries.size() - kNamed) + " more\n";
  text += "The translation is incomplete, so the language was not recorded.";
  return text;
}
