// The element clipboard on a real drawing canvas and controller: what a copy
// writes, and what each kind of pasted data becomes.

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "interchange/ClipboardRecords.h"
#include "interchange/ClipboardText.h"
#include "interchange/ImportNotice.h"
#include "model/DRArrow.h"
#include "model/DRDrawing.h"
#include "model/DRElementText.h"
#include "model/DRKeyTable.h"
#include "model/DRSettings.h"
#include "model/DrawingPainter.h"
#include "model/ElementBuilders.h"
#include "model/ModelSupport.h"
#include "platform/PdfRenderer.h"
#include "support/CSAlertPresenter.h"
#include "support/Fonts.h"
#include "support/GraphicsContext.h"
#include "support/ImageSaving.h"
#include "support/Pasteboard.h"
#include "testkit/ImageCompare.h"
#include "testkit/LogCapture.h"
#include "testkit/PoolThreads.h"
#include "ui/editor/DrawVCFixture.h"
#include "ui/shell/CopyPictures.h"
#include "ui/shell/DRAppClipboardServices.h"
#include "ui/shell/DRClipboardPromise.h"
#include "ui/shell/DRPrefController.h"

namespace {

QImage DecodeImage(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  return QImageReader(&buffer).read();
}

// The first page of the PDF rendered at two pixels a point.
QImage PdfPage(const QByteArray& data, const QSizeF& size) {
  PdfRenderer pdf;
  if (!pdf.loadData(data)) return QImage();
  return pdf.render(0, (size * 2).toSize());
}

QByteArray PngOf(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}

}  // namespace

class ClipboardServicesTest : public DrawVCFixture {
 public:
  void SetUp() override {
    DrawVCFixture::SetUp();
    CreateXmlDecoder();
    SetClipboardServices(&appClipboard);
    DRPrefController::sharedInstance().setExportPdf(true);
  }
  void TearDown() override {
    // The window goes last and may still tell the canvas of its focus.
    canvas->setDrawing(nullptr);
    SetClipboardServices(nullptr);
    QApplication::clipboard()->clear();
  }

  // What a copy of the selection writes.
  std::unique_ptr<QMimeData> copySelection() {
    auto data = std::make_unique<QMimeData>();
    appClipboard.CopyElements(canvas, data.get());
    return data;
  }
  std::vector<DRElementBitmap*> bitmaps() const {
    std::vector<DRElementBitmap*> found;
    for (const auto& element : drawing.elements()) {
      if (auto* bitmap = dynamic_cast<DRElementBitmap*>(element.get())) found.push_back(bitmap);
    }
    return found;
  }
  // The centre of an element's frame, in points.
  static QPointF Centre(const DRElement* element) { return ConvertMeasureRect(element->frame()).center(); }

  DRAppClipboardServices appClipboard;
};

TEST_F(ClipboardServicesTest, APlainBitmapCopiesItsOwnPixelsWithoutPdf) {
  DRElementBitmap* bitmap = addBitmap(QRectF(10, 10, 8, 6));
  select({0});
  const auto data = copySelection();
  EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("twdraw.elements"), QStringLiteral("image/tiff"),
                                          QStringLiteral("image/png"), QStringLiteral("twdraw.images")}));
  for (const char* type : {"image/tiff", "image/png"}) {
    const QImage image = DecodeImage(data->data(QString::fromLatin1(type)));
    // The painting's own pixels, not a rendering of the page.
    ASSERT_EQ(image.size(), QSize(8, 6)) << type;
    EXPECT_EQ(image.pixel(4, 3), qRgb(200, 30, 40)) << type;
  }
  // Shown at another size it is drawn like any other selection, PDF too.
  bitmap->setFrame(ConvertViewRect(QRectF(10, 10, 16, 12)));
  const auto scaled = copySelection();
  EXPECT_TRUE(scaled->hasFormat(QStringLiteral("application/pdf")));
  EXPECT_EQ(DecodeImage(scaled->data(QStringLiteral("image/png"))).size(), QSize(16, 12));
}

TEST_F(ClipboardServicesTest, OneTextCopiesItsStringThenPdfAndPicture) {
  auto text = std::make_unique<DRElementText>();
  text->setFrame(ConvertViewRect(QRectF(20, 20, 120, 0)));
  text->setText(QStringLiteral("Hello there"));
  add(std::move(text));
  addRect(QRectF(200, 20, 40, 40));
  select({0});
  const auto data = copySelection();
  EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("twdraw.elements"), QStringLiteral("text/rtf"),
                                          QStringLiteral("text/plain"), QStringLiteral("application/pdf"),
                                          QStringLiteral("image/tiff"), QStringLiteral("image/png")}));
  EXPECT_EQ(data->text(), QStringLiteral("Hello there"));
  const std::optional<CSAttributedString> rtf = ClipboardTextFromRtf(data->data(QStringLiteral("text/rtf")));
  ASSERT_TRUE(rtf.has_value());
  EXPECT_EQ(rtf->string(), QStringLiteral("Hello there"));

  DRPrefController::sharedInstance().setExportPdf(false);
  select({1});
  EXPECT_FALSE(copySelection()->hasFormat(QStringLiteral("application/pdf")));
}

