/*
 * Wraps an engine document as a QObject and forwards most commands to engine functions, which act
 * either on the current pane or on the pane that belongs to a given view. Creating the object
 * links the engine document back to it and subscribes to the selection-change and redraw
 * notifications. Calling awake() adds the application activation hooks, and documentWillClose or
 * the destructor removes all of them. m_loading holds back selection drawing and the selection
 * mask until the first activation, blink or click clears it. Selection tracking must run start,
 * continue, end in that order. saveKinkInfo fills a tag-indexed table that the link and special
 * commands read later. InsertText feeds text to the engine one line at a time.
 */
#include "richtext/CBDocument.h"

#include <QFont>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>

#include "richtext/ContinuousView.h"
#include "richtext/Copying.h"
#include "richtext/CorvaneConfig.h"
#include "richtext/CorvaneHost.h"
#include "richtext/FindReplace.h"
#include "richtext/FontNames.h"
#include "richtext/Knots.h"
#include "richtext/LineFormat.h"
#include "richtext/Links.h"
#include "richtext/Lists.h"
#include "richtext/Locator.h"
#include "richtext/MouseSelection.h"
#include "richtext/Panes.h"
#include "richtext/PasteboardExport.h"
#include "richtext/Pictures.h"
#include "richtext/PropertyChanges.h"
#include "richtext/PropertyRuns.h"
#include "richtext/SelectionCommands.h"
#include "richtext/Selection.h"
#include "richtext/Styles.h"
#include "richtext/SystemServices.h"
#include "richtext/Tables.h"
#include "richtext/Typing.h"
#include "support/DynamicArrays.h"
#include "support/ModifierFlags.h"
#include "support/TextUtilities.h"

// Notification names: the closing one is posted by documentWillClose, and the selection-change and
// redraw ones are observed by the constructor.
const QString g_docClosingNotification = QStringLiteral("cvb.docClosing");
const QString g_cvbSelectionChangeNotification = QStringLiteral("cvb.selectionChange");
const QString g_redrawNotification = QStringLiteral("cvb.redraw");
const QString g_flashNotification = QStringLiteral("cvb.flash");
const QString g_cursorChangeNotification = QStringLiteral("cvb.cursorChange");
const QString g_scrollDoneNotification = QStringLiteral("cvb.scrollDone");
const QString g_selectionPriorityChangeNotification = QStringLiteral("cvb.selectionPriorityChange");
const QString g_cvbZoomChangeNotification = QStringLiteral("cvb.zoomChange");
const QString g_horizontalScrollNotification = QStringLiteral("tindlewick.hscroll");
const QString g_verticalScrollNotification = QStringLiteral("tindlewick.vscroll");

namespace {

// The width maxDraftWidth returns while the page width is zero.
constexpr double kDefaultDraftWidth = 612.0;
// Stored into m_linkInvalidation by awake.
constexpr int32_t kLinkInvalidationAfterAwake = 2000000000;
// The number of slots selectionMaskCore fills with all-ones when asked. Only slots 0, 1, 2, 4 and
// 5 are ever overwritten afterwards, so the others stay all-ones.
constexpr uint32_t kMaskSlots = 9;
// The flag bytes of the engine document this class reads: the first is the
// dirty flag, the fourth is reported in the selection mask.
uint8_t& DirtyFlag(CorvaneDoc* doc) { return doc->replaceTextFlag; }
uint8_t FourthFlag(const CorvaneDoc* doc) { return doc->styleAtomsOnly; }

// Byte 3 and 4 of contentsFlags: the table bounds; byte 2: invisibles.
constexpr uint32_t kShowInvisibles = 2;
// toggleShowBounds always sets both bytes together, but showingBounds reads only the first.
constexpr uint32_t kTableBounds = 3;
constexpr uint32_t kTableBounds2 = 4;

// A caret: no object is selected and the anchor equals the end.
bool IsEmptySelection(const Pane* pane) { return pane->objectSelection == kNoCpValue && pane->anchor == pane->end; }

// memcpy copies the first eight bytes of the record body without alignment or aliasing trouble.
// Only these eight bytes reach the mask slots.
uint64_t FirstBodyBytes(const Properties& record) {
  uint64_t value = 0;
  std::memcpy(&value, record.body.bytes, sizeof value);
  return value;
}

}  // namespace

// Returns nullptr when the engine cannot make a document, so no object ever wraps a null document.
std::unique_ptr<CBDocument> CBDocument::create(QObject* parent) {
  CorvaneDoc* doc = NewCorvaneDoc(kViewDocument);
  if (!doc) return nullptr;
  return std::unique_ptr<CBDocument>(new CBDocument(doc, parent));
}

