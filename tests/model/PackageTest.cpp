#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "ChildTest.h"
#include "model/DRDrawing.h"
#include "model/DRElementArc.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRegularPoly.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRFontTable.h"
#include "model/DRShadow.h"
#include "model/DrawingPainter.h"
#include "model/ElementBuilders.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeDocumentHost.h"
#include "model/FakeDrawingWindow.h"
#include "model/FakeModelServices.h"
#include "model/TextLayout.h"
#include "platform/AtomicSwap.h"
#include "platform/HeapReuse.h"
#include "support/Base64.h"
#include "support/CSAlertPresenter.h"
#include "support/CSCore.h"
#include "support/CSLogger.h"
#include "support/Fonts.h"
#include "support/ImageSaving.h"
#include "testkit/FatVolume.h"
#include "testkit/ImageCompare.h"
#include "testkit/LogCapture.h"
#include "testkit/ScopedEnvironment.h"
#include "testkit/TestFiles.h"

namespace {

constexpr Kolor kRed = 0x640000FF;
constexpr Kolor kBlue = 0x64FF0000;
constexpr Kolor kHalfGreen = 0x3200FF00;

const char* const kKillChildVariable = "TWDRAW_PACKAGE_KILL_CHILD";

// A painting read from an image file of that format, as an import makes it.
std::shared_ptr<DRPainting> PaintingFromFile(const QString& folder, const char* format, int seed) {
  const QString path =
      QDir(folder).filePath(QStringLiteral("source-%1-%2.%1").arg(QString::fromLatin1(format)).arg(seed));
  WriteBytes(path, EncodeImage(PatternImage(24, 16, seed), format));
  bool canceled = false;
  return DRPainting::paintingFromFile(path, &canceled);
}

std::unique_ptr<DRElementRectangle> FilledRect(double x, double y, Kolor fill) {
  auto rect = Placed(std::make_unique<DRElementRectangle>(), PtRect(x, y, 30, 20));
  rect->setFillKolor(fill);
  return rect;
}

// A text box of 120 x 20 points at (x, y).
std::unique_ptr<DRElementText> TextAt(double x, double y, const QString& text, const QFont& font) {
  return TextBox(PtRect(x, y, 120, 20), text, font);
}

// Every element kind, two texts in one font, a PNG and a JPEG painting.
void FillWithEveryKind(DRDrawing& drawing, const QString& sourceFolder) {
  DRElementList& elements = drawing.mutableElements();
  auto arc = Placed(std::make_unique<DRElementArc>(), PtRect(10, 10, 60, 40));
  arc->setStartAngle(30 * kMeasurePerPoint);
  arc->setEndAngle(200 * kMeasurePerPoint);
  elements.push_back(std::move(arc));

  auto bent = std::make_unique<DRElementBentLine>();
  bent->setFrame(bent->setNewPointsForRect(PtRect(80, 10, 60, 40), CSPoint{Pt(80), Pt(10)}));
  elements.push_back(std::move(bent));

  auto ellipse = Placed(std::make_unique<DRElementEllipse>(), PtRect(150, 10, 50, 30));
  ellipse->setFillKolor(kBlue);
  elements.push_back(std::move(ellipse));

  DRElementList members;
  members.push_back(FilledRect(210, 10, kRed));
  members.push_back(FilledRect(230, 25, kHalfGreen));
  elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));

  elements.push_back(StraightLine(PtRect(10, 70, 60, 30)));
  elements.push_back(TwoShapePath(80, 70, kRed));

  auto polygon = std::make_unique<DRElementPolygon>();
  polygon->setPoints({CSPoint{Pt(150), Pt(70)}, CSPoint{Pt(190), Pt(80)}, CSPoint{Pt(160), Pt(110)}});
  polygon->setFrameFromPoints();
  polygon->setFillKolor(kHalfGreen);
  elements.push_back(std::move(polygon));

  elements.push_back(FilledRect(210, 70, kBlue));

  auto regular = Placed(std::make_unique<DRElementRegularPoly>(), PtRect(250, 70, 40, 40));
  regular->setVertexCount(6);
  elements.push_back(std::move(regular));

  auto round = Placed(std::make_unique<DRElementRoundRect>(), PtRect(10, 120, 50, 30));
  round->setCornerRadius(Pt(8));
  elements.push_back(std::move(round));

  auto scribble = std::make_unique<DRElementScribble>();
  scribble->setPoints(
      {CSPoint{Pt(70), Pt(120)}, CSPoint{Pt(90), Pt(150)}, CSPoint{Pt(110), Pt(125)}, CSPoint{Pt(130), Pt(145)}});
  scribble->setFrameFromPoints();
  elements.push_back(std::move(scribble));

  const QFont font = DefaultUserFontOfSize(14);
  elements.push_back(TextAt(10, 160, QStringLiteral("First text"), font));
  elements.push_back(TextAt(10, 190, QStringLiteral("Second text"), font));

  for (const char* format : {"png", "jpg"}) {
    std::shared_ptr<DRPainting> painting = PaintingFromFile(sourceFolder, format, format[0]);
    ASSERT_TRUE(painting) << format;
    auto bitmap = std::make_unique<DRElementBitmap>(painting);
    bitmap->setFrame(PtRect(format[0] == 'p' ? 150 : 190, 160, 24, 16));
    elements.push_back(std::move(bitmap));
  }
}

// The records of the top-level elements as a package stores them.
QStringList Records(const DRDrawing& drawing) {
  QStringList records;
  for (const auto& element : drawing.elements()) {
    const bool saving = element->isSaving();
    element->setSaving(true);
    records.append(RecordOf(*element));
    element->setSaving(saving);
  }
  return records;
}

QImage Rendering(const DRDrawing& drawing) {
  return RenderDrawing(drawing, QRectF(0, 0, 320, 240), QSize(320, 240), DRPaintMode::Image, nullptr, nullptr,
                       Qt::white);
}

std::vector<CSRecordingAlertPresenter::Alert> TakeAlerts() {
  CSRecordingAlertPresenter& presenter = CSRecordingAlertPresenter::shared();
  std::vector<CSRecordingAlertPresenter::Alert> alerts = presenter.alerts();
  presenter.clear();
  return alerts;
}

DRElementBitmap* BitmapAt(DRDrawing& drawing, size_t index) {
  return index < drawing.elements().size() ? dynamic_cast<DRElementBitmap*>(drawing.elements()[index].get()) : nullptr;
}

QString XmlOf(const QString& package) {
  return QString::fromUtf8(ReadBytes(package + QStringLiteral("/drawing.xml")));
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    TakeAlerts();
    services.autosavePreference = false;
    // The previews compared with full renderings are drawn in full however
    // slowly the machine runs.
    DRDrawing::setPreviewTimeLimit(0);
  }
  void TearDown() override {
    TakeAlerts();
    DRDrawing::setPreviewTimeLimit(kPreviewTimeLimit);
  }

  // A document in a window with its canvas.
  using Window = FakeDrawingWindow;

  QString path(const QString& name) const { return folder.filePath(name); }

  // A package of the text and the image files (name -> bytes).
  QString makePackage(const QString& name, const QString& xml, const QList<QPair<QString, QByteArray>>& images = {}) {
    const QString package = path(name);
    QDir().mkpath(package + QStringLiteral("/Images"));
    WriteBytes(package + QStringLiteral("/drawing.xml"), xml.toUtf8());
    for (const auto& [file, bytes] : images) WriteBytes(package + QStringLiteral("/Images/") + file, bytes);
    return package;
  }

  // Saves of a drawing with pictures into the folder, each read back.
  void expectSavesReadBack(const QString& into);
  // Save As of the package into the test's folder gives its items the user's modes.
  void expectCopiedOffWithUserModes(const QString& package);

  FakeModelServices services;
  SettingsScope settings;
  QTemporaryDir folder;
};

TEST_F(PackageTest, AFullDrawingReadsBackAsItWasWritten) {
  Window original;
  DRDrawing& drawing = *original.drawing;
  FillWithEveryKind(drawing, folder.path());
  ASSERT_EQ(drawing.elements().size(), 15u);
  drawing.setBackgroundImage(CSImage::initWithCGImage(PatternImage(40, 30, 7), QSizeF(0, 0)));
  drawing.setBackgroundLocation(PtRect(200, 120, 40, 30));
  drawing.setBackgroundOpacity(0.5);
  CSPrintInfo print = drawing.printInfo();
  print.leftMargin = 20;
  print.topMargin = 50;
  print.scale = 0.75;
  print.orientation = CSPrintInfo::Landscape;
  drawing.setPrintInfo(print);
  drawing.setShowPageBreaks(true);
  drawing.setScaleToFit(true);
  drawing.recentColors() = {kRed, kBlue, kHalfGreen};
  const QString tabGuid = BitmapAt(drawing, 14)->guid();
  drawing.bitmapGuids() = {BitmapAt(drawing, 13)->guid(), tabGuid};
  original.host.tabGuid = tabGuid;
  original.host.frame = QRect(40, 60, 800, 600);
  original.host.infoOpen = true;
  original.canvas.zoom = 1.5;
  original.canvas.origin = QPointF(12, 34.5);
  const QStringList records = Records(drawing);
  const QImage rendering = Rendering(drawing);

  const QString package = path(QStringLiteral("Full.TWdraw"));
  CSError error;
  ASSERT_TRUE(drawing.saveNative(package, false, &error)) << error.reason().toStdString();

  const QString xml = XmlOf(package);
  EXPECT_EQ(xml.count(QStringLiteral("<font>")), 1) << xml.toStdString();
  EXPECT_EQ(xml.count(QStringLiteral("<fontnum>0</fontnum>")), 2);
  // Fonts, then images, both before the print options; elements last.
  EXPECT_LT(xml.indexOf(QStringLiteral("<fonts>")), xml.indexOf(QStringLiteral("<images>")));
  EXPECT_LT(xml.indexOf(QStringLiteral("<images>")), xml.indexOf(QStringLiteral("<print>")));
  EXPECT_LT(xml.indexOf(QStringLiteral("<print>")), xml.indexOf(QStringLiteral("<elements>")));
  EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Images/background.tiff")).isFile());
  const QStringList imageFiles = QDir(package + QStringLiteral("/Images")).entryList(QDir::Files);
  EXPECT_EQ(imageFiles.size(), 3) << imageFiles.join(u' ').toStdString();
  // The paintings' files are carried over as they are.
  const QStringList jpegs = imageFiles.filter(QStringLiteral(".jpg"));
  ASSERT_EQ(jpegs.size(), 1);
  EXPECT_EQ(ReadBytes(package + QStringLiteral("/Images/") + jpegs[0]),
            ReadBytes(path(QStringLiteral("source-jpg-%1.jpg").arg(int('j')))));
  EXPECT_TRUE(QFileInfo(package + QStringLiteral("/QuickLook/Preview.jpg")).isFile());
  EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/path.txt")));

  const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
  if (!xmllint.isEmpty()) {
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), package + QStringLiteral("/drawing.xml")});
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
  }

  Window reopened;
  DRDrawing& read = *reopened.drawing;
  ASSERT_TRUE(read.loadNativeFile(package));
  EXPECT_TRUE(TakeAlerts().empty());
  EXPECT_EQ(Records(read), records);
  EXPECT_TRUE(ImagesMatch(Rendering(read), rendering, 0, QStringLiteral("package-roundtrip")));
  EXPECT_FALSE(read.backgroundImage().isNull());
  EXPECT_EQ(read.backgroundLocation(), drawing.backgroundLocation());
  EXPECT_DOUBLE_EQ(read.backgroundOpacity(), 0.5);
  EXPECT_EQ(read.printInfo().leftMargin, 20);
  EXPECT_EQ(read.printInfo().topMargin, 50);
  EXPECT_EQ(read.printInfo().scale, 0.75);
  EXPECT_EQ(read.printInfo().orientation, CSPrintInfo::Landscape);
  EXPECT_FALSE(read.printInfo().horizontallyCentered);
  EXPECT_TRUE(read.showPageBreaks());
  EXPECT_TRUE(read.scaleToFit());
  EXPECT_FALSE(read.centerOnPage());
  EXPECT_EQ(read.recentColors(), (QList<Kolor>{kRed, kBlue, kHalfGreen}));
  EXPECT_EQ(read.bitmapGuids(), drawing.bitmapGuids());
  EXPECT_EQ(reopened.host.frame, QRect(40, 60, 800, 600));
  EXPECT_EQ(reopened.host.toggleInfoCount, 0);
  ASSERT_FALSE(reopened.canvas.zoomsSet.empty());
  EXPECT_DOUBLE_EQ(reopened.canvas.zoomsSet.back(), 1.5);
  ASSERT_FALSE(reopened.canvas.originsSet.empty());
  EXPECT_EQ(reopened.canvas.originsSet.back(), QPointF(12, 34.5));
  EXPECT_EQ(reopened.host.paintTabsAdded.size(), 2u);
  ASSERT_EQ(reopened.host.setupTabsCalls.size(), 1u);
  EXPECT_EQ(reopened.host.setupTabsCalls[0].first, tabGuid);
  EXPECT_EQ(read.filePath(), package);
  EXPECT_TRUE(read.newPaintings().isEmpty());
  // Each painting now lives in the package.
  for (size_t index : {13u, 14u}) {
    DRElementBitmap* bitmap = BitmapAt(read, index);
    ASSERT_TRUE(bitmap && bitmap->painting());
    EXPECT_TRUE(bitmap->painting()->filePath().startsWith(package + QStringLiteral("/Images/")));
  }
}

