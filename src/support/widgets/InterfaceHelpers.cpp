#include "support/widgets/InterfaceHelpers.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleHints>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "support/CSCore.h"
#include "support/Fonts.h"
#include "support/widgets/CSFontPanel.h"
#include "support/TextDrawing.h"

namespace {

QPointer<CSFontPanel>& FontDialogSlot() {
  static QPointer<CSFontPanel> dialog;
  return dialog;
}

QPointer<QColorDialog>& ColorDialogSlot() {
  static QPointer<QColorDialog> dialog;
  return dialog;
}

void Detach(QWidget* dialog) {
  if (!dialog) return;
  // Every connection from the dialog goes: its clients (target, delegate)
  // must hear nothing more from it.
  dialog->disconnect();
  dialog->hide();
}

QWidget* ActiveColorWellBelow(QWidget* view) {
  if (view->property(kActiveColorWellProperty).toBool()) return view;
  const QObjectList& children = view->children();
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    if (auto* child = qobject_cast<QWidget*>(*it)) {
      if (QWidget* well = ActiveColorWellBelow(child)) return well;
    }
  }
  return nullptr;
}

bool IsSelectedRow(const QAbstractItemView* table, int row) {
  if (!table || !table->selectionModel() || row < 0) return false;
  return table->selectionModel()->isRowSelected(row, table->rootIndex());
}

}  // namespace

bool IsActiveWindow(const QWidget* window) {
  if (!window) return false;
  return QGuiApplication::applicationState() == Qt::ApplicationActive &&
         QApplication::activeWindow() == window->window();
}

std::optional<QRect> StandardWindowFrame(const QRect& available, double fraction) {
  if (available.width() < kStandardWindowMinScreenWidth || !(fraction > 0) || !std::isfinite(fraction)) {
    return std::nullopt;
  }
  const int width = int(std::floor(std::min(fraction, 1.0) * available.width()));
  return QRect(available.x(), available.y(), width, available.height());
}

bool IsWindowPlaceTaken(const QRect& frame, const QRect& titleBar) {
  const QRect covered = frame.intersected(titleBar);
  // A thin title bar (a frame with none, only a border) is not half excused.
  const int rows = std::min(kCoveredTitleBarTolerance, (titleBar.height() - 1) / 2);
  return covered.width() > kCoveredTitleBarTolerance && covered.height() > rows;
}

std::optional<QRect> CascadedWindowFrame(const QRect& available, double fraction, const std::optional<QRect>& front,
                                         int step, const QList<QRect>& titleBars, const QMargins& reframe) {
  const std::optional<QRect> standard = StandardWindowFrame(available, fraction);
  if (!standard || !front || step <= 0) return standard;
  // One step down and right of `from`, or the standard place when that
  // leaves the area.
  const auto next = [&](QPoint from) {
    QRect frame(from + QPoint(step, step), standard->size());
    frame.setBottom(std::min(frame.bottom(), available.bottom()));
    if (!available.contains(frame.topLeft()) || frame.right() > available.right() ||
        frame.height() < standard->height() / 2) {
      return *standard;
    }
    return frame;
  };
  // The title bar pixels a frame at this place would hide, in the window
  // manager's frame; none when it hides none.
  const auto hidden = [&](const QRect& frame) {
    const QRect shown = frame.marginsAdded(reframe);
    qint64 pixels = 0;
    for (const QRect& bar : titleBars) {
      if (!IsWindowPlaceTaken(shown, bar)) continue;
      const QRect covered = shown.intersected(bar);
      pixels += qint64(covered.width()) * covered.height();
    }
    return pixels;
  };
  // The steps come back to a place they passed (the standard one at the
  // latest): by then every place has been tried.
  QList<QRect> places;
  const auto passed = [&](const QRect& frame) {
    return std::any_of(places.begin(), places.end(),
                       [&](const QRect& place) { return place.topLeft() == frame.topLeft(); });
  };
  for (QRect frame = next(front->topLeft()); !passed(frame); frame = next(frame.topLeft())) {
    if (hidden(frame) == 0) return frame;
    places.append(frame);
  }
  // Each place hides a title bar. One whose frame can end above those it
  // hides, keeping half the standard height, hides none.
  for (QRect frame : places) {
    const QRect shown = frame.marginsAdded(reframe);
    int bottom = frame.bottom();
    for (const QRect& bar : titleBars) {
      if (IsWindowPlaceTaken(shown, bar)) bottom = std::min(bottom, bar.top() - 1 - reframe.bottom());
    }
    frame.setBottom(bottom);
    if (frame.height() >= standard->height() / 2 && hidden(frame) == 0) return frame;
  }
  // Otherwise the place that hides the least.
  return *std::min_element(places.begin(), places.end(),
                           [&](const QRect& one, const QRect& other) { return hidden(one) < hidden(other); });
}

