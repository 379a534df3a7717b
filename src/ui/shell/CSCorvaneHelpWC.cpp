/*
 * Shows a help document, read from the application's native rich-text file, in a window with a
 * topic outline, a text pane, a toolbar and menus of its own. The class-wide functions find or
 * make one controller for the application's help and one for each other help file. Each controller
 * stays in a file-wide list until its window closes; then windowWillClose stores the application
 * help's topic, scroll offset and expanded titles in QSettings and deletes the controller later.
 * Setting up runs in order: the constructor builds the window and menus, load reads the file and
 * locks the document, and prepareToShow builds the outline, pane, zoom and font. Every jump, from
 * the outline, links, history, find or the topic buttons, goes through jumpToTopic, which adds the
 * selection to the back and forward history when it is asked to.
 */
#include "ui/shell/CSCorvaneHelpWC.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>

#include "platform/AtomicSwap.h"
#include "platform/WindowOrder.h"
#include "richtext/CBDocument.h"
#include "richtext/ContinuousView.h"
#include "richtext/CorvaneConfig.h"
#include "richtext/CorvaneHost.h"
#include "richtext/DisplayLines.h"
#include "richtext/FindReplace.h"
#include "richtext/FontNames.h"
#include "richtext/NativeReader.h"
#include "richtext/Panes.h"
#include "richtext/PropertyChanges.h"
#include "richtext/PropertyRuns.h"
#include "richtext/Selection.h"
#include "richtext/Styles.h"
#include "richtext/Bookmarks.h"
#include "richtext/TextAccess.h"
#include "richtext/TextExtraction.h"
#include "richtext/views/CBDraftScrollView.h"
#include "richtext/views/CSCorvaneHelpHost.h"
#include "support/CSCore.h"
#include "support/CSKernel.h"
#include "support/CSArrayString.h"
#include "support/DynamicArrays.h"
#include "support/Files.h"
#include "support/Fonts.h"
#include "support/SharedPreferences.h"
#include "support/widgets/CSFontPanel.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/shell/CSDocumentAppDelegate.h"
#include "ui/shell/CSSpeechManager.h"
#include "ui/shell/DRMainMenu.h"
#include "ui/shell/ShellWindows.h"

namespace {

// The help window's size where the screen has room for it.
constexpr int kHelpWindowWidth = 900;
constexpr int kHelpWindowHeight = 640;

// The pane flag that lets the pane draw.
constexpr int kPaneHasDisplay = 3;
// The document-wide flag byte the help sets (the 21st of the record's).
constexpr int kHelpFlagByte = 5;

const QString kClosePopoversNotification = QStringLiteral("cs.86popovers");

// Every live help controller, in the order made. The first to be made installs the help host and
// the last to go removes it. A closed controller stays in the list until it is actually deleted.
QList<CSCorvaneHelpWC*>& Controllers() {
  static QList<CSCorvaneHelpWC*> controllers;
  return controllers;
}

// When this path is set, helpPath uses it alone.
QString& HelpPathOverride() {
  static QString path;
  return path;
}

// The expanded state of each topic title, for the whole run once made.
std::optional<QVariantMap>& OpenStatus() {
  // Whether each title is expanded, keyed by the title's text. It stays empty until the first
  // prepareToShow reads it from settings. forgetOpenStatus empties it again, so the next window
  // reads it afresh.
  static std::optional<QVariantMap> status;
  return status;
}

CSCorvaneHelpHost& HelpHost() {
  static CSCorvaneHelpHost host;
  return host;
}

// Returns the item's outline level, 0 to 2, from kLevelRole, or -1 for a null item.
int Level(const QStandardItem* item) { return item ? item->data(CSCorvaneHelpWC::kLevelRole).toInt() : -1; }

// Only levels 0 and 1 that have children can open. Third-level items are always leaves.
bool IsExpandable(const QStandardItem* item) { return item && Level(item) < 2 && item->rowCount() > 0; }

// An orphan item was never added to the model. It therefore has no model and no index that could
// be selected, expanded or scrolled to.
bool IsInTree(const QStandardItem* item) { return item && item->model(); }

// The font of the document's normal style: its family, size and weight,
// upright, named with the face it is drawn with so that the font panel
// selects that face.
std::optional<QFont> NormalStyleFont(CorvaneDoc* doc) {
  // Returns no font when there is no style list or it is empty. Style 0 is the one read.
  if (!doc || !doc->styles || doc->styles->count() == 0) return std::nullopt;
  StyleEntry entry;
  FetchDynamicStringArrayEntry(doc->styles, 0, &entry);
  // Uses the style's own character properties when it has any, else its props index. Only a record
  // of the character kind yields a font.
  const uint32_t index = entry.charProps != kNoPropertyIndex ? entry.charProps : entry.props;
  const Properties* record = PropertiesAtIndex(doc, index);
  if (!record || record->type != kCharProperties) return std::nullopt;
  QFont font(FontName(doc, record->body.charProps.font));
  // The stored size divided by four is the point size: 48 gives 12.0 pt. Any value under 4 is
  // raised to the 1 pt floor.
  font.setPointSizeF(std::max(1.0, record->body.charProps.size / 4.0));
  font.setWeight(record->body.charProps.bold ? QFont::Bold : QFont::Normal);
  font.setItalic(false);
  return FontWithStyleName(font);
}

// The help draws only a font's family and size: the font kept and stored
// has no weight or slant of its own.
QFont HelpFont(const QFont& chosen) {
  // Builds a fresh font from the family alone. A point size of zero or less, as Qt reports for a
  // pixel-sized font, becomes 12 pt.
  QFont font(chosen.family());
  font.setPointSizeF(chosen.pointSizeF() > 0 ? chosen.pointSizeF() : 12.0);
  return font;
}

// Whether the cp opens the body of the chapter that starts at `start`:
// nothing the pane shows stands between the end of the chapter's first
// shown paragraph, its heading, and the cp. (The chapter's knot before the
// heading is hidden, its marks among them.)
bool OpensChapterBody(CorvaneDoc* doc, Pane* pane, uint32_t start, uint32_t limit, uint32_t cp) {
  // VisibleCp moves from the chapter's start to the first cp shown, where the heading begins. The
  // loop then walks to the heading's paragraph break, or stops at the chapter's limit.
  uint32_t headingEnd = VisibleCp(doc, pane, start, true);
  while (headingEnd < limit && !IsParaBreak(CharacterAtCp(doc, headingEnd))) ++headingEnd;
  // Suppose the heading ends with its break at 120 and the mark is at 125. The test holds when the
  // first cp shown from 121 is at or past the first cp shown from 125, which means nothing visible
  // lies between them.
  return headingEnd < cp && VisibleCp(doc, pane, headingEnd + 1, true) >= VisibleCp(doc, pane, cp, true);
}

}  // namespace

// The settings keys: the application help's topic and its offset within it, the map of expanded
// titles, and the zoom as a percentage.
const QString CSCorvaneHelpWC::kHelpTopicKey = QStringLiteral("cs.helpTopic");
const QString CSCorvaneHelpWC::kHelpPositionKey = QStringLiteral("cs.helpPosition");
const QString CSCorvaneHelpWC::kHelpOpenTopicsKey = QStringLiteral("cs.helpOpenTopics");
const QString CSCorvaneHelpWC::kHelpZoomKey = QStringLiteral("cs.helpZoom");

// The window: its closing and its activity go to the controller.
class CSCorvaneHelpWC::Window : public QMainWindow {
 public:
  // The controller is held as a QPointer, so events that arrive after it has been deleted are
  // ignored.
  explicit Window(CSCorvaneHelpWC* controller) : m_controller(controller) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The base handler runs first so that the close can still be refused. Only an accepted close
    // ends the controller.
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_controller) m_controller->windowWillClose();
  }
  void changeEvent(QEvent* event) override {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && m_controller) m_controller->windowDidBecomeKey(isActiveWindow());
  }
  bool event(QEvent* event) override {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowActivate:
      case QEvent::UpdateRequest:
        // Any of these events may be the first moment the window manager's real frame is known.
        // windowFramed acts only once after each placeWindow and ignores the rest.
        if (m_controller) m_controller->windowFramed();
        break;
      default:
        break;
    }
    return handled;
  }

 private:
  QPointer<CSCorvaneHelpWC> m_controller;
};