// A drawing of everything the writer numbers, orders or fetches before the
// records: texts in three fonts first used in the order B, A, C (on a
// scribble and in a group of a group too), a painting shown twice and one
// only inside the nested group, shapes with shadows, a multipath, texts
// beyond ASCII and beyond 16 bits, a background, recent colours and tabs.
// Known GUIDs make every making of it write the same bytes.
void FillVariedDrawing(DRDrawing& drawing, const QList<QFont>& fonts) {
  DRElementList& elements = drawing.mutableElements();
  auto painting = [](int width, int seed) {
    std::shared_ptr<DRPainting> made =
        DRPainting::paintingFromImage(CSImage::initWithCGImage(PatternImage(width, 9, seed), QSizeF(0, 0)));
    made->setGuid(QStringLiteral("5BC8A0F1-0000-4000-8000-%1").arg(seed, 12, 10, QLatin1Char('0')));
    return made;
  };
  auto bitmapOf = [](const std::shared_ptr<DRPainting>& shown, int index, double x) {
    auto bitmap = std::make_unique<DRElementBitmap>(shown);
    bitmap->setGuid(QStringLiteral("B17A0000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0')));
    bitmap->setFrame(PtRect(x, 200, 12, 9));
    return bitmap;
  };
  const std::shared_ptr<DRPainting> twice = painting(12, 1);
  const std::shared_ptr<DRPainting> nested = painting(7, 2);

  auto scribble = std::make_unique<DRElementScribble>();
  scribble->setPoints({CSPoint{Pt(10), Pt(10)}, CSPoint{Pt(40), Pt(30)}, CSPoint{Pt(70), Pt(12)}});
  scribble->setFrameFromPoints();
  DRTextInfo along = scribble->textInfo();
  along.setFont(fonts[1]);
  scribble->setTextInfo(along);
  scribble->setText(QStringLiteral("along the path"));
  elements.push_back(std::move(scribble));

  elements.push_back(TextAt(10, 40, QStringLiteral("Caf\u00e9 & <b>\"bold\"</b> \U0001F600 \u2014 ok"), fonts[0]));
  elements.push_back(bitmapOf(twice, 1, 10));

  auto shaded = FilledRect(60, 40, kHalfGreen);
  DRShadow shadow;
  shadow.setXOffset(Pt(3));
  shadow.setBlur(4);
  shaded->setShadow(shadow);
  elements.push_back(std::move(shaded));

  DRElementList inner;
  inner.push_back(TextAt(10, 80, QStringLiteral("inner \u00fc\u00df"), fonts[2]));
  inner.push_back(bitmapOf(nested, 2, 40));
  DRElementList outer;
  outer.push_back(TextAt(10, 110, QStringLiteral("outer"), fonts[1]));
  outer.push_back(std::make_unique<DRElementGroup>(std::move(inner)));
  outer.push_back(FilledRect(140, 110, kRed));
  elements.push_back(std::make_unique<DRElementGroup>(std::move(outer)));

  elements.push_back(TwoShapePath(80, 140, kBlue));
  elements.push_back(StraightLine(PtRect(10, 170, 60, 30)));

  elements.push_back(bitmapOf(twice, 3, 30));
  elements.push_back(TextAt(10, 230, QStringLiteral(""), fonts[2]));
  elements.push_back(TextAt(10, 260, QStringLiteral("last\tline\nand more"), fonts[0]));

  drawing.setBackgroundImage(CSImage::initWithCGImage(PatternImage(8, 6, 3), QSizeF(0, 0)));
  drawing.setBackgroundLocation(PtRect(5, 5, 8, 6));
  drawing.setBackgroundOpacity(0.25);
  drawing.setShowPageBreaks(true);
  drawing.setCenterOnPage(true);
  drawing.recentColors() = {kRed, kHalfGreen};
  drawing.bitmapGuids() = {BitmapAt(drawing, 2)->guid()};
}

TEST_F(PackageTest, AVariedDrawingWritesTheBytesItAlwaysHas) {
  // What depends on the machine (the system's version, the default page,
  // the font records) stands in the golden text as @NAME@. The text frames
  // follow the faces' line heights, so the faces are named.
  for (const char* family : {"DejaVu Serif", "DejaVu Sans"}) {
    if (!FontExists(QString::fromLatin1(family))) GTEST_SKIP() << family << " is not installed";
  }
  const QList<QFont> fonts = {FontWithName(QStringLiteral("DejaVu Serif"), 18),
                              FontWithName(QStringLiteral("DejaVu Sans"), 14),
                              FontWithName(QStringLiteral("DejaVu Sans"), 11)};
  DRDrawing drawing;
  FillVariedDrawing(drawing, fonts);
  drawing.setCreatePreview(false);
  const QString package = path(QStringLiteral("Varied.TWdraw"));
  CSError error;
  ASSERT_TRUE(drawing.saveNative(package, false, &error)) << error.reason().toStdString();

  QString expected = QString::fromUtf8(ReadBytes(QStringLiteral(TWDRAW_TEST_DATA "/model/varied-drawing.xml")));
  ASSERT_FALSE(expected.startsWith(QStringLiteral("<missing>")));
  expected.replace(QStringLiteral("@SYS_VER@"), g_systemVersionString);
  expected.replace(QStringLiteral("@PRINT@"), NewBase64StringFromData(PrintInfoText(drawing.printInfo()).toUtf8()));
  // The fonts in the order of their first use.
  for (int index : {0, 1, 2})
    expected.replace(QStringLiteral("@FONT%1@").arg(index),
                     DRFontTable::fontRecordString(fonts[QList<int>{1, 0, 2}[index]]));
  const QByteArray written = ReadBytes(package + QStringLiteral("/drawing.xml"));
  EXPECT_EQ(written, expected.toUtf8()) << written.toStdString();
  // The painting shown twice has one file and one record; the one in the
  // nested group too.
  EXPECT_EQ(QDir(package + QStringLiteral("/Images")).entryList(QDir::Files).size(), 3);
}

TEST_F(PackageTest, ADrawingFileThatDoesNotFitIsRemovedAndTheSaveFails) {
  // Enough records for many pieces of the file, and a file size limit that
  // stops it after a few.
  DRDrawing drawing;
  for (int i = 0; i < 3000; ++i) drawing.mutableElements().push_back(FilledRect(i % 50 * 10, i / 50 * 10, kRed));
  const QString package = path(QStringLiteral("Big.TWdraw"));
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{300000, limit.rlim_max};
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CSError error;
  const bool saved = drawing.saveNative(package, false, &error);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(error.code(), EFBIG);
  EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Images")).isDir());
  EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/drawing.xml")));
  // Without the limit the same drawing is written whole and reads back.
  const QString whole = path(QStringLiteral("Whole.TWdraw"));
  ASSERT_TRUE(drawing.saveNative(whole, false, &error));
  EXPECT_GT(QFileInfo(whole + QStringLiteral("/drawing.xml")).size(), qint64(small.rlim_cur));
  DRDrawing read;
  ASSERT_TRUE(read.loadNativeFile(whole));
  EXPECT_EQ(Records(read), Records(drawing));
}

// The preview is rendered on the pool's threads while the records are
// written: a save that fails in the records waits for the rendering, which
// reads the drawing, before it returns (a rendering left running would
// read what the test frees next).
TEST_F(PackageTest, ASaveThatFailsWhileThePreviewRendersEndsTheRenderingFirst) {
  struct Row {
    int count;
    int columns;
    rlim_t fileLimit;  // stops drawing.xml after a few pieces
  } rows[] = {{3000, 50, 300000}, {40, 8, 2000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    // Over 256 x 256 points, so that the preview is rendered off this
    // thread: in bands for the many elements, in one piece for the few.
    auto fill = [&row](DRDrawing& drawing) {
      const double across = 400.0 / row.columns, down = 400.0 * row.columns / row.count;
      for (int i = 0; i < row.count; ++i)
        drawing.mutableElements().push_back(FilledRect(i % row.columns * across, i / row.columns * down, kRed));
      drawing.setCreatePreview(true);
    };
    auto window = std::make_unique<Window>();
    fill(*window->drawing);
    const QString package = path(QStringLiteral("Failing%1.TWdraw").arg(row.count));
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{row.fileLimit, limit.rlim_max};
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CSError error;
    const bool saved = window->drawing->saveNative(package, false, &error);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.code(), EFBIG);
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/drawing.xml")));
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/QuickLook")));
    const QStringList records = Records(*window->drawing);
    // The drawing the rendering reads is gone as soon as the save returns.
    window.reset();
    // Without the limit the same save writes the records and the preview.
    Window again;
    fill(*again.drawing);
    const QString whole = path(QStringLiteral("Whole%1.TWdraw").arg(row.count));
    ASSERT_TRUE(again.drawing->saveNative(whole, false, &error));
    EXPECT_TRUE(QFileInfo::exists(whole + QStringLiteral("/QuickLook/Preview.jpg")));
    EXPECT_EQ(Records(*again.drawing), records);
  }
}

TEST_F(PackageTest, AnEmptyDrawingWritesEmptyListsAndNoFonts) {
  DRDrawing drawing;
  const QString package = path(QStringLiteral("Empty.TWdraw"));
  ASSERT_TRUE(drawing.saveNative(package, false, nullptr));
  const QString xml = XmlOf(package);
  EXPECT_TRUE(xml.contains(QStringLiteral("<images></images>"))) << xml.toStdString();
  EXPECT_TRUE(xml.contains(QStringLiteral("<elements></elements>")));
  EXPECT_FALSE(xml.contains(QStringLiteral("fonts")));
  // Without a window: no frame, no scroll, 100 %.
  EXPECT_TRUE(xml.contains(QStringLiteral("<zoom>100</zoom>")));
  EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Images")).isDir());

  Window window;
  window.drawing->mutableElements().push_back(FilledRect(1, 1, kRed));
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  EXPECT_TRUE(window.drawing->elements().empty());
  // The zero frame of a drawing saved without a window is not applied.
  EXPECT_EQ(window.host.contentFrameSets, 0);
}

TEST_F(PackageTest, SavingIntoAnExistingItemFails) {
  DRDrawing drawing;
  const QString package = path(QStringLiteral("Taken.TWdraw"));
  QDir().mkpath(package);
  CSError error;
  EXPECT_FALSE(drawing.saveNative(package, false, &error));
  EXPECT_EQ(error.code(), EEXIST);
}

TEST_F(PackageTest, APaintingThatCannotBeWrittenFailsTheSave) {
  DRDrawing drawing;
  drawing.mutableElements().push_back(FilledRect(5, 5, kRed));
  // A painting with neither pixels nor a file has nothing to write.
  auto bitmap = std::make_unique<DRElementBitmap>(std::make_shared<DRPainting>(QSizeF(0, 0)));
  bitmap->setFrame(PtRect(50, 5, 10, 10));
  drawing.mutableElements().push_back(std::move(bitmap));
  CSError error;
  EXPECT_FALSE(drawing.saveNative(path(QStringLiteral("Unwritable.TWdraw")), false, &error));
  EXPECT_TRUE(error.reason().contains(QStringLiteral("cannot be saved"))) << error.reason().toStdString();
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Unwritable.TWdraw/drawing.xml"))));
}

TEST_F(PackageTest, AutosaveCopiesRecordThePathAndOpenLockedAsRecovery) {
  Window window;
  window.drawing->mutableElements().push_back(FilledRect(5, 5, kRed));
  services.supportFolderPath = path(QStringLiteral("Support"));
  services.autosavePreference = true;
  QDir().mkpath(services.supportFolderPath);
  window.drawing->setDirty(true);
  window.drawing->setDirtySinceAutoSave(true);
  services.now = 5000;
  window.drawing->forceAutosave();
  const QString copy = window.drawing->autosaveFile();
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(ReadBytes(copy + QStringLiteral("/path.txt")), QByteArray("untitled"));

  // The copy as a recovery finds it after a crash.
  const QString recovered = path(QStringLiteral("x.TWdraw_autosave"));
  ASSERT_TRUE(CopyItemTree(copy, recovered));
  Window reopened;
  ASSERT_TRUE(reopened.drawing->loadNativeFile(recovered));
  EXPECT_TRUE(reopened.drawing->autosaveRecoveryDoc());
  EXPECT_TRUE(reopened.drawing->isLocked());
  EXPECT_EQ(Records(*reopened.drawing), Records(*window.drawing));

  // A plain drawing opens unlocked.
  const QString plain = path(QStringLiteral("x.TWdraw"));
  ASSERT_TRUE(CopyItemTree(copy, plain));
  Window other;
  ASSERT_TRUE(other.drawing->loadNativeFile(plain));
  EXPECT_FALSE(other.drawing->autosaveRecoveryDoc());
  EXPECT_FALSE(other.drawing->isLocked());
}

// ---- The reader ----

struct ReaderCase {
  const char* name;
  const char* xml;  // after the XML declaration
  bool opens;
  const char* reason;  // the refusal's reason, or a part of it
};

const QString kRect = QStringLiteral(
    "<element><type>rect</type><frame>{12700,12700,254000,254000}</frame>"
    "<original>{254000,254000}</original></element>");

TEST_F(PackageTest, TheReaderAcceptsAndRefusesAsTheTableSays) {
  const ReaderCase cases[] = {
      {"version-2", "<drawing><version>2</version><images/><elements>%1</elements></drawing>", false,
       "the file was created by a later version of Draw"},
      {"version-1", "<drawing><version>1</version><images/><elements>%1</elements></drawing>", true, ""},
      {"no-version", "<drawing><images/><elements>%1</elements></drawing>", true, ""},
      {"wrong-root", "<picture><images/><elements>%1</elements></picture>", false,
       "this doesn't appear to be a valid drawing file"},
      {"not-an-element", "<drawing><images/><elements>%1<rect/></elements></drawing>", false,
       "the drawing's elements can't be read"},
      {"cut-in-tag", "<drawing><images/><elements>%1<elem", false, "not a valid XML file"},
      {"cut-in-value", "<drawing><images/><elements>%1</elements><zoom>15", false, "not a valid XML file"},
      {"cut-between-tags", "<drawing><images/><elements>%1</elements>", false,
       "this doesn't appear to be a valid drawing file"},
      {"cut-in-deferred-elements", "<drawing><elements>%1", false, "this doesn't appear to be a valid drawing file"},
      {"wrong-end-tag", "<drawing><images/><elements>%1</elements></picture>", false,
       "this doesn't appear to be a valid drawing file"},
      {"unknown-subtree", "<drawing><images/><future><elements>%1</elements></future><elements>%1</elements></drawing>",
       true, ""},
      {"stray-text-and-dotted-names",
       "<drawing note.by=\"x\">\n<images/>\nwritten by hand\n<elements data.v=\"1\">%1\n.\n</elements>&amp; more"
       "</drawing>\n",
       true, ""},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString package = makePackage(QString::fromLatin1(c.name) + QStringLiteral(".TWdraw"),
                                        g_xmlPrefix + QString::fromLatin1(c.xml).arg(kRect));
    Window window;
    // What the document holds before must survive a refusal.
    window.drawing->mutableElements().push_back(FilledRect(100, 100, kBlue));
    window.drawing->mutableElements().push_back(FilledRect(150, 100, kBlue));
    window.drawing->recentColors() = {kBlue};
    const bool opened = window.drawing->loadNativeFile(package);
    EXPECT_EQ(opened, c.opens);
    const auto alerts = TakeAlerts();
    if (c.opens) {
      EXPECT_TRUE(alerts.empty());
      ASSERT_EQ(window.drawing->elements().size(), 1u);
      EXPECT_EQ(window.drawing->elements()[0]->elementType(), kElementRectangle);
      EXPECT_TRUE(window.drawing->recentColors().isEmpty());
      EXPECT_EQ(window.drawing->filePath(), package);
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].message, QStringLiteral("Can't open file."));
      EXPECT_TRUE(alerts[0].moreInfo.startsWith(QStringLiteral("I can't open the file \"") +
                                                QString::fromLatin1(c.name) + QStringLiteral(".TWdraw\"; ")))
          << alerts[0].moreInfo.toStdString();
      EXPECT_TRUE(alerts[0].moreInfo.contains(QString::fromLatin1(c.reason))) << alerts[0].moreInfo.toStdString();
      EXPECT_TRUE(alerts[0].moreInfo.endsWith(QLatin1Char('.')));
      EXPECT_FALSE(alerts[0].moreInfo.endsWith(QStringLiteral("..")));
      EXPECT_EQ(window.drawing->elements().size(), 2u);
      EXPECT_EQ(window.drawing->recentColors(), QList<Kolor>{kBlue});
      EXPECT_TRUE(window.drawing->filePath().isEmpty());
      EXPECT_TRUE(window.canvas.zoomsSet.empty());
      EXPECT_EQ(window.host.toggleInfoCount, 0);
    }
  }
}