QMargins WindowFrameMargins(const QWidget* window) {
  if (!window) return {};
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  if (window->isVisible() && outer != inner) {
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
  }
  // Not framed yet: the window manager's title bar is about the height of
  // the style's own.
  return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0, 0);
}

bool IsWindowFramed(const QWidget* window) {
  return window && window->isVisible() && window->frameGeometry() != window->geometry();
}

QMargins ExpectedFrameMargins(const QWidget* window, const QList<QWidget*>& others) {
  if (!window || IsWindowFramed(window)) return WindowFrameMargins(window);
  for (const QWidget* other : others) {
    if (other && other != window && !other->isMinimized() && IsWindowFramed(other)) return WindowFrameMargins(other);
  }
  return WindowFrameMargins(window);
}

QRect WindowTitleBar(const QWidget* window) {
  if (!window) return {};
  const QMargins margins = WindowFrameMargins(window);
  const QRect outer = window->geometry().marginsAdded(margins);
  return QRect(outer.left(), outer.top(), outer.width(), margins.top());
}

namespace {

QScreen* ScreenOfWindow(QWidget* window) {
  if (QScreen* screen = window->screen()) return screen;
  const QList<QScreen*> screens = QGuiApplication::screens();
  return screens.isEmpty() ? nullptr : screens.first();
}

}  // namespace

void SetStandardWindowSize(QWidget* window, double fraction, const QWidget* front, const QList<QWidget*>& others) {
  if (!window) return;
  QScreen* screen = ScreenOfWindow(window);
  std::optional<QRect> frontFrame;
  const QMargins margins = WindowFrameMargins(window);
  int step = margins.top();
  if (front && front != window && front->isVisible() && !front->isMinimized() && !front->isMaximized() &&
      !front->isFullScreen()) {
    frontFrame = front->frameGeometry();
    step = std::max(step, WindowFrameMargins(front).top());
  }
  // The title bars the new frame must leave uncovered. The window is placed
  // by its own rectangle, which the manager keeps where it is put: a window
  // not framed yet will get the frame the manager gave the others.
  QList<QRect> titleBars;
  QMargins shown = margins;
  bool framed = IsWindowFramed(window);
  for (const QWidget* other : others) {
    if (!other || other == window || !other->isVisible() || other->isMinimized()) continue;
    titleBars.append(WindowTitleBar(other));
    if (!framed && IsWindowFramed(other)) {
      shown = WindowFrameMargins(other);
      framed = true;
    }
  }
  const std::optional<QRect> frame =
      screen ? CascadedWindowFrame(screen->availableGeometry(), fraction, frontFrame, step, titleBars, shown - margins)
             : std::nullopt;
  if (!frame) {
    if (!window->isMaximized()) window->showMaximized();
    return;
  }
  // The frame holds the title bar and borders: the window's own rectangle
  // lies inside them, so the title bar stays on the screen.
  window->setGeometry(frame->marginsRemoved(margins));
  if (window->isVisible()) window->update();
}

