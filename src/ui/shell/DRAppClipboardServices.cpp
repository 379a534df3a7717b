#include "ui/shell/DRAppClipboardServices.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>

#include "interchange/ClipboardRecords.h"
#include "interchange/ClipboardText.h"
#include "interchange/ImportNotice.h"
#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementText.h"
#include "model/DRPainting.h"
#include "model/DRSettings.h"
#include "platform/OverrideCursors.h"
#include "support/CSCore.h"
#include "support/CSKernel.h"
#include "support/CSUndoManager.h"
#include "support/ImageSaving.h"
#include "support/Pasteboard.h"
#include "ui/editor/DRContentVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/shell/CSDocumentAppDelegate.h"
#include "ui/shell/CopyPictures.h"
#include "ui/shell/DRClipboardPromise.h"
#include "ui/shell/DROpenFiles.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/ShellWindows.h"

namespace {

const QString kPdfType = QStringLiteral("application/pdf");
const QString kTiffType = QStringLiteral("image/tiff");
const QString kPngType = QStringLiteral("image/png");

void Beep() {
  QApplication::beep();
}

// A copy too large to read is no fault of the records: the user hears how
// large it is and how much a paste takes, in place of a bare beep.
void TellCopyTooLarge(qsizetype copied) {
  const QLocale numbers(QLocale::English, QLocale::UnitedStates);
  GiveSimpleAlert(QStringLiteral("The copied elements can't be pasted."),
                  StringWithFormat("%@ elements were copied; %@ pastes at most %@ at a time.",
                                   numbers.toString(qlonglong(copied)), g_appName,
                                   numbers.toString(qlonglong(kMaxClipboardRecords))));
}

// A drop at a point, or (negative coordinates) the visible area.
bool HasDropPoint(double x, double y) {
  return x >= 0 && y >= 0;
}

// The point in measures where pasted things are centred.
CSPoint PasteCentre(DRDrawView* view, double x, double y) {
  if (HasDropPoint(x, y)) return ConvertViewPoint(x, y);
  const CSRect visible = ConvertViewRect(view->visibleRect());
  return CSPoint{visible.x + visible.width / 2, visible.y + visible.height / 2};
}

// The origin of a side of `size` centred on `centre`, on a whole point and
// never before the page.
MeasureUnit CentredOrigin(MeasureUnit centre, MeasureUnit size) {
  return std::max<MeasureUnit>(RoundMeasure(centre - size / 2, kMeasurePerPoint), 0);
}

// Puts the element at the front of the canvas's drawing, through its
// controller, which notes it in the entry just opened; false when the
// drawing could not take it and it is gone.
bool AddToDrawing(DRDrawView* view, const DRListEntry& entry, std::unique_ptr<DRElement> element) {
  DRElementList list;
  list.push_back(std::move(element));
  if (DRContentVC* controller = view->viewController()) return controller->addElements(entry, std::move(list));
  DRDrawing* drawing = view->drawing();
  return drawing && drawing->appendElements(std::move(list));
}

DRListEntry OpenPasteEntry(DRDrawView* view, double x, double y) {
  DRContentVC* controller = view->viewController();
  if (!controller) return {};
  return controller->openListEntry(CSUndoManager::kFreshUndoID, kUndoActionAddRemove,
                                   HasDropPoint(x, y) ? kUndoDrag : kUndoPaste);
}

// The accepted types, as launch builds them; made here too when launch has
// not run (tools and tests).
const QStringList& AcceptedTypes() {
  if (!g_clipboardTypes.isEmpty()) return g_clipboardTypes;
  static const QStringList fallback = QStringList{g_elementsUti} + PasteboardImageTypes() +
                                      QStringList{g_rtfType, g_rtfAlternateType, g_htmlType, g_plainStringType};
  return fallback;
}

bool IsClipboardData(const QMimeData* pasteboard) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app && pasteboard && QGuiApplication::clipboard()->mimeData() == pasteboard;
}

qint64 PixelBytes(const CSImage& image) {
  const QSizeF size = image.size();
  return qint64(std::ceil(size.width())) * qint64(std::ceil(size.height())) * 4;
}

