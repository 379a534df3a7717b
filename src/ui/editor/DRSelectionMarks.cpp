#include "ui/editor/DRSelectionMarks.h"

#include <bitset>
#include <limits>

namespace {

struct Marks {
  std::bitset<std::numeric_limits<uint16_t>::max() + 1> held;
  uint16_t last = 0;
};

Marks& SharedMarks() {
  static Marks marks;
  return marks;
}

}  // namespace

uint16_t DRSelectionMarks::take() {
  Marks& marks = SharedMarks();
  // Past every number held, should 65,535 canvases live at once: two then
  // share one, and an element selected in one shows selected in the other.
  for (int tried = 0; tried < std::numeric_limits<uint16_t>::max(); ++tried) {
    if (++marks.last == 0) ++marks.last;
    if (!marks.held.test(marks.last)) break;
  }
  marks.held.set(marks.last);
  return marks.last;
}

void DRSelectionMarks::give(uint16_t mark) {
  SharedMarks().held.reset(mark);
}
