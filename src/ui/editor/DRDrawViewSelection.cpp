// The canvas's selection, the style it has in common, reset and reshape,
// placing pasted elements, the transient modes, the tools and drops.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementLine.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRSettings.h"
#include "platform/NotificationCenter.h"
#include "support/CSCore.h"
#include "support/CSKernel.h"
#include "support/widgets/CSAlert.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRToolbarView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"

namespace {

bool IsIgnoredText(const DRElement* element) {
  // True only for a text element flagged to be ignored; a null element gives false.
  if (!element || element->elementType() != kElementText) return false;
  const auto* text = dynamic_cast<const DRElementText*>(element);
  return text && text->ignoreText();
}

// The arrowheads of a line or a bent line; empty for other kinds. The kind
// is asked first: a cast that fails costs far more, once for each of a
// selection of a million.
std::optional<std::optional<DRArrow>> LineArrow(const DRElement* element) {
  if (element->elementType() == kElementLine) {
    // The outer optional is empty for other kinds. The inner one is the line's own arrowhead
    // setting, which may itself be none.
    if (const auto* line = dynamic_cast<const DRElementLine*>(element)) return line->arrow();
  } else if (element->elementType() == kElementBentLine) {
    if (const auto* bent = dynamic_cast<const DRElementBentLine*>(element)) return bent->arrow();
  }
  return std::nullopt;
}

// The element of a list entry, owned or not.
const DRElement* RawElement(const DRElement* element) {
  return element;
}
const DRElement* RawElement(const std::unique_ptr<DRElement>& element) {
  return element.get();
}

// A union of rectangles as it grows: `any` once one was added.
struct Extent {
  CSRect rect;
  bool any = false;
  void add(const CSRect& other) {
    // The first rectangle is taken as it is, so the default rect is never merged in.
    rect = any ? UnionCSRect(rect, other) : other;
    any = true;
  }
};

// The union of the elements' bounds (with `forPrinting`) or frames, from
// the last back; texts marked to be ignored count only with `allElements`.
template <class Elements>
Extent ElementsExtent(const Elements& elements, bool wantBounds, bool forPrinting, bool allElements) {
  Extent extent;
  const size_t count = std::size(elements);
  // The loop walks from the last index down; `k-- > 0` also handles an empty list.
  for (size_t k = count; k-- > 0;) {
    // The prefetch looks kElementFetchAhead entries ahead in walk order, that is, at a lower
    // index.
    if (k >= kElementFetchAhead) FetchElement(elements, k - kElementFetchAhead);
    const DRElement* element = RawElement(elements[k]);
    if (!element || (!allElements && IsIgnoredText(element))) continue;
    extent.add(wantBounds ? element->bounds(forPrinting) : element->frame());
  }
  return extent;
}

std::optional<DRGradient> GradientOf(const DRElement* element) {
  // The gradient is copied out, so the result outlives the element's style.
  if (const DRGradient* gradient = element->gradientStyle()) return *gradient;
  return std::nullopt;
}

// Whether the element's gradient is the one held, without copying it.
bool HasGradient(const DRElement* element, const std::optional<DRGradient>& held) {
  const DRGradient* gradient = element->gradientStyle();
  // True when neither has a gradient, or both have one and they are equal.
  return gradient ? held && *held == *gradient : !held;
}

}  // namespace

// ---- The selection ---------------------------------------------------------------------

bool DRDrawView::isElementSelected(const DRElement* element) const {
  // An element counts as selected if it carries this view's mark, or if it is in
  // m_selectedElsewhere. That set holds selected elements whose mark was already another nonzero
  // value. The emptiness test skips the set lookup in the common case.
  if (!element) return false;
  return element->selectionMark() == m_selectionMark ||
         (!m_selectedElsewhere.empty() && m_selectedElsewhere.contains(element));
}

// Returns true only when the selected state actually changed. That result is what lets callers
// keep m_selection free of duplicates.
bool DRDrawView::markSelected(DRElement* element, bool selected) {
  const uint16_t mark = element->selectionMark();
  if (selected) {
    if (mark == m_selectionMark) return false;
    // A mark of 0 is free, so it takes this view's mark.
    if (mark == 0) {
      element->setSelectionMark(m_selectionMark);
      return true;
    }
    // The insert reports false when the element was already in the set.
    return m_selectedElsewhere.insert(element).second;
  }
  if (mark == m_selectionMark) {
    element->setSelectionMark(0);
    return true;
  }
  // Removal from the set counts only if the element was there.
  return !m_selectedElsewhere.empty() && m_selectedElsewhere.erase(element) != 0;
}

