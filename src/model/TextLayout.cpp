#include "model/TextLayout.h"

#include <QGlyphRun>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <list>
#include <utility>

#include "model/DRShadowContext.h"
#include "platform/HeapReuse.h"
#include "support/GraphicsContext.h"
#include "support/TextDrawing.h"
#include "support/ThreadStorage.h"

namespace {

// The string as laid out: QTextLayout breaks lines only at the line
// separator.
QString LayoutString(const CSAttributedString& text) {
  QString string = text.string();
  for (QChar& c : string) {
    if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) c = QChar::LineSeparator;
  }
  return string;
}

QTextOption LayoutOption(const CSAttributedString& text) {
  QTextOption option(ParagraphAlignment(text));
  option.setWrapMode(WrapModeForLineBreakMode(ParagraphLineBreakMode(text)));
  option.setUseDesignMetrics(true);
  return option;
}

bool IsLimited(double width) {
  return std::isfinite(width) && width > 2 * kTextBoxPadding;
}

// Lays the text out in lines of the width (none: one line per paragraph);
// answers the height of all lines.
double LayOut(QTextLayout& layout, const CSAttributedString& text, double width) {
  // Each layout of a long text takes and frees large blocks: kept in the
  // heap, they are not handed back and cleared anew for the next.
  KeepLargeFreedBlocks();
  const QTextCharFormat first = text.formatAt(0);
  layout.setText(LayoutString(text));
  // Resolved for the reference device: a font set on a layout afterwards
  // keeps the screen's resolution, and the formats' fonts take the
  // layout font's.
  layout.setFont(QFont(first.font(), TextReferenceDevice()));
  layout.setFormats(text.formatRanges());
  layout.setTextOption(LayoutOption(text));
  const bool limited = IsLimited(width);
  const double lineWidth = limited ? width - 2 * kTextBoxPadding : 0;
  double y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLeadingIncluded(true);
    if (limited)
      line.setLineWidth(lineWidth);
    else
      line.setNumColumns(std::numeric_limits<int>::max() / 2);
    line.setPosition(QPointF(kTextBoxPadding, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

// How the laid-out text's size, `height` points tall, compares with its
// size on lines that do not wrap. Unwrapped, each paragraph (the text up to
// a line separator) is one line; when every line of the layout has the same
// ascent, descent and leading, so has each of those, as it is made of the
// same glyphs, and its height is the sum of that many of the same lines.
TextBoxWrap WrapOf(const QTextLayout& layout, const QString& string, double height) {
  const int count = layout.lineCount();
  int paragraphs = 1;
  for (int i = 1; i < count; ++i) {
    const int start = layout.lineAt(i).textStart();
    if (start > 0 && string.at(start - 1) == QChar::LineSeparator) ++paragraphs;
  }
  if (count <= paragraphs) return TextBoxWrap::kNone;
  const QTextLine first = layout.lineAt(0);
  for (int i = 1; i < count; ++i) {
    const QTextLine line = layout.lineAt(i);
    if (line.ascent() != first.ascent() || line.descent() != first.descent() || line.leading() != first.leading() ||
        line.height() != first.height())
      return TextBoxWrap::kUnknown;
  }
  // Summed line by line, as LayOut sums them.
  double unwrapped = 0;
  for (int i = 0; i < paragraphs; ++i) unwrapped += first.height();
  return std::ceil(unwrapped) < height ? TextBoxWrap::kLower : TextBoxWrap::kUnknown;
}

// The size of the laid-out string, `height` points tall.
QSizeF SizeOf(const QTextLayout& layout, const QString& string, double height, TextBoxWrap* wrap) {
  double widest = 0;
  for (int i = 0; i < layout.lineCount(); ++i) widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
  const QSizeF size(std::ceil(widest + 2 * kTextBoxPadding), std::ceil(height));
  if (wrap) *wrap = WrapOf(layout, string, size.height());
  return size;
}

}  // namespace

QSizeF TextBoxSize(const CSAttributedString& text, double width, TextBoxWrap* wrap) {
  QTextLayout layout(QString(), QFont(), TextReferenceDevice());
  const double height = LayOut(layout, text, width);
  return SizeOf(layout, layout.text(), height, wrap);
}

std::optional<QSizeF> TextBoxSizeOfLayout(const QTextLayout& layout, const QString& laidOut,
                                          const CSAttributedString& text, double width, TextBoxWrap* wrap) {
  if (!IsLimited(width) || layout.lineCount() < 1 || !layout.formats().isEmpty() || !layout.preeditAreaText().isEmpty())
    return std::nullopt;
  const QTextOption expected = LayoutOption(text);
  const QTextOption option = layout.textOption();
  if (option.wrapMode() != expected.wrapMode() || option.flags() != expected.flags() ||
      option.textDirection() != expected.textDirection())
    return std::nullopt;
  // Left to right, left is left whether absolute or not.
  Qt::Alignment alignment = option.alignment(), expectedAlignment = expected.alignment();
  if (option.textDirection() == Qt::LeftToRight) {
    alignment &= ~Qt::AlignAbsolute;
    expectedAlignment &= ~Qt::AlignAbsolute;
  }
  if (alignment != expectedAlignment) return std::nullopt;
  const QString string = LayoutString(text);
  if (laidOut != string) return std::nullopt;
  // Tab stops matter only to tabs.
  if ((option.tabStopDistance() != expected.tabStopDistance() || option.tabs() != expected.tabs()) &&
      string.contains(u'\t'))
    return std::nullopt;
  // The width a line takes, rounded as QTextLine keeps it.
  QTextLayout probe(QString(), QFont(), TextReferenceDevice());
  probe.beginLayout();
  QTextLine probeLine = probe.createLine();
  probeLine.setLineWidth(width - 2 * kTextBoxPadding);
  const double lineWidth = probeLine.width();
  probe.endLayout();
  // Each line as LayOut makes it; the lines follow one another, covering
  // the whole text. The height is summed line by line, as LayOut sums it.
  double y = 0;
  int next = 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    if (!line.leadingIncluded() || line.width() != lineWidth || line.textStart() != next) return std::nullopt;
    next = line.textStart() + line.textLength();
    y += line.height();
  }
  if (next != laidOut.size()) return std::nullopt;
  return SizeOf(layout, laidOut, y, wrap);
}

std::vector<TextBoxLine> TextBoxLines(const CSAttributedString& text, double width) {
  QTextLayout layout(QString(), QFont(), TextReferenceDevice());
  LayOut(layout, text, width);
  std::vector<TextBoxLine> lines;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    lines.push_back(TextBoxLine{line.textStart(), line.textLength(), line.y() + line.ascent()});
  }
  return lines;
}