// Links the engine document back to this object. Both observers are registered with this as owner,
// so a single removeObserver call in stopObserving drops them.
CBDocument::CBDocument(CorvaneDoc* doc, QObject* parent) : QObject(parent), m_doc(doc) {
  m_doc->ownerObject = this;
  auto& center = NotificationCenter::defaultCenter();
  center.addObserver(this, g_cvbSelectionChangeNotification, this, [this](const CSNotification&) {
    selectionChanged();
  });
  center.addObserver(this, g_redrawNotification, this, [this](const CSNotification&) { redrawDocument(); });
  m_observing = true;
}

// documentWillClose returns at once if the window already ran it. The engine document is destroyed
// last because closing the panes still needs it.
CBDocument::~CBDocument() {
  stopObserving();
  documentWillClose();
  DestroyDocument(m_doc);
  m_doc = nullptr;
}

// Removes the notification observers and any connection from the application object. The flag
// makes repeated calls do nothing.
void CBDocument::stopObserving() {
  if (!m_observing) return;
  NotificationCenter::defaultCenter().removeObserver(this);
  disconnect(qGuiApp, nullptr, this, nullptr);
  m_observing = false;
}

// Every application state other than active counts as deactivation. Both handlers skip
// invalidation while loading.
void CBDocument::awake() {
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) activate();
      else deactivate();
    });
    m_observing = true;
  }
  m_linkInvalidation = kLinkInvalidationAfterAwake;
}

// Null when the view is not a CBDocumentView, so every caller checks the result.
CBDocumentView* CBDocument::documentView(QObject* view) { return dynamic_cast<CBDocumentView*>(view); }

// Only the first call after loading notes a selection change, and later calls return early.
// startSelection clears the flag directly without this note.
void CBDocument::clearLoading() {
  if (!m_loading) return;
  m_loading = false;
  NoteSelectionChanged(m_doc);
}

// ---- Core ------------------------------------------------------------------------

bool CBDocument::isDirty() const { return DirtyFlag(m_doc) != 0; }
// Locked by this object's own flag or by the engine's password lock.
bool CBDocument::isLocked() const { return m_locked || IsPasswordLocked(m_doc); }
// userLength is textLimit and totalLength is cpLimit. Scrolling clamps to the first, and
// setSelection clamps to the second.
uint32_t CBDocument::userLength() const { return m_doc->textLimit; }
uint32_t CBDocument::totalLength() const { return m_doc->cpLimit; }

// Activation clears the highlight-shown flag before turning the selection on. Deactivation only
// invalidates the selection.
void CBDocument::setActive(bool active) {
  m_doc->active = active ? 1 : 0;
  clearLoading();
  Pane* pane = CurrentPane(m_doc);
  if (active) {
    pane->selectionFlags[kSelHighlightShown] = 0;
    TurnOnSel(m_doc);
  } else {
    InvalidateSel(m_doc);
  }
  InvalShorthand();
}

QSizeF CBDocument::paperSize() const { return QSizeF(m_doc->pageWidth, m_doc->pageHeight); }

// Page size in measure units: points times kMeasurePerPoint, minus the margins, which are already
// in measure units. The 64-bit multiply keeps large pages from overflowing.
CSPoint CBDocument::pageSize() const {
  const DocProps& props = m_doc->docProps;
  return CSPoint{int64_t(m_doc->pageWidth) * kMeasurePerPoint - props.left - props.right,
                 int64_t(m_doc->pageHeight) * kMeasurePerPoint - props.top - props.bottom};
}

void CBDocument::documentWillClose() {
  // Runs from the window and again from the destructor: once is enough.
  if (m_closing) return;
  // The flag is set before the panes close, so a call that re-enters during closing returns early.
  m_closing = true;
  closeAllPanes();
  // Posted after the panes are freed, with this object as the sender. The stopObserving call that
  // follows does nothing when the destructor has already run it.
  NotificationCenter::defaultCenter().post(g_docClosingNotification, this);
  stopObserving();
}

void CBDocument::wipeDocMemory() { WipeFindState(); }

// A backward search ignores fromStart.
bool CBDocument::performFind(bool fromStart, bool forward) {
  return forward ? FindNext(m_doc, fromStart) : FindPrevious(m_doc);
}

// Activation and deactivation both just invalidate the selection, and neither does anything while
// loading.
void CBDocument::activate() {
  if (!m_loading) InvalidateSel(m_doc);
}

void CBDocument::deactivate() {
  if (!m_loading) InvalidateSel(m_doc);
}