// The picture a copy of one rotated element puts on the clipboard holds
// all its ink: as much as the element shows rendered with room around it.
TEST_F(ClipboardServicesTest, ARotatedElementCopiesWhole) {
  auto alphaSum = [](const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
  };
  const struct {
    const char* name;
    double degrees;
    std::function<DRElement*(DrawVCFixture&)> make;
  } cases[] = {
      {"rectangle", 30, [](DrawVCFixture& f) { return f.addRect(QRectF(40.3, 30.6, 60, 25)); }},
      {"square", 45, [](DrawVCFixture& f) { return f.addRect(QRectF(40, 30, 40, 40)); }},
      {"ellipse", 20, [](DrawVCFixture& f) { return f.addEllipse(QRectF(40, 30, 70, 20)); }},
      {"polygon", 35, [](DrawVCFixture& f) { return f.addPolygon(QRectF(40, 30, 60, 40)); }},
      {"bent line", 50, [](DrawVCFixture& f) { return f.addBentLine(QRectF(40, 30, 60, 40)); }},
      {"curved polygon", 35, [](DrawVCFixture& f) { return f.addPolygon(QRectF(40, 30, 60, 40), true); }},
      {"curved bent line", 50, [](DrawVCFixture& f) { return f.addBentLine(QRectF(40, 30, 60, 40), true); }},
      {"bitmap", 45, [](DrawVCFixture& f) { return f.addBitmap(QRectF(40, 30, 32, 24)); }},
      {"group", 25, [](DrawVCFixture& f) { return f.addGroup(QRectF(40, 30, 60, 30)); }},
  };
  for (const double zoom : {1.0, 1.5}) {
    canvas->setZoomValue(zoom);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(zoom);
      canvas->unselectAll(false);
      drawing.mutableElements().clear();
      DRElement* element = c.make(*this);
      DRLineInfo line = element->lineInfo().value_or(DRLineInfo());
      line.setWidth(3 * kMeasurePerPoint);
      element->setLineInfo(line);
      element->setRotation(int64_t(c.degrees * kMeasurePerPoint));
      select({0});
      const QImage copied = DecodeImage(copySelection()->data(QStringLiteral("image/png")));
      ASSERT_FALSE(copied.isNull());
      canvas->setDrawToClip(true);
      const QImage roomy =
          RenderDrawing(drawing, QRectF(-100, -100, 400, 400), QSize(400, 400), DRPaintMode::Clip, canvas, canvas);
      canvas->setDrawToClip(false);
      ASSERT_FALSE(roomy.isNull());
      EXPECT_NEAR(alphaSum(copied.convertToFormat(QImage::Format_ARGB32)), alphaSum(roomy), alphaSum(roomy) * 1e-4);
      const QImage tiff = DecodeImage(copySelection()->data(QStringLiteral("image/tiff")));
      EXPECT_NEAR(alphaSum(tiff.convertToFormat(QImage::Format_ARGB32)), alphaSum(roomy), alphaSum(roomy) * 1e-4);
    }
  }
}

// Lines with heads, turned or not, copy whole: every pixel of the picture
// on the clipboard is the pixel of the selection rendered with room
// around it, and nothing of the rendering lies outside the picture.
TEST_F(ClipboardServicesTest, ALineWithHeadsCopiesWholePixelForPixel) {
  // Premultiplied, so that the colour of clear pixels does not count.
  auto PremultipliedNear = [](QRgb a, QRgb b) {
    a = qPremultiply(a);
    b = qPremultiply(b);
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1 && std::abs(qAlpha(a) - qAlpha(b)) <= 1;
  };
  auto headed = [](auto* line, int32_t type, bool onStart) {
    std::optional<DRArrow> arrow = DRArrow::standardArrow(type);
    if (arrow && onStart) arrow->setOnStart(1);
    line->setArrow(arrow);
    return static_cast<DRElement*>(line);
  };
  const struct {
    const char* name;
    double width;
    double degrees;
    std::function<DRElement*(DrawVCFixture&)> make;
  } cases[] = {
      {"closed heads on a steep bent line, turned 33.3 degrees", 12, 33.3,
       [&](DrawVCFixture& f) { return headed(f.addBentLine(QRectF(40.3, 30.6, 20.2, 60.9)), kArrowTypeClosed, true); }},
      {"ball head on a bent line, turned 10 degrees", 12, 10,
       [&](DrawVCFixture& f) { return headed(f.addBentLine(QRectF(40.3, 30.6, 60.2, 40.9)), kArrowTypeBall, false); }},
      {"half heads on a steep bent line", 3, 0,
       [&](DrawVCFixture& f) {
         return headed(f.addBentLine(QRectF(40.3, 30.6, 20.2, 60.9)), kArrowTypeClosedHalf, true);
       }},
      {"open heads on a curved bent line, turned 200 degrees", 10, 200,
       [&](DrawVCFixture& f) {
         return headed(f.addBentLine(QRectF(40.3, 30.6, 60.2, 40.9), true), kArrowTypeOpen, true);
       }},
      {"closed head on a level line", 3, 0,
       [&](DrawVCFixture& f) { return headed(f.addLine(QRectF(40.3, 30.6, 60.2, 0)), kArrowTypeClosed, false); }},
      {"closed heads on a thick slanted line", 20, 0,
       [&](DrawVCFixture& f) { return headed(f.addLine(QRectF(40.3, 30.6, 60.2, 20.9)), kArrowTypeClosed, true); }},
      {"half heads on a steep bent line, turned 200 degrees", 12, 200,
       [&](DrawVCFixture& f) {
         return headed(f.addBentLine(QRectF(40.3, 30.6, 20.2, 60.9)), kArrowTypeClosedHalf, true);
       }},
  };
  constexpr int kRoom = 600;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    canvas->unselectAll(false);
    drawing.mutableElements().clear();
    DRElement* element = c.make(*this);
    DRLineInfo line = element->lineInfo().value_or(DRLineInfo());
    line.setWidth(MeasureUnit(c.width * kMeasurePerPoint));
    element->setLineInfo(line);
    element->setRotation(int64_t(c.degrees * kMeasurePerPoint));
    select({0});
    canvas->setDrawToClip(true);
    const QImage roomy =
        RenderDrawing(drawing, QRectF(-200, -200, kRoom, kRoom), QSize(kRoom, kRoom), DRPaintMode::Clip, canvas, canvas)
            .convertToFormat(QImage::Format_ARGB32);
    canvas->setDrawToClip(false);
    ASSERT_FALSE(roomy.isNull());
    QRect ink;
    for (int y = 0; y < kRoom; ++y)
      for (int x = 0; x < kRoom; ++x)
        if (qAlpha(roomy.pixel(x, y)) != 0) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    ASSERT_TRUE(QRect(1, 1, kRoom - 2, kRoom - 2).contains(ink));
    const QImage expected = roomy.copy(ink);
    const auto data = copySelection();
    for (const char* type : {"image/png", "image/tiff"}) {
      SCOPED_TRACE(type);
      const QImage copied = DecodeImage(data->data(QString::fromLatin1(type))).convertToFormat(QImage::Format_ARGB32);
      EXPECT_EQ(copied.size(), expected.size());
      if (copied.size() != expected.size()) continue;
      int different = 0;
      for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x)
          if (!PremultipliedNear(copied.pixel(x, y), expected.pixel(x, y))) ++different;
      EXPECT_EQ(different, 0);
    }
  }
}

