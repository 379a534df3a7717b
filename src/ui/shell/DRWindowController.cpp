/*
 * Builds and runs a drawing document's window: a tab strip, an info bar, a tool palette, a scroll
 * area showing either the drawing's canvas or one painting canvas, a sliding info panel with tool
 * options and inspector, and a status bar. Each painting tab is a BitmapTab record in
 * m_bitmapDicts, keyed by its bitmap's guid, whose controller comes from the registered factory or
 * from PlainPaintTab. m_currentVC names the controller whose view fills the scroll area; selectTab
 * switches it and posts window notifications that the other panes react to. m_tabGuids lists the
 * open paintings in strip order after the fixed drawing tab, and the Strip delegate answers the
 * strip from it and from the records. Views not on screen wait, hidden, in the window's parking
 * widget.
 */
#include "ui/shell/DRWindowController.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPrinter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "model/DRElementBitmap.h"
#include "platform/HeapReuse.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowOrder.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/editor/ControlSupport.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/DRPrintView.h"
#include "ui/editor/DRStatusView.h"
#include "ui/editor/DRToolOptionsContainer.h"
#include "ui/editor/DRToolbarView.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/inspector/CSPropertyView.h"
#include "ui/inspector/DRPropertyContainerView.h"
#include "ui/inspector/DRToolOptionsVC.h"
#include "ui/shell/CSSidePanelAnimation.h"
#include "ui/shell/CSWindowTabManager.h"
#include "ui/shell/DRMainMenu.h"
#include "ui/shell/DRPrefController.h"
#include "ui/shell/ShellSeams.h"

// Identifier of the strip's first tab, which is always the drawing; it is also the name the strip
// shows for that tab.
const QString DRWindowController::kDrawingTab = QStringLiteral("Drawing");

namespace {

// The bars' sizes in points: the palette's cells are as wide as the
// palette, the info bar's swatches fill its height.
constexpr int kPaletteWidth = 34;
constexpr int kInfoBarHeight = 30;
// Fixed height of the status bar at the window's bottom.
constexpr int kStatusHeight = 20;
// Starting width of the info panel; SlidingContent keeps whatever width the panel has, clamped to
// its own width.
constexpr int kInfoPanelWidth = 260;

// A painting tab while no painting editor is registered: a plain view and
// no commands.
class PlainPaintTab : public DRPaintTabController {
 public:
  // Owns its view; both command hooks refuse every command, so no action is handled here.
  PlainPaintTab() : m_view(std::make_unique<QWidget>()) { m_view->resize(100, 100); }
  QWidget* view() const override { return m_view.get(); }
  bool respondsToSelector(const QString&) const override { return false; }
  bool performAction(const QString&, QObject*) override { return false; }

 private:
  std::unique_ptr<QWidget> m_view;
};

// A function-local static, shared by every window and empty until setPaintTabFactory fills it;
// newPaintView tests it before calling.
DRWindowController::PaintTabFactory& TabFactory() {
  static DRWindowController::PaintTabFactory factory;
  return factory;
}

// The print view as the document window prints it: a widget holding the
// drawing's print view.
class PrintHolder : public QWidget {
 public:
  // Owns the print view, so the view lives exactly as long as the widget handed to the printing
  // code; renderPrintView recognizes this type by dynamic_cast.
  explicit PrintHolder(std::unique_ptr<DRPrintView> view) : printView(std::move(view)) {}
  std::unique_ptr<DRPrintView> printView;
};

// Holds the scroll area and, while it is shown, the info panel at its
// right. It lays them out itself rather than by a layout, so that the side
// panel animation can move both while it runs.
class SlidingContent : public QWidget {
 public:
  QPointer<QWidget> donor;
  QPointer<QWidget> panel;

  // The panel takes part only while this widget is its parent and it is not hidden, since
  // toggleInfo detaches it to close it. In an area 900 wide with a 260-wide panel, right() is 899,
  // so the panel sits at x 640 and the donor gets 640; in an area 200 wide the panel is clamped to
  // 200 and the donor gets width 0.
  void relayout() {
    const QRect area = rect();
    if (panel && panel->parentWidget() == this && !panel->isHidden()) {
      const int width = std::min(panel->width(), area.width());
      panel->setGeometry(area.right() - width + 1, 0, width, area.height());
      if (donor) donor->setGeometry(0, 0, area.width() - width, area.height());
    } else if (donor) {
      donor->setGeometry(area);
    }
  }

 protected:
  // With no layout managing the children, every resize must place them again.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    relayout();
  }
};

}  // namespace

