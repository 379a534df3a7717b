// The application-wide commands: the next window over tab groups and
// panels, mail to the maker through the desktop (escaping, refusal, the
// length the desktop can take), and the log on the clipboard.

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>

#include "QStringPrinter.h"
#include "ShellTestSupport.h"
#include "support/CSAlertPresenter.h"
#include "support/CSLogger.h"
#include "ui/FakeWorkspace.h"
#include "ui/shell/CSActionHandler.h"
#include "ui/shell/CSEndpoints.h"
#include "ui/shell/DRAutosaveRestorer.h"

namespace {

// The fields of a mail link, each decoded on its own: what a mail program
// reads from it.
QMap<QString, QString> MailFields(const QUrl& url) {
  QMap<QString, QString> fields;
  // The link is split in its encoded form and each value decoded only afterwards, so a '&', '=' or
  // '?' escaped inside a value stays in that value; for example "mailto:a?subject=x%26y&body=z"
  // gives subject "x&y" and body "z". With no '?', the map comes back empty.
  const QString encoded = QString::fromLatin1(url.toEncoded());
  const qsizetype query = encoded.indexOf(u'?');
  if (query < 0) return fields;
  for (const QString& part : encoded.mid(query + 1).split(u'&')) {
    const qsizetype equals = part.indexOf(u'=');
    // Splitting stops at the first '='. A part with no '=' keeps its whole text as both key and
    // value, because left(-1) and mid(0) both return the whole string. A repeated key keeps its
    // last value.
    fields.insert(part.left(equals), QUrl::fromPercentEncoding(part.mid(equals + 1).toLatin1()));
  }
  return fields;
}

class ActionHandlerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The log file moves into this test's home.
    CSLogger::sharedInstance()->shutDown();
    m_env.set("XDG_STATE_HOME", home() + QStringLiteral("/state"));
    // The recorder is shared by every test, so it is cleared here so that each test can compare
    // alert counts exactly.
    CSRecordingAlertPresenter::shared().clear();
  }
  void TearDown() override {
    CSLogger::sharedInstance()->shutDown();
    // Deleting null is a no-op when the test never called showPanel.
    delete m_panel;
    ShellTest::TearDown();
  }

  // This is the process-wide instance, so anything installed on it, such as the contact action,
  // stays in place for later tests.
  CSActionHandler& handler = CSActionHandler::sharedInstance();
  // The tests read the links the handler asked the desktop to open from openedUrls, and set answer
  // to false to make the desktop refuse them.
  FakeWorkspace workspace;

  // Each call brings the new window to the front, so opening a, b, c in turn leaves the order c,
  // b, a.
  CSDocumentWC* openWindow(const QString& name) {
    QWidget* window = RecordingDelegate::makeWindow(std::make_unique<TestDocument>(file(name)), name, QString());
    MakeKeyAndOrderFront(window);
    return CSDocumentWC::controllerOf(window);
  }
  // A Qt::Tool window is treated as a panel, which front() skips and the window cycling must not
  // land on; TearDown deletes it.
  void showPanel() {
    m_panel = new QWidget(nullptr, Qt::Tool);
    m_panel->resize(100, 100);
    MakeKeyAndOrderFront(m_panel);
  }
  // Returns the first non-panel window in stacking order, or null when only panels are open.
  static QWindow* front() {
    for (QWindow* window : WindowOrder::shared().orderedWindows()) {
      if (!IsPanelWindow(window)) return window;
    }
    return nullptr;
  }
  static void log(const QString& message) { CSLogger::sharedInstance()->logString(message); }
  static QStringList alertMessages() {
    QStringList list;
    // Only the message text is kept, in the order the alerts were presented.
    for (const auto& alert : CSRecordingAlertPresenter::shared().alerts()) list << alert.message;
    return list;
  }

 private:
  ScopedEnvironment m_env;
  QWidget* m_panel = nullptr;
};

TEST_F(ActionHandlerTest, IsOneOfTheApplicationsCommandTargets) {
  const auto& targets = ApplicationActionTargets();
  // The handler must be among the application's command targets, and it must answer each of the
  // listed selectors.
  EXPECT_NE(std::find(targets.begin(), targets.end(), &handler), targets.end());
  for (const char* selector : {"nextWindow:", "contactTindleWick:", "emailLogs:", "copyLogs:", "showAbout:"}) {
    EXPECT_TRUE(handler.respondsToSelector(QString::fromLatin1(selector))) << selector;
  }
}

TEST_F(ActionHandlerTest, NextWindowWithOneWindowAndAPanelDoesNothing) {
  RecordingDelegate delegate;
  CSDocumentWC* only = openWindow(QStringLiteral("a.txt"));
  showPanel();
  const QList<QWindow*> before = WindowOrder::shared().orderedWindows();
  // Both the window and the panel must be in the order; otherwise "unchanged" below would prove
  // nothing.
  ASSERT_EQ(before.size(), 2);
  // With one document window there is nothing to switch to, and the panel does not count as a
  // window.
  handler.nextWindow(nullptr);
  EXPECT_EQ(WindowOrder::shared().orderedWindows(), before);
  EXPECT_EQ(front(), only->windowHandle());
}

