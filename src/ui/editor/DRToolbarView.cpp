/*
 * Keeps one shared table of the 20 tools, indexed by DRTool value, and draws the current tab's
 * tools as a column of square cells whose side is the widget's width. The table's text is built on
 * first use; initialize() adds its images once. The host's current content controller picks the
 * drawing or the painting list, and rectForTool and toolAtPoint map between a tool and its cell. A
 * press starts tracking a cell, moves switch its highlight, and a release inside it calls
 * setSelectedTool, which posts to notificationWindow(). awakeFromNib observes tab changes and
 * schedules the first selection.
 */
#include "ui/editor/DRToolbarView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/NotificationCenter.h"
#include "support/CSCore.h"
#include "support/GraphicsHelpers.h"
#include "support/ImageFunctions.h"
#include "support/Kolor.h"
#include "ui/editor/DREditorContent.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/EditorSetup.h"

namespace {

// The drawing tab's cells from the top; the order here is the order on screen, and isDrawingTool
// searches this list.
constexpr std::array<DRTool, 14> kDrawTools = {
    kToolFormatPanel, kToolSelect,  kToolEyedropper, kToolZoom,        kToolLine,    kToolCurvedLine, kToolRectangle,
    kToolRoundRect,   kToolEllipse, kToolArc,        kToolRegularPoly, kToolPolygon, kToolScribble,   kToolText,
};
// The painting tab's cells; toolList falls back to this list whenever the current controller is
// not drawing content, including when no host is set.
constexpr std::array<DRTool, 13> kPaintTools = {
    kToolFormatPanel, kToolSelect, kToolEyedropper, kToolZoom,   kToolLine,   kToolRectangle, kToolEllipse,
    kToolBrush,       kToolPencil, kToolBlur,       kToolBucket, kToolEraser, kToolCrop,
};

// Built once by Table(); rows are indexed by DRTool value, and the two line images replace the
// line tool's image in plain painting content.
struct ToolTable {
  std::array<DRToolDescription, DRToolbarView::kToolCount> rows;
  CSImage lineImagePaint;
  CSImage darkLineImagePaint;
};

ToolTable& Table() {
  // A function-local static, so the lambda runs on the first call only; it fills the text fields,
  // and the images stay null until initialize().
  static ToolTable table = [] {
    struct Row {
      const char* image;
      const char* options;
      const char* title;
      const char* tip;
    };
    // Row i describes tool number i. A null title leaves optionsTitle empty, which
    // titleForToolOptions then returns.
    static const Row kRows[DRToolbarView::kToolCount] = {
        {"ToolInfo", "no", nullptr, "Open or close the format panel"},
        {"ToolSelect", "sel", "Select Options", "Select part of the document"},
        {"ToolEyedropper", "color", "Eyedropper Options", "Pick up a color"},
        {"ToolZoom", "no", nullptr, "Zoom in or out"},
        {"ToolText", "text", "Text Options", "Text"},
        {"ToolLine", "line", "Line Options", "Lines, with or without arrows"},
        {"ToolCurveLine", "cline", "Curved Line Options", "Curved or angled lines, with or without arrows"},
        {"ToolRectangle", "rect", "Rectangle Options", "Rectangles and squares"},
        {"ToolRoundRect", "rrect", "Rounded Rectangle Options", "Rounded-corner rectangles and squares"},
        {"ToolEllipse", "oval", "Ellipse Options", "Ellipses and circles"},
        {"ToolArc", "no", nullptr, "Arc of a circle"},
        {"ToolRegularPoly", "regpoly", "Regular Polygon Options", "Regular polygons"},
        {"ToolPolygon", "poly", "Polygon Options", "Custom polygons and curves"},
        {"ToolScribble", "scribble", "Scribble Options", "Scribbles (free-form polygons)"},
        {"ToolBrush", "brush", "Brush Options", "Brush"},
        {"ToolPencil", "pencil", "Pencil Options", "Pencil: single-pixel line"},
        {"ToolBlur", "blur", "Blur Options", "Blur and smudge"},
        {"ToolBucket", "bucket", "Bucket Options", "Paint bucket"},
        {"ToolEraser", "brush", "Eraser Options", "Eraser"},
        {"ToolCrop", "crop", "Crop Actions", "Crop"},
    };
    ToolTable made;
    for (int tool = 0; tool < DRToolbarView::kToolCount; ++tool) {
      const Row& row = kRows[tool];
      DRToolDescription& description = made.rows[size_t(tool)];
      description.imageName = QString::fromLatin1(row.image);
      description.optionsID = QString::fromLatin1(row.options);
      if (row.title) description.optionsTitle = QString::fromLatin1(row.title);
      description.toolTip = QString::fromLatin1(row.tip);
    }
    return made;
  }();
  return table;
}

// Guards initialize(): it is set before anything is loaded, so whatever the first call loads is
// kept and later calls return at once.
bool g_imagesLoaded = false;

// Every table index below goes through this check, so a value outside 0-19 never reaches rows[].
bool IsTool(DRTool tool) {
  return tool >= 0 && tool < DRToolbarView::kToolCount;
}

}  // namespace

