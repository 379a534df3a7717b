/*
 * Tests the drawing-element model from end to end: tool factories, the settings new shapes take,
 * writing and reading XML records, copies, constraint and construction state, position-pane edits,
 * kinds, named properties, bounds, grab dots and concurrent drawing. Most tests open a
 * SettingsScope first so the tool settings they change stay local. Tests that count colour
 * registrations also hold a FakeModelServices. Records are written with RecordOf and parsed with
 * ReadRecord or ReadRecords, so a round trip can compare the text written twice. Colour
 * registrations are watched through the default notification center and only count once the
 * default queue is flushed.
 */
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "model/DRArrow.h"
#include "model/DRElementArc.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRegularPoly.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementText.h"
#include "model/DRGradient.h"
#include "model/DRShadow.h"
#include "model/DRTool.h"
#include "model/ElementBuilders.h"
#include "model/ElementTestSupport.h"
#include "model/FakeHostingView.h"
#include "model/FakeModelServices.h"
#include "model/GeometryHelpers.h"
#include "platform/NotificationCenter.h"
#include "support/Fonts.h"
#include "testkit/QStringPrinter.h"

namespace {

// Recent-colour registrations as observers see them once the queue is
// flushed.
class Registrations {
 public:
  // Flushes first, so registrations posted before this object existed are delivered now, before
  // any observer of it is added, and never reach seen. Then one observer is added per name. The
  // primary flag marks twdraw.registerColor and false marks twdraw.registerAltColor. Each
  // notification's "color" entry is recorded in the order it arrives.
  Registrations() {
    NotificationQueue::defaultQueue().flush();
    for (const bool primary : {true, false}) {
      const QString name = primary ? QStringLiteral("twdraw.registerColor") : QStringLiteral("twdraw.registerAltColor");
      NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this, primary](const CSNotification& n) {
        seen.push_back({primary, KolorValue(n.userInfo.value(QStringLiteral("color")))});
      });
    }
  }
  // Removes both observers, so a notification posted after the test ends cannot reach the
  // destroyed object's lambdas.
  ~Registrations() { NotificationCenter::defaultCenter().removeObserver(this); }
  struct Seen {
    bool primary;
    Kolor kolor;
    // Defaulted equality lets a test compare the whole list with an expected vector in one check.
    bool operator==(const Seen&) const = default;
  };
  // Delivers the queued notifications before answering. Without this flush, registrations posted
  // by the code under test would still be waiting and the list would look empty.
  std::vector<Seen> flushed() {
    NotificationQueue::defaultQueue().flush();
    return seen;
  }
  std::vector<Seen> seen;
};

// Builds a line style that differs from DRLineInfo() in width, colour and style. The colour is set
// without registering, so building it posts no registration.
DRLineInfo ThickBlueLine() {
  DRLineInfo info;
  info.setWidth(Pt(4));
  info.setKolorWithoutRegistering(0x64FF0000);
  info.setLineStyle(kLineStyleDash);
  return info;
}

// Tool settings unlike every default, so that a record that takes any of
// them shows it.
void UseUnusualSettings(DRSettings& settings) {
  settings.setLineInfo(ThickBlueLine());
  settings.setFillKolor(0x640000FF);
  settings.setConstrain(true);
  settings.setDrawFromCenter(true);
  settings.setCornerRadius(Pt(3));
  // A vertex count of nine, later checked on a regular polygon made under these settings.
  settings.setRegularPolyVertexCount(9);
}

}  // namespace

// ---- Factories -------------------------------------------------------------------------

TEST(DRElement, ToolsMakeTheirShapesUnderConstruction) {
  SettingsScope scope;
  // Pairs each tool that draws a basic shape with the element kind it must make.
  const struct {
    int32_t tool;
    int32_t type;
  } rows[] = {{kToolRectangle, kElementRectangle},
              {kToolRoundRect, kElementRoundRect},
              {kToolEllipse, kElementEllipse},
              {kToolArc, kElementArc},
              {kToolRegularPoly, kElementRegularPoly}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tool);
    // A shape made by a tool starts under construction, unlike one read from a record, which the
    // round-trip test checks is finished.
    const std::unique_ptr<DRElement> element = DRElement::elementWithTool(row.tool);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->elementType(), row.type);
    EXPECT_TRUE(element->isUnderConstruction());
  }
}

TEST(DRElement, ToolsThatMakeNoElementGiveNone) {
  SettingsScope scope;
  // Tool numbers that make no element, including a negative one and ones past the last tool, all
  // give null.
  for (const int32_t tool : {0, 1, 3, 14, 19, 20, -1, 21, 1000}) {
    SCOPED_TRACE(tool);
    EXPECT_FALSE(DRElement::elementWithTool(tool));
  }
}

TEST(DRElement, AToolRegistersTheNewShapesColours) {
  FakeModelServices services;
  SettingsScope scope;
  scope.settings().setFillKolor(0x64336699);
  DRLineInfo line;
  // The line colour is set without registering, so the only alternate registration seen comes from
  // the factory.
  line.setKolorWithoutRegistering(0x64112233);
  scope.settings().setLineInfo(line);
  // Created after the settings are changed, so any registrations those setters queued are flushed
  // away before observing starts.
  Registrations registrations;
  ASSERT_TRUE(DRElement::elementWithTool(kToolEllipse));
  // The fill registers as the primary colour and the line colour as the alternate, in that order.
  const std::vector<Registrations::Seen> expected = {{true, 0x64336699}, {false, 0x64112233}};
  EXPECT_EQ(registrations.flushed(), expected);
}

TEST(DRElement, NewShapesTakeTheToolSettings) {
  SettingsScope scope;
  UseUnusualSettings(scope.settings());
  // A shape built directly, without a tool, still takes every tool setting. The reflection alpha
  // is not among them and keeps its default.
  DRElementRoundRect round;
  EXPECT_EQ(round.lineInfo(), ThickBlueLine());
  EXPECT_EQ(round.fillKolor(), 0x640000FFu);
  EXPECT_TRUE(round.isConstrained());
  EXPECT_TRUE(round.resizeFromCenter());
  EXPECT_EQ(round.cornerRadius(), Pt(3));
  EXPECT_EQ(round.reflectionAlpha(), kDefaultReflectionAlpha);
  DRElementRegularPoly poly;
  EXPECT_EQ(poly.vertexCount(), 9u);
  // With the constrain setting off, the arc and the regular polygon still start constrained, while
  // the ellipse follows the setting.
  scope.settings().setConstrain(false);
  EXPECT_TRUE(DRElementArc().isConstrained());
  EXPECT_TRUE(DRElementRegularPoly().isConstrained());
  EXPECT_FALSE(DRElementEllipse().isConstrained());
}

// ---- Records -------------------------------------------------------------------------------

