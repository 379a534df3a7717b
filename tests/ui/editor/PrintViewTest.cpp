/*
 * Tests DRPrintView's pagination and printing. It tiles a drawing into pages at the print scale or
 * fits it on one page, centres a single page, caps the page count and leaves margins, casings and
 * ignored text off paper. Each fixture test builds a DRDrawing that a FakeCanvasHost measures,
 * paginates through knowsPageRange, and then checks page rectangles or prints through QPdfWriter
 * or QPrinter. Printed files are read back with QPdfDocument at one pixel per point, so colour
 * bounds compare directly with point geometry. Most tests are tables of rows, and each row clears
 * the elements before laying out its own.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementText.h"
#include "model/DRPictureDecoding.h"
#include "model/DrawingPainter.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeModelServices.h"
#include "testkit/ImageCompare.h"
#include "ui/editor/DRPrintView.h"

namespace {

// Boxes are filled with these Kolor values; the printed pages are searched for the matching QColor
// values, within a tolerance.
constexpr Kolor kRed = 0x640000FF;
constexpr Kolor kBlue = 0x64FF0000;
const QColor kRedColor(255, 0, 0);
const QColor kBlueColor(0, 0, 255);
// A scale that is not a number; the rows expect the view to treat it like scale 1.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Paper in portrait points with one margin all round.
CSPrintInfo Paper(double width, double height, double margin, double scale = 1.0) {
  // Example: Paper(400, 600, 50) leaves a 300 x 500 printable page at scale 1, which most rows
  // below rely on.
  CSPrintInfo info;
  info.paperName.clear();
  info.paperSize = QSizeF(width, height);
  info.setAllMargins(margin);
  info.scale = scale;
  return info;
}

// A rectangle in drawing points and its fill, red unless a row says otherwise.
struct Box {
  QRectF rect;  // points
  Kolor kolor = kRed;
};

// The bounds of the pixels near `color`; empty when there are none.
QRect ColorBounds(const QImage& image, const QColor& color) {
  // Unions a 1 x 1 rect for each matching pixel, so the result is the bounding box of every near
  // match. The tolerance of 40 lets antialiased edges still count.
  QRect found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (ColorNear(image.pixel(x, y), color, 40)) found |= QRect(x, y, 1, 1);
  return found;
}

void ExpectNear(const QRect& actual, const QRectF& expected, const std::string& what) {
  SCOPED_TRACE(what);
  // An ASSERT in a void helper returns only from the helper, so an empty result skips the edge
  // checks without ending the test.
  ASSERT_FALSE(actual.isEmpty());
  EXPECT_NEAR(actual.left(), expected.left(), 1.0);
  EXPECT_NEAR(actual.top(), expected.top(), 1.0);
  // QRect's right() is left + width - 1, so adding 1 gives the exclusive edge: QRect(60, 70, 100,
  // 50).right() is 159, and 160 matches 60 + 100.
  EXPECT_NEAR(actual.right() + 1, expected.right(), 1.0);
  EXPECT_NEAR(actual.bottom() + 1, expected.bottom(), 1.0);
}

// A PDF read back: its pages as QPdfDocument sees them, rendered at one
// pixel per point over white.
struct PdfPages {
  // If the load fails, count stays 0 and the vectors stay empty; callers assert on count before
  // indexing images.
  int count = 0;
  std::vector<QSizeF> sizes;
  std::vector<QImage> images;
};

PdfPages ReadPdf(const QString& path) {
  PdfPages pages;
  QPdfDocument document;
  document.load(path);
  if (document.status() != QPdfDocument::Status::Ready) return pages;
  pages.count = document.pageCount();
  for (int i = 0; i < pages.count; ++i) {
    const QSizeF size = document.pagePointSize(i);
    pages.sizes.push_back(size);
    // The render is drawn onto a page filled with white, so areas the PDF leaves uncovered read as
    // white and carry no ink.
    const QImage rendered = document.render(i, size.toSize());
    QImage page(size.toSize(), QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    painter.end();
    pages.images.push_back(page);
  }
  return pages;
}

// pdfinfo's text for the file; null when the tool is not installed.
QString PdfInfo(const QString& path, int lastPage) {
  // With "-l lastPage", pdfinfo lists a size line for each page up to lastPage. A failed start or
  // wait returns a null QString, which callers take as "skip".
  QProcess process;
  process.start(QStringLiteral("pdfinfo"), {QStringLiteral("-l"), QString::number(lastPage), path});
  if (!process.waitForStarted() || !process.waitForFinished()) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Members are built in declaration order. drawing must precede canvas, which takes its address,
// and view is destroyed first.
class PrintViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The view needs both the drawing and a canvas to measure it; the last part of
    // NothingToPrintOrNoRoomGivesNoPages shows that no canvas means no pages.
    view.setDrawing(&drawing);
    view.setDrawView(&canvas);
  }

  // Converts the point rect to the model frame, sets the original size to the frame size and
  // removes the outline, so the inked area equals the frame exactly. The drawing owns the element;
  // the returned pointer is valid while it stays in the list.
  DRElementRectangle* AddBox(const Box& box) {
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(ConvertViewRect(box.rect));
    rect->setOriginalSize(CSPoint{rect->frame().width, rect->frame().height});
    rect->setFillKolor(box.kolor);
    rect->setLineInfo(std::nullopt);
    DRElementRectangle* raw = rect.get();
    drawing.mutableElements().push_back(std::move(rect));
    return raw;
  }
  // A 24-point DejaVu Sans text in the given frame; `ignored` sets the ignoreText flag that
  // printing is expected to honour.
  DRElementText* AddText(const QString& text, const QRectF& frame, bool ignored) {
    auto box = std::make_unique<DRElementText>();
    DRTextInfo info;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(24);
    info.setFont(font);
    box->setTextInfo(info);
    box->setFrame(ConvertViewRect(frame));
    box->setText(text);
    box->setIgnoreText(ignored);
    DRElementText* raw = box.get();
    drawing.mutableElements().push_back(std::move(box));
    return raw;
  }
  // Appends to the existing elements rather than replacing them, so table loops clear the drawing
  // first.
  void Layout(const std::vector<Box>& boxes, bool fit, bool center) {
    for (const Box& box : boxes) AddBox(box);
    drawing.setScaleToFit(fit);
    drawing.setCenterOnPage(center);
  }
  // Checks that the range always starts at page 1 and spans totalPages. EXPECT is used rather than
  // ASSERT so the caller still sees the length.
  uint64_t Paginate(const CSPrintInfo& info) {
    DRPrintView::PageRange range;
    EXPECT_TRUE(view.knowsPageRange(info, &range));
    EXPECT_EQ(range.location, 1u);
    EXPECT_EQ(range.length, view.totalPages());
    return range.length;
  }
  // Prints to a PDF file at 300 dpi and answers its path.
  QString PrintToPdf(const CSPrintInfo& info, uint64_t* printed, const QString& name = QStringLiteral("out.pdf")) {
    // Each call may name its file, so rows do not overwrite one another's output.
    const QString path = dir.filePath(name);
    QPdfWriter writer(path);
    // 300 dpi sets only the device resolution; ReadPdf measures pages in points, so the
    // expectations stay in points.
    writer.setResolution(300);
    *printed = view.print(&writer, info);
    return path;
  }

  SettingsScope settings;
  FakeModelServices services;
  QTemporaryDir dir;
  DRDrawing drawing;
  FakeCanvasHost canvas{&drawing};
  DRPrintView view;
};

// ---- Pagination ------------------------------------------------------------------

TEST_F(PrintViewTest, PagesTileAcrossThenDownAtThePrintScaleOrFitOnOne) {
  // scale is the expected pageScale, across the pages per row, and pages the expected rects in
  // drawing points, in print order. Example "across then down": a 590 x 990 box on 300 x 500 pages
  // needs 2 across and 2 down, numbered left to right, then the next row. "scale 2": pages shrink
  // to 150 x 250, so 200 wide needs 2. "fit 1000 on 500": scale 0.5 makes one page cover 1000 x
  // 1400.
  struct Row {
    const char* name;
    CSPrintInfo info;
    bool fit;
    std::vector<Box> boxes;
    double scale;
    uint64_t across;
    std::vector<QRectF> pages;
  };
  // 400 x 600 paper with 50-point margins: a 300 x 500 page; 600 x 800: 500 x 700.
  const std::vector<Row> rows = {
      {"one page", Paper(400, 600, 50), false, {{{10, 10, 100, 100}}}, 1.0, 1, {{0, 0, 300, 500}}},
      {"twice as wide",
       Paper(400, 600, 50),
       false,
       {{{0, 0, 600, 100}}},
       1.0,
       2,
       {{0, 0, 300, 500}, {300, 0, 300, 500}}},
      {"across then down",
       Paper(400, 600, 50),
       false,
       {{{0, 0, 590, 990}}},
       1.0,
       2,
       {{0, 0, 300, 500}, {300, 0, 300, 500}, {0, 500, 300, 500}, {300, 500, 300, 500}}},
      {"the blank above and left is printed",
       Paper(400, 600, 50),
       false,
       {{{250, 10, 100, 10}}},
       1.0,
       2,
       {{0, 0, 300, 500}, {300, 0, 300, 500}}},
      {"scale 2 halves the page",
       Paper(400, 600, 50, 2.0),
       false,
       {{{0, 0, 200, 100}}},
       2.0,
       2,
       {{0, 0, 150, 250}, {150, 0, 150, 250}}},
      {"scale 0 is full size", Paper(400, 600, 50, 0.0), false, {{{0, 0, 290, 100}}}, 1.0, 1, {{0, 0, 300, 500}}},
      {"negative scale is full size",
       Paper(400, 600, 50, -3.0),
       false,
       {{{0, 0, 290, 100}}},
       1.0,
       1,
       {{0, 0, 300, 500}}},
      {"missing scale is full size",
       Paper(400, 600, 50, kNaN),
       false,
       {{{0, 0, 290, 100}}},
       1.0,
       1,
       {{0, 0, 300, 500}}},
      {"fit 1000 on 500", Paper(600, 800, 50), true, {{{0, 0, 1000, 400}}}, 0.5, 1, {{0, 0, 1000, 1400}}},
      {"fit ignores the print scale",
       Paper(600, 800, 50, 3.0),
       true,
       {{{0, 0, 1000, 400}}},
       0.5,
       1,
       {{0, 0, 1000, 1400}}},
      {"fit of a small drawing is full size",
       Paper(600, 800, 50),
       true,
       {{{20, 30, 100, 100}}},
       1.0,
       1,
       {{0, 0, 500, 700}}},
      // A fitted page laid from 0 would miss content that lies further out.
      {"fit of a drawing far out", Paper(600, 800, 50), true, {{{2000, 10, 100, 100}}}, 1.0, 1, {{2000, 0, 500, 700}}},
      {"fit of a large drawing not at 0",
       Paper(600, 800, 50),
       true,
       {{{300, 0, 1000, 400}}},
       0.5,
       1,
       {{300, 0, 1000, 1400}}},
  };
  // Rows cover tiling from 0 (a box at x 250 still needs two pages), clamping of bad scales to 1,
  // fit choosing its own scale, and a fitted page that starts at the content's left edge.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drawing.mutableElements().clear();
    Layout(row.boxes, row.fit, false);
    ASSERT_EQ(Paginate(row.info), row.pages.size());
    EXPECT_DOUBLE_EQ(view.pageScale(), row.scale);
    EXPECT_EQ(view.pagesAcross(), row.across);
    for (size_t i = 0; i < row.pages.size(); ++i) EXPECT_EQ(view.rectForPage(i + 1), row.pages[i]) << "page " << i + 1;
    // Page numbers are 1-based, so 0 and one past the count give empty rects.
    EXPECT_TRUE(view.rectForPage(0).isEmpty());
    EXPECT_TRUE(view.rectForPage(row.pages.size() + 1).isEmpty());
    // For the fitted rows, the frame is the bounds shrunk by 0.5.
    EXPECT_EQ(view.frame().size(), view.bounds().size() * row.scale);
  }
}

// Covers no content, margins that eat the paper (400 - 2 x 200 = 0), no paper, and content lying
// only before the page origin; none of these may paginate or print.
TEST_F(PrintViewTest, NothingToPrintOrNoRoomGivesNoPages) {
  struct Row {
    const char* name;
    CSPrintInfo info;
    std::vector<Box> boxes;
    bool fit;
  };
  const std::vector<Row> rows = {
      {"empty drawing", Paper(400, 600, 50), {}, false},
      {"empty drawing fitted", Paper(400, 600, 50), {}, true},
      {"margins fill the paper", Paper(400, 600, 200), {{{0, 0, 100, 100}}}, false},
      {"margins fill the paper, fitted", Paper(400, 600, 200), {{{0, 0, 100, 100}}}, true},
      {"no paper", Paper(0, 0, 0), {{{0, 0, 100, 100}}}, false},
      {"content only above and left of the page origin", Paper(400, 600, 50), {{{-2000, -3000, 100, 100}}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drawing.mutableElements().clear();
    Layout(row.boxes, row.fit, true);
    EXPECT_EQ(Paginate(row.info), 0u);
    EXPECT_TRUE(view.rectForPage(1).isEmpty());
    // printed starts at 99 so that a result of 0 must come from print itself.
    uint64_t printed = 99;
    const QString path = PrintToPdf(row.info, &printed);
    EXPECT_EQ(printed, 0u);
    // Either no file or an empty file passes.
    EXPECT_FALSE(QFile::exists(path) && QFile(path).size() > 0);
  }

  // Without a canvas to measure the drawing there is nothing either.
  AddBox({{0, 0, 100, 100}});
  // The box is left in place, so the lack of pages comes from the missing canvas alone.
  view.setDrawView(nullptr);
  EXPECT_EQ(Paginate(Paper(400, 600, 50)), 0u);
}

// At scale 100 a 300 x 500 page covers 3 x 5 points, and 1e6 / 3 far exceeds the cap. All capped
// pages fall in the first row, and the last one starts at (cap - 1) x 3.
TEST_F(PrintViewTest, AbsurdPageCountsAreCapped) {
  // A million points square on pages of 3 x 5 points (scale 100).
  Layout({{{0, 0, 1e6, 1e6}}}, false, false);
  EXPECT_EQ(Paginate(Paper(400, 600, 50, 100.0)), DRPrintView::kMaxPrintPages);
  EXPECT_EQ(view.pagesAcross(), DRPrintView::kMaxPrintPages);
  EXPECT_EQ(view.rectForPage(DRPrintView::kMaxPrintPages), QRectF((DRPrintView::kMaxPrintPages - 1) * 3.0, 0, 3, 5));

  // Across fits, so the cap cuts off rows.
  drawing.mutableElements().clear();
  // A 5-point-wide box needs 2 pages across, so the cap ends the column after cap / 2 rows. The
  // last page is the right-hand one of that row.
  Layout({{{0, 0, 5, 1e6}}}, false, false);
  EXPECT_EQ(Paginate(Paper(400, 600, 50, 100.0)), DRPrintView::kMaxPrintPages);
  EXPECT_EQ(view.pagesAcross(), 2u);
  EXPECT_EQ(view.rectForPage(DRPrintView::kMaxPrintPages),
            QRectF(3, (DRPrintView::kMaxPrintPages / 2 - 1) * 5.0, 3, 5));
}

// Offset = page origin + floor((page - content) / 2) - content origin. "fitted smaller": x is 50 +
// 0 - 40 = 10 and y is 50 + floor(499.5) - 30 = 519. At print scale the bounds size is offset plus
// content: 99 + 101 = 200 and 225 + 50 = 275.
TEST_F(PrintViewTest, ACentredOnePageDrawingIsOffsetToTheMiddleRoundedDown) {
  struct Row {
    const char* name;
    CSPrintInfo info;
    bool fit;
    std::vector<Box> boxes;
    QPointF offset;
    QRectF page;
    QRectF bounds;
  };
  const std::vector<Row> rows = {
      // Page 300 x 500: (300 - 101) / 2 = 99.5 and (500 - 50) / 2 = 225.
      {"at the print scale",
       Paper(400, 600, 50),
       false,
       {{{10, 20, 101, 50}}},
       {99, 225},
       {10, 20, 300, 500},
       {10, 20, 200, 275}},
      {"fitted at full size",
       Paper(400, 600, 50),
       true,
       {{{10, 20, 101, 50}}},
       {99, 225},
       {10, 20, 300, 500},
       {10, 20, 200, 275}},
      // Page 1000 x 1400 at 0.5: (1400 - 401) / 2 = 499.5; moved into the page
      // rectangle, whose origin is at the margins.
      {"fitted smaller",
       Paper(600, 800, 50),
       true,
       {{{40, 30, 1000, 401}}},
       {10, 519},
       {50, 50, 1000, 1400},
       {50, 50, 1000, 1400}},
      {"two pages are not centred",
       Paper(400, 600, 50),
       false,
       {{{0, 0, 500, 50}}},
       {0, 0},
       {0, 0, 300, 500},
       {0, 0, 500, 50}},
  };
  // With two pages, centring is off: the offset stays (0, 0) and the bounds are the content alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drawing.mutableElements().clear();
    Layout(row.boxes, row.fit, true);
    Paginate(row.info);
    EXPECT_EQ(view.drawOffset(), row.offset);
    EXPECT_EQ(view.rectForPage(1), row.page);
    EXPECT_EQ(view.bounds(), row.bounds);
  }
}

// The size is the paper less its margins, divided by a valid scale. Landscape swaps the sheet to
// 600 x 400, so (500 x 300) / 2 = 250 x 150. Uneven margins give 360 / 0.5 = 720 and 550 / 0.5 =
// 1100. Margins larger than the paper give an empty size.
TEST(PrintablePageSize, IsThePaperLessMarginsOverTheScale) {
  struct Row {
    const char* name;
    CSPrintInfo info;
    QSizeF size;
  };
  CSPrintInfo landscape = Paper(400, 600, 50, 2.0);
  landscape.orientation = CSPrintInfo::Landscape;
  CSPrintInfo uneven = Paper(400, 600, 0, 0.5);
  uneven.leftMargin = 10;
  uneven.rightMargin = 30;
  uneven.topMargin = 5;
  uneven.bottomMargin = 45;
  const std::vector<Row> rows = {
      {"full size", Paper(400, 600, 50), {300, 500}},
      {"scaled", Paper(400, 600, 50, 4.0), {75, 125}},
      {"landscape", landscape, {250, 150}},
      {"uneven margins", uneven, {720, 1100}},
      {"scale 0", Paper(400, 600, 50, 0.0), {300, 500}},
      {"negative scale", Paper(400, 600, 50, -2.0), {300, 500}},
      {"missing scale", Paper(400, 600, 50, kNaN), {300, 500}},
      {"infinite scale", Paper(400, 600, 50, std::numeric_limits<double>::infinity()), {300, 500}},
      {"no room", Paper(400, 600, 300), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PrintablePageSize(row.info), row.size);
  }
}

TEST_F(PrintViewTest, PageBreakSizeIsThePrintedPageSize) {
  // The canvas's page breaks fall where tiled pages do, at every scale.
  Layout({{{0, 0, 2000, 2000}}}, false, false);
  // Scale 0 is included, and the fractional margin of 36.5 tests non-integer page sizes.
  for (const double scale : {1.0, 0.75, 1.3, 2.0, 0.0}) {
    SCOPED_TRACE(scale);
    const CSPrintInfo info = Paper(612, 792, 36.5, scale);
    Paginate(info);
    EXPECT_EQ(view.rectForPage(1).size(), PrintablePageSize(info));
    // The drawing is 2000 wide, so page 2 sits to the right of page 1 on the same row.
    EXPECT_EQ(view.rectForPage(2).topLeft(), QPointF(PrintablePageSize(info).width(), 0));
  }
}

// ---- Printed pages ---------------------------------------------------------------

TEST_F(PrintViewTest, PrintedPagesShowTheirPartOfTheDrawingInsideTheMargins) {
  // Ink page indexes are 0-based.
  struct Ink {
    int page;
    QColor color;
    QRectF at;  // points on the sheet; empty: none of that colour
  };
  struct Row {
    const char* name;
    CSPrintInfo info;
    bool fit;
    bool center;
    std::vector<Box> boxes;
    QSizeF sheet;
    int pages;
    std::vector<Ink> inks;
  };
  CSPrintInfo landscape = Paper(400, 600, 50);
  landscape.orientation = CSPrintInfo::Landscape;
  // Sheet positions add the margin to the scaled drawing position. "scale 2": 50 + 10 x 2 = 70 and
  // 50 + 20 x 2 = 90, with a 200 x 100 size. "two pages": blue at x 400 lands on page 2 at 400 -
  // 300 + 50 = 150. "centred and fitted": y is 50 + 499 x 0.5 = 299.5, and the height is 401 x 0.5
  // = 200.5.
  const std::vector<Row> rows = {
      {"one page",
       Paper(400, 600, 50),
       false,
       false,
       {{{10, 20, 100, 50}}},
       {400, 600},
       1,
       {{0, kRedColor, {60, 70, 100, 50}}}},
      {"two pages left to right",
       Paper(400, 600, 50),
       false,
       false,
       {{{0, 0, 100, 100}, kRed}, {{400, 0, 100, 100}, kBlue}},
       {400, 600},
       2,
       {{0, kRedColor, {50, 50, 100, 100}},
        {0, kBlueColor, {}},
        {1, kBlueColor, {150, 50, 100, 100}},
        {1, kRedColor, {}}}},
      {"a page's neighbours stay off its margins",
       Paper(400, 600, 50),
       false,
       false,
       {{{200, 0, 200, 100}, kRed}},
       {400, 600},
       2,
       {{0, kRedColor, {250, 50, 100, 100}}, {1, kRedColor, {50, 50, 100, 100}}}},
      {"scale 2",
       Paper(400, 600, 50, 2.0),
       false,
       false,
       {{{10, 20, 100, 50}}},
       {400, 600},
       1,
       {{0, kRedColor, {70, 90, 200, 100}}}},
      {"fit 1000 on 500",
       Paper(600, 800, 50),
       true,
       false,
       {{{0, 0, 1000, 400}}},
       {600, 800},
       1,
       {{0, kRedColor, {50, 50, 500, 200}}}},
      {"centred",
       Paper(400, 600, 50),
       false,
       true,
       {{{10, 20, 101, 50}}},
       {400, 600},
       1,
       {{0, kRedColor, {149, 275, 101, 50}}}},
      {"centred and fitted at 0.5",
       Paper(600, 800, 50),
       true,
       true,
       {{{40, 30, 1000, 401}}},
       {600, 800},
       1,
       {{0, kRedColor, {50, 299.5, 500, 200.5}}}},
      {"landscape", landscape, false, false, {{{0, 0, 450, 100}}}, {600, 400}, 1, {{0, kRedColor, {50, 50, 450, 100}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drawing.mutableElements().clear();
    Layout(row.boxes, row.fit, row.center);
    uint64_t printed = 0;
    const QString path = PrintToPdf(row.info, &printed, QStringLiteral("%1.pdf").arg(row.name));
    EXPECT_EQ(printed, uint64_t(row.pages));
    const PdfPages pdf = ReadPdf(path);
    ASSERT_EQ(pdf.count, row.pages);
    // The PDF sheet is the whole paper, margins included, swapped for landscape.
    for (const QSizeF& size : pdf.sizes) {
      EXPECT_NEAR(size.width(), row.sheet.width(), 0.5);
      EXPECT_NEAR(size.height(), row.sheet.height(), 0.5);
    }
    for (const Ink& ink : row.inks) {
      // Indexing is safe because the page count was asserted above.
      const QRect found = ColorBounds(pdf.images[ink.page], ink.color);
      const std::string what = "page " + std::to_string(ink.page + 1) + " " + ink.color.name().toStdString();
      if (ink.at.isEmpty())
        EXPECT_TRUE(found.isEmpty()) << what;
      else
        ExpectNear(found, ink.at, what);
    }

    const QString info = PdfInfo(path, row.pages);
    // pdfinfo is optional; without it only the QPdfDocument checks run.
    if (info.isNull()) continue;
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(row.pages))))
        << info.toStdString();
    // QString::arg prints 400.0 as "400", giving e.g. "400 x 600 pts", which should appear once
    // per page.
    const QString size = QStringLiteral("%1 x %2 pts").arg(row.sheet.width()).arg(row.sheet.height());
    EXPECT_EQ(info.count(size), row.pages) << info.toStdString();
  }
}

TEST_F(PrintViewTest, APrinterPrintsOnThePageSetUpWhateverItHadBefore) {
  // The printer is set to A4 with 10-point margins, yet the sheet must come out 400 x 600 with the
  // red box 50 points in, for fullPage both off and on.
  AddBox({{10, 20, 100, 50}});
  const CSPrintInfo info = Paper(400, 600, 50);
  for (const bool fullPage : {false, true}) {
    SCOPED_TRACE(fullPage);
    const QString path = dir.filePath(fullPage ? QStringLiteral("full.pdf") : QStringLiteral("inside.pdf"));
    {
      // The block ends the printer's life before the file is read back.
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(path);
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Point);
      printer.setFullPage(fullPage);
      EXPECT_EQ(view.print(&printer, info), 1u);
    }
    const PdfPages pdf = ReadPdf(path);
    ASSERT_EQ(pdf.count, 1);
    EXPECT_NEAR(pdf.sizes[0].width(), 400, 0.5);
    EXPECT_NEAR(pdf.sizes[0].height(), 600, 0.5);
    ExpectNear(ColorBounds(pdf.images[0], kRedColor), QRectF(60, 70, 100, 50), "red");
  }
}

TEST_F(PrintViewTest, PaperShowsNoCasingsAndNoIgnoredTexts) {
  // Selecting all three elements would draw casings on screen; the hidden text is marked ignored.
  DRElementRectangle* box = AddBox({{20, 20, 100, 60}});
  DRElementText* shown = AddText(QStringLiteral("Shown"), QRectF(20, 120, 200, 40), false);
  DRElementText* hidden = AddText(QStringLiteral("Hidden"), QRectF(20, 200, 200, 40), true);
  canvas.selected = {box, shown, hidden};
  const QRectF hiddenArea = ConvertMeasureRect(hidden->frame());

  // The same drawing on the canvas shows casings around the selection and
  // the hidden text, so their absence on paper is the print view's doing.
  const QImage screen = Render(
      QSize(300, 300), [&] { PaintDrawing(drawing, QRectF(0, 0, 300, 300), DRPaintMode::Screen, &canvas, &canvas); });
  // The strip from y 0 to 18 lies above the box at y 20 and holds only casing dots on screen.
  EXPECT_GT(InkCount(screen, QRect(0, 0, 300, 18)), 0);  // dots above the box
  EXPECT_GT(InkCount(screen, hiddenArea.toAlignedRect().adjusted(2, 2, -2, -2)), 0);

  // Sheet 300 x 300 with no margins: one point per pixel, as on the canvas.
  uint64_t printed = 0;
  const QString path = PrintToPdf(Paper(300, 300, 0), &printed);
  ASSERT_EQ(printed, 1u);
  const PdfPages pdf = ReadPdf(path);
  ASSERT_EQ(pdf.count, 1);
  const QImage& page = pdf.images[0];
  // The ink above y 110 must be exactly the box, with no casing around it.
  ExpectNear(InkBounds(page, QRect(0, 0, 300, 110)), QRectF(20, 20, 100, 60), "box without casing");
  EXPECT_GT(InkCount(page, QRect(20, 120, 200, 40)), 0);  // the shown text
  // This region starts below the shown text (ending at 160) and covers the hidden text's frame at
  // 200 to 240.
  EXPECT_EQ(InkCount(page, QRect(0, 165, 300, 135)), 0);  // nothing of the hidden one
  // Printing leaves the text in the drawing.
  EXPECT_EQ(drawing.elements().size(), 3u);
  EXPECT_TRUE(hidden->ignoreText());
}

// A print right after a package opened, before its pictures decoded: every
// picture is on paper, and the drawing has taken them all.
TEST_F(PrintViewTest, APrintRightAfterTheOpenHasEveryPicture) {
  // Writes a package holding three 40 x 30 blue PNG bitmaps at x 20, 120 and 220.
  const QString package = dir.filePath(QStringLiteral("Pictures.TWdraw"));
  {
    DRDrawing source;
    for (int i = 0; i < 3; ++i) {
      QImage blue(40, 30, QImage::Format_RGB32);
      blue.fill(kBlueColor);
      const QString file = dir.filePath(QStringLiteral("blue-%1.png").arg(i));
      ASSERT_TRUE(blue.save(file, "PNG"));
      bool canceled = false;
      auto bitmap = std::make_unique<DRElementBitmap>(DRPainting::paintingFromFile(file, &canceled));
      bitmap->setFrame(ConvertViewRect(QRectF(20 + 100 * i, 20, 40, 30)));
      source.mutableElements().push_back(std::move(bitmap));
    }
    ASSERT_TRUE(source.saveNative(package, false, nullptr));
  }
  // No pool thread decodes: nothing has when the print begins.
  const auto restore = qScopeGuard([threads = DRPictureDecoding::setPoolThreads(0)] {
    DRPictureDecoding::setPoolThreads(threads);
  });
  ASSERT_TRUE(drawing.loadNativeFile(package));
  const auto loading = [this] {
    int count = 0;
    for (const auto& element : drawing.elements()) {
      const auto* bitmap = dynamic_cast<const DRElementBitmap*>(element.get());
      if (bitmap && bitmap->painting() && bitmap->painting()->isLoading()) ++count;
    }
    return count;
  };
  // All three pictures are still undecoded when printing starts.
  EXPECT_EQ(loading(), 3);

  uint64_t printed = 0;
  const QString path = PrintToPdf(Paper(400, 300, 0), &printed);
  ASSERT_EQ(printed, 1u);
  // Printing has decoded every picture in the drawing itself, not just a copy for paper.
  EXPECT_EQ(loading(), 0);
  const PdfPages pdf = ReadPdf(path);
  ASSERT_EQ(pdf.count, 1);
  // The three pictures together span x 20 to 260, so their union is 240 wide.
  ExpectNear(ColorBounds(pdf.images[0], kBlueColor), QRectF(20, 20, 240, 30), "the pictures");
}

}  // namespace