// ---- The tool table ----------------------------------------------------------------

void DRToolbarView::initialize() {
  if (g_imagesLoaded) return;
  g_imagesLoaded = true;
  // Registers the editor's image resource, which ImageNamed needs before it can find the tool
  // pictures.
  SetupEditorResources();
  ToolTable& table = Table();
  // The dark variants exist for the line pictograms only; the others read on
  // both backgrounds.
  for (int tool = 0; tool < kToolCount; ++tool) {
    DRToolDescription& row = table.rows[size_t(tool)];
    row.lightImage = ImageNamed(row.imageName);
    // Only these four tools get a "W" variant, for example "ToolSelect" then "ToolSelectW"; the
    // others keep a null darkImage, and paintEvent falls back to lightImage.
    if (tool == kToolSelect || tool == kToolText || tool == kToolLine || tool == kToolCurvedLine)
      row.darkImage = ImageNamed(row.imageName + QStringLiteral("W"));
  }
  table.lineImagePaint = ImageNamed(QStringLiteral("ToolLinePaint"));
  table.darkLineImagePaint = ImageNamed(QStringLiteral("ToolLinePaintW"));
}

const DRToolDescription& DRToolbarView::toolDescription(DRTool tool) {
  initialize();
  // Static, so the reference returned for an out-of-range tool stays valid after the call.
  static const DRToolDescription none;
  return IsTool(tool) ? Table().rows[size_t(tool)] : none;
}

QString DRToolbarView::idForToolOptions(DRTool tool, bool inDraw) {
  // Needs only the table's text, so no initialize() call. For example, the select tool gives "no"
  // in the drawing tab and "sel" elsewhere.
  if (!IsTool(tool) || (tool == kToolSelect && inDraw)) return QStringLiteral("no");
  return Table().rows[size_t(tool)].optionsID;
}

QString DRToolbarView::titleForToolOptions(DRTool tool, bool inDraw) {
  if (!IsTool(tool) || (tool == kToolSelect && inDraw)) return QString();
  return Table().rows[size_t(tool)].optionsTitle;
}

DRTool DRToolbarView::toolFromUserInfo(const QVariantMap& userInfo) {
  const QVariant value = userInfo.value(g_toolKey);
  bool ok = false;
  const qlonglong number = value.toLongLong(&ok);
  // A missing key gives an invalid QVariant, and text that is not a number fails toLongLong. For
  // example, 5 gives DRTool(5), while 20 or "abc" gives kToolNone.
  if (!value.isValid() || !ok || number < 0 || number >= kToolCount) return kToolNone;
  return DRTool(number);
}

bool DRToolbarView::isDrawingTool(DRTool tool) {
  return std::find(kDrawTools.begin(), kDrawTools.end(), tool) != kDrawTools.end();
}

// ---- The palette -----------------------------------------------------------------

DRToolbarView::DRToolbarView(QWidget* parent) : QWidget(parent) {
  // paintEvent fills its whole dirty rectangle itself, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  // Without tracking, move events come only while a button is held, which is all the
  // press-and-drag handling uses.
  setMouseTracking(false);
}

DRToolbarView::~DRToolbarView() {
  // Unregisters the tab-change lambda, which captures this, so it cannot run after the palette is
  // gone.
  NotificationCenter::defaultCenter().removeObserver(this);
}

// The object the palette posts from and observes. It is read when awakeFromNib runs, so a host set
// later does not move the observation.
QObject* DRToolbarView::notificationWindow() const {
  if (m_host) {
    if (QObject* window = m_host->window()) return window;
  }
  return window();
}

void DRToolbarView::awakeFromNib() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // Removing first keeps a second awakeFromNib from registering the observer twice.
  center.removeObserver(this);
  center.addObserver(this, g_tabChangeNotification, notificationWindow(),
                     [this](const CSNotification&) { tabChanged(); });
  // Runs from the event loop after at least 10 ms. The timer is bound to this, so it is dropped if
  // the palette is destroyed first.
  QTimer::singleShot(10, this, [this] { initialSelect(); });
}

