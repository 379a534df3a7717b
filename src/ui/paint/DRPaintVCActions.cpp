// The painting commands of a painting tab and their menu validation. Every
// command that changes pixels merges the floating pixmap first, then opens
// one undo entry; an operation that changes nothing takes its entry back.
// Delete and Cut are the exception: they discard floating pixels unmerged,
// keeping the painting under them, and their entry holds those pixels.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "model/ModelSupport.h"
#include "platform/NotificationCenter.h"
#include "support/CSCore.h"
#include "support/ImageSaving.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DREditorDialogs.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/paint/DRColorAdjustDialog.h"
#include "ui/paint/DRPaintVC.h"
#include "ui/paint/DRPaintView.h"
#include "ui/paint/DRSwapPixelsOperation.h"
#include "ui/paint/DRSwapProgressDialog.h"
#include "ui/shell/DRPrefController.h"

namespace {

// The command variant a sender asks for, read through DRDrawVC::senderTag. flip, rotateFixed,
// convertColor, swapColors and zoomByPercent choose their behaviour by it, with zero as the first
// case.
int Tag(const QObject* sender) {
  return DRDrawVC::senderTag(sender);
}

// Scans the drawing's elements in order and returns the first bitmap element whose guid matches.
// Returns null when there is no drawing or no bitmap carries that guid.
const DRElementBitmap* BitmapWithGuid(const DRDrawing* drawing, const QString& guid) {
  if (!drawing) return nullptr;
  for (const auto& element : drawing->elements()) {
    const auto* bitmap = dynamic_cast<const DRElementBitmap*>(element.get());
    if (bitmap && bitmap->guid() == guid) return bitmap;
  }
  return nullptr;
}

}  // namespace

// ---- Shared steps --------------------------------------------------------------------

bool DRPaintVC::startPixelCommand(DRUndoDescriptor descriptor) {
  // Merging first means the entry opens on a painting that already holds the floating pixels. The
  // && stops before any entry opens when there is no painting. A refused entry also returns false,
  // so the caller changes nothing.
  m_view->dropFloatingPixmap();
  return painting() && setUndoID(CSUndoManager::kFreshUndoID, descriptor);
}

void DRPaintVC::redrawCanvas() {
  m_view->redraw();
}

// ---- Commands ---------------------------------------------------------------------------

void DRPaintVC::adjustColor(QObject* sender) {
  (void)sender;
  // Every colour command follows the same pattern: open the entry, force colour mode on the
  // painting, then keep the entry only if pixels changed.
  if (!startPixelCommand(kUndoColorBW)) return;
  DRPainting* picture = painting().get();
  picture->setPixmapMode(kPixmapModeColor);
  // The edited flag is saved so that a cancelled or no-op adjustment leaves the painting's
  // dirtiness as it found it.
  const bool wasEdited = picture->edited();
  // The dialog previews on the painting's own pixels from this copy.
  const std::unique_ptr<CSPixmap> base = picture->pixmap() ? picture->pixmap()->copy() : nullptr;
  if (!base) {
    // With no pixmap to copy, the entry opened a moment ago is taken back, so the undo stack is as
    // it was before the command.
    undoManager().popUndo();
    beep();
    return;
  }
  // The dialog gets the pristine copy, the painting, the canvas, and the selection mask with its
  // top left. Its result says whether the user accepted.
  const bool accepted = DRColorAdjustDialog::adjustColor(base.get(), picture, m_view.get(), m_view->selectionMask(),
                                                         m_view->selectionRect().topLeft());
  CSPixmap* pixels = picture->pixmap();
  const PixelBitmap now = pixels ? pixels->bitmap() : PixelBitmap();
  const PixelBitmap before = base->bitmap();
  // The pixels count as changed when the painting's bytes differ from the copy over the copy's
  // rows times bytes per row. With no pixmap left, changed is false.
  const bool changed =
      pixels && std::memcmp(now.data, before.data, size_t(before.bytesPerRow) * size_t(before.height)) != 0;
  if (accepted && changed) {
    redrawCanvas();
    return;
  }
  // Cancelled, or nothing changed: the exact pixels come back and no step
  // is left.
  if (pixels && changed) pixels->copyPixelsFromBitmap(before);
  // The edited flag that the preview may have set goes back to its value from before the dialog.
  picture->setEdited(wasEdited);
  undoManager().popUndo();
  redrawCanvas();
}