std::vector<uint32_t> DRDrawView::selectedPositions() const {
  // Returns a copy, whereas keptSelectedPositions hands out a reference to the cache.
  return keptSelectedPositions();
}

const std::vector<uint32_t>& DRDrawView::keptSelectedPositions() const {
  static const std::vector<uint32_t> none;
  // With no drawing or no selection, a shared empty list is returned.
  if (!m_drawing || m_selection.empty()) return none;
  const uint64_t listChanges = m_drawing->elementListChanges();
  const size_t count = m_drawing->elements().size();
  // The cache holds only while the drawing, its list-change counter, its element count and the
  // selection-change counter all match. The reference returned stays valid until the next
  // recompute.
  if (m_keptPositions && m_keptPositions->drawing == m_drawing && m_keptPositions->listChanges == listChanges &&
      m_keptPositions->count == count && m_keptPositions->selectionChanges == m_selectionChanges)
    return m_keptPositions->positions;
  // The last ones first, so that the new ones may take their memory.
  m_keptPositions.reset();
  m_keptPositions = KeptPositions{
      m_drawing, listChanges, count, m_selectionChanges,
      m_drawing->positionsOf(m_selection, [this](const DRElement* element) { return isElementSelected(element); })};
  return m_keptPositions->positions;
}

void DRDrawView::addToSelection(DRElement* element) {
  if (element && markSelected(element, true)) {
    // A second add of the same element fails in markSelected, so each element is listed once.
    m_selection.push_back(element);
    noteSelectionChanged();
  }
}

void DRDrawView::removeFromSelection(DRElement* element) {
  if (element && markSelected(element, false)) {
    // This erases every occurrence, in time linear in the selection.
    std::erase(m_selection, element);
    noteSelectionChanged();
  }
}

void DRDrawView::setSelection(std::vector<DRElement*> elements) {
  // Old members are unmarked before the new list is taken, so no stale mark survives. Duplicates
  // in the new list are marked only once.
  for (size_t k = 0; k < m_selection.size(); ++k) {
    FetchElement(m_selection, k + kElementFetchAhead);
    if (DRElement* element = m_selection[k]) markSelected(element, false);
  }
  m_selectedElsewhere.clear();
  m_selection = std::move(elements);
  noteSelectionChanged();
  for (size_t k = 0; k < m_selection.size(); ++k) {
    FetchElement(m_selection, k + kElementFetchAhead);
    if (DRElement* element = m_selection[k]) markSelected(element, true);
  }
}

void DRDrawView::unselectAll(bool notify) {
  // The duplicate offset is dropped even when nothing was selected.
  if (m_drawing) m_drawing->setDupOffsetValid(false);
  if (m_selection.empty()) return;
  // Only their areas: the elements themselves do not change. Redrawing an
  // area leaves the selection as it is, so it is walked in place (a copy of
  // a million entries costs fresh memory) and emptied after.
  for (size_t k = 0; k < m_selection.size(); ++k) invalidateElementArea(m_selection[k]);
  // Clearing goes through setSelection, which unmarks each element.
  setSelection({});
  if (notify) selectionDidChange();
}

void DRDrawView::selectionDidChange() {
  // The drag, typing and move undo ids are forgotten, so the next edit after a selection change
  // opens fresh entries.
  m_trackUndoID = kNoUndoID;
  m_typeUndoID = kNoUndoID;
  m_moveUndoID = kNoUndoID;
  NotificationCenter::defaultCenter().post(g_selectionChangeNotification, notificationWindow());
  updateStatusString();
}

std::vector<DRElement*> DRDrawView::copyableSelection() const {
  // The list follows drawing order, not selection order, and leaves out texts marked to be
  // ignored.
  std::vector<DRElement*> result;
  if (!m_drawing || m_selection.empty()) return result;
  const DRElementList& elements = m_drawing->elements();
  const std::vector<uint32_t>& positions = keptSelectedPositions();
  result.reserve(positions.size());
  for (const uint32_t position : positions) {
    DRElement* element = elements[position].get();
    if (element && !IsIgnoredText(element)) result.push_back(element);
  }
  return result;
}

