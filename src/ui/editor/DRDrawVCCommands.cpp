// The drawing controller's commands that edit, select, restack and group.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <algorithm>
#include <limits>
#include <memory>

#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementClosed.h"
#include "model/DRElementGroup.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/ModelSupport.h"
#include "platform/OverrideCursors.h"
#include "support/Categories.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DREditorDialogs.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRElementChanges.h"
#include "ui/editor/DRUndoNames.h"

namespace {

// A duplicate lands this far from its source unless the user showed
// another offset: 16 points on both axes.
constexpr MeasureUnit kDuplicateOffset = 203200;

// The select-by-type bits of curved polygons and curved bent lines.
constexpr int kCurvedPolygonBit = 13;
constexpr int kCurvedBentLineBit = 14;

// The coordinate moved by the offset, never left of or above the page.
MeasureUnit OffsetCoordinate(MeasureUnit value, MeasureUnit offset) {
  const __int128 moved = __int128(value) + offset;
  if (moved < 0) return 0;
  if (moved > std::numeric_limits<MeasureUnit>::max()) return std::numeric_limits<MeasureUnit>::max();
  return MeasureUnit(moved);
}

void Beep() {
  QApplication::beep();
}

// Puts the canvas's copyable selection on the clipboard; false when nothing
// was copied.
bool CopyToClipboard(DRDrawView* view) {
  if (!view || !ClipboardServices().canTransferElements()) return false;
  view->normalize(true);
  return ClipboardServices().CopySelectionToClipboard(view);
}

}  // namespace

// ---- Editing --------------------------------------------------------------------------------

void DRDrawVC::undoEdit(QObject* sender) {
  (void)sender;
  undoOrRedoEdit(false);
}

void DRDrawVC::redoEdit(QObject* sender) {
  (void)sender;
  undoOrRedoEdit(true);
}

void DRDrawVC::undoOrRedoEdit(bool redo) {
  resetCurrentUndoID();
  if (m_view) {
    // Ending a polygon, a reshape or typing may take back the entry of an
    // element that turned out empty, or open one for a text to remove;
    // either way the entry the menu named is no longer the one on top, so
    // that step is the user's undo (or redo) and nothing more happens.
    const uint64_t before = m_historyChanges;
    m_view->normalize(true);
    if (m_historyChanges != before) {
      resetCurrentUndoID();
      return;
    }
  }
  // The status line and the scroll below measure the selection once.
  const DRDrawView::SelectionExtentScope measureOnce(m_view);
  if (redo)
    undoManager().redo();
  else
    undoManager().undo();
  if (m_view) m_view->ensureSelVisible();
  if (DREditorWindowHost* window = windowController()) window->validateTabs();
}

void DRDrawVC::copy(QObject* sender) {
  (void)sender;
  CopyToClipboard(m_view);
}

void DRDrawVC::cut(QObject* sender) {
  (void)sender;
  // What could not be copied stays in the drawing.
  if (!CopyToClipboard(m_view)) return;
  deleteSelection(this);
}

void DRDrawVC::deleteSelection(QObject* sender) {
  DRDrawing* drawing = this->drawing();
  // A locked drawing is left entirely alone: its painting tabs stay open.
  if (!m_view || !drawing || drawing->isLocked()) return;
  m_view->normalize(true);
  // Nothing to remove, no step to undo (the Delete key asks without the
  // menu's rule).
  if (m_view->selection().empty()) return;
  // The tabs close before the entry opens, so that it holds the paintings
  // they wrote back.
  closeTabsForElements(m_view->selection());
  const DRListEntry entry = openCommandEntry(sender == this ? kUndoCut : kUndoDelete);
  if (!entry) return;
  // Kept for the removal: the selection lets go of its own.
  std::vector<uint32_t> positions = m_view->selectedPositions();
  m_view->unselectAll(true);
  removeElements(entry, std::move(positions));
}

void DRDrawVC::paste(QObject* sender) {
  (void)sender;
  if (!m_view || !ClipboardServices().canTransferElements()) return;
  ClipboardServices().Paste(m_view, QApplication::clipboard()->mimeData(), -1, -1);
}

