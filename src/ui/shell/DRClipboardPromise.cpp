#include "ui/shell/DRClipboardPromise.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "model/PoolPaints.h"
#include "platform/SelectionRequestHold.h"
#include "support/CSCore.h"

struct DRClipboardPromise::Promised {
  enum class State { waiting, making, made, givenUp };

  QString type;
  qint64 sourceBytes = 0;
  MadeOn madeOn = MadeOn::pool;
  // Where it stands among the types set: before the set type at this index.
  qsizetype place = 0;

  std::mutex mutex;
  std::condition_variable changed;
  State state = State::waiting;
  Maker maker;
  std::function<void()> stop;
  QByteArray data;
  // Whether other programs' requests may be held until it is made.
  bool holdsRequests = false;

  // Takes the making on for this thread unless another has it or it is done.
  bool claim() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (state != State::waiting) return false;
    state = State::making;
    return true;
  }
  // Runs the maker claimed; what it took from the copy goes with it.
  void make() {
    Maker taken;
    bool held = false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      taken = std::move(maker);
      maker = nullptr;
      held = holdsRequests;
    }
    QByteArray made;
    try {
      if (taken) made = taken();
    } catch (const std::exception& exception) {
      made.clear();
      LogException(exception, QStringLiteral("Copy failed"));
    } catch (...) {
      made.clear();
      LogException(QStringLiteral("an unknown exception"), QStringLiteral("Copy failed"));
    }
    taken = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      // Given up while it was made: it answers nothing.
      if (state != State::givenUp) {
        data = std::move(made);
        state = State::made;
      }
      changed.notify_all();
    }
    if (held) SelectionRequestHold::releaseSoon();
  }
  // The data, made here when nobody has begun it, else once it is made.
  QByteArray await() {
    if (claim()) make();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return state == State::made || state == State::givenUp; });
    return data;
  }
  // Gives it up unless it is being made or made.
  bool giveUp() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (state != State::waiting) return state == State::givenUp;
    state = State::givenUp;
    maker = nullptr;
    changed.notify_all();
    return true;
  }
  // Gives it up even while it is being made; not once it is made. Work
  // begun for it is told to stop.
  void abandon() {
    std::function<void()> stopping;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (state == State::made || state == State::givenUp) return;
      state = State::givenUp;
      maker = nullptr;
      stopping = std::move(stop);
      stop = nullptr;
      changed.notify_all();
    }
    if (stopping) stopping();
  }
  bool settled() {
    const std::lock_guard<std::mutex> lock(mutex);
    return state == State::made || state == State::givenUp;
  }
  bool givenUp() {
    const std::lock_guard<std::mutex> lock(mutex);
    return state == State::givenUp;
  }
};

namespace {

// The system clipboard's data while this program owns it and it is a
// promise. Main thread only.
QPointer<const DRClipboardPromise> g_onClipboard;

}  // namespace

SelectionRequestHold* DRClipboardPromise::requestHold() {
  if (SelectionRequestHold* hold = SelectionRequestHold::current()) return hold;
  SelectionRequestHold* hold = SelectionRequestHold::install();
  if (!hold) return nullptr;
  // A request waits for what the pool is making for the clipboard's data;
  // one made by the thread that asks is made then.
  hold->setPendingTest([](const QString& type) {
    const DRClipboardPromise* data = g_onClipboard;
    if (!data || data->m_quitting) return false;
    for (const std::shared_ptr<Promised>& promised : data->m_promised) {
      if (promised->type == type) return promised->madeOn == MadeOn::pool && !promised->settled();
    }
    return false;
  });
  // Which data that is, asked of the server once when it changes rather than
  // at each request; first now, since a copy may have taken the clipboard
  // before it promised anything.
  QClipboard* clipboard = QGuiApplication::clipboard();
  connect(clipboard, &QClipboard::changed, hold, [clipboard](QClipboard::Mode mode) {
    if (mode == QClipboard::Clipboard)
      g_onClipboard = qobject_cast<const DRClipboardPromise*>(clipboard->mimeData(mode));
  });
  if (clipboard->ownsClipboard())
    g_onClipboard = qobject_cast<const DRClipboardPromise*>(clipboard->mimeData(QClipboard::Clipboard));
  return hold;
}