// A text stored with the height of the lines it once broke into (its
// long word left whole) opens with the height of the lines it breaks into
// now, every letter drawn inside its frame.
TEST_F(PackageTest, ATextStoredWithFewerLinesOpensWhole) {
  const QFont font(QStringLiteral("DejaVu Sans"), 48);
  const QString string = QStringLiteral("SUMMER FAIR");
  Window original;
  original.drawing->mutableElements().push_back(TextBox(PtRect(20, 20, 111, 20), string, font));
  const auto* made = static_cast<const DRElementText*>(original.drawing->elements()[0].get());
  const QTextCharFormat format = made->textInfo().expressWithText(string, false).formatAt(0);
  const double unbroken =
      TextBoxSize(CSAttributedString(QStringLiteral("SUMMER\nFAIR"), format), std::numeric_limits<double>::infinity())
          .height();
  const double fitted = TextBoxSize(CSAttributedString(string, format), 111).height();
  EXPECT_GT(fitted, unbroken);
  const QString package = path(QStringLiteral("Fair.TWdraw"));
  CSError error;
  ASSERT_TRUE(original.drawing->saveNative(package, false, &error)) << error.reason().toStdString();
  // The height the record was written with when the word stayed whole.
  QString xml = XmlOf(package);
  const QRegularExpression frame(QStringLiteral("<frame>\\{(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\}</frame>"));
  const QRegularExpressionMatch match = frame.match(xml);
  ASSERT_TRUE(match.hasMatch()) << xml.toStdString();
  ASSERT_EQ(match.captured(4).toLongLong(), Pt(fitted));
  xml.replace(match.capturedStart(4), match.capturedLength(4), QString::number(Pt(unbroken)));
  WriteBytes(package + QStringLiteral("/drawing.xml"), xml.toUtf8());

  Window opened;
  ASSERT_TRUE(opened.drawing->loadNativeFile(package));
  ASSERT_EQ(opened.drawing->elements().size(), 1u);
  auto* text = dynamic_cast<DRElementText*>(opened.drawing->elements()[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), string);
  EXPECT_EQ(text->frame().width, Pt(111));
  EXPECT_EQ(text->frame().height, Pt(fitted));
  EXPECT_TRUE(DrawsItsWholeTextInsideItsFrame(*text));
}

TEST_F(PackageTest, AMissingDrawingFileIsRefused) {
  const QString package = path(QStringLiteral("Hollow.TWdraw"));
  QDir().mkpath(package + QStringLiteral("/Images"));
  Window window;
  EXPECT_FALSE(window.drawing->loadNativeFile(package));
  const auto alerts = TakeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Can't open file."));
  EXPECT_TRUE(alerts[0].moreInfo.startsWith(QStringLiteral("I can't open the file \"Hollow.TWdraw\"; ")));
}