QMainWindow* CSCorvaneHelpWC::window() const { return m_window.get(); }

// ---- Class operations ----------------------------------------------------------------

void CSCorvaneHelpWC::initialize() {
  // The static local makes ConfigureCorvaneForHelp run once per process, on the first call.
  static const bool once = [] {
    ConfigureCorvaneForHelp();
    return true;
  }();
  (void)once;
}

QString CSCorvaneHelpWC::helpPath() {
  const QString name = QStringLiteral("Help.") + g_nativePackageExtension;
  // An override path is used alone: if no file exists there, help has none and there is no
  // fallback to the default places.
  if (!HelpPathOverride().isEmpty()) return QFileInfo::exists(HelpPathOverride()) ? HelpPathOverride() : QString();
  const QDir folder(QCoreApplication::applicationDirPath());
  // Looks next to the executable first, then in ../share/twdraw beside the executable's folder,
  // and takes the first path that exists.
  for (const QString& path : {folder.filePath(name), QDir::cleanPath(folder.filePath(QStringLiteral("../share/twdraw/") + name))}) {
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

void CSCorvaneHelpWC::setHelpPath(const QString& path) { HelpPathOverride() = path; }

void CSCorvaneHelpWC::forgetOpenStatus() { OpenStatus().reset(); }

CSCorvaneHelpWC* CSCorvaneHelpWC::applicationHelpWindow() {
  for (CSCorvaneHelpWC* controller : Controllers()) {
    // A closed controller is waiting for deleteLater but is still in the list, so it is skipped
    // here.
    if (controller->isApplicationHelp() && !controller->m_closed) return controller;
  }
  return nullptr;
}

void CSCorvaneHelpWC::displayHelp(uint64_t topic) { displayHelp(topic, kHelpNotFound); }

void CSCorvaneHelpWC::displayHelp(uint64_t topic, uint64_t bookmark) {
  initialize();
  CSCorvaneHelpWC* controller = applicationHelpWindow();
  bool isNew = false;
  if (!controller) {
    const QString path = helpPath();
    if (path.isEmpty()) {
      LogString("Can't load help file");
      return;
    }
    controller = helpWindowController(path, false);
    if (!controller) return;
    isNew = true;
  }
  // An explicit topic always jumps. A window already open keeps its place when no topic is given.
  // A new window restores the stored topic and offset.
  if (topic != kHelpNotFound) {
    controller->jumpToTopic(topic, bookmark, true);
  } else if (isNew) {
    controller->jumpToTopic(kHelpNotFound, kHelpNotFound, true);
  }
  controller->showWindow();
}

CSCorvaneHelpWC* CSCorvaneHelpWC::displayFileAsHelp(const QString& path) {
  initialize();
  for (CSCorvaneHelpWC* controller : Controllers()) {
    // A help file is reused only when a window that is still open shows the same path.
    if (!controller->m_closed && !controller->isApplicationHelp() && ArePathsEqual(controller->m_filePath, path)) {
      controller->showWindow();
      return controller;
    }
  }
  CSCorvaneHelpWC* controller = helpWindowController(path, true);
  if (!controller) return nullptr;
  // A help file opens at its first topic. The stored topic and offset belong to the application
  // help.
  controller->jumpToTopic(0, kHelpNotFound, true);
  controller->showWindow();
  return controller;
}

CSCorvaneHelpWC* CSCorvaneHelpWC::helpWindowController(const QString& path, bool keepPath) {
  std::unique_ptr<CSCorvaneHelpWC> controller(new CSCorvaneHelpWC);
  // When no document could be made, the unique_ptr deletes the half-made controller.
  if (!controller->m_doc) return nullptr;
  QString reason;
  if (!controller->load(path, &reason)) {
    LogString("Can't read help file: %@", reason.isEmpty() ? g_nativeDamagedReason : reason);
    // m_closed is set first, so windowWillClose returns at once if this close reaches it. The
    // unique_ptr then deletes the controller on return.
    controller->m_closed = true;
    controller->m_window->close();
    return nullptr;
  }
  // Only a file shown through displayFileAsHelp keeps its path. That path is what
  // displayFileAsHelp matches and what the window title is built from.
  if (keepPath) controller->m_filePath = path;
  controller->prepareToShow();
  // The controller lives until its window closes.
  return controller.release();
}

// ---- Making and loading ------------------------------------------------------------

CSCorvaneHelpWC::CSCorvaneHelpWC() {
  // The first controller to be made installs the help host for the rich-text engine.
  if (Controllers().isEmpty()) SetCorvaneHost(&HelpHost());
  Controllers().append(this);
  // The document is made before awakeFromNib, which observes that document's closing notification.
  m_doc = CBDocument::create();
  awakeFromNib();
}

CSCorvaneHelpWC::~CSCorvaneHelpWC() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  for (NotificationCenter::Token token : m_tokens) center.removeObserver(token);
  if (m_view) {
    m_view->setWindowController(nullptr);
    m_view->setViewService(nullptr);
  }
  // The document is told it will close only if windowWillClose has not already done so.
  if (m_doc && !m_doc->isClosing()) m_doc->documentWillClose();
  m_window.reset();
  m_doc.reset();
  Controllers().removeAll(this);
  // The host is cleared only if it is still the help host, so a host installed elsewhere is left
  // in place.
  if (Controllers().isEmpty() && &CurrentCorvaneHost() == &HelpHost()) SetCorvaneHost(nullptr);
}

void CSCorvaneHelpWC::awakeFromNib() {
  m_window = std::make_unique<Window>(this);
  m_window->setObjectName(QStringLiteral("CSCorvaneHelp"));
  m_window->resize(kHelpWindowWidth, kHelpWindowHeight);
  auto* splitter = new QSplitter(Qt::Horizontal, m_window.get());
  m_topicList = new QTreeView(splitter);
  m_topicList->setHeaderHidden(true);
  m_topicList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_topicList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_model = new QStandardItemModel(m_topicList);
  m_topicList->setModel(m_model);
  m_containerView = new QWidget(splitter);
  m_containerView->setAutoFillBackground(true);
  QPalette palette = m_containerView->palette();
  palette.setColor(QPalette::Window, Qt::white);
  m_containerView->setPalette(palette);
  auto* layout = new QHBoxLayout(m_containerView);
  layout->setContentsMargins(0, 0, 0, 0);
  m_scrollView = new CBDraftScrollView(m_containerView);
  layout->addWidget(m_scrollView);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  // The window is 900 wide, split 220 for the outline and 680 for the text. Only the text side
  // grows when the window is resized.
  splitter->setSizes({220, 680});
  m_window->setCentralWidget(splitter);
  buildMenus();
  buildToolbar();

  // Space for 100 entries is reserved, but nothing caps the history's length.
  m_navigationStack.reserve(100);
  // A position of -1 means the history is empty, so the first saveSelection places its entry at
  // index 0.
  m_currentStackPosition = -1;
  // The value 10 sets bits 1 and 3. Among the four option tags built in buildMenus, that starts
  // "Ignore Case" and "From the Start" checked.
  m_searchOptionMask = 10;
  connect(m_topicList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { topicSelectionChanged(); });
  connect(m_topicList, &QTreeView::expanded, this, [this](const QModelIndex& index) { topicExpanded(index, true); });
  connect(m_topicList, &QTreeView::collapsed, this, [this](const QModelIndex& index) { topicExpanded(index, false); });

  NotificationCenter& center = NotificationCenter::defaultCenter();
  QPointer<CSCorvaneHelpWC> self(this);
  if (m_doc) {
    // When the document closes, shutDown disconnects the outline, so later changes to the outline
    // no longer jump.
    m_tokens.push_back(center.addObserver(this, g_docClosingNotification, m_doc.get(), [self](const CSNotification&) {
      if (self) self->shutDown();
    }));
  }
  m_tokens.push_back(center.addObserver(this, g_darkModeChangedNotification, nullptr, [self](const CSNotification&) {
    if (self) self->changeDarkMode();
  }));
  // Applies the outline's colour once now; the observer above applies it again on each later
  // change.
  changeDarkMode();
}

QAction* CSCorvaneHelpWC::addAction(QMenu* menu, const QString& name, const QString& title,
                                    void (CSCorvaneHelpWC::*method)(), const QKeySequence& shortcut) {
  auto* item = menu->addAction(title);
  item->setObjectName(name);
  if (!shortcut.isEmpty()) item->setShortcut(shortcut);
  QPointer<CSCorvaneHelpWC> self(this);
  connect(item, &QAction::triggered, this, [self, item, method] {
    // Every trigger, from the menu or from a key, is checked through validateMenuItem first. A
    // shortcut therefore cannot run a command that the menu would show disabled.
    if (self && self->validateMenuItem(item)) (self->*method)();
  });
  m_actions.append(item);
  return item;
}

void CSCorvaneHelpWC::buildMenus() {
  QMenuBar* bar = m_window->menuBar();
  QMenu* file = bar->addMenu(QObject::tr("&File"));
  addAction(file, QStringLiteral("saveHelpFile:"), QObject::tr("Save a Copy of the Help…"), &CSCorvaneHelpWC::saveHelpFile);
  addAction(file, QStringLiteral("closeWindow:"), QObject::tr("Close"), &CSCorvaneHelpWC::closeWindow,
            QKeySequence::Close);
  file->addSeparator();
  // The application's quit, with the document windows' keys: the help
  // window has the keyboard while it is in front, and their menus' keys
  // reach only their own windows. It needs no help document, so it is
  // always enabled.
  QAction* quit = file->addAction(QObject::tr("Quit %1").arg(g_appName));
  quit->setObjectName(QStringLiteral("terminate:"));
  quit->setShortcuts(DRMainMenu::standardKeys(QKeySequence::Quit));
  connect(quit, &QAction::triggered, this, [] {
    if (CSDocumentAppDelegate* delegate = CSDocumentAppDelegate::current()) delegate->terminate();
  });
  QMenu* edit = bar->addMenu(QObject::tr("&Edit"));
  addAction(edit, QStringLiteral("copy:"), QObject::tr("Copy"), &CSCorvaneHelpWC::copy, QKeySequence::Copy);
  QAction* all = edit->addAction(QObject::tr("Select All"));
  all->setObjectName(QStringLiteral("selectAll:"));
  all->setShortcut(QKeySequence::SelectAll);
  // Select All is wired here instead of through addAction, because selectAll takes a sender
  // argument.
  connect(all, &QAction::triggered, this, [this, all] {
    if (validateMenuItem(all)) selectAll(nullptr);
  });
  m_actions.append(all);
  edit->addSeparator();
  QMenu* findMenu = edit->addMenu(QObject::tr("Find"));
  addAction(findMenu, QStringLiteral("find:"), QObject::tr("Find…"), &CSCorvaneHelpWC::find, QKeySequence::Find);
  addAction(findMenu, QStringLiteral("findNext:"), QObject::tr("Find Next"), &CSCorvaneHelpWC::findNext,
            QKeySequence::FindNext);
  addAction(findMenu, QStringLiteral("findPrevious:"), QObject::tr("Find Previous"), &CSCorvaneHelpWC::findPrevious,
            QKeySequence::FindPrevious);
  addAction(findMenu, QStringLiteral("findFromStart:"), QObject::tr("Find from Start"), &CSCorvaneHelpWC::findFromStart);
  addAction(findMenu, QStringLiteral("useSelectionForFind:"), QObject::tr("Use Selection for Find"),
            &CSCorvaneHelpWC::useSelectionForFind, QKeySequence(Qt::CTRL | Qt::Key_E));
  findMenu->addSeparator();
  const QStringList options{QObject::tr("Whole Words"), QObject::tr("Ignore Case"), QObject::tr("Wrap Around"),
                            QObject::tr("From the Start")};
  // Each tag is also the bit of m_searchOptionMask that the option toggles and that
  // validateMenuItem reads back to set its check mark.
  for (int tag = 0; tag < options.size(); ++tag) {
    QAction* option = findMenu->addAction(options[tag]);
    option->setObjectName(QStringLiteral("setSearchOption:"));
    option->setData(tag);
    option->setCheckable(true);
    option->setChecked(m_searchOptionMask & (1u << tag));
    connect(option, &QAction::triggered, this, [this, option, tag] {
      if (validateMenuItem(option)) setSearchOption(tag);
    });
    m_actions.append(option);
  }
  QMenu* view = bar->addMenu(QObject::tr("&View"));
  addAction(view, QStringLiteral("zoomIn:"), QObject::tr("Zoom In"), &CSCorvaneHelpWC::zoomIn, QKeySequence::ZoomIn);
  addAction(view, QStringLiteral("zoomOut:"), QObject::tr("Zoom Out"), &CSCorvaneHelpWC::zoomOut,
            QKeySequence::ZoomOut);
  addAction(view, QStringLiteral("showFonts:"), QObject::tr("Help Font…"), &CSCorvaneHelpWC::showFonts);
  view->addSeparator();
  addAction(view, QStringLiteral("jumpPreviousChapter:"), QObject::tr("Previous Topic"),
            &CSCorvaneHelpWC::jumpPreviousChapter);
  addAction(view, QStringLiteral("jumpNextChapter:"), QObject::tr("Next Topic"), &CSCorvaneHelpWC::jumpNextChapter);
  QMenu* speech = bar->addMenu(QObject::tr("&Speech"));
  addAction(speech, QStringLiteral("startSpeaking:"), QObject::tr("Start Speaking"), &CSCorvaneHelpWC::startSpeaking);
  // Just before a menu opens, each of its items made here is enabled according to
  // validateMenuItem.
  for (QMenu* menu : {file, edit, findMenu, view, speech}) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      for (QAction* item : menu->actions()) {
        if (m_actions.contains(item)) item->setEnabled(validateMenuItem(item));
      }
    });
  }
}