TEST_F(ClipboardServicesTest, PastingTwiceMakesIndependentBitmaps) {
  DRElementBitmap* original = addBitmap(QRectF(10, 10, 8, 6));
  select({0});
  const auto data = copySelection();
  appClipboard.Paste(canvas, data.get(), -1, -1);
  appClipboard.Paste(canvas, data.get(), -1, -1);
  const std::vector<DRElementBitmap*> all = bitmaps();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(vc.undoManager().undoCount(), 2u);
  EXPECT_EQ(canvas->selection(), std::vector<DRElement*>{all[2]});
  QSet<QString> guids;
  for (DRElementBitmap* bitmap : all) guids << bitmap->guid() << bitmap->painting()->guid();
  EXPECT_EQ(guids.size(), 6);
  ASSERT_TRUE(all[1]->painting()->fillWithColor(g_whiteKolor, nullptr, QPointF()));
  EXPECT_EQ(all[2]->painting()->image().renderedBitmap(QSize(8, 6)).pixel(1, 1), qRgb(200, 30, 40));
  EXPECT_EQ(original->painting()->image().renderedBitmap(QSize(8, 6)).pixel(1, 1), qRgb(200, 30, 40));

  // In another drawing the pixels come from the copied map.
  clearDrawing();
  appClipboard.Paste(canvas, data.get(), -1, -1);
  ASSERT_EQ(bitmaps().size(), 1u);
  EXPECT_EQ(bitmaps()[0]->painting()->image().renderedBitmap(QSize(8, 6)).pixel(1, 1), qRgb(200, 30, 40));
}

// Another program's data comes over the display's connection as it is read:
// the busy cursor shows from the paste's start, while every type is read, to
// its end.
TEST_F(ClipboardServicesTest, APasteFromAnotherProgramShowsTheBusyCursorWhileItReads) {
  class WatchedData : public QMimeData {
   public:
    mutable std::vector<int> cursors;

   protected:
    QVariant retrieveData(const QString& type, QMetaType meta) const override {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      cursors.push_back(cursor ? int(cursor->shape()) : -1);
      return QMimeData::retrieveData(type, meta);
    }
  };
  addBitmap(QRectF(10, 10, 8, 6));
  select({0});
  const auto copied = copySelection();
  const struct {
    const char* name;
    QStringList types;
    size_t added;
  } rows[] = {
      {"elements and their pictures", {g_elementsUti, g_imagesUti}, 1},
      {"a picture", {QStringLiteral("image/png")}, 1},
      {"an unreadable picture", {}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WatchedData data;
    for (const QString& type : row.types) data.setData(type, copied->data(type));
    if (row.types.isEmpty()) data.setData(QStringLiteral("image/png"), QByteArray("not a png"));
    const size_t before = drawing.elements().size();
    appClipboard.Paste(canvas, &data, -1, -1);
    EXPECT_EQ(drawing.elements().size(), before + row.added);
    ASSERT_FALSE(data.cursors.empty());
    EXPECT_EQ(data.cursors, std::vector<int>(data.cursors.size(), Qt::WaitCursor));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
}

// A paste of a copy made here, while its image map is held back, gives the
// same elements with the same pixels as a paste through the map, into the
// drawing copied from and into one that lacks the copy's paintings.
TEST_F(ClipboardServicesTest, APasteHereTakesTheCopysOwnPicturesWithoutItsMap) {
  addRect(QRectF(10, 10, 40, 20));
  DRElementBitmap* first = addBitmap(QRectF(60, 10, 30, 20));
  DRElementBitmap* second = addBitmap(QRectF(100, 10, 30, 20));
  second->painting()->setImage(CSImage::initWithCGImage(PatternImage(12, 9, 3), QSizeF(0, 0)));
  // Another showing of the first painting.
  auto again = std::make_unique<DRElementBitmap>(first->painting());
  again->setFrame(ConvertViewRect(QRectF(140, 10, 16, 12)));
  add(std::move(again));
  canvas->setSelection(elementPointers());
  canvas->selectionDidChange();
  const size_t copied = drawing.elements().size();
  // What a paste through the map gives.
  const auto throughMap = copySelection();
  ASSERT_FALSE(throughMap->data(g_imagesUti).isEmpty());

  std::atomic<int> held{0};
  DRCopiedPictures::setMapHold([&held] {
    ++held;
    return false;
  });
  auto restore = qScopeGuard([] { DRCopiedPictures::setMapHold(nullptr); });
  vc.copy(nullptr);
  ASSERT_NE(qobject_cast<const DRClipboardPromise*>(QApplication::clipboard()->mimeData()), nullptr);
  for (const bool sameDrawing : {true, false}) {
    SCOPED_TRACE(sameDrawing ? "into the drawing copied from" : "into a drawing without its paintings");
    if (!sameDrawing) clearDrawing();
    const size_t start = drawing.elements().size();
    appClipboard.Paste(canvas, throughMap.get(), -1, -1);
    ASSERT_EQ(drawing.elements().size(), start + copied);
    vc.paste(nullptr);
    ASSERT_EQ(drawing.elements().size(), start + 2 * copied);
    for (size_t i = 0; i < copied; ++i) {
      const DRElement* expected = drawing.elements()[start + i].get();
      const DRElement* pasted = drawing.elements()[start + copied + i].get();
      ASSERT_EQ(pasted->elementType(), expected->elementType()) << i;
      EXPECT_EQ(pasted->frame(), expected->frame()) << i;
      const auto* bitmap = dynamic_cast<const DRElementBitmap*>(pasted);
      if (!bitmap) continue;
      const auto* twin = static_cast<const DRElementBitmap*>(expected);
      const QSizeF size = twin->painting()->originalSize();
      ASSERT_EQ(bitmap->painting()->originalSize(), size) << i;
      const QImage want =
          twin->painting()->image().renderedBitmap(size.toSize()).convertToFormat(QImage::Format_ARGB32);
      const QImage got =
          bitmap->painting()->image().renderedBitmap(size.toSize()).convertToFormat(QImage::Format_ARGB32);
      EXPECT_EQ(got, want) << i;
      EXPECT_NE(bitmap->painting()->guid(), twin->painting()->guid()) << i;
    }
  }
  // The held map stays as it was: never made. Asked for here, it is the
  // hold that answers, whether or not the pool got to the map meanwhile.
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->data(g_imagesUti).isEmpty());
  EXPECT_GE(held, 1);
}

// A paste that drops bitmaps for want of their pictures says how many, in
// one notice for the whole paste; a paste that drops none says nothing.
TEST_F(ClipboardServicesTest, APasteThatLeavesOutPicturesSaysHowManyOnce) {
  addRect(QRectF(10, 10, 40, 20));
  for (int i = 0; i < 3; ++i) addBitmap(QRectF(60 + 40 * i, 10, 30, 20));
  struct Case {
    const char* name;
    std::vector<size_t> selected;
    bool withMap;
    bool anotherDrawing;
    QString notice;  // empty for none
  };
  const std::vector<Case> cases{
      {"its own drawing, without the map", {0, 1, 2, 3}, false, false, QString()},
      {"another drawing, with the map", {0, 1, 2, 3}, true, true, QString()},
      {"another drawing, without the map",
       {0, 1, 2, 3},
       false,
       true,
       QStringLiteral("3 pasted pictures were left out: the copy did not bring their images.")},
      {"another drawing, one picture alone",
       {1},
       false,
       true,
       QStringLiteral("1 pasted picture was left out: the copy did not bring its image.")},
  };
  // The copies, made first: the rows pasting into another drawing empty
  // this one, and come last.
  std::vector<std::unique_ptr<QMimeData>> received;
  for (const Case& row : cases) {
    canvas->unselectAll(false);
    for (size_t position : row.selected) canvas->addToSelection(drawing.elements().at(position).get());
    canvas->selectionDidChange();
    const auto copy = copySelection();
    // As another program's copy reaches this one when its map does not.
    received.push_back(std::make_unique<QMimeData>());
    received.back()->setData(g_elementsUti, copy->data(g_elementsUti));
    if (row.withMap) received.back()->setData(g_imagesUti, copy->data(g_imagesUti));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& row = cases[i];
    SCOPED_TRACE(row.name);
    if (row.anotherDrawing) clearDrawing();
    const size_t before = drawing.elements().size();
    CSRecordingAlertPresenter::shared().clear();
    appClipboard.Paste(canvas, received[i].get(), -1, -1);
    const auto alerts = CSRecordingAlertPresenter::shared().alerts();
    CSRecordingAlertPresenter::shared().clear();
    // Only the rectangle is left where the pictures are.
    const size_t kept = row.notice.isEmpty() ? row.selected.size() : (row.selected.front() == 0 ? 1 : 0);
    EXPECT_EQ(drawing.elements().size(), before + kept);
    if (row.notice.isEmpty()) {
      EXPECT_TRUE(alerts.empty());
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, g_leftOutTitle);
    EXPECT_EQ(alerts[0].moreInfo, row.notice);
  }
}

TEST_F(ClipboardServicesTest, NothingUsableBeepsAndAddsNothing) {
  addRect(QRectF(10, 10, 20, 20));
  const struct {
    const char* name;
    QString type;
    QByteArray data;
  } rows[] = {
      {"records that are not a list", QStringLiteral("twdraw.elements"), QByteArray("<elements/>")},
      {"no element in the records", QStringLiteral("twdraw.elements"),
       EncodeClipboardRecords({QStringLiteral("<?xml version=\"1.0\"?>\n<nothing/>")})},
      {"an image that can't be read", QStringLiteral("image/png"), QByteArray("not a png")},
      {"a type nobody accepts", QStringLiteral("application/x-unknown"), QByteArray("x")},
  };
  CSRecordingAlertPresenter::shared().clear();
  for (const auto& row : rows) {
    QMimeData data;
    data.setData(row.type, row.data);
    appClipboard.Paste(canvas, &data, -1, -1);
    EXPECT_EQ(drawing.elements().size(), 1u) << row.name;
  }
  EXPECT_EQ(vc.undoManager().undoCount(), 0u);
  // Only the beep: there is nothing to tell.
  EXPECT_TRUE(CSRecordingAlertPresenter::shared().alerts().empty());
}

// A copy longer than a paste takes adds nothing, and the user is told how
// many elements were copied and how many a paste takes.
TEST_F(ClipboardServicesTest, ACopyAboveThePasteLimitSaysHowLargeItIs) {
  addRect(QRectF(10, 10, 20, 20));
  QStringList records(kMaxClipboardRecords + 1, ClipboardRecordForElement(*drawing.elements().front()));
  QMimeData data;
  data.setData(g_elementsUti, EncodeClipboardRecords(records));
  records.clear();
  CSRecordingAlertPresenter::shared().clear();
  appClipboard.Paste(canvas, &data, -1, -1);
  EXPECT_EQ(drawing.elements().size(), 1u);
  EXPECT_EQ(vc.undoManager().undoCount(), 0u);
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("The copied elements can't be pasted."));
  EXPECT_TRUE(alerts[0].moreInfo.startsWith(QStringLiteral("100,001 elements were copied; ")))
      << alerts[0].moreInfo.toStdString();
  EXPECT_TRUE(alerts[0].moreInfo.endsWith(QStringLiteral(" pastes at most 100,000 at a time.")))
      << alerts[0].moreInfo.toStdString();
}