// The plain bitmap a copy of the elements is, when it is one: then its own
// picture stands for the copy, drawn of nothing else.
DRElementBitmap* PlainBitmap(const std::vector<DRElement*>& elements) {
  if (elements.size() != 1) return nullptr;
  auto* bitmap = dynamic_cast<DRElementBitmap*>(elements.front());
  return bitmap && bitmap->isVanilla() && bitmap->painting() ? bitmap : nullptr;
}

// The types a copy of the elements may write, in the order WriteSelection()
// writes them; known before anything is written, at the cost of a walk over
// the elements for the paintings they show.
QStringList CopyTypes(const DRDrawView& view, const std::vector<DRElement*>& elements) {
  QStringList types{g_elementsUti};
  if (elements.size() == 1 && dynamic_cast<DRElementText*>(elements.front())) types << g_rtfType << g_plainStringType;
  const bool pictured = !PlainBitmap(elements) && view.drawing();
  if (pictured && DRPrefController::sharedInstance().exportPdf()) types << kPdfType;
  if (pictured || PlainBitmap(elements)) types << kTiffType << kPngType;
  QHash<QString, std::shared_ptr<DRPainting>> paintings;
  for (DRElement* element : elements) {
    if (element) element->recordImageGuid(paintings);
  }
  if (!paintings.isEmpty()) types << g_imagesUti;
  return types;
}

// Everything a copy writes, in the order the types are declared. The
// records and texts are written at once; the pictures, which take the
// time, are promised when the pasteboard can wait for them (the picture of
// the selection rendered now and encoded on the pool's threads, the PDF
// drawn from the records on the pool's threads too, the image map of the
// pictures the elements show encoded there once those are under way),
// else made now. False when no records were written (the copy failed).
bool WriteSelection(DRDrawView* view, QMimeData* pasteboard, const std::vector<DRElement*>& elements) {
  auto* promise = qobject_cast<DRClipboardPromise*>(pasteboard);
  if (elements.empty()) return false;
  DRDrawing* drawing = view->drawing();
  if (promise) promise->setCopiedImages(nullptr);
  auto offer = [&](const QString& type, DRClipboardPromise::Maker maker, qint64 sourceBytes,
                   DRClipboardPromise::MadeOn madeOn, std::function<void()> stop = nullptr) {
    if (promise) {
      promise->promise(type, std::move(maker), sourceBytes, madeOn, std::move(stop));
      return;
    }
    const QByteArray data = maker();
    if (!data.isEmpty()) pasteboard->setData(type, data);
  };
  try {
    DRElementBitmap* const plainBitmap = PlainBitmap(elements);
    DRElementText* const text = elements.size() == 1 ? dynamic_cast<DRElementText*>(elements.front()) : nullptr;
    // The records are written while the picture of the selection is drawn.
    // The pictures the elements show are taken with them and encoded on the
    // pool's threads once the copy is on the clipboard.
    QByteArray records;
    std::shared_ptr<DRCopiedPictures> pictures;
    auto writeRecords = [&] { pictures = WriteClipboardRecords(elements, &records); };
    CSImage image;
    QRectF area;
    double scale = 1;
    const bool pictured = !plainBitmap && drawing;
    if (pictured) {
      view->setDrawToClip(true);
      area = CopyPictureArea(*view);
      image = CreateCopyPicture(*drawing, area, elements, &scale, writeRecords);
      view->setDrawToClip(false);
    } else {
      writeRecords();
      if (plainBitmap) image = plainBitmap->painting()->image();
    }
    if (records.isEmpty()) return false;
    pasteboard->setData(g_elementsUti, records);
    if (text) {
      const CSAttributedString styled = text->textInfo().expressWithText(text->text(), false);
      const QByteArray rtf = ClipboardRtfFromText(styled);
      if (!rtf.isEmpty()) pasteboard->setData(g_rtfType, rtf);
      pasteboard->setText(styled.string());
    }

    if (pictured) {
      if (DRPrefController::sharedInstance().exportPdf() && !area.isEmpty()) {
        if (elements.size() <= kMaxFullyDrawnCopyElements) {
          // Drawn from what was copied, on the pool's threads from now on:
          // the elements read from the records are the pool thread's own.
          // A background that is a PDF page is drawn by a renderer this
          // thread may use meanwhile: then on the thread that asks.
          DRCopyBackground background = CopyBackgroundOf(*drawing);
          const DRClipboardPromise::MadeOn madeOn = background.image.isNull() || background.image.hasPixelsOnly()
                                                        ? DRClipboardPromise::MadeOn::pool
                                                        : DRClipboardPromise::MadeOn::asker;
          offer(
              kPdfType,
              [records, pictures, area, background = std::move(background)] {
                return PdfOfCopiedRecords(records, pictures ? pictures->imageMap() : QByteArray(), area,
                                          background);
              },
              records.size() + (pictures ? pictures->pixelBytes() : 0), madeOn);
        } else if (!image.isNull()) {
          // Too many to draw one by one in time: the picture on a page of
          // its size in points.
          const QSizeF page = image.size() / scale;
          offer(
              kPdfType, [image, page] { return ImageData(image, kImageFormatPDF, page.width(), page.height(), 0); },
              PixelBytes(image), DRClipboardPromise::MadeOn::pool);
        }
      }
    }
    if (!image.isNull()) {
      const DRClipboardPromise::MadeOn madeOn =
          image.hasPixelsOnly() ? DRClipboardPromise::MadeOn::pool : DRClipboardPromise::MadeOn::asker;
      offer(
          kTiffType, [image] { return TiffFromImage(image); }, PixelBytes(image), madeOn);
      // Few programs here read TIFF: PNG goes beside it.
      offer(
          kPngType, [image] { return ImageData(image, kImageFormatPNG, 0, 0, -1); }, PixelBytes(image), madeOn);
    }
    if (pictures) {
      // Nobody asks for what is let go unmade, nor for what is given up at
      // quit.
      auto stop = [weak = std::weak_ptr<DRCopiedPictures>(pictures)] {
        if (const std::shared_ptr<DRCopiedPictures> taken = weak.lock()) taken->stopEncoding();
      };
      if (promise) {
        promise->whenLetGo(stop);
        // A paste here takes the pictures from the copy itself.
        promise->setCopiedImages(pictures->images());
      }
      offer(
          g_imagesUti, [pictures] { return pictures->imageMap(); }, pictures->pixelBytes(),
          DRClipboardPromise::MadeOn::pool, stop);
      // Another program may ask for the map at once: every pool thread free
      // of other work encodes it from now on.
      if (promise) pictures->startEncoding();
    }
  } catch (const std::exception& exception) {
    view->setDrawToClip(false);
    LogException(exception, QStringLiteral("Copy failed"));
    return false;
  } catch (...) {
    view->setDrawToClip(false);
    LogException(QStringLiteral("an unknown exception"), QStringLiteral("Copy failed"));
    return false;
  }
  return true;
}

}  // namespace

