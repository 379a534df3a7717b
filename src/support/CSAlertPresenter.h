#pragma once
// What shows an alert. The support library only knows this interface; the
// application installs a window-based presenter at start-up. Until then, and
// in tests, a recording presenter answers every alert with its first button.

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

class CSAlertPresenter {
 public:
  virtual ~CSAlertPresenter() = default;
  // Shows the alert and returns the index of the button pressed (0 first).
  // `buttons` empty means a single default button. With `suppress` set the
  // alert offers a box for not showing the message again and stores its state.
  virtual int giveAlertMessage(const QString& message, const QString& moreInfo, const QStringList& buttons,
                               bool* suppress) = 0;
  // Shows an alert with the default button that only tells of something
  // the user need not act on (an old backup left behind), which can come
  // at a moment the user did not choose. The base shows it as any other
  // alert; the application's presenter lets a quit asked for meanwhile go on.
  virtual void giveNotice(const QString& message, const QString& moreInfo) {
    giveAlertMessage(message, moreInfo, QStringList(), nullptr);
  }
  // A notice about the item at `itemPath`, which still stands there. A
  // presenter that cannot show it now (the application is quitting) holds
  // it for the next start; the base shows it as giveNotice does.
  virtual void giveNoticeAboutItem(const QString& message, const QString& moreInfo, const QString& itemPath) {
    (void)itemPath;
    giveNotice(message, moreInfo);
  }
};

// Installs `presenter` (not owned; null restores the recording presenter) and
// returns the one it replaces.
CSAlertPresenter* SetAlertPresenter(CSAlertPresenter* presenter);
CSAlertPresenter* CurrentAlertPresenter();

// Remembers each alert and answers with a scripted button (0 by default).
class CSRecordingAlertPresenter : public CSAlertPresenter {
 public:
  struct Alert {
    QString message;
    QString moreInfo;
    QStringList buttons;
    bool offeredSuppression = false;
    QString itemPath;  // the item a notice is about
  };

  int giveAlertMessage(const QString& message, const QString& moreInfo, const QStringList& buttons,
                       bool* suppress) override;
  void giveNoticeAboutItem(const QString& message, const QString& moreInfo, const QString& itemPath) override;

  std::vector<Alert> alerts() const;
  void clear();
  void setAnswer(int button) { m_answer = button; }
  void setSuppressAnswer(bool value) { m_suppressAnswer = value; }

  static CSRecordingAlertPresenter& shared();

 private:
  mutable std::mutex m_lock;
  std::vector<Alert> m_alerts;
  int m_answer = 0;
  bool m_suppressAnswer = false;
};

// Writes each alert to the log in place of showing it, answering with its
// first button, for as long as it lives: for the moments when no alert may
// hold the application up (its quit).
class CSLoggingAlertPresenter : public CSAlertPresenter {
 public:
  CSLoggingAlertPresenter();
  ~CSLoggingAlertPresenter() override;
  CSLoggingAlertPresenter(const CSLoggingAlertPresenter&) = delete;
  CSLoggingAlertPresenter& operator=(const CSLoggingAlertPresenter&) = delete;

  int giveAlertMessage(const QString& message, const QString& moreInfo, const QStringList& buttons,
                       bool* suppress) override;
  // Logged, and held for the next start.
  void giveNoticeAboutItem(const QString& message, const QString& moreInfo, const QString& itemPath) override;

  // Writes an alert's text to the log as this presenter does.
  static void logAlert(const QString& message, const QString& moreInfo);

 private:
  CSAlertPresenter* m_previous;
};
