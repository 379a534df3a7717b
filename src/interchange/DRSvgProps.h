#pragma once
// The SVG reader's property set of one open element level: the coordinate
// origin and percentage base, and the style and transforms the level's
// elements inherit. A copy carries everything down to the next level but
// the level's own element collection.

#include <QString>
#include <QStringList>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

#include "model/DRArrow.h"
#include "model/DRElementGroup.h"
#include "model/DRGradient.h"
#include "model/DRLineInfo.h"
#include "model/DRShadow.h"
#include "model/DRTextInfo.h"
#include "support/Kolor.h"
#include "support/Measure.h"

// Text anchors.
constexpr int32_t kSvgAnchorStart = 100;
constexpr int32_t kSvgAnchorMiddle = 101;
constexpr int32_t kSvgAnchorEnd = 102;

// What an SVG picture uses that the reader leaves out, as flags.
enum SvgLeftOut : uint32_t {
  kSvgLeftOutImages = 1u << 0,
  kSvgLeftOutSymbols = 1u << 1,
  kSvgLeftOutMarkers = 1u << 2,
  kSvgLeftOutClipPaths = 1u << 3,
  kSvgLeftOutMasks = 1u << 4,
  kSvgLeftOutFilters = 1u << 5,
  kSvgLeftOutPatterns = 1u << 6,
  kSvgLeftOutTspanStyles = 1u << 7,
  // A textPath's startOffset other than the start, middle or end its text
  // is placed at.
  kSvgLeftOutTextPathOffsets = 1u << 8,
};

// Where an SVG gradient lies on the box of the shape it fills, in fractions
// of the box: a linear one from (x1, y1) to (x2, y2), a radial one out to
// its radius.
struct SvgGradientSpan {
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
  double radius = 0.5;
  // In user space: the values are measures of the user space the shape is
  // drawn in (a radial gradient's focus at x1, y1), laid on each shape's
  // box when it is filled.
  bool userSpace = false;
  // The gradientTransform, which moves a linear gradient's two points (in
  // measures of the user space, or of a box of 9,525 a side).
  QTransform transform;
};

class DRSvgProps {
 public:
  // The default font size of a new set, in points: SVG's initial size of
  // 16 pixels.
  static constexpr double kDefaultFontSize = 12;

  DRSvgProps();
  // Everything but the collections; the own opacity becomes inherited.
  std::unique_ptr<DRSvgProps> copy() const;
  // The opacity that multiplies the fill and the stroke.
  double compositeOpacity() const { return opacity * inheritedOpacity; }

  CSRect viewBox;
  int64_t key = 0;
  QString text;
  DRTextInfo textInfo;
  int32_t textAnchor = kSvgAnchorStart;
  std::optional<DRShadow> shadow;
  std::optional<DRArrow> arrow;
  MeasureUnit cornerRadius = 0;
  DRLineInfo lineInfo;
  double strokeOpacity = -1;
  Kolor currentKolor = g_blackKolor;
  // Alternating attribute names and values, recorded inside definitions.
  QStringList orderedAttributes;
  double fillOpacity = -1;
  // The level's own "opacity", and the product of those of the levels
  // around it (groups are flattened, so theirs falls on their members):
  // both multiply the fill and stroke opacities. A copy for the level
  // below takes the product of both as its inherited one.
  double opacity = 1;
  double inheritedOpacity = 1;
  Kolor fillKolor = g_blackKolor;
  std::optional<DRGradient> gradient;
  // Where SVG lays the fill gradient on the shape's box; none when the
  // gradient is drawn as it stands.
  std::optional<SvgGradientSpan> gradientSpan;
  bool alternateFillRule = false;
  bool fillSpecified = false;
  // The fill or stroke is "currentColor": a later "color" (on the element
  // itself or a level below) recolours it.
  bool fillIsCurrentColor = false;
  bool strokeIsCurrentColor = false;
  // "visibility" is inherited: a hidden level's shapes are dropped unless
  // they say "visible" themselves.
  bool hidden = false;
  // What the level's elements use that is left out (SvgLeftOut flags; the
  // markers count only for the shapes that have them), and whether the fill
  // and the stroke are patterns.
  uint32_t leftOut = 0;
  bool fillPattern = false;
  bool strokePattern = false;
  // The level's transforms and its ancestors' composed into one map, in
  // SVG's order, from untransformed to transformed drawing coordinates (a
  // point of the level's user space less the level's viewBox origin, in
  // measures).
  QTransform matrix;
  // Containers only: the elements of the level.
  std::shared_ptr<DRElementList> subelements;
  // The collection of the enclosing level (not owned).
  DRElementList* parentCollection = nullptr;

  // Stores the colour and whether the fill is given (visible).
  void setFillColor(Kolor kolor) {
    fillKolor = kolor;
    fillSpecified = IsVisibleKolor(kolor);
  }
  // Stores only the colour.
  void setFillKolor(Kolor kolor) { fillKolor = kolor; }
};