void CBDocument::redrawDocument() { InvalAfterEdit(m_doc, 3); }

void CBDocument::selectionChanged() { m_undoDomain = 1; }

// ---- Select ------------------------------------------------------------------------

uint32_t CBDocument::convertModifiers(uint32_t flags) {
  // Each platform bit present in flags sets its engine bit, and bits missing from the table are
  // dropped. For example, shift plus command gives kEngineShift | kEngineCommand.
  static constexpr struct {
    uint32_t platform, engine;
  } kTable[] = {
      {kAlphaShiftKeyMask, kEngineCapsLock}, {kCommandKeyMask, kEngineCommand},
      {kControlKeyMask, kEngineControl},     {kNumericPadKeyMask, kEngineNumericPad},
      {kFunctionKeyMask, kEngineFunction},   {kOptionKeyMask, kEngineOption},
      {kShiftKeyMask, kEngineShift},
  };
  uint32_t bits = 0;
  for (const auto& row : kTable)
    if (flags & row.platform) bits |= row.engine;
  return bits;
}

uint64_t CBDocument::selectionMask() const { return selectionMaskCore(nullptr); }

uint64_t CBDocument::selectionMaskCore(uint64_t* out) const {
  if (out) std::fill(out, out + kMaskSlots, ~uint64_t(0));
  // While loading the mask is 0 and every out slot stays all-ones.
  if (m_loading) return 0;
  uint64_t mask = kMaskDocument;
  if (FourthFlag(m_doc)) mask |= kMaskFourthFlag;
  Pane* pane = CurrentPane(m_doc);
  // A negative anchor is read as cp 0, here and in the other anchor reads in this class.
  const uint32_t anchor = uint32_t(std::max(pane->anchor, 0));
  const bool empty = IsEmptySelection(pane);
  mask |= empty ? kMaskCaret : kMaskRange;
  // A selected picture adds kMaskRange even though its text selection is empty.
  if (IsSelectionPicture(m_doc, nullptr)) mask |= kMaskPicture | kMaskRange;
  // Knot bits are checked only for a non-empty text selection, using the knot at the anchor. An
  // index of kNoCpValue means there is no knot there.
  if (!empty && pane->objectSelection == kNoCpValue) {
    KnotFormat knot;
    FetchKnot(m_doc, anchor, &knot, 0);
    const uint32_t type = knot.index == kNoCpValue ? kKnotNone : knot.entry.type;
    if (type == kKnotBookmark || type == kKnotCheckbox || type == kKnotDivider || type == kKnotTag ||
        type == kKnotVariable)
      mask |= kMaskInKnot;
    if (CpIsWithinKnot(m_doc, anchor, kKnotLink, nullptr)) mask |= kMaskLink;
  }
  KnotFormat table;
  if (isTableSelected(pane, &table)) {
    mask |= kMaskTable;
    if (pane->granularity == kGranularityCells) mask |= kMaskTableCells;
    // Slot 4 gets the table knot's property bytes only when its record is found.
    if (out) {
      const Properties* record = PropertiesAtIndex(m_doc, table.entry.props);
      if (record) out[4] = FirstBodyBytes(*record);
    }
  }
  KnotFormat list;
  if (CpIsWithinKnot(m_doc, anchor, kKnotList, nullptr)) {
    mask |= kMaskList;
    ListProps props;
    // Slot 5 gets the list's properties, built into a record, only when FetchList succeeds.
    if (out && FetchList(m_doc, pane, anchor, &list, &props)) {
      Properties record;
      InitProperties(kListProperties, &record, &props);
      out[5] = FirstBodyBytes(record);
    }
  }
  // Slots 0, 1 and 2 hold character, paragraph and chapter properties, each built in turn into the
  // same reused record.
  if (out) {
    Properties record;
    CharProps chars;
    FetchCharPropsFromSelection(m_doc, &chars);
    InitProperties(kCharProperties, &record, &chars);
    out[0] = FirstBodyBytes(record);
    ParaProps para;
    DocRange paragraph;
    FetchParaProps(m_doc, pane, anchor, &paragraph, &para);
    InitProperties(kParaProperties, &record, &para);
    out[1] = FirstBodyBytes(record);
    ChapterProps chapter;
    DocRange chapterRange;
    FetchChapterProps(m_doc, anchor, &chapterRange, &chapter);
    InitProperties(kChapterProperties, &record, &chapter);
    out[2] = FirstBodyBytes(record);
  }
  return mask;
}

