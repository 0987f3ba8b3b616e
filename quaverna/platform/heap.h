#pragma once
// The script player's own heap: every form of the global operator new and
// delete is replaced so that each block carries a header and guard bytes on
// both sides, and the live blocks are kept in one list. The player can then
// tell how many bytes are in use and walk its blocks to see whether any
// guard was overwritten.
//
// Linking this module is what switches the tracking on; only the player
// links it. heap_mark runs as a start-up routine and heap_report as an exit
// routine (priority 200: after the run-time's own start-up, before its own
// exit routines), so the report frames the whole program.
//
// A modern heap has no fixed free size, so the report gives the bytes in
// use at start and at exit instead of free bytes: equal figures mean that
// nothing leaked, as equal free sizes did.
//
// The bytes counted are the program's: blocks asked for by the executable
// and the libraries loaded with it. Libraries loaded later, such as the
// graphics driver behind a window, keep blocks of their own until after the
// report; theirs are guarded and checked like every block but not counted.
#include <cstddef>

namespace quaverna {

// heap_check results: positive for an intact heap, negative otherwise.
enum : int {
    kHeapOk = 1,
    kHeapGuardDamaged = -1,   // a guard byte of a block was overwritten
    kHeapHeaderDamaged = -2,  // a block header or the list of blocks is broken
};

// Bytes in use at start-up, as recorded by heap_mark.
extern unsigned long heap_before;

// Bytes the program has asked for and not yet given back.
unsigned long heap_in_use();

// A limit on heap_in_use: a block that would pass it is refused (operator
// new throws std::bad_alloc), so that a script cannot take the machine.
// Once it was reached, a few MiB more are allowed, for the failure to be
// reported. 0: no limit (the start). Setting it forgets that it was reached.
void heap_set_budget(unsigned long bytes);
// Bytes the program holds that did not come through operator new (a block
// of calloc), counted against the budget as if they had; replaces the last
// figure given. Setting the budget forgets it.
void heap_count_outside(unsigned long bytes);
// True when a block was refused since the budget was set.
bool heap_budget_reached();
// Number of the program's live blocks.
std::size_t heap_blocks();

// Walks every live block and checks its header and both guards. Damage found
// earlier, when a block was given back, counts as well: it stays reported.
int heap_check();

// Records the bytes in use in heap_before and returns them.
unsigned long heap_mark();

// Checks the heap, takes the bytes in use again and writes
// "before:%lu,after:%lu\r\nheapcheck:%d\r\n" to the terminal, or to standard
// error when the program has none. Allocates nothing.
void heap_report();

// The report's text into out (at most size bytes, NUL included); returns
// its length as snprintf does.
int format_heap_report(char* out, std::size_t size, unsigned long before, unsigned long after, int status);

// Bytes of the trailing guard behind every block: a write up to this many
// bytes past a block's end is caught.
constexpr std::size_t kHeapTailGuard = 16;

}  // namespace quaverna
