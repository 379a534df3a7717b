#pragma once
// The record interpreter of Enhanced Metafiles: walks the records held in
// memory, keeps a drawing state as a Windows device context would, and
// reports every shape, path, image and text to a plain callback with a
// snapshot of that state. It draws nothing itself; the element importer and
// the PDF converter are its consumers.
//
// Coordinates are the file's logical units passed through the world
// transform, then through the mapping from page to device (the map mode and
// the window and viewport origins and extents), as the device context does:
// reports are in device units. The consumers scale the picture to points
// by the header's device (EmfFrameScale).

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "interchange/EmfSymbols.h"
#include "support/CSGradient.h"
#include "support/CSImage.h"
#include "support/ImageFormat.h"
#include "support/Kolor.h"

// ---- Limits ----
// Saved states SAVEDC may stack; deeper saves are ignored.
constexpr size_t kEmfMaxSavedStates = 10000;
// Object handles above the header's 16-bit count are ignored.
constexpr uint32_t kEmfMaxObjectHandles = 65536;
// The font sizes a record makes, in points at the picture's scale.
constexpr double kEmfMinFontSize = 4.0;
constexpr double kEmfMaxFontSize = 1000.0;
// The largest font size a report carries, in device units (a picture drawn
// far larger than its frame keeps its texts no larger).
constexpr double kEmfMaxFontUnits = 100000.0;
// The smallest record: its type and size.
constexpr uint32_t kEmfMinRecordSize = 8;

// ---- Reports ----
enum EmfCommand : int {
  kEmfFill = 1,
  kEmfImage = 2,
  kEmfStroke = 3,
  kEmfFillAndStroke = 4,
  kEmfText = 5,
};

enum EmfShapeKind : int {
  kEmfShapeNone = 0,
  kEmfShapeEllipse = 1,
  kEmfShapePath = 2,
  kEmfShapeRectangle = 3,
  kEmfShapeRoundRect = 4,
};

// Text alignment codes of the state.
constexpr uint32_t kEmfAlignLeft = 100;
constexpr uint32_t kEmfAlignCenter = 101;
constexpr uint32_t kEmfAlignRight = 102;

// A path as the interpreter builds it: moves, lines, cubic curves (two
// controls and the end point) and closes, kept in order so that consumers
// see where each figure was closed.
struct EmfPathElement {
  enum Kind : uint8_t { kMove, kLine, kCurve, kClose };
  Kind kind = kMove;
  QPointF points[3];  // the point; for a curve the two controls and the end
};

class EmfPath {
 public:
  const std::vector<EmfPathElement>& elements() const { return m_elements; }
  bool isEmpty() const { return m_elements.empty(); }
  size_t elementCount() const { return m_elements.size(); }

  void moveTo(QPointF point);
  void lineTo(QPointF point);
  void curveTo(QPointF control1, QPointF control2, QPointF end);
  // Closes the figure; the next drawing starts from the figure's start.
  void close();
  // Moves where the path stands: the last element when it is a move, else a
  // new move.
  void moveCurrentPoint(QPointF point);
  // Adds every figure of an area's outline, each closed; the first starts
  // where a move would, without closing the figure that stood before.
  void addArea(const QPainterPath& outline);

  // The path for a painter, with the fill rule.
  QPainterPath painterPath(bool evenOdd) const;
  // The tight bounds of the drawn path.
  QRectF bounds() const;

 private:
  std::vector<EmfPathElement> m_elements;
};

// The outline of an ellipse, a rectangle or a round rectangle whose corner
// ellipse is `corner` (a rectangle for any other kind).
QPainterPath EmfShapeOutline(int shapeKind, const QRectF& rect, QSizeF corner);

// A bitmap reported by command 2: the picture and the format a consumer
// saves it in (JPEG for an opaque pixmap and for JPEG bits, PNG otherwise).
struct EmfImageRecord {
  CSImage image;
  ImageFormat format = kImageFormatJPEG;
};

// The clipping region, in device units as the reports are: what is drawn
// outside it does not show.
struct EmfClip {
  // The region, filled by its own fill rule; empty when rectangular.
  QPainterPath area;
  QRectF bounds;            // the region's bounds; empty when nothing shows
  bool rectangular = true;  // the clip is its bounds