DRAppClipboardServices& DRAppClipboardServices::shared() {
  static DRAppClipboardServices services;
  return services;
}

std::unique_ptr<QMimeData> DRAppClipboardServices::clipboardPasteboard() const {
  return std::make_unique<DRClipboardPromise>();
}

void DRAppClipboardServices::CopyElements(DRCanvasHost* canvas, QMimeData* pasteboard) {
  auto* view = dynamic_cast<DRDrawView*>(canvas);
  if (!view || !pasteboard) return;
  pasteboard->clear();
  WriteSelection(view, pasteboard, view->copyableSelection());
}

bool DRAppClipboardServices::CopySelectionToClipboard(DRCanvasHost* canvas) {
  auto* view = dynamic_cast<DRDrawView*>(canvas);
  if (!view) return false;
  const std::vector<DRElement*> elements = view->copyableSelection();
  if (elements.empty()) return false;
  // The clipboard is taken before anything is written, with the types the
  // copy will have: a paste in another program from now on asks this
  // program, which answers once this turn of the loop has filled them in.
  auto* data = new DRClipboardPromise;
  data->expect(CopyTypes(*view, elements));
  const QPointer<DRClipboardPromise> taken(data);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(data);
  const bool written = WriteSelection(view, data, elements);
  if (taken) data->settleExpected();
  if (written) return true;
  // What the clipboard held before is gone: nothing half made stays in its
  // place, and the user hears why a paste will find nothing.
  if (taken && clipboard->mimeData() == data) clipboard->clear();
  GiveSimpleAlert(QStringLiteral("Copy failed"),
                  QStringLiteral("The selection could not be put on the clipboard. Nothing was copied."));
  return false;
}