TEST_F(PackageTest, TheWindowStateIsReadAndTheZoomKeptInRange) {
  struct ZoomCase {
    const char* body;
    double zoom;
    int toggles;
  };
  const ZoomCase cases[] = {
      {"<zoom>150</zoom><info>1</info>", 1.5, 0},
      {"", 1.0, 1},
      {"<zoom>0</zoom>", 0.1, 1},
      {"<zoom>-300</zoom><info>0</info>", 0.1, 1},
      {"<zoom>99999999999</zoom>", 16.0, 1},
  };
  int index = 0;
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.body);
    const QString package = makePackage(
        QStringLiteral("Zoom%1.TWdraw").arg(index++),
        g_xmlPrefix + QStringLiteral("<drawing>") + QString::fromLatin1(c.body) + QStringLiteral("</drawing>"));
    Window window;
    ASSERT_TRUE(window.drawing->loadNativeFile(package));
    ASSERT_EQ(window.canvas.zoomsSet.size(), 1u);
    EXPECT_DOUBLE_EQ(window.canvas.zoomsSet[0], c.zoom);
    EXPECT_EQ(window.host.toggleInfoCount, c.toggles);
  }
  // A root with nothing at all in it.
  const QString bare = makePackage(QStringLiteral("Bare.TWdraw"), g_xmlPrefix + QStringLiteral("<drawing/>"));
  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(bare));
  ASSERT_EQ(window.canvas.zoomsSet.size(), 1u);
  EXPECT_DOUBLE_EQ(window.canvas.zoomsSet[0], 1.0);
  EXPECT_EQ(window.host.toggleInfoCount, 1);
}

TEST_F(PackageTest, BackgroundOpacityIsKeptBetweenNoneAndFull) {
  const QByteArray tiff = EncodeImage(PatternImage(8, 8, 1), "tiff");
  for (const auto& [stored, expected] : {std::pair{"250", 1.0}, std::pair{"-20", 0.0}, std::pair{"40", 0.4}}) {
    const QString package = makePackage(
        QStringLiteral("Back%1.TWdraw").arg(QString::fromLatin1(stored)),
        g_xmlPrefix + QStringLiteral("<drawing><background>1</background><backrect>{0,0,127000,127000}</backrect>"
                                     "<backopacity>%1</backopacity></drawing>")
                          .arg(QString::fromLatin1(stored)),
        {{QStringLiteral("background.tiff"), tiff}});
    Window window;
    ASSERT_TRUE(window.drawing->loadNativeFile(package));
    EXPECT_DOUBLE_EQ(window.drawing->backgroundOpacity(), expected);
    EXPECT_FALSE(window.drawing->backgroundImage().isNull());
    EXPECT_EQ(window.drawing->backgroundLocation(), (CSRect{0, 0, 127000, 127000}));
  }
  // A background without the image folder cannot be read.
  const QString package = path(QStringLiteral("NoImages.TWdraw"));
  QDir().mkpath(package);
  WriteBytes(package + QStringLiteral("/drawing.xml"),
             (g_xmlPrefix + QStringLiteral("<drawing><background>1</background></drawing>")).toUtf8());
  Window window;
  EXPECT_FALSE(window.drawing->loadNativeFile(package));
  const auto alerts = TakeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("I can't open the file \"NoImages.TWdraw\"; missing images."));
}

// A saved drawing with one bitmap, and the name of its image file.
QString SaveBitmapDrawing(const QString& package, const QString& sourceFolder, QString* imageName) {
  DRDrawing drawing;
  std::shared_ptr<DRPainting> painting = PaintingFromFile(sourceFolder, "png", 3);
  if (!painting) return {};
  auto bitmap = std::make_unique<DRElementBitmap>(painting);
  bitmap->setFrame(PtRect(10, 10, 24, 16));
  drawing.mutableElements().push_back(std::move(bitmap));
  drawing.mutableElements().push_back(FilledRect(50, 10, kRed));
  if (!drawing.saveNative(package, false, nullptr)) return {};
  const QStringList files = QDir(package + QStringLiteral("/Images")).entryList(QDir::Files);
  if (files.size() != 1) return {};
  *imageName = files[0];
  return package;
}

TEST_F(PackageTest, ElementsBeforeImagesStillFindTheirPaintings) {
  QString image;
  const QString package = SaveBitmapDrawing(path(QStringLiteral("Order.TWdraw")), folder.path(), &image);
  ASSERT_FALSE(package.isEmpty());
  QString xml = XmlOf(package);
  const qsizetype start = xml.indexOf(QStringLiteral("<images>"));
  const qsizetype end = xml.indexOf(QStringLiteral("</images>")) + 9;
  ASSERT_GT(start, 0);
  const QString images = xml.mid(start, end - start);
  xml.remove(start, end - start);
  xml.replace(QStringLiteral("</drawing>"), images + QStringLiteral("</drawing>"));
  ASSERT_GT(xml.indexOf(QStringLiteral("<images>")), xml.indexOf(QStringLiteral("<elements>")));
  WriteBytes(package + QStringLiteral("/drawing.xml"), xml.toUtf8());

  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  EXPECT_TRUE(TakeAlerts().empty());
  ASSERT_EQ(window.drawing->elements().size(), 2u);
  DRElementBitmap* bitmap = BitmapAt(*window.drawing, 0);
  ASSERT_TRUE(bitmap && bitmap->painting());
  EXPECT_FALSE(bitmap->painting()->image().isNull());
  EXPECT_TRUE(
      ImagesMatch(bitmap->painting()->image().renderedBitmap(QSize(24, 16)).convertToFormat(QImage::Format_ARGB32),
                  PatternImage(24, 16, 3), 0, QStringLiteral("package-deferred-bitmap")));
}

// Packages written before each painting was listed once list a painting for
// every picture that shows it: each picture reads back with its painting.
TEST_F(PackageTest, APaintingListedForEveryPictureReadsOnce) {
  QString image;
  const QString package = SaveBitmapDrawing(path(QStringLiteral("Listed.TWdraw")), folder.path(), &image);
  ASSERT_FALSE(package.isEmpty());
  QString xml = XmlOf(package);
  const QString imageEnd = QStringLiteral("</image>"), elementEnd = QStringLiteral("</element>");
  const qsizetype imageFrom = xml.indexOf(QStringLiteral("<image>")), imageTo = xml.indexOf(imageEnd) + imageEnd.size();
  const qsizetype elementFrom = xml.indexOf(QStringLiteral("<element>"));
  const qsizetype elementTo = xml.indexOf(elementEnd) + elementEnd.size();
  ASSERT_TRUE(imageFrom > 0 && imageTo > imageFrom && elementFrom > imageTo && elementTo > elementFrom);
  // The bitmap twice, its painting listed for each.
  xml.insert(elementTo, xml.mid(elementFrom, elementTo - elementFrom));
  xml.insert(imageTo, xml.mid(imageFrom, imageTo - imageFrom));
  WriteBytes(package + QStringLiteral("/drawing.xml"), xml.toUtf8());

  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  EXPECT_TRUE(TakeAlerts().empty());
  ASSERT_EQ(window.drawing->elements().size(), 3u);
  DRElementBitmap* first = BitmapAt(*window.drawing, 0);
  DRElementBitmap* second = BitmapAt(*window.drawing, 1);
  ASSERT_TRUE(first && second && first->painting());
  for (const DRElementBitmap* bitmap : {first, second}) {
    ASSERT_TRUE(bitmap->painting());
    EXPECT_EQ(bitmap->painting()->guid(), first->painting()->guid());
    EXPECT_FALSE(bitmap->painting()->image().isNull());
    EXPECT_EQ(bitmap->painting()->filePath(), package + QStringLiteral("/Images/") + image);
  }
}

TEST_F(PackageTest, ABrokenImageOpensWithAWarningAndIsSavedAsItWas) {
  QString image;
  const QString package = SaveBitmapDrawing(path(QStringLiteral("Broken.TWdraw")), folder.path(), &image);
  ASSERT_FALSE(package.isEmpty());
  const QByteArray garbage("this is no picture at all");
  WriteBytes(package + QStringLiteral("/Images/") + image, garbage);

  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  // The notice follows once the pictures are decoded.
  window.drawing->waitForPictures();
  QCoreApplication::sendPostedEvents();
  const auto alerts = TakeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Missing image."));
  EXPECT_EQ(alerts[0].moreInfo,
            QStringLiteral("One or more images could not be loaded from the file. It will be opened anyway."));
  ASSERT_EQ(window.drawing->elements().size(), 2u);
  DRElementBitmap* bitmap = BitmapAt(*window.drawing, 0);
  ASSERT_TRUE(bitmap && bitmap->painting());
  EXPECT_TRUE(bitmap->painting()->loadFailed());
  EXPECT_EQ(bitmap->painting()->filePath(), package + QStringLiteral("/Images/") + image);

  // Saved again, the file is carried over as it is, never as a blank image.
  const QString again = path(QStringLiteral("Again.TWdraw"));
  CSError error;
  ASSERT_TRUE(window.drawing->saveNative(again, false, &error)) << error.reason().toStdString();
  EXPECT_EQ(ReadBytes(again + QStringLiteral("/Images/") + image), garbage);
}

TEST_F(PackageTest, ABitmapOfAPackageWithoutImagesFolderKeepsItsPictureOverASave) {
  QString image;
  const QString package = SaveBitmapDrawing(path(QStringLiteral("Folderless.TWdraw")), folder.path(), &image);
  ASSERT_FALSE(package.isEmpty());
  ASSERT_TRUE(RemoveItemTree(package + QStringLiteral("/Images")));
  const QString guid = image.section(QLatin1Char('.'), 0, 0);

  const QString again = path(QStringLiteral("FolderlessAgain.TWdraw"));
  {
    Window window;
    ASSERT_TRUE(window.drawing->loadNativeFile(package));
    const auto alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Missing image."));
    DRElementBitmap* bitmap = BitmapAt(*window.drawing, 0);
    ASSERT_TRUE(bitmap && bitmap->painting());
    EXPECT_EQ(bitmap->painting()->guid(), guid);
    EXPECT_TRUE(bitmap->painting()->loadFailed());
    CSError error;
    ASSERT_TRUE(window.drawing->saveNative(again, false, &error)) << error.reason().toStdString();
  }
  // The saved drawing still names the picture, so it still misses it.
  const QString xml = XmlOf(again);
  EXPECT_TRUE(xml.contains(QStringLiteral("id=\"") + guid + QStringLiteral("\""))) << xml.toStdString();
  EXPECT_TRUE(xml.contains(QStringLiteral("<id>") + guid + QStringLiteral("</id>"))) << xml.toStdString();
  Window reopened;
  ASSERT_TRUE(reopened.drawing->loadNativeFile(again));
  const auto alerts = TakeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Missing image."));
  DRElementBitmap* bitmap = BitmapAt(*reopened.drawing, 0);
  ASSERT_TRUE(bitmap && bitmap->painting());
  EXPECT_EQ(bitmap->painting()->guid(), guid);
}

