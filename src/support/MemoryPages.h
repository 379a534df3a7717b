#pragma once
// How fresh memory that is about to be written is mapped and backed. Where a
// page fault costs dear (a virtual machine), memory written whole soon after
// it is taken costs less on huge pages, or with its pages mapped in by one
// request, than with a fault at the first write to every 4 KB.

#include <cstddef>

constexpr size_t kHugePageBytes = size_t(2) << 20;

// Asks for huge pages for the whole huge pages inside the memory, or with
// `huge` false takes that request back. Untouched memory still reads as
// zero, so nothing else changes.
void AdviseHugePages(void* memory, size_t bytes, bool huge = true);
// Maps in the pages of the memory never written yet in one request; what
// the range holds stays. Where the kernel lacks the request, the writes
// fault the pages in.
void MapPagesIn(void* memory, size_t bytes);
// Fresh memory of `bytes` (a multiple of kHugePageBytes) on a huge page's
// boundary, asked for huge pages; null when there is none. munmap() with the
// same size gives it back.
char* MapHugePageBlock(size_t bytes);
