#pragma once
// Event types of the archive model, the kinds of work done on an item, and the
// option sets that an archive carries.
//
// An event is a std::function that is called only when it is set. A var parameter
// is a reference, and the one who raises the event sets it to its default first,
// so an unset event lets the work go on (Abort false, Confirm true).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/object.h"
#include "support/exceptions.h"
#include "support/set.h"

class TAbArchiveItem;

// The kinds of work done on an item, as passed to confirmations and failure reports.
enum TAbProcessType : uint8_t {
  ptStoreNew = 0,     // an item with paStoreNew is written
  ptUnpack = 2,       // ExtractOne
  ptStoreUpdate = 3,  // new data replaces an existing entry
  ptRename = 4,       // RenameItem
};

enum TAbExtractOption : uint8_t { eoCreateDirs, eoRestorePath };
using TAbExtractOptions = TSmallSet<TAbExtractOption>;

enum TAbStoreNameOption : uint8_t { snoDropDrive, snoDropPath, snoDropParentRefs };
using TAbStoreNameOptions = TSmallSet<TAbStoreNameOption>;

using TAbArchiveEvent = std::function<void(TObject* Sender)>;
using TAbArchiveProgressEvent = std::function<void(TObject* Sender, uint8_t Progress, bool& Abort)>;
using TAbArchiveItemProgressEvent =
    std::function<void(TObject* Sender, TAbArchiveItem* Item, uint8_t Progress, bool& Abort)>;
using TAbArchiveItemConfirmEvent =
    std::function<void(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm)>;
using TAbArchiveItemFailureEvent =
    std::function<void(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                       TAbErrorClass ErrorClass, int32_t ErrorCode)>;
using TAbConfirmOverwriteEvent = std::function<void(std::string& Name, bool& Confirm)>;
using TAbNeedPasswordEvent = std::function<void(TObject* Sender, std::string& NewPassword)>;
// Disk prompts of spanned sets; DiskNumber counts from 1.
using TAbRequestDiskEvent = std::function<void(TObject* Sender, bool& Abort)>;
using TAbRequestNthDiskEvent = std::function<void(TObject* Sender, uint8_t DiskNumber, bool& Abort)>;
// Asked before pending changes are written.
using TAbConfirmWriteEvent = std::function<void(TObject* Sender, bool& Confirm)>;
// How the item extraction reports progress on the current item: the archive binds
// it to its own ReportCurrentItemProgress.
using TAbProgressSink = std::function<void(uint8_t Progress, bool& Abort)>;

// Raises Event with Args when it is set.
template <typename Event, typename... Args>
void RaiseEvent(const Event& E, Args&&... A) {
  if (E) E(std::forward<Args>(A)...);
}

// Puts Default into Var first, then raises Event with Args followed by Var (every
// event of the engine has its var parameter last).
template <typename Event, typename T, typename... Args>
void RaiseEventWithDefault(const Event& E, T& Var, const T& Default, Args&&... A) {
  Var = Default;
  if (E) E(std::forward<Args>(A)..., Var);
}
