#pragma once
// A desktop bus for tests, registered while it lives: it records the
// file manager requests and answers them (later, as the real bus does) as
// told, hands out sleep locks made of pipes so a test can see when one is
// released, and announces sleep and wake when the test says so.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <vector>

#include "platform/DesktopBus.h"

class FakeDesktopBus : public DesktopBus {
 public:
  FakeDesktopBus() { SetDesktopBus(this); }
  ~FakeDesktopBus() override {
    SetDesktopBus(nullptr);
    for (const Lock& lock : locks) close(lock.readEnd);
  }

  // ---- The file manager ----
  bool hasSessionBus = true;
  bool fileManagerAnswers = true;
  QList<QStringList> shownItems;  // the URIs of each request, in order

  bool showItems(const QStringList& uris, QObject* context, std::function<void(bool)> done) override {
    if (!hasSessionBus) return false;
    shownItems.append(uris);
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, hasContext = context != nullptr, done, shown = fileManagerAnswers] {
          if ((!hasContext || guard) && done) done(shown);
        },
        Qt::QueuedConnection);
    return true;
  }

  // ---- Sleep ----
  bool hasLogind = true;
  struct Lock {
    int readEnd;
    QString who, why;
  };
  std::vector<Lock> locks;  // every lock handed out, in order

  bool watchSleep(QObject* context, std::function<void(bool)> handler) override {
    if (!hasLogind || !context) return false;
    m_sleepContext = context;
    m_sleepHandler = std::move(handler);
    return true;
  }
  int inhibitSleep(const QString& who, const QString& why) override {
    if (!hasLogind) return -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    locks.push_back({ends[0], who, why});
    return ends[1];
  }
  // PrepareForSleep(sleeping), as logind sends it to everyone watching.
  void announceSleep(bool sleeping) {
    if (m_sleepContext && m_sleepHandler) m_sleepHandler(sleeping);
  }
  // Whether the holder has closed lock `index` (false for no such lock).
  bool released(size_t index) const {
    if (index >= locks.size()) return false;
    pollfd entry{locks[index].readEnd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP);
  }
  int heldCount() const {
    int held = 0;
    for (size_t i = 0; i < locks.size(); ++i) held += released(i) ? 0 : 1;
    return held;
  }

 private:
  QPointer<QObject> m_sleepContext;
  std::function<void(bool)> m_sleepHandler;
};
