/*
 * Tests the drawing model end to end: its defaults and notifications, finding paintings by GUID,
 * which elements PaintDrawing draws in each mode, the images, previews and PDF it renders, how it
 * saves and reports failed saves, what changes after a save or a revert, the print options text,
 * and how CutsByWork splits a span. Each DrawingTest builds a fresh DRDrawing wired to a
 * FakeCanvasHost and a FakeDocumentHost. FakeModelServices supplies the clock, the preferences and
 * the SVG reader and writer, so each test can set them before the call it checks. Elements go in
 * through Add: the drawing owns them and the test keeps a raw pointer.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPdfDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>

#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementText.h"
#include "model/DrawingPainter.h"
#include "model/ElementBuilders.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeDocumentHost.h"
#include "model/FakeModelServices.h"
#include "model/GraphicHelpers.h"
#include "platform/AtomicSwap.h"
#include "platform/HeifCodec.h"
#include "platform/NotificationCenter.h"
#include "support/CSAlertPresenter.h"
#include "testkit/ImageCompare.h"
#include "testkit/TestFiles.h"

namespace {

// Fill colours used throughout; later tests read red and blue pixels where these are drawn, and
// kolorAtPoint must hand the same values back.
constexpr Kolor kRed = 0x640000FF;
constexpr Kolor kBlue = 0x64FF0000;

// Builds a rectangle from view points with its original size set to its frame's size and no line.
// With no stroke spilling past the edge, the ink covers exactly the given rectangle, so trimmed
// images come out at its width and height.
std::unique_ptr<DRElementRectangle> FilledRect(const QRectF& points, Kolor fill) {
  auto rect = std::make_unique<DRElementRectangle>();
  rect->setFrame(ConvertViewRect(points));
  rect->setOriginalSize(CSPoint{rect->frame().width, rect->frame().height});
  rect->setFillKolor(fill);
  rect->setLineInfo(std::nullopt);
  return rect;
}

// A picture whose every pixel differs from its neighbours, so that any
// scaling or shift shows.
QImage PatternImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  // Each channel steps by a different factor modulo 256, all opaque; for example pixel (1, 2) is
  // (37, 106, 87).
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(x * 37 % 256, y * 53 % 256, (x + y) * 29 % 256, 255));
  return image;
}

// Wraps the pattern in a CSImage and makes a DRPainting of it, which carries the GUID the lookup
// tests search by.
std::shared_ptr<DRPainting> PatternPainting(int width, int height) {
  return DRPainting::paintingFromImage(CSImage::initWithCGImage(PatternImage(width, height), QSizeF(0, 0)));
}

std::unique_ptr<DRElementBitmap> BitmapOf(const std::shared_ptr<DRPainting>& painting) {
  return std::make_unique<DRElementBitmap>(painting);
}

// A group of one member; nesting GroupOf twice puts the element two groups deep.
std::unique_ptr<DRElementGroup> GroupOf(std::unique_ptr<DRElement> element) {
  DRElementList members;
  members.push_back(std::move(element));
  return std::make_unique<DRElementGroup>(std::move(members));
}

QImage ReadImage(const QString& path) {
  QImageReader reader(path);
  // Converting to ARGB32 makes the file's pixels comparable with pictures built in that format, as
  // the exact equality check on a saved plain bitmap needs.
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// An element that counts its drawing, for the painter's skip rules.
class CountingElement : public TestElement {
 public:
  // Counts each drawInRect before drawing as usual, and answers alwaysRedraw from its flag, so a
  // paint test can tell from the counts which elements the painter skipped.
  explicit CountingElement(int32_t type = kElementRectangle) : TestElement(type) {}
  void drawInRect(const QRectF& rect, DRElementHostingView* view) override {
    ++draws;
    TestElement::drawInRect(rect, view);
  }
  bool alwaysRedraw() const override { return always; }
  int draws = 0;
  bool always = false;
};

// Counts its draws but draws nothing; the paint tests set it to ignore its text so they can see
// where hidden texts are left out.
class CountingText : public DRElementText {
 public:
  void drawInRect(const QRectF& rect, DRElementHostingView* view) override {
    ++draws;
    (void)rect, (void)view;
  }
  int draws = 0;
};

class DrawingTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so no test runs without a usable temporary folder.
  // The canvas gets the drawing before the drawing gets its host.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    drawing = std::make_unique<DRDrawing>();
    canvas.drawing = drawing.get();
    drawing->setDocumentHost(&host);
  }

  QString PathOf(const QString& name) const { return dir.filePath(name); }

  // The drawing's list takes ownership; the returned pointer stays good only while the element
  // stays in the list, so clearing the list invalidates it.
  template <typename T>
  T* Add(std::unique_ptr<T> element) {
    T* raw = element.get();
    drawing->mutableElements().push_back(std::move(element));
    return raw;
  }

  SettingsScope settings;
  FakeModelServices services;
  QTemporaryDir dir;
  FakeCanvasHost canvas;
  // Members are built in declaration order, so the canvas exists when the host is given its
  // address.
  FakeDocumentHost host{&canvas};
  // Declared last and so destroyed first, while the host and the canvas it may notify still exist.
  std::unique_ptr<DRDrawing> drawing;
};

// ---- Life ------------------------------------------------------------------------

TEST_F(DrawingTest, NewDrawingTakesSharedPrintInfoWithHalfInchMarginsAndTheClock) {
  // The clock is set before the drawing is built, so its autosave and last-edit times take this
  // value; 36 points is half an inch at 72 points an inch.
  services.now = 4321.5;
  DRDrawing fresh;
  CSPrintInfo expected = CSPrintInfo::sharedPrintInfo();
  expected.setAllMargins(36);
  EXPECT_EQ(fresh.printInfo(), expected);
  EXPECT_EQ(fresh.autosaveTime(), 4321.5);
  EXPECT_EQ(fresh.lastEditTime(), 4321.5);
  EXPECT_FALSE(fresh.guid().isEmpty());
  EXPECT_NE(fresh.guid(), drawing->guid());
  EXPECT_EQ(fresh.saveCompression(), -1.0);
  EXPECT_EQ(fresh.backgroundOpacity(), 1.0);
  EXPECT_TRUE(fresh.createPreview());
}

TEST_F(DrawingTest, NormalizeWithQuitPostsSavingWithTheWindow) {
  std::vector<void*> savingObjects;
  // The observer is keyed by this test and its lambda holds a reference to a local vector, so it
  // has to be removed before the test returns.
  NotificationCenter::defaultCenter().addObserver(this, g_savingNotification, nullptr,
                                                  [&](const CSNotification& n) { savingObjects.push_back(n.object); });
  // A normalize without quit posts no saving notification; with quit it posts one whose object is
  // the host's window.
  NotificationCenter::defaultCenter().post(g_normalizeNotification, nullptr, {{QStringLiteral("quit"), false}});
  EXPECT_TRUE(savingObjects.empty());
  NotificationCenter::defaultCenter().post(g_normalizeNotification, nullptr, {{QStringLiteral("quit"), true}});
  ASSERT_EQ(savingObjects.size(), 1u);
  EXPECT_EQ(savingObjects[0], host.windowObject);
  NotificationCenter::defaultCenter().removeObserver(this);
}

// prepareToClose posts a single closing notification carrying the drawing, drops the document host
// and the window controller, and stops listening for normalize. Destroying a closed drawing posts
// nothing more, while destroying one that was never closed posts the second closing.
TEST_F(DrawingTest, CloseStopsObservingAndForgetsTheWindowAndIsPostedOnce) {
  int closings = 0;
  int savings = 0;
  void* closed = nullptr;
  NotificationCenter::defaultCenter().addObserver(this, g_closingNotification, nullptr, [&](const CSNotification& n) {
    ++closings;
    closed = n.object;
  });
  NotificationCenter::defaultCenter().addObserver(this, g_savingNotification, nullptr,
                                                  [&](const CSNotification&) { ++savings; });
  DRDrawing* raw = drawing.get();
  drawing->prepareToClose();
  EXPECT_EQ(closings, 1);
  EXPECT_EQ(closed, raw);
  EXPECT_EQ(drawing->documentHost(), nullptr);
  EXPECT_EQ(drawing->windowController(), nullptr);
  NotificationCenter::defaultCenter().post(g_normalizeNotification, nullptr, {{QStringLiteral("quit"), true}});
  EXPECT_EQ(savings, 0);
  drawing.reset();
  EXPECT_EQ(closings, 1);

  // A drawing freed without being closed is closed on the way out.
  auto other = std::make_unique<DRDrawing>();
  other.reset();
  EXPECT_EQ(closings, 2);
  NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(DrawingTest, DirtyAndBackupsFollowTheirSources) {
  // isDirty is true when either the painting flag or the general flag is set. makeBackups reads
  // the keep-backups preference each time it is asked.
  EXPECT_FALSE(drawing->isDirty());
  drawing->setPaintingDirty(true);
  EXPECT_TRUE(drawing->isDirty());
  drawing->setPaintingDirty(false);
  drawing->setDirty(true);
  EXPECT_TRUE(drawing->isDirty());

  services.keepBackupsPreference = false;
  EXPECT_FALSE(drawing->makeBackups());
  services.keepBackupsPreference = true;
  EXPECT_TRUE(drawing->makeBackups());
}

// ---- Content ---------------------------------------------------------------------

TEST_F(DrawingTest, EmptyDrawingHasZeroFrameAndFrameIsUnionOfTopLevelFrames) {
  // The frame is the union: (10, 20, 30, 40) and (100, 5, 10, 10) span x from 10 to 110 and y from
  // 5 to 60, giving (10, 5, 100, 55).
  EXPECT_EQ(drawing->frame(), CSRect{});
  Add(FilledRect(QRectF(10, 20, 30, 40), kRed));
  Add(FilledRect(QRectF(100, 5, 10, 10), kBlue));
  EXPECT_EQ(drawing->frame(), ConvertViewRect(QRectF(10, 5, 100, 55)));
}

TEST_F(DrawingTest, PaintingForGuidSearchesNestedGroupsAndPrefersNewPaintings) {
  auto deep = PatternPainting(4, 3);
  ASSERT_TRUE(deep);
  Add(FilledRect(QRectF(0, 0, 5, 5), kRed));
  // The painting is two groups deep, between two rectangles, so the search has to go into nested
  // groups.
  Add(GroupOf(GroupOf(BitmapOf(deep))));
  Add(FilledRect(QRectF(0, 0, 5, 5), kBlue));

  EXPECT_EQ(drawing->paintingForGuid(deep->guid()), deep);
  EXPECT_EQ(drawing->paintingForGuid(QStringLiteral("no such guid")), nullptr);

  // A copy keeps the GUID; once a copy waits in newPaintings it is returned ahead of the painting
  // in the elements.
  auto waiting = deep->copy();
  drawing->newPaintings().insert(deep->guid(), waiting);
  EXPECT_EQ(drawing->paintingForGuid(deep->guid()), waiting);
}

TEST_F(DrawingTest, PaintingInElementsTakesTheFrontmostOfTwoWithOneGuid) {
  auto back = PatternPainting(2, 2);
  auto front = back->copy();  // same GUID
  DRElementList elements;
  elements.push_back(BitmapOf(back));
  elements.push_back(GroupOf(BitmapOf(front)));
  // The group comes later in the list, so it stands in front, and its painting wins over the
  // earlier one with the same GUID.
  EXPECT_EQ(DRDrawing::paintingInElements(elements, back->guid()), front);
}

// The map a paste looks paintings up in answers each GUID as
// paintingForGuid() does: the front one of a GUID, groups searched, and a
// painting waiting in newPaintings before any; gathered when first asked,
// and what records read into the drawing find while it is current.
TEST_F(DrawingTest, PaintingsByGuidAnswerAsPaintingForGuid) {
  auto back = PatternPainting(2, 2);
  auto front = back->copy();  // same GUID
  auto deep = PatternPainting(4, 3);
  auto other = PatternPainting(3, 3);
  ASSERT_TRUE(back && deep && other);
  Add(BitmapOf(back));
  // The map is built before most elements are added, yet it answers for them, because it gathers
  // on the first find.
  DRPaintingsByGuid paintings(drawing.get());
  DRElementList members;
  members.push_back(GroupOf(BitmapOf(deep)));
  members.push_back(BitmapOf(front));
  Add(std::make_unique<DRElementGroup>(std::move(members)));
  Add(FilledRect(QRectF(0, 0, 5, 5), kBlue));
  Add(BitmapOf(other));
  auto waiting = other->copy();
  drawing->newPaintings().insert(other->guid(), waiting);

  // Gathered at the first question, after the elements were added.
  for (const QString& guid : {back->guid(), deep->guid(), other->guid(), QStringLiteral("no such guid")})
    EXPECT_EQ(paintings.find(guid), drawing->paintingForGuid(guid)) << guid.toStdString();
  EXPECT_EQ(paintings.find(back->guid()), front);
  EXPECT_EQ(paintings.find(other->guid()), waiting);
  // A map made without a drawing finds nothing.
  EXPECT_EQ(DRPaintingsByGuid(nullptr).find(back->guid()), nullptr);

  // A package record of a bitmap names its painting by GUID. A painting
  // added after the map was gathered is found by the drawing's walk, and
  // not while the map is current.
  auto named = BitmapOf(PatternPainting(5, 2));
  // With saving set, the archived record names its painting by GUID instead of holding it, so
  // decoding has to look the painting up.
  named->setSaving(true);
  CSXmlEncoder encoder;
  encoder.openTag(QStringLiteral("element"));
  named->archiveToXml(encoder);
  encoder.closeTag(QStringLiteral("element"));
  const QString record = encoder.xml();
  // Decodes the record into the drawing and returns the size of the painting it found. Minus one
  // in each dimension means the record did not decode to a bitmap; an empty size means a bitmap
  // without a painting.
  auto shownSize = [&] {
    std::unique_ptr<CSXmlDecoder> decoder = CSXmlDecoder::createWithString(record);
    if (!decoder || !decoder->getNextTag()) return QSizeF(-1, -1);
    std::unique_ptr<DRElement> element = DRElement::elementWithXml(*decoder, drawing.get());
    const auto* bitmap = dynamic_cast<const DRElementBitmap*>(element.get());
    if (!bitmap) return QSizeF(-1, -1);
    return bitmap->painting() ? bitmap->painting()->originalSize() : QSizeF();
  };
  // The painting enters the drawing only now, after the map was gathered, so the map never learns
  // of it.
  Add(BitmapOf(named->painting()));
  EXPECT_EQ(shownSize(), QSizeF(5, 2));
  {
    // While this scope lasts the map is current and decoding asks it; the painting is missing from
    // the map, so the bitmap comes back without one.
    const DRPaintingsByGuid::Scope scope(&paintings);
    EXPECT_EQ(DRPaintingsByGuid::current(), &paintings);
    EXPECT_EQ(shownSize(), QSizeF());
    // Another drawing's map is not asked.
    DRDrawing another;
    DRPaintingsByGuid anothers(&another);
    // The inner scope makes another drawing's map current; a map of another drawing is passed over
    // and the drawing's own walk finds the painting.
    const DRPaintingsByGuid::Scope inner(&anothers);
    EXPECT_EQ(shownSize(), QSizeF(5, 2));
  }
  // Leaving both scopes undoes them in turn, so no map is current afterwards.
  EXPECT_EQ(DRPaintingsByGuid::current(), nullptr);
}

// ---- Painting --------------------------------------------------------------------

struct PaintCounts {
  CountingElement* inside;
  CountingElement* outside;
  CountingElement* always;
  CountingElement* typing;
  CountingText* ignored;
};

class PaintTest : public DrawingTest {
 protected:
  // Adds, in drawing order, one element inside a 100 point square, one far outside it, one far
  // outside that always redraws, a small one inside that the tests mark as being typed in, and a
  // text inside set to ignore its text.
  PaintCounts Populate() {
    PaintCounts counts{};
    auto make = [&](QRectF frame) {
      auto element = std::make_unique<CountingElement>();
      element->setFrame(ConvertViewRect(frame));
      return Add(std::move(element));
    };
    counts.inside = make(QRectF(10, 10, 20, 20));
    counts.outside = make(QRectF(500, 500, 20, 20));
    counts.always = make(QRectF(600, 600, 20, 20));
    counts.always->always = true;
    counts.typing = make(QRectF(12, 12, 5, 5));
    auto text = std::make_unique<CountingText>();
    text->setFrame(ConvertViewRect(QRectF(15, 15, 10, 10)));
    text->setIgnoreText(true);
    counts.ignored = Add(std::move(text));
    return counts;
  }

  void Paint(DRPaintMode mode, const QRectF& area) {
    // The image is only a target for the painter; the tests read the counters, not the pixels. The
    // canvas serves as both host arguments of PaintDrawing.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    GraphicsContextScope scope(&painter);
    PaintDrawing(*drawing, area, mode, &canvas, &canvas);
  }
};

TEST_F(PaintTest, ScreenSkipsTypingAndCulledElementsButNotAlwaysRedrawn) {
  PaintCounts c = Populate();
  // On screen the element named as typing is skipped, the far one is culled, and the always-redraw
  // one is drawn even though it lies outside the area.
  canvas.typing = c.typing;
  Paint(DRPaintMode::Screen, QRectF(0, 0, 100, 100));
  EXPECT_EQ(c.inside->draws, 1);
  EXPECT_EQ(c.outside->draws, 0);
  EXPECT_EQ(c.always->draws, 1);
  EXPECT_EQ(c.typing->draws, 0);
  EXPECT_EQ(c.ignored->draws, 1);  // hidden texts show on the screen
}

TEST_F(PaintTest, CullingCountsTheCasingMargin) {
  PaintCounts c = Populate();
  // 5 points right of the element's far edge: inside the casing margin.
  Paint(DRPaintMode::Screen, QRectF(35, 10, 5, 5));
  EXPECT_EQ(c.inside->draws, 1);
  // Starting one point past the margin, the element is culled and its count stays at one.
  Paint(DRPaintMode::Screen, QRectF(30 + kCullingMargin + 1, 10, 5, 5));
  EXPECT_EQ(c.inside->draws, 1);
}

TEST_F(PaintTest, ClipDrawsOnlySelectedElementsAndNoHiddenTexts) {
  PaintCounts c = Populate();
  // In Clip mode only selected elements draw; the always-redraw element is drawn here because it
  // is selected, and the hidden text is left out even though it is selected.
  canvas.selected = {c.outside, c.ignored, c.always};
  Paint(DRPaintMode::Clip, QRectF(0, 0, 1000, 1000));
  EXPECT_EQ(c.inside->draws, 0);
  EXPECT_EQ(c.outside->draws, 1);
  EXPECT_EQ(c.always->draws, 1);
  EXPECT_EQ(c.ignored->draws, 0);
}

TEST_F(PaintTest, PrintLeavesOutHiddenTextsAndTheElementBeingMade) {
  PaintCounts c = Populate();
  // A local element that the canvas reports as the one being made; it is drawn on the screen but
  // not in print.
  CountingElement making;
  making.setFrame(ConvertViewRect(QRectF(20, 20, 5, 5)));
  canvas.making = &making;
  canvas.typing = c.typing;
  Paint(DRPaintMode::Print, QRectF(0, 0, 100, 100));
  EXPECT_EQ(c.inside->draws, 1);
  EXPECT_EQ(c.typing->draws, 1);  // the print view has no typing
  EXPECT_EQ(c.ignored->draws, 0);
  EXPECT_EQ(c.always->draws, 0);  // printing culls by what reaches paper
  EXPECT_EQ(making.draws, 0);

  Paint(DRPaintMode::Screen, QRectF(0, 0, 100, 100));
  EXPECT_EQ(making.draws, 1);
}

TEST_F(PaintTest, BackgroundImageIsDrawnAtItsPlaceAndOpacity) {
  // A 4 by 4 blue picture stretched over (10, 20, 30, 40) at half opacity; ink bounds equal that
  // place, and half of the blue over a white ground gives about 127 in red and green.
  QImage blue(4, 4, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 255));
  drawing->setBackgroundImage(CSImage::initWithCGImage(blue, QSizeF(0, 0)));
  drawing->setBackgroundLocation(ConvertViewRect(QRectF(10, 20, 30, 40)));
  drawing->setBackgroundOpacity(0.5);
  const QImage image = RenderImage(QSize(60, 70), [&](QPainter& painter) {
    GraphicsContextScope scope(&painter);
    PaintDrawing(*drawing, QRectF(0, 0, 60, 70), DRPaintMode::Screen, &canvas, &canvas);
  });
  EXPECT_EQ(InkBounds(image), QRect(10, 20, 30, 40));
  EXPECT_TRUE(ColorNear(image.pixel(25, 40), QColor(127, 127, 255), 3));
}

// ---- Rendering -------------------------------------------------------------------

TEST_F(DrawingTest, DrawingImageIsTrimmedOrFromTheOriginAndLeavesTheCanvasAsItWas) {
  Add(FilledRect(QRectF(10, 20, 30, 15), kRed));
  // A zoom and origin are set so the test can check afterwards that rendering an image left them
  // alone.
  canvas.zoom = 2.0;
  canvas.origin = QPointF(40, 50);

  const CSImage trimmed = drawing->createDrawingImage(false);
  ASSERT_FALSE(trimmed.isNull());
  // Trimmed, the image is just the 30 by 15 rectangle.
  EXPECT_EQ(trimmed.size(), QSizeF(30, 15));

  const CSImage whole = drawing->createDrawingImage(true);
  ASSERT_FALSE(whole.isNull());
  // From the origin, the image reaches the rectangle's far corner at (40, 35); pixel (5, 5) lies
  // above and left of it and stays clear.
  EXPECT_EQ(whole.size(), QSizeF(40, 35));
  const QImage pixels = whole.renderedBitmap(QSize(40, 35));
  EXPECT_EQ(qAlpha(pixels.pixel(5, 5)), 0);
  EXPECT_TRUE(ColorNear(pixels.pixel(20, 25), QColor(255, 0, 0)));

  // No zoom or origin was set on the canvas, and casings and draw-to-image were each switched on
  // and back off once per image, making two pairs for the two images.
  EXPECT_TRUE(canvas.zoomsSet.empty());
  EXPECT_TRUE(canvas.originsSet.empty());
  EXPECT_EQ(canvas.zoom, 2.0);
  EXPECT_EQ(canvas.suppressCasingsCalls, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(canvas.drawToImageCalls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(DrawingTest, DrawingImageWhileCopyingShowsOnlyTheSelection) {
  Add(FilledRect(QRectF(0, 0, 10, 10), kBlue));
  auto* red = Add(FilledRect(QRectF(50, 50, 8, 6), kRed));
  // While copying to the clipboard only the selection is drawn, so the image shrinks to the 8 by 6
  // red rectangle and the blue one is left out.
  canvas.toClip = true;
  canvas.selected = {red};
  const CSImage image = drawing->createDrawingImage(false);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSizeF(8, 6));
  EXPECT_TRUE(ColorNear(image.renderedBitmap(QSize(8, 6)).pixel(4, 3), QColor(255, 0, 0)));
}

// The picture Copy makes of a rotated selection holds all of it: the
// rotated corners, the line and its antialiasing. Its ink adds up to that
// of the same selection rendered with room to spare.
TEST_F(DrawingTest, DrawingImageOfARotatedSelectionIsWhole) {
  // Adds up alpha over every pixel, a measure of ink that does not depend on where the ink lies.
  auto alphaSum = [](const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
  };
  // Places a closed shape at a fractional origin so its edges fall between pixels. A negative line
  // width gives it no line at all; otherwise the line width is converted with kMeasurePerPoint and
  // drawn in blue.
  auto closed = [](std::unique_ptr<DRElementClosed> shape, QSizeF size, double lineWidth) {
    shape->setFrame(ConvertViewRect(QRectF(QPointF(30.3, 40.6), size)));
    shape->setOriginalSize(CSPoint{shape->frame().width, shape->frame().height});
    shape->setFillKolor(kRed);
    if (lineWidth >= 0) {
      DRLineInfo line;
      line.setWidth(MeasureUnit(lineWidth * kMeasurePerPoint));
      line.setKolor(kBlue);
      shape->setLineInfo(line);
    } else {
      shape->setLineInfo(std::nullopt);
    }
    return std::unique_ptr<DRElement>(std::move(shape));
  };
  const struct {
    const char* name;
    double degrees;
    std::function<std::unique_ptr<DRElement>()> make;
  } cases[] = {
      {"rectangle, thick line", 30,
       [&] {
         return closed(std::make_unique<DRElementRectangle>(), {50, 20}, 6);
       }},
      {"square, thin line", 45,
       [&] {
         return closed(std::make_unique<DRElementRectangle>(), {30, 30}, 1);
       }},
      {"square, no line", 45,
       [&] {
         return closed(std::make_unique<DRElementRectangle>(), {30, 30}, -1);
       }},
      {"ellipse", 60,
       [&] {
         return closed(std::make_unique<DRElementEllipse>(), {50, 20}, 4);
       }},
      {"bitmap", 45,
       [&] {
         auto bitmap = BitmapOf(PatternPainting(30, 30));
         bitmap->setFrame(ConvertViewRect(QRectF(30.3, 40.6, 30, 30)));
         return std::unique_ptr<DRElement>(std::move(bitmap));
       }},
      {"group", 40,
       [&] {
         std::unique_ptr<DRElement> member = closed(std::make_unique<DRElementRectangle>(), {40, 25}, 8);
         auto group = GroupOf(std::move(member));
         return std::unique_ptr<DRElement>(std::move(group));
       }},
      {"text", 30,
       [&] {
         auto text = std::make_unique<DRElementText>();
         text->setText(QStringLiteral("Turned words"));
         DRTextInfo info;
         info.setTextKolor(kRed);
         info.setBackKolor(kBlue);
         text->setTextInfo(info);
         text->setFrame(ConvertViewRect(QRectF(30.3, 40.6, 120, 30)));
         return std::unique_ptr<DRElement>(std::move(text));
       }},
  };
  canvas.toClip = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing destroys the previous case's element, so the selection is reset to the new one
    // below.
    drawing->mutableElements().clear();
    std::unique_ptr<DRElement> shape = c.make();
    // Degrees are converted with kMeasurePerPoint, as other measures are.
    shape->setRotation(int64_t(c.degrees * kMeasurePerPoint));
    DRElement* element = Add(std::move(shape));
    canvas.selected = {element};

    const CSImage image = drawing->createDrawingImage(false);
    ASSERT_FALSE(image.isNull());
    const QImage copied = image.renderedBitmap(image.size().toSize());
    // The same selection rendered one pixel a point over a 200 point square starting 40 points
    // before the origin, with room on every side; the copy must hold the same ink to within one
    // part in ten thousand.
    const QImage roomy =
        RenderDrawing(*drawing, QRectF(-40, -40, 200, 200), QSize(200, 200), DRPaintMode::Clip, &canvas, &canvas);
    ASSERT_FALSE(roomy.isNull());
    EXPECT_NEAR(alphaSum(copied), alphaSum(roomy), alphaSum(roomy) * 1e-4);
  }
}

TEST_F(DrawingTest, WhiteMarginsAreTrimmedFromTheImageOfTheDrawing) {
  constexpr Kolor kWhite = 0x64FFFFFF;
  const struct {
    const char* name;
    bool withRed;
    bool fromOrigin;
    QSizeF size;
  } cases[] = {
      // The white sheet around the red square is cut away.
      {"white around red", true, false, QSizeF(20, 15)},
      // From the origin the image keeps its place on the page.
      {"from the origin", true, true, QSizeF(110, 90)},
      // Nothing but white: there is nothing to trim to, the whole area stays.
      {"only white", false, false, QSizeF(100, 80)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drawing->mutableElements().clear();
    // A white sheet covering (10, 10, 100, 80), with a red square at (40, 30, 20, 15) in some
    // cases.
    Add(FilledRect(QRectF(10, 10, 100, 80), kWhite));
    if (c.withRed) Add(FilledRect(QRectF(40, 30, 20, 15), kRed));
    const CSImage image = drawing->createDrawingImage(c.fromOrigin);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.size);
    const QImage pixels = image.renderedBitmap(c.size.toSize());
    if (c.withRed && !c.fromOrigin) {
      // Trimmed to the red square, both corner pixels (0, 0) and (19, 14) are red.
      EXPECT_TRUE(ColorNear(pixels.pixel(0, 0), QColor(255, 0, 0)));
      EXPECT_TRUE(ColorNear(pixels.pixel(19, 14), QColor(255, 0, 0)));
    } else if (c.fromOrigin) {
      // From the origin the image runs to the sheet's far corner at (110, 90); point (15, 15) lies
      // on the white sheet and (50, 37) on the red square.
      EXPECT_TRUE(ColorNear(pixels.pixel(15, 15), QColor(255, 255, 255)));
      EXPECT_TRUE(ColorNear(pixels.pixel(50, 37), QColor(255, 0, 0)));
    }
  }
}

// Save As an image, Convert to Painting and the copied picture take the
// drawing at one pixel a point however big it is; only the package's
// preview is rendered down to the size it is written at.
TEST_F(DrawingTest, ImagesOfABigDrawingKeepTheirFullSizeAndOnlyThePreviewIsSmaller) {
  // A rectangle far wider than the preview's 1024 pixels, to show which outputs are rendered at
  // full size.
  auto* red = Add(FilledRect(QRectF(0, 0, 3000, 1300), kRed));
  const CSImage image = drawing->createDrawingImage(false);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSizeF(3000, 1300));

  CSError error;
  const QString path = PathOf(QStringLiteral("big.png"));
  ASSERT_TRUE(drawing->saveCore(path, false, &error)) << error.reason().toStdString();
  EXPECT_EQ(ReadImage(path).size(), QSize(3000, 1300));

  // The clipboard copy of the selection is full size too; toClip is switched back off before the
  // preview is made.
  canvas.toClip = true;
  canvas.selected = {red};
  EXPECT_EQ(drawing->createDrawingImage(false).size(), QSizeF(3000, 1300));
  canvas.toClip = false;

  const CSImage preview = drawing->createPreviewImage(1024);
  ASSERT_FALSE(preview.isNull());
  // 1,300 x 1,024 / 3,000 = 443.7, in whole pixels down as the image
  // writer fits it.
  EXPECT_EQ(preview.size(), QSizeF(1024, 443));
  EXPECT_TRUE(ColorNear(preview.renderedBitmap(QSize(1024, 443)).pixel(512, 221), QColor(255, 0, 0)));
}

// Past the preview's time limit (here at once) what the preview has not
// drawn is marked in coarse cells, and no element is left out: every kind
// in every way it draws, a picture among them, over a translucent shape as
// large as the page, shows where it stands wherever it shows in the
// preview drawn without a limit, and the large shape shows where nothing
// else does; so for a few elements drawn on one thread and for many shared
// out in bands.
TEST_F(DrawingTest, PastThePreviewsTimeLimitEveryElementStillLeavesItsMark) {
  // The guard puts the standard limit back however the test ends, even after a failed assertion.
  const auto restore = qScopeGuard([] { DRDrawing::setPreviewTimeLimit(kPreviewTimeLimit); });
  const QRectF page(0, 0, 1600, 1200);
  // The preview with and without the limit.
  const auto previews = [&] {
    std::pair<QImage, QImage> made;
    for (const bool limited : {true, false}) {
      DRDrawing::setPreviewTimeLimit(limited ? 1e-9 : 0);
      const CSImage image = drawing->createPreviewImage(1024);
      (limited ? made.first : made.second) = image.isNull() ? QImage() : image.renderedBitmap(image.size().toSize());
    }
    return made;
  };
  // Whether the area (points) of the second image differs from the first's.
  const auto differs = [&](const QImage& before, const QImage& after, const QRectF& area) {
    const double scale = after.width() / page.width();
    const QRect pixels = QTransform::fromScale(scale, scale).mapRect(area).toAlignedRect();
    for (int y = std::max(pixels.top(), 0); y <= std::min(pixels.bottom(), after.height() - 1); ++y)
      for (int x = std::max(pixels.left(), 0); x <= std::min(pixels.right(), after.width() - 1); ++x)
        if (!ColorNear(after.pixel(x, y), QColor::fromRgba(before.pixel(x, y)), 2)) return true;
    return false;
  };
  for (const int squares : {0, 80}) {
    SCOPED_TRACE(squares ? "many, in bands" : "a few, on one thread");
    drawing->mutableElements().clear();
    // A translucent shape as large as the page goes first; the loop below starts after it, at
    // index 1.
    Add(FilledRect(page, MakeKolor(250, 220, 120, 40)));
    // Previews of the large shape alone give the baseline each element's change is measured
    // against.
    const auto [under, underInFull] = previews();
    ASSERT_EQ(under.size(), QSize(1024, 768));
    // AddEveryKind appends its elements to the list after the large shape.
    AddEveryKind(drawing->mutableElements(), QPointF(100, 100), 150);
    for (int i = 0; i < squares; ++i)
      Add(FilledRect(QRectF(800 + 80 * (i % 10), 100 + 100 * (i / 10), 30, 30), MakeKolor(3 * i, 200 - 2 * i, 90)));
    const auto [marked, inFull] = previews();
    ASSERT_EQ(marked.size(), under.size());
    ASSERT_EQ(inFull.size(), under.size());
    const DRElementList& elements = drawing->elements();
    int shown = 0;
    for (size_t i = 1; i < elements.size(); ++i) {
      SCOPED_TRACE(i);
      const QRectF frame = ConvertMeasureRect(elements[i]->frame());
      // Elements that leave no change even in the full preview are not counted or checked.
      if (!differs(underInFull, inFull, frame)) continue;
      ++shown;
      EXPECT_TRUE(differs(under, marked, frame)) << "no mark of " << elements[i]->elementType();
    }
    // At most three elements may leave no visible change in the full preview.
    EXPECT_GE(shown, int(elements.size()) - 3);
    // The large shape where nothing else stands.
    EXPECT_EQ(marked.pixel(1000, 750), under.pixel(1000, 750));
    EXPECT_GT(qAlpha(marked.pixel(1000, 750)), 0);
  }
}

TEST_F(DrawingTest, NoCanvasOrNoContentMakesNoImage) {
  // An empty drawing renders nothing; with content but no document host it still renders nothing.
  EXPECT_TRUE(drawing->createDrawingImage(false).isNull());
  EXPECT_TRUE(drawing->pdfOfDrawing().isEmpty());
  Add(FilledRect(QRectF(0, 0, 10, 10), kBlue));
  drawing->setDocumentHost(nullptr);
  EXPECT_TRUE(drawing->createDrawingImage(true).isNull());
  EXPECT_TRUE(drawing->pdfOfDrawing().isEmpty());
}

TEST_F(DrawingTest, PdfOfDrawingIsOnePageOfTheDrawingsSize) {
  Add(FilledRect(QRectF(10, 20, 200, 100), kRed));
  const QByteArray pdf = drawing->pdfOfDrawing();
  ASSERT_FALSE(pdf.isEmpty());
  // Casings were suppressed once and restored once around writing the PDF.
  EXPECT_EQ(canvas.suppressCasingsCalls, (std::vector<bool>{true, false}));

  QBuffer buffer;
  buffer.setData(pdf);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  QPdfDocument document;
  document.load(&buffer);
  ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
  EXPECT_EQ(document.pageCount(), 1);
  const QSizeF page = document.pagePointSize(0);
  // The page takes the drawing's 200 by 100 frame; its offset at (10, 20) is dropped.
  EXPECT_NEAR(page.width(), 200, 1);
  EXPECT_NEAR(page.height(), 100, 1);
  const QImage rendered = document.render(0, QSize(200, 100));
  EXPECT_TRUE(ColorNear(rendered.pixel(100, 50), QColor(255, 0, 0), 8));
}

TEST_F(DrawingTest, LargeRenderingsDrawWhatThePainterDrawsHere) {
  // Large enough to be rendered on a pool thread, with a text among shapes.
  for (int i = 0; i < 40; ++i) {
    // Forty translucent rectangles stepping 9 right and 7 down, enough work that RenderDrawing
    // renders on a pool thread.
    Add(FilledRect(QRectF(5 + i * 9, 3 + i * 7, 30, 20), MakeKolor(i * 6, 255 - i * 6, 128, 60)));
  }
  auto text = std::make_unique<DRElementText>();
  text->setFrame(ConvertViewRect(QRectF(40, 200, 200, 40)));
  text->setText(QStringLiteral("Rendered off the screen"));
  Add(std::move(text));
  const QRectF area(0, 0, 400, 300);
  const QImage pooled = RenderDrawing(*drawing, area, QSize(400, 300), DRPaintMode::Image, &canvas, &canvas, Qt::white);
  // The same area painted on this thread with antialiasing hints set, then compared pixel for
  // pixel with zero tolerance.
  const QImage here = RenderImage(QSize(400, 300), [&](QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    GraphicsContextScope scope(&painter);
    PaintDrawing(*drawing, area, DRPaintMode::Image, &canvas, &canvas);
  });
  ASSERT_FALSE(pooled.isNull());
  EXPECT_TRUE(ImagesMatch(pooled.convertToFormat(QImage::Format_ARGB32), here.convertToFormat(QImage::Format_ARGB32), 0,
                          QStringLiteral("drawing-pool-render")));
  // The text's frame must hold ink, so the pooled rendering did draw the text.
  EXPECT_GT(InkCount(pooled, QRect(40, 200, 200, 40)), 0);
}

TEST_F(DrawingTest, KolorAtPointReadsTheRendering) {
  Add(FilledRect(QRectF(10, 10, 20, 20), kRed));
  Add(FilledRect(QRectF(20, 20, 20, 20), kBlue));
  // The blue square overlaps the red one from (20, 20) on and was added later, so it answers at
  // (25, 25).
  EXPECT_EQ(drawing->kolorAtPoint(QPointF(12.5, 12.5)), kRed);
  EXPECT_EQ(drawing->kolorAtPoint(QPointF(25, 25)), kBlue);
  // Points where nothing is drawn, beyond the frame or at a negative coordinate answer g_nilKolor,
  // and the canvas zoom is never set to read them.
  EXPECT_EQ(drawing->kolorAtPoint(QPointF(5, 5)), g_nilKolor);   // nothing drawn there
  EXPECT_EQ(drawing->kolorAtPoint(QPointF(45, 5)), g_nilKolor);  // beyond the drawing
  EXPECT_EQ(drawing->kolorAtPoint(QPointF(-1, 15)), g_nilKolor);
  EXPECT_TRUE(canvas.zoomsSet.empty());
}

// ---- Saving ----------------------------------------------------------------------

TEST_F(DrawingTest, LonePlainBitmapSavesItsOwnPixels) {
  // A white first column and a place between whole points: a rendering
  // would trim the one and smear the other.
  QImage picture = PatternImage(13, 7);
  for (int y = 0; y < 7; ++y) picture.setPixel(0, y, qRgba(255, 255, 255, 255));
  auto painting = DRPainting::paintingFromImage(CSImage::initWithCGImage(picture, QSizeF(0, 0)));
  ASSERT_TRUE(painting);
  auto* bitmap = Add(BitmapOf(painting));
  // A frame starting between whole points; the saved file still equals the picture exactly, white
  // column included.
  bitmap->setFrame(ConvertViewRect(QRectF(10.5, 3.25, 13, 7)));
  ASSERT_TRUE(bitmap->isVanilla());
  CSError error;
  const QString path = PathOf(QStringLiteral("plain.png"));
  ASSERT_TRUE(drawing->saveCore(path, false, &error)) << error.reason().toStdString();
  EXPECT_EQ(ReadImage(path), picture);
}

TEST_F(DrawingTest, AnImageCopyThatFailsNamesTheFileChosenAndTheSystemsReason) {
  QImage picture = PatternImage(13, 7);
  auto painting = DRPainting::paintingFromImage(CSImage::initWithCGImage(picture, QSizeF(0, 0)));
  ASSERT_TRUE(painting);
  Add(BitmapOf(painting))->setFrame(ConvertViewRect(QRectF(0, 0, 13, 7)));
  struct Row {
    const char* name;
    int error;
    const char* reason;
  } rows[] = {
      {"Copy.png", ENOSPC, "The disk is full"},
      {"Copy.tif", ENOSPC, "The disk is full"},  // written under the format's own extension first
      {"Copy.jpg", EIO, "The file can't be written"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CSRecordingAlertPresenter::shared().clear();
    // The disk fills as the encoded image goes into place.
    bool failed = false;
    // The hook fails only the first move into place, with the row's errno; each later step returns
    // 0 and goes through.
    const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([&](AtomicSwapStep step) {
      if (failed || step != AtomicSwapStep::MoveIn) return 0;
      failed = true;
      return row.error;
    });
    EXPECT_FALSE(drawing->saveTo(PathOf(QString::fromUtf8(row.name)), false, true));
    // The previous hook is restored so later rows and tests write normally.
    SetAtomicSwapFaultHook(previous);
    const auto alerts = CSRecordingAlertPresenter::shared().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Save failed."));
    // The alert's details name the file chosen and the reason given for the errno: no space gives
    // the disk-full reason and an input/output error the can't-be-written one.
    EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("I can't save the document to \"%1\". %2.")
                                      .arg(QString::fromUtf8(row.name), QString::fromUtf8(row.reason)));
    // Lists the temporary folder, hidden entries included, and requires no file whose name
    // contains Copy, neither the target nor a leftover temporary file.
    EXPECT_TRUE(QDir(QFileInfo(PathOf(QStringLiteral("x"))).path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral("Copy"))
                    .isEmpty());
  }
}

TEST_F(DrawingTest, RotatedBitmapSavesTheTrimmedRendering) {
  QImage red(40, 20, QImage::Format_ARGB32);
  red.fill(QColor(255, 0, 0));
  auto painting = DRPainting::paintingFromImage(CSImage::initWithCGImage(red, QSizeF(0, 0)));
  ASSERT_TRUE(painting);
  auto* bitmap = Add(BitmapOf(painting));
  bitmap->setFrame(ConvertViewRect(QRectF(100, 100, 40, 20)));
  // The rotation is converted with kMeasurePerPoint, as the rotated-selection cases do.
  bitmap->setRotation(90 * kMeasurePerPoint);
  CSError error;
  const QString path = PathOf(QStringLiteral("turned.png"));
  ASSERT_TRUE(drawing->saveCore(path, false, &error)) << error.reason().toStdString();
  const QImage saved = ReadImage(path);
  // A quarter turn stands the 40 x 20 picture up, and nothing but it is kept.
  EXPECT_NEAR(saved.width(), 20, 1);
  EXPECT_NEAR(saved.height(), 40, 1);
  EXPECT_TRUE(ColorNear(saved.pixel(saved.width() / 2, saved.height() / 2), QColor(255, 0, 0)));
}

TEST_F(DrawingTest, ImageExportsRecordOnePixelAPointAs72DotsAnInch) {
  // Another program then places the file at the drawing's size.
  Add(FilledRect(QRectF(0, 0, 50, 40), kRed));
  for (const char* name : {"poster.png", "poster.tiff", "poster.tif", "poster.jpg", "poster.jpeg"}) {
    SCOPED_TRACE(name);
    CSError error;
    const QString path = PathOf(QString::fromLatin1(name));
    ASSERT_TRUE(drawing->saveCore(path, false, &error)) << error.reason().toStdString();
    const QImage saved = ReadImage(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_NEAR(saved.width(), 50, 1);
    // Dots per metre times 0.0254 metres an inch gives dots an inch; 72 dots an inch is about 2835
    // dots per metre.
    EXPECT_NEAR(saved.dotsPerMeterX() * 0.0254, 72, 0.5);
    EXPECT_NEAR(saved.dotsPerMeterY() * 0.0254, 72, 0.5);
  }
}

TEST_F(DrawingTest, SavingPdfWritesThePdfOfTheDrawing) {
  Add(FilledRect(QRectF(0, 0, 50, 40), kRed));
  CSError error;
  const QString path = PathOf(QStringLiteral("out.pdf"));
  ASSERT_TRUE(drawing->saveCore(path, false, &error));
  // A PDF file begins with the %PDF header.
  EXPECT_TRUE(ReadBytes(path).startsWith("%PDF"));
}

TEST_F(DrawingTest, SvgGoesToTheSvgWriterAndNotThroughImages) {
  Add(FilledRect(QRectF(1, 2, 3, 4), kRed));
  CSRect frameGiven;
  // The fake writer records the frame it is given and writes the element count, so the test sees
  // that saving passed the elements and the frame straight to it.
  services.svgSaver = [&](const DRElementList& elements, const CSRect& frame, const QString& path, CSError*) {
    frameGiven = frame;
    WriteBytes(path, QByteArray::number(qlonglong(elements.size())));
    return true;
  };
  CSError error;
  // The upper-case extension is still recognised as SVG.
  ASSERT_TRUE(drawing->saveCore(PathOf(QStringLiteral("a.SVG")), false, &error));
  EXPECT_EQ(services.svgSaves, 1);
  EXPECT_EQ(frameGiven, drawing->frame());

  CSError untouched;
  const CSImage image = CSImage::initWithCGImage(PatternImage(3, 3), QSizeF(0, 0));
  // saveImage refuses an SVG path without filling the error or writing a file, since SVG is not
  // written from images.
  EXPECT_FALSE(drawing->saveImage(image, PathOf(QStringLiteral("b.svg")), 0.5, &untouched));
  EXPECT_EQ(untouched, CSError());
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("b.svg"))));
}

TEST_F(DrawingTest, SaveErrorsCarryTheirReasons) {
  CSError error;
  // A null image fails with its own reason and code, and the compression given is still stored.
  EXPECT_FALSE(drawing->saveImage(CSImage(), PathOf(QStringLiteral("x.png")), 0.4, &error));
  EXPECT_EQ(error.failureReason(), QStringLiteral("I can't create an image of the drawing."));
  EXPECT_EQ(error.code(), -2114);
  EXPECT_EQ(drawing->saveCompression(), 0.4);

  // An empty drawing has nothing to render.
  error = CSError();
  // An empty drawing fails in saveCore with the same reason, since there is nothing to render.
  EXPECT_FALSE(drawing->saveCore(PathOf(QStringLiteral("empty.png")), false, &error));
  EXPECT_EQ(error.failureReason(), QStringLiteral("I can't create an image of the drawing."));

  const CSImage image = CSImage::initWithCGImage(PatternImage(3, 3), QSizeF(0, 0));
  error = CSError();
  // BMP is not a format saveImage writes: a generic reason, the same code, and again the
  // compression is stored.
  EXPECT_FALSE(drawing->saveImage(image, PathOf(QStringLiteral("x.bmp")), 0.7, &error));
  EXPECT_EQ(error.failureReason(), QStringLiteral("An unexpected error occurred."));
  EXPECT_EQ(error.code(), -2114);
  EXPECT_EQ(drawing->saveCompression(), 0.7);

  // A folder that does not exist: the writer's own error comes back.
  error = CSError();
  // A folder that does not exist: the image writer's own reason is passed on, not the generic one.
  EXPECT_FALSE(drawing->saveImage(image, PathOf(QStringLiteral("missing/x.png")), -1.0, &error));
  EXPECT_FALSE(error.failureReason().isEmpty());
  EXPECT_NE(error.failureReason(), QStringLiteral("An unexpected error occurred."));
}

TEST_F(DrawingTest, HeicIsRefusedOnlyWhereItCannotBeWritten) {
  const CSImage image = CSImage::initWithCGImage(PatternImage(16, 16), QSizeF(0, 0));
  // With no compression given, the JPEG preference is taken in tenths, so 6 becomes 0.6.
  services.jpegCompressionPreference = 6;
  CSError error;
  const bool saved = drawing->saveImage(image, PathOf(QStringLiteral("p.heic")), -1.0, &error);
  // Whether HEIC is written depends on HeifCanEncode on this system; where it cannot be, the error
  // names HEIC.
  if (HeifCanEncode()) {
    EXPECT_TRUE(saved) << error.reason().toStdString();
    EXPECT_DOUBLE_EQ(drawing->saveCompression(), 0.6);
  } else {
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.failureReason().contains(QStringLiteral("HEIC")));
  }
}

// One row: file name, compression given to saveImage, the two preferences, and the compression
// expected to be stored afterwards.
struct CompressionCase {
  const char* file;
  double given;
  int jpegPreference;
  bool tiffPreference;
  double stored;
};

class CompressionTest : public DrawingTest, public ::testing::WithParamInterface<CompressionCase> {};

TEST_P(CompressionTest, CompressionFollowsFormatAndPreferences) {
  const CompressionCase& c = GetParam();
  services.jpegCompressionPreference = c.jpegPreference;
  services.tiffCompressionPreference = c.tiffPreference;
  const CSImage image = CSImage::initWithCGImage(PatternImage(24, 24), QSizeF(0, 0));
  const QString path = PathOf(QString::fromLatin1(c.file));
  CSError error;
  ASSERT_TRUE(drawing->saveImage(image, path, c.given, &error)) << error.reason().toStdString();
  EXPECT_DOUBLE_EQ(drawing->saveCompression(), c.stored);
  ASSERT_TRUE(QFileInfo(path).isFile());
  // Only the target file remains in the folder, so no temporary file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // nothing else written
  if (QFileInfo(path).suffix().startsWith(QLatin1String("tif"), Qt::CaseInsensitive)) {
    // A TIFF is written compressed exactly when the stored compression is 1.0.
    EXPECT_EQ(IsTiffCompressed(path), c.stored == 1.0);
  }
  EXPECT_FALSE(ReadImage(path).isNull());
}

// TIFF stores 1.0 for a positive value given and 0.0 for zero; given -1.0, it takes the TIFF
// preference as 1.0 or 0.0. JPEG keeps a value given or takes its preference in tenths. PNG keeps
// what it is given, -1.0 included.
INSTANTIATE_TEST_SUITE_P(
    Formats, CompressionTest,
    ::testing::Values(CompressionCase{"a.tiff", 0.3, 8, false, 1.0}, CompressionCase{"a.tiff", 0.0, 8, true, 0.0},
                      CompressionCase{"a.tiff", -1.0, 8, true, 1.0}, CompressionCase{"a.tif", -1.0, 8, false, 0.0},
                      CompressionCase{"a.jpg", -1.0, 3, true, 0.3}, CompressionCase{"a.jpeg", 0.9, 3, true, 0.9},
                      CompressionCase{"a.png", 0.25, 3, true, 0.25}, CompressionCase{"a.PNG", -1.0, 3, true, -1.0}));

// ---- After a save ----------------------------------------------------------------

TEST_F(DrawingTest, AttachToSavedFileRelinksPaintingsInGroupsAndResetsState) {
  auto top = PatternPainting(3, 3);
  auto nested = PatternPainting(4, 4);
  auto unused = PatternPainting(5, 5);
  // Only paintings marked in use are linked to the saved package; the third painting is not
  // marked.
  top->setInUse(true);
  nested->setInUse(true);
  nested->setMatchesFile(false);
  Add(BitmapOf(top));
  Add(GroupOf(GroupOf(BitmapOf(nested))));
  Add(BitmapOf(unused));
  drawing->setFilePath(PathOf(QStringLiteral("saved.TWdraw")));
  drawing->setDupOffsetValid(true);
  drawing->setPaintingDirty(true);
  drawing->setAutosaveRecoveryDoc(true);
  services.now = 777;

  // Paintings in use, including the one two groups deep, get paths under the package's Images
  // folder named by their file names, and the one that no longer matched its file is marked as
  // matching again. The undo list is cleared once, the flags are reset, and the autosave time
  // takes the clock.
  drawing->attachToSavedFile();

  const QDir images(PathOf(QStringLiteral("saved.TWdraw/Images")));
  EXPECT_EQ(top->filePath(), images.filePath(top->fileName()));
  EXPECT_EQ(nested->filePath(), images.filePath(nested->fileName()));
  EXPECT_TRUE(nested->matchesFile());
  EXPECT_TRUE(unused->filePath().isEmpty());
  EXPECT_EQ(host.clearUndoCount, 1);
  EXPECT_EQ(host.lastUndoID, 1u);
  EXPECT_FALSE(drawing->isDupOffsetValid());
  EXPECT_FALSE(drawing->isPaintingDirty());
  EXPECT_FALSE(drawing->autosaveRecoveryDoc());
  EXPECT_EQ(drawing->autosaveTime(), 777);
}

TEST_F(DrawingTest, AttachToSavedImageLeavesPaintingPaths) {
  auto painting = PatternPainting(3, 3);
  painting->setInUse(true);
  Add(BitmapOf(painting));
  drawing->setFilePath(PathOf(QStringLiteral("saved.png")));
  // Saved as a PNG, paintings are not linked to files, yet the undo list is still cleared.
  drawing->attachToSavedFile();
  EXPECT_TRUE(painting->filePath().isEmpty());
  EXPECT_EQ(host.clearUndoCount, 1);
}

// ---- Revert ----------------------------------------------------------------------

TEST_F(DrawingTest, RevertOfAnImageShowsItAsOneBitmap) {
  const QString path = PathOf(QStringLiteral("picture.png"));
  // The file holds a 6 by 4 pattern picture, which revert must read back as a single bitmap.
  WriteBytes(path, EncodeImage(PatternImage(6, 4), "png"));
  drawing->setFilePath(path);
  auto* old = Add(FilledRect(QRectF(0, 0, 5, 5), kRed));
  canvas.selected = {old};
  canvas.origin = QPointF(30, 40);
  drawing->recentColors().append(kRed);
  drawing->setDirty(true);
  drawing->setPaintingDirty(true);
  drawing->setDupOffsetValid(true);

  // Revert replaces the elements with one bitmap of the picture at the origin, unselects
  // everything, moves the origin to zero, empties recent colours, clears the undo list,
  // revalidates the tabs and clears the dirty and duplicate-offset flags.
  drawing->revert();

  ASSERT_EQ(drawing->elements().size(), 1u);
  auto* bitmap = dynamic_cast<DRElementBitmap*>(drawing->elements().front().get());
  ASSERT_NE(bitmap, nullptr);
  ASSERT_TRUE(bitmap->painting());
  EXPECT_EQ(bitmap->painting()->originalSize(), QSizeF(6, 4));
  EXPECT_EQ(bitmap->frame(), ConvertViewRect(QRectF(0, 0, 6, 4)));
  EXPECT_EQ(host.closedTabLists, (std::vector<size_t>{1}));
  EXPECT_EQ(canvas.unselectAllCount, 1);
  EXPECT_EQ(canvas.origin, QPointF(0, 0));
  EXPECT_TRUE(drawing->recentColors().isEmpty());
  EXPECT_EQ(host.clearUndoCount, 1);
  EXPECT_EQ(host.lastUndoID, 1u);
  EXPECT_EQ(host.validateTabsCount, 1);
  EXPECT_FALSE(drawing->isDirty());
  EXPECT_FALSE(drawing->isDupOffsetValid());
  EXPECT_EQ(host.editedMarks, (std::vector<bool>{false}));
}

TEST_F(DrawingTest, RevertOfAnUnreadableImageLeavesTheDrawing) {
  const QString path = PathOf(QStringLiteral("broken.png"));
  // Bytes that begin as a PNG does but hold no picture; sizeof less one drops the string's
  // terminating zero.
  static const char kBroken[] = "\x89PNG\r\n\x1a\n this is not a picture";
  WriteBytes(path, QByteArray(kBroken, sizeof kBroken - 1));
  drawing->setFilePath(path);
  auto* old = Add(FilledRect(QRectF(0, 0, 5, 5), kRed));
  drawing->recentColors().append(kBlue);
  drawing->setDirty(true);

  // The read fails, so the same element, the recent colours and the dirty flag all survive, and
  // neither the undo list nor the tabs are touched.
  drawing->revert();

  ASSERT_EQ(drawing->elements().size(), 1u);
  EXPECT_EQ(drawing->elements().front().get(), old);
  EXPECT_EQ(drawing->recentColors(), QList<Kolor>{kBlue});
  EXPECT_TRUE(drawing->isDirty());
  EXPECT_EQ(host.clearUndoCount, 0);
  EXPECT_EQ(host.validateTabsCount, 0);
}

TEST_F(DrawingTest, RevertOfSvgTakesTheImportedElements) {
  const QString path = PathOf(QStringLiteral("shapes.svg"));
  WriteBytes(path, "<svg/>");
  drawing->setFilePath(path);
  Add(FilledRect(QRectF(0, 0, 5, 5), kRed));
  // The fake loader returns two rectangles, and revert takes exactly those.
  services.svgLoader = [](const QString&) {
    DRElementList list;
    list.push_back(FilledRect(QRectF(1, 1, 2, 2), kBlue));
    list.push_back(FilledRect(QRectF(3, 3, 2, 2), kBlue));
    return list;
  };
  drawing->revert();
  EXPECT_EQ(services.svgLoads, 1);
  EXPECT_EQ(drawing->elements().size(), 2u);
}

TEST_F(DrawingTest, RevertOfAnSvgThatFailsKeepsTheDrawingAndOfAnEmptyOneEmptiesIt) {
  const QString path = PathOf(QStringLiteral("shapes.svg"));
  WriteBytes(path, "<svg/>");
  drawing->setFilePath(path);
  Add(FilledRect(QRectF(0, 0, 5, 5), kRed));
  // No list at all means the SVG failed to load: the drawing is kept and the undo list is not
  // cleared.
  services.svgLoader = [](const QString&) { return std::optional<DRElementList>(); };
  drawing->revert();
  EXPECT_EQ(drawing->elements().size(), 1u);
  EXPECT_EQ(host.clearUndoCount, 0);

  // An empty list is a successful load of an empty file, so revert empties the drawing and clears
  // the undo list.
  services.svgLoader = [](const QString&) { return std::optional<DRElementList>(DRElementList()); };
  drawing->revert();
  EXPECT_TRUE(drawing->elements().empty());
  EXPECT_EQ(host.clearUndoCount, 1);
  EXPECT_EQ(services.svgLoads, 2);
}

// A reader that empties and half-fills the drawing, then fails.
class FailingReaderDrawing : public DRDrawing {
 public:
  // Empties the list and adds a rectangle, clears recent colours, flips scale-to-fit, and changes
  // background opacity and print scale, then reports failure. A revert has to leave each of these
  // as it found them.
  bool loadNativeFile(const QString& path) override {
    (void)path;
    mutableElements().clear();
    mutableElements().push_back(FilledRect(QRectF(0, 0, 1, 1), kBlue));
    recentColors().clear();
    setScaleToFit(!scaleToFit());
    setBackgroundOpacity(0.1);
    CSPrintInfo info = printInfo();
    info.scale = 3;
    setPrintInfo(info);
    return false;
  }
};

TEST_F(DrawingTest, RevertOfAPackageThatNoLongerReadsLeavesTheDrawing) {
  FailingReaderDrawing failing;
  failing.setDocumentHost(&host);
  // The canvas is pointed at this drawing, so it acts on the drawing being reverted and not on the
  // fixture's.
  canvas.drawing = &failing;
  failing.setFilePath(PathOf(QStringLiteral("gone.TWdraw")));
  // emplace_back returns a reference to the stored pointer, so the raw pointer can be kept for the
  // check after revert.
  DRElement* old = failing.mutableElements().emplace_back(FilledRect(QRectF(0, 0, 5, 5), kRed)).get();
  failing.recentColors().append(kRed);
  const CSPrintInfo info = failing.printInfo();
  failing.setDirty(true);

  failing.revert();

  ASSERT_EQ(failing.elements().size(), 1u);
  EXPECT_EQ(failing.elements().front().get(), old);
  EXPECT_EQ(failing.recentColors(), QList<Kolor>{kRed});
  EXPECT_FALSE(failing.scaleToFit());
  EXPECT_EQ(failing.backgroundOpacity(), 1.0);
  EXPECT_EQ(failing.printInfo(), info);
  EXPECT_EQ(failing.filePath(), PathOf(QStringLiteral("gone.TWdraw")));
  EXPECT_TRUE(failing.isDirty());
  EXPECT_EQ(host.clearUndoCount, 0);
  failing.setDocumentHost(nullptr);
}

// ---- Print options as text -------------------------------------------------------

TEST(PrintInfoTextTest, RoundTripsEveryField) {
  // Fractional margins, a zero margin, landscape and mixed centring, so every field has to survive
  // the text and come back equal.
  CSPrintInfo info;
  info.paperName = QStringLiteral("A4");
  info.paperSize = QSizeF(595.28, 841.89);
  info.orientation = CSPrintInfo::Landscape;
  info.leftMargin = 1.5;
  info.rightMargin = 2.25;
  info.topMargin = 0;
  info.bottomMargin = 100.125;
  info.scale = 0.75;
  info.horizontallyCentered = false;
  info.verticallyCentered = true;
  CSPrintInfo read;
  ASSERT_TRUE(PrintInfoFromText(PrintInfoText(info), &read));
  EXPECT_EQ(read, info);
}

TEST(PrintInfoTextTest, RefusesTextsThatAreNotPrintOptions) {
  CSPrintInfo a4 = CSPrintInfo::defaultPrintInfo();
  a4.paperName = QStringLiteral("A4");
  a4.horizontallyCentered = true;
  a4.scale = 1;
  a4.leftMargin = 72;
  a4.topMargin = 90;
  a4.orientation = CSPrintInfo::Portrait;
  const QString good = PrintInfoText(a4);
  // Valid text is accepted with no output given, so the parser can be used just to check a text.
  ASSERT_TRUE(PrintInfoFromText(good, nullptr));
  // Each text is refused: empty, not JSON, an array, an empty object, cut short, an orientation of
  // 2, a zero scale, a scale written as a string, negative left margin and width, centring given
  // as a number, a renamed paper key, half a surrogate pair, a value too large for a double, and
  // 5000 leading spaces.
  const QString texts[] = {
      QString(),
      QStringLiteral("garbage"),
      QStringLiteral("[1,2,3]"),
      QStringLiteral("{}"),
      good.left(good.size() - 1),
      QString(good).replace(QStringLiteral("\"orientation\":0"), QStringLiteral("\"orientation\":2")),
      QString(good).replace(QStringLiteral("\"scale\":1"), QStringLiteral("\"scale\":0")),
      QString(good).replace(QStringLiteral("\"scale\":1"), QStringLiteral("\"scale\":\"1\"")),
      QString(good).replace(QStringLiteral("\"left\":"), QStringLiteral("\"left\":-")),
      QString(good).replace(QStringLiteral("\"hcenter\":true"), QStringLiteral("\"hcenter\":1")),
      QString(good).replace(QStringLiteral("\"paper\":"), QStringLiteral("\"papers\":")),
      QString(good).replace(QStringLiteral("\"width\":"), QStringLiteral("\"width\":-")),
      QString(good).replace(QStringLiteral("\"A4\""), QStringLiteral("\"\\ud800\"")),  // half a character
      QString(good).replace(QStringLiteral("\"top\":90"), QStringLiteral("\"top\":1e999")),
      QString(5000, QLatin1Char(' ')) + good,
  };
  for (const QString& text : texts) {
    CSPrintInfo info;
    // A scale of 42 that must still be there afterwards shows a refused text leaves the output
    // untouched.
    info.scale = 42;
    // Each replacement must have changed the text, which proves the good text holds every pattern
    // replaced.
    EXPECT_NE(text, good);
    EXPECT_FALSE(PrintInfoFromText(text, &info)) << text.left(200).toStdString();
    EXPECT_EQ(info.scale, 42);
  }
}

}  // namespace

// A paint shared in bands cuts its span where each band has about as much
// work; with none, into equal bands; never a band without a pixel.
TEST(CutsByWork, CutsWhereTheWorkIsShared) {
  struct Case {
    const char* name;
    // Each work entry reads as a stretch of pixels, from first to past-last, and the work done in
    // it.
    std::vector<PaintWork> work;
    int span;
    int count;
    std::vector<int> cuts;
  };
  const Case cases[] = {
      {"no work: equal bands", {}, 100, 4, {25, 50, 75}},
      {"work outside the span", {{200, 300, 50}}, 100, 2, {50}},
      {"even work", {{0, 100, 100}}, 100, 2, {50}},
      {"all work in the first quarter", {{0, 25, 100}}, 100, 2, {13}},
      {"a heavy stretch and a light one", {{0, 10, 90}, {10, 100, 10}}, 100, 2, {6}},
      {"all work in one pixel: bands of a pixel after it", {{50, 51, 1000}}, 100, 4, {51, 52, 53}},
      {"all work at the end: bands of a pixel before it", {{99, 100, 1000}}, 100, 3, {98, 99}},
      {"fewer pixels than bands", {{0, 3, 10}}, 3, 5, {}},
      {"one band", {{0, 100, 10}}, 100, 1, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // For count bands there are count minus one cuts, except where the span has too few pixels.
    EXPECT_EQ(CutsByWork(row.work, row.span, row.count), row.cuts);
  }
}