void DRDrawView::getCurrentStyle(DRCopiedStyle* style) const {
  if (!style) return;
  *style = DRCopiedStyle();
  // Each have-flag records that a value was found. A later differing value turns the field into
  // the nil colour or none, meaning mixed.
  bool haveLine = false, haveArrow = false, haveFill = false;
  // Equal line styles are mostly one stored value: the last one met is
  // merged in already.
  const DRLineInfo* lastLine = nullptr;
  for (size_t i = 0; i < m_selection.size(); ++i) {
    FetchElement(m_selection, i + kElementFetchAhead);
    const DRElement* element = m_selection[i];
    if (!element) continue;
    if (element->canDrawLines()) {
      const DRLineInfo& line = element->lineStyle();
      if (!haveLine) {
        style->lineInfo = line;
        haveLine = true;
      } else if (&line != lastLine) {
        style->lineInfo.intersectWith(line);
      }
      lastLine = &line;
      // The arrowheads of the lines.
      if (const auto arrow = LineArrow(element)) {
        if (!haveArrow) {
          style->arrow = *arrow;
          haveArrow = true;
        } else if (style->arrow != *arrow) {
          style->arrow.reset();
        }
      }
    } else if (const auto* text =
                   element->elementType() == kElementText ? dynamic_cast<const DRElementText*>(element) : nullptr) {
      // A text's colour stands for a line colour.
      const Kolor kolor = text->textInfo().textKolor();
      if (!haveLine) {
        style->lineInfo = DRLineInfo();
        style->lineInfo.setKolorWithoutRegistering(kolor);
        haveLine = true;
      } else if (kolor != style->lineInfo.kolor()) {
        style->lineInfo.setKolorWithoutRegistering(g_nilKolor);
      }
    }
    // The shadow is compared across every element, starting from the first entry.
    if (i == 0) {
      style->shadow = element->shadow();
    } else if (style->shadow != element->shadow()) {
      style->shadow.reset();
    }
    // Bent lines are left out of the fill, even though they answer a fill colour.
    if (element->answersFillKolor() && element->elementType() != kElementBentLine) {
      if (!haveFill) {
        style->fillKolor = element->fillKolor();
        style->gradient = GradientOf(element);
        haveFill = true;
      } else {
        if (element->fillKolor() != style->fillKolor) style->fillKolor = g_nilKolor;
        // Once the gradient is reset it stays none, since `style->gradient` is then false.
        if (style->gradient && !HasGradient(element, style->gradient)) style->gradient.reset();
      }
    }
  }
  // Any part that no selected element supplied falls back to the app's current settings.
  DRSettings& settings = DRSettings::sharedInstance();
  if (!haveLine) style->lineInfo = settings.lineInfo();
  if (!haveFill) style->fillKolor = settings.fillKolor();
  if (!haveArrow) style->arrow = settings.arrow();
}

DRValueEntry DRDrawView::openUndoEntry(uint32_t undoId, DRUndoAction action, DRUndoDescriptor descriptor,
                                       const std::vector<DRElement*>* touched) {
  // Without a controller the entry is empty, and callers treat that as a refusal to proceed.
  if (!m_viewController) return {};
  return m_viewController->openValueEntry(undoId, action, descriptor, touched);
}

DRListEntry DRDrawView::openListEntry(uint32_t undoId, DRUndoAction action, DRUndoDescriptor descriptor) {
  if (!m_viewController) return {};
  return m_viewController->openListEntry(undoId, action, descriptor);
}

void DRDrawView::resetSelection(bool undo) {
  if (!m_drawing) return;
  m_drawing->setDupOffsetValid(false);
  // The undo entry is opened before any change, so a refusal leaves the elements untouched.
  if (undo && !openUndoEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoResetSizeAndRotation)) return;
  bool changed = false;
  for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
    DRElement* element = *it;
    // Lines are skipped, and so are elements already unrotated at their original size.
    if (!element || element->elementType() == kElementLine) continue;
    CSRect frame = element->frame();
    const CSPoint original = element->originalSize();
    if (element->rotation() == 0 && frame.width == original.x && frame.height == original.y) continue;
    invalidateElement(element);
    element->setRotation(0);
    // Groups and texts lose only their rotation; their size is kept.
    if (element->elementType() != kElementGroup && element->elementType() != kElementText) {
      frame.width = original.x;
      frame.height = original.y;
      element->setFrame(frame);
      // A constrained drag squares its element in newResizeRect. An element restored to a
      // non-square original size therefore has that constraint switched off, unless it is bound to
      // its original proportions.
      if (element->isConstrained() && !element->constrainToOriginalSize() && original.x != original.y)
        element->setConstrained(false);
    }
    invalidateElement(element);
    changed = true;
  }
  if (!changed) {
    // Nothing to reset: no undo entry is left behind.
    if (undo && m_viewController) m_viewController->undoManager().popUndo();
    return;
  }
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.post(g_positionChangeNotification, notificationWindow());
  center.post(g_rotationNotification, notificationWindow());
  setDrawingFrame();
  ensureSelVisible();
}

