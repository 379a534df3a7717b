#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/CSBox.h"

namespace {

// A value that counts its living copies, so that a test sees when the box
// frees what it stores.
struct Counted {
  static inline std::atomic<int> living{0};
  std::string text;
  explicit Counted(std::string value = {}) : text(std::move(value)) { ++living; }
  Counted(const Counted& other) : text(other.text) { ++living; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --living; }
  bool operator==(const Counted& other) const { return text == other.text; }
};

using Box = CSBox<Counted>;

}  // namespace

// Copies share one stored value; a change through mutate() reaches only the
// box it was made through, and the value dies with its last box.
TEST(CSBoxTest, CopiesShareUntilOneChanges) {
  const int before = Counted::living;
  {
    Box first(Counted("red"));
    Box second = first;
    Box third;
    third = second;
    EXPECT_TRUE(second.sharesWith(first));
    EXPECT_EQ(Counted::living - before, 1);

    second.mutate().text = "blue";
    EXPECT_FALSE(second.sharesWith(first));
    EXPECT_EQ(first->text, "red");
    EXPECT_EQ(third->text, "red");
    EXPECT_EQ(second->text, "blue");
    EXPECT_EQ(Counted::living - before, 2);

    // The only holder changes its value in place.
    const Counted* stored = &*second;
    second.mutate().text = "green";
    EXPECT_EQ(&*second, stored);

    first.reset();
    EXPECT_EQ(third->text, "red");
    third = std::nullopt;
    EXPECT_EQ(Counted::living - before, 1);
    Box moved = std::move(second);
    EXPECT_FALSE(second.has_value());
    EXPECT_EQ(moved->text, "green");
  }
  EXPECT_EQ(Counted::living, before);
}

// Equality and conversion as std::optional's: unset boxes are equal, a set
// one equals an equal value wherever it is stored.
TEST(CSBoxTest, ComparesAndConvertsAsAnOptional) {
  const Box empty;
  const Box red(Counted("red"));
  const Box otherRed(std::optional<Counted>(Counted("red")));
  const Box blue(Counted("blue"));
  const struct {
    const Box& a;
    const Box& b;
    bool equal;
  } cases[] = {{empty, empty, true}, {empty, red, false}, {red, otherRed, true}, {red, blue, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a == std::optional<Counted>(c.b), c.equal);
    EXPECT_EQ(std::optional<Counted>(c.a) != c.b, !c.equal);
  }
  EXPECT_TRUE(empty == std::nullopt);
  EXPECT_FALSE(red == std::nullopt);
  EXPECT_TRUE(red == Counted("red"));
  EXPECT_FALSE(empty == Counted(""));
  EXPECT_EQ(empty.value_or(Counted("none")).text, "none");
  EXPECT_EQ(red.value_or(Counted("none")).text, "red");
  EXPECT_THROW((void)empty.value(), std::bad_optional_access);
  const std::optional<Counted> back = blue;
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->text, "blue");
}

// Equal values passed one after another, or alternating among a few, end
// up stored once; an unequal one keeps its own.
TEST(CSBoxTest, InternedSharesEqualRecentValues) {
  const Box red = Box::Interned(Counted("intern-red"));
  const Box blue = Box::Interned(Counted("intern-blue"));
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(Box::Interned(Counted("intern-red")).sharesWith(red));
    EXPECT_TRUE(Box::Interned(Counted("intern-blue")).sharesWith(blue));
  }
  const Box green = Box::Interned(Counted("intern-green"));
  EXPECT_FALSE(green.sharesWith(red));
  EXPECT_EQ(green->text, "intern-green");
  EXPECT_FALSE(Box::Interned(Box()).has_value());
  // A change to an interned value is the changer's own.
  Box changed = Box::Interned(Counted("intern-red"));
  changed.mutate().text = "intern-pink";
  EXPECT_EQ(red->text, "intern-red");
  EXPECT_EQ(Box::Interned(Counted("intern-red"))->text, "intern-red");
}

// Threads copy, change and drop boxes that share one value: the count of
// holders stays exact (the thread sanitizer watches the rest).
TEST(CSBoxTest, SharedValueSurvivesCopiesOnManyThreads) {
  const int before = Counted::living;
  {
    const Box shared(Counted("shared"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&shared, t] {
        for (int i = 0; i < 2000; ++i) {
          Box copy = shared;
          if (i % 3 == 0) copy.mutate().text = std::to_string(t);
          Box again = copy;
          (void)(again == shared);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared->text, "shared");
    EXPECT_EQ(Counted::living - before, 1);
  }
  EXPECT_EQ(Counted::living, before);
}