namespace {

// Moves every base field away from its default, so a record that drops or misreads any of them
// shows up as a difference on read. The notes hold XML's special characters, so they must be
// escaped when written and restored when read.
void DecorateBase(DRElement& element) {
  element.setFrame(PtRect(10, 20, 120, 80));
  element.setOriginalSize(CSPoint{Pt(60), Pt(40)});
  element.setConstrainedNoResize(true);
  element.setResizeFromCenter(true);
  element.setNotes(QStringLiteral("a <note> & more"));
  element.setRotation(12700 * 30);
  element.setReflection(12700 * 40);
  element.setReflectionAlpha(12700 * 70);
  element.setReflectionOffset(Pt(2));
  DRShadow shadow;
  shadow.setBlur(Pt(5));
  element.setShadow(shadow);
  element.setLineInfo(ThickBlueLine());
}

// Builds a shape of the given kind and also sets that kind's own fields. Any type not listed
// becomes an arc.
std::unique_ptr<DRElement> Decorated(int32_t type) {
  std::unique_ptr<DRElement> element;
  switch (type) {
    case kElementRectangle: {
      auto rect = std::make_unique<DRElementRectangle>();
      rect->setMarkCenter(true);
      DRGradient gradient;
      gradient.setRadial(true);
      gradient.setRadialCenter(CSPoint{2540, -1270});
      rect->setGradient(gradient);
      element = std::move(rect);
      break;
    }
    case kElementEllipse:
      element = std::make_unique<DRElementEllipse>();
      break;
    case kElementRoundRect: {
      auto round = std::make_unique<DRElementRoundRect>();
      round->setCornerRadius(Pt(7));
      element = std::move(round);
      break;
    }
    case kElementRegularPoly: {
      auto poly = std::make_unique<DRElementRegularPoly>();
      poly->setVertexCount(5);
      element = std::move(poly);
      break;
    }
    default: {
      auto arc = std::make_unique<DRElementArc>();
      arc->setStartAngle(12700 * 45);
      arc->setEndAngle(12700 * 200);
      element = std::move(arc);
      break;
    }
  }
  DecorateBase(*element);
  // The cast relies on every kind built above deriving from DRElementClosed. The fill is set after
  // the base fields.
  static_cast<DRElementClosed&>(*element).setFillKolor(0x3200FF00);
  return element;
}

}  // namespace

// Parameterised by element type and instantiated for the five basic shapes.
class ElementRecord : public ::testing::TestWithParam<int32_t> {};

TEST_P(ElementRecord, ReadsBackWhatItWrote) {
  SettingsScope scope;
  // Unusual settings catch a reader that fills a field from the settings instead of from the
  // record.
  UseUnusualSettings(scope.settings());
  const std::unique_ptr<DRElement> original = Decorated(GetParam());
  const QString record = RecordOf(*original);
  const std::unique_ptr<DRElement> read = ReadRecord(record);
  ASSERT_TRUE(read) << record.toStdString();
  EXPECT_EQ(read->elementType(), GetParam());
  // Writing the read element again must give the same text exactly.
  EXPECT_EQ(RecordOf(*read), record);
  // Every property addressed by name came back.
  const QMetaObject* meta = original->gadgetMetaObject();
  ASSERT_EQ(meta, read->gadgetMetaObject());
  // Compares every gadget property of the kind by value, which catches a field the record text
  // could hide.
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    EXPECT_EQ(property.readOnGadget(read.get()), property.readOnGadget(original.get())) << property.name();
  }
  // An element read from a record is finished, unlike one made by a tool.
  EXPECT_FALSE(read->isUnderConstruction());
}

INSTANTIATE_TEST_SUITE_P(BasicShapes, ElementRecord,
                         ::testing::Values(kElementRectangle, kElementEllipse, kElementRoundRect, kElementRegularPoly,
                                           kElementArc));

TEST(DRElement, WritesTheTagsInTheirOrder) {
  SettingsScope scope;
  const std::unique_ptr<DRElement> arc = Decorated(kElementArc);
  const QString record = RecordOf(*arc);
  QStringList order;
  auto decoder = CSXmlDecoder::createWithString(record);
  ASSERT_TRUE(decoder);
  // The first tag read is the outer element itself.
  decoder->getNextTag();
  // Only tags at level one or deeper are kept. A nested record such as lineinfo or shadow is
  // skipped whole, so only its own tag enters the list.
  while (decoder->getNextTag() && decoder->level() >= 1) {
    if (decoder->startTag()) order << decoder->xmlTag();
    if (!decoder->endTag()) decoder->skipTag();
  }
  // The arc's start and end angles follow the base tags, and the fill colour comes last.
  EXPECT_EQ(order, QStringList({"type", "frame", "original", "constrain", "center", "notes", "rotate", "reflect",
                                "reflectAlpha", "reflectOffset", "lineinfo", "shadow", "from", "to", "color"}))
      << record.toStdString();
}

TEST(DRElement, ARecordOfTypeAndFrameTakesNothingFromTheSettings) {
  SettingsScope scope;
  UseUnusualSettings(scope.settings());
  const std::unique_ptr<DRElement> read =
      ReadRecord(Records("<element><type>rect</type><frame>{127000,254000,1270000,635000}</frame></element>"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->frame(), (CSRect{127000, 254000, 1270000, 635000}));
  // Only type and frame are given, so every other field must hold the class default, not a tool
  // setting: zero original size, no fill, no constraint, no centre resizing, no shadow.
  EXPECT_EQ(read->originalSize(), (CSPoint{0, 0}));
  EXPECT_EQ(read->fillKolor(), g_nilKolor);
  EXPECT_FALSE(read->isConstrained());
  EXPECT_FALSE(read->resizeFromCenter());
  // The writer leaves out the default line style, so it is what a record
  // without "lineinfo" means, whatever the reader's line tool holds.
  EXPECT_EQ(read->lineInfo(), DRLineInfo());
  EXPECT_FALSE(read->shadow());
  EXPECT_EQ(read->reflectionAlpha(), kDefaultReflectionAlpha);
}

TEST(DRElement, NoFillAndTheDefaultLineAreWrittenAsNothing) {
  SettingsScope scope;
  UseUnusualSettings(scope.settings());
  DRElementEllipse ellipse;
  // No fill and the default line are what make the writer leave out both the colour tag and
  // lineinfo. Reading the record back gives the same values.
  ellipse.setFillKolor(g_nilKolor);
  ellipse.setLineInfo(DRLineInfo());
  ellipse.setFrame(PtRect(0, 0, 10, 10));
  const QString record = RecordOf(ellipse);
  EXPECT_FALSE(record.contains(QStringLiteral("<color>")));
  EXPECT_FALSE(record.contains(QStringLiteral("lineinfo")));
  const std::unique_ptr<DRElement> read = ReadRecord(record);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fillKolor(), g_nilKolor);
  EXPECT_EQ(read->lineInfo(), DRLineInfo());
}

