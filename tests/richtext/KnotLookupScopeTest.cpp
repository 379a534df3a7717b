#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "richtext/CorvaneDoc.h"
#include "richtext/KnotLookupScope.h"
#include "richtext/Knots.h"
#include "richtext/RichTextBuilder.h"
#include "support/DynamicArrays.h"

namespace {

struct Mark {
  uint32_t type, role;
};

// Random knot arrays: knots nested inside the parts of others, mostly well
// formed, then spoilt here and there (a role or type changed, a mark lost or
// doubled), with the chapter, table and row types among them and now and
// then a knot of more middle marks than a knot may have.
class RandomKnots {
 public:
  explicit RandomKnots(uint32_t seed) : m_random(seed) {}

  std::vector<Mark> make() {
    std::vector<Mark> marks;
    while (marks.size() < 40 + below(200)) knot(&marks, 0);
    for (uint32_t spoil = below(4); spoil > 0 && !marks.empty(); --spoil) {
      const size_t at = below(uint32_t(marks.size()));
      switch (below(4)) {
        case 0:
          marks[at].role = below(4);
          break;
        case 1:
          marks[at].type = 1 + below(kKnotTypeCount - 1);
          break;
        case 2:
          marks.erase(marks.begin() + long(at));
          break;
        default:
          marks.insert(marks.begin() + long(at), marks[at]);
          break;
      }
    }
    return marks;
  }

 private:
  uint32_t below(uint32_t n) { return uint32_t(m_random() % n); }

  void knot(std::vector<Mark>* marks, int depth) {
    static constexpr uint32_t kSingles[] = {kKnotAutonum, kKnotCheckbox, kKnotDivider, kKnotPicture, kKnotVariable};
    static constexpr uint32_t kRanged[] = {kKnotBookmark, kKnotChapter,   kKnotLink,         kKnotList,
                                           kKnotNote,     kKnotShorthand, kKnotTable,        kKnotRow,
                                           kKnotTag,      kKnotContents,  kKnotContentsEntry};
    if (depth > 4 || below(3) == 0) {
      marks->push_back({kSingles[below(5)], kKinkSingle});
      return;
    }
    const uint32_t type = kRanged[below(11)];
    const uint32_t middles = below(20) == 0 ? 97 + below(4) : below(4);
    marks->push_back({type, kKinkBegin});
    for (uint32_t part = 0; part <= middles; ++part) {
      for (uint32_t inner = below(3); inner > 0 && part < 5; --inner) knot(marks, depth + 1);
      marks->push_back({type, part == middles ? uint32_t(kKinkEnd) : uint32_t(kKinkMiddle)});
    }
  }

  std::mt19937 m_random;
};

bool SameFormat(const KnotFormat& a, const KnotFormat& b) {
  return a.doc == b.doc && a.start == b.start && a.limit == b.limit &&
         std::memcmp(&a.entry, &b.entry, sizeof a.entry) == 0 && a.index == b.index && a.knotClass == b.knotClass &&
         a.kinkCount == b.kinkCount && a.kinkIndex == b.kinkIndex && std::memcmp(a.kinks, b.kinks, sizeof a.kinks) == 0;
}

// Lays the marks after the first chapter knot, one or two cps apart (a
// few sharing a cp), and compares the indexed answers with the walk's at
// every cp, without a filter and with the type found and another.
void ExpectSameAnswers(const std::vector<Mark>& marks, uint32_t seed) {
  RichTextBuilder builder;
  CorvaneDoc* doc = builder.doc();
  builder.text(QString(int(marks.size()) * 2 + 4, u'x'));
  std::mt19937 random(seed);
  uint32_t cp = RichTextBuilder::kBodyStart;
  for (const Mark& mark : marks) {
    KnotEntry entry;
    entry.type = mark.type;
    entry.role = mark.role;
    entry.word1 = cp;
    ASSERT_TRUE(InsertInDynamicCPArray(doc->knots, SizeOfDynamicCPArray(doc->knots), cp, &entry));
    cp += random() % 16 == 0 ? 0 : 1 + random() % 2;
  }

  std::vector<KnotFormat> walked;
  for (uint32_t at = 0; at <= doc->cpLimit; ++at)
    for (uint32_t filter : {0u, uint32_t(kKnotLink), uint32_t(kKnotTable)}) {
      walked.emplace_back();
      FetchKnot(doc, at, &walked.back(), filter);
    }
  size_t i = 0, found = 0;
  const KnotLookupScope scope(doc);
  for (uint32_t at = 0; at <= doc->cpLimit; ++at)
    for (uint32_t filter : {0u, uint32_t(kKnotLink), uint32_t(kKnotTable)}) {
      KnotFormat indexed;
      FetchKnot(doc, at, &indexed, filter);
      found += indexed.index != kNoCpValue;
      ASSERT_TRUE(SameFormat(indexed, walked[i]))
          << "seed " << seed << " cp " << at << " filter " << filter << ": start " << indexed.start << " vs "
          << walked[i].start << ", kinks " << indexed.kinkCount << " vs " << walked[i].kinkCount;
      ++i;
    }
  EXPECT_GT(found, 0u) << "seed " << seed;
}

TEST(KnotLookupScopeTest, AnswersAsTheWalkDoesOnRandomKnots) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    ExpectSameAnswers(RandomKnots(seed).make(), seed);
    if (HasFatalFailure()) return;
  }
}