// ---- Laid-out texts kept for drawing ------------------------------------------------------

namespace {

// From the left of the box, the leftmost and rightmost places the lines of
// the layout paint at: the ink of the glyphs and each line from its start
// to its advance, trailing spaces included (decorations and backgrounds
// lie within that); nullopt when a run's ink cannot be told.
std::optional<std::pair<double, double>> PaintedAcross(const QTextLayout& layout) {
  double left = std::numeric_limits<double>::infinity();
  double right = -left;
  const auto take = [&](double from, double to) {
    left = std::min(left, from);
    right = std::max(right, to);
  };
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const QRectF natural = line.naturalTextRect();
    take(std::min(natural.left(), line.x()), std::max(natural.right(), line.x() + line.horizontalAdvance()));
  }
  for (const QGlyphRun& run : layout.glyphRuns()) {
    if (run.glyphIndexes().isEmpty()) continue;
    if (!run.rawFont().isValid()) return std::nullopt;
    const QRectF ink = run.boundingRect();
    take(ink.left(), ink.right());
  }
  if (!std::isfinite(left) || !std::isfinite(right)) return std::nullopt;
  return std::pair{left, right};
}

// Device pixels kept between what a text paints and its box's sides for
// the box's clip to be left out: the clip's edges are rounded to the
// nearest whole pixel, and a glyph's antialiased pixels reach at most the
// next whole pixel past its ink.
constexpr double kUnclippedMargin = 2.0;

}  // namespace