QRect InnerFrameOnScreens(const QRect& rect, const QList<QRect>& areas, const QMargins& margins) {
  if (areas.isEmpty()) return rect;
  const QRect outer = rect.marginsAdded(margins);
  const QRect titleBar(outer.left(), outer.top(), outer.width(), std::max(margins.top(), 1));
  const bool sane = rect.width() >= kMinimumPlacedWindowWidth && rect.height() >= kMinimumPlacedWindowHeight;
  for (const QRect& area : areas) {
    if (sane && area.contains(titleBar) && outer.width() <= area.width() && outer.height() <= area.height()) {
      return rect;
    }
  }
  // The area the frame overlaps most, else the first.
  QRect area = areas.first();
  qint64 best = 0;
  for (const QRect& candidate : areas) {
    const QRect common = candidate.intersected(outer);
    const qint64 size = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    if (size > best) {
      best = size;
      area = candidate;
    }
  }
  // Off every screen it goes to the area's corner, else it moves in no
  // further than it must.
  const QPoint corner(area.left() + margins.left(), area.top() + margins.top());
  return InnerFrameInArea(QRect(best > 0 ? rect.topLeft() : corner, rect.size()), area, margins);
}

QRect InnerFrameInArea(const QRect& rect, const QRect& area, const QMargins& margins) {
  const QRect room = area.marginsRemoved(margins);
  if (room.width() <= 0 || room.height() <= 0) return area;
  QSize size = rect.size().expandedTo(QSize(kMinimumPlacedWindowWidth, kMinimumPlacedWindowHeight));
  size = size.boundedTo(room.size());
  QRect placed(rect.topLeft(), size);
  placed.moveLeft(std::clamp(placed.left(), room.left(), room.right() - size.width() + 1));
  placed.moveTop(std::clamp(placed.top(), room.top(), room.bottom() - size.height() + 1));
  return placed;
}

QRect InnerFrameOnScreens(const QRect& rect, const QMargins& margins) {
  QList<QRect> areas;
  for (QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
  if (QScreen* primary = QGuiApplication::primaryScreen(); primary && !areas.isEmpty()) {
    areas.move(areas.indexOf(primary->availableGeometry()), 0);
  }
  return InnerFrameOnScreens(rect, areas, margins);
}

CSFontPanel* SharedFontDialog(bool create) {
  auto& slot = FontDialogSlot();
  if (!slot && create) slot = new CSFontPanel();
  return slot;
}

QMetaObject::Connection ConnectFontChanges(CSFontPanel* dialog, QObject* context,
                                           std::function<void(const QFont&)> changed) {
  return QObject::connect(dialog, &CSFontPanel::currentFontChanged, context,
                          [changed = std::move(changed)](const QFont& chosen) { changed(FontWithoutFoundry(chosen)); });
}

// The colour dialog's hex field: its one text field that is no spin box's.
QLineEdit* TypedColorField(QColorDialog* panel) {
  if (!panel) return nullptr;
  for (QLineEdit* field : panel->findChildren<QLineEdit*>()) {
    if (!qobject_cast<QAbstractSpinBox*>(field->parentWidget())) return field;
  }
  return nullptr;
}

namespace {

// The hex field's keys: Return and Enter end the typing there and go no
// further (the dialog has no button of its own to press, and must not press
// Pick Screen Color); Escape takes the typing back before the dialog closes,
// so that closing it keeps the colour shown rather than what was typed.
class TypedColorKeys : public QObject {
 public:
  TypedColorKeys(QColorDialog* panel, QLineEdit* field) : QObject(field), m_panel(panel) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || !m_panel || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      CommitTypedColor(m_panel);
      return true;
    }
    if (key == Qt::Key_Escape && field->isModified()) {
      const QSignalBlocker quiet(field);
      field->setText(m_panel->currentColor().name(QColor::HexRgb));
      field->setModified(false);
    }
    return false;
  }

 private:
  QPointer<QColorDialog> m_panel;
};