void DRDrawVC::duplicate(QObject* sender) {
  DRDrawing* drawing = this->drawing();
  if (!m_view || !drawing) return;
  // Not invalidating the offset: it is the one the user may have shown.
  m_view->normalize(false);
  const DRListEntry entry = openCommandEntry(kUndoDuplicate);
  if (!entry) return;
  CSPoint offset{kDuplicateOffset, kDuplicateOffset};
  if (senderTag(sender) == 0 && drawing->isDupOffsetValid()) offset = drawing->duplicationOffset();

  // The sources in stacking order, read where they stand (the positions the
  // entry found): no list of a million sources is made. They are copied
  // before the selection lets go of them, which takes the positions with
  // it; a copy never takes its source's selection.
  const DRElementList& live = drawing->elements();
  const std::vector<uint32_t>& positions = m_view->keptSelectedPositions();
  // The list and its grid make room for the copies meanwhile.
  drawing->prepareRoomFor(positions.size());
  DRElementList copies;
  copies.reserve(positions.size());
  std::vector<DRElement*> added;
  added.reserve(positions.size());
  // The copies' colours count as one change: of the colours copying
  // registers, the last of each kind is registered once, at the end.
  ColorRegisterSuppression colors;
  // Where the copies stand, for the status line and the scroll below.
  std::optional<CSRect> frames;
  for (size_t k = 0; k < positions.size(); ++k) {
    if (k + kElementFetchAhead < positions.size()) FetchElement(live, positions[k + kElementFetchAhead]);
    std::unique_ptr<DRElement> copy = live[positions[k]]->copy();
    if (!copy) continue;
    if (auto* bitmap = copy->elementType() == kElementBitmap ? dynamic_cast<DRElementBitmap*>(copy.get()) : nullptr) {
      // The duplicate owns a painting of its own.
      bitmap->setGuid(GuidString());
      bitmap->setPainting(bitmap->painting());
      if (bitmap->painting()) bitmap->painting()->setGuid(GuidString());
    }
    CSRect frame = copy->frame();
    frame.x = OffsetCoordinate(frame.x, offset.x);
    frame.y = OffsetCoordinate(frame.y, offset.y);
    copy->setFrame(frame);
    const CSRect placed = copy->frame();
    frames = frames ? UnionCSRect(*frames, placed) : placed;
    added.push_back(copy.get());
    copies.push_back(std::move(copy));
  }
  m_view->unselectAll(false);
  colors.registerHeld();
  if (!addElements(entry, std::move(copies))) {
    // The copies are gone; the selection stays empty.
    m_view->selectionDidChange();
    return;
  }
  // The selection, emptied above, takes the copies' list as it is, rather
  // than growing by one copy at a time.
  m_view->setSelection(std::move(added));
  const std::vector<DRElement*>& selected = m_view->selection();
  for (size_t k = 0; k < selected.size(); ++k) m_view->invalidateElementArea(selected[k]);
  // The status line and the scroll below take the copies' frames as
  // placed.
  DRDrawView::SelectionExtentScope measureOnce(m_view);
  if (frames) measureOnce.keepFrames(*frames);
  m_view->selectionDidChange();
  m_view->setDrawingFrame();
  m_view->ensureSelVisible();
  m_view->forceSelectTool();
  drawing->setDuplicationOffset(offset);
  drawing->setDupOffsetValid(true);
}

// ---- Selecting ------------------------------------------------------------------------------

void DRDrawVC::selectAll(QObject* sender) {
  (void)sender;
  DRDrawing* drawing = this->drawing();
  if (!m_view || !drawing) return;
  m_view->normalize(false);
  m_view->unselectAll(false);
  m_view->forceSelectTool();
  m_view->setFocus(Qt::OtherFocusReason);
  const DRElementList& elements = drawing->elements();
  std::vector<DRElement*> all;
  all.reserve(elements.size());
  for (const auto& element : elements) {
    if (element) all.push_back(element.get());
  }
  m_view->setSelection(std::move(all));
  m_view->selectionDidChange();
  m_view->setNeedsDisplay();
}

void DRDrawVC::selectNone(QObject* sender) {
  (void)sender;
  if (!m_view) return;
  m_view->normalize(false);
  m_view->unselectAll(true);
  m_view->forceSelectTool();
  m_view->setFocus(Qt::OtherFocusReason);
}

void DRDrawVC::selectElement(QObject* sender) {
  DRDrawing* drawing = this->drawing();
  if (!m_view || !drawing) return;
  const std::vector<DRElement*>& selection = m_view->selection();
  DRElement* last = selection.empty() ? nullptr : selection.back();
  selectNone(sender);
  const DRElementList& elements = drawing->elements();
  if (elements.empty()) {
    Beep();
    return;
  }
  DRElement* chosen = elements.front().get();
  if (last && elements.size() > 1 && senderTag(sender) != 0) {
    const auto found =
        std::find_if(elements.begin(), elements.end(), [last](const auto& element) { return element.get() == last; });
    // The one above; from the front element (or one no longer there) back
    // to the first.
    if (found != elements.end() && found + 1 != elements.end()) chosen = (found + 1)->get();
  }
  if (!chosen) return;
  m_view->addToSelection(chosen);
  m_view->invalidateElement(chosen);
  m_view->selectionDidChange();
  m_view->ensureSelVisible();
}

