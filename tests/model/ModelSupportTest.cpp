#include "model/ModelSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "model/FakeModelServices.h"
#include "platform/NotificationCenter.h"

namespace {

using KolorPosts = std::vector<std::pair<QString, Kolor>>;

// The colour registrations posted with the services' main window while
// one lives, in order.
class PostedKolors {
 public:
  explicit PostedKolors(const FakeModelServices& services) {
    m_token = NotificationCenter::defaultCenter().addObserver(
        this, QString(), services.mainWindow(), [this](const CSNotification& n) {
          if (n.name.startsWith("twdraw.register")) posts.emplace_back(n.name, KolorValue(n.userInfo.value("color")));
        });
  }
  ~PostedKolors() { NotificationCenter::defaultCenter().removeObserver(m_token); }
  PostedKolors(const PostedKolors&) = delete;
  PostedKolors& operator=(const PostedKolors&) = delete;

  // What is posted once the event loop is idle, taken from `posts`.
  KolorPosts flushed() {
    QCoreApplication::processEvents();
    NotificationQueue::defaultQueue().flush();
    return std::exchange(posts, {});
  }

  KolorPosts posts;

 private:
  NotificationCenter::Token m_token = 0;
};

}  // namespace

TEST(RotationFromControl, SlidersSnapNearMultiplesOf45) {
  struct Case {
    double degrees;
    MeasureUnit angle;
  } cases[] = {
      {47, 571500},   {52, 660400},  {-44, 4000500}, {39, 571500}, {38.9, 494030},
      {3, 0},         {360, 0},      {-360, 0},      {0.03, 0},    {0.025, 0},
      {12.34, 156845}, {-0.04, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RotationFromControl(c.degrees), c.angle) << c.degrees;
  EXPECT_EQ(RotationFromControl(std::nan("")), 0);
}

TEST(RotationFromControl, TypedAnglesWrapOnlyWhenNegative) {
  struct Case {
    MeasureUnit typed;
    MeasureUnit angle;
  } cases[] = {
      {4572000, 0},       {-4572000, 0},      {4572001, 4572000}, {5000000, 4999990},
      {-571500, 4000500}, {-9144000 - 635, 4572000 - 635},        {316, 0},
      {317, 635},         {952, 1270},        {kMixedMeasure, kMixedMeasure},
  };
  for (const Case& c : cases) EXPECT_EQ(RotationFromField(c.typed), c.angle) << c.typed;
}

TEST(AddGradientToList, MovesAnEqualEntryToTheFront) {
  DRGradient a, b, c;
  b.setLinearAngle(5);
  c.setRadial(true);
  QList<DRGradient> list;
  AddGradientToList(&list, a);
  AddGradientToList(&list, b);
  AddGradientToList(&list, c);
  EXPECT_EQ(list, (QList<DRGradient>{c, b, a}));
  AddGradientToList(&list, c);  // already first
  AddGradientToList(&list, a);
  EXPECT_EQ(list, (QList<DRGradient>{a, c, b}));
  AddGradientToList(nullptr, a);
}

TEST(RegisterKolor, OneCoalescedPostOfTheLastColourWhenIdle) {
  FakeModelServices services;
  PostedKolors registered(services);

  for (Kolor k : {0x640000FFu, 0x6400FF00u, 0x64FF0000u, 0x32FFFFFFu, 0x64123456u}) RegisterKolor(k, true);
  RegisterKolor(0x64ABCDEF, false);
  RegisterKolor(g_nilKolor, true);        // not a colour
  EXPECT_TRUE(registered.posts.empty());  // nothing before the loop is idle

  KolorPosts posts = registered.flushed();
  ASSERT_EQ(posts.size(), 2u);
  std::sort(posts.begin(), posts.end());
  EXPECT_EQ(posts[0], std::make_pair(QString("twdraw.registerAltColor"), Kolor(0x64ABCDEF)));
  EXPECT_EQ(posts[1], std::make_pair(QString("twdraw.registerColor"), Kolor(0x64123456)));

  g_suppressColorRegister = true;
  RegisterKolor(0x640000FF, true);
  g_suppressColorRegister = false;
  EXPECT_TRUE(registered.flushed().empty());
}

TEST(RegisterKolor, ASuppressionRegistersTheLastHeldColourOfEachKindWhenAsked) {
  FakeModelServices services;
  PostedKolors registered(services);
  const auto flushed = [&registered] { return registered.flushed(); };
  const QString fill = QStringLiteral("twdraw.registerColor"), alt = QStringLiteral("twdraw.registerAltColor");
  flushed();

  // A burst: the last valid colour of each kind, in the order their last
  // registrations came; an invalid one late in the burst changes nothing.
  {
    ColorRegisterSuppression burst;
    RegisterKolor(0x64FF0000, true);
    RegisterKolor(0x6400FF00, false);
    {
      // A nested hold (an undo snapshot inside the burst) keeps its own.
      ColorRegisterSuppression snapshot;
      RegisterKolor(0x64123456, true);
    }
    RegisterKolor(0x640000FF, false);
    RegisterKolor(g_nilKolor, true);
    EXPECT_TRUE(g_suppressColorRegister);
    burst.registerHeld();
    EXPECT_FALSE(g_suppressColorRegister);
    EXPECT_TRUE(registered.posts.empty());  // queued for when the loop is idle
  }
  EXPECT_FALSE(g_suppressColorRegister);
  EXPECT_EQ(flushed(), (KolorPosts{{fill, 0x64FF0000}, {alt, 0x640000FF}}));
  {
    ColorRegisterSuppression burst;
    RegisterKolor(0x6400FF00, false);
    RegisterKolor(0x64ABCDEF, true);
    burst.registerHeld();
  }
  EXPECT_EQ(flushed(), (KolorPosts{{alt, 0x6400FF00}, {fill, 0x64ABCDEF}}));

  // Held back and never asked for: nothing, as before; nor for a burst of
  // invalid colours only.
  {
    ColorRegisterSuppression held;
    RegisterKolor(0x64FF0000, true);
  }
  {
    ColorRegisterSuppression none;
    RegisterKolor(g_nilKolor, false);
    none.registerHeld();
  }
  EXPECT_TRUE(flushed().empty());

  // Registration is back once the burst ends.
  RegisterKolor(0x64FF0000, false);
  EXPECT_EQ(flushed(), (KolorPosts{{alt, 0x64FF0000}}));

  // A hold that spans events (a panel's) may end before one made after it:
  // the later one goes on holding what comes, and when it ends too,
  // registration is back.
  {
    auto spanning = std::make_unique<ColorRegisterSuppression>();
    RegisterKolor(0x64123456, true);
    auto later = std::make_unique<ColorRegisterSuppression>();
    spanning->registerHeld();
    spanning.reset();
    EXPECT_TRUE(g_suppressColorRegister);
    RegisterKolor(0x64FF0000, true);
    later->registerHeld();
    EXPECT_FALSE(g_suppressColorRegister);
    later.reset();
    EXPECT_FALSE(g_suppressColorRegister);
  }
  EXPECT_EQ(flushed(), (KolorPosts{{fill, 0x64FF0000}}));
  {
    ColorRegisterSuppression again;
    RegisterKolor(0x6400FF00, false);
    again.registerHeld();
  }
  EXPECT_EQ(flushed(), (KolorPosts{{alt, 0x6400FF00}}));
}

// Another thread (a copy read and drawn on the pool) chooses no colour:
// nothing it registers is posted, and its holds are its own, while the
// main thread registers as ever.
TEST(RegisterKolor, AnotherThreadRegistersNothingAndHoldsOnlyItsOwn) {
  FakeModelServices services;
  PostedKolors registered(services);
  std::latch holding(1), mainRegistered(1);
  std::thread other([&] {
    RegisterKolor(0x64FF0000, true);
    ColorRegisterSuppression hold;
    RegisterKolor(0x6400FF00, false);
    holding.count_down();
    mainRegistered.wait();
    hold.registerHeld();
    RegisterKolor(0x64123456, true);
  });
  holding.wait();
  EXPECT_FALSE(g_suppressColorRegister);
  RegisterKolor(0x640000FF, false);
  mainRegistered.count_down();
  other.join();
  EXPECT_EQ(registered.flushed(), (KolorPosts{{QStringLiteral("twdraw.registerAltColor"), 0x640000FF}}));
}

TEST(AddArrowToList, KeepsTwentyMostRecentFirst) {
  FakeModelServices services;
  QList<DRArrow>& list = services.recentArrows();
  std::vector<DRArrow> arrows;
  for (int i = 0; i < 21; ++i) {
    DRArrow arrow = *DRArrow::standardArrow(kArrowTypeOpen);
    arrow.setYControl(12700 + 127 * i);
    arrows.push_back(arrow);
  }
  for (int i = 0; i < 20; ++i) AddArrowToList(arrows[size_t(i)]);
  ASSERT_EQ(list.size(), 20);
  EXPECT_EQ(list.first(), arrows[19]);
  EXPECT_EQ(list.last(), arrows[0]);

  AddArrowToList(arrows[5]);  // an equal arrow moves to the front
  EXPECT_EQ(list.first(), arrows[5]);
  EXPECT_EQ(list.size(), 20);
  AddArrowToList(arrows[20]);  // the twenty-first drops the oldest
  EXPECT_EQ(list.size(), 20);
  EXPECT_EQ(list.first(), arrows[20]);
  EXPECT_FALSE(list.contains(arrows[0]));
  AddArrowToList(std::nullopt);
  EXPECT_EQ(list.first(), arrows[20]);
}
