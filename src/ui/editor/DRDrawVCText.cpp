// The drawing controller's commands for texts (alignment, style, size, the
// font and colour panels, combining and shrinking), for copying and pasting
// element and text styles, and for paintings (converting the selection, new
// blank paintings, imported image files) and the shape and background
// sheets.

#include <QAction>
#include <QApplication>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>
#include <memory>

#include "interchange/ImportNotice.h"
#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementClosed.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRModelServices.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "model/DRSettingsChange.h"
#include "model/TextLayout.h"
#include "platform/NotificationCenter.h"
#include "platform/OverrideCursors.h"
#include "support/CSCore.h"
#include "support/CSImage.h"
#include "support/Categories.h"
#include "support/TextUtilities.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DREditorAppServices.h"
#include "ui/editor/DREditorDialogs.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"

namespace {

// The font size steps stop at this size, in points.
constexpr double kSmallestFontSize = 4.0;
// Shrinking leaves this much room beside the widest line, in points.
constexpr double kShrinkTextSlack = 2.0;
// New and imported paintings stand this far below the drawing's content
// and imported ones this far from the left edge, in points.
constexpr double g_importSpacing = 16.0;
// The painting-size sheet opens on this size, in points; the centring flag
// value that hides the sheet's centring box.
constexpr QSizeF kDefaultPaintingSize{288, 288};
constexpr int kHideCenterBox = 23;
// Shown in the colour panel for texts of different colours: opaque black.
constexpr Kolor kMixedTextColorShown = 0x64000000;

// A null element counts as no text, so callers can pass selection entries unchecked.
bool IsText(const DRElement* element) {
  return element && element->elementType() == kElementText;
}

// The text style of the kinds that have one: texts, and scribbles, polygons
// and bent lines (their captions).
const DRTextInfo* TextStyleOf(const DRElement* element) {
  // Texts are tried before scribbles. Any other kind, and null, gives null, which callers take as
  // "skip this element".
  if (const auto* text = dynamic_cast<const DRElementText*>(element)) return &text->textInfo();
  if (const auto* scribble = dynamic_cast<const DRElementScribble*>(element)) return &scribble->textInfo();
  return nullptr;
}

// Mirrors TextStyleOf. An element of neither kind is left as it was, so pasting a text style never
// alters other kinds.
void SetTextStyle(DRElement* element, const DRTextInfo& style) {
  if (auto* text = dynamic_cast<DRElementText*>(element))
    text->setTextInfo(style);
  else if (auto* scribble = dynamic_cast<DRElementScribble*>(element))
    scribble->setTextInfo(style);
}

// The point size of a font, however it was given.
double PointSize(const QFont& font) {
  // QFont reports a point size of -1 for a font set in pixels, so the pixel size is taken as the
  // number instead. A font with neither size set gives 0.
  if (font.pointSizeF() > 0) return font.pointSizeF();
  return font.pixelSize() > 0 ? font.pixelSize() : 0;
}

void Beep() {
  QApplication::beep();
}

}  // namespace

// ---- Shared -----------------------------------------------------------------------------

std::vector<DRElement*> DRDrawVC::selectedTexts() const {
  // Keeps the selection's order. With no view the list is empty, which every validator below reads
  // as nothing to act on.
  std::vector<DRElement*> texts;
  if (!m_view) return texts;
  for (DRElement* element : m_view->selection()) {
    if (IsText(element)) texts.push_back(element);
  }
  return texts;
}

void DRDrawVC::postFontChange() {
  // Posted with the view's window as its object. With no view it is posted with a null object.
  NotificationCenter::defaultCenter().post(g_fontChangeNotification, m_view ? m_view->notificationWindow() : nullptr);
}

// ---- Alignment and style ----------------------------------------------------------------

void DRDrawVC::changeAlignment(QObject* sender) {
  if (!m_view) return;
  // The item's tag is the alignment value itself. It is written both into the shared default text
  // style and onto each selected element through the key path.
  const int alignment = senderTag(sender);
  m_view->normalize(true);
  const DRValueEntry entry = openUndoEntry(kUndoActionChange, kUndoAlignment);
  // A null entry means the change is refused, as in a locked drawing. Neither the settings nor the
  // selection are touched then.
  if (!entry) return;
  DRSettings& settings = DRSettings::sharedInstance();
  DRTextInfo style = settings.textInfo();
  style.setAlignment(alignment);
  settings.setTextInfo(style);
  ChangeSelectionNumber(m_view->notificationWindow(), entry, g_alignmentKeyPath, QString(), alignment);
  m_view->ensureSelVisible();
  postFontChange();
}

