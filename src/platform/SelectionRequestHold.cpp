/*
 * Pulls X11 clipboard selection requests out of Qt's event stream while the type they ask for is
 * still pending, and later either sends them back to the clipboard owner's window or answers them
 * as refused. install looks up the CLIPBOARD atom with one blocking round trip. watch asks for
 * each type's atom without waiting, and filter reads those answers only when a request arrives, so
 * a type becomes matchable lazily. Held requests are raw 32-byte copies in m_held, and release and
 * refuseHeld each empty that list before sending anything. From aboutToQuit on, filter lets every
 * request through.
 */
#include "platform/SelectionRequestHold.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A QPointer clears itself when the hold goes with the application, so current() then returns null
// and install would make a new hold.
QPointer<SelectionRequestHold> g_hold;

// A request in the form it came in and goes back out.
xcb_selection_request_event_t RequestOf(const std::array<char, 32>& event) {
  // The char array carries no alignment for the struct, so the request is copied out with memcpy
  // rather than read through a cast.
  xcb_selection_request_event_t request;
  std::memcpy(&request, event.data(), sizeof request);
  return request;
}

}  // namespace

// watched keeps watch from asking twice for one type; names maps the server's atom number back to
// the type string, and is filled only by readAtoms.
struct SelectionRequestHold::Atoms {
  xcb_connection_t* connection = nullptr;
  xcb_atom_t clipboard = XCB_ATOM_NONE;
  QSet<QString> watched;
  // Types asked for and not read back yet.
  std::vector<std::pair<QString, xcb_intern_atom_cookie_t>> asked;
  QHash<xcb_atom_t, QString> names;
};

class SelectionRequestHold::Filter final : public QAbstractNativeEventFilter {
 public:
  explicit Filter(SelectionRequestHold* hold) : m_hold(hold) {}
  // Returning true swallows the event, so Qt never sees a held request.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    return eventType == "xcb_generic_event_t" && m_hold->filter(message);
  }

 private:
  SelectionRequestHold* m_hold;
};

SelectionRequestHold* SelectionRequestHold::install() {
  if (g_hold) return g_hold;
  if (!qGuiApp || QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  auto* hold = new SelectionRequestHold;
  hold->m_atoms->connection = x11->connection();
  static const char kClipboard[] = "CLIPBOARD";
  // Every request is compared against this atom, so it is fetched at once. If the reply fails, the
  // hold is deleted and g_hold stays null, so a later install tries again.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      hold->m_atoms->connection, xcb_intern_atom(hold->m_atoms->connection, false, sizeof kClipboard - 1, kClipboard),
      nullptr);
  if (!reply) {
    delete hold;
    return nullptr;
  }
  hold->m_atoms->clipboard = reply->atom;
  std::free(reply);
  hold->setParent(qGuiApp);
  QCoreApplication::instance()->installNativeEventFilter(hold->m_filter.get());
  // The loop does not turn again to answer what is held.
  connect(qGuiApp, &QCoreApplication::aboutToQuit, hold, [hold] {
    hold->m_quitting = true;
    hold->refuseHeld();
  });
  g_hold = hold;
  return hold;
}

SelectionRequestHold* SelectionRequestHold::current() {
  return g_hold;
}

void SelectionRequestHold::releaseSoon() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // The lambda looks the hold up when it runs on the main thread, so nothing happens if the hold
  // is gone by then.
  QMetaObject::invokeMethod(
      app,
      [] {
        if (SelectionRequestHold* hold = current()) hold->release();
      },
      Qt::QueuedConnection);
}

SelectionRequestHold::SelectionRequestHold()
    : m_filter(std::make_unique<Filter>(this)), m_atoms(std::make_unique<Atoms>()) {}

// Goes with the application, after its connection to the server: the
// filter leaves the event dispatcher by itself.
SelectionRequestHold::~SelectionRequestHold() = default;

// With no test set, filter holds nothing.
void SelectionRequestHold::setPendingTest(PendingTest test) {
  m_pending = std::move(test);
}

void SelectionRequestHold::watch(const QString& type) {
  if (m_atoms->watched.contains(type)) return;
  m_atoms->watched.insert(type);
  const QByteArray name = type.toLatin1();
  m_atoms->asked.emplace_back(type,
                              xcb_intern_atom(m_atoms->connection, false, uint16_t(name.size()), name.constData()));
  // The flush sends the atom request now, so its reply is likely ready by the time readAtoms waits
  // for it.
  xcb_flush(m_atoms->connection);
}

// Waits for each unread reply once; a type whose reply fails stays unknown, and its requests go to
// Qt.
void SelectionRequestHold::readAtoms() {
  for (const auto& [type, cookie] : m_atoms->asked) {
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_atoms->connection, cookie, nullptr)) {
      m_atoms->names.insert(reply->atom, type);
      std::free(reply);
    }
  }
  m_atoms->asked.clear();
}

bool SelectionRequestHold::filter(void* message) {
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The 0x80 bit marks an event sent by a client, and masking it means a request that release sent
  // back is tested again, and held again if its type is still pending.
  if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST || m_quitting || !m_pending) return false;
  const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
  if (request->selection != m_atoms->clipboard) return false;
  readAtoms();
  const auto name = m_atoms->names.constFind(request->target);
  // TARGETS, MULTIPLE, unwatched types and types the test reports ready are left to Qt.
  if (name == m_atoms->names.constEnd() || !m_pending(*name)) return false;
  Event held{};
  std::memcpy(held.data(), request, sizeof *request);
  m_held.push_back(held);
  return true;
}

void SelectionRequestHold::release() {
  if (m_held.empty()) return;
  // Sent with no event mask, an event goes to the client that made the
  // window: Qt's own clipboard window here.
  for (const Event& event : std::exchange(m_held, {})) {
    xcb_selection_request_event_t request = RequestOf(event);
    request.response_type = XCB_SELECTION_REQUEST;
    Event resent{};
    std::memcpy(resent.data(), &request, sizeof request);
    // The request goes to its owner window, which is the window holding the clipboard.
    xcb_send_event(m_atoms->connection, false, request.owner, XCB_EVENT_MASK_NO_EVENT, resent.data());
  }
  xcb_flush(m_atoms->connection);
}

void SelectionRequestHold::refuseHeld() {
  if (m_held.empty()) return;
  // A notice without a property tells the requester there is no data.
  for (const Event& event : std::exchange(m_held, {})) {
    const xcb_selection_request_event_t request = RequestOf(event);
    // The notice copies time, requestor, selection and target from the request, so the requester
    // can match it.
    xcb_selection_notify_event_t notice{};
    notice.response_type = XCB_SELECTION_NOTIFY;
    notice.time = request.time;
    notice.requestor = request.requestor;
    notice.selection = request.selection;
    notice.target = request.target;
    notice.property = XCB_NONE;
    Event sent{};
    std::memcpy(sent.data(), &notice, sizeof notice);
    xcb_send_event(m_atoms->connection, false, request.requestor, XCB_EVENT_MASK_NO_EVENT, sent.data());
  }
  xcb_flush(m_atoms->connection);
}
