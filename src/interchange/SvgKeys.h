#pragma once
// The SVG vocabulary: tags, attributes and transform functions by key, the
// same names the reader looks up and the writer writes. 0 is unknown.

#include <QString>
#include <QStringView>

enum SvgKey : int {
  kSvgUnknown = 0,
  kSvgCircle = 1,             // "circle"
  kSvgDesc = 2,               // "desc"
  kSvgDefs = 3,               // "defs"
  kSvgDisplay = 4,            // "display"
  kSvgEllipse = 5,            // "ellipse"
  kSvgG = 6,                  // "g"
  kSvgLine = 7,               // "line"
  kSvgLinearGradient = 8,     // "linearGradient"
  kSvgMetadata = 9,           // "metadata"
  kSvgPath = 10,              // "path"
  kSvgPolygon = 11,           // "polygon"
  kSvgPolyline = 12,          // "polyline"
  kSvgRadialGradient = 13,    // "radialGradient"
  kSvgRect = 14,              // "rect"
  kSvgStop = 15,              // "stop"
  kSvgStyle = 16,             // "style"
  kSvgSvg = 17,               // "svg"
  kSvgText = 18,              // "text"
  kSvgTextPath = 19,          // "textPath"
  kSvgTitle = 20,             // "title"
  kSvgUse = 21,               // "use"
  kSvgTextAlign = 22,         // "text-align"
  kSvgClass = 23,             // "class"
  kSvgCx = 24,                // "cx"
  kSvgCy = 25,                // "cy"
  kSvgColor = 26,             // "color"
  kSvgD = 27,                 // "d"
  kSvgFill = 28,              // "fill"
  kSvgFillOpacity = 29,       // "fill-opacity"
  kSvgFillRule = 30,          // "fill-rule"
  kSvgFx = 31,                // "fx"
  kSvgFy = 32,                // "fy"
  kSvgFontFamily = 33,        // "font-family"
  kSvgFontSize = 34,          // "font-size"
  kSvgFontStyle = 35,         // "font-style"
  kSvgFontWeight = 36,        // "font-weight"
  kSvgHeight = 37,            // "height"
  kSvgHref = 38,              // "href"
  kSvgId = 39,                // "id"
  kSvgMinX = 40,              // "min-x"
  kSvgMinY = 41,              // "min-y"
  kSvgOffset = 42,            // "offset"
  kSvgDx = 43,                // "dx"
  kSvgDy = 44,                // "dy"
  kSvgOpacity = 45,           // "opacity"
  kSvgPoints = 46,            // "points"
  kSvgR = 47,                 // "r"
  kSvgRx = 48,                // "rx"
  kSvgRy = 49,                // "ry"
  kSvgStrokeDasharray = 50,   // "stroke-dasharray"
  kSvgStrokeDashoffset = 51,  // "stroke-dashoffset"
  kSvgStrokeLinecap = 52,     // "stroke-linecap"
  kSvgStrokeLinejoin = 53,    // "stroke-linejoin"
  kSvgStrokeMiterlimit = 54,  // "stroke-miterlimit"
  kSvgStopColor = 55,         // "stop-color"
  kSvgStopOpacity = 56,       // "stop-opacity"
  kSvgStroke = 57,            // "stroke"
  kSvgStrokeOpacity = 58,     // "stroke-opacity"
  kSvgStrokeWidth = 59,       // "stroke-width"
  kSvgTextAnchor = 60,        // "text-anchor"
  kSvgTextDecoration = 61,    // "text-decoration"
  kSvgShapeInside = 62,       // "shape-inside"
  kSvgInlineSize = 63,        // "inline-size"
  kSvgTransformOrigin = 64,   // "transform-origin"
  kSvgTransform = 65,         // "transform"
  kSvgVersion = 66,           // "version"
  kSvgViewBox = 67,           // "viewBox"
  kSvgVisibility = 68,        // "visibility"
  kSvgWidth = 69,             // "width"
  kSvgX = 70,                 // "x"
  kSvgX1 = 71,                // "x1"
  kSvgX2 = 72,                // "x2"
  kSvgXlinkHref = 73,         // "xlink:href"
  kSvgY = 74,                 // "y"
  kSvgY1 = 75,                // "y1"
  kSvgY2 = 76,                // "y2"
  kSvgNone = 77,              // "none"
  kSvgRotate = 78,            // "rotate"
  kSvgScale = 79,             // "scale"
  kSvgScaleX = 80,            // "scaleX"
  kSvgScaleY = 81,            // "scaleY"
  kSvgTranslate = 82,         // "translate"
};
constexpr int kSvgKeyCount = 82;

// Beyond the table, never written: the presentation attributes of what the
// reader leaves out, so that it can say what a picture used.
enum SvgLeftOutKey : int {
  kSvgClipPath = 83,  // "clip-path"
  kSvgMask = 84,      // "mask"
  kSvgFilter = 85,    // "filter"
  kSvgMarker = 86,    // "marker", "marker-start", "marker-mid", "marker-end"
};

// The name of a key ("" for 0 and keys beyond the table).
QString SvgKeyName(int key);
// The key of a name, compared exactly; 0 when it is none of them (nor one
// of the keys beyond the table).
int SvgKeyForName(QStringView name);