// Returns kCBNotFound with length 0 for an object selection, or for a cell selection that has a
// first column. Otherwise the length is end minus anchor.
CBRange CBDocument::selectionRange() const {
  const Pane* pane = CurrentPane(m_doc);
  // Object and column selections have no cp range to give.
  const bool columns = pane->granularity == kGranularityCells && pane->firstColumn != kNoCpValue;
  if (pane->objectSelection != kNoCpValue || columns) return CBRange{kCBNotFound, 0};
  return CBRange{pane->anchor, int64_t(pane->end) - pane->anchor};
}

// Input that is not found or negative is ignored. The end is clamped to cpLimit and the start to
// the end. With cpLimit 25, {10, 20} selects 10..25 and {30, 0} selects 25..25.
void CBDocument::setSelection(CBRange range) {
  if (range.location == kCBNotFound || range.location < 0 || range.length < 0) return;
  const int64_t limit = std::min<int64_t>(range.location + range.length, m_doc->cpLimit);
  const int64_t first = std::min<int64_t>(range.location, limit);
  SelectCps(m_doc, uint32_t(first), uint32_t(limit), true);
}

void CBDocument::showSelection() {
  // Holding Alt passes the option flag on to ShowSelection.
  const bool option = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
  ShowSelection(m_doc, option, true);
}

// Tracking is switched off before the checks, so an unknown view or a locked document still stops
// any earlier drag. The clicked pane becomes current, its index found from its place in the panes
// array, before ClickDraft runs.
void CBDocument::startSelection(QPointF point, QObject* view, int32_t selectionType, uint32_t modifiers) {
  Pane* pane = paneForView(view);
  SetSelectionTracking(m_doc, false);
  if (!pane || IsPasswordLocked(m_doc)) return;
  m_loading = false;
  m_selectionBegun = true;
  NoteSelectionWillChange(m_doc);
  m_doc->currentPane = uint32_t(pane - m_doc->panes);
  ClickDraft(m_doc, uint32_t(selectionType), convertModifiers(modifiers), point.x(), point.y());
}

// Moves count only between startSelection and endSelection.
void CBDocument::continueSelection(QPointF point) {
  if (m_selectionBegun) ContinueTextSelectionTracking(m_doc, point.x(), point.y());
}

// Tracking ends and the change is noted only once per started selection.
void CBDocument::endSelection() {
  if (!m_selectionBegun) return;
  m_selectionBegun = false;
  EndTextSelectionTracking(m_doc);
  NoteSelectionChanged(m_doc);
}

void CBDocument::performSelectionKey(int32_t key, uint32_t forcedModifiers, QObject* view) {
  if (!paneForView(view)) return;
  // Nonzero forced modifiers are used as given. Zero means the keyboard's current modifiers are
  // read and converted.
  const uint32_t modifiers =
      forcedModifiers ? forcedModifiers : convertModifiers(ModifierFlags(QGuiApplication::queryKeyboardModifiers()));
  SelectKeyDraft(m_doc, uint32_t(key), modifiers, 0);
}

// ---- Edit ----------------------------------------------------------------------------

bool CBDocument::copySelection() { return CopySelection(m_doc); }

CorvaneDoc* CBDocument::copyToPasteboard(QMimeData* pasteboard) {
  // The copy is made as the engine's clipboard document, which is then
  // handed over and the engine's own put back.
  CorvaneDoc* saved = g_clipboardDoc;
  QMimeData* savedPasteboard = g_copyPasteboard;
  // With the global cleared, whatever CopySelection leaves there is the new copy. Both globals are
  // restored whether the copy worked or not.
  g_clipboardDoc = nullptr;
  g_copyPasteboard = pasteboard;
  const bool copied = CopySelection(m_doc);
  CorvaneDoc* made = g_clipboardDoc;
  g_clipboardDoc = saved;
  g_copyPasteboard = savedPasteboard;
  // A failed copy destroys whatever was made. On success the new document goes to the caller, and
  // nothing here keeps it.
  if (!copied) {
    DestroyDocument(made);
    return nullptr;
  }
  return made;
}

void CBDocument::setNormalFont(const QFont& font, bool force) {
  // The size is passed in quarter points through uint16_t, so 12 pt becomes 48.
  SetNormalFont(m_doc, IndexOfFont(font.family()), int16_t(uint16_t(font.pointSizeF() * 4)), force);
}

void CBDocument::getDefaultProps(Properties* props, char16_t listType) {
  // A null props pointer is ignored.
  if (props) SetDefaultListProps(m_doc, listType, props);
}

