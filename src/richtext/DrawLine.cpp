/*
 * Paints one formatted line of a document with the current painter. DrawFormattedLine snaps the
 * line's rectangle to device pixels, fills the ground and the paragraph border, and hands table
 * rows to DrawTableRow. For other lines it walks the runs in the formatter's order and sends each
 * kind to a helper for underlines, invisible marks, pictures, tab leaders, checkboxes or
 * highlights. Afterwards it draws the drag drop mark or the caret, or hands the caret record to
 * the caller instead of painting it. Selection and caret colours depend on the file-wide
 * application-active flag and on whether the pane is current and focused.
 */
#include "richtext/DrawLine.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "richtext/Borders.h"
#include "richtext/CorvaneConfig.h"
#include "richtext/CorvaneDoc.h"
#include "richtext/CorvaneHost.h"
#include "richtext/DrawingServices.h"
#include "richtext/ImageServices.h"
#include "richtext/Knots.h"
#include "richtext/LineFormat.h"
#include "richtext/Panes.h"
#include "richtext/Pictures.h"
#include "richtext/PropertyRuns.h"
#include "richtext/Tables.h"
#include "richtext/TextServices.h"
#include "support/ChromeDrawing.h"
#include "support/GraphicsContext.h"

namespace {

constexpr Kolor kLightGrey = 0x64C0C0C0;
constexpr Kolor kInvisibleGrey = 0x64808080;
// Indexed by the underline value minus 8, so values 8, 9 and 10 pick entries 0, 1 and 2.
constexpr Kolor kSpecialUnderlines[3] = {0x640000F0, 0x64F00000, 0x6400F000};
// Indexed by the tab leader field; the tab case reads it only for leaders 1 to 3, so entry 0 is
// never drawn.
constexpr char16_t kLeaders[4] = {u' ', u'.', u'-', u'='};

// Set through SetApplicationActiveForDrawing; while false the selection turns light grey and the
// caret is hidden, unless the pane's flag 6 is set.
bool g_applicationActive = true;

// Divides a stored measure by 12700; e.g. 25400 gives 2.0, and negative values keep their sign.
float Points(int64_t measure) { return float(double(measure) / 12700.0); }

// Device pixels per point of the current painter (the zoom and the screen's
// ratio); 1 without one.
double DeviceScale(QPainter* painter, const Pane* pane) {
  if (painter) {
    // The absolute vertical scale is used, so a flipped painter still gives a positive scale.
    const double scale = std::abs(painter->deviceTransform().m22());
    if (scale > 0) return scale;
  }
  // Falls back to the pane's zoom when there is no painter or the transform has no vertical scale.
  return pane && pane->zoom > 0 ? pane->zoom : 1.0;
}

// The same fallback as DeviceScale without a painter: a missing pane or a zoom of 0 or less counts
// as 1.
float Zoom(const Pane* pane) { return pane && pane->zoom > 0 ? pane->zoom : 1.0f; }

void DrawUnderline(const LineFormat* lf, const LineRun& run, double x, double baselineY, float zoom) {
  CorvaneDoc* doc = lf->document;
  CharProps props;
  DocRange range;
  // A negative first cp is clamped to 0 before the lookup.
  FetchCharProps(doc, &range, uint32_t(std::max(0, run.head().firstCp)), &props);
  // The run holds the colour and size the text was formatted with.
  props.color = run.fill;
  if (run.height > 0) props.size = int16_t(run.height);
  const float x1 = float(x), x2 = float(x + run.head().width);
  // An invisible text colour falls back to black so the line still shows.
  const Kolor kolor = IsVisibleKolor(props.color) ? props.color : MakeKolor(0, 0, 0);
  float position = 0;
  const float thickness = std::max(FontUnderlineMetrics(props, &position), 1.0f / zoom);
  if (run.strike) {
    float ascent = 0;
    LineMetricsForFont(props, &ascent);
    // The strike sits a quarter of the ascent above the baseline; with an ascent of 12 that is 3
    // points above.
    const float y = float(baselineY - ascent / 4);
    DrawLine(kolor, x1, y, x2, y, thickness);
  }
  // The underline lies at the font's position below the baseline, but never less than 1 point
  // below it.
  const float y = float(baselineY + std::max(position, 1.0f));
  switch (run.value) {
    case 0: break;
    case 2: {
      DocRange words{doc, uint32_t(std::max(0, run.head().firstCp)), uint32_t(std::max(0, run.head().endCp))};
      // The word underline needs the text segment under it.
      for (const LineRun& text : lf->runs) {
        // Only text runs whose cp span overlaps this run's span are passed on, each at its own x,
        // found by shifting this run's x by the difference in offsets.
        if (text.head().kind != kRunText || text.head().firstCp < 0) continue;
        if (text.head().endCp <= run.head().firstCp || text.head().firstCp >= run.head().endCp) continue;
        DrawWordUnderline(words, &text.segment, float(x - run.head().x + text.head().x), y, thickness, kolor);
      }
      break;
    }
    // A double underline: a second line two thicknesses below the first.
    case 3:
      DrawLine(kolor, x1, y, x2, y, thickness);
      DrawLine(kolor, x1, y + 2 * thickness, x2, y + 2 * thickness, thickness);
      break;
    case 4: DrawDottedLine(kolor, x1, y, x2, y, thickness); break;
    case 5: DrawDashedLine(kolor, x1, y, x2, y, thickness); break;
    case 8:
    case 9:
    case 10:
      // Drawn only while the document is active.
      if (doc->active) DrawSpecialUnderline(kSpecialUnderlines[run.value - 8], x1, x2, y, zoom);
      break;
    default: {
      // One line, its top on a device pixel.
      const double scale = DeviceScale(CurrentQuartzContext(), lf->pane);
      // E.g. y 10.3 at scale 2 gives round(20.6) / 2 = 10.5.
      const float snapped = float(std::round(y * scale) / scale);
      DrawLine(kolor, x1, snapped, x2, snapped, thickness);
      break;
    }
  }
}

// Draws the marker for an invisible character in a cell at least 1 wide that spans the line's
// height. Tab runs always use case 5 with a tab character; other runs let run.value pick the
// configured mark, a symbol followed by hex digits, or a symbol chosen per character.
void DrawInvisibleChar(const LineFormat* lf, const LineRun& run, double x, const QRectF& lineRect) {
  const QRectF rect(x, lineRect.y(), std::max(1.0f, run.head().width), lineRect.height());
  char16_t c = run.character;
  uint32_t kind = run.head().kind == kRunTab ? kMarkInvisible : run.value;
  if (run.head().kind == kRunTab) c = u'\t';
  switch (kind) {
    case 0:
      if (g_corvaneConfig.invisibleMark) DrawSingleCharacter(g_corvaneConfig.invisibleMark, kInvisibleGrey, rect, lf->baseline);
      break;
    case 1:
    case 2:
    case 3:
    case 4: {
      static const char16_t symbols[4] = {0x2022, u'<', u'>', u'|'};
      // E.g. value 2 with character 0x41 gives the second symbol followed by "41"; only the low 8
      // bits are shown.
      const QString text = QString(QChar(symbols[kind - 1])) + QString::asprintf("%02x", unsigned(c) & 0xFF);
      DrawStringWithSystemFont(text, kInvisibleGrey, 8, rect);
      break;
    }
    case 5: {
      char16_t symbol = 0;
      switch (c) {
        case u'\t': symbol = 0x2192; break;
        case u'\n': symbol = 0x00B6; break;
        case 11: symbol = 0x25FB; break;
        case 12: symbol = 0x25EB; break;
        case u' ': symbol = 0x00B7; break;
        case 0x2028: symbol = 0x21A9; break;
        case 0x00A0:
        case 0x2011:
        case 0x202F: symbol = u'_'; break;
        default: break;
      }
      // Characters with no entry in the switch draw nothing.
      if (symbol) DrawSingleCharacter(symbol, kInvisibleGrey, rect, lf->baseline);
      break;
    }
    default: break;
  }
}

// Invisibles show only with a pane whose contents flag 2 is set, and never in the plain view.
bool PaneShowsInvisibles(const LineFormat* lf) { return lf->pane && lf->pane->contentsFlags[2] && !lf->plainView; }

// Draws a divider line's knot, looked up at the line's last cp and then at its first; nothing is
// drawn when neither holds a divider knot.
void DrawDividerLine(const LineFormat* lf, const QRectF& lineRect) {
  CorvaneDoc* doc = lf->document;
  KnotEntry entry;
  // A line whose end is not past its first cp looks at its first cp.
  uint32_t cp = lf->endCp > lf->firstCp ? lf->endCp - 1 : lf->firstCp;
  if (!KnotEntryAtCp(doc, cp, &entry) || entry.type != kKnotDivider) {
    cp = lf->firstCp;
    if (!KnotEntryAtCp(doc, cp, &entry) || entry.type != kKnotDivider) return;
  }
  CharProps props;
  DocRange range;
  FetchCharProps(doc, &range, cp, &props);
  const Pane* pane = lf->pane;
  // Selected when no object is selected and the cp lies in the half-open span between anchor and
  // end, in whichever order those two are.
  const bool selected = pane && pane->objectSelection == kNoCpValue && std::min(pane->anchor, pane->end) <= int32_t(cp) &&
                        std::max(pane->anchor, pane->end) > int32_t(cp);
  // A selected divider is drawn over the highlight even when its colour is invisible; an
  // unselected one is drawn only when visible.
  if (selected) {
    DrawLineHighlight(lf, lineRect);
    DrawDivider(entry.word1, props, false, lineRect);
  } else if (IsVisibleKolor(props.color)) {
    DrawDivider(entry.word1, props, false, lineRect);
  }
  if (PaneShowsInvisibles(lf)) DrawOutline(lineRect, Zoom(pane));
}

// Decides whether the caret at pane->anchor is drawn in this line. Selection flag 2 says the caret
// sits at a line's end, which settles a cp shared by two lines: for lines [0,10) and [10,20),
// anchor 10 goes to the first line with the flag set and to the second without it.
bool CaretBelongsToLine(const LineFormat* lf, const Pane* pane) {
  const uint32_t anchor = uint32_t(std::max(0, pane->anchor));
  // When the line ends a paragraph, the paragraph mark's cp is left out, so the caret stops before
  // it.
  const uint32_t last = lf->endsParagraph && lf->endCp > lf->firstCp ? lf->endCp - 1 : lf->endCp;
  const bool atLineEnd = pane->selectionFlags[2];
  if (anchor < lf->firstCp || anchor > last) return false;
  if (anchor == last && !atLineEnd) return false;
  if (anchor == lf->firstCp && atLineEnd) return false;
  return true;
}

}  // namespace