TEST_F(ClipboardServicesTest, DroppedImageFilesAreOneBitmapAndUndoStepEach) {
  QTemporaryDir folder;
  QList<QUrl> urls;
  for (int i = 0; i < 3; ++i) {
    const QString path = folder.filePath(QStringLiteral("image%1.PNG").arg(i));
    WriteBytes(path, PngOf(20 + 10 * i, 10, qRgb(0, 0, 255)));
    urls << QUrl::fromLocalFile(path);
  }
  // A file of no kind the drawing reads is tried as a picture; this one is
  // none, and the alert says so. A picture under another name is pasted.
  WriteBytes(folder.filePath(QStringLiteral("notes.txt")), "notes");
  urls << QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt")));
  WriteBytes(folder.filePath(QStringLiteral("scan.dat")), PngOf(12, 12, qRgb(0, 0, 255)));
  urls << QUrl::fromLocalFile(folder.filePath(QStringLiteral("scan.dat")));
  CSRecordingAlertPresenter::shared().clear();
  QMimeData data;
  data.setUrls(urls);
  appClipboard.Paste(canvas, &data, 150, 120);
  const std::vector<DRElementBitmap*> all = bitmaps();
  ASSERT_EQ(all.size(), 4u);
  for (DRElementBitmap* bitmap : all) EXPECT_EQ(Centre(bitmap), QPointF(150, 120));
  EXPECT_EQ(vc.undoManager().undoCount(), 4u);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Drag"));
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].moreInfo,
            QStringLiteral("I can't open the file \"notes.txt\" because I don't understand its format."));
  CSRecordingAlertPresenter::shared().clear();
}

