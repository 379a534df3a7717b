/*
 * Keeps the tab groups of document windows across quit and launch, and decides whether a window
 * may tab. At quit, prepareToSaveState starts an empty list and each closing window's
 * registerWindowTab adds its group to a matching record or starts a new one; saveStateToPrefs then
 * writes the list to QSettings. At launch, loadWindowTabDicts loads the stored records after
 * screening them and sets both flags. While windows reopen, tabDictForFile, assignWindow,
 * restoredFrameForFile and opensBehindActiveTab read those records. restoreFrontmostTabbedWindows
 * then brings each group's active tab forward and clears the records. Every tabbing decision
 * combines m_tabOverride, the user's WindowOrder preference and the Alt key.
 */
#include "ui/shell/CSWindowTabManager.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/WindowOrder.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/shell/CSDocumentAppDelegate.h"
#include "ui/shell/CSDocumentWC.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/ShellWindows.h"

const QString CSWindowTabManager::kWindowTabsKey = QStringLiteral("tw.cs.windowTabs");
const QString CSWindowTabManager::kTabKey = QStringLiteral("tab");
const QString CSWindowTabManager::kGroupKey = QStringLiteral("group");
const QString CSWindowTabManager::kPathsKey = QStringLiteral("paths");
const QString CSWindowTabManager::kFrameKey = QStringLiteral("frame");
const QString CSWindowTabManager::kActiveKey = QStringLiteral("active");

namespace {

// Accepts only a variant whose type is exactly QString, so a byte array or a number is rejected
// even if it could convert. The string must be non-empty and at most kMaxPathLength (4096) UTF-16
// units long.
bool IsSoundPath(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return false;
  const QString path = value.toString();
  return !path.isEmpty() && path.size() <= CSWindowTabManager::kMaxPathLength;
}

}  // namespace

// Function-local static, built on the first call; because it lives for the whole program, the
// `this` captured by the constructor's predicate stays valid.
CSWindowTabManager& CSWindowTabManager::sharedInstance() {
  static CSWindowTabManager manager;
  return manager;
}

CSWindowTabManager::CSWindowTabManager() {
  // Windows that prefer tabs join by themselves exactly when this manager
  // would let windows tab.
  WindowOrder::setCanTabPredicate([this] { return canTabWindows(); });
}

// With no controller class set, any window that has a CSDocumentWC controller counts; with one
// set, the controller's meta-object must inherit it.
bool CSWindowTabManager::isControllerWindow(const QWindow* window) const {
  CSDocumentWC* controller = CSDocumentWC::controllerOf(window);
  return controller && (!m_controllerClass || controller->metaObject()->inherits(m_controllerClass));
}

// ---- Joining groups ---------------------------------------------------------------------

void CSWindowTabManager::setTabIdentifier(const QString& identifier, QWidget* window) {
  // A widget without a native window yet is ignored.
  QWindow* handle = WindowOfWidget(window);
  if (!handle) return;
  if (!identifier.isEmpty()) {
    WindowOrder::setTabbingIdentifier(handle, identifier);
    WindowOrder::setTabbingMode(handle, WindowOrder::TabbingMode::Preferred);
    return;
  }
  // With an empty identifier, tabbing is turned off now and handed back to the delegate after
  // kAllowTabbingMilliseconds (1000 ms). The widget is the timer's context, so the callback is
  // dropped if the widget is deleted first.
  WindowOrder::setTabbingMode(handle, WindowOrder::TabbingMode::Disallowed);
  QTimer::singleShot(kAllowTabbingMilliseconds, window, [window] {
    if (CSDocumentAppDelegate* delegate = CSDocumentAppDelegate::current()) delegate->allowTabbing(window);
  });
}

// Only the first controller window in WindowOrder's order is used, and shouldTab is judged against
// that window alone.
QString CSWindowTabManager::mainWindowTabIdentifier(bool* shouldTab) const {
  if (shouldTab) *shouldTab = false;
  for (QWindow* window : WindowOrder::shared().orderedWindows()) {
    if (!isControllerWindow(window)) continue;
    if (shouldTab) *shouldTab = shouldTabWithWindow(WidgetOfWindow(window));
    return WindowOrder::tabbingIdentifier(window);
  }
  return QString();
}