DRClipboardPromise::DRClipboardPromise() {
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &DRClipboardPromise::applicationWillQuit);
}

// Pool threads still making a type hold their own share of it. Requests
// held for this data are answered from what replaces it.
DRClipboardPromise::~DRClipboardPromise() {
  for (const std::shared_ptr<Promised>& promised : m_promised) promised->giveUp();
  for (const std::function<void()>& action : m_whenLetGo) action();
  if (m_holdsRequests) SelectionRequestHold::releaseSoon();
}

void DRClipboardPromise::promise(const QString& type, Maker maker, qint64 sourceBytes, MadeOn madeOn,
                                 std::function<void()> stop) {
  auto promised = std::make_shared<Promised>();
  promised->type = type;
  promised->sourceBytes = sourceBytes;
  promised->madeOn = madeOn;
  promised->place = QMimeData::formats().size();
  promised->maker = std::move(maker);
  promised->stop = std::move(stop);
  m_promised.push_back(promised);
  if (madeOn != MadeOn::pool) return;
  if (SelectionRequestHold* hold = requestHold()) {
    hold->watch(type);
    promised->holdsRequests = true;
    m_holdsRequests = true;
  }
  // A pool that is busy queues it; whoever asks first makes it.
  StartOnPool([promised] {
    if (promised->claim()) promised->make();
  });
}

void DRClipboardPromise::expect(const QStringList& types) {
  m_expected = types;
}

void DRClipboardPromise::settleExpected() {
  m_expected.clear();
}

void DRClipboardPromise::whenLetGo(std::function<void()> action) {
  m_whenLetGo.push_back(std::move(action));
}

bool DRClipboardPromise::isMade(const QString& type) const {
  for (const std::shared_ptr<Promised>& promised : m_promised) {
    if (promised->type == type) return promised->settled();
  }
  return false;
}

void DRClipboardPromise::applicationWillQuit() {
  m_quitting = true;
  for (const std::shared_ptr<Promised>& promised : m_promised) {
    if (promised->sourceBytes > kClipboardRequestBytes) promised->abandon();
  }
  // The loop will not turn again to answer a request held for this data.
  if (m_holdsRequests) {
    if (SelectionRequestHold* hold = SelectionRequestHold::current()) hold->refuseHeld();
  }
}

DRClipboardPromise::Promised* DRClipboardPromise::promised(const QString& type) const {
  for (const std::shared_ptr<Promised>& promised : m_promised) {
    if (promised->type == type) return promised->givenUp() ? nullptr : promised.get();
  }
  return nullptr;
}

QStringList DRClipboardPromise::formats() const {
  const QStringList set = QMimeData::formats();
  if (!m_expected.isEmpty()) {
    // The types listed ahead, then any other set or promised meanwhile.
    QStringList all = m_expected;
    for (const QString& type : set) {
      if (!all.contains(type)) all.append(type);
    }
    for (const std::shared_ptr<Promised>& promised : m_promised) {
      if (!promised->givenUp() && !all.contains(promised->type)) all.append(promised->type);
    }
    return all;
  }
  QStringList all;
  all.reserve(set.size() + qsizetype(m_promised.size()));
  size_t next = 0;
  for (qsizetype i = 0; i <= set.size(); ++i) {
    for (; next < m_promised.size() && m_promised[next]->place <= i; ++next) {
      if (!m_promised[next]->givenUp()) all.append(m_promised[next]->type);
    }
    if (i < set.size()) all.append(set[i]);
  }
  return all;
}

bool DRClipboardPromise::hasFormat(const QString& type) const {
  return promised(type) || QMimeData::hasFormat(type) || m_expected.contains(type);
}

QVariant DRClipboardPromise::retrieveData(const QString& type, QMetaType preferred) const {
  Promised* entry = promised(type);
  if (!entry) return QMimeData::retrieveData(type, preferred);
  const QByteArray data = entry->await();
  if (data.isEmpty()) return QVariant();
  return data;
}