void DRDrawView::reshapePolygon(bool undo, bool resume) {
  DRElement* first = m_selection.empty() ? nullptr : m_selection.front();
  // Calling this while the first selected shape is being reshaped acts as a toggle. normalize ends
  // the reshape, and only a notification follows.
  const bool wasReshaping = first && first == m_reshapeElement;
  normalize(true);
  forceSelectTool();
  if (wasReshaping) {
    NotificationCenter::defaultCenter().post(g_polyReshapeNotification, notificationWindow());
    return;
  }
  // Only a single selected scribble or polygon can be reshaped.
  if (m_selection.size() != 1 || !m_drawing) return;
  auto* shape = dynamic_cast<DRElementScribble*>(first);
  if (!shape) return;

  const CSRect frame = shape->frame();
  const CSPoint original = shape->originalSize();
  if (shape->rotation() != 0 || frame.width != original.x || frame.height != original.y) {
    const int answer = GiveAlert(QStringLiteral("I can't reshape the polygon or scribble."),
                                 QStringLiteral("The selected shape has been rotated or resized. It can't be reshaped "
                                                "in its current state. Should I reset it to normal so you can reshape "
                                                "it?"),
                                 QStringList{QStringLiteral("Reset"), QStringLiteral("Cancel")}, nullptr);
    // Reset is the first button, so the alert's answer is offset from the first-button response.
    reshapeAlertEnded(CSAlert::kFirstButtonResponse + answer, resume);
    return;
  }

  if (undo) {
    // A shape resumed leaves the list and comes back under this entry.
    m_newElementEntry = openListEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoReshape);
    if (!m_newElementEntry) return;
  }
  if (!resume) {
    // A plain reshape edits the shape in place and keeps it in the drawing.
    m_reshapeElement = shape;
    shape->setReshaping(true);
    shape->setSuppressCasing(true);
    shape->setUnderConstruction(true);
    // Vertex numbers are shown only for an advanced user holding Option.
    g_showReshapeIndexes = g_advancedUser && IsOptionKeyDown();
  } else {
    // Resuming switches to the polygon tool and remembers the previous one for later.
    if (m_currentTool != kToolPolygon) {
      m_previousTool = m_currentTool;
      if (m_toolbarView) m_toolbarView->setSelectedTool(kToolPolygon);
      m_currentTool = kToolPolygon;
    }
    // The shape leaves the drawing while vertices are added to it, and is
    // installed again when the polygon ends.
    const DRElementList& elements = m_drawing->elements();
    // This is a linear search for the shape's position, so that it can be lent out and put back in
    // the same place.
    auto it = std::find_if(elements.begin(), elements.end(), [shape](const auto& e) { return e.get() == shape; });
    if (it == elements.end()) return;
    const uint32_t position = uint32_t(it - elements.begin());
    // The selection is cleared before the element leaves the list.
    setSelection({});
    if (m_viewController) {
      m_newElement = m_viewController->lendElement(m_newElementEntry, position);
    } else {
      // No controller, no history to keep.
      DRElementList taken = m_drawing->takeElements({position});
      if (taken.size() == 1) m_newElement = std::move(taken.front());
    }
    if (!m_newElement) return;
    m_newElementResumed = true;
    m_resumedPosition = position;
    shape->setUnderConstruction(true);
    const std::vector<CSPoint>& points = shape->points();
    // Adding continues from the last vertex; a shape with no points starts at the origin.
    const QPointF last = points.empty() ? QPointF() : ConvertMeasurePoint(points.back());
    m_currentPolygonPoint = last;
    m_previousPoint = last;
    m_polygonExtension = QRectF();
    m_creatingPolygon = true;
    ensureScrollTimer();
  }
  setNeedsDisplay();
  ensureSelVisible();
  m_drawing->setDupOffsetValid(false);
  resetCursorRects();
}

