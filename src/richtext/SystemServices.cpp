/*
 * Serves the engine's small system requests from Qt and the host: hiding the mouse cursor until it
 * next moves, the locale's decimal separator, the time and day, case-aware lookup of the host's
 * text replacements, and posting the tool notifications for a pane's window controller.
 * ObscureCursor and CursorRevealer share g_cursorRevealer. While a revealer is set, its blank
 * cursor is still pushed and a second ObscureCursor call pushes nothing, so at most one blank
 * entry of this file's making is live at a time.
 */
#include "richtext/SystemServices.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTime>

#include "platform/NotificationCenter.h"
#include "platform/OverrideCursors.h"
#include "richtext/CorvaneHost.h"
#include "support/DayNumbers.h"
#include "support/TextUtilities.h"

const QString kBoundsToolNotification = QStringLiteral("cvb.boundsTool");
const QString kMarksToolNotification = QStringLiteral("cvb.marksTool");

namespace {

// Lifts the blank cursor at the first mouse move, then goes. It takes away
// only its own entry: a busy cursor pushed after it stays.
class CursorRevealer;
// Set while a blank cursor waits to be lifted. QPointer turns null on its own once the revealer is
// deleted, and the filter also clears it by hand, so ObscureCursor can push a new blank before
// deleteLater has run.
QPointer<CursorRevealer> g_cursorRevealer;

class CursorRevealer : public QObject {
 public:
  explicit CursorRevealer(OverrideCursorId blank) : m_blank(blank) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Once the pointer has been cleared, any further move this filter sees before its deletion
    // does nothing, so the blank entry is removed only once.
    if (event->type() == QEvent::MouseMove && g_cursorRevealer == this) {
      RemoveOverrideCursor(m_blank);
      qApp->removeEventFilter(this);
      g_cursorRevealer = nullptr;  // the cursor can be hidden again at once
      deleteLater();
    }
    // The event is never swallowed, so the move still reaches its target.
    return QObject::eventFilter(watched, event);
  }

 private:
  OverrideCursorId m_blank;
};

// A unit counts as a capital when lowercasing changes it: 'A' does, while 'a', digits and
// punctuation do not.
bool IsCapital(char16_t c) { return LowerCaseChar(c) != c; }

}  // namespace

void ObscureCursor() {
  // Without a GUI application there is no cursor to hide. While a revealer is pending, the blank
  // is already pushed.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || g_cursorRevealer) return;
  const OverrideCursorId blank = PushOverrideCursor(QCursor(Qt::BlankCursor));
  if (!blank) return;  // not the window's thread
  g_cursorRevealer = new CursorRevealer(blank);
  qApp->installEventFilter(g_cursorRevealer);
}

char16_t DecimalSeparator() {
  // The lambda runs once, on the first call. Later locale changes are not seen.
  static const char16_t separator = [] {
    const QString text = QLocale().decimalPoint();
    return text.isEmpty() ? char16_t(u'.') : char16_t(text.at(0).unicode());
  }();
  return separator;
}

// For 13:30:05 local time, 48605000 ms gives 48605.
uint32_t CurrentTime() { return uint32_t(QTime::currentTime().msecsSinceStartOfDay() / 1000); }

void SetDayAndTime(DayAndTime* record) {
  if (!record) return;
  record->day = uint32_t(DayIndexForToday());
  record->time = CurrentTime();
}

// Only the first key of the host's dictionary that matches (in the dictionary's order) is used.
QString ExpandSystemShorthand(const char16_t* chars, uint32_t length) {
  if (!chars || length == 0) return {};
  const std::optional<ShorthandDictionary> dictionary = CurrentCorvaneHost().userReplacements();
  if (!dictionary) return {};
  for (const auto& [key, replacement] : *dictionary) {
    if (uint32_t(key.size()) != length) continue;
    bool equal = true;
    for (uint32_t i = 0; i < length && equal; ++i)
      equal = LowerCaseChar(key.at(i).unicode()) == LowerCaseChar(chars[i]);
    if (!equal) continue;

    bool keyHasCapital = false;
    for (const QChar c : key) keyHasCapital = keyHasCapital || IsCapital(c.unicode());
    // Capitals in the key mean the user spelled the replacement's case out, so the typed word's
    // case is not applied. An empty replacement has no first unit to change.
    if (keyHasCapital || replacement.isEmpty()) return replacement;
    // Example with key "teh" and replacement "the": "TEH" gives "THE", "Teh" gives "The", and
    // "tEh" gives "the". A single typed "A" fails the length test below but passes the first-unit
    // test, so only the replacement's first unit is raised.
    uint32_t capitals = 0;
    for (uint32_t i = 0; i < length; ++i) capitals += IsCapital(chars[i]) ? 1 : 0;
    QString result = replacement;
    if (capitals == length && length > 1) {
      for (QChar& c : result) c = QChar(UpperCaseChar(c.unicode()));
    } else if (capitals == 1 && IsCapital(chars[0])) {
      result[0] = QChar(UpperCaseChar(result.at(0).unicode()));
    }
    return result;
  }
  return {};
}

QObject* NotificationObject(CorvaneDoc* doc) { return CurrentCorvaneHost().notificationObject(doc); }

void UpdateTableBoundsTool(Pane* pane) {
  NotificationCenter::defaultCenter().post(kBoundsToolNotification,
                                           CurrentCorvaneHost().windowControllerForPane(pane));
}

void UpdateShowMarksTool(Pane* pane) {
  NotificationCenter::defaultCenter().post(kMarksToolNotification,
                                           CurrentCorvaneHost().windowControllerForPane(pane));
}

QString FilePathForDoc(CorvaneDoc*) { return {}; }

uint32_t MapPropertyDomain(CorvaneDoc*, uint32_t) { return 0; }
