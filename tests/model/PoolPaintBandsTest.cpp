// A rendering shared among threads in bands of rows: the same pixels as one
// thread's, and a save whose preview is rendered so writes the records it
// writes without one.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <mutex>
#include <thread>

#include "model/DRArrow.h"
#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRegularPoly.h"
#include "model/DRElementText.h"
#include "model/DRFontTable.h"
#include "model/DRGradient.h"
#include "model/DRShadow.h"
#include "model/DrawingPainter.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeDocumentHost.h"
#include "model/FakeModelServices.h"
#include "support/CSError.h"
#include "support/CSXmlEncoder.h"
#include "support/Fonts.h"
#include "testkit/TestFiles.h"

namespace {

constexpr int64_t kBandDegree = 12700;

// A canvas that counts the elements it is asked to cull.
class CullCountingCanvas : public FakeCanvasHost {
 public:
  using FakeCanvasHost::FakeCanvasHost;
  QRectF cullingRectForElement(DRElement* element) const override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++culled;
    return FakeCanvasHost::cullingRectForElement(element);
  }
  mutable size_t culled = 0;

 private:
  mutable std::mutex m_mutex;
};

// The pool has threads for several bands while one lives, whatever the
// machine's cores.
class BandPoolThreadsScope {
 public:
  BandPoolThreadsScope() : m_previous(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(4);
  }
  ~BandPoolThreadsScope() { QThreadPool::globalInstance()->setMaxThreadCount(m_previous); }
  BandPoolThreadsScope(const BandPoolThreadsScope&) = delete;
  BandPoolThreadsScope& operator=(const BandPoolThreadsScope&) = delete;

 private:
  int m_previous;
};

template <typename T>
std::unique_ptr<T> BandPlaced(std::unique_ptr<T> element, const CSRect& frame) {
  element->setFrame(frame);
  element->setOriginalSize(CSPoint{frame.width, frame.height});
  return element;
}

std::unique_ptr<DRElementText> BandText(const CSRect& frame, const QString& string, double size) {
  auto text = std::make_unique<DRElementText>();
  DRTextInfo info = text->textInfo();
  info.setFont(DefaultUserFontOfSize(size));
  info.setTextKolor(MakeKolor(20, 40, 160));
  text->setTextInfo(info);
  text->setFrame(frame);
  text->setText(string);
  return text;
}

DRLineInfo BandLine(double width, Kolor kolor) {
  DRLineInfo line;
  line.setWidth(Pt(width));
  line.setKolorWithoutRegistering(kolor);
  return line;
}

// The kinds that draw in ways of their own, each once: a reflected rotated
// text and bitmap, a shadowed rotated shape, an arrowed line, a gradient, a
// group and plain text.
void AddBandSpecialElements(DRElementList& elements) {
  auto reflectedText = BandText(PtRect(300, 200, 260, 40), QStringLiteral("Reflected and turned"), 24);
  reflectedText->setRotation(30 * kBandDegree);
  reflectedText->setReflection(Pt(6));
  reflectedText->setReflectionAlpha(60 * kBandDegree);
  elements.push_back(std::move(reflectedText));

  QImage picture(40, 30, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(x * 6, y * 8, 120, 255));
  auto bitmap = std::make_unique<DRElementBitmap>(
      DRPainting::paintingFromImage(CSImage::initWithCGImage(picture, QSizeF(0, 0))));
  bitmap->setFrame(PtRect(700, 500, 160, 120));
  bitmap->setRotation(-20 * kBandDegree);
  bitmap->setReflection(Pt(4));
  bitmap->setReflectionAlpha(50 * kBandDegree);
  elements.push_back(std::move(bitmap));

  auto shadowed = BandPlaced(std::make_unique<DRElementRectangle>(), PtRect(1200, 300, 300, 500));
  shadowed->setFillKolor(MakeKolor(200, 60, 40, 70));
  shadowed->setRotation(15 * kBandDegree);
  DRShadow shadow;
  shadow.setXOffset(Pt(8));
  shadow.setBlur(Pt(6));
  shadowed->setShadow(shadow);
  elements.push_back(std::move(shadowed));

  auto arrowed = std::make_unique<DRElementLine>();
  arrowed->setFrame(PtRect(100, 900, 1500, 600));
  arrowed->setStartPoint(CSPoint{0, 0});
  arrowed->setEndPoint(CSPoint{Pt(1500), Pt(600)});
  arrowed->setLineInfo(BandLine(6, MakeKolor(0, 120, 0)));
  arrowed->setArrow(*DRArrow::standardArrow(3));
  elements.push_back(std::move(arrowed));

  auto graded = BandPlaced(std::make_unique<DRElementEllipse>(), PtRect(1600, 100, 350, 1300));
  DRGradient gradient;
  gradient.setRadial(true);
  graded->setGradient(gradient);
  elements.push_back(std::move(graded));

  DRElementList members;
  members.push_back(BandPlaced(std::make_unique<DRElementEllipse>(), PtRect(400, 1200, 200, 150)));
  members.push_back(BandText(PtRect(420, 1250, 300, 30), QStringLiteral("In a group"), 18));
  elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));

  elements.push_back(BandText(PtRect(60, 60, 900, 120), QStringLiteral("Plain text across the page"), 80));
}