void DRDrawView::reshapeAlertEnded(int response, bool resume) {
  // Only Reset goes on. It opens one entry, then resets and reshapes without opening their own
  // entries, so both steps undo together.
  if (response != CSAlert::kFirstButtonResponse) return;
  m_newElementEntry = openListEntry(CSUndoManager::kFreshUndoID, kUndoActionChange, kUndoReshape);
  if (!m_newElementEntry) return;
  resetSelection(false);
  reshapePolygon(false, resume);
}

// ---- Extents ------------------------------------------------------------------------------

CSRect DRDrawView::elementExtent(std::span<DRElement* const> elements, bool wantBounds, bool forPrinting,
                                 bool allElements) {
  return ElementsExtent(elements, wantBounds, forPrinting, allElements).rect;
}

CSRect DRDrawView::elementExtent(const DRElementList& elements, bool wantBounds, bool forPrinting, bool allElements) {
  return ElementsExtent(elements, wantBounds, forPrinting, allElements).rect;
}

CSRect DRDrawView::measureDrawingExtent(bool viewOnly) {
  // m_drawing must be set; it is used here without a check.
  const DRElementList& elements = m_drawing->elements();
  const DrawingStamp now = drawingStamp();
  auto keep = [&](const Extent& extent) {
    m_measuredExtent = MeasuredExtent{now, extent.rect, extent.any};
    return extent.rect;
  };
  if (m_measuredExtent && m_measuredExtent->stamp.drawing == m_drawing) {
    const MeasuredExtent& last = *m_measuredExtent;
    // A view-only request with an unchanged stamp reuses the cached extent as it stands.
    if (viewOnly && last.stamp == now) return last.extent;
    // A restacking right after the measure left the same elements in the
    // list: the measure holds for the list after it.
    DrawingStamp measured = last.stamp;
    const DRDrawing::ElementListStep& restack = m_drawing->lastReorder();
    // A restack that came straight after the measure only reorders the same elements, so the
    // measure carries over to the list count after it.
    if (measured.listChanges == restack.listChangesBefore) {
      measured.listChanges = restack.listChanges;
      if (last.any && measured == now) return keep(Extent{last.extent, true});
    }
    // Elements put in since, and nothing else changed: the measure grows
    // by them (the union taken in another order is the same). Or put back
    // where they were taken from since: the list is the one measured.
    const DRDrawing::ElementListStep& in = m_drawing->lastInsertion();
    const DRDrawing::ElementListStep& out = m_drawing->lastRemoval();
    const bool grown = measured.listChanges == in.listChangesBefore;
    const bool returned = measured.listChanges == out.listChangesBefore && in.returned;
    // Growth is accepted only if no element changed, the last insertion is the latest list change,
    // and the counts match. For example, a measure of 10 elements plus 2 inserted must now give
    // 12.
    if (last.any && measured.elementChanges == now.elementChanges && now.listChanges == in.listChanges &&
        (grown || returned) && measured.count + (grown ? in.positions.size() : 0) == now.count) {
      Extent extent{last.extent, true};
      // A union precomputed by the insertion saves visiting the new elements.
      if (grown && in.bounds) {
        extent.add(*in.bounds);
      } else if (grown) {
        for (const uint32_t position : in.positions) {
          if (const DRElement* element = elements[position].get()) extent.add(element->bounds(false));
        }
      }
      return keep(extent);
    }
  }
  // Otherwise the whole drawing is measured from scratch and cached.
  return keep(ElementsExtent(elements, true, false, true));
}

bool DRDrawView::keptExtentHolds() const {
  // With nothing cached to check, or a cache that is already stale, this reports that it holds.
  // Otherwise the drawing is measured afresh and compared.
  if (!m_drawing || !m_measuredExtent || !(m_measuredExtent->stamp == drawingStamp())) return true;
  const Extent fresh = ElementsExtent(m_drawing->elements(), true, false, true);
  return fresh.any == m_measuredExtent->any && (!fresh.any || fresh.rect == m_measuredExtent->extent);
}