class TextBoxLayout {
 public:
  // A layout `kept` for drawing again and again also finds out how far
  // across its lines paint.
  TextBoxLayout(const CSAttributedString& text, double width, bool kept = false)
      : m_layout(QString(), QFont(), TextReferenceDevice()) {
    m_empty = text.isEmpty();
    m_characters = text.string().size();
    if (m_empty) return;
    // Drawn again and again: the shaped glyphs stay with the lines.
    m_layout.setCacheEnabled(true);
    LayOut(m_layout, text, width);
    const QTextCharFormat format = text.formatAt(0);
    m_colour = format.foreground().style() != Qt::NoBrush ? format.foreground().color() : QColor(Qt::black);
    if (kept) m_across = PaintedAcross(m_layout);
  }

  void draw(QPainter* painter, const QRectF& box) const;
  qsizetype characters() const { return m_characters; }

 private:
  friend class TextBoxLayoutKeeper;
  QTextLayout m_layout;
  QColor m_colour;  // of the first character, for the outline drawn under a shadow
  // From the left of the box, where the lines paint: the glyphs' ink, the
  // text and its trailing spaces; none when not known.
  std::optional<std::pair<double, double>> m_across;
  bool m_empty = true;
  qsizetype m_characters = 0;
  // Its place among the kept layouts, while it is kept, and the keeper's
  // stamp when it was put at the back; written under the keeper's lock.
  mutable std::list<std::shared_ptr<const TextBoxLayout>>::iterator m_place;
  mutable bool m_kept = false;
  mutable std::atomic<uint64_t> m_stamp{0};
};

// The most recently drawn layouts, least recent first, within bounds on
// their number and on their characters in all. Each layout put at the back
// takes the next stamp, so a layout whose stamp is less than half the
// count behind the last one has fewer than that behind it: drawing it
// leaves it in place, without the lock, and a paint that lays out nothing
// new writes nothing here.
class TextBoxLayoutKeeper {
 public:
  // As many as a full view of a big drawing shows: fewer, and every paint
  // of such a view lays all its texts out again.
  static constexpr int kMaxCount = 1 << 15;
  static constexpr qsizetype kMaxCharacters = qsizetype(1) << 18;

  static TextBoxLayoutKeeper& shared() {
    // Never destroyed: the fonts of its layouts must not outlive the font system.
    static TextBoxLayoutKeeper* keeper = new TextBoxLayoutKeeper;
    return *keeper;
  }

  void keep(const std::shared_ptr<const TextBoxLayout>& layout) {
    if (layout->characters() > kMaxCharacters) return;
    std::vector<std::shared_ptr<const TextBoxLayout>> dropped;  // freed outside the lock
    QMutexLocker locker(&m_lock);
    m_order.push_back(layout);
    layout->m_place = std::prev(m_order.end());
    layout->m_kept = true;
    stampAtBack(*layout);
    m_characters += layout->characters();
    while (int(m_order.size()) > kMaxCount || m_characters > kMaxCharacters) {
      std::shared_ptr<const TextBoxLayout> first = std::move(m_order.front());
      m_order.pop_front();
      first->m_kept = false;
      m_characters -= first->characters();
      dropped.push_back(std::move(first));
    }
    locker.unlock();
  }

  void touch(const std::shared_ptr<const TextBoxLayout>& layout) {
    if (m_stamp.load(std::memory_order_relaxed) - layout->m_stamp.load(std::memory_order_relaxed) < kMaxCount / 2)
      return;
    QMutexLocker locker(&m_lock);
    if (!layout->m_kept) return;
    m_order.splice(m_order.end(), m_order, layout->m_place);
    stampAtBack(*layout);
  }

  KeptTextBoxLayouts totals() {
    QMutexLocker locker(&m_lock);
    return KeptTextBoxLayouts{int(m_order.size()), m_characters};
  }

