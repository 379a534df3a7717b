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
// the records' chunks), so that the process does not keep it for good.
// Without the GNU C library, nothing.
void GiveBackFreedMemory();
// How many times GiveBackFreedMemory() ran (tests watch it).
uint64_t FreedMemoryGiveBacks();
