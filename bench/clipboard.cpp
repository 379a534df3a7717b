// Copying 10,000 elements to the own clipboard types and pasting them back
// into a drawing, beside saving the same drawing as a package and opening
// it again. One copy-and-paste and one save-and-open are timed in each
// iteration of their benchmark; the last benchmark reports the clipboard
// round over the package round as "clipboard_over_package" (goal: at most
// 1.5). The picture a copy also writes (PDF, TIFF, PNG of the selection)
// is the drawing's own image export and is left out of both sides.
//
// Then the PDF another program asks for: the crowded drawing's 10,000
// elements (40 of them pictures) selected on a canvas and copied into
// clipboard data that promises its pictures, and the PDF asked for on this
// thread, as the clipboard asks when another program pastes. Timed is how
// long the ask keeps this thread (the window's): at once after the copy
// (the iteration's time and at_once_ms) and two seconds after it
// (later_ms); beside them the copy (copy_ms), the time from the copy until
// the pool has made the PDF with nobody asking (made_ms), and the PDF drawn
// from the records on this thread (drawn_ms), as every ask took while the
// PDF was made by the thread that asked, of which reading the records and
// their pictures alone (read_ms). Goal: the window answers within 100 ms.
//
// On an X server (QT_QPA_PLATFORM=xcb under xvfb-run; skipped otherwise)
// the same copy goes on the system clipboard and xclip asks for the PDF at
// once: the longest the window's loop stalls while xclip waits (the
// largest gap of a 5 ms timer, stall_ms, the largest of the iterations)
// and how long xclip takes to get it (the iteration's time and xclip_ms).
// Goal: the loop stalls at most 100 ms.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchApplication.h"
#include "BenchCrowdedDrawing.h"
#include "BenchDrawing.h"
#include "BenchPeer.h"
#include "interchange/ClipboardRecords.h"
#include "model/DRDrawing.h"
#include "model/DRElementText.h"
#include "model/DRKeyTable.h"
#include "platform/AtomicSwap.h"
#include "support/Fonts.h"
#include "ui/editor/DRDrawView.h"
#include "ui/shell/CopyPictures.h"
#include "ui/shell/DRAppClipboardServices.h"
#include "ui/shell/DRClipboardPromise.h"
#include "ui/shell/DRPrefController.h"