// A null pane means the current one, and an object selection never counts. When asked, the table
// knot is fetched from the table's first cp.
bool CBDocument::isTableSelected(Pane* pane, KnotFormat* table) const {
  if (!pane) pane = CurrentPane(m_doc);
  if (pane->objectSelection != kNoCpValue) return false;
  DocRange range;
  if (!CpIsWithinKnot(m_doc, uint32_t(std::max(pane->anchor, 0)), kKnotTable, &range)) return false;
  if (table) FetchKnot(m_doc, range.first, table, kKnotTable);
  return true;
}

uint32_t CBDocument::pictureCount() const { return PictureCount(m_doc); }

// One entry per picture index, with an empty image where the entry or its image is missing, so
// list positions match picture indexes.
QList<CSImage> CBDocument::pictures() const {
  QList<CSImage> images;
  for (uint32_t i = 0; i < PictureCount(m_doc); ++i) {
    const PictureEntry* entry = PictureAtIndex(m_doc, i);
    images.append(entry && entry->image ? *entry->image : CSImage());
  }
  return images;
}

CSImage CBDocument::pictureForIndex(uint32_t index) const {
  // An out-of-range index gives an empty image and never reaches PictureAtIndex.
  const PictureEntry* entry = index < PictureCount(m_doc) ? PictureAtIndex(m_doc, index) : nullptr;
  return entry && entry->image ? *entry->image : CSImage();
}

uint32_t CBDocument::addPicture(const CSImage& image) { return StorePicture(m_doc, image, nullptr); }

namespace {
// The undo kind of a picture put in from the document object.
constexpr uint32_t kInsertPictureUndo = 22;
}  // namespace

// documentWillChange and documentDidChange bracket every engine edit in this class.
bool CBDocument::addAndInsertPicture(const CSImage& image) {
  documentWillChange();
  const bool done = InsertPicture(m_doc, image, nullptr, kInsertPictureUndo);
  documentDidChange();
  return done;
}

bool CBDocument::insertPictureWithIndex(uint32_t index) {
  documentWillChange();
  const bool done = InsertPictureWithIndex(m_doc, index, kInsertPictureUndo);
  documentDidChange();
  return done;
}

void CBDocument::changeListIndent(bool indent) {
  documentWillChange();
  ChangeListIndent(m_doc, indent);
  documentDidChange();
}

bool CBDocument::insertList(const ListProps* list) {
  documentWillChange();
  // A null list removes the list, and anything else inserts the given list.
  const bool done = list ? InsertList(m_doc, *list) : DeleteList(m_doc);
  documentDidChange();
  return done;
}

bool CBDocument::findBrokenLink(bool forward) { return FindBrokenLink(m_doc, forward, false); }

// Keeps up to kKinkInfoCount line marks: each mark's cp, its offset from the line's first cp (0
// when the mark lies before it), and its code. The remaining slots are reset. With firstCp 100, a
// mark at cp 130 stores offset 30.
void CBDocument::saveKinkInfo(const LineFormat& line) {
  const uint32_t count = std::min(line.lineMarkCount, kKinkInfoCount);
  for (uint32_t i = 0; i < kKinkInfoCount; ++i) {
    if (i < count) {
      const LineMark& mark = line.lineMarks[i];
      m_kinkInfos[i] = KinkInfo{int32_t(mark.cp), mark.cp - std::min(mark.cp, line.firstCp), int32_t(mark.code)};
    } else {
      m_kinkInfos[i] = KinkInfo{};
    }
  }
  if (CBDocumentView* view = documentView(currentPaneView())) view->setSelectionType(0);
}

const KinkInfo* CBDocument::kinkInfo(int32_t tag) const {
  // A menu item's tag indexes the table: anything else finds nothing.
  if (tag < 0 || uint32_t(tag) >= kKinkInfoCount || m_kinkInfos[tag].cp < 0) return nullptr;
  // The table outlives later edits, so a cp at or past the current end is rejected.
  if (uint32_t(m_kinkInfos[tag].cp) >= m_doc->cpLimit) return nullptr;
  return &m_kinkInfos[tag];
}

void CBDocument::executeSpecial(int32_t tag) {
  // The stored cp and kink are handed on to the engine action.
  if (const KinkInfo* info = kinkInfo(tag)) PerformLineKinkAction(m_doc, uint32_t(info->cp), uint32_t(info->lineKink));
}

void CBDocument::copyLink(int32_t tag) {
  const KinkInfo* info = kinkInfo(tag);
  if (!info) return;
  KnotFormat link;
  FetchKnot(m_doc, uint32_t(info->cp), &link, kKnotLink);
  // Copies only when a link knot is found at the saved cp.
  if (link.index != kNoCpValue) CopyCorvaneLink(link);
}