void DRAppClipboardServices::Paste(DRCanvasHost* canvas, const QMimeData* pasteboard, double x, double y) {
  auto* view = dynamic_cast<DRDrawView*>(canvas);
  if (!view) return;
  // Another program's data comes over the display's connection, and its
  // pictures are decoded here: that can take seconds.
  const BusyCursor busy;
  view->normalize(true);
  // A dropped drawing file opens in a window that may replace this one.
  QPointer<DRDrawView> guard(view);
  pasteCore(view, pasteboard, x, y);
  if (guard) view->setDrawingFrame();
}

void DRAppClipboardServices::pasteCore(DRDrawView* view, const QMimeData* pasteboard, double x, double y) {
  DRDrawing* drawing = view->drawing();
  if (!pasteboard || !drawing) {
    Beep();
    return;
  }
  if (pasteboard->hasFormat(g_elementsUti)) {
    // A copy made here brings its pictures along, while their map may be
    // still in the making: the map is asked for only by a bitmap whose
    // picture neither the drawing nor the copy holds.
    const auto* own = qobject_cast<const DRClipboardPromise*>(pasteboard);
    DRPastedPictures pictures([pasteboard] { return pasteboard->data(g_imagesUti); },
                              own ? own->copiedImages() : nullptr);
    std::optional<DRPastedElements> pasted = ReadClipboardElements(pasteboard->data(g_elementsUti), pictures, drawing);
    if (pasted && pasted->refusedCount > 0) {
      TellCopyTooLarge(pasted->refusedCount);
      return;
    }
    const qsizetype leftOut = pasted ? pasted->picturesLeftOut : 0;
    if (!pasted || pasted->elements.empty()) {
      Beep();
    } else {
      view->pasteElements(std::move(pasted->elements), QPointF(x, y), pasted->enclosingRect);
    }
    // Losing what was copied is said, once for the whole paste.
    if (leftOut > 0) GiveSimpleAlert(g_leftOutTitle, PicturesLeftOutSentence(leftOut));
    return;
  }
  if (PasteboardHasType(pasteboard, g_fileNamesType)) {
    pasteFileNames(view, pasteboard, x, y);
    return;
  }
  const QString type = AvailablePasteboardType(pasteboard, AcceptedTypes());
  if (type.isEmpty()) {
    Beep();
    return;
  }
  if (PasteboardImageTypes().contains(type)) {
    const CSImage image = CSImage::initWithPasteboard(pasteboard);
    if (image.isNull()) {
      Beep();
      return;
    }
    // Drag data can't be written to here: only the clipboard gets the
    // pasted element back.
    pasteImage(view, image, nullptr, IsClipboardData(pasteboard), nullptr, true, x, y);
    return;
  }
  pasteText(view, pasteboard, type, x, y);
}

void DRAppClipboardServices::pasteFileNames(DRDrawView* view, const QMimeData* pasteboard, double x, double y) {
  bool pastedImage = false;
  // What came in of documents of several pages: their first.
  QStringList notices;
  QPointer<DRDrawView> guard(view);
  for (const QUrl& url : pasteboard->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    const DRDrawFileType kind = GetDrawFileType(path);
    // A file of no kind known here is tried as a picture.
    if (kind == kDrawFileImage || kind == kDrawFileUnknown) {
      const CSImage image = CSImage::initWithContentsOfFile(path);
      if (!image.isNull()) {
        if (pasteImage(view, image, nullptr, false, nullptr, true, x, y)) {
          pastedImage = true;
          if (const QString pages = PagesLeftOutSentence(path, image.pageCount(), 1); !pages.isEmpty())
            notices << pages;
        }
        continue;
      }
      // A picture only its opener reads (a QuickDraw file), or none at all:
      // opened as File > Open opens it, which says why when it can't.
    }
    // Every other kind opens in a window of its own, as File > Open does: a
    // file already open comes forward, never a second window on it.
    if (CSDocumentAppDelegate* delegate = CSDocumentAppDelegate::current()) {
      delegate->openFile(path, true);
    } else if (kind == kDrawFileNative) {
      OpenDrawFile(path, QString());
    } else if (kind == kDrawFileImage || kind == kDrawFileUnknown) {
      OpenImageFile(path, QString());
    }
    // Opening may close windows; the canvas must still be there.
    if (!guard) return;
  }
  if (pastedImage) {
    if (QWidget* window = view->window()) MakeKeyAndOrderFront(window);
  }
  if (!notices.isEmpty()) GiveSimpleAlert(g_leftOutTitle, notices.join(QLatin1Char(' ')));
}