bool CSWindowTabManager::shouldTabWithWindow(QWidget* window) const {
  const CSDocumentAppDelegate* delegate = CSDocumentAppDelegate::current();
  const bool launching = delegate && delegate->launching();
  // Alt inverts the choice, but modifiers are not read while the delegate reports it is launching.
  const bool option = !launching && (ShellKeyboardModifiers() & Qt::AltModifier);
  // An application override beats the system preference: kPreferTabs tabs unless Alt is held, and
  // kPreferWindows tabs only with Alt.
  if (m_tabOverride == kPreferTabs) return !option;
  if (m_tabOverride == kPreferWindows) return option;
  switch (WindowOrder::userTabbingPreference()) {
    case WindowOrder::TabbingPreference::Manual:
      return option;
    case WindowOrder::TabbingPreference::Always:
      return !option;
    case WindowOrder::TabbingPreference::InFullScreen:
      // A null window or a window that is not full screen gives false here.
      return !option && window && window->isFullScreen();
  }
  return false;
}

bool CSWindowTabManager::canTabWindows() const {
  // This is also the predicate the constructor installs. With an override, tabbing is allowed only
  // for kPreferTabs; otherwise every system preference except Manual allows it.
  if (m_tabOverride != kFollowSystem) return m_tabOverride == kPreferTabs;
  return WindowOrder::userTabbingPreference() != WindowOrder::TabbingPreference::Manual;
}

void CSWindowTabManager::forceWindow(QWidget* window, const QString& identifier) {
  // Acts only when windows would not join by themselves.
  if (canTabWindows()) return;
  QWindow* handle = WindowOfWidget(window);
  if (!handle) return;
  for (QWindow* other : WindowOrder::shared().orderedWindows()) {
    if (other != handle && WindowOrder::tabbingIdentifier(other) == identifier) {
      WindowOrder::shared().addTabbedWindow(other, handle, WindowOrder::Ordering::Above);
      return;
    }
  }
}

// ---- Restoring ------------------------------------------------------------------------------

int CSWindowTabManager::tabDictForFile(const QString& path, QString* tabIdentifier) const {
  // Linear search, so when several records hold the path the first one wins.
  for (qsizetype i = 0; i < m_windowTabDicts.size(); ++i) {
    if (!m_windowTabDicts[i].value(kPathsKey).toStringList().contains(path)) continue;
    // Records fresh from TabRecordsFromValue carry no "tab" key, so this yields a null identifier
    // until assignWindow names the group.
    if (tabIdentifier) *tabIdentifier = m_windowTabDicts[i].value(kTabKey).toString();
    return int(i);
  }
  // With no record, the front window's identifier is offered only when a new window should tab
  // with it; otherwise the identifier is null.
  bool shouldTab = false;
  const QString front = mainWindowTabIdentifier(&shouldTab);
  if (tabIdentifier) *tabIdentifier = shouldTab ? front : QString();
  return -1;
}

