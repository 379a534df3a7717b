// The registrations of the editor's upward seams and what answers while
// nothing is registered.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <algorithm>

#include "support/widgets/CSDragPasteboard.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DREditorAppServices.h"
#include "ui/editor/DREditorDialogs.h"
#include "ui/editor/DREditorPrefs.h"
#include "ui/editor/DRFavoriteColorManager.h"
#include "ui/editor/DRPaneFactory.h"
#include "ui/editor/DRTabBandPainter.h"
#include "ui/editor/EditorNotifications.h"

// The names of the notifications and user-information keys the editor posts and reads.
// DRToolbarView posts the tool change under g_toolKey and observes g_tabChangeNotification.
const QString g_toolChangedNotification = QStringLiteral("twdraw.toolChanged");
const QString g_toolKey = QStringLiteral("DRToolbarView.tool");
const QString g_toggleInfoNotification = QStringLiteral("twdraw.toggleInfo");
const QString g_tabChangeNotification = QStringLiteral("cvb.tabChange");
const QString g_activateCropNotification = QStringLiteral("twdraw.activateCrop");
const QString g_cropKey = QStringLiteral("crop");
const QString g_acceptCropNotification = QStringLiteral("twdraw.acceptCrop");
const QString g_arrowChangeNotification = QStringLiteral("twdraw.arrowChange");
const QString g_brushChangeNotification = QStringLiteral("twdraw.brushChange");
const QString g_brushSampleNotification = QStringLiteral("twdraw.brushSample");
const QString g_favoriteColorNotification = QStringLiteral("twcs.favoriteColor");

int g_centerFlag = 0;
QStringList g_clipboardTypes;

namespace {

// No favourites until the real manager is registered.
class EmptyFavoriteColors : public DRFavoriteColorManager {
 public:
  // With a count of 0, callers that loop over the favourites find none, and additions and
  // deletions are discarded.
  int kolorCount() const override { return 0; }
  Kolor kolorAtIndex(int) const override { return g_nilKolor; }
  void addKolor(Kolor, bool) override {}
  void deleteKolor(Kolor) override {}
};

// The registered services; the setters only store the pointer, and a null pointer means the
// fallback answers.
DREditorPrefs* g_prefs = nullptr;
DREditorAppServices* g_appServices = nullptr;
DREditorDialogs* g_dialogs = nullptr;
DRPaneFactory* g_paneFactory = nullptr;
DRClipboardServices* g_clipboard = nullptr;
DRTabBandPainter* g_tabBands = nullptr;
DRFavoriteColorManager* g_favorites = nullptr;

// One function-local static per type, built on first use. A later registration redirects new
// lookups, but a reference taken earlier still points at the fallback.
template <typename T>
T& DefaultOf() {
  static T fallback;
  return fallback;
}

}  // namespace

DREditorPrefs& EditorPrefs() {
  return g_prefs ? *g_prefs : DefaultOf<DREditorPrefs>();
}
void SetEditorPrefs(DREditorPrefs* prefs) {
  g_prefs = prefs;
}

DREditorAppServices& EditorAppServices() {
  return g_appServices ? *g_appServices : DefaultOf<DREditorAppServices>();
}
void SetEditorAppServices(DREditorAppServices* services) {
  g_appServices = services;
}

DREditorDialogs& EditorDialogs() {
  return g_dialogs ? *g_dialogs : DefaultOf<DREditorDialogs>();
}
void SetEditorDialogs(DREditorDialogs* dialogs) {
  g_dialogs = dialogs;
}

void SetPaneFactory(DRPaneFactory* factory) {
  g_paneFactory = factory;
}
// Unlike the other seams, this has no fallback, so callers get nullptr until a factory is
// registered.
DRPaneFactory* PaneFactory() {
  return g_paneFactory;
}

QWidget* CreatePane(const QString& className, const QString& interfaceName, QWidget* parent) {
  if (g_paneFactory) {
    if (QWidget* pane = g_paneFactory->makePane(className, interfaceName, parent)) return pane;
  }
  // When there is no factory, or it makes nothing, a plain empty widget is returned under
  // interfaceName so it can still be found by object name; its parent owns it.
  auto* plain = new QWidget(parent);
  plain->setObjectName(interfaceName);
  return plain;
}

bool DRClipboardServices::offersPastableFiles(const QMimeData* pasteboard) const {
  if (!pasteboard || !PasteboardHasType(pasteboard, g_fileNamesType)) return false;
  const QList<QUrl> urls = pasteboard->urls();
  // True as soon as one URL is a local file of a known draw type; remote URLs are skipped.
  return std::any_of(urls.begin(), urls.end(), [this](const QUrl& url) {
    if (!url.isLocalFile()) return false;
    return GetDrawFileType(url.toLocalFile()) != kDrawFileUnknown;
  });
}

QStringList DRClipboardServices::PasteboardImageTypes() const {
  return ::PasteboardImageTypes();
}

PasteboardDataKind DRClipboardServices::PasteboardDataType(const QMimeData* pasteboard, const QStringList& types,
                                                           QString* chosenType) const {
  return ::PasteboardDataType(pasteboard, types, chosenType);
}

std::unique_ptr<QMimeData> DRClipboardServices::dragPasteboard() const {
  return CSDragPasteboard::dragPasteboard();
}

bool DRClipboardServices::CopySelectionToClipboard(DRCanvasHost* canvas) {
  std::unique_ptr<QMimeData> pasteboard = clipboardPasteboard();
  if (!pasteboard) return false;
  CopyElements(canvas, pasteboard.get());
  // If CopyElements wrote no format, the clipboard is left as it was and false is returned.
  if (pasteboard->formats().isEmpty()) return false;
  // QClipboard takes ownership of the data, hence the release.
  QGuiApplication::clipboard()->setMimeData(pasteboard.release());
  return true;
}

std::unique_ptr<QMimeData> DRClipboardServices::clipboardPasteboard() const {
  // Each call gives a fresh, empty QMimeData owned by the caller.
  return std::make_unique<QMimeData>();
}

DRClipboardServices& ClipboardServices() {
  return g_clipboard ? *g_clipboard : DefaultOf<DRClipboardServices>();
}
void SetClipboardServices(DRClipboardServices* services) {
  g_clipboard = services;
}

void SetTabBandPainter(DRTabBandPainter* painter) {
  g_tabBands = painter;
}
// Returns nullptr when no painter is registered; callers must check.
DRTabBandPainter* TabBandPainter() {
  return g_tabBands;
}

DRFavoriteColorManager& FavoriteColorManager() {
  // The fallback is the empty manager above, not a plain DRFavoriteColorManager.
  return g_favorites ? *g_favorites : DefaultOf<EmptyFavoriteColors>();
}
void SetFavoriteColorManager(DRFavoriteColorManager* manager) {
  g_favorites = manager;
}