CSRect DRDrawView::selectionExtent(bool wantBounds, bool allElements) const {
  // Outside any SelectionExtentScope the extent is computed each call; inside one it is cached.
  if (m_selectionExtentScopes == 0)
    return elementExtent(std::span<DRElement* const>(m_selection), wantBounds, false, allElements);
  const DrawingStamp now = drawingStamp();
  const KeptSelectionExtent* kept = m_keptSelectionExtent ? &*m_keptSelectionExtent : nullptr;
  // The cache key includes both flags, since they change the result.
  if (kept && kept->stamp == now && kept->selectionChanges == m_selectionChanges && kept->wantBounds == wantBounds &&
      kept->allElements == allElements)
    return kept->extent;
  const CSRect extent = elementExtent(std::span<DRElement* const>(m_selection), wantBounds, false, allElements);
  m_keptSelectionExtent = KeptSelectionExtent{now, m_selectionChanges, wantBounds, allElements, extent};
  return extent;
}

DRDrawView::SelectionExtentScope::SelectionExtentScope(DRDrawView* view) : m_view(view) {
  // Scopes nest through a counter.
  if (m_view) ++m_view->m_selectionExtentScopes;
}

void DRDrawView::SelectionExtentScope::keepFrames(const CSRect& extent) {
  if (!m_view || m_view->m_selection.empty()) return;
  // The caller's extent is stored as the frames of all elements, so a following
  // selectionExtent(false, true) reuses it.
  m_view->m_keptSelectionExtent =
      KeptSelectionExtent{m_view->drawingStamp(), m_view->m_selectionChanges, false, true, extent};
}

DRDrawView::SelectionExtentScope::~SelectionExtentScope() {
  // Only the last scope to end drops the cache.
  if (m_view && --m_view->m_selectionExtentScopes == 0) m_view->m_keptSelectionExtent.reset();
}

CSRect DRDrawView::drawingExtent(bool allElements, bool forPrinting) const {
  if (!m_drawing) return {};
  return elementExtent(m_drawing->elements(), true, forPrinting, allElements);
}

// ---- Scrolling and pasting -----------------------------------------------------------------

void DRDrawView::ensureSelVisible() {
  if (m_selection.empty()) return;
  // The frames of all selected elements are used, including ignored texts. The view scrolls only
  // when originToShow returns an origin.
  const QRectF extent = ConvertMeasureRect(selectionExtent(false, true));
  if (const std::optional<QPointF> origin = DRAutoscroll::originToShow(extent, visibleRect())) scrollToPoint(*origin);
}

void DRDrawView::pasteElements(DRElementList&& elements, QPointF point, const CSRect& enclosingRect) {
  DRElementList pasted = std::move(elements);
  if (!m_drawing) return;
  CSPoint centre;
  DRUndoDescriptor descriptor;
  // A negative point means the centre of the visible area, labelled as a paste; a real point is a
  // drop, labelled as a drag.
  if (point.x() >= 0 && point.y() >= 0) {
    centre = ConvertViewPoint(point.x(), point.y());
    descriptor = kUndoDrag;
  } else {
    const CSRect visible = ConvertViewRect(visibleRect());
    centre = CSPoint{visible.x + visible.width / 2, visible.y + visible.height / 2};
    descriptor = kUndoPaste;
  }
  // The enclosing rectangle is centred on that point, rounded to whole points and kept at 0 or
  // beyond. For example, centre x 500, width 200 and enclosing x 30 give left 400 and a shift of
  // 370.
  const MeasureUnit left = std::max<MeasureUnit>(0, RoundMeasure(centre.x - enclosingRect.width / 2, kMeasurePerPoint));
  const MeasureUnit top = std::max<MeasureUnit>(0, RoundMeasure(centre.y - enclosingRect.height / 2, kMeasurePerPoint));
  const MeasureUnit dx = left - enclosingRect.x, dy = top - enclosingRect.y;
  for (const auto& element : pasted) {
    if (!element) continue;
    CSRect frame = element->frame();
    frame.x += dx;
    frame.y += dy;
    element->setFrame(frame);
    invalidateElementArea(element.get());
  }
  // The frames are moved before the entry opens. If it fails, the elements are freed with `pasted`
  // when the method returns.
  const DRListEntry entry = openListEntry(CSUndoManager::kFreshUndoID, kUndoActionAddRemove, descriptor);
  if (!entry) return;
  unselectAll(false);
  // The raw pointers are taken before `pasted` is moved away, so the added elements can be
  // selected afterwards.
  std::vector<DRElement*> added;
  for (const auto& element : pasted) {
    if (element) added.push_back(element.get());
  }
  const bool placed = m_viewController ? m_viewController->addElements(entry, std::move(pasted))
                                       : m_drawing->appendElements(std::move(pasted));
  if (placed) {
    // Only elements that were actually placed become the new selection.
    for (DRElement* element : added) addToSelection(element);
  }
  setDrawingFrame();
  selectionDidChange();
}

