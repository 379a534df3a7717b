/*
 * Holds the process-wide presenter that alerts go to, falling back to a shared recording presenter
 * while none is installed. SetAlertPresenter swaps the pointer and returns the old one.
 * CSLoggingAlertPresenter uses this to install itself for its lifetime and to put its predecessor
 * back when it is destroyed, so nested logging presenters must end in reverse order. The recording
 * presenter guards its list and its scripted answers with one mutex.
 */
#include "support/CSAlertPresenter.h"

#include <atomic>

#include "support/CSCore.h"
#include "support/HeldNotices.h"

namespace {
// Atomic, so installing and reading can happen on different threads without a lock.
std::atomic<CSAlertPresenter*> g_presenter{nullptr};
}

CSAlertPresenter* SetAlertPresenter(CSAlertPresenter* presenter) {
  return g_presenter.exchange(presenter);
}

CSAlertPresenter* CurrentAlertPresenter() {
  CSAlertPresenter* presenter = g_presenter.load();
  return presenter ? presenter : &CSRecordingAlertPresenter::shared();
}

CSRecordingAlertPresenter& CSRecordingAlertPresenter::shared() {
  // A function-local static, built on first use; C++ makes that construction thread-safe.
  static CSRecordingAlertPresenter presenter;
  return presenter;
}

int CSRecordingAlertPresenter::giveAlertMessage(const QString& message, const QString& moreInfo,
                                                const QStringList& buttons, bool* suppress) {
  std::lock_guard lock(m_lock);
  // offeredSuppression records whether the caller passed a suppress pointer, and the scripted
  // answers are returned in place of a user's choice.
  m_alerts.push_back({message, moreInfo, buttons, suppress != nullptr, QString()});
  if (suppress) *suppress = m_suppressAnswer;
  return m_answer;
}

void CSRecordingAlertPresenter::giveNoticeAboutItem(const QString& message, const QString& moreInfo,
                                                    const QString& itemPath) {
  std::lock_guard lock(m_lock);
  m_alerts.push_back({message, moreInfo, QStringList(), false, itemPath});
}

std::vector<CSRecordingAlertPresenter::Alert> CSRecordingAlertPresenter::alerts() const {
  std::lock_guard lock(m_lock);
  // Returns a copy made while the lock is held.
  return m_alerts;
}

void CSRecordingAlertPresenter::clear() {
  std::lock_guard lock(m_lock);
  m_alerts.clear();
  m_answer = 0;
  m_suppressAnswer = false;
}

CSLoggingAlertPresenter::CSLoggingAlertPresenter() : m_previous(SetAlertPresenter(this)) {}

CSLoggingAlertPresenter::~CSLoggingAlertPresenter() {
  SetAlertPresenter(m_previous);
}

int CSLoggingAlertPresenter::giveAlertMessage(const QString& message, const QString& moreInfo,
                                              const QStringList& buttons, bool* suppress) {
  (void)buttons;
  if (suppress) *suppress = false;
  logAlert(message, moreInfo);
  // Always answers with the first button and never suppresses.
  return 0;
}

void CSLoggingAlertPresenter::giveNoticeAboutItem(const QString& message, const QString& moreInfo,
                                                  const QString& itemPath) {
  logAlert(message, moreInfo);
  HoldNoticeForNextStart(message, moreInfo, itemPath);
}

void CSLoggingAlertPresenter::logAlert(const QString& message, const QString& moreInfo) {
  LogString("%@ %@", message, moreInfo);
}
