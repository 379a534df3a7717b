/*
 * Checks CSArrayString, which pairs each fixed-size client entry with a string it copies and owns,
 * and the plain functions that wrap it. The tests cover sorted insertion and lookup that ignore
 * case, and nil strings that lookups skip and sorting puts first. They check indexes that append,
 * clamp or are refused, deep copies, sorting by comparator, and base operations that do nothing so
 * strings stay with their entries. Strings renders nil strings as "<nil>" so their places can be
 * compared.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "support/CSArrayString.h"
#include "support/DynamicArrays.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Set only under AddressSanitizer, whose leak-check call the last test needs; without it that test
// skips.
#define ARRAY_TEST_LEAK_CHECKER 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace {

QStringList Strings(const CSArrayString& array) {
  QStringList out;
  for (uint64_t i = 0; i < array.count(); ++i) {
    const QString s = array.stringAtIndex(i);
    out << (s.isNull() ? QStringLiteral("<nil>") : s);
  }
  return out;
}

}  // namespace

TEST(CSArrayString, SortedInsertionAndLookups) {
  auto array = CSArrayString::create(sizeof(int32_t));
  ASSERT_NE(array, nullptr);
  int32_t tag = 1;
  for (const char* name : {"beta", "Alpha", "gamma"}) {
    EXPECT_TRUE(array->insertEntry(&tag, QString::fromLatin1(name)));
    ++tag;
  }
  EXPECT_EQ(Strings(*array), (QStringList{"Alpha", "beta", "gamma"}));
  uint64_t index = 9;
  // A miss in a sorted search still reports where the string would be inserted: "delta" falls
  // between "beta" and "gamma", at 2.
  EXPECT_TRUE(array->findString("ALPHA", true, &index));
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(array->findString("delta", true, &index));
  EXPECT_EQ(index, 2u);

  EXPECT_TRUE(array->insertEntry(&tag, QStringLiteral("ALPHA")));
  // An equal string goes before the one present.
  EXPECT_EQ(Strings(*array), (QStringList{"ALPHA", "Alpha", "beta", "gamma"}));

  // With "ALPHA" and "Alpha" equal ignoring case the sorted search lands on 1. A sorted miss gives
  // the insertion point, 0 for "aaa" and the count 4 for "zeta"; an unsorted miss gives the count;
  // the empty string gives kCSNotFound either way.
  struct Row {
    const char* sought;
    bool sorted;
    bool found;
    uint64_t index;
  } rows[] = {
      {"alpha", true, true, 1},   {"GAMMA", true, true, 3},       {"delta", true, false, 3},
      {"aaa", true, false, 0},    {"zeta", true, false, 4},       {"BETA", false, true, 2},
      {"delta", false, false, 4}, {"", true, false, kCSNotFound}, {"", false, false, kCSNotFound},
  };
  for (const Row& row : rows) {
    uint64_t index = 12345;
    const bool found = array->findString(QString::fromLatin1(row.sought), row.sorted, &index);
    EXPECT_EQ(found, row.found) << row.sought << " sorted " << row.sorted;
    EXPECT_EQ(index, row.index) << row.sought << " sorted " << row.sorted;
  }
  EXPECT_TRUE(array->findString("beta", true, nullptr));

  uint32_t shortIndex = 0;
  // The plain lookup takes the sorted flag last and a 32-bit index, which a null string leaves at
  // 0xFFFFFFFF.
  EXPECT_FALSE(FindInDynamicStringArray(array.get(), QString(), &shortIndex, true));
  EXPECT_EQ(shortIndex, 0xFFFFFFFFu);
  EXPECT_TRUE(FindInDynamicStringArray(array.get(), "Gamma", &shortIndex, false));
  EXPECT_EQ(shortIndex, 3u);

  // The empty string has no sorted place: refused, nothing added.
  EXPECT_FALSE(array->insertEntry(&tag, QString("")));
  EXPECT_EQ(array->count(), 4u);
}

TEST(CSArrayString, NilStringsAreSkippedAndSortFirst) {
  auto array = CSArrayString::create(0);
  array->addEntry(nullptr, "b");
  array->addEntry(nullptr);  // no string
  array->addEntry(nullptr, "a");
  uint64_t index = 0;
  // The unsorted search passes the nil second entry and matches "a" at 2 ignoring case; sorting
  // with no comparator then puts the nil entry first.
  EXPECT_TRUE(array->findString("A", false, &index));
  EXPECT_EQ(index, 2u);
  array->sortStringEntriesWithContext(0, nullptr);
  EXPECT_EQ(Strings(*array), (QStringList{"<nil>", "a", "b"}));
}

TEST(CSArrayString, ReplaceDeleteAndOutOfRange) {
  auto array = CSArrayString::create(sizeof(int32_t));
  int32_t one = 1, two = 2, three = 3;
  array->addEntry(&one, "one");
  array->addEntry(&two, "two");

  EXPECT_TRUE(array->replaceEntry(&three, "three", 2));  // at the count: appends
  EXPECT_FALSE(array->replaceEntry(&three, "four", 4));  // past it: refused
  EXPECT_TRUE(array->replaceEntry(nullptr, "TWO", 1));   // keeps the entry
  EXPECT_EQ(*static_cast<int32_t*>(array->entryAtIndex(1)), 2);
  EXPECT_TRUE(array->replaceEntry(nullptr, QString(), 0));  // no string: removes the slot
  EXPECT_FALSE(array->replaceEntry(nullptr, QString(), 7));
  // Removing slot 0 leaves "TWO" and "three", so index 2 is now the count.
  EXPECT_EQ(Strings(*array), (QStringList{"TWO", "three"}));

  int32_t out = 99;
  // At the count there is no entry: the string comes back null and the out bytes are zeroed.
  EXPECT_TRUE(array->stringAndEntry(&out, 2).isNull());
  EXPECT_EQ(out, 0);
  EXPECT_EQ(array->stringAndEntry(&out, 1), "three");
  EXPECT_EQ(out, 3);
  EXPECT_EQ(*static_cast<int32_t*>(array->entryAtIndex(9)), 3);  // clamped to the last

  array->replaceEntryAtIndex(0, &three);
  array->replaceEntryAtIndex(5, &three);  // ignored
  EXPECT_EQ(FetchDynamicStringArrayEntry(array.get(), 0, &out), "TWO");
  EXPECT_EQ(out, 3);

  array->deleteEntryAtIndex(5);  // ignored
  array->deleteEntryAtIndex(0);
  EXPECT_EQ(Strings(*array), (QStringList{"three"}));
  array->deleteAllEntries();
  EXPECT_EQ(array->count(), 0u);
}

TEST(CSArrayString, StringsAreCopiedAndOwned) {
  auto array = CSArrayString::create(2);
  QString name = QStringLiteral("abc");
  array->addEntry(nullptr, name);
  name.append(QLatin1Char('x'));
  name[0] = QLatin1Char('z');
  EXPECT_EQ(array->stringAtIndex(0), "abc");

  // copy() duplicates strings and the entry length, so the later change to the source does not
  // reach it; CopyDynamicStringArray, taken after the change, sees "changed" and is freed with
  // FreeDynamicStringArray.
  auto copy = array->copy();
  auto* copied = static_cast<CSArrayString*>(copy.get());
  array->replaceEntry(nullptr, "changed", 0);
  EXPECT_EQ(copied->stringAtIndex(0), "abc");
  EXPECT_EQ(copied->entryLength(), 2u);

  CSArrayString* stub = CopyDynamicStringArray(array.get());
  EXPECT_EQ(stub->stringAtIndex(0), "changed");
  FreeDynamicStringArray(stub);
}

TEST(CSArrayString, ClientSizeZeroGivesNullEntries) {
  auto array = CSArrayString::create(0);
  array->addEntry(nullptr, "x");
  array->addEntry(nullptr, "y");
  EXPECT_EQ(array->entryLength(), 0u);
  EXPECT_EQ(array->entryAtIndex(0), nullptr);
  int calls = 0;
  // With a client size of 0 each entry is null; setting stop in the first call ends the walk after
  // one call.
  array->enumerateEntriesAndStringsUsingBlock([&](const QString& s, void* entry, uint64_t index, bool* stop) {
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(s, index == 0 ? "x" : "y");
    ++calls;
    *stop = true;
  });
  EXPECT_EQ(calls, 1);
  // A client size of 3 is refused, while 0, 2, 4, 6, 8 and 28 are accepted in this file.
  EXPECT_EQ(CSArrayString::create(3), nullptr);
}

TEST(CSArrayString, SortingWithABlockAndThePlainFunction) {
  auto array = CSArrayString::create(sizeof(int32_t));
  const std::vector<std::pair<const char*, int32_t>> rows = {{"d", 4}, {"B", 2}, {"c", 3}, {"a", 1}, {"E", 5}};
  for (const auto& [name, value] : rows) AppendToDynamicStringArray(array.get(), name, &value);

  // By the client value, descending.
  array->sortStringEntriesWithContext(
      5, [](const QString&, const void* a, const QString&, const void* b, int64_t context) {
        EXPECT_EQ(context, 5);
        return *static_cast<const int32_t*>(a) < *static_cast<const int32_t*>(b) ? 1 : -1;
      });
  EXPECT_EQ(Strings(*array), (QStringList{"E", "d", "c", "B", "a"}));

  // With no comparator the order is ascending ignoring case; the bool comparator yields 1 when a <
  // b by code unit, so the next sort is descending with lowercase letters above capitals.
  SortDynamicStringArray(array.get(), nullptr, 0);
  EXPECT_EQ(Strings(*array), (QStringList{"a", "B", "c", "d", "E"}));
  SortDynamicStringArray(
      array.get(), [](const QString& a, const void*, const QString& b, const void*, int64_t) { return a < b; }, 0);
  EXPECT_EQ(Strings(*array), (QStringList{"d", "c", "a", "E", "B"}));  // case-sensitive, descending

  // The base operations that would tear strings from entries do nothing.
  array->setCount(1);
  array->sortEntriesWithContext(0, [](const void*, const void*, int64_t) { return 1; });
  int calls = 0;
  array->enumerateEntriesUsingBlock([&](void*, uint64_t, bool*) { ++calls; });
  EXPECT_EQ(array->count(), 5u);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Strings(*array), (QStringList{"d", "c", "a", "E", "B"}));
}

TEST(CSArrayString, CopyEntriesFromSlots) {
  struct Slot {
    const QString* string;
    int32_t value;
    int32_t pad;
  };
  // A slot is a string pointer in kSlotStringBytes followed by the 8 client bytes.
  static_assert(sizeof(Slot) == CSArrayString::kSlotStringBytes + 8);
  auto array = CSArrayString::create(8);
  array->addEntry(nullptr, "old");
  const QString first = "first";
  const Slot records[] = {{&first, 1, 0}, {nullptr, 2, 0}};
  // copyEntries replaces the whole contents, so "old" is gone, and a null string pointer gives a
  // nil string; eleven slots are refused and leave the two entries as they were.
  EXPECT_TRUE(array->copyEntries(records, 2));
  EXPECT_EQ(Strings(*array), (QStringList{"first", "<nil>"}));
  EXPECT_EQ(*static_cast<int32_t*>(array->entryAtIndex(1)), 2);
  std::vector<Slot> many(11, Slot{&first, 0, 0});
  EXPECT_FALSE(array->copyEntries(many.data(), 11));
  EXPECT_EQ(array->count(), 2u);
}

TEST(CSArrayString, PlainFunctions) {
  CSArrayString* array = CreateDynamicStringArray(4, 0);
  EXPECT_EQ(DynamicStringArrayEntryLength(array), 4u);
  int32_t v = 7;
  // Append returns the new index; the sorted insert puts "a" before "m", and inserting at 2, the
  // count, appends while 9 is refused.
  EXPECT_EQ(AppendToDynamicStringArray(array, "m", &v), 0u);
  EXPECT_TRUE(InsertInSortedDynamicArray(array, "a", &v));
  EXPECT_TRUE(InsertInDynamicStringArray(array, 2, "z", nullptr));
  EXPECT_FALSE(InsertInDynamicStringArray(array, 9, "z", nullptr));
  EXPECT_EQ(*static_cast<int32_t*>(DynamicStringArrayEntry(array, 2)), 0);  // no entry given: zeros
  v = 8;
  // ReplaceDynamicStringArrayData changes entry bytes only; ReplaceDynamicStringArrayEntry with a
  // null entry changes the string only, "a" to "b".
  ReplaceDynamicStringArrayData(array, 2, &v);
  EXPECT_TRUE(ReplaceDynamicStringArrayEntry(array, 0, "b", nullptr));
  EXPECT_EQ(Strings(*array), (QStringList{"b", "m", "z"}));
  EXPECT_EQ(*static_cast<int32_t*>(DynamicStringArrayEntry(array, 2)), 8);
  DeleteFromDynamicStringArray(array, 1);
  ClearDynamicStringArray(array);
  EXPECT_EQ(array->count(), 0u);
  FreeDynamicStringArray(array);
  FreeDynamicStringArray(nullptr);
}

// The leak checker finds a block only through pointers stored on pointer
// boundaries: the strings of a live array, whatever its client size, are
// never taken for lost.
TEST(CSArrayString, TheStringsOfALiveArrayAreReachableForTheLeakChecker) {
#ifndef ARRAY_TEST_LEAK_CHECKER
  GTEST_SKIP() << "built without the leak checker";
#else
  std::vector<std::unique_ptr<CSArrayString>> arrays;
  for (const uint64_t clientSize : {0u, 2u, 4u, 6u, 8u, 28u}) {
    arrays.push_back(CSArrayString::create(clientSize));
    ASSERT_TRUE(arrays.back());
    const char entry[28] = {};
    for (int i = 0; i < 5; ++i)
      arrays.back()->addEntry(entry, QStringLiteral("a string long enough to have its own block %1").arg(i));
  }
  // The check runs with every array alive, so a zero result means none of their strings was
  // reported lost, whatever the client size before them.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  for (const auto& array : arrays) EXPECT_EQ(array->count(), 5u);
#endif
}