// Thousands of small elements of every kind that draws concurrently, each
// a few pixels across at a fifth of a pixel a point, a few small groups
// that do not, some tall ones reaching over several bands and hairlines
// crossing the page.
void AddBandManyElements(DRElementList& elements) {
  uint32_t seed = 11;
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  const auto kolor = [&] { return MakeKolor(next(256), next(256), next(256), 40 + next(61)); };
  for (int i = 0; i < 2400; ++i) {
    const double x = next(1960), y = next(1460), w = 4 + next(30), h = 4 + next(30);
    std::unique_ptr<DRElement> element;
    switch (i % 6) {
      case 0:
        element = BandPlaced(std::make_unique<DRElementRectangle>(), PtRect(x, y, w, h));
        break;
      case 1:
        element = BandPlaced(std::make_unique<DRElementEllipse>(), PtRect(x, y, w, h));
        break;
      case 2: {
        auto line = BandPlaced(std::make_unique<DRElementLine>(), PtRect(x, y, w, h));
        line->setArrow(std::nullopt);
        line->setStartPoint(CSPoint{0, 0});
        line->setEndPoint(CSPoint{Pt(w), Pt(h)});
        element = std::move(line);
        break;
      }
      case 3: {
        auto polygon = std::make_unique<DRElementPolygon>();
        polygon->setPoints({ConvertViewPoint(0, h), ConvertViewPoint(w / 2, 0), ConvertViewPoint(w, h)});
        polygon->setFrameFromPoints();
        CSRect frame = polygon->frame();
        frame.x = Pt(x);
        frame.y = Pt(y);
        polygon->setFrame(frame);
        element = std::move(polygon);
        break;
      }
      case 4:
        element = BandText(PtRect(x, y, 60, 10), QStringLiteral("w%1").arg(i), 7);
        break;
      default: {
        DRElementList members;
        members.push_back(BandPlaced(std::make_unique<DRElementRectangle>(), PtRect(x, y, w / 2, h / 2)));
        members.push_back(BandPlaced(std::make_unique<DRElementEllipse>(), PtRect(x + w / 2, y + h / 2, w / 2, h / 2)));
        element = std::make_unique<DRElementGroup>(std::move(members));
        break;
      }
    }
    if (auto* closed = dynamic_cast<DRElementClosed*>(element.get())) closed->setFillKolor(kolor());
    if (i % 6 != 4) element->setLineInfo(BandLine(i % 3 == 0 ? 0.5 : 1 + next(4), kolor()));
    elements.push_back(std::move(element));
    if (i % 97 == 0) {
      // Drawn one at a time (its member is), and sketched all the same.
      DRElementList members;
      auto square = BandPlaced(std::make_unique<DRElementRectangle>(), PtRect(x, y + h, w, 6));
      square->setFillKolor(kolor());
      members.push_back(std::move(square));
      auto regular = BandPlaced(std::make_unique<DRElementRegularPoly>(), PtRect(x + w, y + h, 8, 8));
      regular->setFillKolor(kolor());
      members.push_back(std::move(regular));
      elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));
    }
    if (i % 101 == 0) {
      // A text the sketch cannot take (two lines) in a group it sketches.
      DRElementList members;
      auto dot = BandPlaced(std::make_unique<DRElementRectangle>(), PtRect(x, y, 3, 3));
      dot->setFillKolor(kolor());
      members.push_back(std::move(dot));
      members.push_back(BandText(PtRect(x + 3, y, 12, 6), QStringLiteral("a\nb"), 2));
      elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));
    }
    if (i % 200 == 0) {
      // Tall, and a hairline down the page.
      auto tall = BandPlaced(std::make_unique<DRElementEllipse>(), PtRect(x, next(300), 40 + next(80), 600 + next(800)));
      tall->setFillKolor(kolor());
      tall->setLineInfo(BandLine(2, kolor()));
      elements.push_back(std::move(tall));
      auto hairline = BandPlaced(std::make_unique<DRElementLine>(), PtRect(x, 0, 3 + next(200), 1500));
      hairline->setArrow(std::nullopt);
      hairline->setStartPoint(CSPoint{0, 0});
      hairline->setEndPoint(CSPoint{hairline->frame().width, hairline->frame().height});
      hairline->setLineInfo(BandLine(0.25, MakeKolor(0, 0, 0)));
      elements.push_back(std::move(hairline));
    }
  }
}