void CSWindowTabManager::assignWindow(QWidget* window, int record, const QString& tabIdentifier, const QString& path) {
  QWindow* handle = WindowOfWidget(window);
  // A record index of -1 from tabDictForFile, or any out-of-range index, does nothing.
  if (!handle || record < 0 || record >= m_windowTabDicts.size()) return;
  QVariantMap& dict = m_windowTabDicts[record];
  // Storing the window's own identifier lets later calls to tabDictForFile return it for the rest
  // of the group.
  if (tabIdentifier.isEmpty()) {
    // The group's first window to open names the group for the others.
    dict.insert(kTabKey, WindowOrder::tabbingIdentifier(handle));
  } else if (canTabWindows()) {
    const CSDocumentAppDelegate* delegate = CSDocumentAppDelegate::current();
    const QStringList paths = dict.value(kPathsKey).toStringList();
    const qsizetype at = paths.indexOf(path);
    bool placed = false;
    // The window joins next to its nearest open neighbour in the recorded order: first it searches
    // earlier paths, adding itself Above the one it finds, then later paths, adding itself Below.
    // Example: with paths [a, b, c], reopening c while only a is open skips b and joins a. A path
    // missing from the record (at == -1) skips both loops.
    for (qsizetype i = at - 1; delegate && at >= 0 && i >= 0 && !placed; --i) {
      if (QWidget* before = delegate->windowForFile(paths[i])) {
        WindowOrder::shared().addTabbedWindow(WindowOfWidget(before), handle, WindowOrder::Ordering::Above);
        placed = true;
      }
    }
    for (qsizetype i = at + 1; delegate && at >= 0 && i < paths.size() && !placed; ++i) {
      if (QWidget* after = delegate->windowForFile(paths[i])) {
        WindowOrder::shared().addTabbedWindow(WindowOfWidget(after), handle, WindowOrder::Ordering::Below);
        placed = true;
      }
    }
  }
  // The tab strip lies inside the window, so the rectangle is taken as it
  // was recorded, without room added for a bar above it. The record has the
  // last word on the group's frame, whichever of its windows is on screen:
  // the window's file and the group's joining may have placed them
  // elsewhere.
  const std::optional<QRect> frame = RectFromText(dict.value(kFrameKey).toString());
  // A missing or unreadable frame leaves the geometry as it is.
  if (!frame) return;
  QList<QWidget*> members{window};
  QList<QWidget*> others;
  // Other controller windows only tell RestoredFrame whether a title bar has been framed yet; they
  // are not moved.
  for (QWindow* candidate : WindowOrder::shared().orderedWindows()) {
    QWidget* widget = WidgetOfWindow(candidate);
    if (widget && widget != window && isControllerWindow(candidate)) others << widget;
  }
  for (QWindow* tab : WindowOrder::shared().tabbedWindows(handle)) {
    QWidget* widget = WidgetOfWindow(tab);
    if (widget && !members.contains(widget)) members << widget;
  }
  const QRect placed = RestoredFrame(*frame, window, others);
  // Every tab in the group gets the same rectangle, so switching tabs does not jump.
  for (QWidget* member : members) member->setGeometry(placed);
}

std::optional<QRect> CSWindowTabManager::restoredFrameForFile(const QString& path) const {
  // Answers only between loadWindowTabDicts and restoreFrontmostTabbedWindows.
  if (!m_restoring || path.isEmpty()) return std::nullopt;
  for (const QVariantMap& dict : m_windowTabDicts) {
    if (dict.value(kPathsKey).toStringList().contains(path)) return RectFromText(dict.value(kFrameKey).toString());
  }
  return std::nullopt;
}

bool CSWindowTabManager::opensBehindActiveTab(const QString& path) const {
  const CSDocumentAppDelegate* delegate = CSDocumentAppDelegate::current();
  if (!m_restoring || path.isEmpty() || !delegate || !canTabWindows()) return false;
  for (const QVariantMap& dict : m_windowTabDicts) {
    if (!dict.value(kPathsKey).toStringList().contains(path)) continue;
    const QString active = dict.value(kActiveKey).toString();
    // Only the first record holding the path decides. A record without "active", or whose active
    // file is this path or already has a window, gives false.
    return !active.isEmpty() && active != path && !delegate->windowForFile(active);
  }
  return false;
}

void CSWindowTabManager::loadWindowTabDicts() {
  // m_savingState is set too, so registerWindowTab may add to these loaded records until
  // restoreFrontmostTabbedWindows clears them.
  m_windowTabDicts = TabRecordsFromValue(QSettings().value(kWindowTabsKey));
  m_savingState = true;
  m_restoring = true;
}

void CSWindowTabManager::restoreFrontmostTabbedWindows() {
  const CSDocumentAppDelegate* delegate = CSDocumentAppDelegate::current();
  for (const QVariantMap& dict : std::as_const(m_windowTabDicts)) {
    const QString active = dict.value(kActiveKey).toString();
    QWidget* window = delegate && !active.isEmpty() ? delegate->windowForFile(active) : nullptr;
    if (!window) continue;
    // Only while it is still open: a window closed meanwhile waits for its
    // deletion, and shown again it would be mapped and at once withdrawn, a
    // map the window manager may refuse.
    QTimer::singleShot(kRestoreFrontMilliseconds, window, [window] {
      // The timer's context is the window, and the controller check drops windows whose controller
      // has gone.
      if (CSDocumentWC::controllerOf(window)) MakeKeyAndOrderFront(window);
    });
  }
  // The records and flags are cleared at once, before the timers fire; the lambdas capture only
  // the window.
  m_windowTabDicts.clear();
  m_savingState = false;
  m_restoring = false;
}