void CSCorvaneHelpWC::buildToolbar() {
  QToolBar* toolbar = m_window->addToolBar(QObject::tr("Help"));
  toolbar->setObjectName(QStringLiteral("helpToolbar"));
  toolbar->setMovable(false);
  // Makes a momentary segment bar. Its tag, 1 to 3, is what segments, tabsForSegments and
  // tabWasSelected switch on.
  const auto addBar = [&](uint64_t tag, const QString& name) {
    auto* bar = new CSToolbarSegments(CSToolbarSegments::kMomentary, false, toolbar);
    bar->setBarTag(tag);
    bar->setDelegate(this);
    bar->setObjectName(name);
    bar->setFixedSize(64, 24);
    bar->setup();
    toolbar->addWidget(bar)->setObjectName(name);
    return bar;
  };
  m_historyBar = addBar(1, QStringLiteral("navigate:"));
  // The back and forward segments start disabled; saveSelection and navigate enable them.
  m_historyBar->setEnabledForTab(false, 0);
  m_historyBar->setEnabledForTab(false, 1);
  m_topicBar = addBar(2, QStringLiteral("jumpChapter:"));
  m_zoomPopup = new QComboBox(toolbar);
  // Each item's data is its percentage, which updateZoomTool looks up and changeZoom reads.
  for (int tag : {50, 75, 100, 125, 150, 175, 200, 250, 300, 400}) m_zoomPopup->addItem(QStringLiteral("%1%").arg(tag), tag);
  connect(m_zoomPopup, &QComboBox::activated, this, [this](int index) { changeZoom(index); });
  toolbar->addWidget(m_zoomPopup)->setObjectName(QStringLiteral("changeZoom:"));
  m_fontItem = toolbar->addAction(QObject::tr("Font"), this, [this] { showFonts(); });
  m_fontItem->setObjectName(QStringLiteral("showFonts:"));
  m_saveItem = toolbar->addAction(QObject::tr("Save a Copy"), this, [this] { saveHelpFile(); });
  m_saveItem->setObjectName(QStringLiteral("saveHelpFile:"));
  auto* spacer = new QWidget(toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  m_findBar = addBar(3, QStringLiteral("findSegments:"));
  m_searchField = new QLineEdit(toolbar);
  m_searchField->setPlaceholderText(QObject::tr("Search"));
  m_searchField->setClearButtonEnabled(true);
  m_searchField->setFixedWidth(200);
  connect(m_searchField, &QLineEdit::returnPressed, this, [this] { quickSearch(); });
  toolbar->addWidget(m_searchField)->setObjectName(QStringLiteral("quickSearch:"));
}

bool CSCorvaneHelpWC::load(const QString& path, QString* reason) {
  CorvaneDoc* doc = m_doc->corvaneDoc();
  if (!ReadNativeFile(doc, path, reason, NativeSource::kOwn)) return false;
  // Help is read-only: the document is locked and blocks changes.
  m_doc->setLocked(true);
  m_doc->setBlockChanges(true);
  doc->kind = kHelpDocument;
  // The text runs the width of the view, on a page without margins.
  doc->fitToWindow = 1;
  doc->docProps.ignorem = 1;
  doc->pageWidth = 864;
  doc->pageHeight = 864;
  doc->docProps.left = doc->docProps.top = doc->docProps.right = doc->docProps.bottom = 0;
  doc->hostWindow = this;
  doc->moreFlags[kHelpFlagByte] = 1;
  IdentifyBookmarks(doc);
  RebuildStyleList(doc);
  return true;
}

void CSCorvaneHelpWC::prepareToShow() {
  CorvaneDoc* doc = m_doc->corvaneDoc();
  // The outline: a name with two leading tabs is a third-level topic, one
  // tab a sub-topic, anything else a top-level topic.
  QStandardItem* lastTop = nullptr;
  QStandardItem* lastSub = nullptr;
  // The outline is built from scratch: the chapter map and the model are cleared first.
  const uint32_t chapters = chapterCount();
  m_chapterMap.clear();
  m_model->clear();
  for (uint32_t chapter = 0; chapter < chapters; ++chapter) {
    const QString name = ChapterName(doc, chapter);
    int level = 0;
    QString title = name;
    // Example: the name "\t\tColours" gives a level-2 item titled "Colours", placed under the most
    // recent sub-topic.
    if (name.startsWith(QLatin1String("\t\t"))) {
      level = 2;
      title = name.mid(2);
    } else if (name.startsWith(QLatin1Char('\t'))) {
      level = 1;
      title = name.mid(1);
    }
    auto* item = new QStandardItem(title);
    item->setEditable(false);
    item->setData(int(chapter), kChapterRole);
    item->setData(level, kLevelRole);
    QStandardItem* parent = level == 0 ? nullptr : level == 1 ? lastTop : lastSub;
    if (level == 0) {
      m_model->appendRow(item);
      lastTop = item;
      // A new top-level topic clears lastSub. A level-2 name that comes right after it therefore
      // has no parent and becomes an orphan.
      lastSub = nullptr;
    } else if (parent) {
      parent->appendRow(item);
      // Only a level-1 item can be a parent for level 2. A level-2 item never becomes lastSub.
      if (level == 1) lastSub = item;
    } else {
      // Before any parent: reachable by previous and next, in no branch.
      m_orphans.emplace_back(item);
    }
    // The map is indexed by chapter and includes orphans, so each chapter number maps to exactly
    // one item.
    m_chapterMap.push_back(item);
  }

  bool haveOpenStatus = true;
  // The map is read from settings once per run. Later windows use the map held in memory,
  // including expansions made since it was read.
  if (!OpenStatus()) {
    const QVariant stored = QSettings().value(kHelpOpenTopicsKey);
    // Only a value stored as an actual map is accepted; anything else counts as nothing stored.
    if (stored.canConvert<QVariantMap>() && stored.typeId() == QMetaType::QVariantMap) {
      OpenStatus() = stored.toMap();
    } else {
      OpenStatus() = QVariantMap();
      // With nothing stored, expandTopic opens every expandable topic and records each one as
      // open.
      haveOpenStatus = false;
    }
  }

  m_view = new CSCorvaneHelpView(m_scrollView);
  m_view->setWindowController(this);
  m_view->setDocument(m_doc.get());
  m_view->setViewService(this);
  m_doc->closeAllPanes();
  SetupPane(doc, m_view, 1, kNoCpValue);
  CurrentPane(doc)->margin = 8.0f;
  m_scrollView->setDocument(m_doc.get());
  m_scrollView->setDocumentView(m_view);
  m_scrollView->setup(false);

  // The zoom is stored as a percentage. A missing or zero value gives 100%, and 125 gives 1.25.
  double zoom = QSettings().value(kHelpZoomKey, 0).toInt() / 100.0;
  if (!(zoom > 0)) zoom = 1.0;
  m_view->setZoomValue(zoom);
  updateZoomTool();

  m_view->setFocus(Qt::OtherFocusReason);
  for (int row = 0; row < m_model->rowCount(); ++row) expandTopic(m_model->item(row), haveOpenStatus);
  ensureCurrentTopic();

  // A help file that is not the application's imports styles from g_prefsDoc and hides the Save
  // and Font tools. The application help applies the stored help font instead.
  if (!isApplicationHelp()) {
    ImportStyles(doc, g_prefsDoc);
    for (QAction* item : {m_saveItem, m_fontItem}) {
      if (item) item->setVisible(false);
    }
  } else {
    changeFont(nullptr);
  }
  QPointer<CSCorvaneHelpWC> self(this);
  // Find results are posted with this controller as the object, so each window receives only its
  // own results.
  m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
      this, kHelpFoundNotification, static_cast<QObject*>(this), [self](const CSNotification& notification) {
        if (self) self->showFindResult(notification.userInfo);
      }));
  // The pane is allowed to draw only once it has been fully set up.
  if (Pane* pane = PaneAtIndex(doc, 0)) pane->paneFlags[kPaneHasDisplay] = 1;
}

