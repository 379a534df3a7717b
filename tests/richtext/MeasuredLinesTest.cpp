// Lines that are only measured are made several to a layout of their
// paragraph; lines kept for drawing are typeset one by one. Both must end at
// the same cps and be as wide and as tall, line after line, whatever the
// styles along the paragraph: a styled fixture and the shipped help, each
// laid out both ways at several widths.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "richtext/CorvaneDoc.h"
#include "richtext/HelpMarkup.h"
#include "richtext/Knots.h"
#include "richtext/LineFormat.h"
#include "richtext/Panes.h"
#include "richtext/PlainStyle.h"
#include "richtext/RichTextBuilder.h"
#include "support/ThreadStorage.h"

namespace measured_lines {
namespace {

constexpr int64_t kPt = 12700;
constexpr uint32_t kBody = RichTextBuilder::kBodyStart;

struct DocDeleter {
  void operator()(CorvaneDoc* doc) const { DestroyDocument(doc); }
};
using DocPtr = std::unique_ptr<CorvaneDoc, DocDeleter>;

struct Figures {
  uint32_t end = 0, reason = 0, charCount = 0;
  float textWidth = 0, naturalWidth = 0, height = 0, baseline = 0;
  bool operator==(const Figures&) const = default;
};

std::string Describe(const Figures& f) {
  return "end " + std::to_string(f.end) + " reason " + std::to_string(f.reason) + " units " +
         std::to_string(f.charCount) + " width " + std::to_string(f.textWidth) + " natural " +
         std::to_string(f.naturalWidth) + " height " + std::to_string(f.height) + " baseline " +
         std::to_string(f.baseline);
}

Figures FormatOne(LineFormat* lf, uint32_t cp, double width) {
  FormatLine(cp, int64_t(width * double(kPt)), lf);
  return Figures{lf->endCp,        lf->breakReason, lf->charCount, lf->textWidth,
                 lf->naturalWidth, lf->lineHeight,  lf->baseline};
}

// Every line from `first` on, kept and measured in turn; stops at the first
// line that differs. The number of lines.
int ExpectMeasuredAsKept(CorvaneDoc* doc, uint32_t first, double width, const std::string& label) {
  LineFormat kept, measured;
  EXPECT_TRUE(InitFormatLine(doc, CurrentPane(doc), &kept, kLineKeepRuns));
  EXPECT_TRUE(InitFormatLine(doc, CurrentPane(doc), &measured, 0));
  int lines = 0;
  for (uint32_t cp = first; cp < doc->textLimit && lines < 50000; ++lines) {
    const Figures k = FormatOne(&kept, cp, width);
    const Figures m = FormatOne(&measured, cp, width);
    if (!(k == m)) {
      ADD_FAILURE() << label << " line " << lines << " at cp " << cp << ": kept " << Describe(k) << "; measured "
                    << Describe(m);
      break;
    }
    if (k.end <= cp) {
      ADD_FAILURE() << label << " no progress at cp " << cp;
      break;
    }
    cp = k.end;
  }
  ReleaseLineFormat(&kept);
  ReleaseLineFormat(&measured);
  return lines;
}

CharProps Styled(const std::function<void(CharProps&)>& change) {
  CharProps props = PlainStyle();
  change(props);
  return props;
}

// Style runs over [from, to), taking `styles` in turn, the i-th run
// `length(i)` units long, so that their ends fall everywhere.
void SetStyleRuns(RichTextBuilder& made, uint32_t from, uint32_t to, const std::vector<CharProps>& styles,
                  const std::function<uint32_t(size_t)>& length) {
  CorvaneDoc* doc = made.doc();
  uint32_t cp = from;
  for (size_t i = 0; cp < to; ++i) {
    Properties record;
    InitProperties(kCharProperties, &record, nullptr);
    record.body.charProps = styles[i % styles.size()];
    made.charRun(cp, IndexForProperties(doc, &record));
    cp = std::min(to, cp + length(i));
  }
}

class MeasuredLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetThreadStorage()) AllocateThreadStorage(QString());
  }
};