TEST_F(ClipboardServicesTest, ADroppedDocumentOfSeveralPagesSaysOnlyItsFirstCameIn) {
  QTemporaryDir folder;
  auto writePdf = [&](const QString& name, int pages) {
    const QString path = folder.filePath(name);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(100, 60), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
      if (page > 0) writer.newPage();
      painter.fillRect(QRectF(0, 0, 200, 100), Qt::darkCyan);
    }
    painter.end();
    return QUrl::fromLocalFile(path);
  };
  CSRecordingAlertPresenter::shared().clear();
  QMimeData data;
  data.setUrls({writePdf(QStringLiteral("Three.pdf"), 3), writePdf(QStringLiteral("One.pdf"), 1)});
  appClipboard.Paste(canvas, &data, 150, 120);
  EXPECT_EQ(bitmaps().size(), 2u);
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  CSRecordingAlertPresenter::shared().clear();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Part of the drawing was left out or drawn differently."));
  EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("The file \"Three.pdf\" has 3 pages; only page 1 came in."));
}

TEST_F(ClipboardServicesTest, APastedImageIsCentredAndGoesBackToTheClipboardAsElements) {
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("image/png"), PngOf(40, 20, qRgb(10, 200, 10)));
  QApplication::clipboard()->setMimeData(data.release());
  vc.paste(nullptr);
  ASSERT_EQ(bitmaps().size(), 1u);
  const QRectF visible = canvas->visibleRect();
  EXPECT_EQ(Centre(bitmaps()[0]), QPointF(std::round(visible.center().x()), std::round(visible.center().y())));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Paste"));
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("twdraw.elements")));

  vc.paste(nullptr);
  ASSERT_EQ(bitmaps().size(), 2u);
  EXPECT_NE(bitmaps()[0]->painting()->guid(), bitmaps()[1]->painting()->guid());
}