  // The clip as a path (a rectangular clip's bounds as one).
  QPainterPath path() const;

  static EmfClip rectangle(const QRectF& rect);
  static EmfClip region(const QPainterPath& area);
  // Whether a box lies wholly inside (nothing of it is cut away).
  bool contains(const QRectF& box) const;
};
// A clip of more rectangles than this stands as its bounding box, and one of
// more path elements than kEmfMaxClipElements likewise.
constexpr uint32_t kEmfMaxClipRectangles = 256;
constexpr int kEmfMaxClipElements = 4096;

// Map modes (SETMAPMODE).
enum EmfMapMode : int {
  kEmfMapText = 1,
  kEmfMapLoMetric = 2,
  kEmfMapHiMetric = 3,
  kEmfMapLoEnglish = 4,
  kEmfMapHiEnglish = 5,
  kEmfMapTwips = 6,
  kEmfMapIsotropic = 7,
  kEmfMapAnisotropic = 8,
};

// The drawing state each report carries, and the unit SAVEDC saves. While
// the records are walked the pen width, dash pattern and font height are
// the file's logical values; a report carries them in device units.
struct EmfDrawState {
  std::optional<CSGradient> brushGradient;  // only while a gradient fill is reported
  Kolor brushKolor = g_nilKolor;
  // The background colour (SETBKCOLOR): what an opaque text of no
  // characters fills its rectangle with.
  Kolor backgroundKolor = g_whiteKolor;
  // ALTERNATE, as a device context starts.
  bool evenOdd = true;
  bool clockwiseArcs = false;       // SETARCDIRECTION: AD_CLOCKWISE
  std::vector<double> dashPattern;  // points; empty for a solid pen
  Kolor penKolor = g_blackKolor;
  Kolor textKolor = g_blackKolor;  // SETTEXTCOLOR
  double penWidth = 1.0;
  // A cosmetic pen's width is in device units and never scales.
  bool cosmeticPen = false;
  double miterLimit = 10.0;
  int lineCap = 0;   // 0 butt, 1 round, 2 square
  int lineJoin = 0;  // 0 miter, 1 round, 2 bevel
  bool insideFrame = false;
  std::optional<QFont> font;  // none after selecting a font of a foreign character set
  // The face the file names where another draws in its place.
  QString requestedFace;
  // The glyph table of a symbol font that is not installed: its texts are
  // reported as the Unicode characters of its glyphs.
  EmfSymbolTable symbolTable = EmfSymbolTable::kNone;
  uint32_t textAlignment = kEmfAlignLeft;
  bool underline = false;
  bool strikeOut = false;
  // The selected font's em height in logical units (0: the font's own
  // size), the average character width it asks for (0: the face's own)
  // and the face's own in ems, and its escapement, in tenths of a degree
  // counterclockwise. A text's report carries the font it is drawn in: the
  // em in device units down, stretched to the line's width on the page.
  double fontHeight = 0;
  double fontWidth = 0;
  double fontAverageWidth = 0;
  int32_t escapement = 0;
  // A report: the angle of the text, degrees counterclockwise on the page.
  double textAngle = 0;
  // A report: a background erase (an opaque text of no characters), which
  // does not count in the drawn extent.
  bool erase = false;
  bool updateCurrentPosition = false;
  bool baseline = false;
  // Text stands on its reference point (bottom alignment) rather than
  // hanging from it; the baseline flag takes precedence.
  bool bottom = false;
  // eM11, eM12, eM21, eM22, eDx, eDy: (x, y) goes to
  // (eDx + x eM11 + y eM21, eDy + x eM12 + y eM22).
  float transform[6] = {1, 0, 0, 1, 0, 0};
  // Page to device: (p - windowOrigin) x viewportExtent / windowExtent +
  // viewportOrigin; isotropic mapping takes the smaller scale on both axes.
  int mapMode = kEmfMapText;
  QPointF windowOrigin;
  QPointF viewportOrigin;
  QSizeF windowExtent{1, 1};
  QSizeF viewportExtent{1, 1};
  // The clipping region; none when nothing is clipped.
  std::optional<EmfClip> clip;