void DRDrawVC::selectByType(QObject* sender) {
  (void)sender;
  EditorDialogs().runTypeSelectSheet(windowController());
}

void DRDrawVC::selectByTypes(uint64_t mask) {
  DRDrawing* drawing = this->drawing();
  if (!m_view || !drawing) return;
  m_view->unselectAll(true);
  for (const auto& element : drawing->elements()) {
    if (!element) continue;
    int bit = element->elementType();
    if (bit == kElementPolygon || bit == kElementBentLine) {
      const auto* polygon = dynamic_cast<const DRElementPolygon*>(element.get());
      if (polygon && polygon->curves()) bit = bit == kElementPolygon ? kCurvedPolygonBit : kCurvedBentLineBit;
    }
    if (bit >= 0 && bit < 64 && (mask & (uint64_t(1) << bit))) m_view->addToSelection(element.get());
  }
  m_view->selectionDidChange();
  m_view->setNeedsDisplay();
  m_view->setFocus(Qt::OtherFocusReason);
}

// ---- Stacking ---------------------------------------------------------------------------------

void DRDrawVC::bringForward(QObject* sender) {
  (void)sender;
  if (!m_view || !drawing() || selectionCount() == 0) return;
  m_view->normalize(true);
  const DRListEntry entry = openCommandEntry(kUndoMoveForward);
  if (!entry) return;
  const std::vector<uint32_t> indexes = indexesOfSelectedElements();
  if (indexes.empty()) return;
  // Just above the unselected element that lay above the topmost selected
  // one; at the front when there was none.
  restack(entry, indexes, indexes, indexes.back() + 2 - indexes.size());
}

void DRDrawVC::bringFront(QObject* sender) {
  (void)sender;
  if (!m_view || !drawing() || selectionCount() == 0) return;
  m_view->normalize(true);
  const DRListEntry entry = openCommandEntry(kUndoMoveToFront);
  if (!entry) return;
  const std::vector<uint32_t> indexes = indexesOfSelectedElements();
  restack(entry, indexes, indexes, drawing()->elements().size());
}

void DRDrawVC::sendBackward(QObject* sender) {
  (void)sender;
  if (!m_view || !drawing() || selectionCount() == 0) return;
  m_view->normalize(true);
  const DRListEntry entry = openCommandEntry(kUndoMoveBackward);
  if (!entry) return;
  const std::vector<uint32_t> indexes = indexesOfSelectedElements();
  if (indexes.empty()) return;
  // Just below the unselected element that lay below the lowest selected one.
  const size_t low = indexes.front();
  restack(entry, indexes, indexes, low > 0 ? low - 1 : 0);
}

void DRDrawVC::sendBack(QObject* sender) {
  (void)sender;
  if (!m_view || !drawing() || selectionCount() == 0) return;
  m_view->normalize(true);
  const DRListEntry entry = openCommandEntry(kUndoSendToBack);
  if (!entry) return;
  const std::vector<uint32_t> indexes = indexesOfSelectedElements();
  restack(entry, indexes, indexes, 0);
}

void DRDrawVC::orderToSelection(QObject* sender) {
  DRDrawing* drawing = this->drawing();
  if (!m_view || !drawing || selectionCount() == 0) return;
  m_view->normalize(true);
  const DRListEntry entry = openCommandEntry(kUndoOrderSelection);
  if (!entry) return;
  DRElement* last = m_view->selection().back();
  const std::vector<uint32_t> indexes = indexesOfSelectedElements();
  const DRElementList& elements = drawing->elements();
  const auto at =
      std::find_if(indexes.begin(), indexes.end(), [&](uint32_t index) { return elements[index].get() == last; });
  if (at == indexes.end()) return;
  // The selection goes where the last selected element stood among the
  // elements left, in stacking order, that one at the back or the front.
  const ptrdiff_t rank = at - indexes.begin();
  const size_t anchor = *at - size_t(rank);
  std::vector<uint32_t> inserted = indexes;
  if (senderTag(sender) < 1)
    std::rotate(inserted.begin() + rank, inserted.begin() + rank + 1, inserted.end());
  else
    std::rotate(inserted.begin(), inserted.begin() + rank, inserted.begin() + rank + 1);
  restack(entry, indexes, inserted, anchor);
}

// ---- Grouping ---------------------------------------------------------------------------------