void CBDocument::openLinkFile(int32_t tag) {
  const KinkInfo* info = kinkInfo(tag);
  if (!info) return;
  KnotFormat link;
  FetchKnot(m_doc, uint32_t(info->cp), &link, kKnotLink);
  // A click reveals file links unless configured to open them; this
  // command does the other.
  if (link.index != kNoCpValue) FollowHyperLink(LinkAddressString(link), !g_corvaneConfig.openFileLinks);
}

void CBDocument::selectList() {
  Pane* pane = CurrentPane(m_doc);
  KnotFormat list;
  // Selects the whole list only when a list knot is found at the anchor.
  if (FetchList(m_doc, pane, uint32_t(std::max(pane->anchor, 0)), &list, nullptr) && list.index != kNoCpValue)
    SelectCps(m_doc, list.start, list.limit, true);
}

void CBDocument::selectTable() {
  const Pane* pane = CurrentPane(m_doc);
  KnotFormat table;
  // Selects the whole table when the anchor lies in one.
  if (FetchTable(m_doc, uint32_t(std::max(pane->anchor, 0)), &table, nullptr, nullptr))
    SelectCps(m_doc, table.start, table.limit, true);
}

void CBDocument::selectTableRows() {
  const Pane* pane = CurrentPane(m_doc);
  const uint32_t anchor = uint32_t(std::max(pane->anchor, 0));
  // A backward selection's end is lifted to the anchor, so it selects just the anchor's row.
  const uint32_t end = uint32_t(std::max(pane->end, pane->anchor));
  KnotFormat table, row;
  if (!FetchTable(m_doc, anchor, &table, &row, nullptr)) {
    Beep();
    return;
  }
  const uint32_t first = row.start;
  uint32_t limit = row.limit;
  // Extends to the row holding the last selected character. If the selection leaves the table, it
  // extends through table.limit - 1. For example, anchor in row 2 and end in row 4 give row 2's
  // start to row 4's limit.
  if (end > anchor) {
    KnotFormat lastTable, lastRow;
    if (FetchTable(m_doc, end - 1, &lastTable, &lastRow, nullptr) && lastTable.start == table.start)
      limit = std::max(limit, lastRow.limit);
    else
      limit = std::max(limit, table.limit - 1);  // through the table's last row
  }
  SelectCps(m_doc, first, limit, true);
}

// ---- Display -----------------------------------------------------------------------

void CBDocument::drawView(QObject* view, const QRectF& clip) {
  Pane* pane = paneForView(view);
  // Nothing is drawn for an unknown view or a password-locked document.
  if (!pane || IsPasswordLocked(m_doc)) return;
  DrawDraftView(m_doc, pane, clip);
}

Pane* CBDocument::paneForView(QObject* view) const {
  const int32_t index = PaneIndexForView(m_doc, view);
  // A negative index means the view is not one of this document's panes.
  return index < 0 ? nullptr : &m_doc->panes[index];
}

Pane* CBDocument::currentPane() const { return CurrentPane(m_doc); }

QObject* CBDocument::currentPaneView() const {
  const Pane* pane = CurrentPane(m_doc);
  return pane ? pane->view : nullptr;
}

void CBDocument::closeAllPanes() { FreeAllPanes(m_doc); }

int64_t CBDocument::draftWidth(QObject* view) const {
  Pane* pane = paneForView(view);
  return pane ? DraftWidth(m_doc, pane) : 0;
}

void CBDocument::trashDisplay(QObject* view) {
  if (Pane* pane = paneForView(view)) TrashDisplayForPane(m_doc, pane);
}

// Fit-to-window is one document-wide flag, and the view only has to be a pane.
bool CBDocument::draftFitsToWindow(QObject* view) const { return paneForView(view) && m_doc->fitToWindow; }

int32_t CBDocument::lineCountForDelta(float delta, QObject* view) const {
  Pane* pane = paneForView(view);
  return pane ? int32_t(LineCountForScrollHeight(m_doc, pane, delta)) : 0;
}

CBRange CBDocument::paneRange(QObject* view) const {
  const Pane* pane = paneForView(view);
  if (!pane) return CBRange{0, 0};
  DocRange range;
  GetPaneRange(m_doc, pane, &range);
  return CBRange{range.first, int64_t(range.limit) - range.first};
}

double CBDocument::leftPaneEdge(QObject* view) const {
  const Pane* pane = paneForView(view);
  return pane ? double(pane->margin) : 0.0;
}

