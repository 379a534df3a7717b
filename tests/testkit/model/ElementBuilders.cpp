/*
 * Builds model elements for rendering and saving tests: pattern images, text boxes, pictures,
 * filled shapes, lines, polygons, multipaths and a grid of one element of each kind. Most builders
 * make an element in its default state, place it through Placed or setFrame, then set its fill,
 * line, text, rotation or reflection, and hand ownership back as a unique_ptr for the caller to
 * push into a DRElementList. The points of scribbles and polygons are kept relative to the
 * element's frame. PlaceThroughPoints takes absolute points, lets the element derive its frame
 * from them, then shifts each point by the frame's corner. Angles are whole multiples of kDegree.
 */
#include "model/ElementBuilders.h"

#include "model/DRElementArc.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRegularPoly.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementScribble.h"
#include "model/DRGradient.h"
#include "model/DRPainting.h"
#include "model/DRShadow.h"
#include "pixmap/CSPixmap.h"
#include "support/Fonts.h"

namespace {

constexpr int64_t kDegree = 12700;

}  // namespace

QImage PatternImage(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgba((x * 37 + seed) % 256, (y * 53 + seed * 3) % 256, (x + y) * 29 % 256, 255));
  return image;
}

std::unique_ptr<DRElementText> TextBox(const CSRect& frame, const QString& text, const QFont& font,
                                       std::optional<Kolor> kolor) {
  auto box = std::make_unique<DRElementText>();
  // The text info is a local copy that is changed and then set back whole; changing the copy alone
  // would leave the box as it was.
  DRTextInfo info = box->textInfo();
  info.setFont(font);
  // Without a colour, the box keeps its default text colour.
  if (kolor) info.setTextKolor(*kolor);
  box->setTextInfo(info);
  box->setFrame(frame);
  box->setText(text);
  return box;
}

std::unique_ptr<DRElementBitmap> PictureOf(const QImage& image, const CSRect& frame) {
  return Placed(std::make_unique<DRElementBitmap>(
                    DRPainting::paintingFromImage(CSImage::initWithCGImage(image, QSizeF(image.size())))),
                frame);
}

DRLineInfo LineStyle(double width, Kolor kolor) {
  DRLineInfo line;
  line.setWidth(Pt(width));
  line.setKolorWithoutRegistering(kolor);
  return line;
}

std::unique_ptr<DRElementClosed> FilledShape(bool oval, const QRectF& frame, Kolor fill) {
  std::unique_ptr<DRElementClosed> shape;
  // Both kinds share DRElementClosed, so the rest of the set-up is common to them.
  if (oval)
    shape = std::make_unique<DRElementEllipse>();
  else
    shape = std::make_unique<DRElementRectangle>();
  shape = Placed(std::move(shape), ConvertViewRect(frame));
  shape->setFillKolor(fill);
  shape->setLineInfo(LineStyle(0, g_nilKolor));
  return shape;
}

std::unique_ptr<DRElementLine> StraightLine(const CSRect& frame, const std::optional<DRArrow>& arrow) {
  auto line = std::make_unique<DRElementLine>();
  line->setFrame(frame);
  line->setArrow(arrow);
  // The points are relative to the frame, running from (0,0) to (width, height) inside it, which
  // is the frame's diagonal.
  line->setStartPoint(CSPoint{0, 0});
  line->setEndPoint(CSPoint{frame.width, frame.height});
  return line;
}

void PlaceThroughPoints(DRElementScribble& element, const std::vector<CSPoint>& points) {
  // The order matters: setFrameFromPoints must see the absolute points, and only then are they
  // moved by the frame's corner. If the derived corner is (10,20), the points (10,20) and (50,60)
  // become (0,0) and (40,40).
  element.setPoints(points);
  element.setFrameFromPoints();
  const CSRect frame = element.frame();
  for (CSPoint& point : element.points()) {
    point.x -= frame.x;
    point.y -= frame.y;
  }
}

