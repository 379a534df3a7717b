// Opening files by kind: the openers behind DRFileOpeners and the drawing
// windows they make.

#include "ui/shell/DROpenFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <typeinfo>

#include "interchange/Clipping.h"
#include "interchange/ImportNotice.h"
#include "model/DRDrawing.h"
#include "model/DRElementBitmap.h"
#include "model/DRModelServices.h"
#include "model/DRPainting.h"
#include "platform/WindowOrder.h"
#include "support/CSCore.h"
#include "support/CSImage.h"
#include "support/Categories.h"
#include "support/FileErrors.h"
#include "support/Files.h"
#include "support/Measure.h"
#include "support/widgets/CSAlert.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/shell/CSWindowTabManager.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/DRWindowController.h"
#include "ui/shell/ShellWindows.h"

const QString g_cantOpenFileTitle = QStringLiteral("Can't open file.");

namespace {

// The front-most document window's controller: the application's main
// window as far as opening files is concerned.
CSDocumentWC* FrontDocumentController() {
  for (QWindow* window : WindowOrder::shared().orderedWindows()) {
    if (CSDocumentWC* controller = CSDocumentWC::controllerOf(window)) return controller;
  }
  return nullptr;
}

// The file's name as its window shows it: without the extension when the
// file hides it.
QString DisplayName(const QString& path, const FinderAttributes& record) {
  const QString name = LastPathComponent(path);
  return record.extensionHidden ? FileNameMinusExtension(name) : name;
}

// Why the item at `path` can't be read as a file at all, as the end of
// "because ...": a folder, a missing file, one the user may not read; empty
// when it can be read. (A clipping's own file is empty: its picture is
// elsewhere.)
QString UnreadableFileReason(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return QStringLiteral("it is a folder");
  const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    QString reason = FileErrorDescription(ConvertUnixError(kFileOperationOpen));
    reason[0] = reason[0].toLower();
    return reason;
  }
  ::close(file);
  return QString();
}

// Why a picture could not be read, as the end of "because ...": first why
// the file itself can't be read; then a header that a reader knows with a
// size above the decoding limit is too large; one within it is damaged;
// anything else is a format this program doesn't read.
QString UnreadablePictureReason(const QString& path) {
  const QString unreadable = UnreadableFileReason(path);
  if (!unreadable.isEmpty()) return unreadable;
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) return QStringLiteral("I don't understand its format");
  const QSize size = reader.size();
  const int64_t limit = ImageDecodePixelLimit();
  if (size.isValid() && int64_t(size.width()) * size.height() > limit) {
    const QLocale numbers(QLocale::English, QLocale::UnitedStates);
    return StringWithFormat("it is too large: %@ × %@ pixels, and the most I can open is %@ pixels",
                            numbers.toString(size.width()), numbers.toString(size.height()),
                            numbers.toString(qlonglong(limit)));
  }
  return QStringLiteral("it is damaged");
}

// The alert of a picture that could not be read.
void ReportUnreadablePicture(const QString& path) {
  GiveSimpleAlert(g_cantOpenFileTitle, CantOpenFileMessage(path, UnreadablePictureReason(path)));
}

// The elements an importer reads, in a new drawing; an importer that failed
// has given its own alert. What the import left out is said over the new
// drawing's window once that is open, not over the window in front while
// the file was read.
QWidget* OpenImportedFile(const std::function<std::optional<DRElementList>()>& read, const QString& path,
                          const QString& tabIdentifier) {
  std::optional<DRElementList> elements;
  QString notice;
  {
    ImportNoticeHold hold;
    elements = read();
    notice = hold.notice();
  }
  QWidget* window = elements ? NewDrawingForElements(std::move(*elements), nullptr, path, tabIdentifier) : nullptr;
  if (notice.isEmpty()) return window;
  if (window) {
    CSAlert::sharedInstance()->startAlertMessage(g_leftOutTitle, notice, {}, false, window, nullptr, nullptr);
  } else {
    GiveSimpleAlert(g_leftOutTitle, notice);
  }
  return window;
}

}  // namespace

// ---- The drawing window ---------------------------------------------------------------------

bool IsUntouchedDrawingWindow(const CSDocumentWC* controller) {
  if (!controller || typeid(*controller) != typeid(DRWindowController)) return false;
  DRDrawing* drawing = static_cast<const DRWindowController*>(controller)->drawing();
  if (!drawing) return false;
  return !drawing->isDirty() && drawing->filePath().isEmpty() && drawing->backgroundImage().isNull() &&
         drawing->bitmapGuids().isEmpty() && drawing->elements().empty();
}

void CloseDrawingWindow(DRWindowController* controller) {
  if (!controller) return;
  QPointer<QMainWindow> window = controller->window();
  // The controller goes away on its own once told the window closes.
  controller->windowWillClose();
  if (window) window->close();
}

namespace {

// A new drawing window, not shown yet; `front` gets the document window in
// front before it, which could otherwise come first.
DRWindowController* NewDrawingWindow(QPointer<CSDocumentWC>* front) {
  *front = FrontDocumentController();
  auto* controller = new DRWindowController(std::make_unique<DRDrawing>());
  if (!controller->window() || !controller->drawing()) {
    controller->deleteLater();
    return nullptr;
  }
  return controller;
}

// The untouched launch window gives way to a window that has opened.
// Closed directly rather than by the close command: the new window is not
// shown yet, so the launch window would count as the last one and closing
// it by hand would quit.
void CloseUntouchedFront(const QPointer<CSDocumentWC>& front) {
  if (front && IsUntouchedDrawingWindow(front)) CloseDrawingWindow(static_cast<DRWindowController*>(front.data()));
}

}  // namespace

