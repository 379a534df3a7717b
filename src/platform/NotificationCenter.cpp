/*
 * Keeps observers in a mutex-guarded list and delivers each notification synchronously, on the
 * posting thread, to every observer whose name and object match. An empty name or a null object
 * matches anything. NotificationQueue gathers notifications, optionally coalesced, and hands them
 * to the default center in one flush on the application's thread once its event loop turns.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: objects that outlive main (statics, the application's
  // last windows) still remove their observers from it as they go.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

// Each registration gets a new token, even for the same owner, name and object, so duplicates are
// each called.
NotificationCenter::Token NotificationCenter::addObserver(const void* owner, const QString& name,
                                                          const void* object, Callback callback) {
  QMutexLocker lock(&m_lock);
  auto observer = std::make_shared<Observer>();
  observer->token = m_nextToken++;
  observer->owner = owner;
  observer->name = name;
  observer->object = object;
  observer->callback = std::move(callback);
  m_observers.push_back(observer);
  return observer->token;
}

void NotificationCenter::removeObserver(Token token) {
  QMutexLocker lock(&m_lock);
  // Clearing alive makes a post that already copied this observer skip it.
  std::erase_if(m_observers, [&](const std::shared_ptr<Observer>& o) {
    if (o->token != token) return false;
    o->alive = false;
    return true;
  });
}

void NotificationCenter::removeObserver(const void* owner) {
  QMutexLocker lock(&m_lock);
  std::erase_if(m_observers, [&](const std::shared_ptr<Observer>& o) {
    if (o->owner != owner) return false;
    o->alive = false;
    return true;
  });
}

void NotificationCenter::removeObserver(const void* owner, const QString& name, const void* object) {
  QMutexLocker lock(&m_lock);
  // The owner must match exactly, while an empty name or a null object widens the match; for
  // example, (owner, "", nullptr) removes all of that owner's observers.
  std::erase_if(m_observers, [&](const std::shared_ptr<Observer>& o) {
    if (o->owner != owner || (!name.isEmpty() && o->name != name) ||
        (object != nullptr && o->object != object))
      return false;
    o->alive = false;
    return true;
  });
}

void NotificationCenter::post(const CSNotification& notification) {
  std::vector<std::shared_ptr<Observer>> matching;
  {
    QMutexLocker lock(&m_lock);
    for (const auto& o : m_observers) {
      if (!o->name.isEmpty() && o->name != notification.name) continue;
      if (o->object != nullptr && o->object != notification.object) continue;
      matching.push_back(o);
    }
  }
  // Called without the lock, so observers may add or remove observers; one
  // removed by an earlier callback of this post is skipped.
  for (const auto& o : matching) {
    if (o->alive) o->callback(notification);
  }
}

void NotificationCenter::post(const QString& name, void* object, const QVariantMap& userInfo) {
  post(CSNotification{name, object, userInfo});
}

NotificationQueue::NotificationQueue() {
  // Queued calls and timers for this object then run on the application's thread.
  if (QCoreApplication::instance()) moveToThread(QCoreApplication::instance()->thread());
}

NotificationQueue& NotificationQueue::defaultQueue() {
  static NotificationQueue* queue = new NotificationQueue;  // lives for the whole run
  return *queue;
}

void NotificationQueue::enqueue(const CSNotification& notification, bool coalesce) {
  {
    QMutexLocker lock(&m_lock);
    if (coalesce) {
      for (const CSNotification& waiting : m_pending) {
        // Only the new notification is dropped: the waiting one keeps its userInfo.
        if (waiting.name == notification.name && waiting.object == notification.object) return;
      }
    }
    m_pending.push_back(notification);
  }
  scheduleFlush();
}

void NotificationQueue::dequeueMatching(const QString& name, const void* object) {
  QMutexLocker lock(&m_lock);
  std::erase_if(m_pending, [&](const CSNotification& n) {
    // A null object matches any pending object, but the name must always be equal.
    return n.name == name && (object == nullptr || n.object == object);
  });
}

int NotificationQueue::pendingCount() {
  QMutexLocker lock(&m_lock);
  return int(m_pending.size());
}

void NotificationQueue::scheduleFlush() {
  {
    QMutexLocker lock(&m_lock);
    // One flush serves every enqueue made before it swaps the list out.
    if (m_scheduled) return;
    m_scheduled = true;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    // With no application, the notification is delivered inside enqueue itself.
    flush();  // no event loop to wait for
    return;
  }
  // A zero timer fires once the loop has handled the events already waiting.
  QMetaObject::invokeMethod(this, [this] { QTimer::singleShot(0, this, [this] { flush(); }); },
                            Qt::QueuedConnection);
}

void NotificationQueue::flush() {
  std::vector<CSNotification> due;
  {
    QMutexLocker lock(&m_lock);
    // Anything enqueued while these are posted lands in the emptied list and schedules a new
    // flush, since m_scheduled is already false.
    due.swap(m_pending);
    m_scheduled = false;
  }
  for (const CSNotification& n : due) NotificationCenter::defaultCenter().post(n);
}
