/*
 * Tests the shared DRSettings instance against a QSettings INI file in a temporary folder. The
 * tests cover loading absent, zero, negative and unreadable values, what a save and a reload keep,
 * the arrow head toggles, applying a copied style, and the change signals. They also check which
 * settings new elements take on the main thread and on other threads. Each test loads from the
 * fixture's store before it relies on a value. Teardown clears the store and loads from it, so the
 * next test starts from the fallbacks.
 */
#include "model/DRSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

#include "model/DRElementLine.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRegularPoly.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementText.h"
#include "model/DRKeyTable.h"
#include "platform/NotificationCenter.h"

namespace {

// A settings store of its own in a temporary folder, so the tests neither
// read nor change the user's.
class DRSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The styles are stored as XML records, so the key table is installed before any load or save.
    CreateXmlDecoder();
    ASSERT_TRUE(m_dir.isValid());
    m_store = std::make_unique<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat);
  }
  void TearDown() override {
    // Leave the shared instance as a fresh launch would find it.
    m_store->clear();
    // Loading from the emptied store is what resets each value; the shared instance outlives every
    // fixture, so without this one test's changes would reach the next.
    settings().loadSettings(*m_store);
  }
  static DRSettings& settings() { return DRSettings::sharedInstance(); }

  // How often the signal fires while the fixture lives.
  template <typename Signal>
  std::shared_ptr<int> Count(Signal signal) {
    // The counter is shared with the lambda, so the test can read it through the returned pointer
    // and the lambda never refers to the fixture.
    auto count = std::make_shared<int>(0);
    // Kept so the destructor can disconnect them; the shared instance outlives the fixture, and
    // without this old counters would go on counting in later tests.
    m_connections.push_back(QObject::connect(&settings(), signal, [count] { ++*count; }));
    return count;
  }
  ~DRSettingsTest() override {
    for (const auto& connection : m_connections) QObject::disconnect(connection);
  }
  std::vector<QMetaObject::Connection> m_connections;

  // Removed with its settings file when the fixture ends.
  QTemporaryDir m_dir;
  std::unique_ptr<QSettings> m_store;
};

}  // namespace

TEST_F(DRSettingsTest, AbsentAndZeroValuesFallBack) {
  // An empty store gives every setting its fallback.
  settings().loadSettings(*m_store);
  EXPECT_EQ(settings().regularPolyVertexCount(), 6u);
  EXPECT_EQ(settings().cornerRadius(), 101600);
  EXPECT_EQ(settings().polygonTolerance(), 38100);
  EXPECT_EQ(settings().brushSizeExponent(), 2u);
  EXPECT_DOUBLE_EQ(settings().checkerboardExponent(), 2.0);
  EXPECT_DOUBLE_EQ(settings().blurStrength(), 1.0);
  EXPECT_TRUE(settings().shrinkSelection());
  EXPECT_TRUE(settings().blendPixels());
  EXPECT_EQ(settings().fillKolor(), g_nilKolor);
  EXPECT_EQ(settings().swapKolor(), g_blackKolor);
  EXPECT_FALSE(settings().arrow().has_value());
  EXPECT_EQ(settings().lineInfo(), DRLineInfo());

  // A stored 0 falls back for the shape settings only.
  m_store->setValue("twdraw.vertexCount", 0);
  m_store->setValue("twdraw.cornerRadius", 0);
  // A stored brush size of 0 is kept as 0, unlike the vertex count and the corner radius.
  m_store->setValue("twdraw.brushSize", 0);
  // false is read as stored, not replaced by the fallback true.
  m_store->setValue("twdraw.shrinkSelection", false);
  // Colours are stored as the string NewKolorString makes and are read back as the same Kolor.
  m_store->setValue("twdraw.fillKolor", NewKolorString(0x64FF0000));
  settings().loadSettings(*m_store);
  EXPECT_EQ(settings().regularPolyVertexCount(), 6u);
  EXPECT_EQ(settings().cornerRadius(), 101600);
  EXPECT_EQ(settings().brushSizeExponent(), 0u);
  EXPECT_FALSE(settings().shrinkSelection());
  EXPECT_EQ(settings().fillKolor(), Kolor(0x64FF0000));
}

