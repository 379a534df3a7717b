#pragma once
// Runs a peer program beside our own code, as a process started with
// posix_spawn and waited for, so that its start-up counts as it does for a
// user. Benchmarks skip a peer that is not installed.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QList>

extern char** environ;

// Whether the program can be run at all.
inline bool PeerInstalled(const char* program) {
  return access(program, X_OK) == 0;
}

// Runs the program (an absolute path) with the arguments; true when it
// started and exited with status 0.
inline bool RunPeer(const char* program, const QList<QByteArray>& arguments) {
  QList<QByteArray> words{QByteArray(program).mid(QByteArray(program).lastIndexOf('/') + 1)};
  words += arguments;
  QList<char*> argv;
  for (QByteArray& word : words) argv.append(word.data());
  argv.append(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A field of /proc/self/status ("VmRSS:", "VmHWM:"), in kilobytes; 0 when
// it cannot be read.
inline double ProcessStatusKilobytes(const char* field) {
  double kilobytes = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, field, length) == 0) kilobytes = std::atof(line + length);
    }
    std::fclose(status);
  }
  return kilobytes;
}

// This program's own path, for running it again as a child; empty when the
// system does not say.
inline QByteArray OwnProgramPath() {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  return length > 0 ? QByteArray(self, length) : QByteArray();
}

// Two bodies timed in turns, so that both meet the same state of a shared
// machine: `rounds` rounds, each timing `perRound` runs of one and then of
// the other, after a warm-up of each. Answers the median milliseconds of one
// run of each, in `firstMs` and `secondMs`.
template <typename First, typename Second>
void MedianMsInTurns(First first, Second second, int rounds, int perRound, double* firstMs, double* secondMs) {
  auto batchMs = [perRound](auto& body) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < perRound; ++i) body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / perRound;
  };
  batchMs(first);
  batchMs(second);
  std::vector<double> a, b;
  for (int round = 0; round < rounds; ++round) {
    a.push_back(batchMs(first));
    b.push_back(batchMs(second));
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  *firstMs = median(a);
  *secondMs = median(b);
}

// The mean wall-clock milliseconds of one run of `body` over the state's
// iterations, for the ratios benchmarks print beside a peer.
template <typename Body>
double MeanMs(benchmark::State& state, Body body) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  return state.iterations() > 0 ? total / double(state.iterations()) : 0;
}