// Paragraphs whose styles change at blanks, inside words, before
// punctuation and at knot marks, among sizes, faces, spacing, colours and
// sizes relative to the paragraph's style; and a paragraph in one style whose
// lines are longer than a run line formatting gathers at a time, so that a
// line's text is cut between two letters that kern.
TEST_F(MeasuredLinesTest, StyledParagraphsBreakAsWhenKept) {
  const QString words[] = {
      QStringLiteral("the formatting of a line breaks between words when text runs past its right edge "),
      QStringLiteral("AVATAR To Wa L'\u00E9t\u00E9 \"quoted\" (x) 1,024.50 \u03A9\u03BC\u03AD\u03B3\u03B1 42 and "),
      QStringLiteral("co-operate e\u2011mail hyphen\u00ADation no\u00A0break two  spaces \u2014 ff fi "),
  };
  const std::vector<CharProps> styles = {
      PlainStyle(),
      Styled([](CharProps& p) { p.bold = 1; }),
      Styled([](CharProps& p) { p.italic = 1; }),
      Styled([](CharProps& p) { p.size = 14 * 4; }),
      Styled([](CharProps& p) { p.size = 9 * 4; }),
      Styled([](CharProps& p) { p.expand = 6350; }),
      Styled([](CharProps& p) { p.color = 0x64D92B27; }),
      Styled([](CharProps& p) {
        p.bold = 1;
        p.size = 18 * 4;
      }),
      Styled([](CharProps& p) { p.relsize = 2; }),
  };
  QString body;
  for (int paragraph = 0; paragraph < 4; ++paragraph) {
    QString text;
    for (int i = 0; text.size() < 1100; ++i) text += words[size_t((paragraph + i) % 3)];
    if (paragraph == 3) text.insert(500, QStringLiteral("\u05E9\u05DC\u05D5\u05DD "));
    body += text + u'\n';
  }
  // A link in the first paragraph; bookmarks around words of the second.
  const uint32_t link = kBody + 203;
  body.insert(int(link - kBody), QStringLiteral("\u0000u\u0000"));
  body.insert(int(link - kBody) + 9, QChar(u'\u0000'));
  const uint32_t second = kBody + uint32_t(body.indexOf(u'\n')) + 1;
  const std::vector<uint32_t> bookmarks = {second + 40, second + 47, second + 300, second + 321};
  for (auto it = bookmarks.rbegin(); it != bookmarks.rend(); ++it) body.insert(int(*it - kBody), QChar(u'\u0000'));
  const uint32_t plain = kBody + uint32_t(body.size());
  body += QStringLiteral("AVAVAV ").repeated(100) + u'\n';

  RichTextBuilder made;
  made.text(body);
  made.knot(link, kKnotLink, kKinkBegin).knot(link + 2, kKnotLink, kKinkMiddle).knot(link + 9, kKnotLink, kKinkEnd);
  made.knot(bookmarks[0], kKnotBookmark, kKinkBegin)
      .knot(bookmarks[1] + 1, kKnotBookmark, kKinkEnd)
      .knot(bookmarks[2] + 2, kKnotBookmark, kKinkBegin)
      .knot(bookmarks[3] + 3, kKnotBookmark, kKinkEnd);
  CorvaneDoc* doc = made.doc();
  SetStyleRuns(made, kBody, plain, styles, [](size_t i) { return uint32_t(7 + (i * 37) % 61); });
  Properties record;
  InitProperties(kCharProperties, &record, nullptr);
  record.body.charProps = styles.front();
  made.charRun(plain, IndexForProperties(doc, &record));
  for (const double width : {47.0, 131.5, 233.0, 361.3, 584.0, 2400.0}) {
    const std::string label = "width " + std::to_string(width);
    EXPECT_GT(ExpectMeasuredAsKept(doc, kBody, width, label), 8) << label;
  }
}