// Folds every selected text's state into one. Texts that all agree give that state, any
// disagreement gives PartiallyChecked, and no texts give Unchecked. Tag 0 is plain: it is checked
// when none of bold, italic or underline is 1. Tags 1 to 3 are bold, italic and underline, where a
// toggle above 0 is on, 0 is off and below 0 is mixed. Example: one bold and one plain text under
// tag 1 give Checked, then Unchecked, so PartiallyChecked.
Qt::CheckState DRDrawVC::styleState(int tag) const {
  std::optional<Qt::CheckState> common;
  for (const DRElement* element : selectedTexts()) {
    // The cast holds because selectedTexts returns only elements whose type is kElementText.
    const DRTextInfo& style = static_cast<const DRElementText*>(element)->textInfo();
    const auto toState = [](int toggle) {
      return toggle > 0 ? Qt::Checked : (toggle == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    };
    Qt::CheckState state;
    switch (tag) {
      case 0:
        state = style.uiToggleState(true) != 1 && style.uiToggleState(false) != 1 && style.isUnderlined() != 1
                    ? Qt::Checked
                    : Qt::Unchecked;
        break;
      case 1:
        state = toState(style.uiToggleState(true));
        break;
      case 2:
        state = toState(style.uiToggleState(false));
        break;
      case 3:
        state = style.isUnderlined() == 1 ? Qt::Checked : Qt::Unchecked;
        break;
      default:
        state = Qt::PartiallyChecked;
        break;
    }
    if (!common)
      common = state;
    else if (*common != state)
      return Qt::PartiallyChecked;
  }
  return common.value_or(Qt::Unchecked);
}

void DRDrawVC::changeStyle(QObject* sender) {
  if (!m_view) return;
  const int tag = senderTag(sender);
  // The new value is the opposite of "all on". A partly checked or unchecked style is turned on,
  // and a fully checked one is turned off. Example: two texts, one of them bold, give
  // PartiallyChecked for tag 1, so both become bold. Tag 0 ignores this value.
  const bool value = styleState(tag) != Qt::Checked;
  m_view->normalize(true);
  QObject* window = m_view->notificationWindow();
  DRSettings& settings = DRSettings::sharedInstance();
  DRTextInfo style = settings.textInfo();
  // Each case opens its own entry so the undo name matches the command. Plain clears all three
  // flags, both in the settings and on the selection. Any other tag opens no entry but still
  // scrolls and posts a font change.
  switch (tag) {
    case 0: {
      const DRValueEntry entry = openUndoEntry(kUndoActionChange, kUndoPlain);
      if (!entry) return;
      style.setBold(0);
      style.setItalic(0);
      style.setUnderlined(0);
      settings.setTextInfo(style);
      ChangeSelectionBool(window, entry, g_boldKeyPath, g_boldSetter, false);
      ChangeSelectionBool(window, entry, g_italicKeyPath, g_italicSetter, false);
      ChangeSelectionBool(window, entry, g_underlineKeyPath, g_underlineSetter, false);
      break;
    }
    case 1: {
      const DRValueEntry entry = openUndoEntry(kUndoActionChange, kUndoBold);
      if (!entry) return;
      style.setBold(value);
      settings.setTextInfo(style);
      ChangeSelectionBool(window, entry, g_boldKeyPath, g_boldSetter, value);
      break;
    }
    case 2: {
      const DRValueEntry entry = openUndoEntry(kUndoActionChange, kUndoItalic);
      if (!entry) return;
      style.setItalic(value);
      settings.setTextInfo(style);
      ChangeSelectionBool(window, entry, g_italicKeyPath, g_italicSetter, value);
      break;
    }
    case 3: {
      const DRValueEntry entry = openUndoEntry(kUndoActionChange, kUndoUnderline);
      if (!entry) return;
      style.setUnderlined(value);
      settings.setTextInfo(style);
      ChangeSelectionBool(window, entry, g_underlineKeyPath, g_underlineSetter, value);
      break;
    }
    default:
      break;
  }
  m_view->ensureSelVisible();
  postFontChange();
}

// ---- Combining and sizing ----------------------------------------------------------------

void DRDrawVC::combineText(QObject* sender) {
  (void)sender;
  DRDrawing* drawing = this->drawing();
  // A locked drawing is left alone, its selection included.
  if (!m_view || !drawing || drawing->isLocked()) return;
  m_view->normalize(true);
  if (m_view->selection().empty()) return;

  // The widest text's frame width becomes the combined text's width.
  MeasureUnit widest = 0;
  std::vector<DRElement*> texts;
  const std::vector<DRElement*> selection = m_view->selection();
  // Walks a copy of the selection backwards. Inserting each text at the front keeps the
  // selection's order. Each non-text leaves the selection and is redrawn without its marks, so by
  // the end only texts remain selected.
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    DRElement* element = *it;
    if (!IsText(element)) {
      m_view->invalidateElement(element);
      m_view->removeFromSelection(element);
      continue;
    }
    widest = std::max(widest, element->frame().width);
    texts.insert(texts.begin(), element);
  }
  // With fewer than two texts nothing is combined, although the non-texts have already left the
  // selection.
  if (texts.size() < 2) return;
  // Reading order: top edges, then left edges.
  std::stable_sort(texts.begin(), texts.end(), [](const DRElement* a, const DRElement* b) {
    const CSRect fa = a->frame(), fb = b->frame();
    return fa.y != fb.y ? fa.y < fb.y : fa.x < fb.x;
  });
  // Selecting exactly the sorted texts makes indexesOfSelectedElements below name them and nothing
  // else.
  m_view->setSelection(texts);
  const DRListEntry entry = openCommandEntry(kUndoCombineText);
  if (!entry) return;

  const auto* first = static_cast<const DRElementText*>(texts.front());
  // The combined text is a copy of the first text in reading order, so it keeps that text's style
  // and top-left corner. Only its width and string change.
  std::unique_ptr<DRElement> copy = first->copy();
  auto* combined = dynamic_cast<DRElementText*>(copy.get());
  if (!combined) return;
  QString string = first->text();
  for (size_t i = 1; i < texts.size(); ++i) {
    // A newline goes between two texts only where the earlier one does not already end with one.
    // So "a" and "b" give "a\nb", and "a\n" and "b" also give "a\nb".
    if (!string.endsWith(u'\n')) string += u'\n';
    string += static_cast<const DRElementText*>(texts[i])->text();
  }
  CSRect frame = first->frame();
  frame.width = widest;
  combined->setFrame(frame);
  combined->setText(string);

  // The old areas are repainted while the texts are still in the drawing, before the removal.
  for (DRElement* text : texts) m_view->invalidateElementArea(text);
  const std::vector<uint32_t> positions = indexesOfSelectedElements();
  // The selection is emptied before the removal so that it holds none of the removed elements.
  m_view->setSelection({});
  removeElements(entry, positions);
  DRElementList added;
  added.push_back(std::move(copy));
  // If the add is refused, the originals have already been removed within the entry. The selection
  // stays empty and its listeners are told.
  if (!addElements(entry, std::move(added))) {
    m_view->selectionDidChange();
    return;
  }
  m_view->addToSelection(combined);
  m_view->invalidateElementArea(combined);
  m_view->ensureSelVisible();
  m_view->selectionDidChange();
}

