#pragma once
// The prompts for the disks of a spanned set, one routine for loading, saving and
// item extraction: the host's event when it is set, else a task-modal message box.

#include <cstdint>

#include "archive/events.h"
#include "platform/object.h"

// Sets Abort to false; then Event, when set, is raised with Sender and decides Abort.
// Otherwise a box shows the catalogue text TextId under the "Insert floppy" caption;
// its answer is not looked at, since the user is only asked to swap the medium.
void PromptForDisk(const TAbRequestDiskEvent& Event, TObject* Sender, int32_t TextId, bool& Abort);
// The same for disk DiskNumber (counted from 1): the box asks for that disk.
void PromptForDisk(const TAbRequestNthDiskEvent& Event, TObject* Sender, uint8_t DiskNumber, bool& Abort);