DRWindowController* GetDrawingWindow() {
  QPointer<CSDocumentWC> front;
  DRWindowController* controller = NewDrawingWindow(&front);
  if (controller) CloseUntouchedFront(front);
  return controller;
}

// ---- The openers --------------------------------------------------------------------------

QWidget* OpenDrawFile(const QString& path, const QString& tabIdentifier) {
  QPointer<CSDocumentWC> front;
  DRWindowController* controller = NewDrawingWindow(&front);
  if (!controller) return nullptr;
  // The launch window stays until the file has been read: a file that
  // can't be read alerts over it rather than over no window at all. The
  // window knows its file as it reads it: a remembered tab group of the
  // file gives the window its frame.
  controller->drawing()->setFilePath(path);
  if (!controller->drawing()->loadNativeFile(path)) {
    CloseDrawingWindow(controller);
    return nullptr;
  }
  CloseUntouchedFront(front);
  QMainWindow* window = controller->window();
  CSWindowTabManager::sharedInstance().setTabIdentifier(tabIdentifier, window);
  MakeKeyAndOrderFront(window);
  controller->redrawContent();
  return window;
}

QWidget* OpenImageFile(const QString& path, const QString& tabIdentifier) {
  bool canceled = false;
  std::shared_ptr<DRPainting> painting = DRPainting::paintingFromFile(path, &canceled);
  if (!painting) {
    if (!canceled) ReportUnreadablePicture(path);
    return nullptr;
  }
  return NewDrawingForImage(painting, path, tabIdentifier);
}

QWidget* OpenClippingFile(const QString& path, const QString& tabIdentifier) {
  // The extraction may name a temporary PDF it drew the picture into; the
  // drawing keeps the clipping's own path, since that PDF goes at quit.
  QString picturePath = path;
  CSImage image;
  std::shared_ptr<DRPainting> painting;
  if (ExtractClipping(picturePath, nullptr, &image)) painting = DRPainting::paintingFromImage(image);
  if (!painting) {
    ReportUnreadablePicture(path);
    return nullptr;
  }
  return NewDrawingForImage(painting, path, tabIdentifier);
}

QWidget* NewDrawingForImage(const std::shared_ptr<DRPainting>& painting, const QString& path,
                            const QString& tabIdentifier) {
  if (!painting) return nullptr;
  auto bitmap = std::make_unique<DRElementBitmap>();
  bitmap->setPainting(painting);
  const QSizeF size = painting->originalSize();
  bitmap->setFrame(CSRect{0, 0, MeasureFromDouble(size.width() * double(kMeasurePerPoint)),
                          MeasureFromDouble(size.height() * double(kMeasurePerPoint))});
  DRElement* element = bitmap.get();
  DRElementList elements;
  elements.push_back(std::move(bitmap));
  return NewDrawingForElements(std::move(elements), element, path, tabIdentifier);
}

QWidget* NewDrawingForElements(DRElementList elements, DRElement* bitmapElement, const QString& path,
                               const QString& tabIdentifier) {
  DRWindowController* controller = GetDrawingWindow();
  if (!controller) return nullptr;
  QMainWindow* window = controller->window();
  DRDrawing* drawing = controller->drawing();
  CSWindowTabManager::sharedInstance().setTabIdentifier(tabIdentifier, window);

  // A new drawing's content, not an edit: no undo entry.
  for (auto& element : elements) drawing->mutableElements().push_back(std::move(element));
  if (DRDrawView* view = controller->drawView()) view->setDrawingFrame();

  // Elements from no file keep the untitled title the window was given.
  if (!path.isEmpty()) {
    FinderAttributes record;
    GetFinderAttributes(path, &record);
    const bool locked = record.immutable || !IsFileMutable(path);
    drawing->setLocked(locked);
    const QString name = DisplayName(path, record);
    controller->setTitle(locked ? StringWithFormat("%@ [Locked]", name) : name);
    controller->setRepresentedFilename(path);
    // Saving and reverting decide by this path's kind.
    drawing->setFilePath(path);
  }

  DRWindowController::placeNewWindow(window);
  DRPrefController& preferences = DRPrefController::sharedInstance();
  QString firstTab;
  if (bitmapElement) {
    controller->addPaintTab(bitmapElement);
    if (preferences.openImageTab()) {
      if (auto* bitmap = dynamic_cast<DRElementBitmap*>(bitmapElement)) firstTab = bitmap->guid();
    }
  }
  controller->setupTabs(firstTab, true);
  MakeKeyAndOrderFront(window);
  return window;
}

// ---- The openers by kind ------------------------------------------------------------------

QWidget* DRFileOpeners::openClippingFile(const QString& path, const QString& tabIdentifier) {
  return OpenClippingFile(path, tabIdentifier);
}

QWidget* DRFileOpeners::openDrawFile(const QString& path, const QString& tabIdentifier) {
  return OpenDrawFile(path, tabIdentifier);
}

QWidget* DRFileOpeners::openImageFile(const QString& path, const QString& tabIdentifier) {
  return OpenImageFile(path, tabIdentifier);
}

QWidget* DRFileOpeners::openEmfFile(const QString& path, const QString& tabIdentifier) {
  return OpenImportedFile([&] { return ModelServices().loadElementsFromEmfFile(path); }, path, tabIdentifier);
}

QWidget* DRFileOpeners::openSvgFile(const QString& path, const QString& tabIdentifier) {
  return OpenImportedFile([&] { return ModelServices().loadElementsFromSvgFile(path); }, path, tabIdentifier);
}