void DRToolbarView::tabChanged() {
  // Tooltips are looked up per event, so only the cells need redrawing.
  update();
}

// With no host both tab tests are false: the painting list is shown, and the line tool keeps the
// table's tooltip.
bool DRToolbarView::inDrawingTab() const {
  return m_host && IsDrawContent(m_host->currentVC());
}

bool DRToolbarView::inPaintingTab() const {
  return m_host && IsPaintContent(m_host->currentVC());
}

// The span views a static array, so it stays valid after the call.
std::span<const DRTool> DRToolbarView::toolList() const {
  if (inDrawingTab()) return kDrawTools;
  return kPaintTools;
}

QRectF DRToolbarView::rectForTool(DRTool tool) const {
  const std::span<const DRTool> list = toolList();
  const double side = width();
  for (size_t i = 0; i < list.size(); ++i) {
    // Cell i covers y from i*side to (i+1)*side-1; the last pixel row is left for the separator.
    // For example, with a width of 32, index 2 gives (0, 64, 32, 31).
    if (list[i] == tool) return QRectF(0, double(i) * side, side, side - 1);
  }
  return QRectF();
}

DRTool DRToolbarView::toolAtPoint(QPointF point) const {
  const double side = width();
  // A palette without width has no cells, and a point above it no row: both
  // would otherwise make a row number that is not one.
  if (!(side > 0) || !std::isfinite(point.y()) || point.y() < 0) return kToolNone;
  // For example, with a width of 32, y = 70 gives row 2. A y of 95.5 also gives row 2, but the
  // cell's bottom is 95, so the check below rejects it.
  const double row = std::trunc(point.y() / side);
  const std::span<const DRTool> list = toolList();
  // A point below the last cell, in the filled area, belongs to no tool.
  if (row >= double(list.size())) return kToolNone;
  const DRTool candidate = list[size_t(row)];
  // Half-open cells: the separator line below each belongs to no tool.
  const QRectF cell = rectForTool(candidate);
  if (point.x() >= cell.left() && point.x() < cell.right() && point.y() >= cell.top() && point.y() < cell.bottom())
    return candidate;
  return kToolNone;
}

void DRToolbarView::invalTool(DRTool tool) {
  if (tool == kToolNone) return;
  const QRectF cell = rectForTool(tool);
  // A tool with no cell in this tab redraws the whole palette, since rectForTool returns an empty
  // rectangle for it.
  if (cell.isEmpty()) {
    update();
  } else {
    update(cell.toAlignedRect());
  }
}

QString DRToolbarView::stringForToolTip(DRTool tool) const {
  if (!IsTool(tool)) return QString();
  // In the painting tab the line tool shows "Lines" in place of the table's tooltip.
  if (tool == kToolLine && inPaintingTab()) return QStringLiteral("Lines");
  return Table().rows[size_t(tool)].toolTip;
}

void DRToolbarView::setSelectedTool(DRTool tool) {
  // Choosing the tool already selected posts nothing.
  if (tool == m_selectedTool) return;
  invalTool(tool);
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // The format panel is only toggled; m_selectedTool is left unchanged, so that cell is redrawn
  // without the tracking highlight and never shows as selected.
  if (tool == kToolFormatPanel) {
    center.post(g_toggleInfoNotification, notificationWindow());
    return;
  }
  // This must run before the assignment, since rectForTool needs the old tool to find the cell to
  // clear.
  invalTool(m_selectedTool);
  m_selectedTool = tool;
  // The tool travels as an int under g_toolKey, and toolFromUserInfo reads it back.
  center.post(g_toolChangedNotification, notificationWindow(), {{g_toolKey, int(tool)}});
}

// ---- Drawing ---------------------------------------------------------------------

