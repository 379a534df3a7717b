#include "platform/OverrideCursors.h"

#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <vector>

namespace {

struct Entry {
  OverrideCursorId id;
  QCursor cursor;
};

// Bottom first. Qt's stack holds one entry of ours while this is not empty,
// changed to the top one here as entries come and go.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

OverrideCursorId g_lastId = 0;
bool g_shown = false;

bool OnGuiThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return qobject_cast<const QGuiApplication*>(application) && QThread::currentThread() == application->thread();
}

void ShowTop() {
  const std::vector<Entry>& entries = Entries();
  // Qt's entry may have gone behind our back (a direct restore): then it is
  // set again rather than changed, which would change nothing.
  const bool held = g_shown && QGuiApplication::overrideCursor();
  if (entries.empty()) {
    if (held) QGuiApplication::restoreOverrideCursor();
    g_shown = false;
  } else if (held) {
    QGuiApplication::changeOverrideCursor(entries.back().cursor);
  } else {
    QGuiApplication::setOverrideCursor(entries.back().cursor);
    g_shown = true;
  }
}

}  // namespace

OverrideCursorId PushOverrideCursor(const QCursor& cursor) {
  if (!OnGuiThread()) return 0;
  const OverrideCursorId id = ++g_lastId;
  Entries().push_back(Entry{id, cursor});
  ShowTop();
  return id;
}

void RemoveOverrideCursor(OverrideCursorId id) {
  if (id == 0 || !OnGuiThread()) return;
  std::vector<Entry>& entries = Entries();
  const auto at = std::find_if(entries.begin(), entries.end(), [id](const Entry& entry) { return entry.id == id; });
  if (at == entries.end()) return;
  const bool wasTop = at + 1 == entries.end();
  entries.erase(at);
  // An entry below the top changes nothing that shows.
  if (wasTop) ShowTop();
}

bool HasOverrideCursor() {
  return OnGuiThread() && !Entries().empty();
}