TEST(KnotLookupScopeTest, EdgeShapes) {
  const std::vector<std::vector<Mark>> shapes = {
      {},
      {{kKnotLink, kKinkEnd}, {kKnotLink, kKinkBegin}},  // an end before any begin, a begin never closed
      {{kKnotLink, kKinkBegin}, {kKnotNote, kKinkMiddle}, {kKnotLink, kKinkEnd}},  // a middle of another type
      {{kKnotList, kKinkBegin}, {kKnotLink, kKinkBegin}, {kKnotList, kKinkEnd}},   // crossing knots
      {{kKnotChapter, kKinkBegin}, {kKnotChapter, kKinkEnd}, {kKnotPicture, kKinkSingle}},
      {{kKnotList, kKinkBegin}, {kKnotChapter, kKinkBegin}, {kKnotChapter, kKinkEnd}, {kKnotList, kKinkEnd}},
  };
  uint32_t seed = 1000;
  for (const std::vector<Mark>& shape : shapes) {
    ExpectSameAnswers(shape, ++seed);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // The kink cap: 98 middle marks are the most a knot may have.
  for (uint32_t middles : {97u, 98u, 99u, 100u}) {
    std::vector<Mark> marks{{kKnotRow, kKinkBegin}};
    marks.insert(marks.end(), middles, Mark{kKnotRow, kKinkMiddle});
    marks.push_back({kKnotRow, kKinkEnd});
    ExpectSameAnswers(marks, ++seed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(KnotLookupScopeTest, ServesOnlyItsDocumentAndEndsWithItsScope) {
  RichTextBuilder one, two;
  one.text(QString(20, u'x')).knotMarks(kKnotLink, {16, 18, 20});
  two.text(QString(20, u'x')).knotMarks(kKnotLink, {15, 17, 19});
  KnotFormat knot;
  {
    const KnotLookupScope scope(one.doc());
    const KnotLookupScope again(one.doc());  // nested: the outer one serves
    FetchKnot(two.doc(), 16, &knot, 0);
    EXPECT_EQ(knot.start, 15u);
    FetchKnot(one.doc(), 17, &knot, 0);
    EXPECT_EQ(knot.start, 16u);
    EXPECT_EQ(knot.kinkIndex, 0u);
    EXPECT_TRUE(FetchKnotFromLookup(one.doc(), 19, &knot, 0));
    EXPECT_EQ(knot.kinkIndex, 1u);
    EXPECT_FALSE(FetchKnotFromLookup(two.doc(), 16, &knot, 0));
  }
  EXPECT_FALSE(FetchKnotFromLookup(one.doc(), 17, &knot, 0));
  FetchKnot(one.doc(), 19, &knot, 0);
  EXPECT_EQ(knot.limit, 21u);
}

}  // namespace