TEST_F(PackageTest, ASaveUnderAnyCaseOfTheExtensionRelinksThePaintings) {
  for (const char* extension : {"TWdraw", "twdraw", "TWDRAW"}) {
    SCOPED_TRACE(extension);
    Window window;
    std::shared_ptr<DRPainting> painting = PaintingFromFile(folder.path(), "png", 5);
    ASSERT_TRUE(painting);
    auto bitmap = std::make_unique<DRElementBitmap>(painting);
    bitmap->setFrame(PtRect(10, 10, 24, 16));
    window.drawing->mutableElements().push_back(std::move(bitmap));
    const QString package = path(QStringLiteral("Case.") + QString::fromLatin1(extension));
    RemoveItemTree(package);
    ASSERT_TRUE(window.drawing->saveTo(package, false, false));
    // The painting now stands for its file inside the new package.
    EXPECT_EQ(painting->filePath(), package + QStringLiteral("/Images/") + painting->fileName());
    EXPECT_TRUE(QFileInfo::exists(painting->filePath()));
  }
}

// The picture files a save copies into the package go in there without a
// flush of their own: the package is flushed whole before it takes the
// target's place, and a save flushes as often with pictures as without.
// So for a first save, and for a second that copies the files from the
// package the first wrote.
TEST_F(PackageTest, APackagesPictureFilesAreFlushedWithThePackageAlone) {
  int flushes = 0;
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([&flushes](AtomicSwapStep step) {
    if (step == AtomicSwapStep::Sync) ++flushes;
    return 0;
  });
  const auto restore = qScopeGuard([&previous] { SetAtomicSwapFaultHook(previous); });
  // The flushes of each save, without pictures and with three.
  std::vector<int> counted[2];
  for (const int pictures : {0, 3}) {
    SCOPED_TRACE(pictures);
    Window window;
    window.drawing->mutableElements().push_back(FilledRect(10, 10, kRed));
    std::vector<std::shared_ptr<DRPainting>> paintings;
    for (int seed = 1; seed <= pictures; ++seed) {
      paintings.push_back(PaintingFromFile(folder.path(), "png", seed));
      ASSERT_TRUE(paintings.back());
      auto bitmap = std::make_unique<DRElementBitmap>(paintings.back());
      bitmap->setFrame(PtRect(10 + 30 * seed, 40, 24, 16));
      window.drawing->mutableElements().push_back(std::move(bitmap));
    }
    const QString package = path(QStringLiteral("Flushed %1.TWdraw").arg(pictures));
    for (const bool inPlace : {false, true}) {
      std::vector<QByteArray> sources;
      for (const auto& painting : paintings) sources.push_back(ReadBytes(painting->filePath()));
      flushes = 0;
      ASSERT_TRUE(window.drawing->saveTo(package, inPlace, false));
      counted[pictures ? 1 : 0].push_back(flushes);
      for (size_t i = 0; i < paintings.size(); ++i)
        EXPECT_EQ(ReadBytes(package + QStringLiteral("/Images/") + paintings[i]->fileName()), sources[i]);
    }
  }
  EXPECT_EQ(counted[1], counted[0]);
  EXPECT_GE(counted[0].front(), 1);
}

TEST_F(PackageTest, EachSaveGivesBackWhatItFreed) {
  // Saved and failed saves alike: what the save took is freed by then.
  Window window;
  window.drawing->setCreatePreview(true);
  auto rect = std::make_unique<DRElementRectangle>();
  rect->setFrame(PtRect(10, 10, 40, 30));
  window.drawing->mutableElements().push_back(std::move(rect));
  const QString package = path(QStringLiteral("Given.TWdraw"));
  const uint64_t before = FreedMemoryGiveBacks();
  ASSERT_TRUE(window.drawing->saveTo(package, false, false));
  EXPECT_EQ(FreedMemoryGiveBacks(), before + 1);
  ASSERT_TRUE(window.drawing->saveTo(package, true, false));
  EXPECT_EQ(FreedMemoryGiveBacks(), before + 2);
}

// Every item under the path, the path itself included, that the group or
// others may write.
QStringList WritableByOthers(const QString& root) {
  QStringList found;
  auto check = [&found](const QString& path) {
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0) {
      found.append(path + QStringLiteral(" (unreadable)"));
    } else if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      found.append(path + QStringLiteral(" ") + QString::number(info.st_mode & 07777, 8));
    }
  };
  check(root);
  QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) check(walk.next());
  return found;
}

TEST_F(PackageTest, NothingASaveOrTheLogMakesIsWritableByOthers) {
  // The usual mask: what the program adds on its own is what is checked.
  struct Mask {
    mode_t previous = umask(022);
    ~Mask() { umask(previous); }
  } mask;
  Window window;
  FillWithEveryKind(*window.drawing, folder.path());
  window.drawing->setBackgroundImage(CSImage::initWithCGImage(PatternImage(40, 30, 7), QSizeF(0, 0)));
  window.drawing->setCreatePreview(true);
  const QString package = path(QStringLiteral("Private.TWdraw"));
  CSError error;
  ASSERT_TRUE(window.drawing->saveNative(package, false, &error)) << error.reason().toStdString();
  ASSERT_TRUE(QFileInfo(package + QStringLiteral("/QuickLook/Preview.jpg")).isFile());
  EXPECT_EQ(WritableByOthers(package), QStringList());

  ScopedEnvironment environment;
  environment.set("XDG_STATE_HOME", folder.filePath(QStringLiteral("state")));
  CSLogger* logger = CSLogger::sharedInstance();
  logger->shutDown();
  logger->logString(QStringLiteral("a line"));
  logger->shutDown();
  ASSERT_TRUE(QFileInfo(logger->logFilePath()).isFile()) << logger->logFilePath().toStdString();
  EXPECT_EQ(WritableByOthers(CSLogger::logFolderPath()), QStringList());
}

