#pragma once
// The C library hands a freed block above its mapping threshold back to the
// system at once, and trims the top of the heap past its trim threshold;
// the next large block then comes from fresh pages, which the kernel clears
// page by page. Work that takes and frees blocks of hundreds of kilobytes to
// a few megabytes over and over (laying out a long text on each keystroke,
// reading a big drawing) spends most of its time there, and so do the
// commands on a big drawing (a Duplicate of a million elements takes and
// frees some sixty megabytes of positions, pointers and cells).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Has blocks up to 32 MB come from the heap, the heap grow by 32 MB more
// than asked, and freed memory at its top be kept up to 256 MB, for the
// rest of the process; the first call sets them and later ones do nothing.
// Without the GNU C library, nothing.
void KeepLargeFreedBlocks();

// Hands the memory freed in the heap back to the system (the pages of the
// main thread's heap that lie free, within it and at its top), whatever the
// thresholds above keep: after a step that took much and freed it at once
// (a save of a large drawing: the preview's plan on a thread of its own,
// the records' chunks; a closed drawing), so that the process does not keep
// it for good. Returns at once: the work is done on a thread of its own,
// once the main thread's event loop has waited for events for
// kIdleBeforeGiveBack without a break (at once where there is no event
// loop). The C library's own give-back walks every heap, the main
// thread's first, and holds each one's lock for the whole walk of its free
// chunks, asking for the pages of each to be dropped whether they are still
// there or not (some milliseconds for the main heap after a drawing of a
// million elements), so that every allocation from the heap being walked
// waits meanwhile: the main thread's heap first has the pages of its free
// space dropped a slice per turn of its event loop (HeapSlicer, each slice
// a fraction of a millisecond), its top's room last, and the library walks
// every heap while the slices are kept, finding little in the main heap's
// bins; the main thread frees them afterwards. Requests made before a
// pending one is done are served by it. Without the GNU C library, nothing
// is given back.
void GiveBackFreedMemory();
constexpr int kIdleBeforeGiveBackMs = 250;
// How many times GiveBackFreedMemory() was asked for (tests watch it).
uint64_t FreedMemoryGiveBacks();
// How many times the freed memory was given back, and whether that is
// under way now (tests and benchmarks watch them).
uint64_t FreedMemoryTrims();
bool FreedMemoryTrimming();
// Called on the thread that gives the freed memory back, just before the C
// library walks the heaps (after the main heap's slices are taken, before
// they are freed; null for none; tests).
void SetFreedMemoryTrimHook(void (*hook)());

// Gives back the pages of the free space within one heap a slice at a time,
// without holding the heap's lock while the pages go: each step takes a
// slice of the free space as an ordinary block (the heap hands out its best
// fitting free chunk, so the slices come from the free space within, and
// from the free room at the heap's top only once none fits), drops the
// whole pages inside it, and keeps it so that the next slice comes from
// elsewhere. While free chunks within are sliced, a slice from the top (at
// or above where the top began) is handed back at once and the slices get
// smaller; once none of the smallest size is left within, the top's room
// is sliced in turn, its slices kept one after the other, as large as the
// room left holds. A slice is taken only where the top's room would hold it
// with a margin, and should the heap grow all the same the pass ends. Once
// no slice is left to take the pass is over, its slices kept until they
// are freed (releaseSlices), and the heap then has its free space back as
// it was, without the pages. Only the heap's end is
// asked for at each step, never a walk of its chunks: a heap's walk holds
// its lock for as long as its free chunks are many.
struct HeapSliceOps {
  void* (*take)(size_t bytes);
  void (*release)(void* block);
  // Where the heap (its top, the last of it) ends now.
  uintptr_t (*heapEnd)();
  // Drops the pages of [start, start + bytes), both page-aligned.
  void (*dropPages)(void* start, size_t bytes);
};

class HeapSlicer {
 public:
  static constexpr size_t kLargestSlice = size_t(2) << 20;
  // A page: the library's walk of the heap asks for the pages of every free
  // chunk that holds a whole one to be dropped, and the slices kept
  // meanwhile leave it none.
  static constexpr size_t kSmallestSlice = size_t(4) << 10;
  // `freeBytes`: the most this pass takes in all (what the heap had free
  // when it began), so that it ends whatever happens meanwhile; `topRoom`:
  // the free room at the heap's top now, which ends at `ops.heapEnd()`.
  HeapSlicer(const HeapSliceOps& ops, size_t freeBytes, size_t topRoom, size_t pageSize);
  ~HeapSlicer();
  HeapSlicer(const HeapSlicer&) = delete;
  HeapSlicer& operator=(const HeapSlicer&) = delete;

  // Takes one slice and drops its pages; false once the pass is over,
  // every slice it took still kept.
  bool step();
  // Frees every slice kept (so does the slicer's end); the pass is over.
  void releaseSlices();
  size_t droppedBytes() const { return m_dropped; }
  size_t heldSlices() const { return m_slices.size(); }

 private:
  HeapSliceOps m_ops;
  size_t m_budget;
  size_t m_topRoom;
  uintptr_t m_topStart;
  size_t m_pageSize;
  size_t m_slice = kLargestSlice;
  size_t m_taken = 0;
  size_t m_dropped = 0;
  bool m_done = false;
  // Slicing the top's room (after the free chunks within).
  bool m_slicingTop = false;
  std::vector<void*> m_slices;
};

// The slicer over the C library's main heap, the one the main thread
// allocates from: its steps are to be taken on the main thread. Null
// without the GNU C library, or where another allocator stands in for it.
std::unique_ptr<HeapSlicer> MakeCLibraryHeapSlicer();
// Has the give-back slice the heap the slicer made by `maker` gives (null
// for the C library's; tests).
void SetHeapSlicerMaker(std::unique_ptr<HeapSlicer> (*maker)());