void DRDrawVC::group(QObject* sender) {
  (void)sender;
  DRDrawing* drawing = this->drawing();
  // A locked drawing is left entirely alone: its painting tabs stay open.
  if (!m_view || !drawing || drawing->isLocked() || selectionCount() < 2) return;
  const BusyCursor busy;
  m_view->normalize(true);
  closeTabsForElements(m_view->selection());
  const DRListEntry entry = openCommandEntry(kUndoGroup);
  if (!entry) return;
  // Checked before the members leave the list: without the entry they
  // could not come back.
  DRElementChanges* changes = changesOf(entry);
  if (!changes) return;
  const std::vector<uint32_t> positions = indexesOfSelectedElements();
  // Still on the page while the canvas redraws where they were.
  m_view->unselectAll(false);
  DRElementList members = drawing->takeElements(positions);
  if (members.empty()) return;
  auto made = std::make_unique<DRElementGroup>(std::move(members));
  DRElementGroup* group = made.get();
  const uint32_t at = uint32_t(drawing->elements().size());
  if (!drawing->insertElements({at}, {group})) return;
  (void)made.release();
  changes->recordGrouping(drawing->elements(), true, group, at, positions);
  m_view->addToSelection(group);
  m_view->invalidateElementArea(group);
  m_view->selectionDidChange();
  m_view->ensureSelVisible();
}

void DRDrawVC::groupMulti(QObject* sender) {
  (void)sender;
  DRDrawing* drawing = this->drawing();
  if (!m_view || !drawing) return;
  m_view->normalize(true);
  const DRListEntry entry = openCommandEntry(kUndoGroup);
  if (!entry) return;
  const DRElementList& elements = drawing->elements();
  std::vector<uint32_t> positions = indexesOfSelectedElements();
  std::erase_if(positions,
                [&](uint32_t position) { return !dynamic_cast<const DRElementClosed*>(elements[position].get()); });
  if (positions.size() < 2) {
    // Nothing changes: the entry just opened goes again, and with it the
    // edited mark it set.
    undoManager().popUndo();
    Beep();
    return;
  }
  // The compound path is made of copies: the shapes themselves stay as they
  // were, for Undo to put back.
  DRElementList members;
  members.reserve(positions.size());
  for (const uint32_t position : positions) {
    std::unique_ptr<DRElement> copy = elements[position]->copy();
    if (!copy) return;
    copy->setOriginalSize(elements[position]->originalSize());
    members.push_back(std::move(copy));
  }
  m_view->unselectAll(false);
  removeElements(entry, positions);
  auto made = std::make_unique<DRElementMultipath>(std::move(members));
  DRElement* multipath = made.get();
  DRElementList added;
  added.push_back(std::move(made));
  if (!addElements(entry, std::move(added))) {
    m_view->selectionDidChange();
    return;
  }
  m_view->addToSelection(multipath);
  m_view->invalidateElementArea(multipath);
  m_view->selectionDidChange();
  m_view->ensureSelVisible();
}

void DRDrawVC::ungroup(QObject* sender) {
  (void)sender;
  DRDrawing* drawing = this->drawing();
  if (!m_view || !drawing) return;
  m_view->normalize(true);
  const DRListEntry entry = openCommandEntry(kUndoUngroup);
  if (!entry) return;
  // Checked before any group gives its members out: the entry holds the
  // emptied groups.
  DRElementChanges* changes = changesOf(entry);
  if (!changes) return;
  std::vector<DRElement*> added;
  const std::vector<DRElement*> selection = m_view->selection();
  // Emptied first: the groups leave the drawing.
  m_view->unselectAll(false);
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    auto* group = dynamic_cast<DRElementGroup*>(*it);
    if (!group || group->elementType() != kElementGroup) continue;
    const DRElementList& elements = drawing->elements();
    const auto found =
        std::find_if(elements.begin(), elements.end(), [group](const auto& e) { return e.get() == group; });
    if (found == elements.end()) continue;
    const uint32_t at = uint32_t(found - elements.begin());
    m_view->invalidateElementArea(group);
    DRElementList taken = drawing->takeElements({at});
    if (taken.size() != 1) continue;
    // Its members go to the front, in their order.
    DRElementList members = group->ungroup();
    std::vector<uint32_t> positions;
    std::vector<DRElement*> given;
    for (const auto& member : members) {
      if (!member) continue;
      positions.push_back(uint32_t(elements.size() + given.size()));
      given.push_back(member.get());
    }
    if (!drawing->insertElements(positions, given)) {
      // Left as it was.
      group->regroup(std::move(members));
      drawing->insertElements({at}, {group});
      (void)taken.front().release();
      continue;
    }
    for (auto& member : members) (void)member.release();
    (void)taken.front().release();
    // The entry holds the emptied group from now on.
    changes->recordGrouping(elements, false, group, at, positions);
    added.insert(added.end(), given.begin(), given.end());
    for (DRElement* member : given) m_view->invalidateElementArea(member);
  }
  m_view->setSelection(added);
  m_view->selectionDidChange();
  m_view->ensureSelVisible();
}