// The preview is rendered at the size it is written at, yet its two JPEGs
// look as those written from the whole rendering (as Save As an image makes
// it) fitted by the image writer: those of a drawing far wider than the
// preview's 1,024 pixels differ by little, those of a small one not at all.
TEST_F(PackageTest, ThePreviewLooksAsTheWholeRenderingFitted) {
  struct Row {
    const char* name;
    QSizeF page;  // points the drawing covers
    bool fitted;  // larger than the preview
  } rows[] = {
      {"large", QSizeF(2600, 1500), true},
      {"small", QSizeF(300, 200), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window window;
    // A shape, a line or a text in each quarter of the page, and a faint
    // ellipse over all.
    DRElementList& elements = window.drawing->mutableElements();
    const double cellWidth = row.page.width() / 2, cellHeight = row.page.height() / 2;
    DRLineInfo stroke;
    stroke.setWidth(Pt(cellHeight / 25));
    for (int i = 0; i < 4; ++i) {
      const CSRect frame =
          PtRect((i % 2 + 0.1) * cellWidth, (i / 2 + 0.1) * cellHeight, cellWidth * 0.8, cellHeight * 0.8);
      if (i == 3) {
        elements.push_back(TextBox(frame, QStringLiteral("Text"), DefaultUserFontOfSize(cellHeight / 3)));
        continue;
      }
      std::unique_ptr<DRElement> shape;
      if (i == 2) {
        auto line = std::make_unique<DRElementLine>();
        line->setFrame(frame);
        line->setStartPoint(CSPoint{0, 0});
        line->setEndPoint(CSPoint{frame.width, frame.height});
        shape = std::move(line);
      } else {
        std::unique_ptr<DRElementClosed> closed;
        if (i == 0)
          closed = Placed(std::make_unique<DRElementRectangle>(), frame);
        else
          closed = Placed(std::make_unique<DRElementEllipse>(), frame);
        closed->setFillKolor(i == 0 ? kRed : kHalfGreen);
        shape = std::move(closed);
      }
      shape->setLineInfo(stroke);
      elements.push_back(std::move(shape));
    }
    auto wide = Placed(std::make_unique<DRElementEllipse>(), PtRect(0, 0, row.page.width(), row.page.height()));
    wide->setFillKolor(MakeKolor(40, 120, 200, 30));
    elements.push_back(std::move(wide));
    window.drawing->setCreatePreview(true);

    const QString package = path(QStringLiteral("%1.TWdraw").arg(QLatin1String(row.name)));
    CSError error;
    ASSERT_TRUE(window.drawing->saveNative(package, false, &error)) << error.reason().toStdString();
    const QString whole = path(QStringLiteral("%1-whole.TWdraw").arg(QLatin1String(row.name)));
    ASSERT_TRUE(SaveQuicklookImage(window.drawing->createDrawingImage(false), whole));

    for (const auto& [name, side] : {std::pair{"Preview.jpg", 1024}, std::pair{"Thumbnail.jpg", 512}}) {
      SCOPED_TRACE(name);
      const QString ours = package + QStringLiteral("/QuickLook/") + QLatin1String(name);
      const QString theirs = whole + QStringLiteral("/QuickLook/") + QLatin1String(name);
      if (!row.fitted) {
        EXPECT_EQ(ReadBytes(ours), ReadBytes(theirs));
        continue;
      }
      const QImage image(ours), expected(theirs);
      ASSERT_FALSE(image.isNull());
      ASSERT_FALSE(expected.isNull());
      EXPECT_EQ(std::max(image.width(), image.height()), side);
      EXPECT_EQ(image.size(), expected.size());
      EXPECT_LE(WorstChannelMeanDifference(
                    image, expected.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                2.0);
    }
  }
}

// A drawing of thousands of elements a few pixels across in the preview, a
// band of each kind (shapes with and without a line, lines, polygons, texts,
// groups), each element in a colour of its own: every band of the preview
// looks as that band of the whole rendering fitted.
TEST_F(PackageTest, ThePreviewOfManyTinyElementsLooksAsTheWholeRenderingFitted) {
  Window window;
  DRElementList& elements = window.drawing->mutableElements();
  constexpr int kBands = 6, kRowsPerBand = 7, kColumns = 168;
  constexpr double kPitch = 24;
  // A page under all the elements that the preview fills at a quarter of a
  // pixel a point: both images are the page, and their pixels line up.
  constexpr QSizeF kPage(4096, 1152);
  auto page = Placed(std::make_unique<DRElementRectangle>(), PtRect(0, 0, kPage.width(), kPage.height()));
  page->setFillKolor(MakeKolor(200, 210, 190));
  DRLineInfo noLine;
  noLine.setKolorWithoutRegistering(g_nilKolor);
  page->setLineInfo(noLine);
  elements.push_back(std::move(page));
  const QFont font = DefaultUserFontOfSize(9);
  uint32_t seed = 7;
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  const auto kolor = [&] { return MakeKolor(next(256), next(256), next(256)); };
  for (int band = 0; band < kBands; ++band) {
    for (int row = 0; row < kRowsPerBand; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const double x = 10 + column * kPitch + next(3), y = 10 + (band * (kRowsPerBand + 1) + row) * kPitch + next(3);
        const double w = 6 + next(7), h = 6 + next(7);
        const bool lined = (row + column) % 2 == 1;
        std::unique_ptr<DRElement> element;
        switch (band) {
          case 0:
          case 1: {
            std::unique_ptr<DRElementClosed> closed;
            if (band == 0)
              closed = Placed(std::make_unique<DRElementRectangle>(), PtRect(x, y, w, h));
            else
              closed = Placed(std::make_unique<DRElementEllipse>(), PtRect(x, y, w, h));
            closed->setFillKolor(column % 3 == 0 ? g_nilKolor : kolor());
            element = std::move(closed);
            break;
          }
          case 2: {
            auto line = Placed(std::make_unique<DRElementLine>(), PtRect(x, y, w, h));
            line->setArrow(std::nullopt);
            line->setStartPoint(CSPoint{0, row % 2 ? 0 : line->frame().height});
            line->setEndPoint(CSPoint{line->frame().width, row % 2 ? line->frame().height : 0});
            element = std::move(line);
            break;
          }
          case 3:
            element = Triangle(PtRect(x, y, w, h), kolor());
            break;
          case 4: {
            // Texts wider than the pitch, in every other place.
            if (column % 2) continue;
            auto text = TextBox(PtRect(x, y, 40, 10), QStringLiteral("W%1").arg(column), font, kolor());
            DRTextInfo info = text->textInfo();
            if (column % 4) info.setAlignment(kTextAlignRight);
            text->setTextInfo(info);
            element = std::move(text);
            break;
          }
          default: {
            DRElementList members;
            members.push_back(Placed(std::make_unique<DRElementRectangle>(), PtRect(x, y, 5, 5)));
            members.push_back(Placed(std::make_unique<DRElementEllipse>(), PtRect(x + 4, y + 4, 5, 5)));
            static_cast<DRElementClosed*>(members[0].get())->setFillKolor(kolor());
            static_cast<DRElementClosed*>(members[1].get())->setFillKolor(kolor());
            element = std::make_unique<DRElementGroup>(std::move(members));
            break;
          }
        }
        if (lined || band == 2) {
          DRLineInfo line;
          line.setWidth(Pt(1 + next(3)));
          line.setKolorWithoutRegistering(kolor());
          element->setLineInfo(line);
        } else if (band != 4) {
          element->setLineInfo(noLine);
        }
        elements.push_back(std::move(element));
      }
    }
  }
  const CSImage preview = window.drawing->createPreviewImage(kQuicklookPreviewSide);
  const CSImage whole = window.drawing->createDrawingImage(false);
  ASSERT_FALSE(preview.isNull());
  ASSERT_FALSE(whole.isNull());
  const QImage ours = OverWhite(preview.renderedBitmap(preview.size().toSize()));
  const QImage expected = OverWhite(whole.renderedBitmap(whole.size().toSize()))
                              .scaled(ours.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ASSERT_EQ(ours.size(), (kPage / 4).toSize());
  ASSERT_EQ(whole.size(), kPage);
  const int bandHeight = ours.height() / kBands;
  for (int band = 0; band < kBands; ++band) {
    SCOPED_TRACE(band);
    const QRect rows(0, band * bandHeight, ours.width(), bandHeight);
    EXPECT_LE(WorstChannelMeanDifference(ours.copy(rows), expected.copy(rows)), 2.0);
  }
}

TEST_F(PackageTest, AFileNameOutsideTheImageFolderIsNeverRead) {
  QString image;
  const QString package = SaveBitmapDrawing(path(QStringLiteral("Escape.TWdraw")), folder.path(), &image);
  ASSERT_FALSE(package.isEmpty());
  // A perfectly good picture beside the folder, named by a path that leaves it.
  ASSERT_TRUE(QFile::copy(package + QStringLiteral("/Images/") + image, package + QStringLiteral("/x")));
  QFile::remove(package + QStringLiteral("/Images/") + image);
  for (const char* name : {"../x", "/x", "..", "a/../../x", "x\\y"}) {
    SCOPED_TRACE(name);
    QString xml = XmlOf(package);
    xml.replace(QRegularExpression(QStringLiteral("<file>[^<]*</file>")),
                QStringLiteral("<file>") + QString::fromLatin1(name).toHtmlEscaped() + QStringLiteral("</file>"));
    WriteBytes(package + QStringLiteral("/drawing.xml"), xml.toUtf8());
    Window window;
    ASSERT_TRUE(window.drawing->loadNativeFile(package));
    const auto alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Missing image."));
    DRElementBitmap* bitmap = BitmapAt(*window.drawing, 0);
    ASSERT_TRUE(bitmap && bitmap->painting());
    EXPECT_TRUE(bitmap->painting()->image().isNull());
    EXPECT_TRUE(bitmap->painting()->loadFailed());
    EXPECT_TRUE(bitmap->painting()->filePath().isEmpty());
  }
}

TEST_F(PackageTest, AFontRecordThatFailsFallsBackAndIsLogged) {
  const QString xml = g_xmlPrefix + QStringLiteral(
                                        "<drawing><fonts><font>!!not base64!!</font><oldfont><size>0</size></oldfont>"
                                        "</fonts><images/><elements>"
                                        "<element><type>text</type><frame>{0,0,1270000,254000}</frame>"
                                        "<string>a</string><textinfo><fontnum>0</fontnum></textinfo></element>"
                                        "<element><type>text</type><frame>{0,0,1270000,254000}</frame>"
                                        "<string>b</string><textinfo><fontnum>7</fontnum></textinfo></element>"
                                        "</elements></drawing>");
  const QString package = makePackage(QStringLiteral("Fonts.TWdraw"), xml);
  LogCapture log;
  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  EXPECT_TRUE(log.text().contains(QStringLiteral("Font load failed")));
  ASSERT_EQ(window.drawing->elements().size(), 2u);
  auto* first = dynamic_cast<DRElementText*>(window.drawing->elements()[0].get());
  auto* second = dynamic_cast<DRElementText*>(window.drawing->elements()[1].get());
  ASSERT_TRUE(first && second && first->textInfo().font() && second->textInfo().font());
  EXPECT_EQ(*first->textInfo().font(), DefaultUserFontOfSize(12));
  EXPECT_EQ(*second->textInfo().font(), SystemFont(SystemFontSize()));
}

// A text keeps the families the file it came from asked for through a save
// and a read; a font stored with a foundry tag in its family reads without.
TEST_F(PackageTest, RequestedFamiliesAndTaggedFontsReadBack) {
  const QString tagged = DRFontTable::fontRecordString(QFont(QStringLiteral("DejaVu Sans [PfEd]"), 13));
  const QString xml = g_xmlPrefix + QStringLiteral(
                                        "<drawing><fonts><font>%1</font></fonts><images/><elements>"
                                        "<element><type>text</type><frame>{0,0,1270000,254000}</frame>"
                                        "<string>a</string><textinfo><fontnum>0</fontnum>"
                                        "<requestedFamilies>Arial, &apos;Times New Roman&apos;</requestedFamilies>"
                                        "</textinfo></element></elements></drawing>")
                                        .arg(tagged);
  const QString package = makePackage(QStringLiteral("Asked.TWdraw"), xml);
  const QString requested = QStringLiteral("Arial, 'Times New Roman'");
  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  ASSERT_EQ(window.drawing->elements().size(), 1u);
  auto* text = dynamic_cast<DRElementText*>(window.drawing->elements()[0].get());
  ASSERT_TRUE(text && text->textInfo().font());
  EXPECT_EQ(text->textInfo().font()->family(), QStringLiteral("DejaVu Sans"));
  EXPECT_DOUBLE_EQ(text->textInfo().font()->pointSizeF(), 13);
  EXPECT_EQ(text->textInfo().requestedFamilies(), requested);

  const QString saved = path(QStringLiteral("Saved.TWdraw"));
  CSError error;
  ASSERT_TRUE(window.drawing->saveNative(saved, false, &error)) << error.reason().toStdString();
  EXPECT_TRUE(XmlOf(saved).contains(QStringLiteral("<requestedFamilies>"))) << XmlOf(saved).toStdString();
  Window again;
  ASSERT_TRUE(again.drawing->loadNativeFile(saved));
  ASSERT_EQ(again.drawing->elements().size(), 1u);
  auto* read = dynamic_cast<DRElementText*>(again.drawing->elements()[0].get());
  ASSERT_TRUE(read && read->textInfo().font());
  EXPECT_EQ(read->textInfo().requestedFamilies(), requested);
  EXPECT_EQ(*read->textInfo().font(), *text->textInfo().font());

  // A font of another family leaves the request behind; a change of size
  // or weight keeps it.
  DRTextInfo info = read->textInfo();
  QFont larger = *info.font();
  larger.setPointSizeF(20);
  larger.setBold(true);
  info.setFont(larger);
  EXPECT_EQ(info.requestedFamilies(), requested);
  info.setFont(QFont(QStringLiteral("DejaVu Serif"), 20));
  EXPECT_EQ(info.requestedFamilies(), QString());
}

TEST_F(PackageTest, ARevertThatFailsKeepsTheDrawing) {
  QString image;
  const QString package = SaveBitmapDrawing(path(QStringLiteral("Revert.TWdraw")), folder.path(), &image);
  ASSERT_FALSE(package.isEmpty());
  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  const QStringList records = Records(*window.drawing);
  // The file is damaged after it was opened.
  QString xml = XmlOf(package);
  WriteBytes(package + QStringLiteral("/drawing.xml"), xml.left(xml.size() / 2).toUtf8());
  EXPECT_FALSE(window.drawing->loadNativeFile(package));
  EXPECT_EQ(TakeAlerts().size(), 1u);
  EXPECT_EQ(Records(*window.drawing), records);
  DRElementBitmap* bitmap = BitmapAt(*window.drawing, 0);
  ASSERT_TRUE(bitmap && bitmap->painting());
  EXPECT_FALSE(bitmap->painting()->image().isNull());
}

// ---- File systems that keep no modes ----

// A rectangle, a picture from a file of the user's (copied into the
// package), a picture painted on after it was read (written from its
// pixels) and a painting of its own: every kind of file a save of a
// drawing writes, with its preview.
void FillWithPictures(DRDrawing& drawing, const QString& sourceFolder) {
  drawing.mutableElements().push_back(FilledRect(10, 10, kRed));
  std::shared_ptr<DRPainting> painted = PaintingFromFile(sourceFolder, "png", 4);
  ASSERT_TRUE(painted);
  ASSERT_TRUE(painted->fillWithColor(kBlue, nullptr, {}));
  const std::shared_ptr<DRPainting> paintings[] = {
      PaintingFromFile(sourceFolder, "jpg", 3), painted,
      DRPainting::paintingFromImage(CSImage::initWithCGImage(PatternImage(20, 12, 5), QSizeF(0, 0)))};
  double x = 60;
  for (const std::shared_ptr<DRPainting>& painting : paintings) {
    ASSERT_TRUE(painting);
    auto bitmap = std::make_unique<DRElementBitmap>(painting);
    bitmap->setFrame(PtRect(x, 10, 24, 16));
    drawing.mutableElements().push_back(std::move(bitmap));
    x += 40;
  }
  drawing.setCreatePreview(true);
}

// The names in a folder, hidden ones too.
QStringList NamesIn(const QString& folder) {
  WaitForBackgroundRemovals();
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

// Saves a drawing with pictures into `into`, nudged and painted on and saved
// again in place (which keeps the first as "Pictures~"), then a copy of it
// as PNG and a painting on its own: each reads back as it was written, and
// nothing else is left there. The test's own folder holds the pictures'
// files and the PNG written first to be compared with.
void PackageTest::expectSavesReadBack(const QString& into) {
  const QString reference = folder.path();
  Window window;
  DRDrawing& drawing = *window.drawing;
  FillWithPictures(drawing, reference);
  const QStringList firstRecords = Records(drawing);
  const QImage firstRendering = Rendering(drawing);
  const QString target = into + QStringLiteral("/Pictures.TWdraw");
  ASSERT_TRUE(drawing.saveTo(target, false, false));
  EXPECT_TRUE(TakeAlerts().empty());
  EXPECT_EQ(drawing.filePath(), target);

  drawing.elements()[0]->setFrame(PtRect(11, 10, 30, 20));
  ASSERT_TRUE(BitmapAt(drawing, 2)->painting()->fillWithColor(kHalfGreen, nullptr, {}));
  const QStringList records = Records(drawing);
  const QImage rendering = Rendering(drawing);
  ASSERT_NE(records, firstRecords);
  ASSERT_TRUE(drawing.saveTo(target, true, false));
  EXPECT_TRUE(TakeAlerts().empty());

  const QString png = into + QStringLiteral("/Pictures.png");
  const QString referencePng = reference + QStringLiteral("/Reference.png");
  {
    // Written where modes are kept, without the hooks the caller set.
    const FileModeFaultHook hook = SetFileModeFaultHook(nullptr);
    EXPECT_TRUE(drawing.saveTo(referencePng, false, true));
    SetFileModeFaultHook(hook);
  }
  ASSERT_TRUE(drawing.saveTo(png, false, true));
  EXPECT_TRUE(TakeAlerts().empty());
  EXPECT_EQ(drawing.filePath(), target);

  std::shared_ptr<DRPainting> alone =
      DRPainting::paintingFromImage(CSImage::initWithCGImage(PatternImage(16, 8, 9), QSizeF(0, 0)));
  CSError error;
  ASSERT_TRUE(alone->saveTo(into, &error)) << error.reason().toStdString();

  for (const auto& [package, expectedRecords, expectedRendering] :
       {std::tuple{target, records, rendering},
        std::tuple{into + QStringLiteral("/Pictures~.TWdraw"), firstRecords, firstRendering}}) {
    SCOPED_TRACE(package.toStdString());
    Window reopened;
    const bool opened = reopened.drawing->loadNativeFile(package);
    for (const auto& alert : TakeAlerts()) ADD_FAILURE() << alert.moreInfo.toStdString();
    ASSERT_TRUE(opened);
    EXPECT_EQ(Records(*reopened.drawing), expectedRecords);
    EXPECT_TRUE(ImagesMatch(Rendering(*reopened.drawing), expectedRendering, 0, QStringLiteral("saved-without-modes")));
    EXPECT_FALSE(QImage(package + QStringLiteral("/QuickLook/Preview.jpg")).isNull());
  }
  EXPECT_EQ(ReadBytes(png), ReadBytes(referencePng));
  EXPECT_FALSE(QImage(png).isNull());
  EXPECT_EQ(QImage(alone->filePath()).convertToFormat(QImage::Format_ARGB32),
            PatternImage(16, 8, 9).convertToFormat(QImage::Format_ARGB32));
  QStringList expected{QStringLiteral("Pictures.TWdraw"), QStringLiteral("Pictures.png"),
                       QStringLiteral("Pictures~.TWdraw"), alone->fileName()};
  expected.sort();
  EXPECT_EQ(NamesIn(into), expected);
}

// A file system that keeps no modes refuses to give a written file its
// mode (ENOSYS through FUSE, EPERM from the kernel's FAT, or "not
// supported"): the file has none to keep, and every save goes on, though
// the log says which file was refused what (one that keeps modes may
// refuse with EPERM too). Any other refusal still fails the save, and the
// log says which call failed.
TEST_F(PackageTest, SavesGoOnWhereTheFileSystemKeepsNoModes) {
  // A new file is to have a mode other than the one it is made with.
  const mode_t mask = umask(022);
  const auto restoreMask = qScopeGuard([mask] { umask(mask); });
  for (const int refusal : {ENOSYS, EPERM, ENOTSUP, EOPNOTSUPP}) {
    SCOPED_TRACE(strerrorname_np(refusal));
    QTemporaryDir into;
    int asked = 0;
    const FileModeFaultHook previous = SetFileModeFaultHook([&asked, refusal] {
      ++asked;
      return refusal;
    });
    const auto restore = qScopeGuard([&previous] { SetFileModeFaultHook(previous); });
    LogCapture log;
    expectSavesReadBack(into.path());
    EXPECT_GE(asked, 4);
    // Each refusal once, with the file it was to be given to.
    const QRegularExpression logged(QStringLiteral("^fchmod failed on \"%1/[^\"/]+(/[^\"/]+/[^\"/]+)?\": errno %2 "
                                                   "\\(%3, ")
                                        .arg(QRegularExpression::escape(into.path()))
                                        .arg(refusal)
                                        .arg(QLatin1String(strerrorname_np(refusal))));
    const QStringList lines = log.lines().filter(QStringLiteral("fchmod"));
    EXPECT_EQ(lines.size(), asked) << log.text().toStdString();
    EXPECT_EQ(lines.filter(logged).size(), asked) << log.text().toStdString();
  }

  QTemporaryDir into;
  const FileModeFaultHook previous = SetFileModeFaultHook([] { return EIO; });
  const auto restore = qScopeGuard([&previous] { SetFileModeFaultHook(previous); });
  Window window;
  FillWithPictures(*window.drawing, folder.path());
  LogCapture log;
  EXPECT_FALSE(window.drawing->saveTo(into.filePath(QStringLiteral("Pictures.TWdraw")), false, false));
  const auto alerts = TakeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Save failed."));
  EXPECT_EQ(alerts[0].moreInfo,
            QStringLiteral("I can't save the document to \"Pictures.TWdraw\". The file can't be written."));
  EXPECT_TRUE(log.text().contains(QStringLiteral("fchmod failed on \"")) &&
              log.text().contains(QStringLiteral("\": errno 5 (EIO, ")))
      << log.text().toStdString();
  EXPECT_TRUE(NamesIn(into.path()).isEmpty()) << NamesIn(into.path()).join(u' ').toStdString();
}

// Saved as another package in the test's own folder, the package on a
// volume that keeps no modes gives files and folders no more than a new
// item of the user gets (the caller's umask is 022), whatever the volume's
// mask shows: the unchanged pictures are copied off the volume.
void PackageTest::expectCopiedOffWithUserModes(const QString& package) {
  Window window;
  ASSERT_TRUE(window.drawing->loadNativeFile(package));
  const QString copy = path(QStringLiteral("Copied off.TWdraw"));
  ASSERT_TRUE(window.drawing->saveTo(copy, false, false));
  EXPECT_TRUE(TakeAlerts().empty());
  int pictures = 0;
  QDirIterator items(copy, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
  while (items.hasNext()) {
    const QString item = items.next();
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(item).constData(), &info), 0) << item.toStdString();
    EXPECT_EQ(info.st_mode & 07777 & ~(S_ISDIR(info.st_mode) ? 0755u : 0644u), 0u) << item.toStdString();
    EXPECT_EQ(info.st_mode & (S_ISDIR(info.st_mode) ? 0700u : 0600u), S_ISDIR(info.st_mode) ? 0700u : 0600u)
        << item.toStdString();
    if (item.contains(QStringLiteral("/Images/"))) ++pictures;
  }
  EXPECT_GE(pictures, 3);
}

// The same on a real FAT or exFAT volume: no modes, no links, no exchanges
// (exFAT through FUSE cannot swap), times in steps of two seconds. Where
// the volume loses what a folder holds as it renames it (fusefat does), a
// package cannot take a target's place there without losing both versions:
// its save fails before the target is touched, and the files a save writes
// (exports, a painting's picture) go there as anywhere.
class PackageVolumeTest : public PackageTest, public ::testing::WithParamInterface<FatVolume::Kind> {};

TEST_P(PackageVolumeTest, SavesReadBackOrLeaveTheDrawingWhole) {
  const mode_t mask = umask(022);
  const auto restoreMask = qScopeGuard([mask] { umask(mask); });
  FatVolume volume(GetParam());
  if (volume.path().isEmpty()) GTEST_SKIP() << volume.whyNot().toStdString();
  if (volume.renamesFoldersWhole()) {
    expectSavesReadBack(volume.path());
    expectCopiedOffWithUserModes(volume.path() + QStringLiteral("/Pictures.TWdraw"));
    return;
  }
  // A drawing with pictures, copied onto the volume as a user copies one.
  const QString target = volume.path() + QStringLiteral("/Pictures.TWdraw");
  {
    Window original;
    FillWithPictures(*original.drawing, folder.path());
    ASSERT_TRUE(original.drawing->saveTo(path(QStringLiteral("Pictures.TWdraw")), false, false));
    ASSERT_TRUE(CopyItemTree(path(QStringLiteral("Pictures.TWdraw")), target));
  }
  Window window;
  DRDrawing& drawing = *window.drawing;
  ASSERT_TRUE(drawing.loadNativeFile(target));
  const QStringList records = Records(drawing);
  const QImage rendering = Rendering(drawing);

  // Saved as a copy twice, the second time nudged and painted on: the
  // first copy becomes "Pictures~.png".
  const QString png = volume.path() + QStringLiteral("/Pictures.png");
  ASSERT_TRUE(drawing.saveTo(path(QStringLiteral("First.png")), false, true));
  ASSERT_TRUE(drawing.saveTo(png, false, true));
  drawing.elements()[0]->setFrame(PtRect(11, 10, 30, 20));
  ASSERT_TRUE(BitmapAt(drawing, 2)->painting()->fillWithColor(kHalfGreen, nullptr, {}));
  ASSERT_TRUE(drawing.saveTo(path(QStringLiteral("Second.png")), false, true));
  ASSERT_TRUE(drawing.saveTo(png, false, true));
  ASSERT_TRUE(drawing.saveTo(volume.path() + QStringLiteral("/Pictures.pdf"), false, true));
  std::shared_ptr<DRPainting> alone =
      DRPainting::paintingFromImage(CSImage::initWithCGImage(PatternImage(16, 8, 9), QSizeF(0, 0)));
  CSError error;
  ASSERT_TRUE(alone->saveTo(volume.path(), &error)) << error.reason().toStdString();
  EXPECT_TRUE(TakeAlerts().empty());
  EXPECT_EQ(ReadBytes(png), ReadBytes(path(QStringLiteral("Second.png"))));
  EXPECT_EQ(ReadBytes(volume.path() + QStringLiteral("/Pictures~.png")), ReadBytes(path(QStringLiteral("First.png"))));
  EXPECT_TRUE(ReadBytes(volume.path() + QStringLiteral("/Pictures.pdf")).startsWith("%PDF-"));
  EXPECT_EQ(QImage(alone->filePath()).convertToFormat(QImage::Format_ARGB32),
            PatternImage(16, 8, 9).convertToFormat(QImage::Format_ARGB32));

  // Each failed save fails before it copies a picture there: the volume
  // loses no room beyond that of the one try of a folder's rename.
  auto freeBytes = [&] {
    struct statvfs info {};
    EXPECT_EQ(statvfs(QFile::encodeName(volume.path()).constData(), &info), 0);
    return int64_t(info.f_bfree) * int64_t(info.f_frsize);
  };
  const int64_t freeBefore = freeBytes();
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    LogCapture log;
    EXPECT_FALSE(drawing.saveTo(target, true, false));
    const auto alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].moreInfo,
              QStringLiteral("I can't save the document to \"Pictures.TWdraw\". This disk can't hold drawings: it "
                             "loses what a folder holds when the folder is renamed. Save the drawing on another "
                             "disk."));
    EXPECT_TRUE(log.text().contains(QStringLiteral("lost what the folder held"))) << log.text().toStdString();
  }
  EXPECT_LE(freeBefore - freeBytes(), 4096);
  EXPECT_EQ(drawing.filePath(), target);
  Window reopened;
  ASSERT_TRUE(reopened.drawing->loadNativeFile(target));
  EXPECT_TRUE(TakeAlerts().empty());
  EXPECT_EQ(Records(*reopened.drawing), records);
  EXPECT_TRUE(ImagesMatch(Rendering(*reopened.drawing), rendering, 0, QStringLiteral("kept-on-fat")));
  QStringList expected{QStringLiteral("Pictures.TWdraw"), QStringLiteral("Pictures.pdf"),
                       QStringLiteral("Pictures.png"), QStringLiteral("Pictures~.png"), alone->fileName()};
  expected.sort();
  EXPECT_EQ(NamesIn(volume.path()), expected);
  expectCopiedOffWithUserModes(target);
}

