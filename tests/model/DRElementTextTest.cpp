#include <gtest/gtest.h>

#include <QImage>
#include <QMetaProperty>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "model/DRElementText.h"
#include "model/ElementTestSupport.h"
#include "model/FakeHostingView.h"
#include "model/FakeModelServices.h"
#include "model/TextLayout.h"

namespace {

QFont FontOfSize(double points) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSizeF(points);
  return font;
}

std::unique_ptr<DRElementText> TextBox(const QString& text, const CSRect& frame, double fontSize = 12) {
  auto box = std::make_unique<DRElementText>();
  DRTextInfo info;
  info.setFont(FontOfSize(fontSize));
  box->setTextInfo(info);
  box->setFrame(frame);
  box->setText(text);
  return box;
}

bool HasInk(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 160) return true;
  return false;
}

}  // namespace

TEST(DRElementText, WidthHasAMinimumAndAnUnchangedWidthOnlyMovesTheBox) {
  SettingsScope scope;
  auto box = TextBox(QStringLiteral("Hello"), PtRect(0, 0, 100, 50));
  const MeasureUnit height = box->frame().height;
  EXPECT_GT(height, 0);
  EXPECT_LT(height, Pt(50));  // fitted to one line, not the height asked for

  box->setFrame(PtRect(5, 6, 10, 300));
  EXPECT_EQ(box->frame().width, kMinTextWidth);

  const MeasureUnit narrowHeight = box->frame().height;
  box->setFrame(CSRect{Pt(40), Pt(70), kMinTextWidth, Pt(999)});
  EXPECT_EQ(box->frame(), (CSRect{Pt(40), Pt(70), kMinTextWidth, narrowHeight}));

  // Without text a new width takes the height given.
  DRElementText empty;
  empty.setFrame(PtRect(0, 0, 50, 33));
  EXPECT_EQ(empty.frame(), PtRect(0, 0, 50, 33));
}

TEST(DRElementText, HeightFollowsWrappingAndFontChanges) {
  SettingsScope scope;
  const QString words = QStringLiteral("one two three four five six seven eight nine ten");
  auto box = TextBox(words, PtRect(0, 0, 400, 10));
  const MeasureUnit oneLine = box->frame().height;
  box->setFrame(PtRect(0, 0, 60, 10));
  const MeasureUnit wrapped = box->frame().height;
  EXPECT_GT(wrapped, 3 * oneLine);

  // A direct change of the style's font.
  box->textInfoForEditing().setFont(FontOfSize(24));
  const MeasureUnit bigger = box->frame().height;
  EXPECT_GT(bigger, wrapped);

  // A change through the property path "textInfo.font", as the settings walker makes it.
  const QMetaObject* meta = box->gadgetMetaObject();
  const QMetaProperty property = meta->property(meta->indexOfProperty("textInfo"));
  ASSERT_TRUE(property.isValid());
  QVariant value = property.readOnGadget(box.get());
  DRTextInfo info = value.value<DRTextInfo>();
  const QMetaProperty font =
      DRTextInfo::staticMetaObject.property(DRTextInfo::staticMetaObject.indexOfProperty("font"));
  ASSERT_TRUE(font.writeOnGadget(&info, QVariant::fromValue(FontOfSize(8))));
  ASSERT_TRUE(property.writeOnGadget(box.get(), QVariant::fromValue(info)));
  EXPECT_LT(box->frame().height, wrapped);

  // The font hook stays with the element after a new style was set.
  box->textInfoForEditing().setFont(FontOfSize(30));
  EXPECT_GT(box->frame().height, bigger);
}

TEST(DRElementText, AnEmptyBoxIsOneLineOfItsOwnFontTall) {
  SettingsScope scope;
  for (double size : {6.0, 11.0, 30.0}) {
    SCOPED_TRACE(size);
    auto empty = TextBox(QStringLiteral(""), PtRect(0, 0, 200, 10), size);
    auto oneLine = TextBox(QStringLiteral("x"), PtRect(0, 0, 200, 10), size);
    EXPECT_EQ(empty->frame().height, oneLine->frame().height);
  }
}