uint32_t CBDocument::draftHeight(QObject* view) const {
  Pane* pane = paneForView(view);
  // Returns a cp count, not a pixel height. The first display line is skipped when the pane is
  // scrolled part way into it. The last line is dropped when its bottom reaches the view's height,
  // but only when there are at least two lines.
  if (!pane || !pane->displayLines) return 0;
  const uint32_t count = SizeOfDynamicCPArray(pane->displayLines);
  if (count == 0) return 0;
  const uint32_t start = pane->topOffset != 0 ? 1 : 0;
  uint32_t end = count;
  if (count > 1) {
    QRectF viewRect;
    GetViewRect(&viewRect, m_doc, pane);
    DisplayLine last;
    FetchDynamicCPArrayEntry(pane->displayLines, count - 1, &last);
    if (last.top + last.height >= viewRect.height()) end = count - 1;
  }
  if (start >= end) return 0;
  return CpAtIndex(pane->displayLines, end) - CpAtIndex(pane->displayLines, start);
}

double CBDocument::maxDraftWidth() const {
  // Page width in points minus the margins, which are converted from measure units back to points.
  if (m_doc->pageWidth == 0) return kDefaultDraftWidth;
  const DocProps& props = m_doc->docProps;
  return double(m_doc->pageWidth) - double(props.left + props.right) / double(kMeasurePerPoint);
}

void CBDocument::scrollDraft(QObject* view, uint32_t position, uint32_t unit, bool vertical) {
  Pane* pane = paneForView(view);
  if (!pane) return;
  // A horizontal scroll only trashes the draft and ignores position and unit.
  if (!vertical) {
    TrashDraft(m_doc, pane, false);
    return;
  }
  // The position is relative to the pane's first cp. It is summed in 64 bits, clamped to
  // textLimit, and any unit other than the three handled is ignored.
  if (unit == kScrollToCp) {
    // The cp comes relative to the first cp the pane shows.
    const uint64_t cp = uint64_t(position) + uint64_t(std::max(pane->firstCp, 0));
    ScrollVertDraft(m_doc, pane, int32_t(std::min<uint64_t>(cp, m_doc->textLimit)), kScrollToCp);
  } else if (unit == kScrollByLine || unit == kScrollByPage) {
    ScrollVertDraft(m_doc, pane, int32_t(position), int32_t(unit));
  }
}

void CBDocument::focusView(QObject* view) {
  if (Pane* pane = paneForView(view)) focusPane(uint32_t(pane - m_doc->panes));
}

void CBDocument::focusPane(uint32_t index) {
  // Only panes 0 and 1 can take focus, and only when they exist.
  if (index >= std::min<uint32_t>(PaneCountForDoc(m_doc), 2)) return;
  Pane* pane = &m_doc->panes[index];
  if (CBDocumentView* view = documentView(pane->view))
    if (!view->isFocusView()) view->makeFocusView();
  // The view gets focus first. The selection is always redrawn, but ChangeFocusPane runs only when
  // the current pane really changes.
  const bool changed = m_doc->currentPane != index;
  m_doc->currentPane = index;
  pane->selectionFlags[kSelHighlightShown] = 0;
  InvalidateSel(m_doc);
  if (changed) ChangeFocusPane(m_doc, pane);
  UpdateTableBoundsTool(pane);
}

void CBDocument::unfocusView(QObject* view) {
  if (paneForView(view)) InvalidateSel(m_doc);
}

void CBDocument::blinkInsertionPoint() {
  clearLoading();
  const Pane* pane = CurrentPane(m_doc);
  // Only a caret blinks, and never in a locked document. With steadyCaret set, the caret toggles
  // only while its highlight is marked shown.
  if (isLocked() || !IsEmptySelection(pane)) return;
  if (g_corvaneConfig.steadyCaret == 0 || pane->selectionFlags[kSelHighlightShown]) ToggleSel(m_doc);
}

void CBDocument::hideInsertionPoint() {
  if (IsEmptySelection(CurrentPane(m_doc))) TurnOffSel(m_doc);
}

bool CBDocument::showingBounds() const { return CurrentPane(m_doc)->contentsFlags[kTableBounds] != 0; }

void CBDocument::toggleShowBounds() {
  Pane* pane = CurrentPane(m_doc);
  // Bounds are shown only when both flags were off, and anything else clears both. One flag on
  // means both go off.
  const uint8_t show = !pane->contentsFlags[kTableBounds] && !pane->contentsFlags[kTableBounds2];
  pane->contentsFlags[kTableBounds] = pane->contentsFlags[kTableBounds2] = show;
  TurnOffSel(m_doc);
  UpdateTableBoundsTool(pane);
  InvalView(pane);
  if (CBDocumentView* view = documentView(pane->view)) view->redisplay();
}

bool CBDocument::showingMarks() const { return CurrentPane(m_doc)->contentsFlags[kShowInvisibles] != 0; }