TEST(DRElement, ReflectionAlphaGoesWithTheReflectionAndAZeroOffsetIsLeftOut) {
  SettingsScope scope;
  DRElementRectangle rect;
  // A rectangle with no reflection writes neither reflection tag nor the alpha.
  EXPECT_FALSE(RecordOf(rect).contains(QStringLiteral("reflect")));
  rect.setReflection(12700 * 30);
  const QString record = RecordOf(rect);
  // Once there is a reflection, the alpha is written even though it was never set, here as 635000.
  // The offset stays out because it is zero.
  EXPECT_TRUE(record.contains(QStringLiteral("<reflectAlpha>635000</reflectAlpha>"))) << record.toStdString();
  EXPECT_FALSE(record.contains(QStringLiteral("reflectOffset"))) << record.toStdString();
}

TEST(DRElement, UnreadableRecordsAreSkippedAndTheNextOneReads) {
  SettingsScope scope;
  const QString next = QStringLiteral("<element><type>ellipse</type><frame>{1,2,3,4}</frame></element>");
  // Each record here reads as null. The valid ellipse record after it must still read with its own
  // frame, so the reader has to consume each broken record through its end tag.
  const QString broken[] = {
      // An unknown type, with nested records of its own.
      QStringLiteral("<element><type>teapot</type><lineinfo><width>5</width></lineinfo>"
                     "<element><type>rect</type></element><frame>{0,0,9,9}</frame></element>"),
      // No leading "type".
      QStringLiteral("<element><frame>{0,0,9,9}</frame><type>rect</type></element>"),
      QStringLiteral("<element><shadow><x>1</x></shadow><type>rect</type></element>"),
      // A type that is a tag of the file but no element kind.
      QStringLiteral("<element><type>shadow</type></element>"),
      // Nothing at all.
      QStringLiteral("<element/>"),
      QStringLiteral("<element></element>"),
  };
  for (const QString& record : broken) {
    SCOPED_TRACE(record.toStdString());
    // ReadRecords gives one entry per record, with null for a record that could not be read.
    const auto elements = ReadRecords(Records(record + next));
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_FALSE(elements.front());
    ASSERT_TRUE(elements.back());
    EXPECT_EQ(elements.back()->elementType(), kElementEllipse);
    EXPECT_EQ(elements.back()->frame(), (CSRect{1, 2, 3, 4}));
  }
}

TEST(DRElement, TheReaderStopsAtTheRecordsEnd) {
  SettingsScope scope;
  auto decoder = CSXmlDecoder::createWithString(
      Records("<element><type>teapot</type><element><type>rect</type></element></element><after/>"));
  ASSERT_TRUE(decoder);
  decoder->getNextTag();  // elements
  decoder->getNextTag();  // element
  // A null drawing is passed. The unknown type gives no element.
  EXPECT_FALSE(DRElement::elementWithXml(*decoder, nullptr));
  ASSERT_TRUE(decoder->getNextTag());
  EXPECT_EQ(decoder->xmlTag(), QStringLiteral("after"));
}

TEST(DRElement, RecordsThatEndInsideOrBreakGiveNothing) {
  SettingsScope scope;
  // Covers a record that ends before it closes, one broken by an unclosed tag, and one whose
  // nested lineinfo is never closed. Each gives null rather than a partly read element.
  const QString bad[] = {
      g_xmlPrefix + "<element><type>rect</type><frame>{0,0,9,9}</frame>",
      g_xmlPrefix + "<element><type>rect</type><frame>{0,0,9,9}</frame><oops></element>",
      g_xmlPrefix + "<element><type>rect</type><lineinfo><width>5</width></element>",
  };
  for (const QString& xml : bad) {
    SCOPED_TRACE(xml.toStdString());
    EXPECT_FALSE(ReadRecord(xml));
  }
}

TEST(DRElement, UnknownTagsAndNestedRecordsOfOtherKindsAreIgnored) {
  SettingsScope scope;
  // Tags that belong to other kinds, or to no kind, are skipped. The notes after them still read,
  // so skipping keeps the reader's place.
  const std::unique_ptr<DRElement> read =
      ReadRecord(Records("<element><type>rect</type><frame>{0,0,90,90}</frame><wobble>3</wobble>"
                         "<textinfo><font>x</font></textinfo><points><point>{1,1}</point></points>"
                         "<radius>99</radius><count>7</count><from>5</from>"
                         "<notes>kept</notes></element>"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->frame(), (CSRect{0, 0, 90, 90}));
  EXPECT_EQ(read->notes(), QStringLiteral("kept"));
}

TEST(DRElement, AnUnreadableShadowOrLineStyleKeepsTheValueBefore) {
  SettingsScope scope;
  UseUnusualSettings(scope.settings());
  // Each nested record is closed by an end tag of another name.
  const std::unique_ptr<DRElement> read =
      ReadRecord(Records("<element><type>rect</type><lineinfo><width>5</width></pattern>"
                         "<shadow><x>5</x></lock><frame>{0,0,9,9}</frame></element>"));
  ASSERT_TRUE(read);
  // The broken line style leaves DRLineInfo(), not the thick line of the settings, and the broken
  // shadow leaves none. The frame after both still reads.
  EXPECT_EQ(read->lineInfo(), DRLineInfo());
  EXPECT_FALSE(read->shadow());
  EXPECT_EQ(read->frame(), (CSRect{0, 0, 9, 9}));
}

namespace {

// Reads the element records inside its own, as groups do.
class NestingElement : public TestElement {
 public:
  // Takes the group kind, so registering it in place of the group class makes every group record
  // read through it.
  NestingElement() : TestElement(kElementGroup) {}
  // How deep the records inside went, this one included.
  int depth = 1;

 protected:
  // Instances made through newInstance stay nesting elements, so members read here can be asked
  // their depth.
  std::unique_ptr<DRElement> newInstance() const override { return std::make_unique<NestingElement>(); }
  // A nested element record is read here as a whole member, and the depth becomes one more than
  // the deepest member's depth. Every other node is handled as TestElement handles it.
  void handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) override {
    // Only a start tag that is not also an end tag opens a member to read.
    if (decoder.key() == kXmlElement && decoder.startTag() && !decoder.endTag()) {
      if (const std::unique_ptr<DRElement> member = elementWithXml(decoder, drawing)) {
        depth = std::max(depth, 1 + static_cast<const NestingElement&>(*member).depth);
      }
      return;
    }
    TestElement::handleXmlNode(decoder, drawing);
  }
};

}  // namespace

