#pragma once
// Fresh memory as the benchmarks see it: how fast this machine hands out
// pages never touched before (the first write to each 4 KB page of a fresh
// mapping, with huge pages refused), and how much fresh memory the calling
// thread has faulted in so far.

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The first write to each 4 KB page of `bytes` just mapped: true with the
// seconds it took, false when the memory could not be mapped.
inline bool TouchFreshPages(size_t bytes, bool huge, double* seconds) {
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  madvise(mapped, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  const auto start = std::chrono::steady_clock::now();
  auto* memory = static_cast<volatile char*>(mapped);
  for (size_t at = 0; at < bytes; at += 4096) memory[at] = 1;
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  munmap(mapped, bytes);
  return true;
}

// The rate (GB/s) at which 4 KB pages are faulted in, over 256 MB; -1 when
// the memory could not be mapped.
inline double FreshPageRate() {
  constexpr size_t kBytes = size_t(256) << 20;
  double seconds = 0;
  if (!TouchFreshPages(kBytes, false, &seconds) || seconds <= 0) return -1;
  return double(kBytes) / seconds / 1e9;
}

// The calling thread's minor faults so far, each weighed as a page of the
// system's page size, in megabytes (a fault that maps a huge page in counts
// as one page); -1 when they cannot be read.
inline double ThreadFaultedMegabytes() {
  struct rusage usage {};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return -1;
  return double(usage.ru_minflt) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The calling thread's system CPU time so far (the kernel's work for it:
// faulting pages in, zeroing huge pages), in milliseconds; -1 when it cannot
// be read.
inline double ThreadSystemMilliseconds() {
  struct rusage usage {};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return -1;
  return double(usage.ru_stime.tv_sec) * 1000.0 + double(usage.ru_stime.tv_usec) / 1000.0;
}

// The huge pages the kernel has handed out at faults so far, over the whole
// system (other programs' count too); -1 when unknown.
inline int64_t SystemHugePageFaults() {
  std::FILE* stat = std::fopen("/proc/vmstat", "r");
  if (!stat) return -1;
  char line[128];
  int64_t count = -1;
  while (std::fgets(line, sizeof line, stat)) {
    if (std::strncmp(line, "thp_fault_alloc ", 16) == 0) {
      count = std::strtoll(line + 16, nullptr, 10);
      break;
    }
  }
  std::fclose(stat);
  return count;
}