 private:
  // Under the lock.
  void stampAtBack(const TextBoxLayout& layout) {
    const uint64_t stamp = m_stamp.load(std::memory_order_relaxed) + 1;
    m_stamp.store(stamp, std::memory_order_relaxed);
    layout.m_stamp.store(stamp, std::memory_order_relaxed);
  }

  QMutex m_lock;
  std::list<std::shared_ptr<const TextBoxLayout>> m_order;
  qsizetype m_characters = 0;
  std::atomic<uint64_t> m_stamp{0};
};

std::shared_ptr<const TextBoxLayout> KeptTextBoxLayout(const CSAttributedString& text, double width) {
  // A layout holds the fonts of the thread that laid it out, and a pooled
  // thread's fonts end with the thread when the pool retires it: only the
  // main thread's layouts outlive the paint that made them.
  const bool keep = IsMainThread();
  auto layout = std::make_shared<const TextBoxLayout>(text, width, keep);
  if (keep) TextBoxLayoutKeeper::shared().keep(layout);
  return layout;
}

void TouchTextBoxLayout(const std::shared_ptr<const TextBoxLayout>& layout) {
  if (layout) TextBoxLayoutKeeper::shared().touch(layout);
}

KeptTextBoxLayouts KeptTextBoxLayoutTotals() {
  return TextBoxLayoutKeeper::shared().totals();
}

void DrawTextBox(QPainter* painter, const CSAttributedString& text, const QRectF& box) {
  if (!painter) painter = CurrentQuartzContext();
  if (!painter || text.isEmpty()) return;
  TextBoxLayout(text, box.width()).draw(painter, box);
}

void DrawTextBox(QPainter* painter, const TextBoxLayout& layout, const QRectF& box) {
  if (!painter) painter = CurrentQuartzContext();
  if (painter) layout.draw(painter, box);
}

namespace {
thread_local std::mutex* t_textDrawingLock = nullptr;
}  // namespace

TextDrawingLockScope::TextDrawingLockScope(std::mutex* lock) : m_previous(t_textDrawingLock) {
  t_textDrawingLock = lock;
}

TextDrawingLockScope::~TextDrawingLockScope() {
  t_textDrawingLock = m_previous;
}

void TextBoxLayout::draw(QPainter* painter, const QRectF& box) const {
  if (m_empty) return;
  std::unique_lock<std::mutex> drawing;
  if (t_textDrawingLock) drawing = std::unique_lock<std::mutex>(*t_textDrawingLock);
  const QTextLayout& layout = m_layout;
  const QRectF clip(box.left(), -1e7, box.width(), 2e7);
  const std::optional<DRContextShadow> shadow = ContextShadow();
  if (!shadow || shadow->color.alpha() == 0) {
    // Lines that paint well within the box's sides need no clip to them.
    const QTransform& toDevice = painter->deviceTransform();
    if (m_across && toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0) {
      const double margin = kUnclippedMargin / toDevice.m11();
      if (m_across->first >= margin && m_across->second <= box.width() - margin) {
        layout.draw(painter, box.topLeft());
        return;
      }
    }
    painter->save();
    painter->setClipRect(clip, Qt::IntersectClip);
    layout.draw(painter, box.topLeft());
    painter->restore();
    return;
  }
  const QColor& colour = m_colour;
  // With a shadow, the glyphs as one outline, so that the shadow falls once
  // under the whole text.
  QPainterPath glyphs;
  glyphs.setFillRule(Qt::WindingFill);
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont font = run.rawFont();
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
      glyphs.addPath(GlyphOutline(font, indexes[i]).translated(positions[i] + box.topLeft()));
    if (run.underline()) {
      const double thickness = std::max(font.lineThickness(), 0.5);
      const QRectF bounds = run.boundingRect();
      const double baseline =
          box.top() + (positions.isEmpty() ? bounds.bottom() : positions.front().y()) + font.underlinePosition();
      glyphs.addRect(QRectF(box.left() + bounds.left(), baseline, bounds.width(), thickness));
    }
  }
  painter->save();
  painter->setClipRect(clip, Qt::IntersectClip);
  FillPathInContext(glyphs, colour);
  painter->restore();
}