TEST(DRElement, RecordsNestedTooDeeplyMakeTheTextBad) {
  SettingsScope scope;
  // The current group maker is kept so it can be put back after the swap.
  const DRElementMaker previous = RegisteredElementClass(kElementGroup);
  RegisterElementClass(kElementGroup,
                       []() -> std::unique_ptr<DRElement> { return std::make_unique<NestingElement>(); });
  // Builds depth group records, each nested in the one before, followed by one ellipse record at
  // the top level.
  const auto nestedRecords = [](int depth) {
    QString nested;
    for (int i = 0; i < depth; ++i) nested += QStringLiteral("<element><type>group</type>");
    for (int i = 0; i < depth; ++i) nested += QStringLiteral("</element>");
    return nested + QStringLiteral("<element><type>ellipse</type></element>");
  };
  const auto deepest = ReadRecords(Records(nestedRecords(kMaxElementRecordDepth)));
  const auto tooDeep = ReadRecords(Records(nestedRecords(kMaxElementRecordDepth + 1)));
  // Restored before any assertion, because a failing ASSERT returns early and would leave the
  // nesting class registered for later tests.
  RegisterElementClass(kElementGroup, previous);

  // At the limit, the outermost group reports the full depth and the ellipse after it still reads.
  ASSERT_EQ(deepest.size(), 2u);
  ASSERT_TRUE(deepest[0]);
  EXPECT_EQ(static_cast<const NestingElement&>(*deepest[0]).depth, kMaxElementRecordDepth);
  ASSERT_TRUE(deepest[1]);
  EXPECT_EQ(deepest[1]->elementType(), kElementEllipse);
  // One level more: nothing reads, not even the record after it.
  for (const auto& element : tooDeep) EXPECT_FALSE(element);
}

TEST(DRElement, ValuesAreTakenAsTheyStand) {
  SettingsScope scope;
  // A regular polygon whose frame holds a negative origin and the largest int64 value, with an
  // out-of-range rotation and a count of -1.
  const std::unique_ptr<DRElement> read =
      ReadRecord(Records("<element><type>regularpoly</type><frame>{-5,9223372036854775807,-1,0}</frame>"
                         "<rotate>-99999999999999999999</rotate><count>-1</count><reflect>7</reflect></element>"));
  ASSERT_TRUE(read);
  // The frame keeps the largest int64 value exactly as written.
  EXPECT_EQ(read->frame(), (CSRect{-5, std::numeric_limits<int64_t>::max(), -1, 0}));
  // A rotation beyond the int64 range saturates at the minimum instead of failing the record.
  EXPECT_EQ(read->rotation(), std::numeric_limits<int64_t>::min());
  // A polygon never holds more vertices than it draws.
  EXPECT_EQ(static_cast<DRElementRegularPoly&>(*read).vertexCount(), uint64_t(kMaxRegularPolyVertices));
  // Such an element still answers its bounds without overflow.
  const CSRect bounds = read->bounds(false);
  EXPECT_GE(bounds.width, 0);
}

// ---- Copies ------------------------------------------------------------------------------------

TEST(DRElement, ACopyIsANewElementWithTheSameValues) {
  FakeModelServices services;
  SettingsScope scope;
  const std::unique_ptr<DRElement> original = Decorated(kElementRoundRect);
  // Sort index, casing suppression and the undo-copy mark are set so the test can show that a copy
  // does not carry them.
  original->setSortIndex(42);
  original->setSuppressCasing(true);
  original->setUndoCopy(true);
  // Created after the original, so the original's registrations are flushed away and only the
  // copy's are counted.
  Registrations registrations;
  const std::unique_ptr<DRElement> copy = original->copy();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), original.get());
  EXPECT_EQ(RecordOf(*copy), RecordOf(*original));
  // The fill went through the registering setter.
  const std::vector<Registrations::Seen> expected = {{true, 0x3200FF00}};
  EXPECT_EQ(registrations.flushed(), expected);
  // Per-instance state goes back to its defaults in the copy.
  EXPECT_EQ(copy->sortIndex(), 0u);
  EXPECT_FALSE(copy->suppressCasing());
  EXPECT_FALSE(copy->isUndoCopy());

  // The copy's line style is its own: changing it leaves the original's.
  ASSERT_TRUE(original->lineInfo());
  // The original's pattern is kept, and the new dashes must differ from it, or the check could not
  // tell the two line styles apart.
  const std::optional<DRLineInfo::Pattern> pattern = original->lineInfo()->pattern();
  const DRLineInfo::Pattern dashes = {Pt(5), Pt(2)};
  ASSERT_NE(pattern, dashes);
  copy->setLinePattern(dashes);
  EXPECT_EQ(copy->lineInfo()->pattern(), dashes);
  EXPECT_EQ(original->lineInfo()->pattern(), pattern);
}

TEST(DRElement, ReadingARecordRegistersNoColour) {
  FakeModelServices services;
  SettingsScope scope;
  // The record comes from an element built before the observer exists, so that element's own
  // registrations are not counted.
  const QString record = RecordOf(*Decorated(kElementRectangle));
  Registrations registrations;
  ASSERT_TRUE(ReadRecord(record));
  // Reading sets colours without registering them.
  EXPECT_TRUE(registrations.flushed().empty());
}

// ---- Constraint and construction ---------------------------------------------------------------

TEST(DRElement, ConstrainingSquaresTheFrameUnlessToldNotTo) {
  SettingsScope scope;
  DRElementRectangle rect;
  rect.setFrame(PtRect(0, 0, 100, 40));
  // The flag goes up, but the 100 by 40 frame is left as it is.
  rect.setConstrainedNoResize(true);
  EXPECT_EQ(rect.frame(), PtRect(0, 0, 100, 40));
  // Turned off first, so the next call changes the flag from off to on. That call squares the
  // frame to its width, 100 by 100.
  rect.setConstrained(false);
  rect.setConstrained(true);
  EXPECT_EQ(rect.frame(), PtRect(0, 0, 100, 100));
  // The arc and the regular polygon keep their flag whatever is asked.
  DRElementArc arc;
  arc.setFrame(PtRect(0, 0, 100, 40));
  // The arc refuses to drop the flag, and its frame is not squared either.
  arc.setConstrained(false);
  EXPECT_TRUE(arc.isConstrained());
  EXPECT_EQ(arc.frame(), PtRect(0, 0, 100, 40));
}

TEST(DRElement, FinishingConstructionFixesAnUnsetOriginalSize) {
  SettingsScope scope;
  DRElementEllipse ellipse;
  // While under construction, the original size stays unset as the frame changes.
  ellipse.setUnderConstruction(true);
  ellipse.setFrame(PtRect(5, 5, 30, 20));
  // Ending construction copies the frame size, 30 by 20 points, into the unset original size.
  ellipse.setUnderConstruction(false);
  EXPECT_EQ(ellipse.originalSize(), (CSPoint{Pt(30), Pt(20)}));
  // Once set, the original size stays the same through a new frame and another end of
  // construction.
  ellipse.setFrame(PtRect(5, 5, 60, 20));
  ellipse.setUnderConstruction(false);
  EXPECT_EQ(ellipse.originalSize(), (CSPoint{Pt(30), Pt(20)}));
}