TEST(DRElementText, AClickAnywhereInTheBoxHitsButARubberBandNeedsText) {
  SettingsScope scope;
  auto box = TextBox(QStringLiteral("ab"), PtRect(10, 10, 200, 10), 14);
  FakeHostingView view;
  const QRectF f = ConvertMeasureRect(box->frame());
  const QPointF emptyPart(f.right() - 5, f.center().y());
  EXPECT_TRUE(box->isPointInElement(emptyPart, &view, true));
  EXPECT_FALSE(box->isPointInElement(emptyPart, &view, false));
  EXPECT_FALSE(box->intersectsWithRect(QRectF(f.right() - 60, f.top(), 50, f.height()), &view));
  EXPECT_TRUE(box->intersectsWithRect(QRectF(f.left(), f.top(), 30, f.height()), &view));
  EXPECT_FALSE(box->isPointInElement(QPointF(f.right() + 5, f.center().y()), &view, true));
}

TEST(DRElementText, OnlyTheSideDotsOfAnUnrotatedBoxAreActive) {
  SettingsScope scope;
  DRElementText box;
  for (int32_t dot = 0; dot < 8; ++dot) EXPECT_EQ(box.isGrabDotActive(dot), dot == 3 || dot == 7) << dot;
  box.setRotation(Pt(30));
  for (int32_t dot = 0; dot < 8; ++dot) EXPECT_FALSE(box.isGrabDotActive(dot)) << dot;
}

// A letter wider than the box is a line that runs past it.
TEST(DRElementText, BoundsIncludeALineThatRunsPastTheBox) {
  SettingsScope scope;
  auto box = TextBox(QStringLiteral("W"), PtRect(10, 10, 20, 10), 40);
  const CSRect b = box->bounds(false);
  const QSizeF line = TextBoxSize(box->textInfo().expressWithText(box->text(), false), 1e9);
  EXPECT_GE(b.x + b.width, Pt(10 + line.width()) - 1);
  EXPECT_GT(b.width, box->frame().width);
}

TEST(DRElementText, TellsTheMainCanvasAndThePositionPanes) {
  SettingsScope scope;
  FakeModelServices services;
  FakeHostingView canvas;
  services.canvas = &canvas;
  auto box = TextBox(QStringLiteral("x"), PtRect(0, 0, 100, 10));
  EXPECT_TRUE(canvas.propertiesDelays.empty());  // not selected
  canvas.select(box.get());
  box->setText(QStringLiteral("y"));
  EXPECT_EQ(canvas.propertiesDelays, std::vector<bool>{true});

  box->setKnownFrame(PtRect(3, 4, 5, 6));
  EXPECT_EQ(box->frame(), PtRect(3, 4, 5, 6));
  EXPECT_EQ(services.positionChanges, 1);

  // The canvas is the main thread's: a box changed on another thread (read
  // from a copy to be drawn there) asks it nothing.
  std::thread([&] { box->setText(QStringLiteral("z")); }).join();
  EXPECT_EQ(canvas.propertiesDelays, std::vector<bool>{true});
}

TEST(DRElementText, RecordRoundTripRecomputesTheHeight) {
  SettingsScope scope;
  auto box = TextBox(QStringLiteral("first line\nsecond line"), PtRect(20, 30, 150, 10));
  box->setIgnoreText(true);
  const QString record = RecordOf(*box);
  QString tampered = record;
  tampered.replace(NewCSRectString(box->frame()), NewCSRectString(CSRect{Pt(20), Pt(30), Pt(150), 1}));
  auto read = ReadRecord(tampered);
  ASSERT_NE(read, nullptr);
  auto& text = static_cast<DRElementText&>(*read);
  EXPECT_EQ(text.text(), box->text());
  EXPECT_TRUE(text.ignoreText());
  EXPECT_EQ(text.textInfo(), box->textInfo());
  EXPECT_EQ(text.frame(), box->frame());
  auto copy = box->copy();
  ASSERT_NE(copy, nullptr);
  auto& copied = static_cast<DRElementText&>(*copy);
  EXPECT_EQ(copied.text(), box->text());
  EXPECT_EQ(copied.frame(), box->frame());
  EXPECT_TRUE(copied.ignoreText());
  // The copy's style has a font hook of its own.
  copied.textInfoForEditing().setFont(FontOfSize(30));
  EXPECT_GT(copied.frame().height, box->frame().height);
}

// A file may hold a box narrower than the width the editor allows: it
// reads as stored, and a copy (duplicate, paste, undo) equals it.
TEST(DRElementText, ACopyOfABoxReadNarrowerThanTheMinimumWritesTheSameRecord) {
  SettingsScope scope;
  for (const QString& text : {QStringLiteral("narrow"), QString()}) {
    auto box = TextBox(text, PtRect(20, 30, 150, 40));
    QString record = RecordOf(*box);
    record.replace(NewCSRectString(box->frame()), NewCSRectString(CSRect{Pt(20), Pt(30), Pt(2), box->frame().height}));
    auto read = ReadRecord(record);
    ASSERT_NE(read, nullptr) << text.isNull();
    ASSERT_LT(read->frame().width, kMinTextWidth) << text.isNull();
    auto copy = read->copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frame(), read->frame()) << text.isNull();
    EXPECT_EQ(RecordOf(*copy), RecordOf(*read)) << text.isNull();
  }
}