TEST_F(ClipboardServicesTest, PlainTextIsAThirdOfTheVisibleWidthAndNeverBeforeThePage) {
  scroll->resize(600, 300);
  QCoreApplication::processEvents();
  canvas->setDrawingFrame();
  ASSERT_EQ(canvas->visibleRect().width(), 600);
  QMimeData data;
  data.setText(QStringLiteral("Pasted words"));
  appClipboard.Paste(canvas, &data, -1, -1);
  ASSERT_EQ(drawing.elements().size(), 1u);
  auto* text = dynamic_cast<DRElementText*>(drawing.elements()[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Pasted words"));
  const QRectF frame = ConvertMeasureRect(text->frame());
  EXPECT_EQ(frame.width(), 200);
  EXPECT_EQ(frame.x(), 200);
  EXPECT_GT(frame.height(), 0);

  // Dropped at the top left corner: the box starts at 0, 0.
  appClipboard.Paste(canvas, &data, 5, 2);
  ASSERT_EQ(drawing.elements().size(), 2u);
  EXPECT_EQ(ConvertMeasureRect(drawing.elements()[1]->frame()).topLeft(), QPointF(0, 0));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Drag"));

  // A locked drawing refuses the entry and takes nothing.
  drawing.setLocked(true);
  appClipboard.Paste(canvas, &data, -1, -1);
  EXPECT_EQ(drawing.elements().size(), 2u);
}

TEST_F(ClipboardServicesTest, HtmlGivesTheTextItsFirstCharactersStyle) {
  QMimeData data;
  data.setHtml(QStringLiteral("<p align=\"center\"><u><span style=\"color:#ff0000\">Red</span></u> rest</p>"));
  data.setText(QStringLiteral("Red rest"));
  appClipboard.Paste(canvas, &data, -1, -1);
  ASSERT_EQ(drawing.elements().size(), 1u);
  auto* text = dynamic_cast<DRElementText*>(drawing.elements()[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Red rest"));
  EXPECT_EQ(text->textInfo().textKolor(), KolorFromColor(QColor(255, 0, 0)));
  EXPECT_TRUE(text->textInfo().isUnderlined());
  EXPECT_EQ(text->textInfo().alignment(), kTextAlignCenter);
}

// Bold and italic set by tags on the first character come in as RTF's do.
TEST_F(ClipboardServicesTest, HtmlBoldOrItalicOnTheFirstCharacterStyleThePastedText) {
  const struct {
    const char* html;
    bool bold;
    bool italic;
  } rows[] = {
      {"<b>Bold</b> rest", true, false},
      {"<i>Slanted</i> rest", false, true},
      {"<p><b><i>Both</i></b> rest</p>", true, true},
      {"Plain <b>rest</b>", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.html);
    clearDrawing();
    auto data = std::make_unique<QMimeData>();
    data->setHtml(QString::fromUtf8(row.html));
    QApplication::clipboard()->setMimeData(data.release());
    vc.paste(nullptr);
    ASSERT_EQ(drawing.elements().size(), 1u);
    auto* text = dynamic_cast<DRElementText*>(drawing.elements()[0].get());
    ASSERT_NE(text, nullptr);
    const QFont font = text->textInfo().fontValue();
    EXPECT_EQ(font.bold(), row.bold);
    EXPECT_EQ(font.italic(), row.italic);
  }
}

TEST_F(ClipboardServicesTest, RtfPastesStyledAndUnreadableRtfFallsBackToThePlainString) {
  QMimeData data;
  data.setData(QStringLiteral("text/rtf"), QByteArray("{\\rtf1{\\colortbl;\\red0\\green128\\blue0;}\\cf1 Styled}"));
  appClipboard.Paste(canvas, &data, -1, -1);
  ASSERT_EQ(drawing.elements().size(), 1u);
  auto* styled = static_cast<DRElementText*>(drawing.elements()[0].get());
  EXPECT_EQ(styled->text(), QStringLiteral("Styled"));
  EXPECT_EQ(styled->textInfo().textKolor(), KolorFromColor(QColor(0, 128, 0)));

  QMimeData broken;
  broken.setData(QStringLiteral("text/rtf"), QByteArray("not rtf"));
  appClipboard.Paste(canvas, &broken, -1, -1);
  EXPECT_EQ(drawing.elements().size(), 1u);
  broken.setText(QStringLiteral("Plain"));
  appClipboard.Paste(canvas, &broken, -1, -1);
  ASSERT_EQ(drawing.elements().size(), 2u);
  EXPECT_EQ(static_cast<DRElementText*>(drawing.elements()[1].get())->text(), QStringLiteral("Plain"));
}

TEST_F(ClipboardServicesTest, PasteboardTextBecomesAPictureLaidOutAtLeast68PointsWide) {
  EXPECT_EQ(ClipboardTextLayoutWidth(50), 68);
  EXPECT_EQ(ClipboardTextLayoutWidth(300), 268);
  QMimeData data;
  data.setText(QStringLiteral("many short words that must wrap onto several lines of text here"));
  const CSImage narrow = appClipboard.CreateImageOfPasteboardText(&data, 50);
  ASSERT_FALSE(narrow.isNull());
  EXPECT_LE(narrow.size().width(), 68);
  EXPECT_GT(narrow.size().width(), 40);
  const CSImage wide = appClipboard.CreateImageOfPasteboardText(&data, 2000);
  ASSERT_FALSE(wide.isNull());
  EXPECT_GT(wide.size().width(), 68);
  EXPECT_LT(wide.size().height(), narrow.size().height());
  EXPECT_TRUE(appClipboard.CreateImageOfPasteboardText(nullptr, 50).isNull());
  QMimeData empty;
  EXPECT_TRUE(appClipboard.CreateImageOfPasteboardText(&empty, 50).isNull());

  // RTF alone is read, in its own size: 40-point text is taller than the
  // same words in 10 points.
  QMimeData small, large;
  small.setData(QStringLiteral("text/rtf"), QByteArray("{\\rtf1\\fs20 Words}"));
  large.setData(QStringLiteral("text/rtf"), QByteArray("{\\rtf1\\fs80 Words}"));
  const CSImage smallImage = appClipboard.CreateImageOfPasteboardText(&small, 2000);
  const CSImage largeImage = appClipboard.CreateImageOfPasteboardText(&large, 2000);
  ASSERT_FALSE(smallImage.isNull());
  ASSERT_FALSE(largeImage.isNull());
  EXPECT_GT(largeImage.size().height(), 2.5 * smallImage.size().height());
}

// The records go on at once; the pictures are promised, and the PDF, drawn
// from the records, shows the elements as they were copied.
TEST_F(ClipboardServicesTest, ACopyPromisesPicturesOfWhatWasCopied) {
  DRElementRectangle* rect = addRect(QRectF(10, 10, 40, 20));
  rect->setFillKolor(MakeKolor(220, 20, 20));
  rect->setLineInfo(std::nullopt);
  select({0});
  // The page: the selection's extent, smoothing included.
  const QRectF area = CopyPictureArea(*canvas);
  vc.copy(nullptr);
  const auto* data = qobject_cast<const DRClipboardPromise*>(QApplication::clipboard()->mimeData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), (QStringList{g_elementsUti, QStringLiteral("application/pdf"),
                                          QStringLiteral("image/tiff"), QStringLiteral("image/png")}));

  // The drawing changes after the copy.
  rect->setFillKolor(MakeKolor(20, 20, 220));
  rect->setFrame(ConvertViewRect(QRectF(100, 100, 10, 10)));

  for (const QString& type : {QStringLiteral("image/tiff"), QStringLiteral("image/png")}) {
    const QImage image = DecodeImage(data->data(type));
    ASSERT_EQ(image.size(), QSize(40, 20)) << type.toStdString();
    EXPECT_EQ(image.pixel(20, 10), qRgb(220, 20, 20)) << type.toStdString();
  }
  PdfRenderer pdf;
  ASSERT_TRUE(pdf.loadData(data->data(QStringLiteral("application/pdf"))));
  EXPECT_EQ(pdf.pageSize(0), area.size());
  const QImage page = pdf.render(0, area.size().toSize());
  ASSERT_FALSE(page.isNull());
  const QColor middle = page.pixelColor((QPointF(30, 20) - area.topLeft()).toPoint());
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.blue(), 40);
}

// A copy of every kind in every way it draws: each promised picture is made
// (some on the pool's threads) and shows the elements, and the copy leaves
// the drawing as it was.
TEST_F(ClipboardServicesTest, ACopyOfEveryKindPromisesPicturesOfItsElements) {
  AddEveryKind(drawing.mutableElements(), QPointF(20, 20), 120);
  canvas->setSelection(elementPointers());
  canvas->selectionDidChange();
  const QByteArray before = copySelection()->data(g_elementsUti);
  ASSERT_FALSE(before.isEmpty());
  vc.copy(nullptr);
  const auto* data = qobject_cast<const DRClipboardPromise*>(QApplication::clipboard()->mimeData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data(g_elementsUti), before);
  for (const QString& type : {QStringLiteral("image/png"), QStringLiteral("image/tiff")}) {
    const QImage image = DecodeImage(data->data(type));
    ASSERT_FALSE(image.isNull()) << type.toStdString();
    EXPECT_GT(InkCount(image.convertToFormat(QImage::Format_ARGB32), image.rect(), Qt::transparent), 1000)
        << type.toStdString();
  }
  PdfRenderer pdf;
  ASSERT_TRUE(pdf.loadData(data->data(QStringLiteral("application/pdf"))));
  const QImage page = pdf.render(0, pdf.pageSize(0).toSize());
  ASSERT_FALSE(page.isNull());
  EXPECT_GT(InkCount(page, page.rect()), 1000);
  EXPECT_EQ(copySelection()->data(g_elementsUti), before);
}

// A copy is on the clipboard before the pictures its bitmaps show are
// encoded: with every pool thread busy, the copy still returns, "twdraw.images"
// is offered but not made, and the pool makes it afterwards from the
// pictures as they were at the copy, however the drawing changed since.
// A Copy takes the clipboard before it writes anything, already listing
// the types it then fills in: whoever asks from then on asks this copy.
TEST_F(ClipboardServicesTest, ACopyTakesTheClipboardWithItsTypesBeforeWritingThem) {
  addRect(QRectF(10, 10, 40, 20));
  addBitmap(QRectF(60, 10, 30, 20));
  auto text = std::make_unique<DRElementText>();
  text->setFrame(ConvertViewRect(QRectF(20, 60, 120, 0)));
  text->setText(QStringLiteral("Listed"));
  add(std::move(text));
  addBitmap(QRectF(150, 10, 8, 6));  // at its own size: a plain bitmap
  const struct {
    const char* name;
    std::vector<size_t> selected;
    QStringList types;
  } rows[] = {
      {"shapes and a picture",
       {0, 1},
       {g_elementsUti, QStringLiteral("application/pdf"), QStringLiteral("image/tiff"), QStringLiteral("image/png"),
        g_imagesUti}},
      {"one text",
       {2},
       {g_elementsUti, g_rtfType, g_plainStringType, QStringLiteral("application/pdf"), QStringLiteral("image/tiff"),
        QStringLiteral("image/png")}},
      {"a plain bitmap", {3}, {g_elementsUti, QStringLiteral("image/tiff"), QStringLiteral("image/png"), g_imagesUti}},
      {"a bitmap at another size",
       {1},
       {g_elementsUti, QStringLiteral("application/pdf"), QStringLiteral("image/tiff"), QStringLiteral("image/png"),
        g_imagesUti}},
  };
  QClipboard* clipboard = QApplication::clipboard();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    canvas->unselectAll(false);
    for (size_t position : row.selected) canvas->addToSelection(drawing.elements().at(position).get());
    canvas->selectionDidChange();
    QStringList listed;
    std::optional<QByteArray> recordsWhenTaken;
    const QMetaObject::Connection watch = QObject::connect(clipboard, &QClipboard::changed, [&](QClipboard::Mode mode) {
      if (mode != QClipboard::Clipboard || recordsWhenTaken) return;
      listed = clipboard->mimeData()->formats();
      recordsWhenTaken = clipboard->mimeData()->data(g_elementsUti);
    });
    vc.copy(nullptr);
    QObject::disconnect(watch);
    ASSERT_TRUE(recordsWhenTaken.has_value());
    EXPECT_TRUE(recordsWhenTaken->isEmpty());
    EXPECT_EQ(listed, row.types);
    const QMimeData* data = clipboard->mimeData();
    EXPECT_EQ(data->formats(), row.types);
    const std::optional<QStringList> records = DecodeClipboardRecords(data->data(g_elementsUti));
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), qsizetype(row.selected.size()));
  }
}

