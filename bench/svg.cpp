// The SVG reader and writer. Reading: a 58 MB file of 900,000 paths
// through our reader in a fresh process (wall and CPU time, and the memory
// the read adds over the file's size, goal at most 8x; CPU goal 3 s),
// xmllint parsing the same file as a peer, and the ratio of the two.
// Writing: 100,000 elements to SVG text. The corpus: every SVG of the
// outside test suite imported and drawn by our paint routine, against
// rsvg-convert writing its PNG; the last benchmark prints the ratio of ours
// over the peer (goal: at most 1.0). Peers and the corpus are skipped when
// missing.
#include <benchmark/benchmark.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "BenchApplication.h"
#include "BenchPeer.h"
#include "interchange/SvgExport.h"
#include "interchange/SvgImport.h"
#include "model/DRDrawing.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementLine.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DrawingPainter.h"

namespace {

constexpr int kReadPaths = 900000;
constexpr int kWriteElements = 100000;
constexpr const char* kXmllint = "/usr/bin/xmllint";
constexpr const char* kRsvg = "/usr/bin/rsvg-convert";

QString ScratchPath(const char* name) {
  return QDir::temp().filePath(QStringLiteral("twdraw-bench-svg-%1-%2").arg(getpid()).arg(QLatin1String(name)));
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

const char* const kReadChildFlag = "--read-svg-child";

// About 58 MB: 900,000 small closed paths with fill and stroke, written
// line by line.
const QString& LargeSvgPath() {
  static const QString path = [] {
    const QString file = ScratchPath("large.svg");
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
      out.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 3000 3000\">\n");
      uint32_t seed = 777;
      auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(range));
      };
      QByteArray line;
      for (int i = 0; i < kReadPaths; ++i) {
        line = "<path fill=\"#" + QByteArray::number(0x100000 + next(0xEFFFFF), 16) + "\" stroke=\"blue\" d=\"M" +
               QByteArray::number(next(3000)) + ' ' + QByteArray::number(next(3000)) + "l" +
               QByteArray::number(next(40)) + ' ' + QByteArray::number(next(40)) + ' ' + QByteArray::number(-next(40)) +
               ' ' + QByteArray::number(next(40)) + "z\"/>\n";
        out.write(line);
      }
      out.write("</svg>\n");
    }
    std::atexit([] { QFile::remove(ScratchPath("large.svg")); });
    return file;
  }();
  return path;
}

// The child: reads the file once and writes its wall and CPU seconds, its
// memory before the read and its peak, and the element count.
int RunReadChild(const char* path, const char* report) {
  EnsureBenchApplication();
  const double before = ProcessStatusKilobytes("VmRSS:") / 1024.0;
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  QString reason;
  const std::optional<DRElementList> elements = ReadSvgFile(QString::fromLocal8Bit(path), &reason);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  const double peak = ProcessStatusKilobytes("VmHWM:") / 1024.0;
  // A digest of the elements as our writer gives them, so that reads by
  // different builds can be compared element for element.
  QByteArray digest("none");
  if (elements) {
    CSError error;
    if (const std::optional<QString> text = SvgTextForElements(*elements, &error))
      digest = QCryptographicHash::hash(text->toUtf8(), QCryptographicHash::Sha1).toHex();
  }
  FILE* out = std::fopen(report, "w");
  if (!out) return 3;
  std::fprintf(out, "%.6f %.6f %.3f %.3f %zu %s\n", seconds, cpu, before, peak, elements ? elements->size() : size_t(0),
               digest.constData());
  std::fclose(out);
  // Tearing the elements down is not part of the read.
  std::_Exit(0);
}

double g_readMs = 0;
double g_xmllintMs = 0;