size_t BandDifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return size_t(-1);
  size_t count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

class PoolPaintBandsTest : public ::testing::Test {
 protected:
  FakeModelServices services;
  SettingsScope settings;
  BandPoolThreadsScope threads;
};

TEST_F(PoolPaintBandsTest, ARenderingInBandsHasThePixelsOfOneThreads) {
  DRDrawing drawing;
  DRElementList& elements = drawing.mutableElements();
  AddBandManyElements(elements);
  AddBandSpecialElements(elements);
  CullCountingCanvas canvas(&drawing);
  canvas.setDrawToImage(true);
  canvas.setSuppressCasings(true);
  // The whole page at a little less than a fifth of a pixel a point, and a
  // part of it at more than a pixel, with and without the sketches, on a
  // clear and on a white background.
  const struct {
    const char* name;
    QRectF area;
    QSize pixels;
    bool sketch;
    QColor background;
  } rows[] = {
      {"preview", QRectF(0, 0, 2000, 1500), QSize(371, 278), true, Qt::transparent},
      {"preview in full", QRectF(0, 0, 2000, 1500), QSize(371, 278), false, Qt::white},
      {"close up", QRectF(250, 150, 500, 400), QSize(650, 520), true, Qt::transparent},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QSizeF scale(row.pixels.width() / row.area.width(), row.pixels.height() / row.area.height());
    canvas.culled = 0;
    const QImage one = RenderDrawing(drawing, row.area, row.pixels, DRPaintMode::Image, &canvas, &canvas,
                                     row.background, scale, row.sketch);
    const size_t culledOnce = canvas.culled;
    canvas.culled = 0;
    const QImage banded = RenderDrawing(drawing, row.area, row.pixels, DRPaintMode::Image, &canvas, &canvas,
                                        row.background, scale, row.sketch, true);
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(BandDifferingPixels(banded, one), 0u);
    // Culled once by one thread; by the bands' plan, then again by each
    // band for the elements that reach it.
    EXPECT_EQ(culledOnce, elements.size());
    const bool wholePage = row.area.contains(QRectF(0, 0, 1960, 1460));
    EXPECT_GE(canvas.culled, wholePage ? 2 * elements.size() : elements.size() + 1);
  }
}

// The save's preview is rendered in bands while the records are written;
// rendering writes nothing the records hold, so the save writes what one
// without the preview writes, before it and after it.
TEST_F(PoolPaintBandsTest, ASaveWithThePreviewWritesTheRecordsOfOneWithout) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto drawing = std::make_unique<DRDrawing>();
  FakeCanvasHost canvas(drawing.get());
  FakeDocumentHost host(&canvas);
  drawing->setDocumentHost(&host);
  AddBandManyElements(drawing->mutableElements());
  AddBandSpecialElements(drawing->mutableElements());
  auto save = [&](const QString& name, bool preview) {
    drawing->setCreatePreview(preview);
    const QString package = folder.filePath(name);
    CSError error;
    EXPECT_TRUE(drawing->saveNative(package, false, &error)) << error.reason().toStdString();
    return package;
  };
  const QString before = save(QStringLiteral("before.TWdraw"), false);
  const QString with = save(QStringLiteral("with.TWdraw"), true);
  const QString after = save(QStringLiteral("after.TWdraw"), false);
  drawing->setDocumentHost(nullptr);

  const QByteArray written = ReadBytes(before + QStringLiteral("/drawing.xml"));
  ASSERT_FALSE(written.isEmpty());
  QByteArray withPreview = ReadBytes(with + QStringLiteral("/drawing.xml"));
  ASSERT_EQ(withPreview.count("<preview>1</preview>"), 1);
  withPreview.replace("<preview>1</preview>", "<preview>0</preview>");
  EXPECT_EQ(withPreview, written);
  EXPECT_EQ(ReadBytes(after + QStringLiteral("/drawing.xml")), written);
  const QImage preview(with + QStringLiteral("/QuickLook/Preview.jpg"));
  EXPECT_FALSE(preview.isNull());
  EXPECT_FALSE(QFileInfo::exists(before + QStringLiteral("/QuickLook/Preview.jpg")));
}