INSTANTIATE_TEST_SUITE_P(Volumes, PackageVolumeTest, ::testing::Values(FatVolume::Kind::kFat, FatVolume::Kind::kExfat),
                         [](const ::testing::TestParamInfo<FatVolume::Kind>& kind) {
                           return std::string(kind.param == FatVolume::Kind::kFat ? "Fat" : "Exfat");
                         });

// ---- Saves interrupted ----

// Version `v` of a small drawing: a rectangle placed by the version, a text
// and a painting of its own.
void MakeVersion(DRDrawing& drawing, int version, const QString& sourceFolder) {
  drawing.mutableElements().clear();
  drawing.mutableElements().push_back(FilledRect(10 + 20 * version, 10, kRed));
  drawing.mutableElements().push_back(
      TextAt(10, 60, QStringLiteral("Version %1").arg(version), DefaultUserFontOfSize(12)));
  std::shared_ptr<DRPainting> painting =
      DRPainting::paintingFromImage(CSImage::initWithCGImage(PatternImage(10 + version, 10, version), QSizeF(0, 0)));
  // Known GUIDs, so that every making of a version has the same records.
  painting->setGuid(QStringLiteral("painting-%1").arg(version));
  auto bitmap = std::make_unique<DRElementBitmap>(painting);
  bitmap->setGuid(QStringLiteral("bitmap-%1").arg(version));
  bitmap->setFrame(PtRect(100, 10, 10 + version, 10));
  drawing.mutableElements().push_back(std::move(bitmap));
  (void)sourceFolder;
}