TEST_F(DRSettingsTest, AVertexCountBelowOneFallsBackLikeAStoredZero) {
  // A plain int, a 64-bit value below the 32-bit range and a numeric string are all below one.
  for (const QVariant& stored : {QVariant(-1), QVariant(qlonglong(-9000000000)), QVariant(QStringLiteral("-3"))}) {
    m_store->setValue("twdraw.vertexCount", stored);
    settings().loadSettings(*m_store);
    EXPECT_EQ(settings().regularPolyVertexCount(), 6u) << stored.toString().toStdString();
  }
  // 1 is the smallest count kept as stored, and 12 shows that larger counts are kept too.
  m_store->setValue("twdraw.vertexCount", 1);
  settings().loadSettings(*m_store);
  EXPECT_EQ(settings().regularPolyVertexCount(), 1u);
  m_store->setValue("twdraw.vertexCount", 12);
  settings().loadSettings(*m_store);
  EXPECT_EQ(settings().regularPolyVertexCount(), 12u);
}

TEST_F(DRSettingsTest, OnlyWidthAndColourOfTheLineStyleCarryOver) {
  DRLineInfo line;
  line.setWidth(25400);
  line.setKolorWithoutRegistering(0x640000FF);
  line.setCapStyle(kLineCapRound);
  line.setLineStyle(kLineStyleDash);
  line.setPhase(1270);
  settings().setLineInfo(line);
  settings().saveSettings(*m_store);
  // The saved record still holds every field, the round cap included; only the load drops fields.
  EXPECT_TRUE(m_store->value("twdraw.line").toString().contains("<cap>round</cap>"));

  // On reading, cap, dash style and phase go back to butt, solid and 0, while width and colour
  // survive.
  settings().loadSettings(*m_store);
  EXPECT_EQ(settings().lineInfo().width(), 25400);
  EXPECT_EQ(settings().lineInfo().kolor(), Kolor(0x640000FF));
  EXPECT_EQ(settings().lineInfo().capStyle(), kLineCapButt);
  EXPECT_EQ(settings().lineInfo().lineStyle(), kLineStyleSolid);
  EXPECT_EQ(settings().lineInfo().phase(), 0);
}

TEST_F(DRSettingsTest, RecordsAndValuesRoundTrip) {
  settings().loadSettings(*m_store);
  DRTextInfo text;
  text.setTextKolor(0x64123456);
  text.setAlignment(kTextAlignCenter);
  settings().setTextInfo(text);
  settings().setArrowOnEnd(true);
  settings().setFillArrow(true);
  settings().setSwapKolor(0x32FFFFFF);
  settings().setBlurStrength(0.5);
  settings().setPixelSelector(2);
  settings().saveSettings(*m_store);
  // The arrow that setArrowOnEnd and setFillArrow built, kept to compare with the loaded one.
  const auto arrow = settings().arrow();

  // Cleared before loading, so the checks can pass only from what the store held.
  settings().setTextInfo(DRTextInfo());
  settings().setArrow(std::nullopt);
  settings().loadSettings(*m_store);
  EXPECT_EQ(settings().textInfo().textKolor(), Kolor(0x64123456));
  EXPECT_EQ(settings().textInfo().alignment(), kTextAlignCenter);
  ASSERT_TRUE(settings().arrow().has_value());
  EXPECT_EQ(*settings().arrow(), *arrow);
  EXPECT_EQ(settings().swapKolor(), Kolor(0x32FFFFFF));
  EXPECT_DOUBLE_EQ(settings().blurStrength(), 0.5);
  EXPECT_EQ(settings().pixelSelector(), 2);

  // Unreadable records give the default styles.
  m_store->setValue("twdraw.line", "<?xml version=\"1.0\"?><lineinfo><width>12");
  // A number in place of a string, truncated XML and text that is not XML each count as
  // unreadable.
  m_store->setValue("twdraw.text", 42);
  m_store->setValue("twdraw.arrow", "not xml");
  settings().loadSettings(*m_store);
  EXPECT_EQ(settings().lineInfo(), DRLineInfo());
  EXPECT_EQ(settings().textInfo(), DRTextInfo());
  EXPECT_FALSE(settings().arrow().has_value());
}

