#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include "support/Files.h"
#include "testkit/FakeDesktopBus.h"
#include "testkit/TestFiles.h"

namespace {

// Stands in for the desktop's handler of file URLs: records what it was
// asked to open.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

TEST(ShowInFinder, SelectsTheItemThroughTheFileManagerElseOpensItsFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("a b.txt"));
  WriteBytes(file, "x");
  const QString folder = dir.filePath(QStringLiteral("Pictures"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString root = QDir::cleanPath(QDir(dir.path()).absolutePath());

  const struct {
    QString path;
    bool sessionBus;
    bool fileManagerAnswers;
    QString shown;   // the item asked for, "" for none
    QString opened;  // the folder opened in its place, "" for none
  } rows[] = {
      {file, true, true, root + "/a b.txt", ""},
      {file, true, false, root + "/a b.txt", root},
      {file, false, true, "", root},
      {folder, true, true, root + "/Pictures", ""},
      {folder, true, false, root + "/Pictures", root + "/Pictures"},  // a folder opens itself
      {dir.filePath(QStringLiteral("Pictures/../a b.txt")), true, true, root + "/a b.txt", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.toStdString() + (row.sessionBus ? " bus" : " no bus") +
                 (row.fileManagerAnswers ? " answers" : " no file manager"));
    FakeDesktopBus bus;
    bus.hasSessionBus = row.sessionBus;
    bus.fileManagerAnswers = row.fileManagerAnswers;
    OpenedUrls opened;
    ShowInFinder(row.path);
    QCoreApplication::processEvents();

    if (row.shown.isEmpty()) {
      EXPECT_TRUE(bus.shownItems.isEmpty());
    } else {
      ASSERT_EQ(bus.shownItems.size(), 1);
      EXPECT_EQ(bus.shownItems[0], QStringList{QUrl::fromLocalFile(row.shown).toString(QUrl::FullyEncoded)});
    }
    if (row.opened.isEmpty())
      EXPECT_TRUE(opened.urls.isEmpty());
    else
      EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(row.opened)});
  }
}

TEST(ShowInFinder, NoPathAsksNobody) {
  FakeDesktopBus bus;
  OpenedUrls opened;
  EXPECT_FALSE(ShowInFinder(QString()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(bus.shownItems.isEmpty());
  EXPECT_TRUE(opened.urls.isEmpty());
}

#include "ShowInFinderTest.moc"