// Only tabs opened after this call use the new factory; open tabs keep the controllers they have.
void DRWindowController::setPaintTabFactory(PaintTabFactory factory) {
  TabFactory() = std::move(factory);
}

namespace {

// The windows of the other documents, from the front.
QList<QWidget*> OtherDocumentWindows(const QWidget* window) {
  QList<QWidget*> others;
  // Window handles without a document controller are skipped, as is the given window itself; the
  // order of the result follows the shared window order.
  for (QWindow* handle : WindowOrder::shared().orderedWindows()) {
    const CSDocumentWC* controller = CSDocumentWC::controllerOf(handle);
    if (controller && controller->window() && controller->window() != window) others.append(controller->window());
  }
  return others;
}

}  // namespace

// A null window is ignored. With the maximize preference set, the maximized flag is added to the
// window's present state bits; otherwise the window is sized against the frontmost other document
// window, and value(0) yields null when there is none.
void DRWindowController::placeNewWindow(QWidget* window) {
  if (!window) return;
  if (DRPrefController::sharedInstance().maximizeNewDocs()) {
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return;
  }
  const QList<QWidget*> others = OtherDocumentWindows(window);
  SetStandardWindowSize(window, 0.75, others.value(0), others);
}

// The strip's delegate: the window's tabs.
class DRWindowController::Strip : public CSWindowTabsDelegate {
 public:
  explicit Strip(DRWindowController* owner) : m_owner(owner) {}
  uint32_t optionalOperations() const override { return kIsTabVisible; }
  // One more than the open paintings, for the drawing tab at index 0; index i above 0 maps to
  // m_tabGuids[i - 1], and value() gives an empty identifier if that is out of range.
  uint64_t numberOfTabsInTabView(CSWindowTabs*) override { return uint64_t(m_owner->m_tabGuids.size()) + 1; }
  // The drawing tab can never be closed; every painting tab can.
  bool tabViewCanCloseTab(CSWindowTabs*, const QString& tab) override { return tab != kDrawingTab; }
  void tabViewCloseTab(CSWindowTabs*, const QString& tab) override { m_owner->closeTab(tab); }
  QString tabViewIdentifierOfTabAtIndex(CSWindowTabs*, uint64_t index) override {
    if (index == 0) return kDrawingTab;
    return m_owner->m_tabGuids.value(qsizetype(index - 1));
  }
  QString tabViewNameOfTab(CSWindowTabs*, const QString& tab) override {
    if (tab == kDrawingTab) return kDrawingTab;
    const BitmapTab* record = m_owner->bitmapDictForGuid(tab);
    // An unknown guid gets an empty name rather than a failure.
    return record ? record->name : QString();
  }
  void tabViewSelectTab(CSWindowTabs*, const QString& tab) override { m_owner->selectTab(tab); }
  bool tabViewIsTabVisible(CSWindowTabs*, const QString& tab) override {
    if (tab == kDrawingTab) return true;
    const BitmapTab* record = m_owner->bitmapDictForGuid(tab);
    // A record outlives its tab, since closeTab takes its controller but keeps the record; only a
    // record that still has a controller shows.
    return record && record->control;
  }

 private:
  DRWindowController* m_owner;
};

// ---- Life ----------------------------------------------------------------------------------

DRWindowController::DRWindowController(std::unique_ptr<DRDrawing> drawing)
    : DRDocumentWCPrinting(std::move(drawing)),
      m_drawVC(std::make_unique<DRDrawVC>()),
      m_strip(std::make_unique<Strip>(this)),
      m_router([this] {
        // Built anew on each call, so the chain follows tab switches: the current content
        // controller first (null when it is not an action target), then this controller, then the
        // application's targets in their own order.
        std::vector<DRActionTarget*> chain{currentTarget(), static_cast<DRActionTarget*>(this)};
        const auto& application = ApplicationActionTargets();
        chain.insert(chain.end(), application.begin(), application.end());
        return chain;
      }) {
  // The whole window is built here, so every view and pointer is in place once the constructor
  // returns.
  buildWindow();
  // Once the drawing, its undo steps and the window are gone (QObject's own
  // destructor runs after every member's), the heap gives what they freed
  // back to the system: a user who goes on with small drawings after a big
  // one should not keep its memory for good.
  connect(this, &QObject::destroyed, [] { GiveBackFreedMemory(); });
}