TEST_F(DRSettingsTest, ArrowToggles) {
  settings().loadSettings(*m_store);
  // Counts every arrowChanged emission until the fixture ends.
  const auto arrowChanged = Count(&DRSettings::arrowChanged);

  // Filling with no head on switches the end head on.
  settings().setFillArrow(true);
  ASSERT_TRUE(settings().arrow().has_value());
  EXPECT_TRUE(settings().arrowOnEnd());
  EXPECT_FALSE(settings().arrowOnStart());
  EXPECT_EQ(settings().arrow()->type(), kArrowTypeOpen);
  EXPECT_FALSE(settings().fillArrow());  // an open head cannot be filled

  // With both heads on, turning the end head off keeps the arrow for the start head.
  settings().setArrowOnStart(true);
  EXPECT_TRUE(settings().arrowOnStart());
  settings().setArrowOnEnd(false);
  EXPECT_TRUE(settings().arrow().has_value());
  // The last head off removes the arrow, and the next save its key.
  settings().setArrowOnStart(false);
  EXPECT_FALSE(settings().arrow().has_value());
  // Fill, start on, end off and start off give at least four emissions; GE allows a setter to emit
  // more than once.
  EXPECT_GE(*arrowChanged, 4);

  // Written straight into the store, so the save has to remove a key that exists and not just skip
  // writing one.
  m_store->setValue("twdraw.arrow", "stale");
  settings().saveSettings(*m_store);
  EXPECT_FALSE(m_store->contains("twdraw.arrow"));
}

TEST_F(DRSettingsTest, CopiedStyleBecomesCurrentAndRedrawsTheInfoBar) {
  settings().loadSettings(*m_store);
  int posts = 0;
  // The observer counts info-bar posts. It is removed right after setCopiedStyle, so only posts
  // from that call are counted.
  const auto token = NotificationCenter::defaultCenter().addObserver(
      this, "twdraw.infoBar", nullptr, [&](const CSNotification&) { ++posts; });
  DRCopiedStyle style;
  style.fillKolor = 0x6400FF00;
  style.lineInfo.setWidth(12700);
  style.arrow = DRArrow::standardArrow(kArrowTypeClosed);
  style.shadow = DRShadow();
  settings().setCopiedStyle(style);
  NotificationCenter::defaultCenter().removeObserver(token);

  // One post, though several fields change at once.
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(settings().haveCopiedStyle());
  EXPECT_EQ(settings().fillKolor(), Kolor(0x6400FF00));
  EXPECT_EQ(settings().lineInfo().width(), 12700);
  EXPECT_EQ(settings().arrow(), style.arrow);
  // The shadow is checked on the kept copied style, not on a current setting.
  EXPECT_EQ(settings().copiedStyle().shadow, style.shadow);
}