void DRDrawVC::resizeFont(QObject* sender) {
  if (!m_view) return;
  // A tag of 1 or more steps up; 0 or less steps down.
  const bool bigger = senderTag(sender) >= 1;
  m_view->normalize(true);
  const std::vector<DRElement*> texts = selectedTexts();
  if (texts.empty()) return;
  float smallest = 0, largest = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Sizes are floored to whole points. Stepping up starts from the largest and stepping down
    // from the smallest, so all texts end at one size. Example: 11.5 and 14 points floor to 11 and
    // 14; a step up sets both to 15, and a step down sets both to 10.
    const float size = std::floor(float(PointSize(static_cast<DRElementText*>(texts[i])->textInfo().fontValue())));
    smallest = i == 0 ? size : std::min(smallest, size);
    largest = i == 0 ? size : std::max(largest, size);
  }
  const float size = bigger ? largest + 1 : smallest - 1;
  // Example: a smallest size of 4 would step down to 3, which is under kSmallestFontSize, so
  // nothing changes and no entry opens.
  if (size < kSmallestFontSize) return;

  // While the last size change's entry is still current, its ID is reused, so a run of steps
  // shares one undo entry.
  if (!isUndoIDCurrent(m_fontSizeUndoID)) m_fontSizeUndoID = newUndoID();
  // The entry keeps the texts, the only elements that change.
  if (!setUndoID(m_fontSizeUndoID, kUndoActionChange, kUndoFontSize, &texts)) return;
  for (DRElement* element : texts) {
    auto* text = static_cast<DRElementText*>(element);
    // Repainting before and after covers both the old and the new extent, since the text's size
    // changes with the font.
    m_view->invalidateElement(text);
    DRTextInfo style = text->textInfo();
    QFont font = style.fontValue();
    font.setPointSizeF(size);
    style.setFont(font);
    text->setTextInfo(style);
    m_view->invalidateElement(text);
  }
  m_view->ensureSelVisible();
  postFontChange();
}