DRWindowController::~DRWindowController() {
  // Stops notifications first so no observer block can call into a controller that is being torn
  // down.
  NotificationCenter::defaultCenter().removeObserver(this);
  // The tool options refer to this controller: they go first.
  delete m_toolOptionsVC;
  // The window, and the inspector in it, goes after the content
  // controllers: the inspector may ask them for panes no more.
  if (auto* inspector = qobject_cast<DRPropertyContainerView*>(m_propertyView.data())) {
    // The inspector's content source captures this controller; it is cleared so the inspector
    // cannot ask for m_currentVC after it is gone.
    inspector->setContentSource(nullptr);
  }
  // The delegate is m_strip, owned by this controller, so the strip must not keep pointing at it.
  if (m_windowTabs) m_windowTabs->setDelegate(nullptr);
  // The host is cleared only if it is still this controller, so a drawing that another controller
  // has taken is left alone.
  if (DRDrawing* drawing = this->drawing(); drawing && drawing->documentHost() == this) {
    drawing->setDocumentHost(nullptr);
  }
  // The painting canvases go with their controllers; none may stay in the
  // scroll area.
  if (m_scrollView && m_scrollView->widget() != m_drawView) m_scrollView->takeWidget();
  m_bitmapDicts.clear();
  // While the panel is closed it has no parent and nothing else would delete it; while open, the
  // window's widget tree deletes it.
  if (m_infoContainer && !m_infoContainer->parent()) delete m_infoContainer.data();
  // The canvas can outlive this controller inside the window, so its back pointers to this
  // controller and to m_drawVC are cleared.
  if (m_drawView) {
    m_drawView->setViewController(nullptr);
    m_drawView->setWindowController(nullptr);
  }
}

DRDrawing* DRWindowController::drawing() const {
  // Relies on the document passed to the constructor being a DRDrawing.
  return static_cast<DRDrawing*>(doc());
}