void DRPaintVC::blur(QObject* sender) {
  (void)sender;
  if (!startPixelCommand(kUndoBlur)) return;
  painting()->setPixmapMode(kPixmapModeColor);
  // The operation's boolean decides the outcome: true keeps the entry and redraws, false takes the
  // entry back so no empty step is recorded.
  if (painting()->blur())
    redrawCanvas();
  else
    undoManager().popUndo();
}

void DRPaintVC::convertColor(QObject* sender) {
  if (!startPixelCommand(kUndoColorBW)) return;
  painting()->setPixmapMode(kPixmapModeColor);
  // Any non-zero tag is passed as true to the monochrome conversion, together with the selection
  // mask placed at the selection's top left.
  if (painting()->convertToMonochrome(Tag(sender) != 0, m_view->selectionMask(), m_view->selectionRect().topLeft()))
    redrawCanvas();
  else
    undoManager().popUndo();
}

void DRPaintVC::convertGray(QObject* sender) {
  (void)sender;
  if (!startPixelCommand(kUndoColorBW)) return;
  painting()->setPixmapMode(kPixmapModeColor);
  if (painting()->convertToGray(m_view->selectionMask(), m_view->selectionRect().topLeft()))
    redrawCanvas();
  else
    undoManager().popUndo();
}

void DRPaintVC::copy(QObject* sender) {
  (void)sender;
  std::unique_ptr<CSPixmap> selected;
  // Floating pixels are copied as they stand. Otherwise a pixmap is cut from the selection, and
  // `selected` owns it only for this command.
  const CSPixmap* pixels = m_view->floatingPixmap();
  if (!pixels) {
    selected = m_view->createPixmapFromSelection();
    pixels = selected.get();
  }
  const CSImage image = pixels ? pixels->createImage() : CSImage();
  const QByteArray tiff = image.isNull() ? QByteArray() : TiffFromImage(image);
  // With nothing to copy, the user only hears a beep. An image that failed to encode as TIFF is
  // also logged.
  if (tiff.isEmpty()) {
    if (!image.isNull()) LogString("Copy failed");
    beep();
    return;
  }
  // TIFF is always on the clipboard once this point is reached. PNG is added only when its
  // encoding gives bytes. The clipboard takes ownership of the mime data through release.
  auto pasteboard = std::make_unique<QMimeData>();
  pasteboard->setData(QStringLiteral("image/tiff"), tiff);
  const QByteArray png = ImageData(image, kImageFormatPNG, 0, 0, -1);
  if (!png.isEmpty()) pasteboard->setData(QStringLiteral("image/png"), png);
  QApplication::clipboard()->setMimeData(pasteboard.release());
}

void DRPaintVC::cut(QObject* sender) {
  // Copies first, then deletes with this controller as the sender. That sender is how
  // deleteCommand recognises a cut and labels the entry kUndoCut instead of kUndoDelete.
  copy(sender);
  deleteCommand(this);
}

void DRPaintVC::deleteCommand(QObject* sender) {
  // There is nothing to delete when neither the whole painting nor a masked region is selected.
  if (!m_view->allSelected() && !m_view->selectionMask()) {
    beep();
    return;
  }
  const DRUndoDescriptor descriptor = sender == this ? kUndoCut : kUndoDelete;
  // Floating pixels are discarded, not merged first: merging them would
  // blank the painting under them too.
  const bool opened = m_view->floatingPixmap()
                          ? painting() && setUndoID(CSUndoManager::kFreshUndoID, descriptor)
                          : startPixelCommand(descriptor);
  if (!opened) return;
  // With keepFloating false, floating pixels are simply discarded and the selection cleared.
  // Without floating pixels, the selection is filled with the canvas's hole colour. Either way,
  // the selection then goes without switching tool.
  m_view->deleteSelection(false);
  m_view->selectNone(false);
}