namespace {

constexpr int kCount = 10000;
constexpr int kColumns = 100;

QString BenchFolder() { return BenchTemporaryFolder("clipboard"); }

DRDrawing& Drawing() {
  // The canvas below is a widget: the application is made for it first.
  EnsureBenchApplication<QApplication>();
  static DRDrawing* drawing = NewMixedBenchDrawing(kCount, kColumns);
  return *drawing;
}

std::vector<DRElement*> AllElements() {
  std::vector<DRElement*> elements;
  for (const auto& element : Drawing().elements()) elements.push_back(element.get());
  return elements;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per save-and-open in the latest run of BM_PackageSaveAndOpen.
double g_packageSeconds = 0;

void BM_PackageSaveAndOpen(benchmark::State& state) {
  DRDrawing& drawing = Drawing();
  int round = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const QString package = BenchFolder() + QStringLiteral("/Round%1.TWdraw").arg(round++);
    DRDrawing opened;
    if (!drawing.saveNative(package, false, nullptr) || !opened.loadNativeFile(package) ||
        opened.elements().size() != size_t(kCount)) {
      state.SkipWithError("the package did not save and open whole");
      break;
    }
    state.PauseTiming();
    opened.mutableElements().clear();
    RemoveItemTree(package);
    state.ResumeTiming();
  }
  g_packageSeconds = Seconds(start) / double(state.iterations());
  state.counters["elements"] = kCount;
}
BENCHMARK(BM_PackageSaveAndOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClipboardCopyAndPaste(benchmark::State& state) {
  const std::vector<DRElement*> elements = AllElements();
  DRDrawing target;
  double copySeconds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto copyStart = std::chrono::steady_clock::now();
    QByteArray records, images;
    WriteClipboardElements(elements, &records, &images);
    copySeconds += Seconds(copyStart);
    std::optional<DRPastedElements> pasted = ReadClipboardElements(records, images, &target);
    if (!pasted || pasted->elements.size() != size_t(kCount)) {
      state.SkipWithError("the records did not paste whole");
      break;
    }
    state.PauseTiming();
    pasted->elements.clear();
    state.ResumeTiming();
  }
  const double seconds = Seconds(start) / double(state.iterations());
  state.counters["copy_ms"] = copySeconds * 1000 / double(state.iterations());
  state.counters["elements"] = kCount;
  if (g_packageSeconds > 0) state.counters["clipboard_over_package"] = seconds / g_packageSeconds;
}
BENCHMARK(BM_ClipboardCopyAndPaste)->Unit(benchmark::kMillisecond)->UseRealTime();

const QString kPdfType = QStringLiteral("application/pdf");

// The crowded drawing on a canvas with everything selected.
struct CrowdedCanvas {
  std::unique_ptr<DRDrawing> drawing;
  std::unique_ptr<DRDrawView> view;
};

CrowdedCanvas& Crowded() {
  static CrowdedCanvas* canvas = [] {
    EnsureBenchApplication<QApplication>();
    CreateXmlDecoder();
    RegisterElementClasses();
    auto* made = new CrowdedCanvas;
    made->drawing = CrowdedBenchDrawing::make(kCount, BenchFolder());
    made->drawing->setCreatePreview(false);
    made->view = std::make_unique<DRDrawView>();
    made->view->setDrawing(made->drawing.get());
    made->view->setDrawingFrame();
    std::vector<DRElement*> all;
    for (const auto& element : made->drawing->elements()) all.push_back(element.get());
    made->view->setSelection(std::move(all));
    return made;
  }();
  return *canvas;
}

void BM_ClipboardPdfAsked(benchmark::State& state) {
  CrowdedCanvas& canvas = Crowded();
  DRPrefController::sharedInstance().setExportPdf(true);
  DRAppClipboardServices& services = DRAppClipboardServices::shared();
  const auto copied = [&] {
    auto data = std::make_unique<DRClipboardPromise>();
    services.CopyElements(canvas.view.get(), data.get());
    return data;
  };
  double copySeconds = 0, atOnceSeconds = 0, laterSeconds = 0, madeSeconds = 0, drawnSeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    const auto copyStart = std::chrono::steady_clock::now();
    const std::unique_ptr<DRClipboardPromise> data = copied();
    copySeconds += Seconds(copyStart);
    const auto askStart = std::chrono::steady_clock::now();
    const QByteArray pdf = data->data(kPdfType);
    const double atOnce = Seconds(askStart);
    if (pdf.isEmpty()) {
      state.SkipWithError("the copy made no PDF");
      break;
    }
    atOnceSeconds += atOnce;
    state.SetIterationTime(atOnce);
    QThreadPool::globalInstance()->waitForDone();

    // Left to the pool: when it is made, and an ask a while after the copy.
    const std::unique_ptr<DRClipboardPromise> waited = copied();
    const auto madeStart = std::chrono::steady_clock::now();
    while (!waited->isMade(kPdfType) && Seconds(madeStart) < 60) QThread::msleep(2);
    madeSeconds += Seconds(madeStart);
    QThreadPool::globalInstance()->waitForDone();
    const std::unique_ptr<DRClipboardPromise> later = copied();
    QThread::msleep(2000);
    const auto laterStart = std::chrono::steady_clock::now();
    (void)later->data(kPdfType);
    laterSeconds += Seconds(laterStart);
    QThreadPool::globalInstance()->waitForDone();

    // What each ask took while the PDF was drawn by the thread that asked.
    const QRectF area = CopyPictureArea(*canvas.view);
    const auto drawnStart = std::chrono::steady_clock::now();
    const QByteArray drawn =
        PdfOfCopiedRecords(data->data(g_elementsUti), data->data(g_imagesUti), area, CopyBackgroundOf(*canvas.drawing));
    drawnSeconds += Seconds(drawnStart);
    benchmark::DoNotOptimize(drawn.size());
    const auto readStart = std::chrono::steady_clock::now();
    const std::optional<DRPastedElements> read =
        ReadClipboardElements(data->data(g_elementsUti), data->data(g_imagesUti), nullptr);
    readSeconds += Seconds(readStart);
    benchmark::DoNotOptimize(read ? read->elements.size() : 0);
  }
  const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["copy_ms"] = copySeconds * 1000 / iterations;
  state.counters["at_once_ms"] = atOnceSeconds * 1000 / iterations;
  state.counters["made_ms"] = madeSeconds * 1000 / iterations;
  state.counters["later_ms"] = laterSeconds * 1000 / iterations;
  state.counters["drawn_ms"] = drawnSeconds * 1000 / iterations;
  state.counters["read_ms"] = readSeconds * 1000 / iterations;
  state.counters["elements"] = kCount;
}
BENCHMARK(BM_ClipboardPdfAsked)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ClipboardPdfAskedByAnotherProgram(benchmark::State& state) {
  EnsureBenchApplication<QApplication>();
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    state.SkipWithError("needs an X server: QT_QPA_PLATFORM=xcb xvfb-run -a bench_clipboard");
    return;
  }
  if (!PeerInstalled("/usr/bin/xclip")) {
    state.SkipWithError("xclip is not installed");
    return;
  }
  CrowdedCanvas& canvas = Crowded();
  DRPrefController::sharedInstance().setExportPdf(true);
  double xclipSeconds = 0;
  qint64 longestStall = 0, pdfBytes = 0;
  for (auto _ : state) {
    auto data = std::make_unique<DRClipboardPromise>();
    DRAppClipboardServices::shared().CopyElements(canvas.view.get(), data.get());
    QApplication::clipboard()->setMimeData(data.release());

    // The loop turns until xclip ends; the timer notes its largest gap.
    QEventLoop loop;
    QElapsedTimer sinceTick;
    qint64 stall = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      stall = std::max(stall, sinceTick.restart());
    });
    QProcess xclip;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&xclip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const auto askStart = std::chrono::steady_clock::now();
    sinceTick.start();
    ticks.start();
    xclip.start(QStringLiteral("/usr/bin/xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"), QStringLiteral("-t"),
                 kPdfType});
    loop.exec();
    ticks.stop();
    stall = std::max(stall, sinceTick.elapsed());
    const double took = Seconds(askStart);
    const QByteArray pdf = xclip.readAllStandardOutput();
    if (xclip.state() != QProcess::NotRunning || xclip.exitCode() != 0 || !pdf.startsWith("%PDF")) {
      xclip.kill();
      xclip.waitForFinished();
      state.SkipWithError("xclip did not get the PDF");
      break;
    }
    state.SetIterationTime(took);
    xclipSeconds += took;
    longestStall = std::max(longestStall, stall);
    pdfBytes = pdf.size();
    QThreadPool::globalInstance()->waitForDone();
    QApplication::clipboard()->clear();
  }
  const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["xclip_ms"] = xclipSeconds * 1000 / iterations;
  state.counters["stall_ms"] = double(longestStall);
  state.counters["pdf_bytes"] = double(pdfBytes);
  state.counters["elements"] = kCount;
}
BENCHMARK(BM_ClipboardPdfAskedByAnotherProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