std::unique_ptr<DRElementPolygon> Triangle(const CSRect& frame, Kolor fill) {
  auto polygon = std::make_unique<DRElementPolygon>();
  polygon->setPoints({CSPoint{0, frame.height}, CSPoint{frame.width / 2, 0}, CSPoint{frame.width, frame.height}});
  polygon->setFrameFromPoints();
  // The points were already relative to (0,0), so only the derived frame's corner moves to the
  // requested one, and the points need no shift.
  CSRect placed = polygon->frame();
  placed.x = frame.x;
  placed.y = frame.y;
  polygon->setFrame(placed);
  polygon->setFillKolor(fill);
  return polygon;
}

std::unique_ptr<DRElementMultipath> TwoShapePath(double x, double y, Kolor fill) {
  DRElementList paths;
  // Both shapes are 30 by 30, with the rectangle offset by (20, 10) from the ellipse, so their
  // bounding boxes overlap in a 10 by 20 area.
  paths.push_back(Placed(std::make_unique<DRElementEllipse>(), PtRect(x, y, 30, 30)));
  paths.push_back(Placed(std::make_unique<DRElementRectangle>(), PtRect(x + 20, y + 10, 30, 30)));
  auto multi = std::make_unique<DRElementMultipath>(std::move(paths));
  multi->setFillKolor(fill);
  return multi;
}

std::unique_ptr<DRElementRectangle> ShadowedTurnedRectangle(const CSRect& frame) {
  auto shadowed = Placed(std::make_unique<DRElementRectangle>(), frame);
  shadowed->setFillKolor(MakeKolor(200, 60, 40, 70));
  shadowed->setRotation(15 * kDegree);
  DRShadow shadow;
  shadow.setXOffset(Pt(8));
  shadow.setBlur(Pt(6));
  shadowed->setShadow(shadow);
  return shadowed;
}