void DRDrawVC::shrinkText(QObject* sender) {
  (void)sender;
  if (!m_view) return;
  m_view->normalize(true);
  if (!openUndoEntry(kUndoActionChange, kUndoShrinkText)) return;
  // The entry is opened before the selection is checked, so an empty selection pops it again and
  // leaves the undo stack as it was.
  if (m_view->selection().empty()) {
    undoManager().popUndo();
    return;
  }
  bool changed = false;
  for (DRElement* element : selectedTexts()) {
    auto* text = static_cast<DRElementText*>(element);
    CSRect frame = text->frame();
    // Measured as the element and its editor lay the text out.
    const double used =
        TextBoxSize(text->textInfo().expressWithText(text->text(), false), ConvertMeasureRect(frame).width()).width();
    // No narrower than a text box gets, so that a box already at that width
    // does not count as changed.
    const MeasureUnit wanted =
        std::max(MeasureFromDouble((used + kShrinkTextSlack) * double(kMeasurePerPoint)), kMinTextWidth);
    // Example: a widest line of 100 points asks for (100 + 2) points in measure units, or
    // kMinTextWidth if that is more. A frame already that narrow or narrower is skipped, so boxes
    // only ever shrink.
    if (frame.width <= wanted) continue;
    m_view->invalidateElement(text);
    frame.width = wanted;
    text->setFrame(frame);
    m_view->invalidateElement(text);
    changed = true;
  }
  // If no text was narrowed, the entry is popped so that no empty undo step remains.
  if (!changed)
    undoManager().popUndo();
  else
    m_view->ensureSelVisible();
}

// ---- Copying and pasting styles -------------------------------------------------------------

void DRDrawVC::copyTextStyle(QObject* sender) {
  (void)sender;
  if (!m_view) return;
  m_view->normalize(true);
  // The first element that has a text style is copied, and each further one narrows the copy
  // through intersectWith. A selection with no such element leaves the stored copy unchanged.
  std::optional<DRTextInfo> copied;
  for (const DRElement* element : m_view->selection()) {
    const DRTextInfo* style = TextStyleOf(element);
    if (!style) continue;
    if (!copied)
      copied = *style;
    else
      copied->intersectWith(*style);
  }
  if (copied) DRSettings::sharedInstance().setCopiedTextStyle(copied);
}

void DRDrawVC::pasteTextStyle(QObject* sender) {
  (void)sender;
  const std::optional<DRTextInfo> copied = DRSettings::sharedInstance().copiedTextStyle();
  // Nothing has been copied yet, so nothing is pasted and no undo entry opens.
  if (!m_view || !copied) return;
  m_view->normalize(true);
  if (!openUndoEntry(kUndoActionChange, kUndoPasteStyle)) return;
  for (DRElement* element : m_view->selection()) {
    const DRTextInfo* style = TextStyleOf(element);
    if (!style) continue;
    m_view->invalidateElement(element);
    // pasteInto receives each element's own style, and its result replaces that style.
    SetTextStyle(element, copied->pasteInto(*style));
    m_view->invalidateElement(element);
  }
  m_view->selectionDidChange();
  m_view->ensureSelVisible();
}

void DRDrawVC::copyElementStyle(QObject* sender) {
  (void)sender;
  if (!m_view) return;
  m_view->normalize(true);
  DRCopiedStyle style;
  // The view fills in the style from its current state, and the settings keep it for
  // pasteElementStyle.
  m_view->getCurrentStyle(&style);
  DRSettings::sharedInstance().setCopiedStyle(style);
}