TEST(DRElementText, DrawsItsTextInsideThePaddedBox) {
  SettingsScope scope;
  auto box = TextBox(QStringLiteral("MMMM MMMM MMMM"), PtRect(20, 20, 60, 10), 14);
  const QRectF f = ConvertMeasureRect(box->frame());
  const QImage image = Render(QSize(120, 160), [&] { box->drawInView(nullptr); });
  EXPECT_TRUE(HasInk(image, QRect(20, 20, 60, int(f.height()))));
  EXPECT_FALSE(HasInk(image, QRect(0, 0, 120, 19)));
  EXPECT_FALSE(HasInk(image, QRect(0, int(f.bottom()) + 2, 120, 40)));
  EXPECT_FALSE(HasInk(image, QRect(20, 20, 1, int(f.height()))));  // the left padding
}

// A word wider than its box breaks inside the word: nothing of it runs past
// the box's side, as it does in a wider box.
TEST(DRElementText, AWordWiderThanItsBoxStaysWithinTheBoxsSide) {
  SettingsScope scope;
  const QString word = QStringLiteral("Incomprehensibilities");
  auto narrow = TextBox(word, PtRect(20, 20, 40, 10), 18);
  auto wide = TextBox(word, PtRect(20, 20, 360, 10), 18);
  const QImage cut = Render(QSize(400, 80), [&] { narrow->drawInView(nullptr); });
  const QImage whole = Render(QSize(400, 80), [&] { wide->drawInView(nullptr); });
  const QRect past(62, 0, 338, 80);
  EXPECT_TRUE(HasInk(whole, past));
  EXPECT_FALSE(HasInk(cut, past));
  EXPECT_TRUE(HasInk(cut, QRect(20, 20, 40, 40)));
}

// Made at the size it is typed at, then set in a size at which a word is
// wider than the box: the frame keeps its width, the word breaks inside it,
// and the frame grows to the lines it makes.
TEST(DRElementText, ABoxTooNarrowForAWordAfterAFontChangeDrawsEveryLetter) {
  SettingsScope scope;
  auto box = TextBox(QStringLiteral("SUMMER FAIR"), PtRect(20, 20, 111, 10), 12);
  const MeasureUnit width = box->frame().width;
  DRTextInfo bigger = box->textInfo();
  bigger.setFont(FontOfSize(48));
  box->setTextInfo(bigger);
  EXPECT_EQ(box->frame().width, width);
  const CSAttributedString styled = box->textInfo().expressWithText(box->text(), false);
  const std::vector<TextBoxLine> lines = TextBoxLines(styled, 111);
  EXPECT_GT(lines.size(), 2u);
  EXPECT_LE(TextBoxSize(styled, 111).width(), 111);
  EXPECT_EQ(ConvertMeasureRect(box->frame()).height(), TextBoxSize(styled, 111).height());
  EXPECT_TRUE(DrawsItsWholeTextInsideItsFrame(*box));
  // Words that fit their lines stay whole.
  const auto lineText = [&](const TextBoxLine& line) { return box->text().mid(line.start, line.length).trimmed(); };
  EXPECT_EQ(lineText(lines.back()), QStringLiteral("FAIR"));
}

TEST(DRElementText, ARecordWithoutAStyleStillFitsItsHeight) {
  SettingsScope scope;
  const QString record = Records(
      QStringLiteral("<element><type>text</type><frame>{0,0,1270000,1}</frame><string>some text</string></element>"));
  auto read = ReadRecord(record);
  ASSERT_NE(read, nullptr);
  EXPECT_GT(read->frame().height, 1);
  auto again = ReadRecord(RecordOf(*read));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(RecordOf(*again), RecordOf(*read));
}

TEST(DRElementText, HeightFitsWhateverTheOrderOfTheRecordsTags) {
  SettingsScope scope;
  auto read =
      ReadRecord(Records(QStringLiteral("<element><type>text</type><string>a few words to wrap</string>"
                                        "<frame>{0,0,254000,1}</frame></element>")));
  ASSERT_NE(read, nullptr);
  EXPECT_GT(read->frame().height, 1);
  auto again = ReadRecord(RecordOf(*read));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(RecordOf(*again), RecordOf(*read));
}

