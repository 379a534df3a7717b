#pragma once
// The geometric half of SVG import: lengths and number lists as measures
// (a user unit is a pixel, 9,525 measure units), angles, path data turned
// into polygon elements (arcs and quadratics become cubic segments), the
// transform list, and the placing of each element's frame relative to its
// level's origin while the drawing's minimum origin is tracked.

#include <QString>
#include <QStringView>
#include <QTransform>

#include "interchange/SvgImportState.h"
#include "support/Measure.h"

class DRElement;
class DRElementPolygon;
class DRLineInfo;

// Measure units in an SVG user unit (a pixel at 96 per inch).
constexpr MeasureUnit kSvgMeasurePerPixel = 9525;
// Measure units in an angle's full turn (degrees x 12,700).
constexpr int64_t kSvgFullTurn = 4572000;
// The points one path may add; longer path data is cut there (what was
// built is kept and the state notes the cut).
constexpr uint64_t kSvgMaxPathPoints = 1000000;

// ---- Numbers ----

// SVG's medium font size, 16 pixels: what em counts where no font is known.
constexpr MeasureUnit kSvgDefaultEm = 16 * kSvgMeasurePerPixel;

// A length: pixels by default, SVG's absolute units (px, pt, pc, mm, cm,
// in, Q), em and ex of a font of size `em` (an ex is half an em), or a
// percentage of `reference` (0 with no reference or a negative percentage).
// Empty or unreadable text, or a unit SVG does not know, is 0.
MeasureUnit SvgParseMeasure(QStringView text, MeasureUnit reference, MeasureUnit em = kSvgDefaultEm);
// The next number of a list at `pos`, skipping commas, white space and the
// separator; false (pos unmoved past the separators) when there is none.
bool SvgExtractNextNumber(QStringView text, qsizetype& pos, QChar separator, MeasureUnit* out);
// Reads `count` numbers; false when fewer are found.
bool SvgParsePathValues(QStringView text, qsizetype& pos, int count, MeasureUnit* out);
// An angle with an optional unit (degrees, "rad", "grad", "turn"), as an
// angle value reduced into 0 ... kSvgFullTurn - 1.
int64_t SvgParseRotation(QStringView text);
// A fraction, or a percentage divided by 100; unreadable text is 1.0. A
// negative value is made positive unless allowed; a positive limit caps it.
double SvgParsePercentageCore(QStringView text, bool allowNegative, double limit);
// What a length in percent of no one direction counts from in a box:
// its diagonal over the square root of 2.
double SvgNormalizedDiagonal(double width, double height);
// The linear gradient angle value of the direction (dx, dy) (y down), in
// whole degrees from east.
int64_t SvgGradientAngle(double dx, double dy);

// ---- Paths ----

// The points path data can add at most, for reserving: its commands that
// make points, never more than its characters could hold (a point takes two
// at least) nor kSvgMaxPathPoints.
size_t SvgPathPointEstimate(QStringView data);
// A new polygon as the state's current element, building its points and
// control pairs in the state's scratch lists.
DRElementPolygon& SvgStartPolygon(SvgImportState& state);
// Reads path data into polygons: the state's current element (a polygon,
// made when there is none) takes the first subpath, and each finished
// subpath joins the current collection. False when reading ended on a bad
// command or missing values: the unfinished subpath is then dropped (the
// current element is cleared).
bool SvgHandlePathSpec(SvgImportState& state, DRSvgProps& props, QStringView data);
// The "path" element's geometry: every subpath of the data as a polygon
// element of the current collection; the last one when it has two points.
void SvgReadPath(SvgImportState& state, DRSvgProps& props, QStringView data);
// The subpath polygons of one path, when the path is filled, become one
// compound element filled by the path's rule, so that holes stay holes. A
// stroked path keeps its subpaths after the compound as outlines alone.
void SvgCombineSubpaths(DRElementList& made, const DRSvgProps& props);
// Adds the "points" of a polyline or polygon to the state's polygon.
void SvgReadPoints(SvgImportState& state, QStringView points);

void SvgAddPointToPolygon(SvgImportState& state, DRElementPolygon& polygon, CSPoint point);
void SvgAddCubicBezierToPath(SvgImportState& state, DRElementPolygon& polygon, CSPoint control1, CSPoint control2,
                             CSPoint end);
// A quadratic segment raised to a cubic.
void SvgAddQuadraticBezierToPath(SvgImportState& state, DRElementPolygon& polygon, CSPoint control, CSPoint end);
// Finishes the state's current polygon: frame, style, transforms; it joins
// the current collection (inside definitions, the definition's) when its
// fill or stroke shows, and one of fewer than two points is dropped. Takes
// the element.
void SvgFinishPolygon(SvgImportState& state, DRSvgProps& props);

// ---- Transforms ----

// A transform list as one map of user space (measures), in SVG's order (the
// function written last applies first); unknown or unreadable functions
// are skipped. Percentages are of the viewBox.
QTransform SvgParseTransformList(QStringView text, const CSRect& viewBox);
// Reads a transform list into the level's map, applied before what the
// level inherits.
void SvgParseTransforms(SvgImportState& state, DRSvgProps& props, QStringView text);
// Adds a map of the level's user space to the level's map, applied first.
void SvgComposeTransform(DRSvgProps& props, const QTransform& user);
// What the level's map does to a stroke's width: the square root of its
// area scale.
double SvgStrokeScale(const DRSvgProps& props);
// Applies the level's map to the element: polygons and lines map their
// points; other shapes move their centre, scale their sides and turn.
void SvgApplyTransforms(SvgImportState& state, DRSvgProps& props, DRElement& element);
// Whether the level's map shears, which a rectangle or an ellipse can
// carry only as an outline.
bool SvgShapeNeedsOutline(const DRSvgProps& props);

// ---- Frames and properties ----

// The colour a gradient's stops give at t (0 ... 1 along the gradient); no
// colour without stops.
Kolor SvgGradientKolorAt(const CSGradient::Stops& stops, double t);

// Places the working frame on the state's current element with the level's
// line, fill and transforms, and finishes it; false when a closed shape
// ends up without width or height (it is to be dropped).
bool SvgSetFilledFrameAndProps(SvgImportState& state, DRSvgProps& props, bool isPolygon);
// A stroke width multiplied by a transform's scale (its dash pattern,
// relative to the width, follows); a width of 0 stays.
void SvgScaleLineWidth(DRLineInfo& line, double scale);
// The level's line style on the element, its width scaled as the level's
// transforms scale; with `outset` a visible stroke widens the working frame
// (still in user space) by half its written width on every side.
void SvgSetLineInfo(SvgImportState& state, DRSvgProps& props, DRElement& element, bool outset);
void SvgFinishElement(SvgImportState& state, DRSvgProps& props, DRElement& element);
void SvgSetElementFrame(SvgImportState& state, DRSvgProps& props, DRElement& element, const CSRect& frame);
