#pragma once
// Plain functions over Qt Widgets that the windows, panes, canvases and
// panels share: window sizing and activity, the shared font and colour
// dialogs, text fields made on the fly, check boxes, slider focus, toolbar
// look-up, colour wells, link text, table-row colours, function and digit
// keys, keyboard access, the mouse position, file-dialog results and the
// user's language. Main thread only.

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>

#include "support/CSAttributedString.h"
#include "support/CSCore.h"  // IsOptionKeyDown
#include "support/Kolor.h"

class QAbstractItemView;
class QAction;
class QCheckBox;
class QColorDialog;
class QFileDialog;
class CSFontPanel;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QTextDocument;
class QTextEdit;
class QWidget;

// True when the application is active and the window is its active window.
bool IsActiveWindow(const QWidget* window);

// Screens at least this wide (points) get the standard window size.
constexpr int kStandardWindowMinScreenWidth = 1250;
// On a wide enough available area: its origin and height and the fraction
// of its width (rounded down); otherwise none.
std::optional<QRect> StandardWindowFrame(const QRect& available, double fraction);
// Window places are worked out from estimated title bars and borders, so a
// new window's frame may cover this many pixels of another's title bar,
// across or down, without hiding it (down, less than half the title bar).
constexpr int kCoveredTitleBarTolerance = 4;
// Whether a window frame at `frame` would hide part of the title bar
// `titleBar` (another window's, WindowTitleBar): the two overlap by more
// than the tolerance both across and down.
bool IsWindowPlaceTaken(const QRect& frame, const QRect& titleBar);
// The standard frame of a new window that opens in front of another whose
// frame is `front`: the front frame's origin moved down and right by `step`,
// the standard width, and the height that stays inside the area. It starts
// again at the area's origin when the moved frame would leave the area or
// keep less than half its height. A place whose frame would hide one of the
// `titleBars` (IsWindowPlaceTaken) is passed over by further steps, through
// every place the cascade reaches. When each one hides some, the first
// whose frame, cut short above the title bars it hides, keeps half the
// standard height and hides none; else the place that hides the fewest
// pixels of them (the first of equals). `reframe` is how far the
// window manager's frame will reach past the frame given on each side
// (negative: short of it), for a frame given with estimated margins. Without
// a front frame, the standard frame.
std::optional<QRect> CascadedWindowFrame(const QRect& available, double fraction, const std::optional<QRect>& front,
                                         int step, const QList<QRect>& titleBars = {},
                                         const QMargins& reframe = QMargins());
// Gives the window its standard frame on its screen (else the first), its
// title bar and borders inside the screen's available area, cascaded from
// the front window's frame when one is given and past the places of the
// other visible windows; on a narrower screen, or without one, maximises
// it unless it already is.
void SetStandardWindowSize(QWidget* window, double fraction, const QWidget* front = nullptr,
                           const QList<QWidget*>& others = {});

// The window's title bar and borders: the window manager's once the window
// shows in its frame, else a title bar of the style's height.
QMargins WindowFrameMargins(const QWidget* window);
// Whether the window shows in a frame of the window manager's.
bool IsWindowFramed(const QWidget* window);
// The title bar and borders the window has or will have: its own once the
// window manager has framed it; before, those of the first of `others` it
// has framed (it frames an application's windows alike); else the guess of
// WindowFrameMargins.
QMargins ExpectedFrameMargins(const QWidget* window, const QList<QWidget*>& others);
// The strip of the window's frame that its title bar takes: the frame's top
// margin (WindowFrameMargins) across the frame's width.
QRect WindowTitleBar(const QWidget* window);
// Windows smaller than this are given this size when placed.
constexpr int kMinimumPlacedWindowWidth = 100;
constexpr int kMinimumPlacedWindowHeight = 100;
// Where a window whose inner rectangle (without title bar and borders) was
// recorded as `rect` goes: unchanged when its whole title bar lies on one of
// the screens' available areas and the rectangle fits that area; otherwise
// moved and shrunk (or grown to the minimum) into the area it overlaps most,
// else the first, the title bar inside it.
QRect InnerFrameOnScreens(const QRect& rect, const QList<QRect>& areas, const QMargins& margins);
// The same over the application's screens, for a window with these margins.
QRect InnerFrameOnScreens(const QRect& rect, const QMargins& margins);
// The inner rectangle, grown to the minimum placed size and shrunk to fit,
// moved no further than it must for its frame (with the margins) to lie
// wholly inside the area. An area too small for the margins is answered.
QRect InnerFrameInArea(const QRect& rect, const QRect& area, const QMargins& margins);

// The application's shared font and colour dialogs, made on first request
// when `create` is set. Text > Fonts..., the Text pane's Font... and the help
// window's font choice all use the one font panel.
CSFontPanel* SharedFontDialog(bool create = true);
QColorDialog* SharedColorDialog(bool create = true);
// What is typed into the shared colour dialog's fields becomes its colour
// when the typing ends, not at each keystroke; this ends it now (before the
// dialog is put away, say). Nothing typed: nothing happens.
void CommitTypedColor(QColorDialog* panel);
// The colour dialog's hex field, where a colour is typed; null when the
// dialog has none.
QLineEdit* TypedColorField(QColorDialog* panel);
// Passes the font panel's changes to `changed` while `context` lives, the
// family named without a foundry tag.
QMetaObject::Connection ConnectFontChanges(CSFontPanel* dialog, QObject* context,
                                           std::function<void(const QFont&)> changed);