void DRDrawVC::pasteElementStyle(QObject* sender) {
  (void)sender;
  if (!m_view) return;
  m_view->normalize(true);
  if (!openUndoEntry(kUndoActionChange, kUndoPasteStyle)) return;
  const DRCopiedStyle style = DRSettings::sharedInstance().copiedStyle();
  for (DRElement* element : m_view->selection()) {
    if (!element) continue;
    m_view->invalidateElement(element);
    // Each part goes only where the element's kind takes it: line info where lines are drawn,
    // arrows on straight and bent lines, and fill and gradient on closed shapes. The shadow goes
    // onto every element.
    if (element->canDrawLines()) element->setLineInfo(style.lineInfo);
    if (auto* line = dynamic_cast<DRElementLine*>(element))
      line->setArrow(style.arrow);
    else if (auto* bent = dynamic_cast<DRElementBentLine*>(element))
      bent->setArrow(style.arrow);
    element->setShadow(style.shadow);
    if (auto* closed = dynamic_cast<DRElementClosed*>(element)) {
      closed->setFillKolor(style.fillKolor);
      closed->setGradient(style.gradient);
    }
    m_view->invalidateElement(element);
  }
  m_view->selectionDidChange();
  m_view->ensureSelVisible();
}

// ---- The font and colour panels ---------------------------------------------------------------

void DRDrawVC::showFonts(QObject* sender) {
  (void)sender;
  const std::vector<DRElement*> texts = selectedTexts();
  if (!m_view || texts.empty()) return;
  // The last selected text's font.
  const QFont font = static_cast<const DRElementText*>(texts.back())->textInfo().fontValue();
  m_view->ensureSelVisible();
  EditorAppServices().openFontPanel(font, texts.size() > 1, this);
}

void DRDrawVC::showFontColor(QObject* sender) {
  (void)sender;
  const std::vector<DRElement*> texts = selectedTexts();
  if (!m_view || texts.empty()) return;
  // Starts from the last text's colour. Any text of another colour makes the panel show
  // kMixedTextColorShown instead. Example: red, red and blue texts show the mixed value.
  Kolor kolor = static_cast<const DRElementText*>(texts.back())->textInfo().textKolor();
  for (const DRElement* element : texts) {
    if (static_cast<const DRElementText*>(element)->textInfo().textKolor() != kolor) {
      kolor = kMixedTextColorShown;
      break;
    }
  }
  m_view->ensureSelVisible();
  // The window's info bar applies what is chosen, as for its own swatch.
  QObject* window = m_view->notificationWindow();
  // With no window, or no info bar in it, the panel gets a null target.
  DRInfobarView* infoBar = window ? window->findChild<DRInfobarView*>() : nullptr;
  EditorAppServices().openColorPanel(kSwatchTextColor, kolor, infoBar);
}

void DRDrawVC::changeFont(const FontConverter& convert) {
  // convert maps each text's current font to its new one, so each text's own font is converted
  // rather than every text being set to one font.
  if (!m_view || !convert) return;
  m_view->normalize(true);
  const std::vector<DRElement*> texts = selectedTexts();
  if (texts.empty()) return;
  // One entry for a run of changes from the panel, so that the change is
  // refused in a locked drawing and marks the document edited.
  if (!isUndoIDCurrent(m_fontUndoID)) m_fontUndoID = newUndoID();
  // It keeps the texts, the only elements that change.
  if (!setUndoID(m_fontUndoID, kUndoActionChange, kUndoFont, &texts)) return;
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
    auto* text = static_cast<DRElementText*>(*it);
    m_view->invalidateElement(text);
    DRTextInfo style = text->textInfo();
    style.setFont(convert(style.fontValue()));
    text->setTextInfo(style);
    m_view->invalidateElement(text);
  }
  postFontChange();
}

// ---- Paintings -----------------------------------------------------------------------------