void SetApplicationActiveForDrawing(bool active) { g_applicationActive = active; }

// The caret width in points before it is divided by the zoom.
float InsertionPointWidth() { return g_corvaneConfig.wideCaret ? 3.0f : 1.0f; }

// The system highlight colour is used only for the current pane of an active document whose view
// is focused. While the application is inactive this becomes light grey unless pane flag 6 is set.
// A null document gives the nil colour.
Kolor TextSelectionKolor(CorvaneDoc* doc, Pane* pane) {
  if (!doc) return g_nilKolor;
  if (pane && pane == CurrentPane(doc) && doc->active) {
    if (!g_applicationActive && !pane->paneFlags[6]) return kLightGrey;
    if (ViewIsFocused(pane->view)) return HighlightKolor(false);
  }
  return kLightGrey;
}

// Picks a caret colour that contrasts with what lies behind cp. The ground is the first visible
// colour among the character's background, the paragraph colour, the line colour and the document
// background; failing all of these it is black or white by the line's dark-colours flag. The
// result is that ground inverted, with fourth component 100.
Kolor InsertionPointKolor(const LineFormat* lf, uint32_t cp, Kolor paraKolor, Kolor lineKolor) {
  Kolor ground = g_nilKolor;
  if (lf && lf->document) {
    CharProps props;
    DocRange range;
    FetchCharProps(lf->document, &range, cp, &props);
    if (IsVisibleKolor(props.back)) ground = props.back;
  }
  if (!IsVisibleKolor(ground) && IsVisibleKolor(paraKolor)) ground = paraKolor;
  if (!IsVisibleKolor(ground) && IsVisibleKolor(lineKolor)) ground = lineKolor;
  if (!IsVisibleKolor(ground) && lf && lf->document) {
    const Kolor back = DocumentBackgroundKolor(lf->document, CurrentQuartzContext());
    if (IsVisibleKolor(back)) ground = back;
  }
  if (!IsVisibleKolor(ground)) ground = lf && lf->darkColors ? MakeKolor(0, 0, 0) : MakeKolor(255, 255, 255);
  const Kolor inverse = KolorFromColorCore(InvertColor(ColorFromKolor(MakeKolor(
      KolorRed(ground), KolorGreen(ground), KolorBlue(ground), 100))));
  return MakeKolor(KolorRed(inverse), KolorGreen(inverse), KolorBlue(inverse), 100);
}