void DRWindowController::buildWindow() {
  DRToolbarView::initialize();
  DRInfobarView::initialize();
  QMainWindow* window = this->window();
  window->setObjectName(QStringLiteral("MainWindow"));
  window->resize(900, 640);
  DRDrawing* drawing = this->drawing();

  // Layout from top to bottom: tab strip, info bar, a row holding the palette and the sliding
  // content, then the status bar.
  auto* central = new QWidget;
  central->setObjectName(QStringLiteral("contentView"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_windowTabs = new CSWindowTabs;
  m_windowTabs->setObjectName(QStringLiteral("windowTabs"));
  m_windowTabs->setFixedHeight(int(CSWindowTabs::height()));
  column->addWidget(m_windowTabs);

  m_infoBarView = new DRInfobarView;
  m_infoBarView->setObjectName(QStringLiteral("infoBarView"));
  m_infoBarView->setFixedHeight(kInfoBarHeight);
  column->addWidget(m_infoBarView);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_toolbarView = new DRToolbarView;
  m_toolbarView->setObjectName(QStringLiteral("toolbarView"));
  m_toolbarView->setFixedWidth(kPaletteWidth);
  row->addWidget(m_toolbarView);

  auto* sliding = new SlidingContent;
  m_slidingContent = sliding;
  m_slidingContent->setObjectName(QStringLiteral("slidingContent"));
  // Scroll area and info panel are children of the sliding content with no layout;
  // SlidingContent::relayout places both.
  m_scrollView = new QScrollArea(sliding);
  m_scrollView->setObjectName(QStringLiteral("scrollView"));
  m_scrollView->setFrameShape(QFrame::NoFrame);
  sliding->donor = m_scrollView;

  // The info panel: the tool options above the inspector's slot.
  m_infoContainer = new QWidget(sliding);
  m_infoContainer->setObjectName(QStringLiteral("infoContainer"));
  // Only the width counts here; relayout gives the panel the full height.
  m_infoContainer->resize(kInfoPanelWidth, m_infoContainer->height());
  sliding->panel = m_infoContainer;
  auto* info = new QVBoxLayout(m_infoContainer);
  info->setContentsMargins(0, 0, 0, 0);
  info->setSpacing(0);
  m_toolOptions = new DRToolOptionsContainer;
  m_toolOptions->setObjectName(QStringLiteral("toolOptions"));
  info->addWidget(m_toolOptions);
  auto* inspector = new DRPropertyContainerView;
  // The inspector asks this lambda for the current controller each time, so it follows tab
  // switches without being told of them.
  inspector->setContentSource([this] { return m_currentVC; });
  // Escape in a pane gives the keyboard back to the canvas, as Return does
  // after typing.
  connect(inspector->propertyView(), &CSPropertyView::escapePressed, this, [this] {
    if (QWidget* canvas = m_scrollView ? m_scrollView->widget() : nullptr) canvas->setFocus(Qt::OtherFocusReason);
  });
  m_propertyView = inspector;
  m_propertyView->setObjectName(QStringLiteral("propertyView"));
  info->addWidget(m_propertyView, 1);
  row->addWidget(m_slidingContent, 1);
  column->addLayout(row, 1);

  m_statusView = new DRStatusView;
  m_statusView->setObjectName(QStringLiteral("statusView"));
  m_statusView->setFixedHeight(kStatusHeight);
  column->addWidget(m_statusView);
  window->setCentralWidget(central);

  // Hidden child of the window: canvases not in the scroll area are reparented here so they keep a
  // parent while out of view.
  m_parking = new QWidget(window);
  m_parking->setObjectName(QStringLiteral("parking"));
  m_parking->hide();

  // The drawing's canvas and its controller.
  m_drawView = new DRDrawView;
  m_drawView->setObjectName(QStringLiteral("drawView"));
  // The drawing's host is set before the canvas and controller are given the drawing.
  if (drawing) drawing->setDocumentHost(this);
  m_drawView->setDrawing(drawing);
  m_drawView->setWindowController(this);
  m_drawView->setViewController(m_drawVC.get());
  m_drawView->setToolbarView(m_toolbarView);
  m_drawVC->setDrawing(drawing);
  m_drawVC->setWindowController(this);
  m_drawVC->setView(m_drawView);
  m_scrollView->setWidget(m_drawView);
  // The drawing tab is the current content from the start.
  m_currentVC = m_drawVC.get();

  m_toolbarView->setWindowHost(this);
  m_toolOptions->setWindowHost(this);
  // Parented to this controller, yet deleted first in the destructor, since it refers back to this
  // controller.
  m_toolOptionsVC = new DRToolOptionsVC(m_toolOptions, this, this);
  m_infoBarView->setWindowHost(this);
  m_infoBarView->setDrawing(drawing);
  m_infoBarView->setToolbarView(m_toolbarView);
  // The wake-up calls run only after every view and controller is wired, and the drawing frame is
  // set once the canvas and its controller are awake.
  m_statusView->awakeFromNib();
  m_drawView->awakeFromNib();
  m_drawVC->awakeFromNib();
  m_drawView->setDrawingFrame();
  m_toolbarView->awakeFromNib();
  m_toolOptions->awakeFromNib();
  m_toolOptionsVC->awakeFromNib();
  m_infoBarView->awakeFromNib();

  m_windowTabs->setDelegate(m_strip.get());
  // Only toggles posted with this window as object reach this controller, and they take the
  // animated path.
  NotificationCenter::defaultCenter().addObserver(this, g_toggleInfoNotification, static_cast<QObject*>(window),
                                                  [this](const CSNotification&) { toggleInfoCommand(this->window()); });
  // A guarded pointer, so the deferred reload is skipped if the strip is deleted before the event
  // loop runs it.
  QPointer<CSWindowTabs> tabs = m_windowTabs;
  // Runs once the current events are done, reloading the strip again without changing the selected
  // tab.
  QTimer::singleShot(0, window, [tabs] {
    if (tabs) tabs->reloadTabsWithoutSwitching();
  });
  // The strip is loaded at once and its drawing tab selected, which also makes the drawing the
  // current content through selectTab.
  m_windowTabs->reloadTabs();
  m_windowTabs->selectTab(kDrawingTab);
  DRMainMenu::install(this);
}

void DRWindowController::postWindowNotification(const QString& name) {
  // Posted with the window as object, so observers that filter on this window get it and other
  // windows' observers do not.
  NotificationCenter::defaultCenter().post(name, static_cast<QObject*>(window()));
}

void DRWindowController::endEditing(bool normalize) {
  if (m_drawView) m_drawView->normalize(normalize);
}

// ---- Window events -------------------------------------------------------------------------

void DRWindowController::windowDidResignMain() {
  // The base class handles the window first; then any editing in the canvas is ended with
  // normalizing.
  CSDocumentWC::windowDidResignMain();
  endEditing(true);
}

bool DRWindowController::windowShouldClose(QObject* sender) {
  DRDrawing* drawing = this->drawing();
  // Runs for every close attempt, before deciding whether the save alert is needed.
  if (drawing) drawing->prepareToSave(true);
  // A locked drawing's window always closes, but nothing unsaved goes
  // unasked: a dirty one gets the save alert like any other.
  if (drawing && drawing->isLocked() && !drawing->isDirty()) {
    drawing->prepareToClose();
    return true;
  }
  return CSDocumentWC::windowShouldClose(sender);
}

void DRWindowController::windowWillClose() {
  // Runs once: a second call, from any path, returns at once.
  if (m_closing) return;
  m_closing = true;
  postWindowNotification(g_windowWillCloseNotification);
  ClosePanels();
  if (m_windowTabs) m_windowTabs->setDelegate(nullptr);
  NotificationCenter::defaultCenter().removeObserver(this);
  CSDocumentWC::windowWillClose();
  // Same guard as in the destructor: only a drawing still hosted here loses its host.
  if (DRDrawing* drawing = this->drawing(); drawing && drawing->documentHost() == this) {
    drawing->setDocumentHost(nullptr);
  }
}

// ---- Printing ------------------------------------------------------------------------------

DRPrintView* DRWindowController::newPrintView() {
  // The caller owns the returned view; newPrintWidget wraps it in a PrintHolder.
  auto* view = new DRPrintView;
  view->setDrawing(drawing());
  view->setDrawView(m_drawView);
  return view;
}

std::unique_ptr<QWidget> DRWindowController::newPrintWidget() {
  // An empty drawing yields no print widget, so there is nothing to print.
  if (!drawing() || drawing()->elements().empty()) return nullptr;
  return std::make_unique<PrintHolder>(std::unique_ptr<DRPrintView>(newPrintView()));
}

bool DRWindowController::renderPrintView(QWidget* view, QPrinter& printer) {
  auto* holder = dynamic_cast<PrintHolder*>(view);
  // Any widget that is not a PrintHolder with a view, or a missing drawing, goes to the base
  // class's rendering.
  if (!holder || !holder->printView || !drawing()) return CSDocumentWC::renderPrintView(view, printer);
  // Success means the print call returned a positive value.
  return holder->printView->print(&printer, drawing()->printInfo()) > 0;
}

// ---- Accessors -----------------------------------------------------------------------------

const std::vector<DRElement*>& DRWindowController::selection() const {
  // A static empty vector keeps the returned reference valid when there is no canvas.
  static const std::vector<DRElement*> kNone;
  return m_drawView ? m_drawView->selection() : kNone;
}

void DRWindowController::invalidateElement(DRElement* element) {
  if (m_drawView) m_drawView->invalidateElement(element);
}

const DRWindowController::BitmapTab* DRWindowController::bitmapDictForGuid(const QString& guid) const {
  const auto found = m_bitmapDicts.find(guid);
  // Null for an unknown guid; otherwise a pointer into the record map.
  return found == m_bitmapDicts.end() ? nullptr : &found->second;
}

DRActionTarget* DRWindowController::currentTarget() const {
  // Null when the current content is not an action target, which leaves it out of the router's
  // chain.
  return dynamic_cast<DRActionTarget*>(m_currentVC);
}

// ---- Tabs ----------------------------------------------------------------------------------

DRElement* DRWindowController::topLevelBitmap(const QString& guid) const {
  // Searches only the drawing's top-level elements, from last to first, so of two bitmaps sharing
  // a guid the later one wins; an element must both be a DRElementBitmap and report
  // kElementBitmap.
  const DRDrawing* drawing = this->drawing();
  if (!drawing) return nullptr;
  const DRElementList& elements = drawing->elements();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    auto* bitmap = dynamic_cast<DRElementBitmap*>(it->get());
    if (bitmap && bitmap->elementType() == kElementBitmap && bitmap->guid() == guid) return bitmap;
  }
  return nullptr;
}

QString DRWindowController::bitmapTitle(const BitmapTab& record) const {
  // A bitmap name that is empty but not null still wins over the numbered title.
  if (auto* bitmap = static_cast<DRElementBitmap*>(topLevelBitmap(record.guid)); bitmap && !bitmap->name().isNull()) {
    return bitmap->name();
  }
  // The record's number, not its place in the strip: a record numbered 3 is titled "Painting 3"
  // even when it is the only tab open.
  return QStringLiteral("Painting %1").arg(record.number);
}

void DRWindowController::showView(QWidget* view) {
  // Nothing happens without a scroll area or a view, or when the view is already showing.
  if (!m_scrollView || !view || m_scrollView->widget() == view) return;
  // The former view is parked and hidden rather than left to the scroll area, which would delete a
  // widget it still holds when replaced.
  if (QWidget* former = m_scrollView->takeWidget()) {
    former->setParent(m_parking);
    former->hide();
  }
  m_scrollView->setWidget(view);
  view->show();
  // Only the drawing canvas gets its saved scroll origin back; painting canvases keep the scroll
  // area's position.
  if (view == m_drawView) SetScrollingOrigin(m_scrollView, m_drawView->scrollOrigin().toPoint());
}

void DRWindowController::selectTab(const QString& identifier) {
  DRContentVC* controller = nullptr;
  QWidget* view = nullptr;
  // An empty identifier and the drawing tab both choose the drawing.
  if (identifier.isEmpty() || identifier == kDrawingTab) {
    controller = m_drawVC.get();
    view = m_drawView;
  } else {
    const auto found = m_bitmapDicts.find(identifier);
    // An unknown guid, or a record whose tab is closed, leaves everything as it is and posts
    // nothing.
    if (found == m_bitmapDicts.end() || !found->second.control) return;
    controller = found->second.control.get();
    view = found->second.control->view();
    if (drawing()) drawing()->setPaintingDirty(false);
  }
  // The current controller changes before the reload notification, so observers such as the
  // inspector read the new one; the view is swapped before the zoom and tab notifications.
  m_currentVC = controller;
  postWindowNotification(g_reloadPropertiesNotification);
  showView(view);
  postWindowNotification(g_zoomChangeNotification);
  postWindowNotification(g_tabChangeNotification);
  if (view) view->setFocus(Qt::OtherFocusReason);
}

// Returns true only when a new controller was made; a non-bitmap, a missing drawing, or a tab
// already open yields false. The drawing's guid list never gets a duplicate.
bool DRWindowController::addPaintTabFor(DRElement* element) {
  auto* bitmap = dynamic_cast<DRElementBitmap*>(element);
  DRDrawing* drawing = this->drawing();
  if (!bitmap || !drawing) return false;
  const QString guid = bitmap->guid();
  if (!drawing->bitmapGuids().contains(guid)) drawing->bitmapGuids().append(guid);
  auto found = m_bitmapDicts.find(guid);
  if (found != m_bitmapDicts.end() && found->second.control) return false;
  // A record left by a closed tab is reused, so a painting first opened as number 2 keeps
  // "Painting 2" and its place in the strip; m_bitmapIndex only grows.
  if (found == m_bitmapDicts.end()) {
    BitmapTab record;
    record.guid = guid;
    record.number = ++m_bitmapIndex;
    found = m_bitmapDicts.emplace(guid, std::move(record)).first;
  }
  found->second.image = bitmap->painting();
  newPaintView(found->second);
  return true;
}

void DRWindowController::newPaintView(BitmapTab& record) {
  std::unique_ptr<DRPaintTabController> control;
  // The factory may return null; then the plain tab is used.
  if (TabFactory()) control = TabFactory()(this);
  if (!control) control = std::make_unique<PlainPaintTab>();
  control->setBitmapGuid(record.guid);
  control->setPainting(record.image);
  control->setDrawing(drawing());
  control->setWindowController(this);
  // The new canvas waits in the parking widget, hidden, until showView puts it in the scroll area.
  if (QWidget* view = control->view()) {
    view->setParent(m_parking);
    view->hide();
  }
  record.control = std::move(control);
}

void DRWindowController::setupTabs(const QString& currentGuid, bool mayAnimate) {
  (void)mayAnimate;  // the strip changes without animation
  // The strip's order is rebuilt from scratch: records with a controller, by number, which is the
  // order they were first opened in. Titles are refreshed on the way.
  m_tabGuids.clear();
  std::vector<const BitmapTab*> open;
  for (auto& [guid, record] : m_bitmapDicts) {
    if (!record.control) continue;
    record.name = bitmapTitle(record);
    open.push_back(&record);
  }
  std::sort(open.begin(), open.end(), [](const BitmapTab* a, const BitmapTab* b) { return a->number < b->number; });
  for (const BitmapTab* record : open) m_tabGuids.append(record->guid);
  if (m_windowTabs) m_windowTabs->reloadTabs();
  // An empty guid leaves the strip's and the content's selection as they are; otherwise both the
  // strip and the content switch.
  if (!currentGuid.isEmpty()) {
    if (m_windowTabs) m_windowTabs->selectTab(currentGuid);
    selectTab(currentGuid);
  }
  postWindowNotification(g_zoomChangeNotification);
}

void DRWindowController::closeTab(const QString& guid) {
  const auto found = m_bitmapDicts.find(guid);
  if (found == m_bitmapDicts.end()) return;
  BitmapTab& record = found->second;
  const QString selected = currentTabGuid();
  // A changed painting is written back to its bitmap element before the tab goes.
  if (record.control && record.control->isDirty()) record.control->updateBimapElement();
  if (DRDrawing* drawing = this->drawing()) {
    drawing->bitmapGuids().removeAll(guid);
    drawing->setPaintingDirty(false);
  }
  // Closing the selected tab, or closing while the drawing is selected, selects the drawing;
  // closing another tab keeps the selected painting.
  const QString next = (selected.isEmpty() || selected == guid) ? kDrawingTab : selected;
  // The controller leaves the record before setupTabs, so the rebuilt strip no longer lists it;
  // the record itself stays for reuse.
  std::unique_ptr<DRPaintTabController> closed = std::move(record.control);
  setupTabs(next, true);
  if (m_windowTabs) m_windowTabs->selectTab(next);
  // The closed tab's canvas must have left the scroll area before it goes.
  if (closed && m_scrollView && closed->view() && m_scrollView->widget() == closed->view()) showView(m_drawView);
  closed.reset();
}

void DRWindowController::moveToDrawingCore(const CSImage& image, double x, double y) {
  // Taken before moving, so it is null when the drawing tab is current and the callback then only
  // switches tabs.
  auto* painting = dynamic_cast<DRPaintTabController*>(m_currentVC);
  m_drawVC->movePixels(
      [&] {
        // Cuts the selection out of the painting and writes the painting back to its bitmap, then
        // shows the drawing tab, all when movePixels calls back.
        if (painting) {
          painting->deleteSelectionForMove();
          painting->updateBimapElement();
        }
        if (m_windowTabs) m_windowTabs->selectTab(kDrawingTab);
        selectTab(kDrawingTab);
      },
      image, x, y);
}

void DRWindowController::editPaintings() {
  QString first;
  bool opened = false;
  // A copy: opening tabs must not be disturbed by selection changes.
  const std::vector<DRElement*> elements = selection();
  for (DRElement* element : elements) {
    auto* bitmap = dynamic_cast<DRElementBitmap*>(element);
    if (!bitmap || bitmap->elementType() != kElementBitmap) continue;
    if (first.isEmpty()) first = bitmap->guid();
    // The call comes first in the expression so that every selected bitmap gets its tab; written
    // the other way, short-circuiting would stop after the first new tab.
    opened = addPaintTabFor(bitmap) || opened;
  }
  // No bitmap in the selection means nothing to open.
  if (first.isEmpty()) return;
  // New tabs need the strip rebuilt; if every tab was open, only the first bitmap's tab is
  // selected.
  if (opened) {
    setupTabs(first, true);
  } else {
    if (m_windowTabs) m_windowTabs->selectTab(first);
    selectTab(first);
  }
}

void DRWindowController::validateTabs() {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return;
  // A copy, since closeTab removes guids from the drawing's list while this loop runs.
  const QStringList guids = drawing->bitmapGuids();
  for (auto it = guids.rbegin(); it != guids.rend(); ++it) {
    auto* bitmap = static_cast<DRElementBitmap*>(topLevelBitmap(*it));
    // A guid whose bitmap is no longer a top-level element loses its tab.
    if (!bitmap) {
      closeTab(*it);
      continue;
    }
    const auto found = m_bitmapDicts.find(*it);
    // Records without an open tab need no refresh.
    if (found == m_bitmapDicts.end() || !found->second.control) continue;
    found->second.image = bitmap->painting();
    found->second.control->setPainting(bitmap->painting());
    found->second.control->bitmapDidResize();
    if (QWidget* view = found->second.control->view()) view->update();
  }
}

void DRWindowController::closeTabsForElements(const DRElementList& elements) {
  DRDrawing* drawing = this->drawing();
  if (!drawing) return;
  for (const auto& element : elements) {
    // Stops as soon as no painting tab is listed, since no further element can have one.
    if (drawing->bitmapGuids().isEmpty()) break;
    auto* bitmap = dynamic_cast<DRElementBitmap*>(element.get());
    if (bitmap && drawing->bitmapGuids().contains(bitmap->guid())) closeTab(bitmap->guid());
  }
}

QString DRWindowController::currentTabGuid() const {
  // Linear search for the record whose controller is current; empty when the drawing tab is
  // current.
  for (const auto& [guid, record] : m_bitmapDicts) {
    if (record.control && record.control.get() == m_currentVC) return guid;
  }
  return QString();
}

// ---- The model's window --------------------------------------------------------------------

DRCanvasHost* DRWindowController::canvas() const {
  return m_drawView;
}

bool DRWindowController::hasAttachedSheet() const {
  if (!window()) return false;
  // Any visible dialog that is a direct child of the window counts as an attached sheet.
  const auto dialogs = window()->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
  return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) { return dialog->isVisible(); });
}