// Each read in a fresh process (this program, started again), so that the
// peak it reports is the read's own and no earlier benchmark's.
void BM_ReadLargeSvg(benchmark::State& state) {
  const QString path = LargeSvgPath();
  const double fileMb = double(QFile(path).size()) / 1048576.0;
  const QByteArray self = OwnProgramPath();
  if (self.isEmpty() || fileMb <= 0) {
    state.SkipWithError(self.isEmpty() ? "the program's own path is unknown" : "the SVG could not be written");
    return;
  }
  const QByteArray report = ScratchPath("read-report").toLocal8Bit();
  double seconds = 0, cpu = 0, addedMb = 0, count = 0;
  QByteArray digest;
  for (auto _ : state) {
    if (!RunPeer(self.constData(), {kReadChildFlag, path.toLocal8Bit(), report})) {
      state.SkipWithError("the child could not read the SVG");
      return;
    }
    QFile file(QString::fromLocal8Bit(report));
    double wall = 0, childCpu = 0, before = 0, peak = 0;
    char text[64] = {};
    if (!file.open(QIODevice::ReadOnly) || std::sscanf(file.readAll().constData(), "%lf %lf %lf %lf %lf %63s", &wall,
                                                       &childCpu, &before, &peak, &count, text) != 6) {
      state.SkipWithError("the child wrote no report");
      return;
    }
    state.SetIterationTime(wall);
    seconds += wall;
    cpu += childCpu;
    addedMb = std::max(addedMb, peak - before);
    digest = text;
  }
  QFile::remove(QString::fromLocal8Bit(report));
  const double runs = double(std::max<int64_t>(state.iterations(), 1));
  g_readMs = seconds / runs * 1000.0;
  state.counters["file_mb"] = fileMb;
  state.counters["elements"] = count;
  state.counters["cpu_s"] = cpu / runs;
  state.counters["added_mb"] = addedMb;
  state.counters["added_over_file"] = addedMb / fileMb;
  std::fprintf(stderr,
               "large SVG read: %.2f s CPU (goal at most 3), memory added %.0f MB = %.2fx the file (goal at most 8); "
               "elements' digest %s\n",
               cpu / runs, addedMb, addedMb / fileMb, digest.constData());
}
BENCHMARK(BM_ReadLargeSvg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_XmllintLargeSvg(benchmark::State& state) {
  if (!PeerInstalled(kXmllint)) {
    state.SkipWithError("xmllint is not installed (libxml2-utils)");
    return;
  }
  const QByteArray in = LargeSvgPath().toLocal8Bit();
  bool failed = false;
  g_xmllintMs = MeanMs(state, [&] {
    if (!failed) failed = !RunPeer(kXmllint, {"--noout", "--huge", in});
  });
  if (failed) {
    g_xmllintMs = 0;
    state.SkipWithError("xmllint failed");
  }
}
BENCHMARK(BM_XmllintLargeSvg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Our read of the large SVG (a whole import) over xmllint's parse of it.
void BM_RatioReadOverXmllint(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (g_readMs <= 0 || g_xmllintMs <= 0) {
    state.SkipWithError("a side was not measured");
    return;
  }
  state.counters["ours_over_xmllint"] = g_readMs / g_xmllintMs;
  std::fprintf(stderr, "large SVG: our read %.0f ms, xmllint %.0f ms: ours/xmllint %.2f\n", g_readMs, g_xmllintMs,
               g_readMs / g_xmllintMs);
}
BENCHMARK(BM_RatioReadOverXmllint)->Iterations(1);

void BM_WriteSvg(benchmark::State& state) {
  EnsureBenchApplication();
  DRElementList elements;
  elements.reserve(kWriteElements);
  for (int i = 0; i < kWriteElements; ++i) {
    const CSRect frame{MeasureUnit(i % 300) * 127000, MeasureUnit(i / 300) * 127000, 101600, 63500};
    DRLineInfo line;
    line.setWidth(12700);
    line.setKolorWithoutRegistering(MakeKolor(0, 0, 200));
    std::unique_ptr<DRElement> element;
    switch (i % 4) {
      case 0:
        element = std::make_unique<DRElementRectangle>();
        break;
      case 1:
        element = std::make_unique<DRElementEllipse>();
        break;
      case 2: {
        auto polygon = std::make_unique<DRElementPolygon>();
        polygon->setPoints({CSPoint{0, 0}, CSPoint{101600, 0}, CSPoint{50800, 63500}});
        polygon->setClosed(true);
        element = std::move(polygon);
        break;
      }
      default: {
        auto segment = std::make_unique<DRElementLine>();
        segment->setStartPoint(CSPoint{0, 0});
        segment->setEndPoint(CSPoint{101600, 63500});
        element = std::move(segment);
        break;
      }
    }
    element->setFrame(frame);
    element->setOriginalSize(CSPoint{frame.width, frame.height});
    if (auto* closed = dynamic_cast<DRElementClosed*>(element.get())) closed->setFillKolor(MakeKolor(200, 40, 40, 60));
    element->setLineInfo(line);
    elements.push_back(std::move(element));
  }
  qsizetype length = 0;
  MeanMs(state, [&] {
    CSError error;
    const std::optional<QString> text = SvgTextForElements(elements, &error);
    length = text ? text->size() : 0;
  });
  state.counters["elements"] = kWriteElements;
  state.counters["characters"] = double(length);
}
BENCHMARK(BM_WriteSvg)->Unit(benchmark::kMillisecond)->UseRealTime();

QStringList CorpusFiles() {
  QStringList files;
  // The corpus lies beside the checkout: two folders above this file's.
  const QString root = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() +
                       QStringLiteral("/../../shared/corpora/svg/resvg-test-suite/tests");
  QDirIterator it(root, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

double g_oursMs = 0;
double g_rsvgMs = 0;

void BM_CorpusImportAndDraw(benchmark::State& state) {
  EnsureBenchApplication();
  const QStringList files = CorpusFiles();
  if (files.isEmpty()) {
    state.SkipWithError("the SVG corpus is not present");
    return;
  }
  int drawn = 0;
  g_oursMs = MeanMs(state, [&] {
    drawn = 0;
    for (const QString& file : files) {
      QString reason;
      std::optional<DRElementList> elements = ReadSvgFile(file, &reason);
      if (!elements) continue;
      DRDrawing drawing;
      drawing.mutableElements() = std::move(*elements);
      const QImage image = RenderDrawing(drawing, QRectF(0, 0, 150, 150), QSize(200, 200), DRPaintMode::Image, nullptr,
                                         nullptr, Qt::white);
      benchmark::DoNotOptimize(image.constBits());
      ++drawn;
    }
  });
  state.counters["files"] = double(files.size());
  state.counters["drawn"] = drawn;
}
BENCHMARK(BM_CorpusImportAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CorpusRsvgConvert(benchmark::State& state) {
  const QStringList files = CorpusFiles();
  if (files.isEmpty() || !PeerInstalled(kRsvg)) {
    state.SkipWithError(files.isEmpty() ? "the SVG corpus is not present"
                                        : "rsvg-convert is not installed (librsvg2-bin)");
    return;
  }
  const QByteArray out = ScratchPath("corpus.png").toLocal8Bit();
  int rendered = 0;
  g_rsvgMs = MeanMs(state, [&] {
    rendered = 0;
    for (const QString& file : files) {
      if (RunPeer(kRsvg, {"-w", "200", "-h", "200", "-o", out, file.toLocal8Bit()})) ++rendered;
    }
  });
  QFile::remove(ScratchPath("corpus.png"));
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_CorpusRsvgConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Runs last: our import and drawing over the peer's (goal: at most 1.0).
void BM_RatioOursOverRsvg(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (g_oursMs <= 0 || g_rsvgMs <= 0) {
    state.SkipWithError("a side was not measured");
    return;
  }
  state.counters["ours_over_rsvg"] = g_oursMs / g_rsvgMs;
}
BENCHMARK(BM_RatioOursOverRsvg)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kReadChildFlag) == 0) return RunReadChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