// Returns false when there is no line or the selection colour is invisible, so callers can tell
// whether anything was drawn.
bool DrawLineHighlight(const LineFormat* lf, const QRectF& rect) {
  if (!lf) return false;
  const Kolor kolor = TextSelectionKolor(lf->document, lf->pane);
  if (!IsVisibleKolor(kolor)) return false;
  DrawRectangle(g_nilKolor, kolor, rect);
  return true;
}

// Rounds value to the nearest device pixel at scale pixels per unit, then pushes it one pixel down
// or up when rounding went the other way. E.g. 10.2 at scale 2: rint(20.4) / 2 = 10.0, which is
// kept when down is set and becomes 10.5 when it is not. The 1e-9 tolerance leaves exact pixel
// values unchanged.
double SnapToDevicePixels(double value, double scale, bool down) {
  if (scale <= 0) return value;
  double snapped = std::rint(value * scale) / scale;
  // A snap that moved the edge inward goes one device pixel further out.
  if (down && snapped > value + 1e-9) snapped -= 1.0 / scale;
  if (!down && snapped < value - 1e-9) snapped += 1.0 / scale;
  return snapped;
}

// At a fractional zoom the edges are pushed outward to whole device pixels, so the frame encloses
// the rect; at whole zooms the rect is used as given.
void DrawOutline(const QRectF& rect, float zoom) {
  QRectF frame = rect;
  if (zoom > 0 && zoom != std::floor(zoom)) {
    const double left = SnapToDevicePixels(rect.left(), zoom, true);
    const double top = SnapToDevicePixels(rect.top(), zoom, true);
    const double right = SnapToDevicePixels(rect.right(), zoom, false);
    const double bottom = SnapToDevicePixels(rect.bottom(), zoom, false);
    frame = QRectF(QPointF(left, top), QPointF(right, bottom));
  }
  DrawRectangleCore(kLightGrey, g_nilKolor, false, frame, zoom);
}