// As the dialog comes, its hex field and number fields set the colour at
// every keystroke: "#f08" on the way to "#f08020" is a colour of its own.
// Here they set it when the typing ends (Return, the focus going, or
// CommitTypedColor); the arrows and the wheel still act at once.
void SetColorsWhenTypingEnds(QColorDialog* panel) {
  for (QAbstractSpinBox* box : panel->findChildren<QAbstractSpinBox*>()) box->setKeyboardTracking(false);
  // Without OK and Cancel, Return that ends the typing in a field would
  // press the button that last had the focus (Pick Screen Color, say).
  for (QPushButton* button : panel->findChildren<QPushButton*>()) button->setAutoDefault(false);
  QLineEdit* field = TypedColorField(panel);
  if (!field) return;
  QObject::disconnect(field, &QLineEdit::textEdited, nullptr, nullptr);
  // The dialog's own pattern takes no whole colour as finished, so Return
  // would never end the typing: up to six hex digits are.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), field));
  QObject::connect(field, &QLineEdit::editingFinished, panel, [panel] { CommitTypedColor(panel); });
  field->installEventFilter(new TypedColorKeys(panel, field));
}

}  // namespace

QColorDialog* SharedColorDialog(bool create) {
  auto& slot = ColorDialogSlot();
  if (!slot && create) {
    slot = new QColorDialog();
    // Clients put controls of their own into the panel's window, which a
    // platform dialog would not show.
    slot->setOption(QColorDialog::DontUseNativeDialog);
    slot->setOption(QColorDialog::ShowAlphaChannel);
    slot->setOption(QColorDialog::NoButtons);
    SetColorsWhenTypingEnds(slot);
  }
  return slot;
}

void CommitTypedColor(QColorDialog* panel) {
  if (!panel) return;
  for (QAbstractSpinBox* box : panel->findChildren<QAbstractSpinBox*>()) box->interpretText();
  QLineEdit* field = TypedColorField(panel);
  if (!field || !field->isModified()) return;
  field->setModified(false);
  QString text = field->text().trimmed();
  if (!text.startsWith(QLatin1Char('#'))) text.prepend(QLatin1Char('#'));
  QColor color = QColor::fromString(text);
  if (!color.isValid()) {
    // Not a colour: the field shows the panel's again.
    const QSignalBlocker quiet(field);
    field->setText(panel->currentColor().name(QColor::HexRgb));
    return;
  }
  color.setAlpha(panel->currentColor().alpha());
  panel->setCurrentColor(color);
}

void ClosePanels() {
  Detach(SharedFontDialog(false));
  Detach(SharedColorDialog(false));
}

namespace {

// What both kinds of text field made on the fly share: no focus ring, a
// see-through background, the frame, and, in a view, the top place, the
// focus and the whole text selected.
template <typename Field>
void SetUpTextField(Field* field, QWidget* view, const QRect& frame) {
  field->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  field->setPalette(palette);
  field->setGeometry(frame);
  if (view) {
    field->raise();
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  }
}

}  // namespace

QLineEdit* NewTextField(QWidget* view, std::function<void(QLineEdit*)> action, const QString& text, const QFont* font,
                        const QRect& frame) {
  auto* field = new QLineEdit(view);
  field->setFrame(false);
  field->setAutoFillBackground(false);
  field->setFont(WidgetFont(font ? *font : SystemFont(SystemFontSize())));
  field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  field->setText(text);
  if (action) {
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, action] { action(field); });
  }
  SetUpTextField(field, view, frame);
  return field;
}

namespace {

// Ends the editing of a one-line rich-text field as a line edit's ends: on
// Return or Enter, and when the field loses the focus after a change.
class RichTextFieldEnding : public QObject {
 public:
  RichTextFieldEnding(QTextEdit* field, std::function<void(QTextEdit*)> action)
      : QObject(field), m_field(field), m_action(std::move(action)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_field) return false;
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        finish();
        return true;  // one line only
      }
    } else if (event->type() == QEvent::FocusOut && m_field->document()->isModified()) {
      finish();
    }
    return false;
  }

 private:
  void finish() {
    m_field->document()->setModified(false);
    if (m_action) m_action(m_field);
  }

  QTextEdit* m_field;
  std::function<void(QTextEdit*)> m_action;
};

}  // namespace