void DRPaintVC::fill(QObject* sender) {
  (void)sender;
  if (!startPixelCommand(kUndoFill)) return;
  // The fill colour comes from the shared settings. Unlike the colour commands, fill puts the
  // painting in the tab's own pixmap mode.
  const Kolor kolor = DRSettings::sharedInstance().fillKolor();
  painting()->setPixmapMode(m_pixmapMode);
  if (!painting()->fillWithColor(kolor, m_view->selectionMask(), m_view->selectionRect().topLeft())) {
    undoManager().popUndo();
    return;
  }
  redrawCanvas();
  // The colour is passed to RegisterKolor only after a fill that changed pixels.
  RegisterKolor(kolor, true);
}

void DRPaintVC::flip(QObject* sender) {
  if (!startPixelCommand(kUndoFlip)) return;
  // The selection is cleared before the whole painting is flipped. Tag 0 flips horizontally; any
  // other tag flips vertically.
  m_view->selectNone(false);
  const bool flipped = Tag(sender) == 0 ? painting()->flipHorizontal() : painting()->flipVertical();
  if (flipped)
    redrawCanvas();
  else
    undoManager().popUndo();
}

void DRPaintVC::invert(QObject* sender) {
  (void)sender;
  if (!startPixelCommand(kUndoColorBW)) return;
  // Like fill, invert works in the tab's own pixmap mode rather than forcing colour.
  painting()->setPixmapMode(m_pixmapMode);
  if (painting()->invertColors(m_view->selectionMask(), m_view->selectionRect().topLeft()))
    redrawCanvas();
  else
    undoManager().popUndo();
}

void DRPaintVC::moveToDrawing(QObject* sender) {
  (void)sender;
  // Only a DRWindowController can take the pixels into the drawing; under any other host the
  // command does nothing.
  auto* window = dynamic_cast<DRWindowController*>(windowController());
  if (!window) return;
  QRectF rect;
  std::unique_ptr<CSPixmap> selected;
  const CSPixmap* pixels = m_view->floatingPixmap();
  if (pixels) {
    // The rectangle where the pixels lie in the painting: the floating rectangle when pixels
    // float, else the selection's.
    rect = m_view->floatingRect();
  } else {
    selected = m_view->createPixmapFromSelection();
    pixels = selected.get();
    rect = m_view->selectionRect();
  }
  const CSImage image = pixels ? pixels->createImage() : CSImage();
  if (image.isNull()) {
    beep();
    return;
  }
  // Both coordinates stay -1 when the preference asks for centring or no bitmap with the tab's
  // guid is found.
  double x = -1;
  double y = -1;
  const DRElementBitmap* bitmap = BitmapWithGuid(drawing(), bitmapGuid());
  if (!DRPrefController::sharedInstance().centerMovedBitmap() && bitmap) {
    // Over the spot the pixels came from.
    const QRectF frame = ConvertMeasureRect(bitmap->frame());
    // Example: a frame at (100, 50) and pixels at (10, 20) sized 30 by 40 give x = 100 + 10 + 15 =
    // 125 and y = 50 + 20 + 20 = 90, the centre of those pixels within the frame.
    x = frame.x() + rect.x() + rect.width() / 2;
    y = frame.y() + rect.y() + rect.height() / 2;
  }
  window->moveToDrawingCore(image, x, y);
}