void DRAppClipboardServices::pasteText(DRDrawView* view, const QMimeData* pasteboard, const QString& type, double x,
                                       double y) {
  const std::optional<DRClipboardText> text = ReadClipboardText(pasteboard, type);
  if (!text) {
    Beep();
    return;
  }
  auto element = std::make_unique<DRElementText>();
  element->setText(text->plain);
  if (text->styled) {
    DRTextInfo style = element->textInfo();
    ApplyClipboardTextStyle(*text->styled, &style);
    element->setTextInfo(style);
  }
  const CSRect visible = ConvertViewRect(view->visibleRect());
  const MeasureUnit width = RoundMeasure(visible.width / 3, kMeasurePerPoint);
  const CSPoint centre = PasteCentre(view, x, y);
  element->setFrame(CSRect{CentredOrigin(centre.x, width), 0, width, 0});
  CSRect frame = element->frame();
  frame.y = CentredOrigin(centre.y, frame.height);
  element->setFrame(frame);

  const DRListEntry entry = OpenPasteEntry(view, x, y);
  if (!entry) return;
  DRElement* added = element.get();
  view->invalidateElementArea(added);
  view->unselectAll(false);
  if (AddToDrawing(view, entry, std::move(element))) view->addToSelection(added);
  view->selectionDidChange();
}

DRElement* DRAppClipboardServices::PasteImageCore(DRCanvasHost* canvas, const CSImage& image, QMimeData* pasteboard,
                                                  const DRListEntry* entry, bool select, double x, double y) {
  auto* view = dynamic_cast<DRDrawView*>(canvas);
  if (!view) return nullptr;
  return pasteImage(view, image, pasteboard, false, entry, select, x, y);
}

DRElement* DRAppClipboardServices::pasteImage(DRDrawView* view, const CSImage& image, QMimeData* pasteboard,
                                              bool copyToClipboard, const DRListEntry* entry, bool select, double x,
                                              double y) {
  DRDrawing* drawing = view->drawing();
  std::shared_ptr<DRPainting> painting = DRPainting::paintingFromImage(image);
  if (!drawing || !painting) return nullptr;
  auto element = std::make_unique<DRElementBitmap>(std::move(painting));
  CSRect frame = element->frame();
  const CSPoint centre = PasteCentre(view, x, y);
  frame.x = CentredOrigin(centre.x, frame.width);
  frame.y = CentredOrigin(centre.y, frame.height);
  element->setFrame(frame);
  // The caller's entry, else one of its own.
  DRListEntry own;
  if (!entry) {
    own = OpenPasteEntry(view, x, y);
    if (!own) return nullptr;
    entry = &own;
  }

  DRElement* added = element.get();
  if (!AddToDrawing(view, *entry, std::move(element))) return nullptr;
  view->invalidateElementArea(added);
  if (select) {
    view->unselectAll(false);
    view->addToSelection(added);
    view->selectionDidChange();
  }
  if (pasteboard) CopyElements(view, pasteboard);
  if (copyToClipboard) {
    std::unique_ptr<QMimeData> data = clipboardPasteboard();
    CopyElements(view, data.get());
    if (!data->formats().isEmpty()) QGuiApplication::clipboard()->setMimeData(data.release());
  }
  return added;
}

CSImage DRAppClipboardServices::CreateImageOfPasteboardText(const QMimeData* pasteboard, double width) {
  const std::optional<DRClipboardText> text = ReadClipboardText(pasteboard, ClipboardTextType(pasteboard));
  if (!text) return CSImage();
  const CSAttributedString styled =
      text->styled ? *text->styled : DRSettings::sharedInstance().textInfo().expressWithText(text->plain, false);
  return CreateImageOfClipboardText(styled, width);
}