// ---- Recording ------------------------------------------------------------------------------------

void CSWindowTabManager::prepareToSaveState() {
  // Clearing m_restoring makes the restore queries answer nothing during quit.
  m_windowTabDicts.clear();
  m_savingState = true;
  m_restoring = false;
}

void CSWindowTabManager::registerWindowTab(QWidget* window, const QString& path) {
  QWindow* handle = WindowOfWidget(window);
  // Untitled windows, calls outside a save and windows without a native handle are not recorded;
  // neither are windows without a tabbing identifier.
  if (path.isEmpty() || !m_savingState || !handle) return;
  const QString identifier = WindowOrder::tabbingIdentifier(handle);
  if (identifier.isEmpty()) return;
  WindowOrder& order = WindowOrder::shared();
  const QList<QWindow*> tabbed = order.tabbedWindows(handle);
  WindowTabGroup* group = order.tabGroup(handle);
  // The group's address is used as an id. It only tells groups apart within this recording, since
  // TabRecordsFromValue drops "group" on load.
  const qulonglong groupId = qulonglong(quintptr(group));

  // The search runs from the newest record, so the latest record of a group gains its later tabs.
  for (qsizetype i = m_windowTabDicts.size() - 1; i >= 0; --i) {
    QVariantMap& dict = m_windowTabDicts[i];
    if (dict.value(kTabKey).toString() != identifier) continue;
    const bool recordHasGroup = dict.contains(kGroupKey);
    const bool match =
        group && recordHasGroup ? dict.value(kGroupKey).toULongLong() == groupId : tabbed.isEmpty() || !recordHasGroup;
    if (!match) continue;
    QStringList paths = dict.value(kPathsKey).toStringList();
    // A path already recorded is not added twice.
    if (!paths.contains(path)) {
      paths.append(path);
      dict.insert(kPathsKey, paths);
    }
    return;
  }

  QVariantMap dict;
  dict.insert(kTabKey, identifier);
  if (group) dict.insert(kGroupKey, groupId);
  // Frame and active tab come from the group's front-most document window.
  QWindow* source = nullptr;
  if (!tabbed.isEmpty()) {
    // The first window in WindowOrder's order that is one of the tab mates and a controller window
    // supplies the frame and the active file; otherwise this window does.
    for (QWindow* candidate : order.orderedWindows()) {
      if (tabbed.contains(candidate) && isControllerWindow(candidate)) {
        source = candidate;
        break;
      }
    }
  }
  if (!source) source = handle;
  if (QWidget* sourceWidget = WidgetOfWindow(source)) dict.insert(kFrameKey, RectText(sourceWidget->geometry()));
  // "active" is written only when the source window has a file path.
  if (CSDocumentWC* controller = CSDocumentWC::controllerOf(source); controller && !controller->filePath().isEmpty()) {
    dict.insert(kActiveKey, controller->filePath());
  }
  QStringList paths;
  if (tabbed.isEmpty()) {
    paths << path;
  } else {
    // Paths follow the order of the tabs. The closing window uses the path passed in, and tabs
    // without a file are left out.
    for (QWindow* tab : tabbed) {
      CSDocumentWC* controller = CSDocumentWC::controllerOf(tab);
      const QString tabPath = tab == handle ? path : controller ? controller->filePath() : QString();
      if (!tabPath.isEmpty()) paths << tabPath;
    }
  }
  dict.insert(kPathsKey, paths);
  m_windowTabDicts.append(dict);
}

void CSWindowTabManager::saveStateToPrefs() {
  QSettings settings;
  // An empty list removes the key, so old records are not restored at the next launch.
  if (m_windowTabDicts.isEmpty()) {
    settings.remove(kWindowTabsKey);
    return;
  }
  QVariantList list;
  // QSettings stores a QVariantList, so each map is wrapped in a variant.
  for (const QVariantMap& dict : std::as_const(m_windowTabDicts)) list.append(dict);
  settings.setValue(kWindowTabsKey, list);
}

// ---- Stored records ----------------------------------------------------------------------------------