// A Copy that fails once it has taken the clipboard says so and leaves
// nothing of itself there; a Cut then removes nothing.
TEST_F(ClipboardServicesTest, ACopyThatFailsSaysSoAndACutThenRemovesNothing) {
  class Unrecordable : public DRElementRectangle {
   public:
    void archiveToXml(CSXmlEncoder& encoder) const override {
      (void)encoder;
      throw std::runtime_error("no room for the record");
    }
  };
  addRect(QRectF(10, 10, 40, 20));
  add(Shape<Unrecordable>(QRectF(60, 10, 40, 20)));
  QClipboard* clipboard = QApplication::clipboard();
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "copy");
    canvas->setSelection(elementPointers());
    canvas->selectionDidChange();
    auto* before = new QMimeData;
    before->setText(QStringLiteral("copied before"));
    clipboard->setMimeData(before);
    CSRecordingAlertPresenter::shared().clear();
    {
      const LogCapture log;
      if (cut)
        vc.cut(nullptr);
      else
        vc.copy(nullptr);
      EXPECT_TRUE(log.text().contains(QStringLiteral("no room for the record"))) << log.text().toStdString();
    }
    const auto alerts = CSRecordingAlertPresenter::shared().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Copy failed"));
    const QMimeData* data = clipboard->mimeData();
    EXPECT_TRUE(!data || data->formats().isEmpty());
    EXPECT_EQ(drawing.elements().size(), 2u);
  }
  CSRecordingAlertPresenter::shared().clear();
}

TEST_F(ClipboardServicesTest, ACopyIsOnTheClipboardBeforeItsPicturesAreEncoded) {
  const GlobalPoolThreads threads(2);
  addRect(QRectF(10, 10, 40, 20));
  addBitmap(QRectF(60, 10, 30, 20));
  addBitmap(QRectF(100, 10, 30, 20));
  canvas->setSelection(elementPointers());
  canvas->selectionDidChange();
  const QByteArray expected = copySelection()->data(g_imagesUti);
  ASSERT_EQ(DecodeClipboardImages(expected).size(), 2);

  // Every pool thread waits until the copy is made.
  std::atomic<bool> release{false};
  std::atomic<int> busy{0};
  for (int i = 0; i < 2; ++i) {
    QThreadPool::globalInstance()->start([&] {
      ++busy;
      while (!release) std::this_thread::yield();
    });
  }
  while (busy < 2) std::this_thread::yield();
  auto releasePool = qScopeGuard([&] {
    release = true;
    QThreadPool::globalInstance()->waitForDone();
  });
  vc.copy(nullptr);
  const auto* data = qobject_cast<const DRClipboardPromise*>(QApplication::clipboard()->mimeData());
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->formats().contains(g_imagesUti));
  EXPECT_FALSE(data->isMade(g_imagesUti));

  // The pictures change and the bitmaps go.
  for (DRElementBitmap* bitmap : bitmaps()) {
    QImage other(8, 6, QImage::Format_ARGB32_Premultiplied);
    other.fill(qRgba(10, 200, 40, 255));
    bitmap->painting()->setImage(CSImage::initWithCGImage(other, QSizeF(0, 0)));
  }
  canvas->setSelection({});
  drawing.mutableElements().erase(drawing.mutableElements().begin() + 1, drawing.mutableElements().end());
  releasePool.dismiss();
  release = true;
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(data->isMade(g_imagesUti));
  EXPECT_EQ(data->data(g_imagesUti), expected);
}