// ---- Records written while the drawing is drawn -----------------------------------------

// What a save writes of the elements, in its order: the fonts and paintings
// noted, each painting's image into the folder with its record, then every
// element's record.
QByteArray WriteRecords(const DRElementList& elements, const QString& imageFolder) {
  MarkPaintingsUnused(elements);
  DRFontTable::Scope fonts;
  NoteArchiveUses(elements);
  CSXmlEncoder encoder;
  encoder.openTag(QStringLiteral("images"));
  for (const auto& element : elements) {
    CSError error;
    EXPECT_TRUE(element->savedUsedPaintings(encoder, imageFolder, false, &error)) << error.reason().toStdString();
  }
  encoder.closeTag(QStringLiteral("images"));
  WriteElementList(encoder, elements, true);
  return encoder.utf8();
}

class RecordsWhileDrawingTest : public PoolPaintBandsTest {};

// A picture is drawn on the pool's threads while this thread writes the
// records of what it draws: drawing writes nothing the records read (the
// thread sanitizer would see it), so the records are those written with
// nothing drawn, and the picture is the one drawn alone. Each round draws
// fresh copies, whose caches are still to be filled: by one thread, and in
// bands with the tiny elements sketched, as the save's preview is drawn.
TEST_F(RecordsWhileDrawingTest, RecordsWrittenWhileTheDrawingIsDrawnAreThoseWrittenAlone) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const bool inBands : {false, true}) {
    SCOPED_TRACE(inBands ? "in bands" : "one thread");
    DRElementList source;
    if (inBands) AddBandManyElements(source);
    AddBandSpecialElements(source);
    // Besides: a painting just edited, whose image is not made yet, and a
    // polygon of more vertices than it draws.
    auto edited = std::make_shared<DRPainting>(QSizeF(48, 36));
    edited->replacePixmap(CSPixmap::initWithOval(QSizeF(48, 36), MakeKolor(30, 90, 200)));
    auto painted = std::make_unique<DRElementBitmap>(edited);
    painted->setFrame(PtRect(1300, 1000, 192, 144));
    painted->setRotation(40 * kBandDegree);
    painted->setReflection(Pt(5));
    source.push_back(std::move(painted));
    auto many = BandPlaced(std::make_unique<DRElementRegularPoly>(), PtRect(900, 200, 240, 240));
    many->setFillKolor(MakeKolor(120, 20, 160));
    many->setVertexCount(20);
    source.push_back(std::move(many));
    const QByteArray alone = WriteRecords(source, folder.path());
    ASSERT_GE(alone.count("<element>"), 11);

    auto copyOfSource = [&] {
      auto drawing = std::make_unique<DRDrawing>();
      for (const auto& element : source) drawing->mutableElements().push_back(element->copy());
      return drawing;
    };
    auto render = [inBands](DRDrawing& drawing) {
      FakeCanvasHost canvas(&drawing);
      canvas.setDrawToImage(true);
      canvas.setSuppressCasings(true);
      return RenderDrawing(drawing, QRectF(0, 0, 2000, 1500), QSize(1000, 750), DRPaintMode::Image, &canvas, &canvas,
                           Qt::white, QSizeF(0.5, 0.5), inBands, inBands);
    };
    const std::unique_ptr<DRDrawing> drawnFirst = copyOfSource();
    const QImage drawnAlone = render(*drawnFirst);
    ASSERT_FALSE(drawnAlone.isNull());
    EXPECT_EQ(WriteRecords(drawnFirst->elements(), folder.path()), alone);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const std::unique_ptr<DRDrawing> drawing = copyOfSource();
      QImage drawn;
      std::thread drawer([&] { drawn = render(*drawing); });
      const QByteArray written = WriteRecords(drawing->elements(), folder.path());
      drawer.join();
      EXPECT_EQ(written, alone);
      EXPECT_EQ(BandDifferingPixels(drawn, drawnAlone), 0u);
    }
  }
}

}  // namespace
