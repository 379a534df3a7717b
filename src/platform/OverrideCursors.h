#pragma once
// The program's override cursors, one stack for every owner: the blank
// cursor of typing, the busy cursor of a long command, the arrow over an
// alert. Qt's own stack only lets its top go, so one owner's pop could take
// another's cursor; here each owner takes away its own entry wherever it
// stands, and the top entry left is the one shown. Every override cursor of
// the program goes through here. Main thread only: elsewhere, and without a
// QGuiApplication, nothing is pushed.

#include <QCursor>
#include <cstdint>

// An entry of the stack; 0 is none.
using OverrideCursorId = uint64_t;

// Puts `cursor` on top and shows it over every window.
OverrideCursorId PushOverrideCursor(const QCursor& cursor);
// Takes the entry away, wherever it stands: the top entry left is shown,
// or, with none left, each window's own cursor. An entry already gone, or
// 0, is ignored.
void RemoveOverrideCursor(OverrideCursorId id);
// Whether any entry is on the stack.
bool HasOverrideCursor();

// Holds an entry for as long as it lives.
class OverrideCursorScope {
 public:
  explicit OverrideCursorScope(const QCursor& cursor) : m_id(PushOverrideCursor(cursor)) {}
  ~OverrideCursorScope() { RemoveOverrideCursor(m_id); }
  OverrideCursorScope(const OverrideCursorScope&) = delete;
  OverrideCursorScope& operator=(const OverrideCursorScope&) = delete;

 private:
  OverrideCursorId m_id;
};

// The busy cursor, from before a command's long work to its end, however
// the command ends (an early return, a failure, an exception): the window
// answers nothing meanwhile, and this shows the user it is working.
class BusyCursor : public OverrideCursorScope {
 public:
  BusyCursor() : OverrideCursorScope(QCursor(Qt::WaitCursor)) {}
};