void CBDocument::toggleShowMarks() {
  Pane* pane = CurrentPane(m_doc);
  // Flips the invisibles byte and redraws the pane and its view.
  pane->contentsFlags[kShowInvisibles] = !pane->contentsFlags[kShowInvisibles];
  TurnOffSel(m_doc);
  UpdateShowMarksTool(pane);
  InvalView(pane);
  if (CBDocumentView* view = documentView(pane->view)) view->redisplay();
}

void CBDocument::setCursor(QPointF point, QObject* view) {
  Pane* pane = paneForView(view);
  CBDocumentView* target = documentView(view);
  if (!pane || !target) return;
  Locator locator;
  InitLocator(m_doc, pane, &locator);
  locator.exact = 1;  // the character under the point
  const bool onText = LocatePointInDoc(&locator, kLocateClick, point.x(), point.y());
  Qt::CursorShape shape = Qt::ArrowCursor;
  // On a table column edge the cursor shows resizing, unless the document is locked or an object
  // is selected. Over text it is an I-beam, an arrow over checkboxes, pictures and tags, and a
  // pointing hand over links and over variables whose word1 is 7 or 15.
  if (locator.columnEdge != kNoCpValue) {
    // A column's edge in a table: resizing, unless nothing may change.
    shape = isLocked() || pane->objectSelection != kNoCpValue ? Qt::IBeamCursor : Qt::SplitHCursor;
  } else if (onText && locator.cp < m_doc->cpLimit) {
    shape = Qt::IBeamCursor;
    KnotFormat knot;
    FetchKnot(m_doc, locator.cp, &knot, 0);
    switch (knot.index == kNoCpValue ? kKnotNone : knot.entry.type) {
      case kKnotCheckbox:
      case kKnotPicture:
      case kKnotTag:
        shape = Qt::ArrowCursor;
        break;
      case kKnotLink:
        shape = Qt::PointingHandCursor;
        break;
      case kKnotVariable:
        if (knot.entry.word1 == 7 || knot.entry.word1 == 15) shape = Qt::PointingHandCursor;
        break;
      default:
        break;
    }
  }
  target->setViewCursor(shape);
}

bool InsertText(CorvaneDoc* doc, CBDocument* owner, const QString& text, bool typed, bool checkControl, bool noUndo) {
  // Empty text or no current pane inserts nothing and returns false.
  if (!doc || text.isEmpty()) return false;
  Pane* pane = CurrentPane(doc);
  if (!pane) return false;
  const bool lineBreak = text.size() == 1 && (text[0] == u'\n' || text[0] == QChar(0x2028));
  // A single typed line break (LF or U+2028) in a text selection inside a list or table is
  // reported done without inserting anything.
  if (owner && typed && lineBreak && pane->objectSelection == kNoCpValue && pane->granularity != kGranularityCells) {
    const auto anchor = uint32_t(std::max(pane->anchor, 0));
    if (CpIsWithinKnot(doc, anchor, kKnotList, nullptr) || CpIsWithinKnot(doc, anchor, kKnotTable, nullptr))
      return true;
  }
  QString units = text;
  // CR becomes LF. With checkControl set, VT, FF and control-type characters become spaces.
  for (QChar& c : units) {
    if (c == u'\r') {
      c = u'\n';
    } else if (checkControl && (c == u'\v' || c == u'\f' || TypeOfChar(c.unicode()) == kCharControl)) {
      c = u' ';
    }
  }
  // The pointer stays valid because units is not changed while the loop runs.
  const auto* data = reinterpret_cast<const char16_t*>(units.utf16());
  DeferDisplay();
  bool done = true;
  // Only the first chunk gets the undo mode: 0 without undo, 1 when typed, 3 otherwise. Later
  // chunks use 0.
  uint32_t mode = noUndo ? 0 : typed ? 1 : 3;
  // Inserts one line at a time, each chunk ending just after an LF, and stops at the first
  // failure. For "ab\ncd", "ab\n" goes in with the mode, then "cd" goes in with 0.
  for (qsizetype from = 0; done && from < units.size();) {
    const qsizetype lineFeed = units.indexOf(u'\n', from);
    const qsizetype end = lineFeed < 0 ? units.size() : lineFeed + 1;
    done = InsertTextOverSel(doc, data + from, uint32_t(end - from), mode);
    mode = 0;
    from = end;
  }
  UndeferDisplay(2);
  // The selection is scrolled into view unless that is suppressed.
  if (!IsSelectionScrollSuppressed()) EnsureSelVisible(doc, CurrentPane(doc));
  return done;
}
