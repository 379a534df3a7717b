#pragma once
// Elements built for the tests that fill drawings: placed shapes, text
// boxes, lines, a multipath, pictures, and a set holding every element kind
// in every way it draws.

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "model/DRArrow.h"
#include "model/DRElement.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementClosed.h"
#include "model/DRElementLine.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementText.h"
#include "model/DRLineInfo.h"
#include "model/ElementTestSupport.h"
#include "support/Kolor.h"

// An opaque picture of stripes that differ with the seed.
QImage PatternImage(int width, int height, int seed);

// The element at the frame, its original size the frame's.
template <typename T>
std::unique_ptr<T> Placed(std::unique_ptr<T> element, const CSRect& frame) {
  element->setFrame(frame);
  element->setOriginalSize(CSPoint{frame.width, frame.height});
  return element;
}

// A text box at the frame in the font, in its colour when one is given.
std::unique_ptr<DRElementText> TextBox(const CSRect& frame, const QString& text, const QFont& font,
                                       std::optional<Kolor> kolor = std::nullopt);

// A picture element showing the image (a painting of its own) at the
// frame.
std::unique_ptr<DRElementBitmap> PictureOf(const QImage& image, const CSRect& frame);

// A line style of the width (points) and colour.
DRLineInfo LineStyle(double width, Kolor kolor);

// A rectangle, or an ellipse when `oval`, at the frame (points), filled
// with the colour, without a line.
std::unique_ptr<DRElementClosed> FilledShape(bool oval, const QRectF& frame, Kolor fill);

// A straight line across the frame from its top left to its bottom right,
// with the arrow given (none by default).
std::unique_ptr<DRElementLine> StraightLine(const CSRect& frame, const std::optional<DRArrow>& arrow = std::nullopt);

// Puts the scribble, polygon or bent line through the points (measures on
// the page) as a finished drawing leaves it: its frame their extent, its
// points kept from the frame's corner.
void PlaceThroughPoints(DRElementScribble& element, const std::vector<CSPoint>& points);

// A triangle standing on the frame's bottom edge with its apex at the
// middle of the top edge, filled with the colour.
std::unique_ptr<DRElementPolygon> Triangle(const CSRect& frame, Kolor fill);

// An ellipse and a rectangle overlapping, as one multipath, at (x, y).
std::unique_ptr<DRElementMultipath> TwoShapePath(double x, double y, Kolor fill);

// A translucent red rectangle turned by 15 degrees with a blurred shadow.
std::unique_ptr<DRElementRectangle> ShadowedTurnedRectangle(const CSRect& frame);

// One element of each kind and of each way of drawing, about `cell` points
// across each, in rows of four from `origin`: an arc, a round rectangle, a
// regular polygon of many vertices, a curved polygon, a multipath, a
// scribble and a polygon each with text along its path, a straight line and
// a bent line with arrows, a picture (rotated and reflected), a painting just
// edited (its image not made yet), a group of a shape and a text, a
// shadowed rotated shape, a reflected rotated text and a gradient. The
// shapes with text along their paths reach over most of a cell and more
// (their text's extent is found while they are drawn); their texts end
// well before their paths do.
void AddEveryKind(DRElementList& elements, const QPointF& origin, double cell);
