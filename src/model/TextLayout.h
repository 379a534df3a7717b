#pragma once
// The one layout of a text box, shared by the text element (measuring its
// height, drawing, bounds) and the canvas's in-place editor, so that a text
// does not move when typing starts or ends. The text is set on QTextLayout
// at 72 dots per inch, its lines broken as its line break mode breaks them
// (word wrapping: at word boundaries, and inside a word longer than the
// line), inset kTextBoxPadding points from the box's left and right sides
// and none from its top; each line is as tall as its font's ascent, descent
// and leading.

#include <QSizeF>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "support/CSAttributedString.h"

class QPainter;
class QRectF;
class QTextLayout;

// The inset of the text from the left and right sides of its box, in points.
constexpr double kTextBoxPadding = 2.0;

// How the size of a text in a box compares with its size on lines that do
// not wrap (the size at an unlimited width).
enum class TextBoxWrap {
  kNone,     // no line wraps: both sizes are the same
  kLower,    // lines wrap, and the box's height is greater
  kUnknown,  // lines wrap; the heights may be the same (lines of unlike
             // heights, or lines less than a point tall)
};

// The size the text takes in a box `width` points wide (no limit when it
// is not finite or not above 2 * kTextBoxPadding): the widest line plus the
// padding (may exceed the width when lines do not wrap or a single
// character does not fit) and the height of all lines, rounded up to whole
// points. An empty text is one empty line. `wrap`, when given, tells how
// that size compares with the unwrapped one, from the same single layout.
QSizeF TextBoxSize(const CSAttributedString& text, double width, TextBoxWrap* wrap = nullptr);

// The size TextBoxSize answers, read off a layout of the text made
// elsewhere (a paragraph of a text editor) without laying the text out
// again; nothing unless the layout is the one TextBoxSize makes: the same
// string (`laidOut`, the string the layout holds: a document block's
// layout answers none itself) and line breaks, the same option, no formats
// or pre-edit text of its own, and lines that follow one another over the
// whole string, each of the box's line width and counting its leading. The
// caller answers for the fonts: every character of the layout in the
// text's one format, resolved for the text reference device.
std::optional<QSizeF> TextBoxSizeOfLayout(const QTextLayout& layout, const QString& laidOut,
                                          const CSAttributedString& text, double width, TextBoxWrap* wrap = nullptr);

// One line of the layout: its characters and its baseline below the box's
// top, in points.
struct TextBoxLine {
  int start = 0;
  int length = 0;
  double baseline = 0;
};
// The lines the text breaks into in a box `width` points wide, as
// TextBoxSize and DrawTextBox lay it out.
std::vector<TextBoxLine> TextBoxLines(const CSAttributedString& text, double width);

// Draws the text in the box (points) on the painter, or the current graphics
// context when it is null; under a context shadow the glyphs are filled as
// one outline through the shadow-aware fill. The text is clipped to the
// box's width, never to its height.
void DrawTextBox(QPainter* painter, const CSAttributedString& text, const QRectF& box);

// A text laid out in a box of one width, as DrawTextBox lays it out, to be
// drawn again: the glyphs its lines are shaped into when first drawn are
// kept with it.
class TextBoxLayout;
// Lays the text out in a box `width` points wide. Made on the main thread,
// the layout is kept among the most recently drawn ones (a bounded number
// of them and of their characters in all; a text longer than that bound is
// not kept), and is freed once dropped from them and no longer held: the
// caller keeps a weak handle and lays the text out again when that handle
// has expired. Made on another thread, it is never kept: it holds that
// thread's fonts, which end with the thread, and serves the paint alone.
std::shared_ptr<const TextBoxLayout> KeptTextBoxLayout(const CSAttributedString& text, double width);
// Marks the layout as drawn just now, so that it is among the last to be
// dropped; one drawn or laid out lately enough stays where it is.
void TouchTextBoxLayout(const std::shared_ptr<const TextBoxLayout>& layout);
// The number of layouts kept and their characters in all.
struct KeptTextBoxLayouts {
  int count = 0;
  qsizetype characters = 0;
};
KeptTextBoxLayouts KeptTextBoxLayoutTotals();
// Draws the laid-out text as DrawTextBox draws its text, in a box of the
// width it was laid out for.
void DrawTextBox(QPainter* painter, const TextBoxLayout& layout, const QRectF& box);

// While one lives on a thread, laid-out text drawn on that thread is drawn
// under the lock (null: none): a layout and the fonts it shares with others
// keep caches of their own, so threads painting at once draw text one at a
// time.
class TextDrawingLockScope {
 public:
  explicit TextDrawingLockScope(std::mutex* lock);
  ~TextDrawingLockScope();
  TextDrawingLockScope(const TextDrawingLockScope&) = delete;
  TextDrawingLockScope& operator=(const TextDrawingLockScope&) = delete;

 private:
  std::mutex* m_previous;
};