// The version a whole package holds, or -1 when it does not read whole.
int VersionOf(const QString& package, const std::vector<QStringList>& versions) {
  DRDrawing drawing;
  TakeAlerts();
  if (!drawing.loadNativeFile(package) || !TakeAlerts().empty()) return -1;
  const QStringList records = Records(drawing);
  for (size_t v = 0; v < versions.size(); ++v)
    if (versions[v] == records) return int(v);
  return -1;
}

std::vector<QStringList> AllVersions(int count) {
  std::vector<QStringList> versions;
  for (int v = 0; v < count; ++v) {
    DRDrawing drawing;
    MakeVersion(drawing, v, QString());
    versions.push_back(Records(drawing));
  }
  return versions;
}

// Counts the steps of the child's saves, the writer's and the swap's, and
// dies at the chosen one.
int g_killAtStep = 0;
int g_stepsTaken = 0;
void CountStep() {
  if (++g_stepsTaken == g_killAtStep) raise(SIGKILL);
}

TEST(PackageKill, ChildSaveLoop) {
  const QString folder = qEnvironmentVariable(kKillChildVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by PackageKill.OldOrNewPackageIsWhole";
  FakeModelServices services;
  SettingsScope settings;
  g_killAtStep = qEnvironmentVariableIntValue("TWDRAW_PACKAGE_KILL_STEP");
  SetPackageSaveStepHook([](int) { CountStep(); });
  // The removal of a replaced version runs on a thread of its own, at no
  // fixed place among the saves' steps: neither it nor the entries a
  // removal takes away are counted.
  SetAtomicSwapFaultHook([](AtomicSwapStep step) {
    if (step != AtomicSwapStep::Remove && step != AtomicSwapStep::AwaitRemoval && step != AtomicSwapStep::RemoveEntry)
      CountStep();
    return 0;
  });
  DRDrawing drawing;
  const QString target = folder + QStringLiteral("/art.TWdraw");
  for (int version = 1; version <= 4; ++version) {
    MakeVersion(drawing, version, folder);
    if (!drawing.saveTo(target, true, false)) std::_Exit(4);
  }
  std::_Exit(0);
}

TEST(PackageKill, OldOrNewPackageIsWhole) {
  FakeModelServices services;
  SettingsScope settings;
  QTemporaryDir dir;
  const std::vector<QStringList> versions = AllVersions(5);
  const QString target = dir.filePath(QStringLiteral("art.TWdraw"));
  const QByteArray variable = QByteArray(kKillChildVariable) + "=" + QFile::encodeName(dir.path());
  int lastVersion = 0;
  for (int step = 1; step <= 24; ++step) {
    SCOPED_TRACE(step);
    // Every round starts from version 0 on the disk.
    RemoveItemTree(target);
    RemoveItemTree(dir.filePath(QStringLiteral("art~.TWdraw")));
    {
      DRDrawing drawing;
      MakeVersion(drawing, 0, dir.path());
      ASSERT_TRUE(drawing.saveNative(target, false, nullptr));
    }
    const QByteArray stepVariable = "TWDRAW_PACKAGE_KILL_STEP=" + QByteArray::number(step);
    const pid_t child = StartChildTest("PackageKill.ChildSaveLoop", {variable, stepVariable});
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended with " << status;
    const int version = VersionOf(target, versions);
    EXPECT_GE(version, 0) << "the package at the target is not whole";
    // The saves go forward one version at a time: the kill leaves the
    // version before the save or the one it wrote.
    EXPECT_TRUE(version == lastVersion || version == lastVersion + 1) << version << " after " << lastVersion;
    lastVersion = std::max(lastVersion, version);
  }
  // The kills reached into the later saves.
  EXPECT_GE(lastVersion, 2);
}

int g_armSwapFaultAtStep = 0;
bool g_swapFaultArmed = false;

TEST_F(PackageTest, AFileOfThePackageThatDoesNotFitFailsTheSaveWithTheReasonAlone) {
  const std::vector<QStringList> versions = AllVersions(2);
  struct Row {
    const char* name;
    int armAtStep;  // 0: from the start (the painting's file is the first to fail)
  } rows[] = {
      {"the painting", 0},
      // Armed once "drawing.xml" is written: the preview is the next file.
      {"the preview", 2 + 3 + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("art.TWdraw"));
    // In a window, which the preview is made from.
    Window window;
    DRDrawing& drawing = *window.drawing;
    MakeVersion(drawing, 0, dir.path());
    ASSERT_TRUE(drawing.saveNative(target, false, nullptr));
    drawing.setFilePath(target);
    MakeVersion(drawing, 1, dir.path());
    ASSERT_EQ(drawing.elements().size(), 3u);
    drawing.setCreatePreview(true);
    TakeAlerts();
    // The disk fills as the file goes into place.
    g_armSwapFaultAtStep = row.armAtStep;
    g_swapFaultArmed = row.armAtStep == 0;
    bool failed = false;
    SetPackageSaveStepHook([](int step) { g_swapFaultArmed = g_swapFaultArmed || step == g_armSwapFaultAtStep; });
    SetAtomicSwapFaultHook([&failed](AtomicSwapStep step) {
      if (failed || !g_swapFaultArmed || step != AtomicSwapStep::MoveIn) return 0;
      failed = true;
      return ENOSPC;
    });
    EXPECT_FALSE(drawing.saveTo(target, true, false));
    SetAtomicSwapFaultHook(nullptr);
    SetPackageSaveStepHook(nullptr);
    EXPECT_TRUE(failed);
    // The document's name and the system's reason; no path inside the
    // temporary package, which is gone.
    const auto alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Save failed."));
    EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("I can't save the document to \"art.TWdraw\". The disk is full."));
    EXPECT_EQ(VersionOf(target, versions), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("art.TWdraw")});
  }
}

TEST(PackageSwapFault, EachFailedSwapStepLeavesOneWholePackage) {
  FakeModelServices services;
  SettingsScope settings;
  const std::vector<QStringList> versions = AllVersions(2);
  const AtomicSwapStep steps[] = {AtomicSwapStep::Copy,     AtomicSwapStep::MoveIn,    AtomicSwapStep::Replace,
                                  AtomicSwapStep::Exchange, AtomicSwapStep::MoveAside, AtomicSwapStep::MoveInAfterAside,
                                  AtomicSwapStep::Restore};
  for (const bool backups : {true, false}) {
    services.keepBackupsPreference = backups;
    for (const AtomicSwapStep failing : steps) {
      for (const bool whileWriting : {false, true}) {
        SCOPED_TRACE(int(failing));
        SCOPED_TRACE(whileWriting);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("art.TWdraw"));
        DRDrawing drawing;
        MakeVersion(drawing, 0, dir.path());
        ASSERT_TRUE(drawing.saveNative(target, false, nullptr));
        drawing.setFilePath(target);
        MakeVersion(drawing, 1, dir.path());
        // Either the images of the new package fail to be written (the fault
        // armed from the start), or the swap of the packages fails (armed once
        // "drawing.xml" is written).
        g_armSwapFaultAtStep = 2 + int(drawing.elements().size()) + 1;
        g_swapFaultArmed = whileWriting;
        SetPackageSaveStepHook([](int step) { g_swapFaultArmed = g_swapFaultArmed || step == g_armSwapFaultAtStep; });
        SetAtomicSwapFaultHook(
            [failing](AtomicSwapStep step) { return g_swapFaultArmed && step == failing ? EIO : 0; });
        drawing.saveTo(target, true, false);
        SetAtomicSwapFaultHook(nullptr);
        SetPackageSaveStepHook(nullptr);
        TakeAlerts();
        EXPECT_GE(VersionOf(target, versions), 0);
      }
    }
  }
}

}  // namespace