// The height a record reads back with is the one the box had, in whatever
// order the frame, the text and the style stand.
TEST(DRElementText, EveryOrderOfFrameTextAndStyleFitsTheSameHeight) {
  SettingsScope scope;
  auto box = TextBox(QStringLiteral("a few words that wrap in a narrow box"), PtRect(10, 20, 60, 1), 20);
  const QString record = RecordOf(*box);
  const auto tag = [&record](const QString& name) {
    const qsizetype start = record.indexOf(u'<' + name + u'>');
    const QString close = QStringLiteral("</") + name + u'>';
    const qsizetype end = record.indexOf(close, start);
    return start < 0 || end < 0 ? QString() : record.mid(start, end + close.size() - start);
  };
  std::array<QString, 3> parts = {tag(QStringLiteral("frame")), tag(QStringLiteral("string")),
                                  tag(QStringLiteral("textinfo"))};
  for (const QString& part : parts) ASSERT_FALSE(part.isEmpty());
  std::sort(parts.begin(), parts.end());
  do {
    const QString body =
        QStringLiteral("<element><type>text</type>") + parts[0] + parts[1] + parts[2] + QStringLiteral("</element>");
    auto read = ReadRecord(Records(body));
    ASSERT_NE(read, nullptr) << body.toStdString();
    EXPECT_EQ(read->frame(), box->frame()) << body.toStdString();
    EXPECT_EQ(static_cast<DRElementText&>(*read).textInfo(), box->textInfo()) << body.toStdString();
  } while (std::next_permutation(parts.begin(), parts.end()));
}

TEST(DRElementText, AMeasuredBoxFollowsEveryChangeLikeAFreshOne) {
  // The box is measured (its height and its bounds), changed, and compared
  // with a box built in the changed state from scratch.
  SettingsScope scope;
  using Box = std::unique_ptr<DRElementText>;
  const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
  struct Row {
    const char* name;
    std::function<void(Box&)> change;
  } rows[] = {
      {"longer text", [&](Box& box) { box->setText(words + QStringLiteral(" thirteen fourteen")); }},
      {"shorter text", [](Box& box) { box->setText(QStringLiteral("one")); }},
      {"narrower", [](Box& box) { box->setFrame(PtRect(0, 0, 45, 10)); }},
      {"wider", [](Box& box) { box->setFrame(PtRect(0, 0, 300, 10)); }},
      {"moved only", [](Box& box) { box->setFrame(PtRect(30, 40, 80, 10)); }},
      {"font in place", [](Box& box) { box->textInfoForEditing().setFont(FontOfSize(20)); }},
      {"bold in place", [](Box& box) { box->textInfoForEditing().setBold(1); }},
      {"new style",
       [](Box& box) {
         DRTextInfo info = box->textInfo();
         info.setFont(FontOfSize(7));
         box->setTextInfo(info);
       }},
      {"letter spacing",
       [](Box& box) {
         DRTextInfo info = box->textInfo();
         info.setExpansion(Pt(3));
         box->setTextInfo(info);
       }},
      {"a copy made narrower",
       [](Box& box) {
         box.reset(static_cast<DRElementText*>(box->copy().release()));
         box->setFrame(PtRect(0, 0, 45, 10));
       }},
  };
  for (const Row& row : rows) {
    auto box = TextBox(words, PtRect(0, 0, 80, 10));
    box->bounds(false);
    row.change(box);
    DRElementText fresh;
    fresh.setTextInfo(box->textInfo());
    fresh.setFrame(CSRect{0, 0, box->frame().width, Pt(10)});
    fresh.setText(box->text());
    EXPECT_EQ(box->frame().height, fresh.frame().height) << row.name;
    const CSRect bounds = box->bounds(false), expected = fresh.bounds(false);
    EXPECT_EQ(bounds.width, expected.width) << row.name;
    EXPECT_EQ(bounds.height, expected.height) << row.name;
  }
}