// Hides the shared dialogs that exist and cuts their connections, so no
// client hears from them any more.
void ClosePanels();

// A frameless, transparent single-line field showing the text in the font
// (the system font at its standard size when null) with the action run when
// editing ends. With a view, it becomes the view's topmost child at the
// frame, takes the focus and selects all its text.
QLineEdit* NewTextField(QWidget* view, std::function<void(QLineEdit*)> action, const QString& text, const QFont* font,
                        const QRect& frame);
// The same for a styled text: a one-line rich-text field that shows the
// text with its attributes and lets the user change them (pasted text keeps
// its styles too); the font fills in what a run leaves unset. Return or
// Enter ends the editing and runs the action, as leaving a changed field
// does; the text never takes a second line.
QTextEdit* NewTextField(QWidget* view, std::function<void(QTextEdit*)> action, const CSAttributedString& text,
                        const QFont* font, const QRect& frame);
// Replaces the document's text with the styled text: its runs' formats,
// the fonts given the size on the screen the text measures (WidgetFont)
// and unset font properties taken from `base`, and the text's paragraph
// alignment.
void SetTextDocumentFromAttributedString(QTextDocument* document, const CSAttributedString& text,
                                         const QFont& base = QFont());
// The nearest enclosing line edit of a widget (itself included), or null.
QLineEdit* TextFieldForTextView(QWidget* textView);

// Hides the window's last help button (a button box's button of the help
// role), for a window that offers no help on this occasion.
void HideHelpButton(QWidget* window);

// Keeps the window at the size its layout asks for, following the layout as
// parts show and hide: the window manager then offers no resize handle (the
// strip along the bottom edge), for a dialog nobody needs to resize.
void FixWindowSizeToLayout(QWidget* window);

// The box's state; a partly-checked box is checked first.
Qt::CheckState UnmixedCheckboxState(QCheckBox* box);

// When the control is a slider or a spin box and its window's focus is in a
// line edit inside the paired view, ends that edit by taking the focus away,
// so the edit's value does not overwrite the slider's.
void YankFocusForSliderPair(QWidget* control, QWidget* pairedView);

// The widget of the view's window's toolbars showing the action with this
// object name (searched from the last item), and the action; null when none.
QWidget* ToolbarControlForAction(QWidget* view, const QString& actionName, QAction** item = nullptr);

// Colour wells mark themselves active with this dynamic property.
constexpr const char* kActiveColorWellProperty = "activeColorWell";
// The view when it is an active colour well, else the first active one among
// its descendants, searched from the last child, depth first.
QWidget* ActiveColorWell(QWidget* view);

// Stops the view's mouse-move and hover tracking.
void RemoveTrackingAreas(QWidget* view);

// The text and a blank as a link to the URL: the system font (small or
// standard size), single underline, the link colour, a pointing hand,
// clipped lines and the alignment.
CSAttributedString LinkText(const QString& url, const QString& text, Qt::Alignment alignment, bool small);
// Resizes the text view's scroll area (itself when it is one) to the text's
// size, the width plus 4 rounded up, keeping its top edge; with centre the
// new frame is centred horizontally on the old one.
void AdjustScrollViewForLink(QWidget* textView, const CSAttributedString& text, bool centre);

// Row text colours: grey 4 and none in dark mode; otherwise white for both
// on a selected row, grey 4 and none on others. "None" is an invalid colour.
QColor GrayForTableRow(const QAbstractItemView* table, int row);
QColor BlackForTableRow(const QAbstractItemView* table, int row);

// The number 1-16 of the function key pressed, or 0; unless modifiers are
// allowed, shift, control, alt and meta must all be up.
int FunctionKeyForEvent(const QKeyEvent* event, bool allowModifiers);

constexpr int64_t kKeyNotFound = INT64_MAX;
// 0-9 for the digit keys (main row or keypad), 10-15 for the letters a-f,
// kKeyNotFound for any other key.
int64_t DecodeNumericKeyCode(const QKeyEvent* event);

// Whether Tab moves the focus through every control, not only text fields.
bool IsFullKeyboardAccessOn();

// The search text that a request to open files may carry from the desktop's
// own search. Desktops here pass files and links to open, never the text
// that found them, so there is none: the answer is always a null string.
QString AppleEventSearchString();

// Lets the event loop run for 0.1 seconds so pending drawing reaches the
// screen.
void ForceScreenUpdate();

// The event's position in the view, each co-ordinate rounded down.
QPointF MousePoint(const QMouseEvent* event, const QWidget* view);

// For an accepted dialog (result 1), the first chosen file or all of them.
QUrl OpenPanelUrl(const QFileDialog* dialog, int result);
QList<QUrl> OpenPanelUrls(const QFileDialog* dialog, int result);

// A Kolor with its name; the names have no place to show in the colour
// dialog, which keeps only the colours.
struct NamedKolor {
  Kolor kolor;
  const char* name;
};
// Puts the colours into the colour dialog's custom colours, in order, as
// many as it has places for (QColorDialog::customCount()); the dialog keeps
// them opaque.
void AddColorPanelList(const NamedKolor* entries, int count);

// The code of the user's first preferred language without a region part
// ("de" of "de-CH"), null when there is none (the C locale); `displayName`
// receives its name in the current locale.
QString PrimaryLanguage(QString* displayName = nullptr);
