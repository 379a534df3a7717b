// Every kind of element, with and without a line, a fill, arrowheads and a
// shadow where the kind can carry them, saved in a package and reopened,
// and copied and pasted as clipboard records: each comes back with the
// same values, its members too.

#include <gtest/gtest.h>

#include <QImage>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "interchange/ClipboardRecords.h"
#include "model/DRArrow.h"
#include "model/DRDrawing.h"
#include "model/DRElementArc.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRegularPoly.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRPainting.h"
#include "model/DRShadow.h"
#include "model/ElementTestSupport.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeDocumentHost.h"
#include "model/FakeModelServices.h"

namespace {

// Opaque red: the top byte holds the opacity (0x64, 100 %) and the low byte red, so 0x64FF0000 in
// Decorate is an opaque blue line.
constexpr Kolor kRed = 0x640000FF;

// What an element is given, where its kind can carry it.
struct Decoration {
  // Joined to the kind's name to label failure messages.
  const char* name;
  // 0: the line style left out, 1: the default line, 2: a thick blue
  // line, 3: no line colour (the inspector's "no line").
  int line;
  // Closed kinds get kRed when this is set and the nil colour otherwise.
  bool fill;
  // Only straight and bent lines take the arrow, a closed arrow on the start.
  bool arrow;
  // A shadow with a 4-point blur; without it, any shadow is cleared.
  bool shadow;
};

// Every kind is built once in each of these eight decorations, so each property is seen both set
// and unset.
const Decoration kDecorations[] = {
    {"bare", 0, false, false, false},       {"default line", 1, false, false, false},
    {"thick line", 2, false, false, false}, {"clear line", 3, false, false, false},
    {"fill", 0, true, false, false},        {"arrow", 1, false, true, false},
    {"shadow", 0, false, false, true},      {"everything", 2, true, true, true},
};

// Applies only what the element's kind supports: line styles where canDrawLines allows, fills on
// closed elements and arrows on the two line kinds; shadows go on every kind.
void Decorate(DRElement& element, const Decoration& decoration) {
  if (element.canDrawLines()) {
    std::optional<DRLineInfo> line;
    // Style 0 leaves the optional empty, so the element has no line style at all; styles 1 to 3
    // start from the default style.
    if (decoration.line >= 1) line = DRLineInfo();
    if (decoration.line == 2) {
      line->setWidth(Pt(3));
      line->setKolorWithoutRegistering(0x64FF0000);
    }
    // Style 3 keeps a line style but gives it no colour, the form that LineState also uses for no
    // style.
    if (decoration.line == 3) line->setKolorWithoutRegistering(g_nilKolor);
    element.setLineInfo(line);
  }
  if (auto* closed = dynamic_cast<DRElementClosed*>(&element))
    closed->setFillKolor(decoration.fill ? kRed : g_nilKolor);
  std::optional<DRArrow> arrow;
  if (decoration.arrow) {
    arrow = DRArrow::standardArrow(kArrowTypeClosed);
    arrow->setOnStart(1);
  }
  // The arrow is set even when it is empty, so elements without one get an empty optional rather
  // than a leftover arrow.
  if (auto* line = dynamic_cast<DRElementLine*>(&element)) line->setArrow(arrow);
  if (auto* bent = dynamic_cast<DRElementBentLine*>(&element)) bent->setArrow(arrow);
  std::optional<DRShadow> shadow;
  if (decoration.shadow) {
    shadow = DRShadow();
    shadow->setBlur(Pt(4));
  }
  element.setShadow(shadow);
}

// Sets the frame and makes the original size equal to the frame's width and height.
template <typename T>
std::unique_ptr<T> Placed(std::unique_ptr<T> element, const CSRect& frame) {
  element->setFrame(frame);
  element->setOriginalSize(CSPoint{frame.width, frame.height});
  return element;
}

// One element of each kind, decorated; compound kinds hold decorated
// members.
using Maker = std::function<std::unique_ptr<DRElement>(const Decoration&)>;

template <typename T>
Maker Simple() {
  // Every simple kind is built on the same frame, PtRect(10, 10, 60, 40).
  return [](const Decoration& decoration) {
    auto element = Placed(std::make_unique<T>(), PtRect(10, 10, 60, 40));
    Decorate(*element, decoration);
    return std::unique_ptr<DRElement>(std::move(element));
  };
}

// A scribble or polygon through the points.
template <typename T>
Maker ThroughPoints(std::vector<CSPoint> points) {
  // The points are captured by value, so each call builds from the same list; setFrameFromPoints
  // runs after setPoints because the frame is derived from them.
  return [points](const Decoration& decoration) {
    auto element = std::make_unique<T>();
    element->setPoints(points);
    element->setFrameFromPoints();
    Decorate(*element, decoration);
    return std::unique_ptr<DRElement>(std::move(element));
  };
}

// The kinds are in a fixed order because the group maker reaches the line maker by its index.
const std::pair<const char*, Maker> kKinds[] = {
    {"rectangle", Simple<DRElementRectangle>()},
    {"ellipse", Simple<DRElementEllipse>()},
    {"round rectangle", Simple<DRElementRoundRect>()},
    {"regular polygon", Simple<DRElementRegularPoly>()},
    {"arc", Simple<DRElementArc>()},
    {"line",
     [](const Decoration& decoration) {
       auto line = std::make_unique<DRElementLine>();
       line->setFrame(PtRect(10, 70, 60, 30));
       line->setStartPoint(CSPoint{0, 0});
       // The end point equals the frame's width and height, so the points span the frame from its
       // corner.
       line->setEndPoint(CSPoint{Pt(60), Pt(30)});
       Decorate(*line, decoration);
       return std::unique_ptr<DRElement>(std::move(line));
     }},
    {"scribble", ThroughPoints<DRElementScribble>({{Pt(70), Pt(120)}, {Pt(90), Pt(150)}, {Pt(110), Pt(125)}})},
    {"polygon", ThroughPoints<DRElementPolygon>({{Pt(150), Pt(70)}, {Pt(190), Pt(80)}, {Pt(160), Pt(110)}})},
    {"bent line",
     [](const Decoration& decoration) {
       auto bent = std::make_unique<DRElementBentLine>();
       // setNewPointsForRect lays out the points for the rectangle and returns the frame to set.
       bent->setFrame(bent->setNewPointsForRect(PtRect(80, 10, 60, 40), CSPoint{Pt(80), Pt(10)}));
       Decorate(*bent, decoration);
       return std::unique_ptr<DRElement>(std::move(bent));
     }},
    {"text",
     [](const Decoration& decoration) {
       auto text = std::make_unique<DRElementText>();
       text->setFrame(PtRect(10, 160, 120, 20));
       text->setText(QStringLiteral("Some text"));
       Decorate(*text, decoration);
       return std::unique_ptr<DRElement>(std::move(text));
     }},
    {"bitmap",
     [](const Decoration& decoration) {
       // An 8 by 6 green image, placed in a frame of the same numbers.
       QImage image(8, 6, QImage::Format_ARGB32_Premultiplied);
       image.fill(Qt::green);
       auto bitmap = std::make_unique<DRElementBitmap>(
           DRPainting::paintingFromImage(CSImage::initWithCGImage(image, QSizeF(0, 0))));
       bitmap->setFrame(PtRect(150, 160, 8, 6));
       Decorate(*bitmap, decoration);
       return std::unique_ptr<DRElement>(std::move(bitmap));
     }},
    {"group",
     [](const Decoration& decoration) {
       DRElementList members;
       // A decorated rectangle and a decorated line, so the group's members carry each decoration
       // too.
       members.push_back(Simple<DRElementRectangle>()(decoration));
       // Index 5 is the line entry; moving entries in kKinds changes which kind the group holds.
       auto line = kKinds[5].second(decoration);
       members.push_back(std::move(line));
       auto group = std::make_unique<DRElementGroup>(std::move(members));
       Decorate(*group, decoration);
       return std::unique_ptr<DRElement>(std::move(group));
     }},
    {"multipath",
     [](const Decoration& decoration) {
       DRElementList members;
       // The members are placed on overlapping frames and decorated like the multipath itself.
       members.push_back(Placed(std::make_unique<DRElementEllipse>(), PtRect(80, 70, 30, 30)));
       members.push_back(Placed(std::make_unique<DRElementRectangle>(), PtRect(100, 80, 30, 30)));
       for (auto& member : members) Decorate(*member, decoration);
       auto multi = std::make_unique<DRElementMultipath>(std::move(members));
       Decorate(*multi, decoration);
       return std::unique_ptr<DRElement>(std::move(multi));
     }},
};

// The members of a group or multipath, or null for any other kind.
const DRElementList* MembersOf(const DRElement& element) {
  if (const auto* group = dynamic_cast<const DRElementGroup*>(&element)) return &group->subelements();
  if (const auto* multi = dynamic_cast<const DRElementMultipath*>(&element)) return &multi->subelements();
  return nullptr;
}

// The line style as it draws: no style at all is a style without a colour,
// the only way a record can hold it.
QVariant LineState(const DRElement& element) {
  // A present style is compared as it stands; an absent one becomes a style with the nil colour,
  // so both forms compare equal.
  if (element.lineInfo()) return QVariant::fromValue(*element.lineInfo());
  DRLineInfo none;
  none.setKolorWithoutRegistering(g_nilKolor);
  return QVariant::fromValue(none);
}

// Every property reached by name, the members' too. A multipath's members
// must come back exactly: they have no line style at all.
void ExpectSame(const DRElement& read, const DRElement& original, const std::string& where, bool exactLine = false) {
  ASSERT_EQ(read.elementType(), original.elementType()) << where;
  const QMetaObject* meta = original.gadgetMetaObject();
  ASSERT_EQ(read.gadgetMetaObject(), meta) << where;
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    // A bitmap's painting is its own object; its values are the element's.
    if (QLatin1String(property.name()) == QLatin1String("painting")) continue;
    // Outside multipath members, a missing line style and a colourless one count as the same.
    if (QLatin1String(property.name()) == QLatin1String("lineInfo") && !exactLine) {
      EXPECT_EQ(LineState(read), LineState(original)) << where;
      continue;
    }
    // Any other property must read back equal.
    EXPECT_EQ(property.readOnGadget(&read), property.readOnGadget(&original)) << where << ": " << property.name();
  }
  const DRElementList* readMembers = MembersOf(read);
  const DRElementList* members = MembersOf(original);
  // Both must be compound or neither, which stops the check before a null member list is read.
  ASSERT_EQ(readMembers == nullptr, members == nullptr) << where;
  if (!members) return;
  ASSERT_EQ(readMembers->size(), members->size()) << where;
  const bool multipath = original.elementType() == kElementMultipath;
  for (size_t i = 0; i < members->size(); ++i)
    ExpectSame(*(*readMembers)[i], *(*members)[i], where + " member " + std::to_string(i), multipath);
}