TEST(DRElement, VanillaClearsTheDecoration) {
  SettingsScope scope;
  const std::unique_ptr<DRElement> element = Decorated(kElementEllipse);
  // The frame alone does not make the element vanilla. The decoration from Decorated does.
  element->setFrame(PtRect(0, 0, 60, 40));
  EXPECT_FALSE(element->isVanilla());
  element->makeVanilla();
  EXPECT_TRUE(element->isVanilla());
  EXPECT_FALSE(element->shadow());
  EXPECT_FALSE(element->lineInfo());
  EXPECT_EQ(element->fillKolor(), g_nilKolor);
  EXPECT_EQ(element->notes(), QString());
  EXPECT_FALSE(element->isConstrained());
}

// ---- Position pane edits -------------------------------------------------------------------------

struct RectCoordCase {
  // Each row gives the pane flags, the original size, the coordinate edited and its new value. It
  // then gives whether setValue reports a change, the frame left, and whether a wider update is
  // asked for.
  const char* name;
  bool constrained;
  bool toOriginal;
  bool fromCenter;
  CSPoint original;
  int32_t coord;
  MeasureUnit value;
  bool changed;
  CSRect frame;
  bool update;
};

// From the centre, a width change from 100000 to 90000 moves x by half the difference, from 1000
// to 6000. A height change from 40000 to 50000 would move y from 2000 to -3000, which stops at 0.
// Editing x or y moves only that coordinate. Coordinate 4 names none of the four and changes
// nothing.
class SetValueForRectCoord : public ::testing::TestWithParam<RectCoordCase> {};

TEST_P(SetValueForRectCoord, ChangesTheFrameAsThePaneAsks) {
  SettingsScope scope;
  const RectCoordCase& c = GetParam();
  // Every row starts from kStart, 100000 by 40000 at (1000, 2000).
  TestElement element;
  element.setFrame(CSRect{1000, 2000, 100000, 40000});
  element.setOriginalSize(c.original);
  element.setConstrainedNoResize(c.constrained);
  // Keeping the original proportions only takes effect together with the constraint, as the
  // ProportionsNeedTheConstraint row shows.
  element.setKeepsOriginalProportions(c.toOriginal);
  element.setResizeFromCenter(c.fromCenter);
  bool update = false;
  // The update flag is raised only in rows where the constraint also changed the other dimension.
  EXPECT_EQ(element.setValue(c.value, c.coord, &update), c.changed);
  EXPECT_EQ(element.frame(), c.frame);
  EXPECT_EQ(update, c.update);
}

// Matches the frame every row starts from. Rows that change nothing expect it back.
constexpr CSRect kStart{1000, 2000, 100000, 40000};

// A mixed value, a zero or negative size, and an unchanged value change nothing. Constrained, a
// width of 50000 squares the frame to 50000 by 50000. With the original at 30000 by 20000, a width
// of 45001 gives a height of 45001 × 20000 / 30000 ≈ 30000.67, truncated to 30000. A height of 7
// gives a width of 10.5, truncated to 10. A width of 1 would give a height of 0, so nothing
// changes. An original size with a zero side also refuses the edit.
INSTANTIATE_TEST_SUITE_P(
    Table, SetValueForRectCoord,
    ::testing::Values(
        RectCoordCase{"MixedChangesNothing", false, false, false, {}, kRectCoordX, kMixedMeasure, false, kStart, false},
        RectCoordCase{"ZeroWidth", false, false, false, {}, kRectCoordWidth, 0, false, kStart, false},
        RectCoordCase{"NegativeHeight", false, false, false, {}, kRectCoordHeight, -5, false, kStart, false},
        RectCoordCase{"SameX", false, false, false, {}, kRectCoordX, 1000, false, kStart, false},
        RectCoordCase{"NewX", false, false, false, {}, kRectCoordX, 7, true, {7, 2000, 100000, 40000}, false},
        RectCoordCase{"NewY", false, false, false, {}, kRectCoordY, -7, true, {1000, -7, 100000, 40000}, false},
        RectCoordCase{"SameWidth", true, false, false, {}, kRectCoordWidth, 100000, false, kStart, false},
        RectCoordCase{"Width", false, false, false, {}, kRectCoordWidth, 5, true, {1000, 2000, 5, 40000}, false},
        RectCoordCase{"ConstrainedWidthSquares",
                      true,
                      false,
                      false,
                      {},
                      kRectCoordWidth,
                      50000,
                      true,
                      {1000, 2000, 50000, 50000},
                      true},
        RectCoordCase{"ConstrainedHeightSquares",
                      true,
                      false,
                      false,
                      {},
                      kRectCoordHeight,
                      30000,
                      true,
                      {1000, 2000, 30000, 30000},
                      true},
        RectCoordCase{"OriginalProportionsWidth",
                      true,
                      true,
                      false,
                      {30000, 20000},
                      kRectCoordWidth,
                      45001,
                      true,
                      {1000, 2000, 45001, 30000},
                      true},
        RectCoordCase{"OriginalProportionsHeight",
                      true,
                      true,
                      false,
                      {30000, 20000},
                      kRectCoordHeight,
                      7,
                      true,
                      {1000, 2000, 10, 7},
                      true},
        RectCoordCase{
            "OriginalProportionsTooSmall", true, true, false, {30000, 20000}, kRectCoordWidth, 1, false, kStart, false},
        RectCoordCase{
            "OriginalSizeWithoutWidth", true, true, false, {0, 20000}, kRectCoordHeight, 500, false, kStart, false},
        RectCoordCase{
            "OriginalSizeWithoutHeight", true, true, false, {30000, 0}, kRectCoordWidth, 500, false, kStart, false},
        RectCoordCase{"ProportionsNeedTheConstraint",
                      false,
                      true,
                      false,
                      {30000, 20000},
                      kRectCoordWidth,
                      500,
                      true,
                      {1000, 2000, 500, 40000},
                      false},
        RectCoordCase{"FromCenterKeepsTheCentre",
                      false,
                      false,
                      true,
                      {},
                      kRectCoordWidth,
                      90000,
                      true,
                      {6000, 2000, 90000, 40000},
                      false},
        RectCoordCase{"FromCenterStopsAtZero",
                      false,
                      false,
                      true,
                      {},
                      kRectCoordHeight,
                      50000,
                      true,
                      {1000, 0, 100000, 50000},
                      false},
        RectCoordCase{"FromCenterMovesOnlyForSizes",
                      false,
                      false,
                      true,
                      {},
                      kRectCoordX,
                      3,
                      true,
                      {3, 2000, 100000, 40000},
                      false},
        RectCoordCase{"NoSuchCoordinate", false, false, false, {}, 4, 3, false, kStart, false}),
    [](const ::testing::TestParamInfo<RectCoordCase>& info) { return std::string(info.param.name); });