// A box drawn, changed and drawn again paints what a box made in the
// changed state paints: the layout kept for drawing follows the text, the
// style (also edited in place) and the width, and an undo copy made before
// the change paints the text as it was.
TEST(DRElementText, ADrawnBoxPaintsEveryChangeLikeAFreshOne) {
  SettingsScope scope;
  using Box = std::unique_ptr<DRElementText>;
  const QString words = QStringLiteral("one two three four five six seven eight nine ten");
  const auto paint = [](DRElementText& box) { return Render(QSize(200, 160), [&] { box.drawInView(nullptr); }); };
  struct Row {
    const char* name;
    std::function<void(Box&)> change;
    bool looksTheSame;  // the change paints the same text as before
  } rows[] = {
      {"new text", [](Box& box) { box->setText(QStringLiteral("eleven twelve")); }, false},
      {"same length text", [&](Box& box) { box->setText(QString(words).replace(u'o', u'x')); }, false},
      {"narrower", [](Box& box) { box->setFrame(PtRect(10, 10, 45, 10)); }, false},
      {"moved", [](Box& box) { box->setFrame(PtRect(30, 40, 120, 10)); }, false},
      {"font in place", [](Box& box) { box->textInfoForEditing().setFont(FontOfSize(16)); }, false},
      {"colour in place", [](Box& box) { box->textInfoForEditing().setTextKolor(MakeKolor(200, 0, 0)); }, false},
      {"underline in place", [](Box& box) { box->textInfoForEditing().setUnderlined(1); }, false},
      {"centred in place", [](Box& box) { box->textInfoForEditing().setAlignment(kTextAlignCenter); }, false},
      {"new style",
       [](Box& box) {
         DRTextInfo info = box->textInfo();
         info.setFont(FontOfSize(9));
         info.setUnderlined(1);
         box->setTextInfo(info);
       },
       false},
      {"text changed and back",
       [&](Box& box) {
         box->setText(QStringLiteral("other"));
         box->drawInView(nullptr);
         box->setText(words);
       },
       true},
      {"colour changed and back",
       [](Box& box) {
         const Kolor kolor = box->textInfo().textKolor();
         box->textInfoForEditing().setTextKolor(MakeKolor(0, 0, 200));
         box->drawInView(nullptr);
         box->textInfoForEditing().setTextKolor(kolor);
       },
       true},
      {"undone by the copy made before",
       [&](Box& box) {
         Box before(static_cast<DRElementText*>(box->copy().release()));
         box->setText(QStringLiteral("eleven twelve"));
         box->textInfoForEditing().setFont(FontOfSize(16));
         box->drawInView(nullptr);
         box = std::move(before);
       },
       true},
  };
  for (const Row& row : rows) {
    Box box = TextBox(words, PtRect(10, 10, 120, 10));
    const QImage first = paint(*box);
    row.change(box);
    const QImage changed = paint(*box);
    DRElementText fresh;
    fresh.setTextInfo(box->textInfo());
    fresh.setFrame(box->frame());
    fresh.setText(box->text());
    ASSERT_EQ(fresh.frame(), box->frame()) << row.name;
    EXPECT_TRUE(changed == paint(fresh)) << row.name;
    EXPECT_EQ(changed == first, row.looksTheSame) << row.name;
  }
}

// Laid-out texts are kept within a bound on their number and characters:
// drawing many boxes, or one text longer than the bound, keeps no more.
TEST(DRElementText, KeptLayoutsStayWithinTheirBounds) {
  SettingsScope scope;
  const QString chunk = QStringLiteral("word ").repeated(2000);  // 10,000 characters
  std::vector<std::unique_ptr<DRElementText>> boxes;
  for (int i = 0; i < 40; ++i) boxes.push_back(TextBox(QString::number(i) + chunk, PtRect(0, 0, 400, 10)));
  for (int round = 0; round < 2; ++round) {
    Render(QSize(8, 8), [&] {
      for (auto& box : boxes) box->drawInView(nullptr);
    });
    const KeptTextBoxLayouts kept = KeptTextBoxLayoutTotals();
    EXPECT_LE(kept.characters, qsizetype(1) << 18);
    EXPECT_GT(kept.count, 0);
  }
  auto huge = TextBox(QStringLiteral("long ").repeated(60000), PtRect(0, 0, 400, 10));
  const KeptTextBoxLayouts before = KeptTextBoxLayoutTotals();
  Render(QSize(8, 8), [&] { huge->drawInView(nullptr); });
  const KeptTextBoxLayouts after = KeptTextBoxLayoutTotals();
  EXPECT_EQ(after.characters, before.characters);
  EXPECT_EQ(after.count, before.count);
  // A view of a big drawing shows many thousands of short texts: they all
  // stay laid out from paint to paint.
  std::vector<std::unique_ptr<DRElementText>> many;
  for (int i = 0; i < 6000; ++i) many.push_back(TextBox(QString::number(i), PtRect(0, 0, 40, 10)));
  Render(QSize(8, 8), [&] {
    for (auto& box : many) box->drawInView(nullptr);
  });
  const int kept = KeptTextBoxLayoutTotals().count;
  EXPECT_GE(kept, int(many.size()));
  EXPECT_LE(kept, 1 << 15);
}