void SetTextDocumentFromAttributedString(QTextDocument* document, const CSAttributedString& text, const QFont& base) {
  if (!document) return;
  document->clear();
  QTextCursor cursor(document);
  QTextBlockFormat block;
  block.setAlignment(ParagraphAlignment(text));
  cursor.setBlockFormat(block);
  for (const CSAttributedString::Run& run : text.runs()) {
    QTextCharFormat format = run.format;
    format.setFont(WidgetFont(run.format.font().resolve(base)), QTextCharFormat::FontPropertiesAll);
    cursor.insertText(text.string().mid(run.start, run.length), format);
  }
}

QTextEdit* NewTextField(QWidget* view, std::function<void(QTextEdit*)> action, const CSAttributedString& text,
                        const QFont* font, const QRect& frame) {
  auto* field = new QTextEdit(view);
  field->setFrameShape(QFrame::NoFrame);
  field->viewport()->setAutoFillBackground(false);
  field->setAcceptRichText(true);
  field->setTabChangesFocus(true);
  field->setLineWrapMode(QTextEdit::NoWrap);
  field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QFont base = font ? *font : SystemFont(SystemFontSize());
  field->document()->setDefaultFont(WidgetFont(base));
  SetTextDocumentFromAttributedString(field->document(), text, base);
  field->document()->setDocumentMargin(0);
  field->document()->setModified(false);
  field->installEventFilter(new RichTextFieldEnding(field, std::move(action)));
  SetUpTextField(field, view, frame);
  return field;
}

QLineEdit* TextFieldForTextView(QWidget* textView) {
  for (QWidget* w = textView; w; w = w->parentWidget()) {
    if (auto* field = qobject_cast<QLineEdit*>(w)) return field;
  }
  return nullptr;
}

void HideHelpButton(QWidget* window) {
  if (!window) return;
  QAbstractButton* last = nullptr;
  for (QDialogButtonBox* box : window->findChildren<QDialogButtonBox*>()) {
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::HelpRole) last = button;
  }
  if (last) last->hide();
}

void FixWindowSizeToLayout(QWidget* window) {
  if (QLayout* layout = window ? window->layout() : nullptr) layout->setSizeConstraint(QLayout::SetFixedSize);
}

Qt::CheckState UnmixedCheckboxState(QCheckBox* box) {
  if (!box) return Qt::Unchecked;
  if (box->checkState() == Qt::PartiallyChecked) box->setCheckState(Qt::Checked);
  return box->checkState();
}

void YankFocusForSliderPair(QWidget* control, QWidget* pairedView) {
  if (!control || !pairedView) return;
  if (!qobject_cast<QAbstractSlider*>(control) && !qobject_cast<QAbstractSpinBox*>(control)) return;
  QWidget* window = control->window();
  QWidget* focus = window->focusWidget();
  if (!qobject_cast<QLineEdit*>(focus) || !pairedView->isAncestorOf(focus)) return;
  // The edit ends (and reports its value) as it loses the focus.
  focus->clearFocus();
  window->setFocus(Qt::OtherFocusReason);
}

QWidget* ToolbarControlForAction(QWidget* view, const QString& actionName, QAction** item) {
  if (item) *item = nullptr;
  if (!view || actionName.isEmpty()) return nullptr;
  const QList<QToolBar*> toolbars = view->window()->findChildren<QToolBar*>();
  for (auto bar = toolbars.crbegin(); bar != toolbars.crend(); ++bar) {
    const QList<QAction*> actions = (*bar)->actions();
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
      if ((*it)->objectName() != actionName) continue;
      if (QWidget* control = (*bar)->widgetForAction(*it)) {
        if (item) *item = *it;
        return control;
      }
    }
  }
  return nullptr;
}

QWidget* ActiveColorWell(QWidget* view) {
  return view ? ActiveColorWellBelow(view) : nullptr;
}

void RemoveTrackingAreas(QWidget* view) {
  if (!view) return;
  view->setMouseTracking(false);
  view->setAttribute(Qt::WA_Hover, false);
}

CSAttributedString LinkText(const QString& url, const QString& text, Qt::Alignment alignment, bool small) {
  QTextCharFormat format;
  format.setFont(SystemFont(small ? SmallSystemFontSize() : SystemFontSize()), QTextCharFormat::FontPropertiesAll);
  format.setFontUnderline(true);
  format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
  format.setForeground(LinkColor());
  format.setAnchor(true);
  format.setAnchorHref(url);
  format.setProperty(kCursorShapeProperty, int(Qt::PointingHandCursor));
  format.setProperty(kLineBreakModeProperty, int(kLineBreakByClipping));
  format.setProperty(QTextFormat::BlockAlignment, int(alignment));
  return CSAttributedString(text + u' ', format);
}