void DRDrawVC::makePainting(QObject* sender) {
  (void)sender;
  DRDrawing* drawing = this->drawing();
  if (!m_view || !drawing || m_view->selection().empty()) return;
  const BusyCursor busy;
  m_view->normalize(true);
  closeTabsForElements(m_view->selection());

  // The canvas draws only the selection for the drawing's image.
  m_view->setDrawToClip(true);
  const CSImage image = drawing->createDrawingImage(false);
  m_view->setDrawToClip(false);
  // A failed image or painting only beeps. This happens before any undo entry opens, so the
  // drawing is left unchanged.
  const std::shared_ptr<DRPainting> painting = image.isNull() ? nullptr : DRPainting::paintingFromImage(image);
  if (!painting) {
    Beep();
    return;
  }
  painting->shrinkToFit();
  const CSPixmap* pixmap = painting->pixmap();
  if (!pixmap) {
    Beep();
    return;
  }
  const DRListEntry entry = openCommandEntry(kUndoConvertToPainting);
  if (!entry) return;

  // The top left of what the selection covers: a rotated element's own
  // outline, the frame of any other.
  const std::vector<DRElement*> selection = m_view->selection();
  MeasureUnit x = 0, y = 0;
  for (size_t i = 0; i < selection.size(); ++i) {
    DRElement* element = selection[i];
    const CSRect area = element->rotation() != 0 ? element->trueBoundsInView(m_view) : element->frame();
    x = i == 0 ? area.x : std::min(x, area.x);
    y = i == 0 ? area.y : std::min(y, area.y);
  }
  auto bitmap = std::make_unique<DRElementBitmap>(painting);
  // The frame takes the pixmap's pixel size as view points, converted to measure units.
  const CSPoint size = ConvertViewPoint(pixmap->width(), pixmap->height());
  bitmap->setFrame(CSRect{x, y, size.x, size.y});

  // The indexes are read while the selection still holds the elements, because unselecting would
  // leave nothing to index.
  const std::vector<uint32_t> indexes = indexesOfSelectedElements();
  m_view->unselectAll(true);
  removeElements(entry, indexes);
  DRElement* added = bitmap.get();
  DRElementList list;
  list.push_back(std::move(bitmap));
  if (addElements(entry, std::move(list))) {
    m_view->addToSelection(added);
    m_view->invalidateElementArea(added);
  }
  m_view->selectionDidChange();
}

void DRDrawVC::newPainting(QObject* sender) {
  (void)sender;
  DREditorWindowHost* window = windowController();
  if (!m_view || !window) return;
  // Set before the sheet opens, so that the sheet reads it when shown.
  g_centerFlag = kHideCenterBox;
  // The sheet answers later. The QPointer becomes null if this controller is deleted first, and
  // the callback then does nothing.
  QPointer<DRDrawVC> self(this);
  EditorDialogs().getPaintingSize(window, kDefaultPaintingSize, [self](bool success, QSizeF size) {
    if (!self || !success) return;
    // The new painting opens in a tab of its own.
    if (self->newBitmap(size) && self->windowController()) self->windowController()->editPaintings();
  });
}

DRElement* DRDrawVC::newBitmap(QSizeF size) {
  DRDrawing* drawing = this->drawing();
  // Written as !(x >= 1) so that a NaN side is refused as well as a side under one point.
  if (!m_view || !drawing || !(size.width() >= 1) || !(size.height() >= 1)) return nullptr;
  const auto painting = std::make_shared<DRPainting>(size);
  if (!painting->pixmap()) return nullptr;
  auto bitmap = std::make_unique<DRElementBitmap>(painting);

  const QRectF visible = m_view->visibleRect();
  // Centred across the visible area, rounded, and never left of 0. Example: a visible x of 100 and
  // width of 600 with a 288-point painting give 100 + 156 = 256.
  const double left = std::max(0.0, std::round(visible.x() + (visible.width() - size.width()) / 2));
  const QRectF content = ConvertMeasureRect(m_view->drawingExtent(true, false));
  const double top = content.y() + content.height() + g_importSpacing;
  bitmap->setFrame(ConvertViewRect(QRectF(left, top, size.width(), size.height())));
  const DRListEntry entry = openCommandEntry(kUndoNewPainting);
  if (!entry) return nullptr;

  DRElement* added = bitmap.get();
  DRElementList list;
  list.push_back(std::move(bitmap));
  if (!addElements(entry, std::move(list))) return nullptr;
  m_view->invalidateElementArea(added);
  m_view->unselectAll(true);
  m_view->addToSelection(added);
  m_view->selectionDidChange();
  // The canvas is resized after the add, so that it reaches the bitmap placed below the content.
  m_view->setDrawingFrame();
  m_view->ensureSelVisible();
  return added;
}