// Each row gives whether the frame keeps its centre, the original size, the scale asked for,
// whether setScale reports a change, and the frame left.
struct ScaleCase {
  const char* name;
  bool fromCenter;
  CSPoint original;
  MeasureUnit scale;
  bool changed;
  CSRect frame;
};

// Each row starts at 100000 by 40000 at (10000, 20000). The Half row shows that 635000 scales an
// original of 50000 by 20000 to 25000 by 10000. So 1270000 is full size, and 2540000, twice the
// original, matches the current frame and changes nothing.
class SetScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SetScale, SizesToAPercentageOfTheOriginal) {
  SettingsScope scope;
  const ScaleCase& c = GetParam();
  TestElement element;
  element.setFrame(CSRect{10000, 20000, 100000, 40000});
  element.setOriginalSize(c.original);
  element.setResizeFromCenter(c.fromCenter);
  // The view records each element area it is asked to invalidate.
  FakeHostingView view;
  EXPECT_EQ(element.setScale(c.scale, &view), c.changed);
  EXPECT_EQ(element.frame(), c.frame);
  // The old and the new area are redrawn.
  EXPECT_EQ(view.invalidatedElements.size(), c.changed ? 2u : 0u);
}

// Truncates: 1270000 / 3 is 423333, so 33333 becomes 33333 × 423333 / 1270000 ≈ 11110.99, cut to
// 11110, and 3 becomes 0.999999, cut to 0. FromCenter keeps the centre (60000, 40000): 60000 −
// 12500 = 47500 and 40000 − 5000 = 35000. At full size, 500000 by 200000, the centred origin would
// be negative on both axes and stops at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SetScale,
    ::testing::Values(ScaleCase{"Unchanged", false, {50000, 20000}, 2540000, false, {10000, 20000, 100000, 40000}},
                      ScaleCase{"Half", false, {50000, 20000}, 635000, true, {10000, 20000, 25000, 10000}},
                      ScaleCase{"Truncates", false, {33333, 3}, 1270000 / 3, true, {10000, 20000, 11110, 0}},
                      ScaleCase{"FromCenter", true, {50000, 20000}, 635000, true, {47500, 35000, 25000, 10000}},
                      ScaleCase{
                          "FromCenterStopsAtZero", true, {500000, 200000}, 1270000, true, {0, 0, 500000, 200000}}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// ---- Kinds -------------------------------------------------------------------------------

TEST(DRElement, SimilarityFollowsTheKindsClasses) {
  // Pairs of kinds that are or are not similar. A group is not similar even to another group, and
  // 13 and -1 name no kind.
  SettingsScope scope;
  const struct {
    int32_t a, b;
    bool similar;
  } rows[] = {
      {kElementRectangle, kElementArc, true}, {kElementMultipath, kElementEllipse, true},
      {kElementLine, kElementBentLine, true}, {kElementPolygon, kElementScribble, true},
      {kElementBitmap, kElementBitmap, true}, {kElementText, kElementText, true},
      {kElementGroup, kElementGroup, false},  {kElementGroup, kElementRectangle, false},
      {kElementText, kElementBitmap, false},  {kElementLine, kElementPolygon, false},
      {kElementRectangle, 13, false},         {-1, -1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.a << " " << row.b);
    // Each row builds two TestElement objects of the given types and asks isSimilarTo.
    EXPECT_EQ(TestElement(row.a).isSimilarTo(TestElement(row.b)), row.similar);
  }
}

TEST(DRElement, EveryKindHasItsRecordName) {
  // Indexed by element type, so the array's order is each kind's number, from arc at 0 to text at
  // 12.
  const char* names[] = {"arc",     "bline", "bitmap",      "ellipse",   "group",    "line", "multi",
                         "polygon", "rect",  "regularpoly", "roundrect", "scribble", "text"};
  for (int32_t type = 0; type < kElementTypeCount; ++type) {
    EXPECT_EQ(DRElement::typeNameForElementType(type), QString::fromLatin1(names[type]));
  }
  // One past the last kind has no name: the string is null, not merely empty.
  EXPECT_TRUE(DRElement::typeNameForElementType(13).isNull());
}

// ---- Properties by name ---------------------------------------------------------------------------

TEST(DRElement, PropertiesAreReachedByNameThroughTheElementsOwnClass) {
  SettingsScope scope;
  // Held as a DRElement, so properties are found through gadgetMetaObject, which answers for the
  // element's own class.
  std::unique_ptr<DRElement> element = std::make_unique<DRElementRoundRect>();
  const QMetaObject* meta = element->gadgetMetaObject();
  // Writes one property by name and fails the test if the kind lacks it or refuses the value.
  auto write = [&](const char* name, const QVariant& value) {
    const int index = meta->indexOfProperty(name);
    EXPECT_GE(index, 0) << name;
    if (index >= 0) {
      EXPECT_TRUE(meta->property(index).writeOnGadget(element.get(), value)) << name;
    }
  };
  write("fillKolor", QVariant::fromValue(Kolor(0x64123456)));
  write("cornerRadius", QVariant::fromValue(qlonglong(Pt(9))));
  write("rotation", QVariant::fromValue(qlonglong(12700 * 15)));
  write("frame", QVariant::fromValue(PtRect(1, 2, 3, 4)));
  write("markCenter", true);
  auto& round = static_cast<DRElementRoundRect&>(*element);
  EXPECT_EQ(round.fillKolor(), 0x64123456u);
  EXPECT_EQ(round.cornerRadius(), Pt(9));
  EXPECT_EQ(round.rotation(), 12700 * 15);
  EXPECT_EQ(round.frame(), PtRect(1, 2, 3, 4));
  EXPECT_TRUE(round.markCenter());

  // A key path: "lineInfo.width" through the sub-object's own gadget.
  const QMetaProperty lineInfo = meta->property(meta->indexOfProperty("lineInfo"));
  // Reading gives a copy of the line style. The copy is changed through DRLineInfo's own meta
  // object and must be written back to take effect.
  QVariant style = lineInfo.readOnGadget(element.get());
  ASSERT_EQ(style.metaType(), QMetaType::fromType<DRLineInfo>());
  const QMetaObject& styleMeta = DRLineInfo::staticMetaObject;
  styleMeta.property(styleMeta.indexOfProperty("width")).writeOnGadget(style.data(), qlonglong(Pt(6)));
  EXPECT_TRUE(lineInfo.writeOnGadget(element.get(), style));
  EXPECT_EQ(round.lineStyle().width(), Pt(6));

  // A missing sub-object reads as invalid and can be given.
  const QMetaProperty shadow = meta->property(meta->indexOfProperty("shadow"));
  EXPECT_FALSE(shadow.readOnGadget(element.get()).isValid());
  EXPECT_TRUE(shadow.writeOnGadget(element.get(), QVariant::fromValue(DRShadow())));
  EXPECT_TRUE(round.shadow());
  // Writing an invalid QVariant removes the shadow again.
  EXPECT_TRUE(shadow.writeOnGadget(element.get(), QVariant()));
  EXPECT_FALSE(round.shadow());

  // Kinds without the property do not have it.
  EXPECT_LT(DRElementEllipse::staticMetaObject.indexOfProperty("cornerRadius"), 0);
  EXPECT_LT(TestElement().gadgetMetaObject()->indexOfProperty("fillKolor"), 0);
}

// ---- Bounds and grab dots -----------------------------------------------------------------------

TEST(DRElement, BoundsTakeInRotationLineShadowAndReflection) {
  SettingsScope scope;
  DRElementRectangle rect;
  DRLineInfo line;
  line.setWidth(Pt(2));
  rect.setLineInfo(line);
  rect.setFrame(CSRect{100000, 100000, 300000, 400000});
  // With a line of Pt(2), the unprinted bounds grow by Pt(2) on every side, so Pt(4) on width and
  // height.
  EXPECT_EQ(rect.bounds(false), (CSRect{100000 - Pt(2), 100000 - Pt(2), 300000 + Pt(4), 400000 + Pt(4)}));
  // A basic shape's line lies inside its frame when printed.
  EXPECT_EQ(rect.bounds(true), rect.frame());
  // The 300000 by 400000 frame has a diagonal of 500000. A square of that side about the centre
  // (250000, 300000) starts at x 0, y 50000.
  rect.setRotation(12700 * 10);
  // The square over the diagonal, 500,000 a side, centred.
  EXPECT_EQ(rect.bounds(true), (CSRect{0, 50000, 500000, 500000}));
  rect.setRotation(0);
  rect.setReflection(12700 * 50);
  rect.setReflectionOffset(1000);
  // The reflection here adds the frame's height again plus the 1000 offset: 400000 × 2 + 1000 =
  // 801000.
  EXPECT_EQ(rect.bounds(true), (CSRect{100000, 100000, 300000, 801000}));
  rect.setReflection(0);
  DRShadow shadow;
  rect.setShadow(shadow);
  // The shadow's share of the bounds is whatever DRShadow::adjustBounds adds to the frame.
  EXPECT_EQ(rect.bounds(true), shadow.adjustBounds(rect.frame()));
  // A zero-width line counts as one point.
  rect.setShadow(std::nullopt);
  rect.setLineInfo(DRLineInfo());
  EXPECT_EQ(rect.lineBoundsExpansion(false), Pt(1));
  // An element with no line style adds nothing.
  EXPECT_EQ(TestElement().lineBoundsExpansion(false), 0);
  // The scribble kind built this way expands by Pt(4) when printing.
  EXPECT_EQ(TestElement(kElementScribble, true).lineBoundsExpansion(true), Pt(4));
}

TEST(DRElement, ArrowheadsWidenTheBoundsOfALine) {
  SettingsScope scope;
  TestElement line(kElementLine, true);
  line.setFrame(PtRect(100, 100, 50, 0));
  const CSRect rect = PtRect(100, 99, 50, 2);
  // Without an arrow, the given rectangle comes back unchanged.
  EXPECT_EQ(line.unionRect(rect, nullptr, CSPoint{0, 0}, CSPoint{Pt(50), 0}, Pt(2)), rect);
  const std::optional<DRArrow> arrow = DRArrow::standardArrow(6);  // a closed head at the end
  ASSERT_TRUE(arrow);
  // The points are relative to the frame, so the head lies at (150, 100);
  // the bounds take in all it inks, its outline's stroke too.
  const QRectF head = arrow->inkBoundsFrom(QPointF(100, 100), QPointF(150, 100), 2);
  const CSRect widened = line.unionRect(rect, &*arrow, CSPoint{0, 0}, CSPoint{Pt(50), 0}, Pt(2));
  EXPECT_EQ(widened, UnionCSRect(rect, ConvertViewRect(head)));
  // The head reaches above the line's two-point band.
  EXPECT_LT(widened.y, rect.y);
  // Under construction the points are absolute.
  line.setUnderConstruction(true);
  const CSRect absolute = line.unionRect(rect, &*arrow, CSPoint{Pt(100), Pt(100)}, CSPoint{Pt(150), Pt(100)}, Pt(2));
  // Absolute points under construction give the same bounds as relative points otherwise.
  EXPECT_EQ(absolute, widened);
}

TEST(DRElement, BoundsInAnotherRectangleMoveWithIt) {
  SettingsScope scope;
  DRElementEllipse ellipse;
  ellipse.setFrame(PtRect(10, 10, 20, 20));
  const CSRect bounds = ellipse.bounds(false);
  // boundsIn shifts the bounds by the offset from the frame to the given rectangle: (110, 60) less
  // (10, 10) is 100 and 50 points.
  const CSRect moved = ellipse.boundsIn(QRectF(110, 60, 20, 20));
  EXPECT_EQ(moved, (CSRect{bounds.x + Pt(100), bounds.y + Pt(50), bounds.width, bounds.height}));
}

TEST(DRElement, GrabDotsAreActiveUnlessRotated) {
  SettingsScope scope;
  TestElement element;
  // There are eight dots. With any rotation, even 1, none is active.
  for (int32_t dot = 0; dot < 8; ++dot) EXPECT_TRUE(element.isGrabDotActive(dot));
  element.setRotation(1);
  for (int32_t dot = 0; dot < 8; ++dot) EXPECT_FALSE(element.isGrabDotActive(dot));
  std::array<QRectF, 8> rects;
  // getGrabDotRects fills all eight rects and returns the count. Dot 4, the bottom-right corner,
  // starts at (100, 50) and is 9 by 9.
  EXPECT_EQ(element.getGrabDotRects(rects, QRectF(0, 0, 100, 50)), 8);
  EXPECT_EQ(rects[4], QRectF(100, 50, 9, 9));
}

TEST(DRElement, TheDotOnALineEndNamesItsPlaceOnTheFrame) {
  SettingsScope scope;
  TestElement element;
  element.setFrame(CSRect{10, 20, 100, 50});
  // Each row gives a line end p and the other end o on the frame (10, 20, 100, 50). Dots are
  // numbered clockwise from the top-left corner at 0: top 1, top-right 2, right 3, bottom-right 4,
  // bottom 5, bottom-left 6, left 7.
  const struct {
    CSPoint p, o;
    int32_t dot;
  } rows[] = {
      {{50, 20}, {50, 70}, 1},  {{50, 70}, {50, 20}, 5},  {{10, 40}, {110, 40}, 7}, {{110, 40}, {10, 40}, 3},
      {{10, 20}, {110, 70}, 0}, {{110, 20}, {10, 70}, 2}, {{110, 70}, {10, 20}, 4}, {{10, 70}, {110, 20}, 6},
  };
  for (const auto& row : rows) EXPECT_EQ(element.grabDotForPoint(row.p, row.o), row.dot);
}

TEST(DRElement, TheRotatedOutlineTurnsClockwiseAboutTheCentre) {
  SettingsScope scope;
  TestElement element;
  element.setFrame(PtRect(0, 0, 100, 40));
  // 12700 × 90 turns the 100 by 40 frame a quarter turn about its centre (50, 20), giving a 40 by
  // 100 box that starts at (30, -30).
  element.setRotation(12700 * 90);
  const QRectF turned = element.rotatedFrameBezier().boundingRect();
  EXPECT_NEAR(turned.left(), 30, 1e-3);
  EXPECT_NEAR(turned.top(), -30, 1e-3);
  EXPECT_NEAR(turned.width(), 40, 1e-3);
  EXPECT_NEAR(turned.height(), 100, 1e-3);
  // The first corner (top-left) lands at the top right.
  EXPECT_NEAR(element.rotatedFrameBezier().elementAt(0).x, 70, 1e-3);
  EXPECT_NEAR(element.rotatedFrameBezier().elementAt(0).y, -30, 1e-3);
}

// A ten-point triangle whose frame is set from its points.
std::unique_ptr<DRElementPolygon> Triangle() {
  auto polygon = std::make_unique<DRElementPolygon>();
  polygon->setPoints({CSPoint{0, 10 * kMeasurePerPoint}, CSPoint{5 * kMeasurePerPoint, 0},
                      CSPoint{10 * kMeasurePerPoint, 10 * kMeasurePerPoint}});
  polygon->setFrameFromPoints();
  return polygon;
}

// Only kinds whose drawing writes nothing answer that several threads may
// draw them at once, and only in their plain state.
TEST(DRElement, OnlyPlainShapesAndLinesWithoutHeadsDrawConcurrently) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<DRElement>()> make;
    bool concurrent;
  };
  // A shared maker, so groups and variants start from a plain rectangle.
  const auto rectangle = [] { return std::make_unique<DRElementRectangle>(); };
  const Case cases[] = {
      {"rectangle", rectangle, true},
      {"rounded rectangle", [] { return std::make_unique<DRElementRoundRect>(); }, true},
      {"ellipse", [] { return std::make_unique<DRElementEllipse>(); }, true},
      {"arc", [] { return std::make_unique<DRElementArc>(); }, false},
      {"line without heads",
       [] {
         auto line = std::make_unique<DRElementLine>();
         // Clearing the arrow leaves a line with no heads.
         line->setArrow(std::nullopt);
         return line;
       },
       true},
      {"line with heads",
       [] {
         auto line = std::make_unique<DRElementLine>();
         line->setArrow(DRArrow());
         return line;
       },
       false},
      {"text", [] { return std::make_unique<DRElementText>(); }, true},
      {"triangle", [] { return Triangle(); }, true},
      {"triangle with text along its path",
       [] {
         auto made = Triangle();
         made->setText(QStringLiteral("along"));
         return made;
       },
       false},
      {"bent line with heads",
       [] {
         auto made = std::make_unique<DRElementBentLine>();
         made->setArrow(DRArrow());
         return made;
       },
       false},
      {"group of shapes",
       [&] {
         DRElementList members;
         members.push_back(rectangle());
         members.push_back(std::make_unique<DRElementEllipse>());
         return std::make_unique<DRElementGroup>(std::move(members));
       },
       true},
      {"group holding a text",
       [&] {
         DRElementList members;
         members.push_back(rectangle());
         members.push_back(std::make_unique<DRElementText>());
         return std::make_unique<DRElementGroup>(std::move(members));
       },
       true},
      {"group holding an arc",
       [&] {
         DRElementList members;
         members.push_back(rectangle());
         members.push_back(std::make_unique<DRElementArc>());
         return std::make_unique<DRElementGroup>(std::move(members));
       },
       false},
      {"turned",
       [&] {
         auto made = rectangle();
         made->setRotation(MeasureUnit(10 * kMeasurePerPoint));
         return made;
       },
       true},
      {"turned with a shadow",
       [&] {
         auto made = rectangle();
         made->setRotation(MeasureUnit(10 * kMeasurePerPoint));
         made->setShadow(DRShadow());
         return made;
       },
       false},
      {"shadowed",
       [&] {
         auto made = rectangle();
         made->setShadow(DRShadow());
         return made;
       },
       false},
      {"reflected",
       [&] {
         auto made = rectangle();
         made->setReflection(MeasureUnit(kMeasurePerPoint));
         return made;
       },
       false},
      {"with a gradient",
       [&] {
         auto made = rectangle();
         made->setGradient(CSBox<DRGradient>(DRGradient()));
         return made;
       },
       false},
      {"being resized",
       [&] {
         auto made = rectangle();
         made->setResizing(true);
         return made;
       },
       false},
      {"hit testing",
       [&] {
         auto made = rectangle();
         made->setHitTesting(true);
         return made;
       },
       false},
  };
  // Each row builds a fresh element, so no case sees another case's state.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.make()->drawsConcurrently(), row.concurrent);
  }
}

// ---- Bounds ----------------------------------------------------------------------------

// Every kind, in every way it draws, draws inside the bounds it gives,
// before it was first drawn and after: the canvas culls and repaints, and a
// paint shared among threads hands each element to the bands it reaches,
// by those bounds alone.
TEST(DRElement, EveryKindDrawsInsideItsBoundsBeforeAndAfterItIsFirstDrawn) {
  SettingsScope scope;
  FakeModelServices services;
  DRElementList elements;
  // Adds one element of every kind, laid out from (20, 20), and then a plain text box.
  AddEveryKind(elements, QPointF(20, 20), 150);
  elements.push_back(TextBox(PtRect(30, 700, 400, 40), QStringLiteral("Plain text"), DefaultUserFontOfSize(30)));
  for (const auto& element : elements) {
    SCOPED_TRACE(element->elementType());
    // Drawn on a 1700 by 1700 canvas, both before and after the element's first draw.
    EXPECT_TRUE(DrawsInsideItsBounds(*element, QSize(1700, 1700), 2));
  }
}