// ---- The outline -------------------------------------------------------------------------

QStandardItem* CSCorvaneHelpWC::itemForChapter(int64_t chapter) const {
  // A negative chapter, or one past the map's end, gives null.
  if (chapter < 0 || uint64_t(chapter) >= m_chapterMap.size()) return nullptr;
  return m_chapterMap[size_t(chapter)];
}

void CSCorvaneHelpWC::expandTopic(QStandardItem* item, bool haveOpenStatus) {
  if (!IsExpandable(item)) return;
  if (isApplicationHelp()) {
    const QString title = item->text();
    // With a stored map, the application help opens only the titles stored as open. A closed
    // title's children are not visited at all. Without a stored map, every title is opened and
    // recorded. Other help files open every topic.
    if (haveOpenStatus && !OpenStatus()->value(title).toBool()) return;
    if (!haveOpenStatus) OpenStatus()->insert(title, true);
  }
  m_topicList->expand(item->index());
  for (int row = 0; row < item->rowCount(); ++row) expandTopic(item->child(row), haveOpenStatus);
}

void CSCorvaneHelpWC::ensureCurrentTopic() {
  if (m_chapterMap.empty()) return;
  // While the depth is raised, topicSelectionChanged ignores the row this method selects, so
  // selecting it does not cause a second jump.
  ++m_navigationDepth;
  // Clamping keeps the index inside the map: -1 becomes 0, and a topic past the end becomes the
  // last chapter.
  const size_t current = size_t(std::clamp<int64_t>(m_currentTopic, 0, int64_t(m_chapterMap.size()) - 1));
  QStandardItem* top = nullptr;
  // Walks back from the current chapter to chapter 0 inclusive. The test decrements after
  // checking, so the loop ends after index 0 without wrapping around.
  for (size_t i = current + 1; i-- > 0;) {
    if (Level(m_chapterMap[i]) == 0) {
      top = m_chapterMap[i];
      break;
    }
  }
  if (IsExpandable(top) && IsInTree(top)) m_topicList->expand(top->index());
  QStandardItem* branch = nullptr;
  for (size_t i = current + 1; i-- > 0;) {
    if (Level(m_chapterMap[i]) <= 1) {
      branch = m_chapterMap[i];
      break;
    }
  }
  // When the current item is itself level 1, it is its own branch and is opened. When the current
  // item is level 0, the branch is the top item, which was already handled.
  if (branch != top && IsExpandable(branch) && IsInTree(branch)) m_topicList->expand(branch->index());
  setTopicRowSelected(m_chapterMap[current]);
  --m_navigationDepth;
}