// Computes the rectangle of a picture run and, when draw is set, paints the picture there; returns
// an empty rect when the run is not at a picture knot. The knot's word2 picks the vertical place:
// 1 at the line's bottom, 2 centred on the baseline, 3 standing on the baseline, otherwise at the
// line's top. Each is inset by the run's border, and 2 and 3 are raised by the character's sub
// shift.
QRectF DrawOrFindPicture(const LineFormat* lf, const LineRun& run, bool draw, const QRectF& lineRect) {
  if (!lf || !lf->document || run.head().firstCp < 0) return QRectF();
  CorvaneDoc* doc = lf->document;
  KnotEntry entry;
  if (!KnotEntryAtCp(doc, uint32_t(run.head().firstCp), &entry) || entry.type != kKnotPicture) return QRectF();
  const float border = run.borderThickness;
  const double baselineY = lineRect.y() + lf->baseline;
  CharProps props;
  DocRange range;
  FetchCharProps(doc, &range, uint32_t(run.head().firstCp), &props);
  const double shift = Points(props.sub);
  QRectF rect;
  // The left edge is floored; the width loses the border on both sides and never goes below 0.
  rect.setX(std::floor(lineRect.x() + lf->leftEdge + run.head().x + border));
  rect.setWidth(std::max(0.0f, run.head().width - 2 * border));
  const double height = std::max(0.0f, run.height);
  rect.setHeight(height);
  double top;
  switch (entry.word2) {
    case 1: top = lineRect.bottom() - height - border; break;
    // E.g. baseline 20, no shift, height 10, border 1: 20 - 6 + 1 = 15, so the picture spans 15 to
    // 25, centred on the baseline.
    case 2: top = baselineY - shift - (height + 2 * border) / 2 + border; break;
    case 3: top = baselineY - shift - height - border; break;
    default: top = lineRect.y() + border; break;
  }
  rect.moveTop(top);
  if (!draw) return rect;
  const Pane* pane = lf->pane;
  const bool plain = lf->flags & kLinePlainRendering;
  double fraction = 1.0;
  // A selected picture gets the highlight behind it and is drawn at half opacity, unless the line
  // or view is plain or pane flag 2 hides highlights.
  if (run.selected && !plain && !lf->plainView && !(pane && pane->paneFlags[2])) {
    DrawLineHighlight(lf, rect);
    fraction = 0.5;
  }
  // A stored opacity from 1 to 1001 replaces that fraction: 501 gives (501 - 1) / 1000 = 0.5, and
  // 0 leaves it as it was.
  if (entry.opacity >= 1 && entry.opacity <= 1001) fraction = (entry.opacity - 1) / 1000.0;
  if (const PictureEntry* picture = PictureAtIndex(doc, entry.word1); picture && picture->image) {
    DrawPicture(picture->image, rect, float(fraction));
  }
  if (PaneShowsInvisibles(lf)) DrawOutline(rect, Zoom(pane));
  return rect;
}