TEST_F(DRSettingsTest, FontAndPixelSelectorChangesAreAnnounced) {
  settings().loadSettings(*m_store);
  const auto fontChanged = Count(&DRSettings::textInfoFontChanged);
  const auto selectorChanged = Count(&DRSettings::pixelSelectorChanged);

  settings().textInfo().setBold(1);  // changes the font in place
  EXPECT_EQ(*fontChanged, 1);
  QFont font("DejaVu Serif", 30);
  settings().textInfo().setFont(font);
  EXPECT_EQ(*fontChanged, 2);
  DRTextInfo other;
  other.setFont(QFont("DejaVu Sans Mono", 9));
  // Replacing the whole text style also counts as a font change.
  settings().setTextInfo(other);
  EXPECT_EQ(*fontChanged, 3);
  settings().textInfo().setItalic(1);  // the hook survives replacing the style
  EXPECT_EQ(*fontChanged, 4);

  // Setting the same selector twice emits once, so the signal fires only on a real change.
  settings().setPixelSelector(1);
  settings().setPixelSelector(1);
  EXPECT_EQ(*selectorChanged, 1);
}

// The windows change the shared settings on the main thread at any time:
// an element made on another thread (read from a copy, to be drawn there)
// takes the built-in settings, one made on the main thread the shared.
TEST_F(DRSettingsTest, ElementsMadeOffTheMainThreadTakeTheBuiltInSettings) {
  // Registered before any element is built below.
  RegisterElementClasses();
  settings().loadSettings(*m_store);
  // Taken holds every setting a new element reads at construction; the defaulted == compares them
  // field by field.
  struct Taken {
    Kolor fill = 0;
    DRLineInfo line;
    bool constrained = false;
    bool fromCenter = false;
    std::optional<DRArrow> arrow;
    uint64_t vertices = 0;
    MeasureUnit radius = 0;
    DRTextInfo text;
    bool operator==(const Taken&) const = default;
  };
  // Builds one element of each kind on the calling thread and reads back what each took.
  const auto take = [] {
    Taken taken;
    const DRElementRectangle rect;
    taken.fill = rect.fillKolor();
    taken.line = rect.lineStyle();
    taken.constrained = rect.isConstrained();
    taken.fromCenter = rect.resizeFromCenter();
    taken.arrow = DRElementLine().arrow();
    taken.vertices = DRElementRegularPoly().vertexCount();
    taken.radius = DRElementRoundRect().cornerRadius();
    taken.text = DRElementText().textInfo();
    return taken;
  };
  // Runs take on a new thread and joins it, so the result is read only after that thread has
  // finished.
  const auto takeOffTheMainThread = [&take] {
    Taken taken;
    std::thread([&] { taken = take(); }).join();
    return taken;
  };
  // Taken right after loading an empty store, so these are the fallback values.
  const Taken builtIn = take();
  // With the shared settings at their fallbacks, the main thread and another thread agree.
  EXPECT_EQ(takeOffTheMainThread(), builtIn);

  // Each setting an element reads is moved away from its fallback.
  settings().setFillKolor(MakeKolor(200, 0, 0));
  DRLineInfo line;
  line.setWidth(5 * kMeasurePerPoint);
  line.setKolorWithoutRegistering(MakeKolor(0, 0, 200));
  settings().setLineInfo(line);
  settings().setConstrain(true);
  settings().setDrawFromCenter(true);
  settings().setArrowOnEnd(true);
  settings().setRegularPolyVertexCount(9);
  settings().setCornerRadius(20 * kMeasurePerPoint);
  DRTextInfo text;
  text.setFont(QFont("DejaVu Serif", 30));
  text.setTextKolor(MakeKolor(0, 150, 0));
  settings().setTextInfo(text);

  const Taken shared = take();
  EXPECT_EQ(shared.fill, MakeKolor(200, 0, 0));
  EXPECT_EQ(shared.line, line);
  EXPECT_TRUE(shared.constrained);
  EXPECT_TRUE(shared.fromCenter);
  EXPECT_TRUE(shared.arrow.has_value());
  EXPECT_EQ(shared.vertices, 9u);
  EXPECT_EQ(shared.radius, 20 * kMeasurePerPoint);
  EXPECT_EQ(shared.text, text);
  // After the changes, another thread still gets the values taken before them.
  EXPECT_EQ(takeOffTheMainThread(), builtIn);
}
