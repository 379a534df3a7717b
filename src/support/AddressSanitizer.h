#pragma once
// Whether this build runs under the address sanitizer, and its manual
// poisoning of memory that a custom allocator holds but has not handed out
// (no-ops in other builds).

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TWDRAW_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TWDRAW_ASAN)
#define TWDRAW_ASAN 1
#endif

#if defined(TWDRAW_ASAN)
#include <sanitizer/asan_interface.h>
constexpr bool kAddressSanitizerBuild = true;
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
constexpr bool kAddressSanitizerBuild = false;
#endif
