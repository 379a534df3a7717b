#pragma once
// Sets the global thread pool's thread count for as long as it lives, and
// gives back the count it found, whichever way the test leaves the scope.

#include <QThreadPool>

class GlobalPoolThreads {
 public:
  explicit GlobalPoolThreads(int threads) : m_previous(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
  }
  ~GlobalPoolThreads() { QThreadPool::globalInstance()->setMaxThreadCount(m_previous); }
  GlobalPoolThreads(const GlobalPoolThreads&) = delete;
  GlobalPoolThreads& operator=(const GlobalPoolThreads&) = delete;

 private:
  int m_previous;
};