// A copy's PDF is made on the pool's threads from the copy on, with nobody
// asking, and is the page the thread that asks drew before; over a
// background that is a PDF page, whose renderer is for one thread at a
// time, it waits to be asked.
TEST_F(ClipboardServicesTest, ACopysPdfIsMadeOnThePoolUnlessItsBackgroundIsAPdfPage) {
  AddEveryKind(drawing.mutableElements(), QPointF(20, 20), 120);
  const CSImage pixels = CSImage::initWithCGImage(PatternImage(60, 40, 9), QSizeF(0, 0));
  const QByteArray pdfPage = PdfPageData(QSizeF(60, 40), [](QPainter& painter) {
    painter.fillRect(QRectF(0, 0, 60, 40), QColor(30, 160, 60));
    return true;
  });
  const CSImage page = CSImage::initWithData(pdfPage);
  ASSERT_FALSE(page.isNull());
  ASSERT_FALSE(page.representations().front().hasPixels());
  drawing.setBackgroundLocation(ConvertViewRect(QRectF(40, 40, 300, 200)));
  drawing.setBackgroundOpacity(0.5);
  const struct {
    const char* name;
    CSImage background;
    bool onThePool;
  } cases[] = {{"no background", CSImage(), true}, {"pixels", pixels, true}, {"a PDF page", page, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drawing.setBackgroundImage(c.background);
    canvas->setSelection(elementPointers());
    canvas->selectionDidChange();
    const QRectF area = CopyPictureArea(*canvas);
    vc.copy(nullptr);
    const auto* data = qobject_cast<const DRClipboardPromise*>(QApplication::clipboard()->mimeData());
    ASSERT_NE(data, nullptr);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(data->isMade(QStringLiteral("application/pdf")), c.onThePool);
    const QByteArray asked =
        PdfOfCopiedRecords(data->data(g_elementsUti), data->data(g_imagesUti), area, CopyBackgroundOf(drawing));
    // A pool thread whose font engines drew text before may give the glyph
    // outlines of a text along a path a few thousandths of a pixel apart
    // from this thread's: edge pixels a few levels apart, nothing more.
    EXPECT_TRUE(ImagesMatch(PdfPage(data->data(QStringLiteral("application/pdf")), area.size()),
                            PdfPage(asked, area.size()), 16, QStringLiteral("pool-pdf-%1").arg(c.name)));
    EXPECT_TRUE(data->isMade(QStringLiteral("application/pdf")));
  }
}

// A copy's PDF drawn on another thread while the window goes on: the
// selection changes, the copied elements change colour (registered, or
// held and registered), the tool settings change, painting edits are
// posted and the canvas draws its texts. Nothing the thread reaches is the
// window's (the thread sanitizer runs this), and the page is the one the
// window's thread drew at the copy.
TEST_F(ClipboardServicesTest, ACopysPdfDrawnOnAnotherThreadWhileTheWindowEditsIsTheSame) {
  services.canvas = canvas;
  AddEveryKind(drawing.mutableElements(), QPointF(20, 20), 120);
  drawing.setBackgroundImage(CSImage::initWithCGImage(PatternImage(60, 40, 9), QSizeF(0, 0)));
  drawing.setBackgroundLocation(ConvertViewRect(QRectF(40, 40, 300, 200)));
  canvas->setSelection(elementPointers());
  canvas->selectionDidChange();
  const QRectF area = CopyPictureArea(*canvas);
  // A copy into plain data makes its PDF at once, on this thread.
  const auto copied = copySelection();
  const QByteArray records = copied->data(g_elementsUti), images = copied->data(g_imagesUti);
  ASSERT_FALSE(images.isEmpty());
  const QImage expected = PdfPage(copied->data(QStringLiteral("application/pdf")), area.size());
  ASSERT_GT(InkCount(expected, expected.rect()), 1000);

  constexpr int kRounds = 3;
  std::atomic<int> drawn{0};
  std::vector<QByteArray> made(kRounds);
  std::thread drawer([&, background = CopyBackgroundOf(drawing)] {
    for (QByteArray& pdf : made) {
      pdf = PdfOfCopiedRecords(records, images, area, background);
      ++drawn;
    }
  });
  const std::vector<DRElement*> all = elementPointers();
  std::vector<DRElementClosed*> closed;
  for (DRElement* element : all) {
    if (auto* shape = dynamic_cast<DRElementClosed*>(element)) closed.push_back(shape);
  }
  const std::shared_ptr<DRPainting> painting = bitmaps().front()->painting();
  DRSettings& tools = DRSettings::sharedInstance();
  const MeasureUnit tolerance = tools.polygonTolerance();
  QImage window(QSize(600, 600), QImage::Format_ARGB32_Premultiplied);
  int round = 0;
  do {
    ++round;
    canvas->setSelection(round % 2 ? std::vector<DRElement*>{all.front()} : all);
    {
      std::optional<ColorRegisterSuppression> held;
      if (round % 3 == 0) held.emplace();
      for (DRElementClosed* shape : closed) shape->setFillColor(MakeKolor(round % 256, 90, 200 - round % 100));
      if (held) held->registerHeld();
    }
    tools.setFillKolor(MakeKolor(round % 256, 0, 0));
    tools.lineInfo().setWidth(kMeasurePerPoint * (1 + round % 5));
    tools.textInfo().setTextKolor(MakeKolor(0, round % 256, 0));
    tools.textInfo().setFont(DefaultUserFontOfSize(8 + round % 9));
    tools.setArrowOnEnd(round % 2 == 0);
    tools.setRegularPolyVertexCount(3 + round % 7);
    tools.setCornerRadius(kMeasurePerPoint * (round % 11));
    tools.setConstrain(round % 2 == 1);
    tools.setPolygonTolerance(kMeasurePerPoint * (round % 400));
    NotificationCenter::defaultCenter().post(g_bitmapChangeNotification, painting.get(),
                                             {{"window", QVariant::fromValue<QObject*>(&harness)}});
    window.fill(Qt::white);
    {
      QPainter painter(&window);
      GraphicsContextScope context(&painter);
      canvas->drawRect(QRectF(0, 0, 600, 600), true);
    }
    QCoreApplication::processEvents();
  } while (drawn < kRounds);
  drawer.join();
  tools.setPolygonTolerance(tolerance);
  for (const QByteArray& pdf : made)
    EXPECT_TRUE(ImagesMatch(PdfPage(pdf, area.size()), expected, 0, QStringLiteral("pdf-beside-the-window")));
}

// More elements than are drawn in full: the picture is smaller than one
// pixel a point and the PDF is that picture on a page of the selection's
// size.
TEST_F(ClipboardServicesTest, ManyElementsArePicturedSmaller) {
  // Drawn in full however slowly the machine runs: past its time limit the
  // picture's edges would lie on the coarse cells of its sketch.
  DRDrawing::setPreviewTimeLimit(0);
  const auto limit = qScopeGuard([] { DRDrawing::setPreviewTimeLimit(kPreviewTimeLimit); });
  const int columns = 150;
  for (int i = 0; i <= int(kMaxFullyDrawnCopyElements); ++i) {
    DRElementRectangle* rect = addRect(QRectF(10 + (i % columns) * 12, 10 + (i / columns) * 12, 8, 8));
    rect->setFillKolor(MakeKolor(0, 120, 0));
  }
  canvas->setSelection(elementPointers());
  canvas->selectionDidChange();
  vc.copy(nullptr);
  const auto* data = qobject_cast<const DRClipboardPromise*>(QApplication::clipboard()->mimeData());
  ASSERT_NE(data, nullptr);
  const QSizeF area(150 * 12 - 4, ((int(kMaxFullyDrawnCopyElements) / columns) + 1) * 12 - 4);
  const double scale = kMinCopyPictureSide / area.width();
  const QImage image = DecodeImage(data->data(QStringLiteral("image/png")));
  ASSERT_FALSE(image.isNull());
  EXPECT_NEAR(image.width(), area.width() * scale, 2);
  EXPECT_NEAR(image.height(), area.height() * scale, 2);
  PdfRenderer pdf;
  ASSERT_TRUE(pdf.loadData(data->data(QStringLiteral("application/pdf"))));
  EXPECT_NEAR(pdf.pageSize(0).width(), area.width(), 3);
  EXPECT_NEAR(pdf.pageSize(0).height(), area.height(), 3);
}
