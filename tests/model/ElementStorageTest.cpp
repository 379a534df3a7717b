#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "model/DRElementGroup.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "support/CSBlockAllocator.h"

// Every element class fits a slot of the shared blocks (where the build uses
// them; under the address sanitizer the global heap holds every element).
TEST(ElementStorageTest, EveryClassTakesItsStorageFromTheSharedBlocks) {
  RegisterElementClasses();
  for (int32_t type = 0; type < kElementTypeCount; ++type) {
    const DRElementMaker maker = RegisteredElementClass(type);
    ASSERT_NE(maker, nullptr) << type;
    std::unique_ptr<DRElement> element = maker();
    ASSERT_NE(element, nullptr) << type;
    EXPECT_EQ(CSBlockAllocator::shared().owns(element.get()), CSBlockAllocator::sharedSlotsUsed())
        << DRElement::typeNameForElementType(type).toStdString();
    std::unique_ptr<DRElement> copy = element->copy();
    if (copy) EXPECT_EQ(CSBlockAllocator::shared().owns(copy.get()), CSBlockAllocator::sharedSlotsUsed()) << type;
  }
}

// Elements are made on worker threads, change owners (a group, a shared
// owner, the main thread) and are freed on other threads than their maker;
// they keep their values throughout and their slots are all given back. All
// share one line style, which some change on the way (each its own copy).
TEST(ElementStorageTest, ElementsOutliveTheirMakerAndMoveBetweenThreads) {
  RegisterElementClasses();
  const size_t inUse = CSBlockAllocator::shared().slotsInUse();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  auto frameOf = [](int thread, int i) { return CSRect{thread * 1000000 + i, i * 12700, 12700 + i, 25400}; };
  std::vector<DRElementList> made(kThreads);
  std::vector<std::thread> threads;
  DRLineInfo line;
  line.setWidth(25400);
  auto sharedLine = std::make_unique<CSBox<DRLineInfo>>(line);
  const DRLineInfo::Pattern dashes = {12700, 25400};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::unique_ptr<DRElement> element;
        if (i % 2) {
          auto polygon = std::make_unique<DRElementPolygon>();
          polygon->setPoints({CSPoint{0, 0}, CSPoint{12700, 0}, CSPoint{0, 12700}});
          element = std::move(polygon);
        } else {
          element = std::make_unique<DRElementRectangle>();
        }
        element->setFrame(frameOf(t, i));
        element->setLineInfo(*sharedLine);
        made[size_t(t)].push_back(std::move(element));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Half of each list is grouped on the main thread; the groups and the rest
  // are freed by the next thread along.
  std::vector<std::unique_ptr<DRElementGroup>> groups;
  for (int t = 0; t < kThreads; ++t) {
    DRElementList members;
    for (int i = 0; i < kPerThread / 2; ++i) members.push_back(std::move(made[size_t(t)][size_t(i)]));
    groups.push_back(std::make_unique<DRElementGroup>(std::move(members)));
  }
  threads.clear();
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const int owner = (t + 1) % kThreads;
      const DRElementList& grouped = groups[size_t(owner)]->subelements();
      // A group holds its members relative to its own frame: their sizes stay.
      for (int i = 0; i < kPerThread / 2; ++i) {
        const CSRect frame = grouped[size_t(i)]->frame(), made = frameOf(owner, i);
        if (frame.width != made.width || frame.height != made.height) ++wrong[size_t(t)];
        if (grouped[size_t(i)]->elementType() != (i % 2 ? kElementPolygon : kElementRectangle)) ++wrong[size_t(t)];
      }
      DRElementList& rest = made[size_t(owner)];
      for (int i = kPerThread / 2; i < kPerThread; ++i) {
        if (!(rest[size_t(i)]->frame() == frameOf(owner, i))) ++wrong[size_t(t)];
        if (i % 2 && static_cast<DRElementPolygon&>(*rest[size_t(i)]).points().size() != 3) ++wrong[size_t(t)];
        if (i % 3 == 0) rest[size_t(i)]->setLinePattern(dashes);
        const CSBox<DRLineInfo>& style = rest[size_t(i)]->lineInfo();
        if (!style || style->width() != 25400 || (style->pattern() == dashes) != (i % 3 == 0)) ++wrong[size_t(t)];
      }
      rest.clear();
      groups[size_t(owner)].reset();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << t;
  EXPECT_EQ(**sharedLine, line);
  sharedLine.reset();
  EXPECT_EQ(CSBlockAllocator::shared().slotsInUse(), inUse);
}