void AddEveryKind(DRElementList& elements, const QPointF& origin, double cell) {
  int placed = 0;
  // The frame of the next cell, inset a little.
  const auto next = [&] {
    const int at = placed++;
    return PtRect(origin.x() + (at % 4) * cell + cell * 0.05, origin.y() + (at / 4) * cell + cell * 0.05, cell * 0.9,
                  cell * 0.9);
  };
  // Turns fractions of a frame into absolute points, in the frame's units; fractions above 1 reach
  // past the cell. For example, (0.5, 1.6) in a 90 by 90 frame at (105,5) lies at (150, 149).
  const auto points = [](const CSRect& frame, std::initializer_list<QPointF> fractions) {
    std::vector<CSPoint> made;
    for (const QPointF& f : fractions)
      made.push_back(CSPoint{frame.x + MeasureUnit(f.x() * double(frame.width)),
                             frame.y + MeasureUnit(f.y() * double(frame.height))});
    return made;
  };
  const QFont font = DefaultUserFontOfSize(cell / 10);

  auto arc = Placed(std::make_unique<DRElementArc>(), next());
  arc->setStartAngle(30 * kDegree);
  arc->setEndAngle(250 * kDegree);
  arc->setFillKolor(MakeKolor(240, 180, 40, 80));
  arc->setLineInfo(LineStyle(3, MakeKolor(90, 60, 0)));
  elements.push_back(std::move(arc));

  auto round = Placed(std::make_unique<DRElementRoundRect>(), next());
  round->setCornerRadius(Pt(cell / 8));
  round->setFillKolor(MakeKolor(60, 160, 90, 70));
  elements.push_back(std::move(round));

  auto regular = Placed(std::make_unique<DRElementRegularPoly>(), next());
  regular->setVertexCount(20);
  regular->setFillKolor(MakeKolor(120, 20, 160));
  elements.push_back(std::move(regular));

  auto curved = std::make_unique<DRElementPolygon>();
  PlaceThroughPoints(*curved, points(next(), {{0, 1}, {0.3, 0}, {0.7, 0.8}, {1, 0.1}, {0.8, 1}}));
  curved->setCurves(true);
  curved->setFillKolor(MakeKolor(200, 60, 120, 60));
  elements.push_back(std::move(curved));

  const CSRect multiFrame = next();
  elements.push_back(
      TwoShapePath(ConvertMeasureRect(multiFrame).x(), ConvertMeasureRect(multiFrame).y(), MakeKolor(40, 40, 200, 50)));

  // Text along a path reaching over a cell and a half.
  auto scribble = std::make_unique<DRElementScribble>();
  const CSRect scribbleFrame = next();
  PlaceThroughPoints(*scribble, points(scribbleFrame, {{0, 0.2}, {0.5, 1.6}, {1, 0.1}, {1.4, 1.2}}));
  DRTextInfo along = scribble->textInfo();
  along.setFont(font);
  scribble->setTextInfo(along);
  scribble->setText(QStringLiteral("Along the path"));
  elements.push_back(std::move(scribble));

  auto polygon = std::make_unique<DRElementPolygon>();
  // The third point, at 1.5 of the height, reaches into the cell of the next row.
  PlaceThroughPoints(*polygon, points(next(), {{0, 0}, {1, 0.4}, {0.2, 1.5}}));
  DRTextInfo centred = polygon->textInfo();
  centred.setFont(font);
  polygon->setTextInfo(centred);
  polygon->setText(QStringLiteral("Around it"));
  elements.push_back(std::move(polygon));

  auto arrowed = StraightLine(next(), DRArrow::standardArrow(3));
  arrowed->setLineInfo(LineStyle(4, MakeKolor(0, 120, 0)));
  elements.push_back(std::move(arrowed));

  auto bent = std::make_unique<DRElementBentLine>();
  const CSRect bentFrame = next();
  // The points and the frame are set together: the frame is the one setNewPointsForRect returns
  // for the cell, starting at its corner.
  bent->setFrame(bent->setNewPointsForRect(bentFrame, CSPoint{bentFrame.x, bentFrame.y}));
  bent->setArrow(DRArrow::standardArrow(2));
  bent->setLineInfo(LineStyle(2, MakeKolor(160, 0, 0)));
  elements.push_back(std::move(bent));

  auto picture = std::make_unique<DRElementBitmap>(
      DRPainting::paintingFromImage(CSImage::initWithCGImage(PatternImage(40, 30, 5), QSizeF(0, 0))));
  picture->setFrame(next());
  picture->setRotation(-20 * kDegree);
  picture->setReflection(Pt(4));
  picture->setReflectionAlpha(50 * kDegree);
  elements.push_back(std::move(picture));

  const CSRect paintedFrame = next();
  // The painting is made blank and its pixmap replaced by an oval of the same 48 by 36 size, so
  // the element holds a painting whose pixels were replaced after it was made. The element shares
  // ownership of the painting.
  auto edited = std::make_shared<DRPainting>(QSizeF(48, 36));
  edited->replacePixmap(CSPixmap::initWithOval(QSizeF(48, 36), MakeKolor(30, 90, 200)));
  auto painted = std::make_unique<DRElementBitmap>(edited);
  painted->setFrame(paintedFrame);
  painted->setRotation(40 * kDegree);
  painted->setReflection(Pt(5));
  elements.push_back(std::move(painted));

  const QRectF groupRect = ConvertMeasureRect(next());
  DRElementList members;
  // The group's cell is split into halves: adjusted cuts the ellipse's rectangle to the first half
  // of the height, and the text box takes the rest by moving its top edge.
  auto member = Placed(std::make_unique<DRElementEllipse>(),
                       ConvertViewRect(groupRect.adjusted(0, 0, 0, -groupRect.height() / 2)));
  member->setFillKolor(MakeKolor(250, 120, 0, 80));
  members.push_back(std::move(member));
  members.push_back(TextBox(ConvertViewRect(groupRect.adjusted(0, groupRect.height() / 2, 0, 0)),
                            QStringLiteral("In a group"), font));
  elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));

  elements.push_back(ShadowedTurnedRectangle(next()));

  auto reflected = TextBox(next(), QStringLiteral("Reflected and turned"), font, MakeKolor(20, 40, 160));
  reflected->setRotation(30 * kDegree);
  reflected->setReflection(Pt(6));
  reflected->setReflectionAlpha(60 * kDegree);
  elements.push_back(std::move(reflected));

  // A default gradient with only radial turned on, and no fill colour set on this ellipse.
  auto graded = Placed(std::make_unique<DRElementEllipse>(), next());
  DRGradient gradient;
  gradient.setRadial(true);
  graded->setGradient(gradient);
  elements.push_back(std::move(graded));
}
