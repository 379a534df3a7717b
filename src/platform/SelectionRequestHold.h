#pragma once
// Holds back another program's requests for the clipboard's data while the
// type asked for is still being made elsewhere, so that the window that owns
// the clipboard keeps answering meanwhile. Qt answers such a request at once
// on the main thread and waits there for the data; on an X server a request
// is an event, so one not ready yet is kept out of Qt's way and sent back to
// the clipboard's own window once its type is ready, when Qt answers it
// without waiting. Nothing is held on other platforms, nor for requests made
// inside this program; only requests for the clipboard (not the primary
// selection) naming a watched type are held: the list of types, MULTIPLE
// and the rest go to Qt as before. From the application's aboutToQuit on
// nothing is held, and what is held then is refused, since the loop will
// not turn again to answer it.
//
// Main thread only, but for releaseSoon.

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class SelectionRequestHold : public QObject {
  Q_OBJECT

 public:
  // Whether a request for the type (a MIME type, as the X server names it)
  // should wait: the clipboard's data is making it and has not finished.
  using PendingTest = std::function<bool(const QString& type)>;

  // The hold of this application, made on first call on the X11 platform;
  // null on the others or without an application.
  static SelectionRequestHold* install();
  // The hold made by install, or null.
  static SelectionRequestHold* current();
  // From any thread: release() on the main thread once its loop turns.
  static void releaseSoon();

  ~SelectionRequestHold() override;

  void setPendingTest(PendingTest test);
  // Makes the type known to the filter, which sees only the server's number
  // for it: asked for here without waiting, the answer read when needed.
  void watch(const QString& type);
  // Hands every held request back to the clipboard's window, which answers
  // it when the loop turns; one whose type is still pending then is held
  // again.
  void release();
  // Answers every held request as refused (the requester may ask again),
  // for when the loop will not turn again to answer it.
  void refuseHeld();
  qsizetype heldCount() const { return qsizetype(m_held.size()); }

 private:
  SelectionRequestHold();
  class Filter;
  // A request as it came: an X event is 32 bytes.
  using Event = std::array<char, 32>;

  bool filter(void* event);
  void readAtoms();

  std::unique_ptr<Filter> m_filter;
  PendingTest m_pending;
  std::vector<Event> m_held;
  bool m_quitting = false;
  struct Atoms;
  std::unique_ptr<Atoms> m_atoms;
};