// Lines that end where rules of line breaking might join the text (after
// a slash, a hyphen or a dash, before a bracket) are typeset alone while
// the paragraph's layout goes on after them, and list markers of one style
// come back paragraph after paragraph: each paragraph here has a marker
// (most before the text, some followed by a tab, one after it, one wider
// than the narrowest room), in styles that change along its text, and is
// laid out both ways at several widths.
TEST_F(MeasuredLinesTest, MarkedParagraphsWithDoubtfulBreaksBreakAsWhenKept) {
  const QString words[] = {
      QStringLiteral("and/or either/or input/output well-known self-evident x)(y "),
      QStringLiteral("A\u2014B one\u2013two (bracketed) [squared] 3/4 e\u2011mail "),
      QStringLiteral("plain words between the doubtful breaks so that lines run on "),
  };
  struct Marker {
    QString units;
    bool suffix;
  };
  const Marker markers[] = {{QStringLiteral("\u2022\t"), false},
                            {QStringLiteral("12."), false},
                            {QStringLiteral("-"), true},
                            {QStringLiteral("\u2022\t"), false},
                            {QStringLiteral("WWWW"), false}};
  const std::vector<CharProps> styles = {
      PlainStyle(),
      Styled([](CharProps& p) { p.bold = 1; }),
      Styled([](CharProps& p) { p.italic = 1; }),
      Styled([](CharProps& p) { p.size = 14 * 4; }),
  };
  QString body;
  std::vector<uint32_t> starts;
  for (int paragraph = 0; paragraph < 8; ++paragraph) {
    starts.push_back(kBody + uint32_t(body.size()));
    QString text;
    for (int i = 0; text.size() < 200 + 60 * (paragraph % 3); ++i) text += words[size_t((paragraph + i) % 3)];
    body += text + u'\n';
  }
  RichTextBuilder made;
  made.text(body);
  CorvaneDoc* doc = made.doc();
  const uint32_t end = kBody + uint32_t(body.size());
  SetStyleRuns(made, kBody, end, styles, [](size_t i) { return uint32_t(5 + (i * 29) % 43); });
  for (size_t paragraph = 0; paragraph < starts.size(); ++paragraph) {
    const Marker& marker = markers[paragraph % std::size(markers)];
    Properties record;
    SetBaseProperties(kParaProperties, &record);
    ParaAffix& affix = marker.suffix ? record.body.para.suffix : record.body.para.prefix;
    affix.count = uint16_t(marker.units.size());
    std::copy_n(marker.units.utf16(), marker.units.size(), affix.units);
    record.body.para.indentl = 18 * kPt;
    made.paraRun(starts[paragraph], IndexForProperties(doc, &record));
  }
  // Wide to narrow, down to a room the markers do not fit: a marker's
  // figures kept from a wider room must not stand for it there.
  for (const double width : {397.0, 240.0, 163.3, 119.0, 77.5, 41.0, 24.0}) {
    const std::string label = "width " + std::to_string(width);
    EXPECT_GT(ExpectMeasuredAsKept(doc, kBody, width, label), 8) << label;
  }
}

// Lines that end in blanks after punctuation, where rules of line breaking
// may join the text across the blanks (after an opening bracket or quote,
// before a closing one or a mark that never starts a line), in one style,
// in styles that change at the punctuation, and with shadowed runs (each a
// segment of its own) that start and end inside words, so that a segment's
// last word goes on in the next one.
TEST_F(MeasuredLinesTest, LinesEndingInBlanksAfterPunctuationBreakAsWhenKept) {
  const QString words[] = {
      QStringLiteral("programs, recovering work; names: the (Ctrl+N). Each one! Why? so "),
      QStringLiteral("( x [ y { z \u201C quoted \u201D \u00AB c \u00BB \u00BFqu\u00E9? \u00A1s\u00ED! "),
      QStringLiteral("a \u2014 b 3 % 4 $ 5 x ) ; y ] . z } : 7 / 8 - 9 \u2026 end \" q \" ' r ' "),
  };
  const std::vector<CharProps> styles = {
      PlainStyle(),
      Styled([](CharProps& p) { p.bold = 1; }),
      Styled([](CharProps& p) { p.size = 15 * 4; }),
  };
  const std::vector<CharProps> shadowed = {PlainStyle(), Styled([](CharProps& p) { p.shadow = 1; })};
  struct Layout {
    const char* label;
    const std::vector<CharProps>& styles;
  };
  const std::vector<CharProps> one = {styles.front()};
  for (const Layout& layout : {Layout{"one style", one}, Layout{"styled", styles}, Layout{"shadowed", shadowed}}) {
    QString body;
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
      QString text;
      for (int i = 0; text.size() < 300 + 90 * (paragraph % 3); ++i) text += words[size_t((paragraph + i) % 3)];
      body += text + u'\n';
    }
    RichTextBuilder made;
    made.text(body);
    const uint32_t end = kBody + uint32_t(body.size());
    // Styles change at punctuation and inside words: runs of 1 to 13 units.
    SetStyleRuns(made, kBody, end, layout.styles, [](size_t i) { return uint32_t(1 + (i * 7) % 13); });
    for (const double width : {311.0, 187.5, 123.0, 88.2, 52.0, 30.5}) {
      const std::string label = std::string(layout.label) + " width " + std::to_string(width);
      EXPECT_GT(ExpectMeasuredAsKept(made.doc(), kBody, width, label), 8) << label;
    }
  }
}

TEST_F(MeasuredLinesTest, TheHelpBreaksAsWhenKept) {
  const QString folder = QStringLiteral(TWDRAW_SOURCE_DIR "/resources/help");
  if (!QDir(folder).exists()) GTEST_SKIP() << "no resources/help in this checkout";
  HelpMarkupError error;
  DocPtr doc(BuildHelpDocumentFromFolder(folder, &error));
  ASSERT_TRUE(doc) << error.text().toStdString();
  // The help window's width and a narrow one.
  for (const double width : {584.0, 217.0}) {
    const std::string label = "help at width " + std::to_string(width);
    EXPECT_GT(ExpectMeasuredAsKept(doc.get(), 0, width, label), 1000) << label;
  }
}

}  // namespace
}  // namespace measured_lines
