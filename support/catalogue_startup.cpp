// The lifetime of the two process-wide catalogues.
//
// They are made by a static object of this file, so they exist before main() and
// before any archive. The file also defines ManagerCatalogue and MessageCatalogue, and
// every engine exception refers to MessageCatalogue (exceptions.cpp), so linking any
// engine exception links this file and its start-up from the static library.
// Nothing in the engine may use a catalogue from another file's static initialiser.

#include <cstdlib>
#include <exception>
#include <string>

#include "platform/messagebox.h"
#include "platform/resources.h"
#include "support/catalogue.h"
#include "support/messages.h"

TAbStringResource* ManagerCatalogue = nullptr;
TAbStringResource* MessageCatalogue = nullptr;

namespace {

// No catalogue text can describe this failure, and no handler is in place yet.
[[noreturn]] void StartupFailed(const char* name, const char* reason) {
  std::string text = std::string("The program cannot start: its message catalogue \"") + name +
                     "\" cannot be opened (" + reason + ").";
  plat::ShowMessageBox(text, "Start-up error", plat::mbOk | plat::mbIconError | plat::mbTaskModal);
  std::_Exit(EXIT_FAILURE);
}

class TCatalogueLifetime {
 public:
  TCatalogueLifetime() {
    plat::RegisterResource(kManagerCatalogueName, ManagerCatalogueBytes());
    plat::RegisterResource(kEngineCatalogueName, EngineCatalogueBytes());
    // The reader's own texts first: the engine catalogue's failures are told with them.
    Open(ManagerCatalogue, kManagerCatalogueName);
    Open(MessageCatalogue, kEngineCatalogueName);
  }
  ~TCatalogueLifetime() {
    // Set to null first: an exception made after this point gets an empty text.
    TAbStringResource* engine = MessageCatalogue;
    MessageCatalogue = nullptr;
    delete engine;
    TAbStringResource* manager = ManagerCatalogue;
    ManagerCatalogue = nullptr;
    delete manager;
  }
  TCatalogueLifetime(const TCatalogueLifetime&) = delete;
  TCatalogueLifetime& operator=(const TCatalogueLifetime&) = delete;

 private:
  static void Open(TAbStringResource*& target, const char* name) {
    try {
      target = new TAbStringResource(0, name);
    } catch (const std::exception& e) {
      StartupFailed(name, e.what());
    }
  }
};

const TCatalogueLifetime gCatalogues;

}  // namespace
