#include <gtest/gtest.h>

#include <QFont>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>
#include <limits>
#include <optional>
#include <vector>

#include "model/TextLayout.h"
#include "support/CSAttributedString.h"
#include "support/TextDrawing.h"

namespace {

QTextCharFormat FormatOfSize(double points, Qt::Alignment alignment = Qt::AlignLeft) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSizeF(points);
  QTextCharFormat format;
  format.setFont(font);
  format.setProperty(QTextFormat::BlockAlignment, int(alignment));
  return format;
}

const char* NameOf(TextBoxWrap wrap) {
  switch (wrap) {
    case TextBoxWrap::kNone:
      return "none";
    case TextBoxWrap::kLower:
      return "lower";
    case TextBoxWrap::kUnknown:
      return "unknown";
  }
  return "?";
}

}  // namespace

TEST(TextLayout, TheWrapOfABoxedSizeTellsHowItComparesWithTheUnwrappedSize) {
  const double unlimited = std::numeric_limits<double>::infinity();
  const QString words = QStringLiteral("one two three four five six seven eight nine ten");
  // A big first word over small ones: lines of unlike heights.
  CSAttributedString mixed(QStringLiteral("Headline "), FormatOfSize(30));
  mixed.append(words, FormatOfSize(8));
  struct Case {
    const char* name;
    CSAttributedString text;
    double width;
    TextBoxWrap wrap;
  };
  const std::vector<Case> cases = {
      {"one short line", CSAttributedString(QStringLiteral("Hello"), FormatOfSize(12)), 200, TextBoxWrap::kNone},
      {"empty", CSAttributedString(QString(), FormatOfSize(12)), 200, TextBoxWrap::kNone},
      {"line breaks only", CSAttributedString(QStringLiteral("one\ntwo\r\nthree\n"), FormatOfSize(12)), 200,
       TextBoxWrap::kNone},
      {"paragraph separators", CSAttributedString(QStringLiteral("one\u2029two\u2029\u2029"), FormatOfSize(12)), 200,
       TextBoxWrap::kNone},
      {"a word wider than the box", CSAttributedString(QStringLiteral("Incomprehensibilities"), FormatOfSize(18)), 20,
       TextBoxWrap::kNone},
      {"centred, no wrap", CSAttributedString(QStringLiteral("ab\ncd"), FormatOfSize(12, Qt::AlignHCenter)), 300,
       TextBoxWrap::kNone},
      {"justified, no wrap", CSAttributedString(words, FormatOfSize(10, Qt::AlignJustify)), 1000, TextBoxWrap::kNone},
      {"no limit", CSAttributedString(words, FormatOfSize(12)), unlimited, TextBoxWrap::kNone},
      {"too narrow to limit", CSAttributedString(words, FormatOfSize(12)), 3, TextBoxWrap::kNone},
      {"wrapped words", CSAttributedString(words, FormatOfSize(12)), 60, TextBoxWrap::kLower},
      {"wrapped paragraphs",
       CSAttributedString(QStringLiteral("alpha beta gamma delta\nepsilon\n\nzeta eta theta iota"), FormatOfSize(12)),
       50, TextBoxWrap::kLower},
      {"wrapped and justified", CSAttributedString(words, FormatOfSize(12, Qt::AlignJustify)), 80, TextBoxWrap::kLower},
      {"wrapped, tiny letters", CSAttributedString(words, FormatOfSize(0.5)), 6, TextBoxWrap::kLower},
      {"wrapped lines of unlike heights", mixed, 120, TextBoxWrap::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBoxWrap wrap = TextBoxWrap::kUnknown;
    const QSizeF boxed = TextBoxSize(c.text, c.width, &wrap);
    EXPECT_EQ(boxed, TextBoxSize(c.text, c.width)) << "the out-parameter changes nothing";
    EXPECT_STREQ(NameOf(wrap), NameOf(c.wrap));
    const QSizeF unwrapped = TextBoxSize(c.text, unlimited);
    if (wrap == TextBoxWrap::kNone) EXPECT_EQ(boxed, unwrapped);
    if (wrap == TextBoxWrap::kLower) EXPECT_GT(boxed.height(), unwrapped.height());
  }
}

TEST(TextLayout, ASizeReadOffAnotherLayoutIsTheMeasuredOneOrNothing) {
  const double width = 80;
  const CSAttributedString text(QStringLiteral("one two three four five six seven eight nine ten"), FormatOfSize(12));
  struct Row {
    const char* name;
    double lineWidth;
    bool leading;
    QTextOption::WrapMode wrapMode;
    QString string;
    bool formats;
    bool same;  // the layout TextBoxSize makes
  };
  const double lineWidth = width - 2 * kTextBoxPadding;
  const Row rows[] = {
      {"the same layout", lineWidth, true, QTextOption::WordWrap, text.string(), false, true},
      {"another width", lineWidth - 1, true, QTextOption::WordWrap, text.string(), false, false},
      {"without the leading", lineWidth, false, QTextOption::WordWrap, text.string(), false, false},
      {"wrapped anywhere", lineWidth, true, QTextOption::WrapAnywhere, text.string(), false, false},
      {"another string", lineWidth, true, QTextOption::WordWrap, text.string() + u'x', false, false},
      {"formats of its own", lineWidth, true, QTextOption::WordWrap, text.string(), true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTextLayout layout(row.string, QFont(text.formatAt(0).font(), TextReferenceDevice()), TextReferenceDevice());
    if (row.formats) {
      QTextCharFormat underlined;
      underlined.setFontUnderline(true);
      layout.setFormats({QTextLayout::FormatRange{0, 3, underlined}});
    }
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(row.wrapMode);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLeadingIncluded(row.leading);
      line.setLineWidth(row.lineWidth);
      line.setPosition(QPointF(kTextBoxPadding, y));
      y += line.height();
    }
    layout.endLayout();
    ASSERT_GT(layout.lineCount(), 1);
    TextBoxWrap wrap = TextBoxWrap::kUnknown;
    const std::optional<QSizeF> size = TextBoxSizeOfLayout(layout, row.string, text, width, &wrap);
    ASSERT_EQ(size.has_value(), row.same);
    if (!size) continue;
    TextBoxWrap measuredWrap = TextBoxWrap::kUnknown;
    const QSizeF measured = TextBoxSize(text, width, &measuredWrap);
    EXPECT_EQ(size->width(), measured.width());
    EXPECT_EQ(size->height(), measured.height());
    EXPECT_EQ(NameOf(wrap), NameOf(measuredWrap));
  }
}