QList<QVariantMap> CSWindowTabManager::TabRecordsFromValue(const QVariant& stored) {
  QList<QVariantMap> records;
  // Only a stored QVariantList is read; any other type gives no records.
  if (stored.typeId() != QMetaType::QVariantList) return records;
  const QVariantList list = stored.toList();
  for (const QVariant& entry : list) {
    // Stops after kMaxTabRecords (512); later entries are ignored.
    if (records.size() >= kMaxTabRecords) break;
    if (entry.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap dict = entry.toMap();
    const QVariant pathsValue = dict.value(kPathsKey);
    QStringList paths;
    bool sound = pathsValue.typeId() == QMetaType::QVariantList || pathsValue.typeId() == QMetaType::QStringList;
    if (sound) {
      const QVariantList items = pathsValue.toList();
      // A paths list needs 1 to kMaxTabPaths (1024) entries. A single unsound entry ends the loop
      // with `sound` false, and the whole record is dropped.
      sound = !items.isEmpty() && items.size() <= kMaxTabPaths;
      for (qsizetype i = 0; sound && i < items.size(); ++i) {
        sound = IsSoundPath(items[i]);
        if (sound) paths << items[i].toString();
      }
    }
    if (!sound) continue;
    // Only paths, frame and active are copied over; "tab" and "group" never survive a load.
    QVariantMap record;
    record.insert(kPathsKey, paths);
    const QVariant frame = dict.value(kFrameKey);
    if (frame.typeId() == QMetaType::QString) {
      // Kept in the form this manager writes, whatever zeros it came with.
      if (std::optional<QRect> rect = RectFromText(frame.toString())) record.insert(kFrameKey, RectText(*rect));
    }
    const QVariant active = dict.value(kActiveKey);
    // "active" is kept when it is a sound path, whether or not it appears in "paths".
    if (IsSoundPath(active)) record.insert(kActiveKey, active.toString());
    records.append(record);
  }
  return records;
}

QString CSWindowTabManager::RectText(const QRect& rect) {
  // For example, QRect(10, -20, 800, 600) becomes "{{10, -20}, {800, 600}}", the only form
  // RectFromText accepts.
  return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

std::optional<QRect> CSWindowTabManager::RectFromText(const QString& text) {
  // The origin may be negative but the size may not. Each number has at most 9 digits, so toInt
  // cannot overflow; leading zeros match, and "007" reads as 7.
  static const QRegularExpression pattern(
      QStringLiteral("^\\{\\{(-?\\d{1,9}), (-?\\d{1,9})\\}, \\{(\\d{1,9}), (\\d{1,9})\\}\\}$"));
  // The length cap keeps overlong text away from the regular expression.
  if (text.size() > 64) return std::nullopt;
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const int x = match.captured(1).toInt();
  const int y = match.captured(2).toInt();
  const int width = match.captured(3).toInt();
  const int height = match.captured(4).toInt();
  // Coordinates beyond ±kMaxFrameExtent (1 << 20 = 1048576) and empty sizes are rejected; for
  // example "{{0, 0}, {0, 600}}" gives nullopt.
  if (std::abs(x) > kMaxFrameExtent || std::abs(y) > kMaxFrameExtent) return std::nullopt;
  if (width <= 0 || height <= 0 || width > kMaxFrameExtent || height > kMaxFrameExtent) return std::nullopt;
  return QRect(x, y, width, height);
}

QRect CSWindowTabManager::FrameOnScreen(const QRect& frame, const QMargins& margins) {
  // With the default empty margins, no room is reserved for a title bar.
  return InnerFrameOnScreens(frame, margins);
}

QRect CSWindowTabManager::RestoredFrame(const QRect& frame, const QWidget* window, const QList<QWidget*>& others) {
  // Framing counts as known once this window, or any other window that is not minimized, has been
  // framed by the window manager.
  const bool known = IsWindowFramed(window) || std::any_of(others.begin(), others.end(), [](const QWidget* other) {
                       return other && !other->isMinimized() && IsWindowFramed(other);
                     });
  // An unframed session whose rectangle already lies on screen keeps it exactly as recorded; every
  // other case is placed again with the expected margins.
  if (!known && FrameOnScreen(frame) == frame) return frame;
  return FrameOnScreen(frame, ExpectedFrameMargins(window, others));
}