namespace {

// The elements of a drawing file as one element, a group when there are
// several, with its frame's top-left corner at (left, top) points.
std::unique_ptr<DRElement> PlacedTogether(DRElementList elements, double left, double top) {
  // A single element is placed as it is. Several are wrapped in one group, and only that one frame
  // is moved. Points are turned into measure units by kMeasurePerPoint.
  std::unique_ptr<DRElement> placed =
      elements.size() == 1 ? std::move(elements.front()) : std::make_unique<DRElementGroup>(std::move(elements));
  CSRect frame = placed->frame();
  frame.x = MeasureFromDouble(left * double(kMeasurePerPoint));
  frame.y = MeasureFromDouble(top * double(kMeasurePerPoint));
  placed->setFrame(frame);
  return placed;
}

}  // namespace

DRElement* DRDrawVC::movePixels(const std::function<void()>& writeBack, const CSImage& image, double x, double y) {
  // The painting's own change and the paste share this one entry, so the move undoes as a single
  // step.
  const DRListEntry entry = openCommandEntry(kUndoMovePixels);
  if (!entry) return nullptr;
  {
    // The painting's change goes into this entry, not one of its own.
    const QScopedValueRollback<const DRListEntry*> into(m_writeBackEntry, &entry);
    writeBack();
  }
  return ClipboardServices().PasteImageCore(m_view, image, nullptr, &entry, true, x, y);
}

void DRDrawVC::importPaintings(QObject* sender) {
  (void)sender;
  // Images are placed by the clipboard code: without it no file is asked for.
  if (!m_view || !drawing() || !ClipboardServices().canTransferElements()) return;
  // SVG and EMF files come in as their elements.
  QStringList types = CSImage::fileExtensions();
  types << QStringLiteral("svg") << QStringLiteral("emf");
  const QStringList paths =
      EditorDialogs().runOpenPanel(windowController(), QStringLiteral("Select image files to import"), types);
  if (paths.isEmpty()) return;
  // One entry gathers every file's elements, so the whole import undoes at once.
  const DRListEntry entry = openCommandEntry(kUndoPaste);
  if (!entry) return;
  m_view->unselectAll(true);

  // A column 16 points from the left edge, each image 16 points below the
  // one before, from 16 points below the content.
  const QRectF content = ConvertMeasureRect(m_view->drawingExtent(true, false));
  double cursor = content.y() + content.height();
  bool placed = false;
  // The names of the files that could not be imported, and what the
  // imports of the others left out.
  QStringList refused;
  QStringList notices;
  for (const QString& path : paths) {
    const DRDrawFileType type = ModelServices().drawFileType(path);
    if (type == kDrawFileSvg || type == kDrawFileEmf) {
      QString reason;
      QString notice;
      std::optional<DRElementList> elements = ModelServices().readElementsFromFile(path, &reason, &notice);
      if (!elements || elements->empty()) {
        refused << LastPathComponent(path);
        continue;
      }
      if (!notice.isEmpty()) notices << notice;
      // Example: with the content ending at 200 points, a drawing 100 points high sits at y 216,
      // and the cursor moves to 316 for the next file.
      std::unique_ptr<DRElement> made = PlacedTogether(std::move(*elements), g_importSpacing, cursor + g_importSpacing);
      cursor += g_importSpacing + ConvertMeasureRect(made->frame()).height();
      DRElement* element = made.get();
      DRElementList list;
      list.push_back(std::move(made));
      if (!addElements(entry, std::move(list))) continue;
      m_view->invalidateElementArea(element);
      m_view->addToSelection(element);
      placed = true;
      continue;
    }
    const CSImage image = CSImage::initWithContentsOfFile(path);
    if (image.isNull()) {
      refused << LastPathComponent(path);
      continue;
    }
    const QSizeF size = image.size();
    // Each coordinate is half the image's side rounded up, plus the spacing, plus the cursor for
    // y. Example: a 101 by 60 image with the cursor at 316 gets x 51 + 16 = 67 and y 30 + 16 + 316
    // = 362.
    const double x = std::ceil(size.width() * 0.5) + g_importSpacing;
    const double y = std::ceil(size.height() * 0.5) + g_importSpacing + cursor;
    cursor += g_importSpacing + size.height();
    DRElement* element = ClipboardServices().PasteImageCore(m_view, image, nullptr, &entry, false, x, y);
    if (!element) continue;
    m_view->addToSelection(element);
    if (auto* bitmap = dynamic_cast<DRElementBitmap*>(element); bitmap && bitmap->painting())
      bitmap->painting()->setFilePath(path);
    placed = true;
    // A document of several pages comes in as its first.
    if (const QString pages = PagesLeftOutSentence(path, image.pageCount(), 1); !pages.isEmpty()) notices << pages;
  }
  // If no file was placed, the entry is popped, so the failed import leaves no undo step.
  if (!placed) {
    undoManager().popUndo();
  } else {
    m_view->selectionDidChange();
    m_view->setDrawingFrame();
    m_view->ensureSelVisible();
  }
  // One alert, once the others are in.
  if (!refused.isEmpty()) {
    const QStringList text =
        QStringList{StringWithFormat("TWdraw can't read %@ as an image or a drawing.", JoinedWithAnd(refused))} +
        notices;
    GiveSimpleAlert(refused.size() == 1 ? QStringLiteral("A file could not be imported.")
                                        : QStringLiteral("Some files could not be imported."),
                    text.join(QLatin1Char(' ')));
  } else if (!notices.isEmpty()) {
    GiveSimpleAlert(g_leftOutTitle, notices.join(QLatin1Char(' ')));
  }
}