void DRToolbarView::paintEvent(QPaintEvent* event) {
  // After shutDown nothing is painted, not even the background.
  if (m_shutDown) return;
  initialize();
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QRectF dirty = event->rect();
  const double side = width();
  const double height = this->height();
  const bool dark = g_darkMode;
  painter.fillRect(dirty, GrayColor(dark ? 5 : 1));

  const std::span<const DRTool> list = toolList();
  QPainterPath lines;
  // Lines are drawn at half-pixel positions so a 1-pixel pen fills exactly one pixel column or
  // row. With a side of 32 the separators fall at 31.5, 63.5 and so on, on each cell's excluded
  // bottom row.
  lines.moveTo(side - 0.5, 0);
  lines.lineTo(side - 0.5, height);
  for (size_t i = 0; i < list.size(); ++i) {
    const double y = double(i + 1) * side - 0.5;
    lines.moveTo(0, y);
    lines.lineTo(side, y);
  }
  const double listBottom = double(list.size()) * side;
  // If the widget is shorter than the list, the height here is negative, isValid fails, and
  // nothing is filled.
  const QRectF below(0, listBottom, side - 1, height - listBottom);
  if (below.isValid() && below.intersects(dirty)) painter.fillRect(below, GrayColor(dark ? 6 : 2));
  painter.setPen(QPen(GrayColor(dark ? 4 : 3), 1.0));
  painter.drawPath(lines);

  const ToolTable& table = Table();
  const bool plainPainting = m_host && IsPlainPaintContent(m_host->currentVC());
  for (const DRTool tool : list) {
    const QRectF cell = rectForTool(tool);
    if (!cell.intersects(dirty)) continue;
    // A tracked cell is highlighted only while the pointer is inside it, which m_highlightTrack
    // records.
    const bool highlighted = tool == m_selectedTool || (tool == m_trackingTool && m_highlightTrack);
    if (highlighted) painter.fillRect(cell, palette().color(QPalette::Active, QPalette::Highlight));
    const DRToolDescription& row = table.rows[size_t(tool)];
    // The light-on-dark images are for cells on the dark background only.
    const bool useDark = dark && !highlighted;
    CSImage image;
    if (plainPainting && tool == kToolLine) {
      image = useDark && !table.darkLineImagePaint.isNull() ? table.darkLineImagePaint : table.lineImagePaint;
    } else {
      image = useDark && !row.darkImage.isNull() ? row.darkImage : row.lightImage;
    }
    // A tool with no image keeps its background or highlight only.
    if (image.isNull()) continue;
    QRectF imageRect(QPointF(0, 0), image.size());
    // The image rectangle, at the image's own size, is placed by CenterRectangle inside the cell
    // inset by 5 on each side; for example, a 32 by 31 cell leaves 22 by 21.
    CenterRectangle(&imageRect,
                    cell.adjusted(g_imageToolOffset, g_imageToolOffset, -g_imageToolOffset, -g_imageToolOffset));
    image.drawInRectNormally(&painter, imageRect);
  }
}

// ---- Mouse tracking and tooltips ---------------------------------------------------

void DRToolbarView::redrawTrackedCell() {
  invalTool(m_trackingTool);
}

void DRToolbarView::mousePressEvent(QMouseEvent* event) {
  // Ignored, so other buttons pass on to the parent widget.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_trackingTool = toolAtPoint(event->position());
  if (m_trackingTool == kToolNone) return;
  // A press on the selected tool tracks nothing, so its release neither re-selects nor posts.
  if (m_trackingTool == m_selectedTool) {
    m_trackingTool = kToolNone;
    return;
  }
  m_highlightTrack = true;
  redrawTrackedCell();
}

void DRToolbarView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a press like any other.
  mousePressEvent(event);
}

void DRToolbarView::mouseMoveEvent(QMouseEvent* event) {
  if (m_trackingTool == kToolNone) return;
  const bool inside = toolAtPoint(event->position()) == m_trackingTool;
  // A redraw happens only when the pointer crosses the cell's edge, not on every move.
  if (inside != m_highlightTrack) {
    m_highlightTrack = inside;
    redrawTrackedCell();
  }
}

void DRToolbarView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_highlightTrack) {
    m_highlightTrack = false;
    const DRTool tool = m_trackingTool;
    // Tracking is cleared before the selection, so the cell's next paint shows it only as
    // selected, or plain for the format panel.
    m_trackingTool = kToolNone;
    invalTool(tool);
    if (tool != kToolNone) setSelectedTool(tool);
  }
  // A release outside the cell still ends tracking, and nothing is selected.
  m_trackingTool = kToolNone;
}

void DRToolbarView::leaveEvent(QEvent* event) {
  // The tracked tool is kept, so a later move back over the cell turns the highlight on again.
  if (m_trackingTool != kToolNone && m_highlightTrack) {
    m_highlightTrack = false;
    redrawTrackedCell();
  }
  QWidget::leaveEvent(event);
}

bool DRToolbarView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const DRTool tool = toolAtPoint(help->pos());
    const QString text = stringForToolTip(tool);
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      // Passing the cell's rectangle lets Qt hide the tip once the pointer leaves that cell.
      QToolTip::showText(help->globalPos(), text, this, rectForTool(tool).toAlignedRect());
    }
    // Returning true in both cases keeps QWidget::event from showing any tooltip of its own.
    return true;
  }
  return QWidget::event(event);
}