void CSCorvaneHelpWC::setTopicRowSelected(QStandardItem* item) {
  // An orphan cannot be shown in the tree, so the selection is cleared instead of being left on
  // another topic.
  if (!IsInTree(item)) {
    m_topicList->selectionModel()->clearSelection();
    return;
  }
  const QModelIndex index = item->index();
  m_topicList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  m_topicList->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void CSCorvaneHelpWC::topicSelectionChanged() {
  if (m_navigationDepth > 0) return;
  const QModelIndexList rows = m_topicList->selectionModel()->selectedIndexes();
  if (rows.isEmpty()) return;
  QStandardItem* item = m_model->itemFromIndex(rows.first());
  // The item's position in the map is its chapter number.
  const auto found = std::find(m_chapterMap.begin(), m_chapterMap.end(), item);
  if (found == m_chapterMap.end()) return;
  jumpToTopic(uint64_t(found - m_chapterMap.begin()), kHelpNotFound, true);
}

void CSCorvaneHelpWC::topicExpanded(const QModelIndex& index, bool expanded) {
  // Only the application help records expansions. Other files' expansions are not kept.
  if (!isApplicationHelp() || !OpenStatus()) return;
  if (QStandardItem* item = m_model->itemFromIndex(index)) OpenStatus()->insert(item->text(), expanded);
}

void CSCorvaneHelpWC::changeDarkMode() {
  QPalette palette = m_topicList->palette();
  // Uses g_outlineViewBackground when it is set, and white otherwise.
  palette.setColor(QPalette::Base, g_outlineViewBackground.isValid() ? g_outlineViewBackground : QColor(Qt::white));
  m_topicList->setPalette(palette);
}

// ---- Chapters ---------------------------------------------------------------------------

uint32_t CSCorvaneHelpWC::chapterCount() const {
  CorvaneDoc* doc = m_doc ? m_doc->corvaneDoc() : nullptr;
  // The count is 0 when there is no document or it has no chapter marks.
  return doc && doc->chapterMarks ? SizeOfDynamicCPArray(doc->chapterMarks) : 0;
}

uint32_t CSCorvaneHelpWC::chapterStart(uint64_t chapter) const {
  CorvaneDoc* doc = m_doc->corvaneDoc();
  if (chapter >= chapterCount()) return 0;
  // A chapter's start is its mark, capped at the text limit. A chapter past the count starts at 0.
  return std::min(CpAtIndex(doc->chapterMarks, uint32_t(chapter)), doc->textLimit);
}

uint32_t CSCorvaneHelpWC::chapterLimit(uint64_t chapter) const {
  CorvaneDoc* doc = m_doc->corvaneDoc();
  if (chapter >= chapterCount()) return doc->textLimit;
  // The next chapter's mark ends this chapter, capped at the text limit. A chapter past the count
  // ends at the text limit.
  return std::min(CpAtIndex(doc->chapterMarks, uint32_t(chapter) + 1), doc->textLimit);
}

uint64_t CSCorvaneHelpWC::chapterForCp(uint32_t cp) const {
  const uint32_t count = chapterCount();
  if (count == 0) return 0;
  // The result is capped at the last chapter, and is 0 when the document has no chapters.
  return std::min(IndexOfCp(m_doc->corvaneDoc()->chapterMarks, cp), count - 1);
}

// ---- Jumps and history ----------------------------------------------------------------------

void CSCorvaneHelpWC::jumpToTopic(uint64_t topic, uint64_t bookmark, bool record) {
  CorvaneDoc* doc = m_doc && !m_doc->isClosing() ? m_doc->corvaneDoc() : nullptr;
  // Beeps when there is no open document, no pane or no view.
  if (!doc || doc->paneCount == 0 || !m_view) {
    Beep();
    return;
  }
  const uint32_t chapters = chapterCount();
  std::optional<uint32_t> place;
  if (topic == kHelpNotFound) {
    QSettings settings;
    const int64_t stored = settings.value(kHelpTopicKey, 0).toLongLong();
    const bool stale = stored < 0 || uint64_t(stored) >= chapters;
    // A topic the help no longer has shows the first; a place outside the
    // topic shows its start.
    topic = stale ? 0 : uint64_t(stored);
    const uint32_t start = chapterStart(topic);
    const int64_t offset = stale ? 0 : settings.value(kHelpPositionKey, 0).toLongLong();
    // Example: chapter 3 spans 1000 to 1400. A stored offset of 250 places the caret at 1250. An
    // offset of 400 or more, or a negative one, gives 1000.
    place = offset >= 0 && offset < int64_t(chapterLimit(topic)) - int64_t(start) ? start + uint32_t(offset) : start;
  } else if (topic >= chapters) {
    Beep();
    return;
  }
  Pane* pane = CurrentPane(doc);
  m_doc->trashDisplay(m_view);
  m_currentTopic = int64_t(topic);
  pane->chapterIndex = uint32_t(topic);
  ensureCurrentTopic();

  QStandardItem* item = itemForChapter(m_currentTopic);
  const QString title = item ? item->text() : QString();
  if (isApplicationHelp()) {
    m_window->setWindowTitle(QStringLiteral("%1 Help — %2").arg(g_appName, title));
  } else {
    const QString name = QFileInfo(m_filePath).completeBaseName();
    m_window->setWindowTitle(title.isEmpty() ? name : QStringLiteral("%1 — %2").arg(name, title));
  }

  const uint32_t start = chapterStart(topic);
  const uint32_t limit = chapterLimit(topic);
  std::optional<uint32_t> mark;
  if (bookmark != kHelpNotFound && doc->bookmarkMarks) {
    const uint32_t count = SizeOfDynamicCPArray(doc->bookmarkMarks);
    // The bookmark is counted from the chapter's first mark. With marks at 50, 120 and 300 and a
    // chapter starting at 100, bookmark 0 is the mark at 120 and bookmark 1 the mark at 300.
    const uint32_t first = IndexOfCpAfter(doc->bookmarkMarks, start);
    if (first < count && bookmark < uint64_t(count - first)) {
      const uint32_t cp = CpAtIndex(doc->bookmarkMarks, first + uint32_t(bookmark));
      // A mark outside the chapter is ignored, and the caret then goes to the chapter's start.
      if (cp >= start && cp < limit) {
        // Selects from the mark to the end of its sentence. The max keeps the end from falling
        // before the mark.
        SelectCps(doc, cp, std::max(cp, SentenceLimit(doc, cp)), false);
        mark = cp;
      }
    }
  }
  if (!mark) {
    const uint32_t caret = place.value_or(start);
    SelectCps(doc, caret, caret, false);
  }
  // Without a remembered place the chapter shows from its top, or from the
  // mark's line: the pane's first cp may still lie in the chapter shown
  // before, and showing the selection alone would only scroll as far as it
  // must from there (to the chapter's last line, from a later chapter). A
  // mark that opens the chapter's body shows the heading above it too.
  uint32_t top = place.value_or(start);
  if (!place && mark) {
    const uint32_t from = OpensChapterBody(doc, pane, start, limit, *mark) ? start : *mark;
    const uint32_t line = DraftLineStart(doc, pane, from, kLineStartCp);
    if (line != kNoCpValue) top = line;
  }
  // The display is discarded only when the top actually changes.
  if (pane->firstCp != int32_t(top)) {
    m_doc->trashDisplay(m_view);
    pane->firstCp = int32_t(top);
    pane->topOffset = 0;
  }
  // Each jump gets a number. The deferred showSelection runs only if no later jump has started
  // before it, so a quick series of jumps scrolls once, for the last one.
  const uint64_t jump = ++m_jumpCount;
  // A restored place is shown exactly as stored and is not scrolled to the selection.
  if (!place) {
    QPointer<CSCorvaneHelpWC> self(this);
    QTimer::singleShot(0, this, [self, jump] {
      if (self && self->m_jumpCount == jump) self->showSelection();
    });
  }
  if (record) saveSelection();
  m_scrollView->resetKnobs();
  if (IsInTree(item)) m_topicList->scrollTo(item->index());
}

void CSCorvaneHelpWC::showSelection() {
  CorvaneDoc* doc = m_doc && !m_doc->isClosing() ? m_doc->corvaneDoc() : nullptr;
  if (!doc) return;
  Pane* pane = CurrentPane(doc);
  // The selection is measured against the lines shown from the top a jump
  // chose; before the view has drawn there are none, and a selection on
  // screen would count as off it and go to the top (over the heading).
  CalculateLines(doc, pane, nullptr);
  ShowSelection(doc, false, pane->anchor != pane->end);
}

void CSCorvaneHelpWC::saveSelection() {
  if (m_navigationDepth > 0 || !m_doc || m_doc->isClosing()) return;
  CorvaneDoc* doc = m_doc->corvaneDoc();
  const Pane* pane = CurrentPane(doc);
  while (m_navigationStack.size() > m_currentStackPosition + 1) m_navigationStack.removeLast();
  // Negative anchor or end values are stored as 0.
  m_navigationStack.append(DocRange{doc, uint32_t(std::max(pane->anchor, 0)), uint32_t(std::max(pane->end, 0))});
  ++m_currentStackPosition;
  // Back is enabled when there is an earlier entry. Forward is always off after a new entry.
  m_historyBar->setEnabledForTab(m_currentStackPosition > 0, 0);
  m_historyBar->setEnabledForTab(false, 1);
}

void CSCorvaneHelpWC::navigate(bool back) {
  const int64_t target = m_currentStackPosition + (back ? -1 : 1);
  if (target < 0 || target >= m_navigationStack.size() || !m_doc || m_doc->isClosing()) return;
  CorvaneDoc* doc = m_doc->corvaneDoc();
  // While the depth is raised, saveSelection and the outline's selection handler add nothing as
  // the old range is restored.
  ++m_navigationDepth;
  m_view->setFocus(Qt::OtherFocusReason);
  TurnOffSel(doc);
  const DocRange entry = m_navigationStack[target];
  // Jumps to the chapter that holds the entry's first cp, then reselects the entry's exact range.
  jumpToTopic(chapterForCp(entry.first), kHelpNotFound, false);
  SelectCps(doc, entry.first, entry.limit, true);
  m_currentStackPosition = target;
  --m_navigationDepth;
  // Both directions stay open as far as the history reaches.
  m_historyBar->setEnabledForTab(m_currentStackPosition > 0, 0);
  m_historyBar->setEnabledForTab(m_currentStackPosition + 1 < m_navigationStack.size(), 1);
}

void CSCorvaneHelpWC::followLink(int32_t cp) {
  CorvaneDoc* doc = m_doc && !m_doc->isClosing() ? m_doc->corvaneDoc() : nullptr;
  if (!doc || cp < 0 || !doc->bookmarkMarks) return;
  const uint64_t topic = chapterForCp(uint32_t(cp));
  const uint32_t count = SizeOfDynamicCPArray(doc->bookmarkMarks);
  const uint32_t first = IndexOfCpAfter(doc->bookmarkMarks, chapterStart(topic));
  if (first >= count) return;
  // The link's index among all marks, minus the chapter's first index, is its rank within the
  // chapter. jumpToTopic turns that rank back into the same mark.
  const uint32_t at = IndexOfCp(doc->bookmarkMarks, uint32_t(cp));
  if (at < first || at >= count) return;
  jumpToTopic(topic, at - first, true);
}

void CSCorvaneHelpWC::focusView(CBDraftView* view) {
  if (!m_doc || m_doc->isClosing() || !view) return;
  m_doc->focusView(view);
  updateZoomTool(view->zoomValue());
}

void CSCorvaneHelpWC::showFindResult(const QVariantMap& userInfo) {
  CorvaneDoc* doc = m_doc && !m_doc->isClosing() ? m_doc->corvaneDoc() : nullptr;
  if (!doc) return;
  // The range comes in as a map with location and length keys. Missing keys read as 0.
  const QVariantMap range = userInfo.value(QStringLiteral("range")).toMap();
  const uint32_t location = range.value(QStringLiteral("location")).toUInt();
  const uint32_t length = range.value(QStringLiteral("length")).toUInt();
  if (location > doc->textLimit) return;
  // The sum is taken in 64 bits, then capped: location 900 with length 200 and a text limit of
  // 1000 gives 1000.
  const uint32_t limit = uint32_t(std::min<uint64_t>(uint64_t(location) + length, doc->textLimit));
  // The jump does not record. The found range is selected first and then saved, so the history
  // holds the match and not the caret.
  jumpToTopic(chapterForCp(location), kHelpNotFound, false);
  SelectCps(doc, location, limit, true);
  FlashSelection(CurrentPane(doc));
  saveSelection();
}

// ---- Zoom ------------------------------------------------------------------------------

void CSCorvaneHelpWC::zoomIn() {
  if (!m_view) return;
  const double zoom = m_view->zoomValue();
  // A zoom above the largest step returns to 100%, in both directions.
  if (zoom > double(kZoomSteps.back())) {
    performZoom(1.0);
    return;
  }
  // Finds the first step at or above the current zoom.
  const auto step = std::find_if(kZoomSteps.begin(), kZoomSteps.end(), [zoom](float s) { return double(s) >= zoom; });
  if (step == kZoomSteps.end() || step + 1 == kZoomSteps.end()) return;
  // On a step, zooming in moves to the next one; between two steps it moves to the larger one. At
  // the last step nothing happens.
  performZoom(double(*step) == zoom ? double(*(step + 1)) : double(*step));
}

void CSCorvaneHelpWC::zoomOut() {
  if (!m_view) return;
  const double zoom = m_view->zoomValue();
  if (zoom > double(kZoomSteps.back())) {
    performZoom(1.0);
    return;
  }
  const auto step = std::find_if(kZoomSteps.begin(), kZoomSteps.end(), [zoom](float s) { return double(s) >= zoom; });
  if (step == kZoomSteps.begin() || step == kZoomSteps.end()) return;
  // Moves to the step below the first step at or above the zoom, so a zoom between two steps goes
  // to the smaller one. At or below the first step nothing happens.
  performZoom(double(*(step - 1)));
}

void CSCorvaneHelpWC::performZoom(double zoom) {
  m_view->setZoomType(0);
  m_view->setZoomValue(zoom);
  updateZoomTool(zoom);
}

void CSCorvaneHelpWC::updateZoomTool() {
  if (m_view) updateZoomTool(m_view->zoomValue());
}

void CSCorvaneHelpWC::updateZoomTool(double zoom) {
  // The tag is truncated: 1.25 gives 125, which is stored and matched against the popup's data. A
  // zoom that is not in the list, such as 110, gives index -1 and leaves the popup blank.
  const int tag = int(zoom * 100.0);
  QSettings().setValue(kHelpZoomKey, tag);
  m_zoomPopup->setCurrentIndex(m_zoomPopup->findData(tag));
}

void CSCorvaneHelpWC::changeZoom(int index) {
  const int tag = m_zoomPopup->itemData(index).toInt();
  // An item whose data is missing or not positive is ignored.
  if (!m_view || tag <= 0) return;
  m_view->setZoomValue(tag / 100.0);
  m_view->setZoomType(0);
  QSettings().setValue(kHelpZoomKey, tag);
}

// ---- Font -------------------------------------------------------------------------------

void CSCorvaneHelpWC::changeFont(const QFont* chosen) {
  CorvaneDoc* doc = m_doc && !m_doc->isClosing() ? m_doc->corvaneDoc() : nullptr;
  if (!doc) return;
  const std::optional<QFont> current = NormalStyleFont(doc);
  QFont font;
  if (chosen) {
    font = HelpFont(*chosen);
  } else {
    // Reads the stored font description. When there is none, or it cannot be read, the document
    // keeps its current font.
    const QVariant stored = CopyTindleWickObject(kHelpFontKey);
    if (!stored.isValid() || !FontFromDescriptor(stored.toString(), &font)) return;
    font = HelpFont(font);
  }
  // Nothing is done when the family name and point size already match the normal style. Both sides
  // go through HelpFont, so weight and slant do not count.
  if (current && FontName(HelpFont(*current)) == FontName(font) && current->pointSizeF() == font.pointSizeF()) return;
  m_doc->setNormalFont(font, false);
  if (m_view) m_doc->trashDisplay(m_view);
  // Only a font the user chose is stored. The one restored when the window opens is not written
  // back.
  if (chosen) SetTindleWickObject(kHelpFontKey, FontDescriptor(font));
  m_font = font;
}

void CSCorvaneHelpWC::showFonts() {
  CSFontPanel* dialog = SharedFontDialog(true);
  // A second call while the panel is showing hides it.
  if (dialog->isVisible()) {
    dialog->hide();
    return;
  }
  // Drops this controller's earlier connections to the shared panel, so showing it again does not
  // connect twice.
  QObject::disconnect(dialog, nullptr, this, nullptr);
  dialog->setShowsButtons(false);
  const std::optional<QFont> current = NormalStyleFont(m_doc ? m_doc->corvaneDoc() : nullptr);
  if (current) dialog->setCurrentFont(*current);
  ConnectFontChanges(dialog, this, [this](const QFont& font) { changeFont(&font); });
  dialog->show();
  dialog->raise();
}

// ---- Find -------------------------------------------------------------------------------

bool CSCorvaneHelpWC::runFind(bool fromStart, bool forward) {
  return m_doc && !m_doc->isClosing() && m_doc->performFind(fromStart, forward);
}

void CSCorvaneHelpWC::find() {
  for (QToolBar* toolbar : m_window->findChildren<QToolBar*>()) toolbar->show();
  m_searchField->setFocus(Qt::ShortcutFocusReason);
  m_searchField->selectAll();
}

void CSCorvaneHelpWC::quickSearch() {
  const QString text = m_searchField->text();
  // An empty search field only clears the kept search string and runs no find.
  if (text.isEmpty()) {
    m_searchString.clear();
    return;
  }
  if (!m_doc || m_doc->isClosing()) return;
  m_doc->focusView(m_doc->currentPaneView());
  m_searchString = text;
  SetFindStrings(text, QString());
  // The from-start bit is never passed on as a find option. It only chooses where runFind begins.
  SetFindOptions(uint32_t(m_searchOptionMask & ~uint64_t(kFindFromStart)));
  m_view->setFocus(Qt::OtherFocusReason);
  runFind(m_searchOptionMask & kFindFromStart, true);
}

void CSCorvaneHelpWC::findFromStart() { runFind(true, true); }

void CSCorvaneHelpWC::findNext() {
  if (!runFind(false, true)) Beep();
  if (m_view) m_view->setFocus(Qt::OtherFocusReason);
}

void CSCorvaneHelpWC::findPrevious() {
  if (!runFind(false, false)) Beep();
  if (m_view) m_view->setFocus(Qt::OtherFocusReason);
}

void CSCorvaneHelpWC::setSearchOption(int tag) {
  if (tag < 0 || tag > 31) return;
  // Toggles the option's bit; tags outside 0 to 31 are ignored.
  m_searchOptionMask ^= uint64_t(1) << tag;
  SetFindOptions(uint32_t(m_searchOptionMask & ~uint64_t(kFindFromStart)));
}

void CSCorvaneHelpWC::useSelectionForFind() {
  if (!m_doc || m_doc->isClosing()) return;
  DocRange selection;
  GetSelectionRange(m_doc->corvaneDoc(), &selection);
  SetFindText(selection);
  m_searchString = FindString();
  m_searchField->setText(m_searchString);
}

// ---- Other actions ---------------------------------------------------------------------------

void CSCorvaneHelpWC::selectAll(QObject*) {
  CorvaneDoc* doc = m_doc && !m_doc->isClosing() ? m_doc->corvaneDoc() : nullptr;
  if (!doc) return;
  DocRange shown;
  // Selects the range that GetPaneRange gives for the current pane.
  GetPaneRange(doc, CurrentPane(doc), &shown);
  SelectCps(doc, shown.first, shown.limit, false);
  if (m_view) m_view->setFocus(Qt::OtherFocusReason);
}

void CSCorvaneHelpWC::copy() {
  if (m_doc && !m_doc->isClosing()) m_doc->copySelection();
}

void CSCorvaneHelpWC::closeWindow() { m_window->close(); }

void CSCorvaneHelpWC::jumpNextChapter() {
  if (m_currentTopic + 1 < int64_t(chapterCount())) jumpToTopic(uint64_t(m_currentTopic + 1), kHelpNotFound, true);
}

void CSCorvaneHelpWC::jumpPreviousChapter() {
  if (m_currentTopic > 0) jumpToTopic(uint64_t(m_currentTopic - 1), kHelpNotFound, true);
}

void CSCorvaneHelpWC::startSpeaking() {
  CorvaneDoc* doc = m_doc && !m_doc->isClosing() ? m_doc->corvaneDoc() : nullptr;
  if (!doc) return;
  QString text;
  SelectionEnum ranges;
  // Each selected range is widened to whole words and its plain text is added, followed by a
  // space. Empty pieces are skipped.
  InitSelectionEnum(doc, nullptr, nullptr, true, &ranges);
  while (NextSelectionRange(&ranges)) {
    DocRange range{doc, ranges.first, ranges.limit};
    ExpandDocRange(&range, kExpandWords);
    const QString words = ExtractPlainText(range, false);
    if (!words.isEmpty()) text += words + QLatin1Char(' ');
  }
  CSSpeechManager::sharedInstance().speakString(text);
}

void CSCorvaneHelpWC::saveHelpFile() {
  const QString source = helpPath();
  if (source.isEmpty()) {
    Beep();
    return;
  }
  // The user picks a folder, and the copy goes in it under a name that UniqueFileName makes.
  auto* dialog = new QFileDialog(m_window.get());
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setWindowTitle(QObject::tr("Select a folder in which to save a copy of the help file"));
  QPointer<QFileDialog> chooser(dialog);
  RunSheet(dialog, m_window.get(), [chooser, source](int result) {
    if (!chooser) return;
    const QUrl folder = OpenPanelUrl(chooser, result);
    if (!folder.isLocalFile()) return;
    const QString target =
        UniqueFileName(folder.toLocalFile(), QStringLiteral("%1 Help").arg(g_appName), g_nativePackageExtension);
    // Beeps when either the copy or the reveal fails.
    if (!CopyItemTree(source, target) || !ShowInFinder(target)) Beep();
  });
}

bool CSCorvaneHelpWC::validateMenuItem(QAction* item) {
  // Posted before any item is checked, the same step the shell's action handler takes before its
  // own menu checks.
  NotificationCenter::defaultCenter().post(kClosePopoversNotification);
  // Nothing is enabled without an open document, or while the view is in the middle of making a
  // selection.
  if (!item || !m_doc || m_doc->isClosing() || (m_view && m_view->selectionInProgress())) return false;
  const QString name = item->objectName();
  const uint64_t mask = m_doc->selectionMask();
  if (name == QLatin1String("copy:")) return mask & kMaskRange;
  if (name == QLatin1String("startSpeaking:")) return !(mask & (kMaskCaret | kMaskPicture));
  if (name == QLatin1String("jumpPreviousChapter:")) return m_currentTopic != 0;
  if (name == QLatin1String("jumpNextChapter:")) return m_currentTopic + 1 < int64_t(chapterCount());
  if (name == QLatin1String("findNext:") || name == QLatin1String("findFromStart:")) return MayFindNext();
  if (name == QLatin1String("findPrevious:")) return MayFindPrevious();
  if (name == QLatin1String("useSelectionForFind:")) return (mask & 0x1600) == kMaskRange;
  if (name == QLatin1String("setSearchOption:")) {
    // Also brings the option's check mark in line with its bit in the mask.
    item->setChecked(m_searchOptionMask & (uint64_t(1) << item->data().toInt()));
    return true;
  }
  // Commands not named above are always enabled.
  return true;
}

QAction* CSCorvaneHelpWC::action(const QString& name) const {
  for (QAction* item : m_actions) {
    if (item->objectName() == name) return item;
  }
  return nullptr;
}

bool CSCorvaneHelpWC::useStandardKeys() { return g_advancedUser; }

// ---- Segment bars -----------------------------------------------------------------------------

CSToolbarSegments* CSCorvaneHelpWC::segments(uint64_t barTag) const {
  // The tags match those given in buildToolbar.
  switch (barTag) {
    case 1: return m_historyBar;
    case 2: return m_topicBar;
    case 3: return m_findBar;
    default: return nullptr;
  }
}

QList<CSSegmentContent> CSCorvaneHelpWC::tabsForSegments(CSToolbarSegments* bar) {
  switch (bar ? bar->barTag() : 0) {
    case 1: {
      const auto icon = [](const char* name, QStyle::StandardPixmap fallback) {
        QIcon image = QIcon::fromTheme(QLatin1String(name));
        if (image.isNull()) image = QApplication::style()->standardIcon(fallback);
        return CSSegmentContent(CSImage::initWithCGImage(image.pixmap(16, 16).toImage(), QSizeF(16, 16)), true);
      };
      return {icon("go-previous", QStyle::SP_ArrowBack), icon("go-next", QStyle::SP_ArrowForward)};
    }
    case 2:
    // The topic and find bars share two text segments. In tabWasSelected, the first segment goes
    // back and the second goes forward.
    case 3: return {QStringLiteral("\u2B06\uFE0E"), QStringLiteral("\u2B07\uFE0E")};
    default: return {};
  }
}

void CSCorvaneHelpWC::tabWasSelected(uint64_t index, CSToolbarSegments* bar) {
  switch (bar ? bar->barTag() : 0) {
    // Segment 0 goes back in the history and segment 1 goes forward.
    case 1: navigate(index == 0); break;
    case 2:
      if (index == 0) {
        jumpPreviousChapter();
      } else {
        jumpNextChapter();
      }
      break;
    case 3:
      if (!runFind(false, index != 0)) Beep();
      if (m_view) m_view->setFocus(Qt::OtherFocusReason);
      break;
    default: break;
  }
}

// ---- Showing and closing ---------------------------------------------------------------------

void CSCorvaneHelpWC::placeWindow() {
  // The window is placed only once, and only before it is first shown.
  if (m_placed || m_window->isVisible()) return;
  m_placed = true;
  // As a new drawing window is: a title bar's step below and right of the
  // front window, on its screen, else centred on the screen; its frame
  // inside the screen's available area, shrunk where the area is smaller.
  QWidget* front = nullptr;
  for (QWindow* handle : WindowOrder::shared().orderedWindows()) {
    QWidget* widget = WidgetOfWindow(handle);
    if (widget && widget != m_window.get() && widget->isVisible() && !widget->isMinimized() && !IsPanelWindow(handle)) {
      front = widget;
      break;
    }
  }
  QScreen* screen = front ? front->screen() : m_window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins margins = ExpectedFrameMargins(m_window.get(), front ? QList<QWidget*>{front} : QList<QWidget*>{});
  QRect frame(QPoint(), m_window->size());
  if (front && !front->isMaximized() && !front->isFullScreen()) {
    // The step is the larger of the estimated top margin and the front window's own top frame
    // margin.
    const int step = std::max(margins.top(), WindowFrameMargins(front).top());
    frame.moveTopLeft(front->geometry().topLeft() + QPoint(step, step));
  } else {
    frame.moveCenter(area.marginsRemoved(margins).center());
  }
  m_window->setGeometry(InnerFrameInArea(frame, area, margins));
  // Asks windowFramed to check the placement again once the real frame is known.
  m_awaitingFrame = true;
}

void CSCorvaneHelpWC::windowFramed() {
  if (!m_awaitingFrame || !IsWindowFramed(m_window.get())) return;
  m_awaitingFrame = false;
  // The frame was estimated when the window was placed; the window
  // manager's own may be wider, or it may have put the window elsewhere.
  QScreen* screen = m_window->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins margins = WindowFrameMargins(m_window.get());
  const QRect inner = m_window->geometry();
  // The window is moved or shrunk only when it no longer fits in the screen's available area with
  // its real frame.
  if (!area.contains(inner.marginsAdded(margins))) m_window->setGeometry(InnerFrameInArea(inner, area, margins));
}

void CSCorvaneHelpWC::showWindow() {
  placeWindow();
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != m_window.get()) {
    // Help asked from a modal dialog runs modally until its window closes.
    if (m_window->isVisible()) m_window->hide();
    m_window->setWindowModality(Qt::ApplicationModal);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // A nested call while the loop is running only brings the window forward. The first call's
    // loop keeps running until windowWillClose quits it.
    if (m_modalLoop) return;
    QEventLoop loop;
    m_modalLoop = &loop;
    QPointer<CSCorvaneHelpWC> self(this);
    loop.exec();
    // The controller may have been deleted while the loop ran, so it is checked before modality is
    // reset.
    if (self) {
      self->m_modalLoop = nullptr;
      if (self->m_window) self->m_window->setWindowModality(Qt::NonModal);
    }
    return;
  }
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void CSCorvaneHelpWC::windowDidBecomeKey(bool key) {
  if (m_doc && !m_doc->isClosing()) m_doc->setActive(key);
}

void CSCorvaneHelpWC::shutDown() {
  // Once the document is closing, changes to the outline's selection or expansion no longer reach
  // the controller.
  disconnect(m_topicList->selectionModel(), nullptr, this, nullptr);
  disconnect(m_topicList, nullptr, this, nullptr);
}

void CSCorvaneHelpWC::windowWillClose() {
  // The close runs only once, even when it is reached again.
  if (m_closed) return;
  m_closed = true;
  if (m_modalLoop) m_modalLoop->quit();
  if (isApplicationHelp() && m_doc && !m_doc->isClosing()) {
    CorvaneDoc* doc = m_doc->corvaneDoc();
    QSettings settings;
    settings.setValue(kHelpTopicKey, qlonglong(m_currentTopic));
    const Pane* pane = PaneAtIndex(doc, 0);
    // Stores the offset of the pane's first cp within its chapter, floored at 0: a pane at 1250 in
    // a chapter starting at 1000 stores 250.
    const int64_t position = pane ? int64_t(pane->firstCp) - int64_t(chapterStart(uint64_t(m_currentTopic))) : 0;
    settings.setValue(kHelpPositionKey, qlonglong(std::max<int64_t>(position, 0)));
    if (OpenStatus()) settings.setValue(kHelpOpenTopicsKey, *OpenStatus());
  }
  if (m_doc && !m_doc->isClosing()) m_doc->documentWillClose();
  // Closes the panels through ClosePanels before the controller is deleted later.
  ClosePanels();
  deleteLater();
}

// ---- The shell's help seam -------------------------------------------------------------------

CSCorvaneHelpViewer& CSCorvaneHelpViewer::shared() {
  static CSCorvaneHelpViewer viewer;
  return viewer;
}

void CSCorvaneHelpViewer::InitCorvane() {
  // m_started stays empty until the first attempt. A failed start is remembered and is not tried
  // again.
  if (m_started) return;
  CSCorvaneHelpWC::initialize();
  m_started = ::InitCorvane();
  if (!*m_started) LogString("The rich-text engine could not start: help is not available");
}

bool CSCorvaneHelpViewer::ensureStarted() {
  if (!m_started) InitCorvane();
  if (*m_started) return true;
  LogString("Can't show help: the rich-text engine did not start");
  return false;
}

void CSCorvaneHelpViewer::displayHelp(int64_t topic) {
  if (!ensureStarted()) return;
  CSCorvaneHelpWC::displayHelp(topic == kNoHelpTopic ? kHelpNotFound : uint64_t(topic));
}

void CSCorvaneHelpViewer::displayHelp(int64_t topic, const QString& bookmark) {
  if (!ensureStarted()) return;
  bool ok = false;
  // The bookmark text is read as an unsigned count: "2" is the chapter's third bookmark. Text that
  // is not a number means no bookmark.
  const qulonglong number = bookmark.toULongLong(&ok);
  CSCorvaneHelpWC::displayHelp(topic == kNoHelpTopic ? kHelpNotFound : uint64_t(topic), ok ? number : kHelpNotFound);
}