void AdjustScrollViewForLink(QWidget* textView, const CSAttributedString& text, bool centre) {
  QWidget* scroll = textView;
  while (scroll && !qobject_cast<QAbstractScrollArea*>(scroll)) scroll = scroll->parentWidget();
  if (!scroll) return;
  const QSizeF size = SizeOfAttributedString(text);
  const int width = int(std::ceil(size.width() + 4));
  const int height = int(std::ceil(size.height()));
  const QRect old = scroll->geometry();
  int x = old.x();
  if (centre) x += int(std::floor((old.width() - width) / 2.0));
  scroll->setGeometry(x, old.y(), width, height);
}

QColor GrayForTableRow(const QAbstractItemView* table, int row) {
  if (g_darkMode) return GrayColor(4);
  return IsSelectedRow(table, row) ? GrayColor(1) : GrayColor(4);
}

QColor BlackForTableRow(const QAbstractItemView* table, int row) {
  if (g_darkMode) return QColor();
  return IsSelectedRow(table, row) ? GrayColor(1) : QColor();
}

int FunctionKeyForEvent(const QKeyEvent* event, bool allowModifiers) {
  if (!event) return 0;
  const int key = event->key();
  if (key < Qt::Key_F1 || key > Qt::Key_F16) return 0;
  constexpr Qt::KeyboardModifiers kBlocking =
      Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if (!allowModifiers && (event->modifiers() & kBlocking)) return 0;
  return key - Qt::Key_F1 + 1;
}

int64_t DecodeNumericKeyCode(const QKeyEvent* event) {
  if (!event) return kKeyNotFound;
  const int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
  if (key >= Qt::Key_A && key <= Qt::Key_F) return 10 + key - Qt::Key_A;
  return kKeyNotFound;
}

bool IsFullKeyboardAccessOn() {
  return QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls;
}

QString AppleEventSearchString() {
  // A launch through a desktop entry or the command line brings file names
  // and links; no desktop here hands over the search text behind them.
  return QString();
}

void ForceScreenUpdate() {
  QEventLoop loop;
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
}

QPointF MousePoint(const QMouseEvent* event, const QWidget* view) {
  if (!event || !view) return QPointF();
  const QPointF local = view->mapFromGlobal(event->globalPosition());
  return QPointF(std::floor(float(local.x())), std::floor(float(local.y())));
}

QUrl OpenPanelUrl(const QFileDialog* dialog, int result) {
  const QList<QUrl> urls = OpenPanelUrls(dialog, result);
  return urls.isEmpty() ? QUrl() : urls.first();
}

QList<QUrl> OpenPanelUrls(const QFileDialog* dialog, int result) {
  if (!dialog || result != QDialog::Accepted) return {};
  return dialog->selectedUrls();
}

void AddColorPanelList(const NamedKolor* entries, int count) {
  if (!entries || count <= 0) return;
  const int places = std::min(count, QColorDialog::customCount());
  for (int i = 0; i < places; ++i) QColorDialog::setCustomColor(i, ColorFromKolor(entries[i].kolor));
}

QString PrimaryLanguage(QString* displayName) {
  if (displayName) *displayName = QString();
  const QStringList languages = QLocale::system().uiLanguages();
  if (languages.isEmpty()) return QString();
  QString code = languages.first();
  const qsizetype dash = code.indexOf(u'-');
  if (dash >= 0) code.truncate(dash);
  // The C locale names no language at all.
  const QLocale language(code);
  if (code.isEmpty() || language.language() == QLocale::C) return QString();
  if (displayName) {
    if (language.language() == QLocale().language()) *displayName = language.nativeLanguageName();
    if (displayName->isEmpty()) *displayName = QLocale::languageToString(language.language());
  }
  return code;
}