  // A logical point in device units: the world transform, then the page.
  QPointF map(double x, double y) const;
  // The page-to-device scale on each axis.
  QPointF pageScale() const;
  // How much a logical length grows on its way to the device (the square
  // root of the mapping's area scale).
  double lengthScale() const;
  // Whether logical units are device units, in size on both axes.
  bool unscaled() const;
  // Whether the pen strokes at all: a visible pen, also of width 0 (the
  // thinnest line).
  bool strokes() const { return IsVisibleKolor(penKolor); }
};

// What a report is about: nothing (ellipses, rectangles), the path, the
// corner size of a round rectangle, the image, or the text.
using EmfObject = std::variant<std::monostate, const EmfPath*, QSizeF, const EmfImageRecord*, QString>;

using EmfCallback = void (*)(int command, int shapeKind, const EmfObject& object, const EmfDrawState& state,
                             void* context, const QRectF& bounds);

// Walks the records, reporting in record order. False with "This does not
// appear to be an EMF image." when the data is not EMF, and with
// kEmfDamagedHeader when the header record does not end within the data or
// not one record after it could be walked; otherwise true, also when a
// damaged record ended the walk later (logged "ImportEmf failed").
// `leftOut` (may be null) receives what the walk met that it does not draw
// (EmfLeftOut flags). `scale` is the picture's scale (EmfFrameScale), in
// points per device unit on each axis, at which font sizes are rounded to
// the half point and texts measured (FontSizeForHeight); null leaves each
// font at its em height and takes the axes as the device's pixels give
// them.
bool ImportEmf(const uint8_t* bytes, size_t length, EmfCallback callback, void* context, QString* error,
               uint32_t* leftOut = nullptr, QPointF scale = QPointF());

// What a picture uses that the importer leaves out, as flags.
enum EmfLeftOut : uint32_t {
  kEmfLeftOutPlusRecords = 1u << 0,       // EMF+ records that draw
  kEmfLeftOutRasterOperations = 1u << 1,  // blits of raster operations not read
  // Texts that reach out of a clip (the importer's), drawn whole as other
  // programs draw them: the notice does not name them.
  kEmfLeftOutClippedTexts = 1u << 2,
  kEmfLeftOutClockwiseArcs = 1u << 3,     // arcs drawn clockwise
};

extern const char* const kEmfDamagedHeader;

// The header's frame (0.01 mm) as a size in points; nullopt when the data
// has no header or its frame is empty or beyond kEmfMaxFrameSide.
std::optional<QSizeF> EmfFrameSize(const uint8_t* bytes, size_t length);
// The largest side of a frame taken, in points.
constexpr double kEmfMaxFrameSide = 1.0e6;

// The scale on each axis from the reports' device units to points: the
// header's, its device's size in millimetres over its size in pixels,
// where the header gives a frame and a credible device. A device whose
// pixels are not square has its y scaled by how much taller than wide a
// pixel is. Where the header gives a frame but no device, one scale gives
// what the records draw, texts aside (they are measured in faces that may
// stand in for the file's), the size of the frame, keeping those
// proportions: the picture fits the frame and fills it on its longer side.
// Without a frame (or anything drawn) only the pixels are made square.
QPointF EmfFrameScale(const uint8_t* bytes, size_t length);
// A device pixel larger than this, or smaller than its inverse, in points,
// is not credible.
constexpr double kEmfMaxPixelPoints = 100.0;

// A reported text's font (its em in device units down) in points at the
// picture's scale, keeping its stretch: rounded to the half point and held
// within kEmfMinFontSize and kEmfMaxFontSize, as the walk sizes fonts.
QFont EmfFontInPoints(const QFont& reported, QPointF scale);
// A spacing array that advances a text less than this share of its width in
// the face drawn, or more than its inverse, is not for that text.
constexpr double kEmfMinAdvanceShare = 0.5;
// A device whose pixels are this many times taller than wide, or wider than
// tall, or more, is taken as square.
constexpr double kEmfMaxDeviceAspect = 8.0;

// The union of the bounds of every report: what the records draw, in
// device units; without `texts`, the texts left out. Null when nothing is
// reported (or the walk failed).
QRectF EmfDrawnExtent(const uint8_t* bytes, size_t length, bool texts = true);

// Windows code page 1252 bytes as text.
QString StringFromCodePage1252(const uint8_t* bytes, size_t length);