QRect DRWindowController::contentFrame() const {
  return window() ? window()->geometry() : QRect();
}

void DRWindowController::setContentFrame(const QRect& frame) {
  QWidget* window = this->window();
  // Read again because another window saved over the file, the drawing
  // stays where the user has its window.
  if (!window || readingSavedFile()) return;
  const QList<QWidget*> others = OtherDocumentWindows(window);
  // A drawing reopened into a remembered tab group shows in the group's
  // frame: its tabs share one, so neither the file's own frame nor the
  // cascade past another tab's title bar is the window's.
  const QString path = drawing() ? drawing()->filePath() : QString();
  // A remembered tab group's frame wins over the file's frame.
  if (const std::optional<QRect> group = CSWindowTabManager::sharedInstance().restoredFrameForFile(path)) {
    window->setGeometry(CSWindowTabManager::RestoredFrame(*group, window, others));
    return;
  }
  // The saved frame is first moved onto the available screens, using the window's frame margins.
  const QRect placed = InnerFrameOnScreens(frame, WindowFrameMargins(window));
  // A copy of an open drawing would cover the original exactly: where this
  // window's frame would hide part of another's title bar, the window goes
  // where a new one would. Not framed yet, it will get the frame the window
  // manager gave the others.
  const QRect outer = placed.marginsAdded(ExpectedFrameMargins(window, others));
  for (const QWidget* other : others) {
    // Hidden and minimized windows do not count as taking a place.
    if (!other->isVisible() || other->isMinimized()) continue;
    if (IsWindowPlaceTaken(outer, WindowTitleBar(other))) {
      // Falls back to the placement a new window gets, which may maximize it under the preference.
      placeNewWindow(window);
      return;
    }
  }
  window->setGeometry(placed);
}