// Each test gets model services with autosave off and a fresh temporary folder, which is removed
// when the fixture is destroyed.
class ElementRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    services.autosavePreference = false;
  }

  FakeModelServices services;
  SettingsScope settings;
  QTemporaryDir folder;
};

}  // namespace

TEST_F(ElementRoundTrip, EveryKindComesBackThroughAPackageAndTheClipboard) {
  // One drawing of every kind in every decoration.
  auto drawing = std::make_unique<DRDrawing>();
  // The drawing is attached to fake canvas and document hosts before any element is added.
  FakeCanvasHost canvas{drawing.get()};
  FakeDocumentHost host{&canvas};
  drawing->setDocumentHost(&host);
  // The names run parallel to the elements, so index i labels the element at i in every check
  // below.
  std::vector<std::string> names;
  for (const auto& [kind, make] : kKinds) {
    for (const Decoration& decoration : kDecorations) {
      drawing->mutableElements().push_back(make(decoration));
      names.push_back(std::string(kind) + ", " + decoration.name);
    }
  }

  // Through a package.
  const QString package = folder.filePath(QStringLiteral("Kinds.TWdraw"));
  CSError error;
  // If saving fails, the error's reason is printed.
  ASSERT_TRUE(drawing->saveNative(package, false, &error)) << error.reason().toStdString();
  {
    auto reopened = std::make_unique<DRDrawing>();
    FakeCanvasHost readCanvas{reopened.get()};
    FakeDocumentHost readHost{&readCanvas};
    reopened->setDocumentHost(&readHost);
    ASSERT_TRUE(reopened->loadNativeFile(package));
    // The reopened drawing must hold exactly one element for each kind and decoration, in the
    // order they were saved.
    ASSERT_EQ(reopened->elements().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
      ExpectSame(*reopened->elements()[i], *drawing->elements()[i], "package: " + names[i]);
    // Detaching here keeps the reopened drawing from pointing at readHost, which is destroyed
    // before it because it was declared after it.
    reopened->setDocumentHost(nullptr);
  }

  // Through the clipboard's records.
  for (size_t i = 0; i < names.size(); ++i) {
    // Each element goes through a clipboard record and back on its own and is checked against the
    // element it came from.
    const std::unique_ptr<DRElement> pasted =
        ElementFromClipboardRecord(ClipboardRecordForElement(*drawing->elements()[i]), drawing.get());
    ASSERT_TRUE(pasted) << names[i];
    ExpectSame(*pasted, *drawing->elements()[i], "clipboard: " + names[i]);
  }
  // The drawing is detached before the hosts declared after it are destroyed.
  drawing->setDocumentHost(nullptr);
}