// ---- Modes and tools ---------------------------------------------------------------------

void DRDrawView::normalize(bool flag) {
  // Any polygon, reshape or typing in progress is ended. The flag also drops the duplicate offset.
  stopPolygon(false);
  if (DRElementScribble* shape = m_reshapeElement) {
    shape->setSuppressCasing(false);
    shape->setUnderConstruction(false);
    shape->setReshaping(false);
    m_reshapeElement = nullptr;
    setNeedsDisplay();
    updateProperties(true);
  }
  if (m_typingView) stopTyping();
  if (flag && m_drawing && m_drawing->isDupOffsetValid()) m_drawing->setDupOffsetValid(false);
  m_zoomOut = false;
  m_showRotateCursor = false;
  resetCursorRects();
}

void DRDrawView::toggleSelectTool() {
  // Leaving a tool remembers it, so a second toggle restores it.
  if (m_currentTool != kToolSelect) {
    m_previousTool = m_currentTool;
    if (m_toolbarView) m_toolbarView->setSelectedTool(kToolSelect);
  } else if (m_toolbarView) {
    m_toolbarView->setSelectedTool(m_previousTool);
  }
}

void DRDrawView::forceSelectTool() {
  // An unchanged tool returns before the previous tool is overwritten.
  if (m_currentTool == kToolSelect) return;
  m_previousTool = m_currentTool;
  if (m_toolbarView) m_toolbarView->setSelectedTool(kToolSelect);
  // The palette's announcement reaches the canvas only while it is in its
  // window; the tool changes either way.
  m_currentTool = kToolSelect;
  resetCursorRects();
}

// ---- Drops --------------------------------------------------------------------------------

bool DRDrawView::isOwnDrag(const QDropEvent* event) const {
  // A drag counts as this view's own if it started here, or if it carries the view's own drag
  // data.
  return event->source() == this || (m_dragPasteboard && event->mimeData() == m_dragPasteboard.data());
}

bool DRDrawView::acceptsDrop(const QMimeData* data) const {
  if (!data) return false;
  // One local file of a known drawing type is enough; the URLs are tried from the last one back.
  if (data->hasUrls()) {
    const QList<QUrl> urls = data->urls();
    for (auto it = urls.rbegin(); it != urls.rend(); ++it) {
      if (it->isLocalFile() && ClipboardServices().GetDrawFileType(it->toLocalFile()) != kDrawFileUnknown) return true;
    }
  }
  // Otherwise any one of the clipboard formats in g_clipboardTypes will do.
  return std::any_of(g_clipboardTypes.begin(), g_clipboardTypes.end(),
                     [data](const QString& type) { return data->hasFormat(type); });
}

void DRDrawView::setDragFocusRing(bool on) {
  m_drawDragFocusRing = on;
  setNeedsDisplay();
}

void DRDrawView::dragEnterEvent(QDragEnterEvent* event) {
  const bool sheet = m_windowController && m_windowController->hasAttachedSheet();
  // The drop is refused while the view is shut down, while a sheet is attached, for its own drags,
  // and for data it cannot use.
  if (m_shutDown || sheet || isOwnDrag(event) || !acceptsDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  setDragFocusRing(true);
}

void DRDrawView::dragMoveEvent(QDragMoveEvent* event) {
  // The focus ring doubles as the record that dragEnterEvent accepted the drag.
  if (!m_drawDragFocusRing) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DRDrawView::dragLeaveEvent(QDragLeaveEvent* event) {
  (void)event;
  setDragFocusRing(false);
}

void DRDrawView::dropEvent(QDropEvent* event) {
  if (!m_drawDragFocusRing || isOwnDrag(event)) {
    event->ignore();
    return;
  }
  const QPointF pixels = event->position();
  // The pixel position is divided by the zoom to give the drop point at zoom 1.
  ClipboardServices().Paste(this, event->mimeData(), pixels.x() / m_zoomValue, pixels.y() / m_zoomValue);
  event->setDropAction(Qt::CopyAction);
  event->accept();
  setDragFocusRing(false);
}