void DRPaintVC::paste(QObject* sender) {
  (void)sender;
  DRPainting* picture = painting().get();
  if (!picture) return;
  // The selection is cleared first, which merges any floating pixels and picks the select tool,
  // before the clipboard is read.
  m_view->selectNone(true);
  const QMimeData* pasteboard = QApplication::clipboard()->mimeData();
  CSImage image = pasteboard ? CSImage::initWithPasteboard(pasteboard) : CSImage();
  if (image.isNull() && pasteboard) {
    // With no image on the clipboard, its text is rendered into one whose width comes from the
    // painting's original size.
    image = ClipboardServices().CreateImageOfPasteboardText(pasteboard, picture->originalSize().width());
  }
  // An image too large for a pixmap (kMaxPixmapPixels) gives none.
  std::unique_ptr<CSPixmap> pixels = image.isNull() ? nullptr : CSPixmap::initWithImage(image);
  if (!pixels) {
    beep();
    return;
  }
  // The entry opens only once there are pixels, so an unusable clipboard leaves no step. The
  // pasted pixels then float until a later command drops them into the painting.
  if (!setUndoID(CSUndoManager::kFreshUndoID, kUndoPaste)) return;
  // In mask mode the pasted pixels are made grey over their whole area before they float.
  if (m_pixmapMode == kPixmapModeMask) pixels->convertToGray(nullptr, QPointF(0, 0));
  m_view->addFloatingPixmap(std::move(pixels));
}

void DRPaintVC::undoEdit(QObject* sender) {
  (void)sender;
  // Resetting the current id means a nudge after the undo or redo, which reuses its id only while
  // that id is current, opens a fresh entry.
  resetCurrentUndoID();
  undoManager().undo();
}

void DRPaintVC::redoEdit(QObject* sender) {
  (void)sender;
  resetCurrentUndoID();
  undoManager().redo();
}

void DRPaintVC::rotateFixed(QObject* sender) {
  // The tag goes to rotate unchanged. Because a rotation can change the painting's size, the
  // fields take the size from the painting and a size change is posted with noUndo before the
  // redraw.
  if (!startPixelCommand(kUndoRotate)) return;
  m_view->selectNone(false);
  if (!painting()->rotate(Tag(sender))) {
    undoManager().popUndo();
    return;
  }
  takeSizeFromPainting();
  postSizeChange({{QStringLiteral("noUndo"), true}});
  redrawCanvas();
}

void DRPaintVC::selectAll(QObject* sender) {
  (void)sender;
  m_view->dropFloatingPixmap();
  m_view->selectAll();
}

void DRPaintVC::selectNone(QObject* sender) {
  (void)sender;
  m_view->selectNone(true);
}

void DRPaintVC::setPaintingSize(QObject* sender) {
  (void)sender;
  DREditorWindowHost* window = windowController();
  DRPainting* picture = painting().get();
  if (!window || !picture) return;
  // Merged before the sheet opens, so that the resize's undo entry holds the
  // floating pixels.
  m_view->dropFloatingPixmap();
  // The centring preference is copied into a global that the size sheet works with. Only a
  // successful answer stores the global back as the preference.
  g_centerFlag = DRPrefController::sharedInstance().centerPainting() ? 1 : 0;
  QPointer<DRPaintVC> self(this);
  // The sheet answers later. The QPointer makes the callback do nothing if the controller has gone
  // by then, and a cancelled sheet changes nothing either.
  EditorDialogs().getPaintingSize(window, picture->originalSize(), [self](bool success, QSizeF size) {
    if (!self || !success) return;
    DRPrefController::sharedInstance().setCenterPainting(g_centerFlag != 0);
    self->resizePaintingFromDialog(size);
  });
}

void DRPaintVC::shrinkToFit(QObject* sender) {
  (void)sender;
  if (!startPixelCommand(kUndoShrinkToFit)) return;
  m_view->selectNone(false);
  // A shrink that changes nothing takes its entry back and beeps. One that works scrolls to the
  // origin and lets bitmapDidResize take up the new size.
  if (!painting()->shrinkToFit()) {
    undoManager().popUndo();
    beep();
    return;
  }
  m_view->scrollToPoint(QPointF(0, 0));
  bitmapDidResize();
}

