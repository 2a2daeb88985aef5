#pragma once
// What the heap saw while a piece of code ran: this test program replaces the
// global operator new and delete so that it can tell an object deleted twice, or
// never, from a clean run. While the audit runs, a deleted block is zeroed and
// kept rather than freed, so that code which reads an object after deleting it
// reads zeros (a pointer there reads as null) instead of whatever the heap left,
// and a second delete of it is seen rather than corrupting the heap.

#include <functional>

namespace seltest {

struct HeapReport {
  int Allocated = 0;   // blocks taken from operator new by the audited thread
  int Leaked = 0;      // of those, still not deleted at the end
  int FreedTwice = 0;  // deletes of a block that was already deleted
};

// Runs Body on this thread with the audit on. One audit at a time.
HeapReport AuditHeap(const std::function<void()>& Body);

}  // namespace seltest
