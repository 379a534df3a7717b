#pragma once
// The C library hands a freed block above its mapping threshold back to the
// system at once, and trims the top of the heap past its trim threshold;
// the next large block then comes from fresh pages, which the kernel clears
// page by page. Work that takes and frees blocks of hundreds of kilobytes to
// a few megabytes over and over (laying out a long text on each keystroke,
// reading a big drawing) spends most of its time there, and so do the
// commands on a big drawing (a Duplicate of a million elements takes and
// frees some sixty megabytes of positions, pointers and cells).

#include <cstdint>

// Has blocks up to 32 MB come from the heap, the heap grow by 32 MB more
// than asked, and freed memory at its top be kept up to 256 MB, for the
// rest of the process; the first call sets them and later ones do nothing.
// Without the GNU C library, nothing.
void KeepLargeFreedBlocks();

// Hands the memory freed in the heap back to the system (what lies free at
// the top of every arena and the free pages within them), whatever the
// thresholds above keep: after a step that took much and freed it at once
// (a save of a large drawing: the preview's plan on a thread of its own,
// the records' chunks; a closed drawing), so that the process does not keep
// it for good. Returns at once: the work is done on a thread of its own,
// once the main thread's event loop has waited for events for
// kIdleBeforeGiveBack without a break (at once where there is no event
// loop). The C library holds each arena's lock for the whole walk of its
// free memory (tens of milliseconds after a drawing of a million elements),
// so that it stalls every allocation meanwhile: the window's thread neither
// walks the heap itself nor is at work while another thread does. Requests
// made before a pending one is done are served by it. Without the GNU C
// library, nothing is given back.
void GiveBackFreedMemory();
constexpr int kIdleBeforeGiveBackMs = 250;
// How many times GiveBackFreedMemory() was asked for (tests watch it).
uint64_t FreedMemoryGiveBacks();
// How many times the freed memory was given back, and whether that is
// under way now (tests and benchmarks watch them).
uint64_t FreedMemoryTrims();
bool FreedMemoryTrimming();
// Called on the thread that gives the freed memory back, just before it
// does (null for none; tests).
void SetFreedMemoryTrimHook(void (*hook)());
