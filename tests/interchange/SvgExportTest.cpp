/*
 * Tests SVG export: model elements are built in code, turned into SVG text or files, and checked
 * by their markup, by reading the markup back through the SVG reader, and optionally by outside
 * tools. Helpers in the anonymous namespaces make shapes, polygons and texts, and run the exporter
 * with its error reported as a test failure. A parameterised suite round-trips one shape of each
 * kind and compares type, frame, colours and curve controls. Each element is paired with a square
 * at the origin so that frames can be compared relative to it. Save-path tests cover failed
 * writes, a fault hook on the atomic swap and the services facade.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLineF>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <limits>

#include "interchange/Css.h"
#include "interchange/DRInterchangeServices.h"
#include "interchange/SvgExport.h"
#include "interchange/SvgImport.h"
#include "interchange/SvgKeys.h"
#include "support/CSXmlDecoder.h"
#include "support/Fonts.h"
#include "model/DRDrawing.h"
#include "model/DRElementArc.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementLine.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementText.h"
#include "model/DRPainting.h"
#include "model/DrawingPainter.h"
#include "model/TextLayout.h"
#include "platform/AtomicSwap.h"
#include "testkit/ImageCompare.h"
#include "testkit/LogCapture.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"
#include "testkit/model/ElementTestSupport.h"

namespace {

// Measure units in one SVG pixel. The path test below divides model coordinates by it to get
// pixels, where 72 points come out as 96 pixels.
constexpr MeasureUnit kPixel = 9525;

// Builds a solid line of the given width in points and colour. The colour is set without
// registering it, so the test needs no colour table.
DRLineInfo Stroke(double points, Kolor kolor = MakeKolor(0, 0, 200)) {
  DRLineInfo line;
  line.setWidth(Pt(points));
  line.setKolorWithoutRegistering(kolor);
  return line;
}

// Makes a shape of type T whose original size equals its frame, so its points are not scaled. The
// fill is set only for closed element types; other types ignore `fill`. An absent `line` leaves
// the shape unstroked.
template <typename T>
std::unique_ptr<T> Shape(const CSRect& frame, Kolor fill, std::optional<DRLineInfo> line = std::nullopt) {
  auto element = std::make_unique<T>();
  element->setFrame(frame);
  element->setOriginalSize(CSPoint{frame.width, frame.height});
  if constexpr (std::is_base_of_v<DRElementClosed, T>) element->setFillKolor(fill);
  element->setLineInfo(line);
  return element;
}

// Makes a polygon from points in its own frame. With `curves`, each point gets a control pair
// built from its neighbours, wrapping at both ends. For i = 0 the neighbour before is the last
// point even when the polygon is open.
std::unique_ptr<DRElementPolygon> Polygon(const CSRect& frame, std::vector<CSPoint> points, bool closed, bool curves,
                                          Kolor fill, std::optional<DRLineInfo> line) {
  auto polygon = Shape<DRElementPolygon>(frame, fill, line);
  polygon->setPoints(points);
  polygon->setClosed(closed);
  if (curves) {
    std::vector<DRControlPair> pairs;
    const size_t n = points.size();
    // (i + n - 1) % n rather than i - 1 keeps the unsigned index from wrapping below zero at i =
    // 0.
    for (size_t i = 0; i < n; ++i)
      pairs.push_back(SetControlPair(points[(i + n - 1) % n], points[i], points[(i + 1) % n]));
    polygon->setControlPairs(pairs);
    polygon->setCurves(true);
    polygon->setControlPairs(pairs);
  }
  return polygon;
}

// Makes a 12 pt text element in a fixed face. setHeight runs only after the text and frame are
// set, and the original size is read from the frame after that, so it takes the height setHeight
// gives.
std::unique_ptr<DRElementText> Text(const CSRect& frame, const QString& text, Kolor kolor) {
  auto element = std::make_unique<DRElementText>();
  DRTextInfo info;
  info.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
  info.setTextKolor(kolor);
  element->setTextInfo(info);
  element->setText(text);
  element->setFrame(frame);
  element->setHeight();
  element->setOriginalSize(CSPoint{element->frame().width, element->frame().height});
  return element;
}

// Exports a list to SVG text. A failure is recorded with EXPECT rather than ASSERT and yields an
// empty string, so each caller's own checks still run and print the empty output.
QString Svg(const DRElementList& elements) {
  CSError error;
  const std::optional<QString> text = SvgTextForElements(elements, &error);
  EXPECT_TRUE(text.has_value()) << error.reason().toStdString();
  return text.value_or(QString());
}

// Moves any number of uniquely owned elements into one list in argument order, so the first
// argument is drawn first.
template <typename... Elements>
DRElementList List(std::unique_ptr<Elements>... elements) {
  // The comma fold pushes each element left to right; each unique_ptr is moved out, so the
  // arguments are empty afterwards.
  DRElementList list;
  (list.push_back(std::move(elements)), ...);
  return list;
}

// Counts how often `what` occurs in `text`. Tests use it for tag and attribute tallies.
int Count(const QString& text, const QString& what) {
  return int(text.count(what));
}

}  // namespace

// Bitmaps cannot be written as SVG. A document holding only a bitmap must fail with code -50 and
// leave the folder empty, hidden temporary files included.
TEST(SvgExport, BitmapsAloneFailAndWriteNothing) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("out.svg"));
  DRElementList elements;
  auto bitmap = std::make_unique<DRElementBitmap>(std::make_shared<DRPainting>(QSizeF(10, 10)));
  bitmap->setFrame(PtRect(0, 0, 10, 10));
  elements.push_back(std::move(bitmap));
  CSError error;
  EXPECT_FALSE(SaveSvgFile(elements, CSRect{}, path, &error));
  EXPECT_EQ(error.code(), -50);
  EXPECT_EQ(error.failureReason(), QStringLiteral("The document does not contain any shapes I can save to SVG"));
  EXPECT_FALSE(QFileInfo::exists(path));
  // QDir::Hidden is included so that a leftover dot-named temporary file would also be counted.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// A 72 pt circle is 96 pixels across, so its radius is 48. A 2 pt stroke is 2.667 pixels, and half
// of it is 1.333, so the written radius is 48 − 1.333 = 46.667 and the stroke stays inside the
// frame. Without a fill colour, fill is "none".
TEST(SvgExport, CircleInsetByHalfItsStroke) {
  const QString svg = Svg(List(Shape<DRElementEllipse>(PtRect(0, 0, 72, 72), g_nilKolor, Stroke(2))));
  EXPECT_TRUE(svg.contains(QStringLiteral(" r=\"46.667\""))) << svg.toStdString();
  EXPECT_TRUE(svg.contains(QStringLiteral("cx=\"48\" cy=\"48\""))) << svg.toStdString();
  EXPECT_TRUE(svg.contains(QStringLiteral("fill=\"none\""))) << svg.toStdString();
}

// The root carries only a viewBox, with no width attribute, and the viewBox starts at zero. A 100
// × 50 pt rectangle is written as 133.333 × 66.667 pixels (×96/72). No gradient means no defs
// block.
TEST(SvgExport, DocumentLayout) {
  const QString svg = Svg(List(Shape<DRElementRectangle>(PtRect(0, 0, 100, 50), MakeKolor(255, 0, 0))));
  EXPECT_TRUE(svg.startsWith(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 136 70\">")))
      << svg.toStdString();
  EXPECT_TRUE(svg.contains(QStringLiteral("<desc>Created by Tindle Draw"))) << svg.toStdString();
  EXPECT_FALSE(svg.contains(QStringLiteral("<defs"))) << svg.toStdString();
  EXPECT_FALSE(svg.contains(QStringLiteral(" width=\"136\""))) << svg.toStdString();
  EXPECT_TRUE(svg.contains(QStringLiteral("fill=\"rgb(255,0,0)\" x=\"0\" y=\"0\" width=\"133.333\" height=\"66.667\"")))
      << svg.toStdString();
}

// Dash arrays are written in whole pixels. A 1 pt dash gives "7 3" whether or not the pattern
// scales. A 2 pt scaling dash doubles it to "14 6". A solid line has no dasharray.
TEST(SvgExport, DashStylesInWholePixels) {
  struct Case {
    int64_t style;
    double width;
    bool scale;
    const char* expected;
  };
  // The solid row expects "": captured(1) of a failed match is empty, so that row passes only when
  // no stroke-dasharray is written.
  const Case cases[] = {{kLineStyleDash, 1, false, "7 3"}, {kLineStyleDash, 1, true, "7 3"},
                        {kLineStyleDot, 1, false, "2 3"},  {kLineStyleDash, 2, true, "14 6"},
                        {kLineStyleSolid, 1, false, ""}};
  for (const Case& c : cases) {
    DRLineInfo line = Stroke(c.width);
    line.setLineStyle(c.style);
    line.setScalePattern(c.scale);
    auto element = std::make_unique<DRElementLine>();
    element->setFrame(PtRect(0, 0, 50, 0));
    element->setStartPoint(CSPoint{0, 0});
    element->setEndPoint(CSPoint{Pt(50), 0});
    element->setLineInfo(line);
    const QString svg = Svg(List(std::move(element)));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("stroke-dasharray=\"([^\"]*)\"")).match(svg);
    EXPECT_EQ(match.captured(1), QString::fromLatin1(c.expected)) << svg.toStdString();
  }
}

// Two shapes with the same linear gradient share one definition. Ids are numbered across gradient
// kinds in order of first use, so the radial one is number 2. The defs block lies after the
// description and before the first shape.
TEST(SvgExport, EqualGradientsShareOneDefinitionAheadOfTheShapes) {
  DRGradient gradient;
  gradient.setStops({CSGradientStop{0, MakeKolor(255, 0, 0)}, CSGradientStop{kGradientStopScale, MakeKolor(0, 0, 255)}});
  auto first = Shape<DRElementRectangle>(PtRect(0, 0, 20, 20), g_nilKolor);
  first->setGradient(gradient);
  auto second = Shape<DRElementEllipse>(PtRect(30, 0, 20, 10), g_nilKolor);
  second->setGradient(gradient);
  // A copy of the same stops, made radial, must get its own definition rather than reuse the
  // linear one.
  DRGradient radial = gradient;
  radial.setRadial(true);
  auto third = Shape<DRElementRectangle>(PtRect(60, 0, 20, 20), g_nilKolor);
  third->setGradient(radial);
  const QString svg = Svg(List(std::move(first), std::move(second), std::move(third)));
  EXPECT_EQ(Count(svg, QStringLiteral("<linearGradient ")), 1) << svg.toStdString();
  EXPECT_EQ(Count(svg, QStringLiteral("fill=\"url(#linearGradient1)\"")), 2) << svg.toStdString();
  EXPECT_EQ(Count(svg, QStringLiteral("fill=\"url(#radialGradient2)\"")), 1) << svg.toStdString();
  const qsizetype desc = svg.indexOf(QStringLiteral("<desc>"));
  const qsizetype defs = svg.indexOf(QStringLiteral("<defs>"));
  const qsizetype rect = svg.indexOf(QStringLiteral("<rect "));
  EXPECT_TRUE(desc < defs && defs < rect) << svg.toStdString();
  EXPECT_TRUE(svg.contains(QStringLiteral("<stop offset=\"1\" stop-color=\"rgb(0,0,255)\"/>"))) << svg.toStdString();
  // The gradients come back through the reader.
  QString reason;
  const std::optional<DRElementList> read = ReadSvgElements(svg.toUtf8(), &reason);
  ASSERT_TRUE(read) << reason.toStdString();
  ASSERT_EQ(read->size(), 3u);
  // ASSERT inside the loop stops the test before the dereferences below if any read element lost
  // its gradient.
  for (const auto& element : *read) ASSERT_NE(element->gradientStyle(), nullptr);
  EXPECT_EQ(read->at(0)->gradientStyle()->stops(), gradient.stops());
  EXPECT_TRUE(read->at(2)->gradientStyle()->isRadial());
  // The radius written is where our last circle lies, so the stops stay.
  EXPECT_TRUE(svg.contains(QStringLiteral("r=\"70.7%\""))) << svg.toStdString();
  EXPECT_EQ(read->at(2)->gradientStyle()->stops(), gradient.stops());
}

// Each line of a text is one tspan inside a single text element, and each tspan's y is greater
// than the one before. Wrapping follows the model's layout. A text with an invisible colour writes
// no text element, yet the export still succeeds, unlike the bitmap-only case.
TEST(SvgExport, LinesOfTextBecomeTspans) {
  const QString svg = Svg(List(Text(PtRect(10, 10, 200, 20), QStringLiteral("one\ntwo\nthree"), MakeKolor(0, 128, 0))));
  EXPECT_EQ(Count(svg, QStringLiteral("<text ")), 1) << svg.toStdString();
  EXPECT_EQ(Count(svg, QStringLiteral("<tspan ")), 3) << svg.toStdString();
  EXPECT_TRUE(svg.contains(QStringLiteral(">three</tspan>"))) << svg.toStdString();
  // Each line sits lower than the one before.
  const QRegularExpression y(QStringLiteral("<tspan x=\"[^\"]*\" y=\"([^\"]*)\""));
  // −1 lies below any y written, so the first line passes.
  double previous = -1;
  for (const QRegularExpressionMatch& match : y.globalMatch(svg)) {
    EXPECT_GT(match.captured(1).toDouble(), previous);
    previous = match.captured(1).toDouble();
  }
  // A word-wrapped line breaks where our layout breaks it.
  const QString wrapped = Svg(List(Text(PtRect(0, 0, 60, 20), QStringLiteral("alpha beta gamma delta"), g_blackKolor)));
  EXPECT_GE(Count(wrapped, QStringLiteral("<tspan ")), 2) << wrapped.toStdString();
  // An invisible text colour writes nothing, but the text still counts.
  const QString hidden = Svg(List(Text(PtRect(0, 0, 60, 20), QStringLiteral("x"), g_nilKolor)));
  EXPECT_FALSE(hidden.contains(QStringLiteral("<text"))) << hidden.toStdString();
}

// A word wider than its box is written broken where the box breaks it:
// one line to each tspan, each as wide as the box at most, as many as the
// box's height holds, every letter written.
TEST(SvgExport, AWordWiderThanItsBoxIsWrittenInTheLinesItIsDrawnIn) {
  // At 48 pt, "SUMMER" alone is wider than 111 pt, so the layout breaks inside the word.
  auto element = Text(PtRect(10, 10, 111, 20), QStringLiteral("SUMMER FAIR"), g_blackKolor);
  DRTextInfo info = element->textInfo();
  info.setFont(QFont(QStringLiteral("DejaVu Sans"), 48));
  element->setTextInfo(info);
  // The frame and character format are taken after the 48 pt font is set and before the element is
  // moved into the list. They are what each written line is measured against.
  const QRectF frame = ConvertMeasureRect(element->frame());
  const QTextCharFormat format = info.expressWithText(element->text(), false).formatAt(0);
  const QString svg = Svg(List(std::move(element)));
  QStringList lines;
  const QRegularExpression tspan(QStringLiteral(">([^<]*)</tspan>"));
  for (const QRegularExpressionMatch& match : tspan.globalMatch(svg)) lines << match.captured(1);
  EXPECT_GT(lines.size(), 2) << svg.toStdString();
  // Spaces are removed before comparing, so the check is that every letter is written in order,
  // wherever the breaks and spaces fall.
  EXPECT_EQ(lines.join(QString()).remove(u' '), QStringLiteral("SUMMERFAIR"));
  // Infinite width measures each line as one unwrapped run. Each must fit the box width, and all
  // lines stacked must take exactly the box height.
  const double unlimited = std::numeric_limits<double>::infinity();
  for (const QString& line : lines)
    EXPECT_LE(TextBoxSize(CSAttributedString(line.trimmed(), format), unlimited).width(), frame.width()) << line.toStdString();
  EXPECT_EQ(TextBoxSize(CSAttributedString(lines.join(u'\n'), format), unlimited).height(), frame.height());
}

// A family is quoted with single quotes unless it contains one, then with double quotes. A name
// holding both marks cannot be quoted, so only the generic family is written.
TEST(SvgExport, FontFamilyQuotedWithTheMarkItLacks) {
  struct Case {
    const char* family;
    const char* expected;  // a prefix of the attribute, or "" for the generic family alone
  };
  const Case cases[] = {{"DejaVu Sans", "'DejaVu Sans', "}, {"O'Neil Sans", "\"O'Neil Sans\", "},
                        {"Both'\"Marks", ""}};
  for (const Case& c : cases) {
    auto text = Text(PtRect(0, 0, 100, 20), QStringLiteral("x"), g_blackKolor);
    DRTextInfo info = text->textInfo();
    QFont font = info.fontValue();
    font.setFamilies({QString::fromUtf8(c.family)});
    info.setFont(font);
    text->setTextInfo(info);
    const QString family = text->textInfo().fontValue().family();
    const QString svg = Svg(List(std::move(text)));
    // The encoder escapes quotes in attribute values; read the value back.
    std::unique_ptr<CSXmlDecoder> decoder = CSXmlDecoder::createWithData(svg.toUtf8());
    ASSERT_TRUE(decoder);
    decoder->setKeyDecoder(SvgKeyTable());
    QString value;
    while (decoder->getNextTag()) {
      if (decoder->startTag() && decoder->key() == kSvgText)
        value = decoder->stringAttributeForTag(QStringLiteral("font-family"));
    }
    // Rows whose family the font model replaced are skipped, since the written name is then not
    // the one asked for.
    if (family != QString::fromUtf8(c.family)) continue;  // the model mapped an uninstalled family
    // An empty `expected` marks the row that must write the generic family alone: no quote of
    // either kind, but not empty.
    if (*c.expected == 0) {
      EXPECT_FALSE(value.contains(QLatin1Char('\'')) || value.contains(QLatin1Char('"'))) << value.toStdString();
      EXPECT_FALSE(value.isEmpty());
    } else {
      EXPECT_TRUE(value.startsWith(QString::fromUtf8(c.expected))) << value.toStdString();
    }
  }
}

// The font-family attribute of the first text of an SVG text.
QString TextFontFamily(const QString& svg) {
  // Returns the font-family attribute of the first text element, or an empty string when the data
  // does not parse or holds no text.
  std::unique_ptr<CSXmlDecoder> decoder = CSXmlDecoder::createWithData(svg.toUtf8());
  if (!decoder) return QString();
  decoder->setKeyDecoder(SvgKeyTable());
  while (decoder->getNextTag()) {
    if (decoder->startTag() && decoder->key() == kSvgText)
      return decoder->stringAttributeForTag(QStringLiteral("font-family"));
  }
  return QString();
}

// A text that came in naming Arial goes out naming Arial first, then the
// face drawn for it (without a foundry tag) and the generic family; read
// back it finds the same face and keeps the same request.
TEST(SvgExport, TextsNameTheFamiliesTheFileAskedForFirst) {
  // An SVG text naming Arial, then Helvetica, then sans-serif.
  const QByteArray in =
      "<svg xmlns='http://www.w3.org/2000/svg'><text x='10' y='40' font-size='20' "
      "font-family=\"Arial, Helvetica, sans-serif\">Chart</text></svg>";
  QString reason;
  std::optional<DRElementList> elements = ReadSvgElements(in, &reason);
  ASSERT_TRUE(elements && elements->size() == 1) << reason.toStdString();
  const auto* text = dynamic_cast<const DRElementText*>(elements->front().get());
  ASSERT_TRUE(text);
  // `requested` keeps the file's own list, while `drawn` is the face actually used. The two are
  // compared separately below.
  const QString requested = text->textInfo().requestedFamilies();
  const QFont font = text->textInfo().fontValue();
  const QString drawn = DrawnFamilyName(font);
  EXPECT_TRUE(requested.startsWith(QStringLiteral("'Arial'"))) << requested.toStdString();
  EXPECT_FALSE(font.family().contains(u'[')) << font.family().toStdString();

  // The written list must name Arial first, include the drawn face exactly once, end with the
  // font's generic family, and carry no bracketed foundry tag.
  const QString family = TextFontFamily(Svg(*elements));
  EXPECT_FALSE(family.contains(u'[')) << family.toStdString();
  const QStringList items = CssFamilyItems(family);
  ASSERT_GE(items.size(), 3) << family.toStdString();
  EXPECT_EQ(items.front(), QStringLiteral("Arial"));
  EXPECT_EQ(items.count(drawn), 1) << family.toStdString();
  EXPECT_EQ(items.back(), GenericFamilyForFont(font));

  // A copy of the read text is written and read again, to check that a second trip keeps the same
  // face and request.
  std::optional<DRElementList> again = ReadSvgElements(Svg(List(text->copy())).toUtf8(), &reason);
  ASSERT_TRUE(again && again->size() == 1) << reason.toStdString();
  const auto* read = dynamic_cast<const DRElementText*>(again->front().get());
  ASSERT_TRUE(read);
  EXPECT_EQ(DrawnFamilyName(read->textInfo().fontValue()), drawn);
  // The families asked for lead the request read back, as they led the first.
  QStringList asked = CssFamilyItems(requested);
  asked.removeIf([](const QString& item) { return !CssGenericFamilyName(item).isEmpty(); });
  EXPECT_EQ(CssFamilyItems(read->textInfo().requestedFamilies()).mid(0, asked.size()), asked)
      << read->textInfo().requestedFamilies().toStdString();

  // A text without a request names its face and the generic family alone.
  const QString plain = TextFontFamily(Svg(List(Text(PtRect(0, 0, 100, 20), QStringLiteral("x"), g_blackKolor))));
  EXPECT_EQ(plain, QStringLiteral("'DejaVu Sans', sans-serif"));
}

// The family list a text read from a file writes: the file's families but
// the generic ones, in their order, then the face drawn (marked "*" in the
// table, one of the row's faces) when it is not among them, then one generic
// family: the one the file named, else the face's own, which is never
// sans-serif for a serif face. Written and read again, the list stands.
TEST(SvgExport, FamilyListsKeepTheFilesFamiliesThenTheFaceThenOneGeneric) {
  // Each row gives a file's family list, the list expected back, and the faces "*" may stand for.
  // The installed face chosen differs between systems, so any face in the set is accepted.
  const QStringList serifFaces = {"DejaVu Serif", "Noto Serif", "Nimbus Roman", "Liberation Serif", "P052", "C059"};
  const QStringList monoFaces = {"DejaVu Sans Mono", "Noto Sans Mono", "Nimbus Mono PS", "Liberation Mono"};
  const QStringList timesFaces = {"Liberation Serif", "Nimbus Roman", "Tinos"};
  const QStringList helveticaFaces = {"Nimbus Sans", "Liberation Sans", "Arimo"};
  const QStringList courierFaces = {"Liberation Mono", "Nimbus Mono PS", "Cousine"};
  const struct {
    const char* list;
    QStringList written;  // "*" stands for the face drawn
    QStringList faces;    // what "*" may be
  } rows[] = {
      {"serif", {"*", "serif"}, serifFaces},
      {"Georgia, serif", {"Georgia", "*", "serif"}, serifFaces},
      {"'Times New Roman'", {"Times New Roman", "*", "serif"}, timesFaces},
      {"'Times New Roman', Times, serif", {"Times New Roman", "Times", "*", "serif"}, timesFaces},
      {"Helvetica, Arial, sans-serif", {"Helvetica", "Arial", "*", "sans-serif"}, helveticaFaces},
      {"'Courier New', monospace", {"Courier New", "*", "monospace"}, courierFaces},
      {"monospace", {"*", "monospace"}, monoFaces},
      {"'Nimbus Roman'", {"Nimbus Roman", "serif"}, {}},
      {"P052", {"P052", "serif"}, {}},
      {"C059", {"C059", "serif"}, {}},
      {"'DejaVu Serif'", {"DejaVu Serif", "serif"}, {}},
      {"'DejaVu Serif', sans-serif", {"DejaVu Serif", "sans-serif"}, {}},
      {"'DejaVu Sans Mono'", {"DejaVu Sans Mono", "monospace"}, {}},
      {"'Nimbus Sans'", {"Nimbus Sans", "sans-serif"}, {}},
  };
  for (const auto& row : rows) {
    // SCOPED_TRACE labels each failure with the row's input list.
    SCOPED_TRACE(row.list);
    const QByteArray in = "<svg xmlns='http://www.w3.org/2000/svg'><text x='10' y='40' font-size='20' font-family=\"" +
                          QByteArray(row.list) + "\">Words</text></svg>";
    QString reason;
    const std::optional<DRElementList> elements = ReadSvgElements(in, &reason);
    ASSERT_TRUE(elements && elements->size() == 1) << reason.toStdString();
    const QString written = TextFontFamily(Svg(*elements));
    const QStringList items = CssFamilyItems(written);
    // The size is asserted first, so the position-by-position loop cannot index past either list.
    ASSERT_EQ(items.size(), row.written.size()) << written.toStdString();
    for (qsizetype i = 0; i < items.size(); ++i) {
      if (row.written[i] == QLatin1String("*")) {
        EXPECT_TRUE(row.faces.contains(items[i])) << written.toStdString();
      } else {
        EXPECT_EQ(items[i], row.written[i]) << written.toStdString();
      }
    }
    // The elements are written and read once more. Writing that result must give the same
    // attribute, so the list is stable from the second trip on.
    const std::optional<DRElementList> again = ReadSvgElements(Svg(*elements).toUtf8(), &reason);
    ASSERT_TRUE(again && again->size() == 1) << reason.toStdString();
    EXPECT_EQ(TextFontFamily(Svg(*again)), written);
  }
}

// Text along a path says where it goes in SVG's terms: the start offset and
// the anchor for start, centre and end, and for text spread over the path
// the path's length to fill by spacing; it names its path both as SVG 2
// and as SVG 1.1 readers look for it. The text is drawn in the line's
// colour, and the file reads back with the same placement.
TEST(SvgExport, TextAlongAPathIsPlacedInSvgTerms) {
  // Each alignment maps to an anchor and start offset on the textPath: left writes neither, centre
  // writes middle at 50%, right writes end at 100%. Justified writes no anchor but sets textLength
  // to the path's length, with spacing adjustment.
  const struct {
    int alignment;
    const char* anchor;  // nullptr: none written
    const char* startOffset;
    bool spread;
  } rows[] = {{kTextAlignLeft, nullptr, nullptr, false},
              {kTextAlignCenter, "middle", "50%", false},
              {kTextAlignRight, "end", "100%", false},
              {kTextAlignJustified, nullptr, nullptr, true}};
  for (const bool curved : {false, true}) {
    for (const auto& row : rows) {
      // Every row runs once on a straight and once on a curved open path.
      SCOPED_TRACE(testing::Message() << "alignment " << row.alignment << (curved ? " curved" : " straight"));
      // An L of 72 + 54 points: 168 pixels along.
      auto path = Polygon(PtRect(0, 0, 72, 54), {CSPoint{0, 0}, CSPoint{Pt(72), 0}, CSPoint{Pt(72), Pt(54)}}, false, curved,
                          g_nilKolor, Stroke(1, MakeKolor(200, 0, 0)));
      path->setText(QStringLiteral("along the line"));
      DRTextInfo info = path->textInfo();
      info.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
      info.setAlignment(row.alignment);
      path->setTextInfo(info);
      // `expected` rebuilds the path in pixels to get its length. Straight, it is 96 + 72 = 168.
      // Curved, it uses the polygon's control pairs as Polygon() made them.
      QPainterPath expected(QPointF(0, 0));
      if (curved) {
        const std::vector<DRControlPair>& pairs = path->controlPairs();
        const auto px = [](CSPoint p) { return QPointF(double(p.x) / kPixel, double(p.y) / kPixel); };
        // Two cubic segments join the three points. Each runs from the previous point's out
        // control to the next point's in control; the path is open, so there is no closing
        // segment.
        for (size_t i = 1; i < 3; ++i) expected.cubicTo(px(pairs[i - 1].out), px(pairs[i].in), px(path->points()[i]));
      } else {
        expected.lineTo(96, 0);
        expected.lineTo(96, 72);
      }
      const QString svg = Svg(List(std::move(path)));
      std::unique_ptr<CSXmlDecoder> decoder = CSXmlDecoder::createWithData(svg.toUtf8());
      ASSERT_TRUE(decoder);
      decoder->setKeyDecoder(SvgKeyTable());
      CSXmlAttributes text;
      CSXmlAttributes textPath;
      // Attributes of the last text and textPath elements are kept. There is one of each here.
      while (decoder->getNextTag()) {
        if (decoder->startTag() && decoder->key() == kSvgText) text = decoder->attributes();
        if (decoder->startTag() && decoder->key() == kSvgTextPath) textPath = decoder->attributes();
      }
      EXPECT_EQ(text.value(QStringLiteral("fill")), QStringLiteral("rgb(200,0,0)")) << svg.toStdString();
      // QString::fromLatin1(nullptr) gives an empty string, so rows without an anchor or offset
      // expect no value for those attributes.
      EXPECT_EQ(text.value(QStringLiteral("text-anchor")), QString::fromLatin1(row.anchor)) << svg.toStdString();
      EXPECT_EQ(textPath.value(QStringLiteral("startOffset")), QString::fromLatin1(row.startOffset)) << svg.toStdString();
      // Named for readers of SVG 2 and of SVG 1.1 alike.
      EXPECT_EQ(textPath.value(QStringLiteral("href")), QStringLiteral("#path1"));
      EXPECT_EQ(textPath.value(QStringLiteral("xlink:href")), QStringLiteral("#path1"));
      EXPECT_EQ(textPath.value(QStringLiteral("xmlns:xlink")), QStringLiteral("http://www.w3.org/1999/xlink"));
      EXPECT_EQ(textPath.contains(QStringLiteral("textLength")), row.spread) << svg.toStdString();
      if (row.spread) {
        // Allowed to differ by 0.01 pixel from the length QPainterPath measures for the same
        // curve.
        EXPECT_NEAR(textPath.value(QStringLiteral("textLength")).toDouble(), expected.length(), 0.01) << svg.toStdString();
        EXPECT_EQ(textPath.value(QStringLiteral("lengthAdjust")), QStringLiteral("spacing"));
      }
      QString reason;
      // The read-back element must again be a polygon, with the same alignment and with the text's
      // colour restored as the line colour.
      const std::optional<DRElementList> read = ReadSvgElements(svg.toUtf8(), &reason);
      ASSERT_TRUE(read && read->size() == 1) << reason.toStdString();
      const auto* back = dynamic_cast<const DRElementPolygon*>(read->front().get());
      ASSERT_TRUE(back);
      EXPECT_EQ(back->textInfo().alignment(), row.alignment);
      EXPECT_EQ(back->lineStyle().kolor(), MakeKolor(200, 0, 0));
    }
  }
}

// A font drawn narrower or wider than its face writes the CSS width that
// comes nearest; a face at its own width writes none.
TEST(SvgExport, AStretchedFontWritesItsWidth) {
  // Stretch 0 and 100 both write nothing. Other values map to the CSS keyword with the nearest
  // percentage: 80 lies 5 from condensed (75) and 7.5 from semi-condensed (87.5), so it writes
  // condensed, and 170 is nearer to 150 than to 200, giving extra-expanded.
  const std::pair<int, const char*> cases[] = {{0, nullptr},
                                               {100, nullptr},
                                               {75, "condensed"},
                                               {80, "condensed"},
                                               {88, "semi-condensed"},
                                               {55, "ultra-condensed"},
                                               {125, "expanded"},
                                               {170, "extra-expanded"}};
  for (const auto& [stretch, expected] : cases) {
    SCOPED_TRACE(stretch);
    auto text = Text(PtRect(0, 0, 100, 20), QStringLiteral("x"), g_blackKolor);
    DRTextInfo info = text->textInfo();
    QFont font = info.fontValue();
    font.setStretch(stretch);
    info.setFont(font);
    text->setTextInfo(info);
    const QString svg = Svg(List(std::move(text)));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("font-stretch=\"([^\"]*)\"")).match(svg);
    if (!expected) {
      EXPECT_FALSE(match.hasMatch()) << svg.toStdString();
    } else {
      EXPECT_EQ(match.captured(1), QString::fromLatin1(expected)) << svg.toStdString();
    }
  }
}

// A rectangle keeps its axis-aligned x, y, width and height and gets a rotate transform about its
// centre. A polygon has its points turned instead and carries no transform.
TEST(SvgExport, RotatedRectangleTransformsRotatedPolygonTurnsItsPoints) {
  auto rect = Shape<DRElementRectangle>(PtRect(0, 0, 72, 36), MakeKolor(255, 0, 0));
  // Angles use the same scale as points: 30 × kMeasurePerPoint is 30 degrees.
  rect->setRotation(30 * kMeasurePerPoint);
  QString svg = Svg(List(std::move(rect)));
  // About the centre of the rectangle as written.
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("x=\"([^\"]*)\" y=\"([^\"]*)\" width=\"96\" height=\"48\" "
                                        "transform=\"rotate\\(30 ([^ ]*) ([^ ]*)\\)\""))
          .match(svg);
  // 72 × 36 pt is 96 × 48 px, so the centre is at (x + 48, y + 24). Both are checked to 0.01
  // against the x and y written.
  ASSERT_TRUE(match.hasMatch()) << svg.toStdString();
  EXPECT_NEAR(match.captured(3).toDouble(), match.captured(1).toDouble() + 48, 0.01);
  EXPECT_NEAR(match.captured(4).toDouble(), match.captured(2).toDouble() + 24, 0.01);

  auto polygon =
      Polygon(PtRect(0, 0, 72, 72), {CSPoint{0, 0}, CSPoint{Pt(72), 0}, CSPoint{Pt(72), Pt(72)}}, true, false,
              MakeKolor(0, 255, 0), std::nullopt);
  polygon->setRotation(90 * kMeasurePerPoint);
  svg = Svg(List(std::move(polygon)));
  // The closing "0 96-96 0z" is two relative steps after the turn: (0, +96) and then (−96, 0).
  EXPECT_FALSE(svg.contains(QStringLiteral("transform"))) << svg.toStdString();
  // Turned a quarter clockwise about (48, 48): (0,0) goes to (96,0).
  EXPECT_TRUE(svg.contains(QStringLiteral(" 0 96-96 0z\""))) << svg.toStdString();
}

// Relative steps are differences of already-rounded absolute positions, so rounding does not pile
// up. The points (0,0), (10,1), (5,30) pt are 0, 13.33, 6.67 and 40 pixels, and they start at
// 5.33. The absolute positions are then 18.67, 6.67, 12 and 45.33, so the steps are 13.34, 1.34,
// −6.67 and 38.66, as expected.
TEST(SvgExport, NumbersInPathData) {
  auto polygon = Polygon(PtRect(0, 0, 30, 30), {CSPoint{0, 0}, CSPoint{Pt(10), Pt(1)}, CSPoint{Pt(5), Pt(30)}}, false,
                         false, g_nilKolor, Stroke(1));
  const QString svg = Svg(List(std::move(polygon)));
  EXPECT_TRUE(svg.contains(QStringLiteral("fill=\"none\""))) << svg.toStdString();
  EXPECT_TRUE(svg.contains(QStringLiteral("d=\"m5.33 5.33 13.34 1.34-6.67 38.66\""))) << svg.toStdString();
}

namespace {

// One round-trip shape: a name, used as the test's suffix, and a factory that builds a fresh
// element each time.
struct RoundTripCase {
  const char* name;
  std::function<std::unique_ptr<DRElement>()> make;
};

// The shapes of the round-trip suite. The fill colour carries an alpha of 60 and the text colour
// one of 80, so transparency is part of what must survive. The zigzag is four points, used open,
// closed, straight and curved.
std::vector<RoundTripCase> RoundTripCases() {
  const Kolor fill = MakeKolor(200, 40, 40, 60);
  const Kolor pen = MakeKolor(20, 20, 160);
  const std::vector<CSPoint> zigzag{CSPoint{0, 0}, CSPoint{Pt(40), Pt(10)}, CSPoint{Pt(20), Pt(50)},
                                    CSPoint{Pt(60), Pt(60)}};
  return {
      {"rect", [=] { return Shape<DRElementRectangle>(PtRect(10, 20, 80, 40), fill); }},
      {"rect_stroked", [=] { return Shape<DRElementRectangle>(PtRect(10, 20, 80, 40), fill, Stroke(0.75, pen)); }},
      {"round_rect",
       [=] {
         auto r = Shape<DRElementRoundRect>(PtRect(30, 10, 60, 40), fill, Stroke(0.75, pen));
         r->setCornerRadius(Pt(8));
         return r;
       }},
      {"round_rect_rotated",
       [=] {
         auto r = Shape<DRElementRoundRect>(PtRect(30, 10, 60, 40), MakeKolor(0, 90, 0));
         r->setCornerRadius(Pt(8));
         r->setRotation(20 * kMeasurePerPoint);
         return r;
       }},
      {"ellipse", [=] { return Shape<DRElementEllipse>(PtRect(12, 8, 70, 30), fill, Stroke(0.75, pen)); }},
      {"circle", [=] { return Shape<DRElementEllipse>(PtRect(12, 8, 50, 50), MakeKolor(0, 0, 255)); }},
      {"line",
       [=] {
         auto line = std::make_unique<DRElementLine>();
         line->setFrame(PtRect(10, 10, 60, 30));
         line->setStartPoint(CSPoint{0, 0});
         line->setEndPoint(CSPoint{Pt(60), Pt(30)});
         line->setArrow(std::nullopt);
         line->setLineInfo(Stroke(0.75, pen));
         return line;
       }},
      {"open_polygon", [=] { return Polygon(PtRect(5, 5, 60, 60), zigzag, false, false, g_nilKolor, Stroke(0.75, pen)); }},
      {"closed_polygon", [=] { return Polygon(PtRect(5, 5, 60, 60), zigzag, true, false, fill, std::nullopt); }},
      {"open_curves", [=] { return Polygon(PtRect(5, 5, 60, 60), zigzag, false, true, g_nilKolor, Stroke(0.75, pen)); }},
      {"closed_curves", [=] { return Polygon(PtRect(5, 5, 60, 60), zigzag, true, true, fill, Stroke(0.75, pen)); }},
      {"pie_slice",
       [=] {
         // A quarter circle about its corner: two straight edges with the
         // controls at their thirds, one arc.
         const MeasureUnit kappa = Pt(60 * 0.5523);
         auto pie = Polygon(PtRect(5, 5, 60, 60), {CSPoint{0, Pt(60)}, CSPoint{0, 0}, CSPoint{Pt(60), Pt(60)}}, true,
                            false, fill, Stroke(0.75, pen));
         pie->setCurves(true);
         pie->setControlPairs({{CSPoint{Pt(20), Pt(60)}, CSPoint{0, Pt(40)}},
                               {CSPoint{0, Pt(20)}, CSPoint{kappa, 0}},
                               {CSPoint{Pt(60), Pt(60) - kappa}, CSPoint{Pt(40), Pt(60)}}});
         return pie;
       }},
      {"text", [=] { return Text(PtRect(10, 10, 120, 20), QStringLiteral("Hello there"), MakeKolor(0, 100, 0, 80)); }},
  };
}

// Parameterised by an index into RoundTripCases().
class SvgRoundTrip : public ::testing::TestWithParam<size_t> {};

// Checks x, y and width to within one pixel in measure units. Height is skipped when `checkHeight`
// is false, which the round trip uses for text.
void ExpectFrameNear(const CSRect& actual, const CSRect& expected, bool checkHeight) {
  EXPECT_NEAR(double(actual.x), double(expected.x), kPixel);
  EXPECT_NEAR(double(actual.y), double(expected.y), kPixel);
  EXPECT_NEAR(double(actual.width), double(expected.width), kPixel);
  if (checkHeight) EXPECT_NEAR(double(actual.height), double(expected.height), kPixel);
}

// The cubic segments of a curved polygon's outline in points, each as its
// start, controls and end, relative to `origin`; segments that stay on one
// point (a reader's closing back onto the start) are left out.
std::vector<std::array<QPointF, 4>> CurveSegments(const DRElementPolygon& polygon, CSPoint origin) {
  const CSRect frame = polygon.frame();
  const CSPoint size = polygon.originalSize();
  auto at = [&](CSPoint p) {
    // Each coordinate is frame offset from origin plus point × frame size / original size, in
    // measure units, then divided by kMeasurePerPoint.
    return QPointF((double(frame.x - origin.x) + double(p.x) * double(frame.width) / double(size.x)) / kMeasurePerPoint,
                   (double(frame.y - origin.y) + double(p.y) * double(frame.height) / double(size.y)) /
                       kMeasurePerPoint);
  };
  const std::vector<CSPoint>& points = polygon.points();
  const std::vector<DRControlPair>& pairs = polygon.controlPairs();
  std::vector<std::array<QPointF, 4>> segments;
  const size_t n = points.size();
  for (size_t i = 0; i < n && pairs.size() == n; ++i) {
    if (i + 1 == n && !polygon.isClosed()) break;
    const size_t next = (i + 1) % n;
    const std::array<QPointF, 4> segment{at(points[i]), at(pairs[i].out), at(pairs[next].in), at(points[next])};
    const bool still = std::all_of(segment.begin(), segment.end(), [&](QPointF p) {
      return QLineF(p, segment[0]).length() < 0.75;
    });
    if (!still) segments.push_back(segment);
  }
  return segments;
}

// The element behind a plain square at (0, 0), which holds the reader's
// shift to the origin at nothing.
DRElementList AtOrigin(std::unique_ptr<DRElement> element) {
  DRElementList list;
  list.push_back(Shape<DRElementRectangle>(PtRect(0, 0, 1, 1), g_blackKolor));
  list.push_back(std::move(element));
  return list;
}

}  // namespace

// The shape is index 1 and the square is index 0 in both lists. Type, relative frame, rotation,
// fill, stroke colour and width, text and its colour, and a polygon's closed flag and curve
// controls must all come back.
TEST_P(SvgRoundTrip, TypesFramesAndColoursSurvive) {
  const RoundTripCase c = RoundTripCases()[GetParam()];
  ASSERT_TRUE(c.make);
  const DRElementList original = AtOrigin(c.make());
  const QString svg = Svg(original);
  QString reason;
  const std::optional<DRElementList> read = ReadSvgElements(svg.toUtf8(), &reason);
  ASSERT_TRUE(read) << reason.toStdString();
  ASSERT_EQ(read->size(), 2u) << svg.toStdString();
  const DRElement& before = *original[1];
  const DRElement& after = *read->at(1);
  EXPECT_EQ(after.elementType(), before.elementType()) << svg.toStdString();
  const bool text = before.elementType() == kElementText;
  // Frames relative to the square's: the reader keeps the margin the
  // writer leaves for lines and turned shapes.
  auto relative = [](const DRElementList& list) {
    CSRect frame = list[1]->frame();
    frame.x -= list[0]->frame().x;
    frame.y -= list[0]->frame().y;
    return frame;
  };
  // Text height is not compared, since a text's height comes from its layout and not from its
  // frame.
  ExpectFrameNear(relative(*read), relative(original), !text);
  EXPECT_EQ(after.rotation(), before.rotation());
  EXPECT_EQ(after.fillKolor(), before.fillKolor()) << svg.toStdString();
  // Only a visible stroke counts as a stroke. A line info whose colour is invisible must match
  // having none.
  const bool stroked = before.lineInfo() && IsVisibleKolor(before.lineInfo()->kolor());
  EXPECT_EQ(after.lineInfo() && IsVisibleKolor(after.lineInfo()->kolor()), stroked) << svg.toStdString();
  if (stroked) {
    EXPECT_EQ(after.lineInfo()->kolor(), before.lineInfo()->kolor());
    // Stroke width may differ by up to 10 measure units, which allows for pixel rounding in the
    // file.
    EXPECT_NEAR(double(after.lineInfo()->width()), double(before.lineInfo()->width()), 10);
  }
  if (text) {
    const auto& t0 = static_cast<const DRElementText&>(before);
    const auto& t1 = static_cast<const DRElementText&>(after);
    EXPECT_EQ(t1.text(), t0.text());
    EXPECT_EQ(t1.textInfo().textKolor(), t0.textInfo().textKolor());
  }
  if (const auto* p0 = dynamic_cast<const DRElementPolygon*>(&before)) {
    const auto* p1 = dynamic_cast<const DRElementPolygon*>(&after);
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->isClosed(), p0->isClosed());
    // Curve controls are compared segment by segment, each to 0.75 pt, relative to each list's own
    // square. A closing segment the reader adds on one point is dropped by CurveSegments, so the
    // counts can match.
    if (p0->curves()) {
      // The outline's controls come back where they were: a closing edge is
      // not bent.
      const auto before = CurveSegments(*p0, CSPoint{original[0]->frame().x, original[0]->frame().y});
      const auto after = CurveSegments(*p1, CSPoint{read->at(0)->frame().x, read->at(0)->frame().y});
      ASSERT_EQ(after.size(), before.size()) << svg.toStdString();
      for (size_t i = 0; i < before.size(); ++i) {
        for (size_t k = 0; k < 4; ++k)
          EXPECT_LT(QLineF(after[i][k], before[i][k]).length(), 0.75) << "segment " << i << " point " << k;
      }
    }
  }
}

// One instance per case, named after its name field. RoundTripCases() is built afresh for the
// range and for each name.
INSTANTIATE_TEST_SUITE_P(Shapes, SvgRoundTrip, ::testing::Range<size_t>(0, RoundTripCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(RoundTripCases()[info.param].name);
                         });

namespace {

// A tool's exit status and output, or nullopt when it is not installed.
std::optional<int> RunTool(const QString& tool, const QStringList& arguments, QString* output = nullptr) {
  // Looks the tool up on PATH. It returns -1 if the tool does not finish within 30 seconds, and
  // otherwise its exit code. Output and errors are merged into `output` when asked for.
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return std::nullopt;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) return -1;
  if (output) *output = QString::fromUtf8(process.readAll());
  return process.exitCode();
}

// The drawing the outside checks export: the shapes of the checks above
// but text, whose glyphs two renderers place differently.
void FillOutsideCheckDrawing(DRDrawing& drawing) {
  // Stacks the non-text round-trip shapes 80 pt apart down the page. A column at x = 100 holds the
  // stroked circle, a dashed line, a rotated rectangle and a rotated polygon.
  const std::vector<RoundTripCase> cases = RoundTripCases();
  double y = 0;
  for (const RoundTripCase& c : cases) {
    std::unique_ptr<DRElement> element = c.make();
    // Text is skipped because its glyphs are placed differently by the two renderers compared
    // below.
    if (element->elementType() == kElementText) continue;
    CSRect frame = element->frame();
    frame.y += Pt(y);
    element->setFrame(frame);
    y += 80;
    drawing.mutableElements().push_back(std::move(element));
  }
  auto circle = Shape<DRElementEllipse>(PtRect(100, 0, 72, 72), g_nilKolor, Stroke(2));
  drawing.mutableElements().push_back(std::move(circle));
  DRLineInfo dashed = Stroke(1);
  dashed.setLineStyle(kLineStyleDash);
  auto line = std::make_unique<DRElementLine>();
  line->setFrame(PtRect(100, 100, 60, 0));
  line->setStartPoint(CSPoint{0, 0});
  line->setEndPoint(CSPoint{Pt(60), 0});
  line->setLineInfo(dashed);
  drawing.mutableElements().push_back(std::move(line));
  auto rotated = Shape<DRElementRectangle>(PtRect(100, 140, 60, 30), MakeKolor(250, 160, 0));
  rotated->setRotation(30 * kMeasurePerPoint);
  drawing.mutableElements().push_back(std::move(rotated));
  auto polygon = Polygon(PtRect(100, 220, 60, 60), {CSPoint{0, 0}, CSPoint{Pt(60), 0}, CSPoint{Pt(30), Pt(60)}}, true,
                         false, MakeKolor(0, 160, 160), std::nullopt);
  polygon->setRotation(45 * kMeasurePerPoint);
  drawing.mutableElements().push_back(std::move(polygon));
}

// Where the written document's (0, 0) lies in the drawing: the elements'
// bounds, rounded down to whole points.
QPointF ExportOrigin(const DRElementList& elements) {
  // Starts at 1e9, so an empty list returns (1e9, 1e9). Bounds include the stroke (bounds(true)),
  // and each minimum is floored to a whole point.
  double x = 1e9, y = 1e9;
  for (const auto& element : elements) {
    const CSRect bounds = element->bounds(true);
    x = std::min(x, std::floor(double(bounds.x) / kMeasurePerPoint));
    y = std::min(y, std::floor(double(bounds.y) / kMeasurePerPoint));
  }
  return QPointF(x, y);
}

// Averaged over 4 x 4 blocks: two renderers' antialiasing differs edge
// pixel by edge pixel, not in what the shapes cover.
QImage Blocks(const QImage& image) {
  // Reduces each dimension to a quarter with smooth scaling, averaging 4 × 4 blocks. The target
  // size uses integer division, so up to three edge pixels are dropped.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
      .scaled(image.width() / 4, image.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// Writes one combined drawing and each round-trip case to files. xmllint must accept them all, and
// rsvg-convert's rendering of the combined file must match ours block by block. Each tool that is
// not installed skips the rest of the test.
TEST(SvgExportOutside, XmllintAcceptsAndRsvgRendersLikeUs) {
  QTemporaryDir folder;
  DRDrawing drawing;
  FillOutsideCheckDrawing(drawing);
  const QString path = folder.filePath(QStringLiteral("check.svg"));
  CSError error;
  // An empty rect is passed as the second argument, as in every save here.
  ASSERT_TRUE(SaveSvgFile(drawing.elements(), CSRect{}, path, &error)) << error.reason().toStdString();
  // The files of the other checks go through xmllint as well.
  QStringList files{path};
  const std::vector<RoundTripCase> cases = RoundTripCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const QString file = folder.filePath(QStringLiteral("case%1.svg").arg(i));
    ASSERT_TRUE(SaveSvgFile(AtOrigin(cases[i].make()), CSRect{}, file, &error));
    files << file;
  }
  QString output;
  const std::optional<int> lint = RunTool(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout")} + files,
                                          &output);
  // Returning from the skip means a missing xmllint also skips the rendering check.
  if (!lint) GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
  EXPECT_EQ(*lint, 0) << output.toStdString();

  const QString png = folder.filePath(QStringLiteral("check.png"));
  // -z 0.75 scales 96 pixels per inch down to 72, so one output pixel is one point; -b white fills
  // the background, matching the white we render on.
  const std::optional<int> render = RunTool(
      QStringLiteral("rsvg-convert"),
      {QStringLiteral("-z"), QStringLiteral("0.75"), QStringLiteral("-b"), QStringLiteral("white"),
       QStringLiteral("-o"), png, path},
      &output);
  if (!render) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
  ASSERT_EQ(*render, 0) << output.toStdString();
  const QImage theirs(png);
  ASSERT_FALSE(theirs.isNull());
  // Theirs at 72/96 of the pixel size, so one pixel is one of our points;
  // the area starts where the document's origin lies.
  const QRectF area(ExportOrigin(drawing.elements()), QSizeF(theirs.size()));
  const QImage ours = RenderDrawing(drawing, area, theirs.size(), DRPaintMode::Image, nullptr, nullptr, Qt::white);
  // The edges of thin strokes differ by up to an eighth of full scale over
  // a block; a missing, misplaced or miscoloured shape differs by far more.
  EXPECT_TRUE(ImagesMatch(Blocks(ours), Blocks(theirs), 40, QStringLiteral("svg_export_rsvg")));
}

// The pattern and phase are given relative to the 4 pt width. A phase of one width is 4 pt, or 4 ×
// 96/72 = 5.33 pixels, as the dash offset. Read back, the phase must be within 50 measure units of
// 12700.
TEST(SvgExport, DashPhaseFollowsTheLineWidth) {
  // Dashes of one and two widths, moved on by one width, on a 4 pt circle.
  DRLineInfo line = Stroke(4);
  line.setLineStyle(kLineStyleCustom);
  line.setPattern(DRLineInfo::Pattern{12700, 25400});
  line.setPhase(12700);
  const QString svg = Svg(AtOrigin(Shape<DRElementEllipse>(PtRect(10, 10, 60, 60), g_nilKolor, line)));
  EXPECT_TRUE(svg.contains(QStringLiteral("stroke-dashoffset=\"5.33\""))) << svg.toStdString();
  QString reason;
  const std::optional<DRElementList> read = ReadSvgElements(svg.toUtf8(), &reason);
  ASSERT_TRUE(read && read->size() == 2u) << reason.toStdString();
  ASSERT_TRUE(read->at(1)->lineInfo());
  EXPECT_NEAR(double(read->at(1)->lineInfo()->phase()), 12700, 50);
}

// An arc from 12 to 3 o'clock about (40, 40) reads back as a closed curved polygon. Exactly two of
// its segments touch the centre, the two straight edges, and their controls must lie within 0.5 pt
// of the chord.
TEST(SvgExport, PieSliceComesBackWithStraightEdges) {
  // A quarter of a circle of radius 30 about (40, 40), from 12 to 3 o'clock.
  auto pie = Shape<DRElementArc>(PtRect(10, 10, 60, 60), MakeKolor(200, 40, 40), Stroke(1));
  pie->setStartAngle(0);
  pie->setEndAngle(90 * kMeasurePerPoint);
  const DRElementList original = AtOrigin(std::move(pie));
  const QString svg = Svg(original);
  QString reason;
  const std::optional<DRElementList> read = ReadSvgElements(svg.toUtf8(), &reason);
  ASSERT_TRUE(read) << reason.toStdString();
  ASSERT_EQ(read->size(), 2u) << svg.toStdString();
  const auto* polygon = dynamic_cast<const DRElementPolygon*>(read->at(1).get());
  ASSERT_TRUE(polygon && polygon->curves() && polygon->isClosed()) << svg.toStdString();
  // Segments are measured in points from the square at the origin, so the centre is at (40, 40),
  // the arc frame's centre.
  const auto segments = CurveSegments(*polygon, CSPoint{read->at(0)->frame().x, read->at(0)->frame().y});
  // The edges to and from the centre keep their controls on them, the
  // closing one too.
  const QPointF centre(40, 40);
  int straight = 0;
  for (const auto& segment : segments) {
    // Segments with neither end within 1 pt of the centre are the arc and are skipped.
    if (QLineF(segment[0], centre).length() > 1 && QLineF(segment[3], centre).length() > 1) continue;
    ++straight;
    const QLineF edge(segment[0], segment[3]);
    for (const QPointF& control : {segment[1], segment[2]}) {
      const QPointF towards = edge.p2() - edge.p1();
      const QPointF off = control - edge.p1();
      // The perpendicular distance of the control from the chord: the cross product of the chord
      // and the offset, divided by the chord's length.
      const double distance = std::abs(towards.x() * off.y() - towards.y() * off.x()) / edge.length();
      EXPECT_LT(distance, 0.5) << svg.toStdString();
    }
  }
  EXPECT_EQ(straight, 2) << svg.toStdString();
}

// A multipath of two squares is written as one path element with two subpaths. It uses the
// multipath's own fill, stroke and fill rule, not those of its members, which have none. A 3 pt
// stroke is written as 4 pixels.
TEST(SvgExport, MultipathIsOnePathWithItsOwnStyle) {
  // A square with a square hole, filled red and outlined blue.
  DRElementList members;
  members.push_back(Polygon(PtRect(0, 0, 60, 60), {CSPoint{0, 0}, CSPoint{Pt(60), 0}, CSPoint{Pt(60), Pt(60)},
                                                   CSPoint{0, Pt(60)}},
                            true, false, g_nilKolor, std::nullopt));
  members.push_back(Polygon(PtRect(15, 15, 30, 30), {CSPoint{0, 0}, CSPoint{Pt(30), 0}, CSPoint{Pt(30), Pt(30)},
                                                     CSPoint{0, Pt(30)}},
                            true, false, g_nilKolor, std::nullopt));
  auto multipath = std::make_unique<DRElementMultipath>(std::move(members));
  multipath->setFillKolor(MakeKolor(255, 0, 0));
  multipath->setLineInfo(Stroke(3, MakeKolor(0, 0, 255)));
  const QString svg = Svg(List(std::move(multipath)));
  EXPECT_EQ(Count(svg, QStringLiteral("<path")), 1) << svg.toStdString();
  // Counts every capital M in the document, which here comes only from the two move commands.
  EXPECT_EQ(Count(svg, QStringLiteral("M")), 2) << svg.toStdString();
  for (const char* attribute : {"fill=\"rgb(255,0,0)\"", "fill-rule=\"nonzero\"", "stroke=\"rgb(0,0,255)\"",
                                "stroke-width=\"4\""})
    EXPECT_TRUE(svg.contains(QLatin1String(attribute))) << attribute << "\n" << svg.toStdString();

  // It reads back filled.
  QString reason;
  const std::optional<DRElementList> read = ReadSvgElements(svg.toUtf8(), &reason);
  ASSERT_TRUE(read) << reason.toStdString();
  ASSERT_FALSE(read->empty());
  EXPECT_EQ(read->front()->fillKolor(), MakeKolor(255, 0, 0));
}

TEST(SvgExport, MultipathWritesItsOwnFillRule) {
  // Odd-even writes evenodd and winding writes nonzero.
  for (const Qt::FillRule rule : {Qt::OddEvenFill, Qt::WindingFill}) {
    DRElementList members;
    members.push_back(Shape<DRElementRectangle>(PtRect(0, 0, 60, 60), g_blackKolor));
    members.push_back(Shape<DRElementRectangle>(PtRect(15, 15, 30, 30), g_blackKolor));
    auto multipath = std::make_unique<DRElementMultipath>(std::move(members));
    multipath->setFillRule(rule);
    const QString svg = Svg(List(std::move(multipath)));
    const QLatin1String expected(rule == Qt::OddEvenFill ? "fill-rule=\"evenodd\"" : "fill-rule=\"nonzero\"");
    EXPECT_TRUE(svg.contains(expected)) << svg.toStdString();
  }
}

// A fault hook makes the replace and exchange steps of the atomic swap fail with EIO. The old file
// must be untouched, an error reported, and the temporary file removed.
TEST(SvgExport, FailedWriteLeavesTheOldFileAndNoTemporary) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("old.svg"));
  const QString missing = folder.filePath(QStringLiteral("new.svg"));
  WriteBytes(path, "old contents");
  QStringList hidden;  // the writer's own file, as it is about to take the target's place
  // The hook lists dot files on its first call only. That captures the writer's temporary file
  // before any swap step runs.
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([&](AtomicSwapStep step) {
    if (hidden.isEmpty())
      hidden = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
    // Returning 0 lets a step proceed, while EIO makes Replace and Exchange fail.
    return step == AtomicSwapStep::Replace || step == AtomicSwapStep::Exchange ? EIO : 0;
  });
  LogCapture log;
  CSError error;
  const bool replaced =
      SaveSvgFile(List(Shape<DRElementRectangle>(PtRect(0, 0, 10, 10), g_blackKolor)), CSRect{}, path, &error);
  // Named after its target, so that one a killed save leaves is found again.
  ASSERT_EQ(hidden.size(), 1);
  EXPECT_TRUE(hidden[0].startsWith(QStringLiteral(".old.svg."))) << hidden[0].toStdString();
  CSError newError;
  // Saving to a new name runs with the hook still set. It may succeed, if creating needs neither
  // step, or fail. Either outcome is accepted, but a failure must report an error.
  const bool created =
      SaveSvgFile(List(Shape<DRElementRectangle>(PtRect(0, 0, 10, 10), g_blackKolor)), CSRect{}, missing, &newError);
  // The previous hook is restored before any check that could end the test early, so later tests
  // run without the fault.
  SetAtomicSwapFaultHook(previous);
  EXPECT_FALSE(replaced);
  EXPECT_NE(error, CSError());
  EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
  if (!created) EXPECT_NE(newError, CSError());
  // Afterwards only the real files remain: old.svg, plus new.svg if it was created. No temporary
  // files are left.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            created ? QStringList({QStringLiteral("new.svg"), QStringLiteral("old.svg")})
                    : QStringList({QStringLiteral("old.svg")}));
  // A folder that does not exist: nothing is written anywhere.
  CSError folderError;
  // A path inside a folder that does not exist fails with an error.
  EXPECT_FALSE(SaveSvgFile(List(Shape<DRElementRectangle>(PtRect(0, 0, 10, 10), g_blackKolor)), CSRect{},
                           folder.filePath(QStringLiteral("none/x.svg")), &folderError));
  EXPECT_NE(folderError, CSError());
}

// The services facade replaces an existing file with SVG, leaving one file in the folder and no
// temporary, and it loads the one element back.
TEST(SvgExport, ServicesWriteAndReplaceTheFile) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("drawing.svg"));
  WriteBytes(path, "old contents");
  DRInterchangeServices services;
  CSError error;
  ASSERT_TRUE(services.saveSvgFile(List(Shape<DRElementRectangle>(PtRect(0, 0, 10, 10), g_blackKolor)), CSRect{},
                                   path, &error));
  EXPECT_TRUE(ReadBytes(path).startsWith("<svg xmlns="));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  const std::optional<DRElementList> read = services.loadElementsFromSvgFile(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 1u);
}