void DRPaintVC::swapColors(QObject* sender) {
  // A non-zero tag swaps the selection's colours through a worker. Tag 0 replaces the swap colour
  // with the fill colour under the selection, then registers the swap colour.
  if (Tag(sender) != 0) {
    swapSelectionColors();
    return;
  }
  if (!startPixelCommand(kUndoSwapColors)) return;
  DRSettings& settings = DRSettings::sharedInstance();
  const Kolor swap = settings.swapKolor();
  if (!painting()->replaceKolor(swap, settings.fillKolor(), m_view->selectionMask(),
                                m_view->selectionRect().topLeft())) {
    undoManager().popUndo();
    return;
  }
  redrawCanvas();
  RegisterKolor(swap, true);
}

void DRPaintVC::swapSelectionColors() {
  const CSPixmap* mask = m_view->selectionMask();
  // A selection mask is required before any entry opens; without one, the only result is a beep.
  if (!mask) {
    beep();
    return;
  }
  if (!startPixelCommand(kUndoSwapColors)) return;
  const Kolor kolor = DRSettings::sharedInstance().fillKolor();
  // The worker swaps the painting's pixels in place: the canvas reads none
  // of them until it has stopped.
  DRSwapPixelsOperation operation(painting(), mask, m_view->selectionRect().topLeft(), kolor);
  if (!operation.isValid()) {
    undoManager().popUndo();
    beep();
    return;
  }
  {
    // Loan clears the canvas's lent state in its destructor, so the canvas gets its pixels back
    // however the progress window returns, exceptions included.
    struct Loan {
      DRPaintView* view;
      ~Loan() { view->setPixelsLent(false); }
    } loan{m_view.get()};
    m_view->setPixelsLent(true);
    DRSwapProgressDialog::showProgressForOperation(&operation, m_view.get());
  }
  // install decides whether the swapped pixels are kept. A failed install takes the entry back
  // without a beep.
  if (!operation.install()) {
    undoManager().popUndo();
    return;
  }
  redrawCanvas();
  RegisterKolor(kolor, true);
}

void DRPaintVC::zoomByPercent(QObject* sender) {
  // The tag is the zoom value. setZoomValue ignores a non-positive value and rounds a value above
  // 1 up, but the zoom change is posted in every case.
  m_view->setZoomValue(double(Tag(sender)));
  NotificationCenter::defaultCenter().post(g_zoomChangeNotification, notificationWindow());
}

void DRPaintVC::zoomIn(QObject* sender) {
  (void)sender;
  // Zooms about the centre of the visible part of the canvas, floored to whole points. zoomOut
  // uses the same centre and steps the other way.
  const QRectF visible = m_view->visibleRect();
  m_view->zoomOnPoint(QPointF(visible.x() + std::floor(visible.width() / 2), visible.y() + std::floor(visible.height() / 2)),
                      false);
}

void DRPaintVC::zoomOut(QObject* sender) {
  (void)sender;
  const QRectF visible = m_view->visibleRect();
  m_view->zoomOnPoint(QPointF(visible.x() + std::floor(visible.width() / 2), visible.y() + std::floor(visible.height() / 2)),
                      true);
}

// ---- The command table and menu validation -----------------------------------------------

