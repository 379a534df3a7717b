// Pasting RTF: ClipboardTextFromRtf on generated RTF of 1 MB and 10 MB (a
// word processor's runs: plain, bold, italic, coloured, several
// paragraphs), beside reading the same 10 MB into a document with the RTF
// reader alone (and 1 MB), which the paste also does. The last benchmark
// prints the paste of 10 MB over the read of 10 MB (goal: at most 2) and the
// paste of 10 MB over the paste of 1 MB (goal: at most 12, about linear),
// beside the same ratio of the read alone.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

#include "BenchApplication.h"
#include "interchange/ClipboardText.h"
#include "richtext/CorvaneDoc.h"
#include "richtext/FontNames.h"
#include "richtext/RtfReader.h"
#include "support/ThreadStorage.h"

namespace {

constexpr qsizetype kMegabyte = 1000 * 1000;

void SetUp() {
  EnsureBenchApplication();
  static const bool ready = [] {
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
    IndexOfFont(QStringLiteral("DejaVu Sans"));
    return true;
  }();
  (void)ready;
}

// RTF of about `bytes` bytes, as a word processor puts it on the clipboard.
const QByteArray& RtfOfSize(qsizetype bytes) {
  static std::map<qsizetype, QByteArray> files;
  QByteArray& rtf = files[bytes];
  if (rtf.isEmpty()) {
    rtf =
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss DejaVu Sans;}{\\f1\\froman DejaVu Serif;}}\n"
        "{\\colortbl;\\red200\\green10\\blue10;\\red0\\green0\\blue255;}\n";
    for (int n = 0; rtf.size() < bytes; ++n) {
      const QByteArray number = QByteArray::number(n);
      rtf += "\\pard\\plain\\f0\\fs24 Paragraph " + number +
             " has {\\b bold words}, {\\i\\cf1 red italic ones} and {\\f1 a serif part} in it, with plain "
             "text after them.\\par\n";
      if (n % 5 == 0) rtf += "\\pard\\qc\\f1\\fs28 {\\cf2 A blue centred line} {\\ul underlined}.\\par\n";
    }
    rtf += "}";
  }
  return rtf;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds per operation in the latest run of each benchmark.
std::map<qsizetype, double> g_readMs;
std::map<qsizetype, double> g_pasteMs;

void BM_ReadRtf(benchmark::State& state) {
  SetUp();
  const QByteArray& rtf = RtfOfSize(state.range(0) * kMegabyte);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CorvaneDoc* doc = NewCorvaneDoc(kTemporaryDocument);
    QString message;
    const bool read = ImportRtf(doc, rtf, 0, 0, QString(), &message);
    DestroyDocument(doc);
    total += Seconds(start);
    if (!read) {
      state.SkipWithError("the RTF was not read");
      return;
    }
  }
  g_readMs[state.range(0)] = total * 1000 / double(state.iterations());
  state.counters["ms"] = g_readMs[state.range(0)];
  state.SetBytesProcessed(state.iterations() * rtf.size());
}

void BM_PasteRtf(benchmark::State& state) {
  SetUp();
  const QByteArray& rtf = RtfOfSize(state.range(0) * kMegabyte);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::optional<CSAttributedString> text = ClipboardTextFromRtf(rtf);
    total += Seconds(start);
    if (!text) {
      state.SkipWithError("the RTF gave no text");
      return;
    }
    benchmark::DoNotOptimize(text->runs().size());
  }
  g_pasteMs[state.range(0)] = total * 1000 / double(state.iterations());
  state.counters["ms"] = g_pasteMs[state.range(0)];
  state.SetBytesProcessed(state.iterations() * rtf.size());
}

void BM_Ratio(benchmark::State& state) {
  for (auto _ : state) {
  }
  const double paste1 = g_pasteMs[1];
  const double paste10 = g_pasteMs[10];
  const double read1 = g_readMs[1];
  const double read10 = g_readMs[10];
  if (read1 <= 0 || read10 <= 0 || paste1 <= 0 || paste10 <= 0) {
    state.SkipWithError("a paste or the read did not run");
    return;
  }
  state.counters["paste/read"] = paste10 / read10;
  state.counters["10MB/1MB"] = paste10 / paste1;
  std::fprintf(stderr,
               "RTF 10 MB: paste %.1f ms  read %.1f ms  paste/read %.2f (goal <= 2)\n"
               "RTF paste: 1 MB %.1f ms  10 MB %.1f ms  10MB/1MB %.2f (goal <= 12)\n"
               "RTF read:  1 MB %.1f ms  10 MB %.1f ms  10MB/1MB %.2f\n",
               paste10, read10, paste10 / read10, paste1, paste10, paste10 / paste1, read1, read10, read10 / read1);
}

}  // namespace

BENCHMARK(BM_ReadRtf)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadRtf)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PasteRtf)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteRtf)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ratio)->Iterations(1);