// Draws one formatted line in lineRectIn. A non-zero rightLimit narrows the clip of lines whose
// kind is not 0, clipRect limits drawing further, and backgroundKolor fills the line and is the
// last colour fallback for the caret. When caretOut is given, the caret is written there and not
// painted.
void DrawFormattedLine(const LineFormat* lf, float rightLimit, Kolor backgroundKolor, CaretRecord* caretOut,
                       const QRectF& lineRectIn, const QRectF& clipRect) {
  if (!lf || !lf->document) return;
  CorvaneDoc* doc = lf->document;
  // A line without its own pane uses the document's current pane, which may be null.
  Pane* pane = lf->pane ? lf->pane : CurrentPane(doc);
  QPainter* painter = CurrentQuartzContext();
  const double scale = DeviceScale(painter, pane);
  const float zoom = Zoom(pane);
  const bool plain = lf->flags & kLinePlainRendering;

  // 1. Whole device pixels, never inside the line.
  QRectF lineRect = lineRectIn;
  // Snapping happens when the scale or either edge is off a whole device pixel; the top moves up
  // and the bottom moves down, so the ground covers the line fully.
  if (scale != std::floor(scale) || lineRect.top() * scale != std::floor(lineRect.top() * scale) ||
      lineRect.bottom() * scale != std::floor(lineRect.bottom() * scale)) {
    const double top = SnapToDevicePixels(lineRect.top(), scale, true);
    const double bottom = SnapToDevicePixels(lineRect.bottom(), scale, false);
    lineRect.setTop(top);
    lineRect.setBottom(bottom);
  }

  // 2-3. Grounds and the paragraph's border.
  if (!plain && IsVisibleKolor(backgroundKolor)) DrawRectangle(g_nilKolor, backgroundKolor, lineRect);
  ParaProps para;
  DocRange paraRange;
  // Fetched for every line, because the paragraph's border colour also feeds the caret colour
  // below.
  FetchParaProps(doc, pane, lf->firstCp, &paraRange, &para);
  if (lf->lineKind == 0 && lf->framed && !plain) {
    const double left = lineRect.x() + lf->paraLeftEdge, right = lineRect.x() + lf->rightEdge;
    if (para.border.btype == kEdgeNone) {
      if (IsVisibleKolor(para.border.back))
        DrawRectangle(g_nilKolor, para.border.back, QRectF(left, lineRect.y(), right - left, lineRect.height()));
    } else {
      const BorderSides sides = BorderThickness(para.border, lf->borderEdges);
      // The box reaches left by the border's left thickness, so the border sits outside the
      // paragraph's edge.
      const QRectF box(left - sides.left, lineRect.y(), right - left + sides.left + sides.right, lineRect.height());
      DrawBorder(doc, para.border, false, lf->borderEdges, box);
    }
  }

  // 4. Rows draw themselves.
  if (lf->lineKind == 3) {
    // Table rows get the clip rect, or the line when there is none, plus caretOut, and return
    // here, skipping the clip and caret steps below.
    DrawTableRow(lf, lineRect.x(), lineRect.y(), clipRect.isNull() ? lineRect : clipRect, caretOut);
    return;
  }
  bool clipped = false;
  QRectF clip = lineRect;
  if (!lf->plainView) {
    // A rightLimit of 0 means no limit; lines of kind 0 are never narrowed by it.
    if (rightLimit != 0 && lf->lineKind != 0) clip.setRight(std::min<double>(clip.right(), rightLimit));
    if (!clipRect.isNull()) clip = clip.intersected(clipRect);
    // With nothing visible the function returns before setting a clip, so no ResetClip is owed.
    if (clip.isEmpty()) return;
    ClipToRect(clip);
    clipped = true;
  }

  // 5. The runs, in the order the formatter sorted them.
  const double base = lineRect.x() + lf->leftEdge;
  const double baselineY = lineRect.y() + lf->baseline;
  // Pane flag 2 hides find marks, picture highlights and selection highlights.
  const bool noHighlights = pane && pane->paneFlags[2];
  if (lf->lineKind == 0) {
    for (const LineRun& run : lf->runs) {
      const LineRunHead& head = run.head();
      const double x = base + head.x;
      switch (head.kind) {
        case kRunHighlight:
          if (!plain) DrawRectangle(run.frame, run.fill, QRectF(x, clip.y(), head.width, clip.height()));
          break;
        case kRunBarTab:
          DrawLine(IsVisibleKolor(doc->docProps.btcolor) ? doc->docProps.btcolor : MakeKolor(0, 0, 0), float(x),
                   float(lineRect.top()), float(x), float(lineRect.bottom()), 1.0f / zoom);
          break;
        case kRunCheckbox: {
          CharProps props;
          DocRange range;
          FetchCharProps(doc, &range, uint32_t(std::max(0, head.firstCp)), &props);
          const double size = g_checkboxSize;
          const double bottom = baselineY - Points(props.sub) - g_checkboxShift;
          DrawCheckbox(doc, run.value != 0, QRectF(x, bottom - size, size, size));
          break;
        }
        case kRunUnderline: DrawUnderline(lf, run, x, baselineY, zoom); break;
        case kRunFindMark:
          if (!plain && !noHighlights) DrawRectangle(g_nilKolor, kLightGrey, QRectF(x, lineRect.y(), head.width, lineRect.height()));
          break;
        case kRunMark: DrawInvisibleChar(lf, run, x, lineRect); break;
        case kRunText: DrawLineSegment(&run.segment, float(x), float(lineRect.y()), lf->baseline); break;
        case kRunPicture: DrawOrFindPicture(lf, run, true, lineRect); break;
        case kRunSelection:
          if (!noHighlights && !plain) DrawLineHighlight(lf, QRectF(x, lineRect.y(), head.width, lineRect.height()));
          break;
        case kRunTab: {
          // The leader kind is bits 26 to 28 of the run's value: 1 to 3 repeat a character, 4 and
          // 5 rule a line one or two pixels thick (at the pane's zoom) on the baseline.
          const uint32_t leader = (run.value >> 26) & 7;
          if (leader >= 1 && leader <= 3) {
            CharProps props;
            DocRange range;
            FetchCharProps(doc, &range, uint32_t(std::max(0, head.firstCp)), &props);
            DrawTabLeader(props, kLeaders[leader], float(x), float(x + head.width), float(base), float(baselineY));
          } else if (leader == 4 || leader == 5) {
            DrawLine(MakeKolor(0, 0, 0), float(x), float(baselineY), float(x + head.width), float(baselineY),
                     leader == 5 ? 2.0f / zoom : 1.0f / zoom);
          }
          if (PaneShowsInvisibles(lf) && pane->contentsFlags[2]) DrawInvisibleChar(lf, run, x, lineRect);
          break;
        }
        case kRunTagMarker: {
          KnotEntry tag;
          if (head.firstCp >= 0 && KnotEntryAtCp(doc, uint32_t(head.firstCp), &tag)) {
            // The tag box stands on the baseline and is run.height tall.
            DrawTagInRect(&tag, QRectF(x, baselineY - run.height, head.width, run.height));
          }
          break;
        }
        default: break;
      }
    }
  } else if (lf->lineKind == 2) {
    DrawDividerLine(lf, lineRect);
  }

  // 7.
  if (clipped) ResetClip();

  // 8. The drop-position mark, else the caret.
  if (!pane) return;
  const Kolor paraKolor = para.border.back;
  // A drag mark at cp 0, or outside [firstCp, endCp), is skipped; when it falls in this line it
  // replaces the caret.
  if (pane->dragMarkCp > 0 && lf->lineKind == 0 && uint32_t(pane->dragMarkCp) >= lf->firstCp &&
      uint32_t(pane->dragMarkCp) < lf->endCp) {
    const double x = SnapToDevicePixels(base + LineXFromCpCore(lf, uint32_t(pane->dragMarkCp), nullptr), scale, true);
    const Kolor kolor = InsertionPointKolor(lf, uint32_t(pane->dragMarkCp), paraKolor, backgroundKolor);
    // The mark spans the line minus its space above and below.
    const float top = float(lineRect.y() + lf->spaceAbove), bottom = float(lineRect.bottom() - lf->spaceBelow);
    DrawLine(kolor, float(x), top, float(x), bottom, 1.0f / zoom);
    return;
  }
  // The caret shows only for a collapsed selection (anchor equals end) in the current, focused
  // pane of an active, unlocked, non-help document, with a known caret x and selection flag 1 set.
  const bool caretShown = !lf->plainView && !(lf->flags & kLineNoSelectionMarks) && doc->kind != kHelpDocument &&
                          doc->active && (g_applicationActive || pane->paneFlags[6]) && pane == CurrentPane(doc) &&
                          !IsDocumentLocked(doc) && pane->objectSelection == kNoCpValue &&
                          pane->selectionFlags[1] && pane->caretX >= 0 && pane->anchor == pane->end;
  if (!caretShown || !CaretBelongsToLine(lf, pane) || !ViewIsFocused(pane->view)) return;
  QRectF view;
  GetViewRect(&view, doc, pane);
  double x = pane->caretX;
  // Kept one unit inside the view's horizontal edges so a caret at an edge stays visible; views 2
  // or less wide skip this.
  if (view.width() > 2) x = std::clamp<double>(x, view.left() + 1, view.right() - 1);
  x = SnapToDevicePixels(x, scale, true);
  CaretRecord caret;
  caret.x = x;
  caret.top = lineRect.y() + lf->spaceAbove;
  caret.width = InsertionPointWidth() / zoom;
  // Never negative, even when the spacing above and below exceeds the line's height.
  caret.height = std::max(0.0, lineRect.height() - lf->spaceAbove - lf->spaceBelow);
  caret.kolor = InsertionPointKolor(lf, uint32_t(pane->anchor), paraKolor, backgroundKolor);
  if (caretOut) {
    *caretOut = caret;
  } else {
    DrawInsertionPoint(caret.kolor, zoom, QRectF(caret.x, caret.top, caret.width, caret.height));
  }
}