const DRActionTable<DRPaintVC>& DRPaintVC::actionTable() {
  // Built once, on first use, as a function-local static. Each entry ties a selector string to its
  // command and to the validator that enables its menu item.
  static const DRActionTable<DRPaintVC> table = [] {
    using V = DRPaintVC;
    DRActionTable<V> t;
    auto add = [&t](const char* selector, DRActionTable<V>::Action action, DRActionTable<V>::Validator validator) {
      t.add(QString::fromLatin1(selector), action, validator);
    };
    add("adjustColor:", &V::adjustColor, &V::validateColorCommand);
    add("blur:", &V::blur, &V::validateUnlocked);
    add("convertColor:", &V::convertColor, &V::validateColorCommand);
    add("convertGray:", &V::convertGray, &V::validateColorCommand);
    add("copy:", &V::copy, &V::validateSelection);
    add("cut:", &V::cut, &V::validateSelectionUnlocked);
    add("delete:", &V::deleteCommand, &V::validateSelectionUnlocked);
    add("fill:", &V::fill, &V::validateUnlocked);
    add("flip:", &V::flip, &V::validateUnlocked);
    add("invert:", &V::invert, &V::validateUnlocked);
    add("moveToDrawing:", &V::moveToDrawing, &V::validateSelectionUnlocked);
    add("paste:", &V::paste, &V::validatePaste);
    add("redoEdit:", &V::redoEdit, &V::validateUndo);
    add("undoEdit:", &V::undoEdit, &V::validateUndo);
    add("rotateFixed:", &V::rotateFixed, &V::validateUnlocked);
    add("selectAll:", &V::selectAll, &V::validateAlways);
    add("selectNone:", &V::selectNone, &V::validateAlways);
    add("setPaintingSize:", &V::setPaintingSize, &V::validateAlways);
    add("shrinkToFit:", &V::shrinkToFit, &V::validateUnlocked);
    add("swapColors:", &V::swapColors, &V::validateSwapColors);
    add("zoomByPercent:", &V::zoomByPercent, &V::validateAlways);
    add("zoomIn:", &V::zoomIn, &V::validateZoomIn);
    add("zoomOut:", &V::zoomOut, &V::validateZoomOut);
    return t;
  }();
  return table;
}

// These three all go through the same table, so a selector missing from it is neither answered,
// performed nor validated.
bool DRPaintVC::respondsToSelector(const QString& selector) const {
  return actionTable().contains(selector);
}

bool DRPaintVC::performAction(const QString& selector, QObject* sender) {
  return actionTable().perform(this, selector, sender);
}

bool DRPaintVC::validateMenuItem(const QString& selector, QAction* item) {
  return actionTable().validate(this, selector, item);
}

bool DRPaintVC::validateSelection(QAction*) {
  return m_view->hasSelection();
}

bool DRPaintVC::validateSelectionUnlocked(QAction*) {
  return !isLocked() && m_view->hasSelection();
}

// Enabled only when unlocked and the clipboard offers at least one format from g_clipboardTypes.
// paste itself can still beep when no pixmap can be made.
bool DRPaintVC::validatePaste(QAction*) {
  if (isLocked()) return false;
  const QMimeData* pasteboard = QApplication::clipboard()->mimeData();
  if (!pasteboard) return false;
  return std::any_of(g_clipboardTypes.begin(), g_clipboardTypes.end(),
                     [pasteboard](const QString& type) { return pasteboard->hasFormat(type); });
}

bool DRPaintVC::validateUndo(QAction* item) {
  return undoManager().validateMenuItem(item);
}

bool DRPaintVC::validateZoomIn(QAction*) {
  // The zoom table's last value is taken as the largest zoom and its first value as the smallest.
  return m_view->zoomValue() < g_paintZoomValues[g_paintZoomCount - 1];
}

bool DRPaintVC::validateZoomOut(QAction*) {
  return m_view->zoomValue() > g_paintZoomValues[0];
}

bool DRPaintVC::validateAlways(QAction*) {
  return true;
}

bool DRPaintVC::validateUnlocked(QAction*) {
  return !isLocked();
}

bool DRPaintVC::validateColorCommand(QAction*) {
  // Colour commands are disabled in mask mode as well as when the painting is locked.
  return !isLocked() && m_pixmapMode != kPixmapModeMask;
}

bool DRPaintVC::validateSwapColors(QAction* item) {
  // A non-zero tag is the swap of the selection's colours, which also needs
  // a mask.
  if (Tag(item) != 0 && !m_view->selectionMask()) return false;
  return validateColorCommand(item);
}