TEST_F(ActionHandlerTest, NextWindowCountsATabGroupOnce) {
  RecordingDelegate delegate;
  CSDocumentWC* tab1 = openWindow(QStringLiteral("t1.txt"));
  CSDocumentWC* tab2 = openWindow(QStringLiteral("t2.txt"));
  // tab2 joins tab1's group and is then selected, so tab1 stays hidden behind it in the group.
  WindowOrder::shared().addTabbedWindow(tab1->windowHandle(), tab2->windowHandle(), WindowOrder::Ordering::Above);
  WindowOrder::shared().selectTab(tab2->windowHandle());
  CSDocumentWC* other = openWindow(QStringLiteral("other.txt"));
  showPanel();
  // Spin lets the window system settle before the order is read.
  Spin();
  ASSERT_EQ(front(), other->windowHandle());
  // Back and forth between the other window and the group's shown tab,
  // never onto the hidden tab and never onto the panel.
  for (QWindow* expected : {tab2->windowHandle(), other->windowHandle(), tab2->windowHandle(), other->windowHandle()}) {
    handler.nextWindow(nullptr);
    Spin();
    EXPECT_EQ(front(), expected);
    // Cycling must not change which tab the group shows.
    EXPECT_EQ(WindowOrder::shared().tabGroup(tab1->windowHandle())->selectedWindow(), tab2->windowHandle());
  }
}

TEST_F(ActionHandlerTest, NextWindowCyclesThroughSeparateWindows) {
  CSDocumentWC* a = openWindow(QStringLiteral("a.txt"));
  CSDocumentWC* b = openWindow(QStringLiteral("b.txt"));
  CSDocumentWC* c = openWindow(QStringLiteral("c.txt"));
  // Order c, b, a: the back-most comes forward each time.
  for (CSDocumentWC* expected : {a, b, c, a}) {
    // Trace: c,b,a brings a forward (a,c,b), then b (b,a,c), then c (c,b,a), then a again.
    handler.nextWindow(nullptr);
    EXPECT_EQ(front(), expected->windowHandle());
  }
}

TEST_F(ActionHandlerTest, ContactFromTheRecoveryDialogIsAProblemReport) {
  // Other tests put their own action on the dialog; this is the handler's.
  handler.installContactAction();
  DRAutosaveRestorer dialog({QVariantMap{{QStringLiteral("name"), QStringLiteral("1.TWdraw")},
                                         {QStringLiteral("path"), QStringLiteral("untitled")}}});
  ASSERT_TRUE(dialog.contactButton());
  EXPECT_FALSE(dialog.contactButton()->isHidden());
  // The click from the dialog produces the first link, a problem report. The direct call below
  // produces the second, an ordinary question.
  dialog.contactButton()->click();
  handler.contactTindleWick(nullptr);

  ASSERT_EQ(workspace.openedUrls.size(), 2);
  const QUrl link = workspace.openedUrls[0];
  EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
  // In a mailto link the path is the recipient address.
  EXPECT_EQ(link.path(), SupportAddress());
  const auto fields = MailFields(link);
  EXPECT_TRUE(fields.value(QStringLiteral("subject")).startsWith(QStringLiteral("Problem report (")))
      << fields.value(QStringLiteral("subject")).toStdString();
  EXPECT_TRUE(fields.value(QStringLiteral("body")).startsWith(QStringLiteral("--- Please do not delete this line: ")));
  EXPECT_TRUE(MailFields(workspace.openedUrls[1])
                  .value(QStringLiteral("subject"))
                  .startsWith(QStringLiteral("Question or comment (")));
}