void DRDrawVC::insertShape(QObject* sender) {
  (void)sender;
  // Unlike setBackground, the canvas is normalized before the sheet opens.
  if (m_view) m_view->normalize(true);
  EditorDialogs().runShapeSheet(windowController());
}

void DRDrawVC::setBackground(QObject* sender) {
  (void)sender;
  EditorDialogs().runBackgroundSheet(windowController());
}

// ---- Menu validation --------------------------------------------------------------------------

namespace {

// The item is made checkable, and the property carries the three-way state, because QAction's
// checked flag holds only two.
void SetItemState(QAction* item, Qt::CheckState state) {
  if (!item) return;
  item->setCheckable(true);
  item->setChecked(state == Qt::Checked);
  item->setProperty(DRDrawVC::kStateProperty, int(state));
}

}  // namespace

bool DRDrawVC::validateTextUnlocked(QAction* item) {
  (void)item;
  return !isLocked() && !selectedTexts().empty();
}

bool DRDrawVC::validateChangeAlignment(QAction* item) {
  const std::vector<DRElement*> texts = selectedTexts();
  // Counts the texts already at this item's alignment: none gives Unchecked, all gives Checked,
  // and some give PartiallyChecked. Example: two of three texts left-aligned mark the left item as
  // partly checked. Enabling depends only on the lock and on there being texts.
  const int64_t alignment = senderTag(item);
  size_t matching = 0;
  for (const DRElement* element : texts) {
    if (static_cast<const DRElementText*>(element)->textInfo().alignment() == alignment) ++matching;
  }
  SetItemState(item, matching == 0 ? Qt::Unchecked : (matching == texts.size() ? Qt::Checked : Qt::PartiallyChecked));
  return !isLocked() && !texts.empty();
}

bool DRDrawVC::validateChangeStyle(QAction* item) {
  SetItemState(item, styleState(senderTag(item)));
  return validateTextUnlocked(item);
}

bool DRDrawVC::validateCombineText(QAction* item) {
  (void)item;
  return !isLocked() && selectedTexts().size() >= 2;
}

bool DRDrawVC::validateCopyTextStyle(QAction* item) {
  (void)item;
  return !selectedTexts().empty();
}

bool DRDrawVC::validatePasteTextStyle(QAction* item) {
  (void)item;
  return !isLocked() && DRSettings::sharedInstance().copiedTextStyle().has_value() && !selectedTexts().empty();
}

bool DRDrawVC::validateCopyElementStyle(QAction* item) {
  (void)item;
  // Groups and texts fail the test given to selectionAnswers.
  return selectionAnswers([](const DRElement* e) { return e->elementType() != kElementGroup && !IsText(e); });
}

bool DRDrawVC::validatePasteElementStyle(QAction* item) {
  (void)item;
  return !isLocked() && DRSettings::sharedInstance().haveCopiedStyle() && selectionExcludesType(kElementGroup);
}

bool DRDrawVC::validateMakePainting(QAction* item) {
  (void)item;
  const std::vector<DRElement*>& selection = m_view->selection();
  // An empty selection or a locked drawing disables the item before its kind is looked at.
  if (selection.empty() || isLocked()) return false;
  // A plain bitmap alone is a painting already.
  if (selection.size() == 1 && selection.front() && selection.front()->elementType() == kElementBitmap)
    return !selection.front()->isVanilla();
  return true;
}