void DRWindowController::clearUndo() {
  if (m_currentVC) m_currentVC->clearUndo();
}

uint32_t DRWindowController::newUndoID() {
  // With no current content the drawing's controller supplies the ID.
  return m_currentVC ? m_currentVC->newUndoID() : m_drawVC->newUndoID();
}

DREditorContent* DRWindowController::currentVC() const {
  return m_currentVC;
}

bool DRWindowController::isInfoPanelOpen() const {
  // Open means placed in the sliding content and not hidden; a detached panel counts as closed.
  return m_infoContainer && m_infoContainer->parentWidget() == m_slidingContent && !m_infoContainer->isHidden();
}

void DRWindowController::toggleInfo() {
  if (!m_infoContainer || !m_slidingContent) return;
  if (isInfoPanelOpen()) {
    // Taken out of the window; this controller keeps it.
    m_infoContainer->hide();
    // Detached rather than deleted, so reopening keeps its state; the destructor deletes it if it
    // is still detached then.
    m_infoContainer->setParent(nullptr);
  } else {
    m_infoContainer->setParent(m_slidingContent);
    m_infoContainer->show();
  }
  // The scroll area takes the freed space at once, or gives it up to the panel.
  static_cast<SlidingContent*>(m_slidingContent.data())->relayout();
  // Only drawing content gets a selection change, so the info panel's panes can fill up again.
  if (IsDrawContent(m_currentVC)) postWindowNotification(g_selectionChangeNotification);
}

void DRWindowController::toggleInfoCommand(QObject* sender) {
  // Without a sender, panel or scroll area, the toggle happens at once without animation.
  if (!sender || !m_infoContainer || !m_scrollView) {
    toggleInfo();
    return;
  }
  {
    // A panel slid out leaves its parent when the animation goes.
    CSSidePanelAnimation animation(0.33, QEasingCurve::InOutSine);
    animation.setPanel(m_infoContainer);
    animation.setDonor(m_scrollView);
    animation.setRight(true);
    animation.startAnimation();
  }
  // Runs after the animation object's scope ends, so the final layout reflects whatever parent the
  // panel has then.
  static_cast<SlidingContent*>(m_slidingContent.data())->relayout();
  if (IsDrawContent(m_currentVC)) postWindowNotification(g_selectionChangeNotification);
}