TEST_F(ActionHandlerTest, TheMailNamesTheDistributionAndItsVersion) {
  // The version string is a global, so it is saved here and set back after the rows.
  const QString saved = g_systemVersionString;
  const struct {
    QString system;
    QString named;
  } rows[] = {
      {QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
      {QStringLiteral("Unknown"), QStringLiteral("Linux (distribution unknown)")},
  };
  for (const auto& row : rows) {
    workspace.openedUrls.clear();
    // An unknown system string is replaced by the generic Linux wording, while a known one appears
    // in the body as given.
    g_systemVersionString = row.system;
    handler.contactTindleWick(nullptr);
    ASSERT_EQ(workspace.openedUrls.size(), 1);
    const QString body = MailFields(workspace.openedUrls[0]).value(QStringLiteral("body"));
    EXPECT_TRUE(body.startsWith(QStringLiteral("--- Please do not delete this line: ")));
    EXPECT_TRUE(body.contains(QStringLiteral(", ") + row.named + QStringLiteral(" ---"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("Mac OS")));
  }
  g_systemVersionString = saved;
}

TEST_F(ActionHandlerTest, ARefusedMailLinkSaysContactFailed) {
  workspace.answer = false;
  // Something is logged first; with an empty log, emailLogs would show "No log information."
  // instead of trying the desktop.
  log(QStringLiteral("something happened"));
  handler.contactTindleWick(nullptr);
  handler.emailLogs(nullptr);
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  // Each refused command produces one alert of its own.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Contact failed."));
  EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("I can't send email to TindleWick. Please visit our website, ") +
                                    SiteRoot().toString() + QStringLiteral(", or send email to ") + SupportAddress() +
                                    QStringLiteral("."));
  EXPECT_EQ(alerts[1].message, QStringLiteral("Contact failed."));
  EXPECT_TRUE(alerts[1].moreInfo.endsWith(SupportAddress() + QStringLiteral(".")));
}

TEST_F(ActionHandlerTest, TheMailedLogArrivesWhole) {
  // The text includes '%', '#', '&', '=', '?', '+', a line break and a non-ASCII letter, each of
  // which means something in a URL or in its encoding.
  const QString awkward = QStringLiteral("50% of a#b & c=d?e+f\nnext line ü");
  log(awkward);
  const QString logs = CSLogger::sharedInstance()->allLogsForApp(QString(), QString());
  ASSERT_TRUE(logs.contains(awkward));
  handler.emailLogs(nullptr);

  ASSERT_EQ(workspace.openedUrls.size(), 1);
  const QUrl link = workspace.openedUrls[0];
  // An unescaped '#' would cut the rest of the body off into a fragment.
  EXPECT_FALSE(link.hasFragment());
  const auto fields = MailFields(link);
  // QMap sorts its keys. Exactly these two keys show that no '&' or '=' from the log started a
  // field of its own.
  EXPECT_EQ(fields.keys(), (QStringList{QStringLiteral("body"), QStringLiteral("subject")}));
  EXPECT_TRUE(fields.value(QStringLiteral("subject")).startsWith(QStringLiteral("Logs for ")));
  // Mail links carry line breaks as CR LF.
  QString body = fields.value(QStringLiteral("body"));
  // This pattern matches any line feed that has some character other than a carriage return before
  // it.
  EXPECT_FALSE(body.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(body, logs);
}

TEST_F(ActionHandlerTest, ALogTooLongForTheDesktopAsksForACopyInstead) {
  // The log alone already reaches the byte limit, so the link, with its scheme, address and
  // subject added, must be over it.
  log(QString(int(CSActionHandler::kMaxMailLinkBytes), u'x'));
  handler.emailLogs(nullptr);
  EXPECT_TRUE(workspace.openedUrls.isEmpty());
  const auto alerts = CSRecordingAlertPresenter::shared().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Contact failed."));
  EXPECT_TRUE(alerts[0].moreInfo.startsWith(QStringLiteral("I can't send email to TindleWick. Please copy the logs")));
  // The way to copy them is the menu item this desktop has.
  EXPECT_TRUE(alerts[0].moreInfo.contains(QStringLiteral("(Help > Copy Logs)"))) << alerts[0].moreInfo.toStdString();
  // The hint must be this desktop's menu path, not a modifier-key gesture.
  EXPECT_FALSE(alerts[0].moreInfo.contains(QStringLiteral("option key")));
}

TEST_F(ActionHandlerTest, CopyLogsFillsTheClipboardAndAnEmptyLogSendsNothing) {
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // No log yet: the logger says so, and neither command does anything.
  handler.copyLogs(nullptr);
  handler.emailLogs(nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_TRUE(workspace.openedUrls.isEmpty());
  // Each of the two commands shows its own alert.
  EXPECT_EQ(alertMessages(), QStringList(2, QStringLiteral("No log information.")));

  log(QStringLiteral("line with # and &"));
  handler.copyLogs(nullptr);
  // The clipboard gets exactly what the logger reports for the app, with '#' and '&' left as they
  // are.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), CSLogger::sharedInstance()->allLogsForApp(QString(), QString()));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("line with # and &")));
}

TEST_F(ActionHandlerTest, AModalWindowDisablesAllButTheWebSite) {
  QAction item(QStringLiteral("item"));
  const QStringList selectors{QStringLiteral("nextWindow:"), QStringLiteral("copyLogs:"),
                              QStringLiteral("emailLogs:"),  QStringLiteral("contactTindleWick:"),
                              QStringLiteral("showAbout:"),  QStringLiteral("donations:")};
  for (const QString& selector : selectors)
    EXPECT_TRUE(handler.validateMenuItem(selector, &item)) << selector.toStdString();
  QDialog modal;
  modal.setModal(true);
  modal.show();
  Spin();
  // Checks that the dialog really is the active modal, so the disabled results below are caused by
  // it.
  ASSERT_TRUE(QApplication::activeModalWidget());
  for (const QString& selector : selectors)
    EXPECT_FALSE(handler.validateMenuItem(selector, &item)) << selector.toStdString();
  // Only the website command stays available while a modal window is up.
  EXPECT_TRUE(handler.validateMenuItem(QStringLiteral("visitWebsite:"), &item));
  // Hidden so that later tests do not find a modal window still active.
  modal.hide();
}

}  // namespace
