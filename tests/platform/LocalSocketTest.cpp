#include "platform/LocalSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "testkit/TestFiles.h"

namespace {

// A name that is taken stays taken: a second bind fails while the first
// socket stands, whether or not anyone still listens on it.
TEST(LocalSocketTest, ABoundNameIsAClaim) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("server"));
  int error = -1;
  const int first = ListenOnLocalSocketPath(path, &error);
  ASSERT_GE(first, 0);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(IsLocalSocketFile(path));
  EXPECT_EQ(ModeOf(path) & 0777, 0600u);
  EXPECT_EQ(ListenOnLocalSocketPath(path, &error), -1);
  EXPECT_EQ(error, EADDRINUSE);
  // Nothing but the name is left in the folder.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("server")});
  close(first);  // the socket file outlives it
  EXPECT_EQ(ListenOnLocalSocketPath(path, &error), -1);
  EXPECT_EQ(error, EADDRINUSE);
  ASSERT_TRUE(QFile::remove(path));
  const int again = ListenOnLocalSocketPath(path, &error);
  EXPECT_GE(again, 0);
  if (again >= 0) close(again);

  // A path that does not fit an address is refused before anything is made.
  QString longPath = folder.path() + QLatin1Char('/');
  longPath += QString(kMaxLocalSocketPathBytes + 1 - longPath.size(), QLatin1Char('s'));
  EXPECT_EQ(ListenOnLocalSocketPath(longPath, &error), -1);
  EXPECT_EQ(error, ENAMETOOLONG);
  EXPECT_FALSE(QFile::exists(longPath));
  EXPECT_FALSE(IsLocalSocketFile(folder.filePath(QStringLiteral("missing"))));
  EXPECT_FALSE(IsLocalSocketFile(folder.path()));
}

// Whether a connection to the socket at `path` is taken.
bool Accepts(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return accepted;
}

// Only a socket nobody listens on is taken away: one a process listens on
// stays on its path and keeps taking connections, and what is not a socket
// is left alone.
TEST(LocalSocketTest, OnlyASocketNobodyListensOnIsRemoved) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString live = folder.filePath(QStringLiteral("live"));
  const QString ended = folder.filePath(QStringLiteral("ended"));
  const QString plain = folder.filePath(QStringLiteral("plain"));
  int error = -1;
  const int listening = ListenOnLocalSocketPath(live, &error);
  ASSERT_GE(listening, 0);
  const int closed = ListenOnLocalSocketPath(ended, &error);
  ASSERT_GE(closed, 0);
  close(closed);
  WriteBytes(plain, "");
  struct {
    const char* name;
    QString path;
    int result;
    bool standsAfter;
  } cases[] = {
      {"listened on", live, EADDRINUSE, true},
      {"nobody listens", ended, 0, false},
      {"nothing there", folder.filePath(QStringLiteral("missing")), 0, false},
      {"a plain file", plain, ENOTSOCK, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoveDeadLocalSocket(c.path), c.result);
    EXPECT_EQ(QFileInfo::exists(c.path), c.standsAfter);
  }
  EXPECT_TRUE(Accepts(live));
  // Only the items the cases left: nothing under a name of the removal's own.
  QStringList left =
      QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  left.sort();
  EXPECT_EQ(left, (QStringList{QStringLiteral("live"), QStringLiteral("plain")}));
  close(listening);
}

TEST(LocalSocketTest, OnlyAFolderOfTheUsersOwnClosedToOthersIsUsed) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString closed = base.filePath(QStringLiteral("closed"));
  const QString open = base.filePath(QStringLiteral("open"));
  const QString plain = base.filePath(QStringLiteral("plain"));
  const QString link = base.filePath(QStringLiteral("link"));
  ASSERT_EQ(mkdir(QFile::encodeName(closed).constData(), 0700), 0);
  ASSERT_EQ(mkdir(QFile::encodeName(open).constData(), 0700), 0);
  ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 0755), 0);
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ASSERT_EQ(symlink(QFile::encodeName(closed).constData(), QFile::encodeName(link).constData()), 0);
  struct {
    const char* name;
    QString path;
    bool create;
    bool used;
    mode_t mode;  // afterwards, when used
  } cases[] = {
      {"closed to others", closed, false, true, 0700},
      {"open to others, not ours to change", open, false, false, 0},
      {"open to others, ours", open, true, true, 0700},
      {"missing", base.filePath(QStringLiteral("missing")), false, false, 0},
      {"missing, made", base.filePath(QStringLiteral("made")), true, true, 0700},
      {"a file", plain, true, false, 0},
      {"a link to a folder", link, true, false, 0},
      {"no path", QString(), true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsePrivateFolder(c.path, c.create), c.used);
    if (c.used) EXPECT_EQ(ModeOf(c.path) & 0777, c.mode);
  }
  // Another user's folder is never used (only root can make one here).
  if (geteuid() == 0) {
    const QString theirs = base.filePath(QStringLiteral("theirs"));
    ASSERT_EQ(mkdir(QFile::encodeName(theirs).constData(), 0700), 0);
    ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    EXPECT_FALSE(UsePrivateFolder(theirs, true));
  }
}

}  // namespace

namespace {

// A client connected to a socket learns who listens there.
TEST(LocalSocketTest, AConnectionTellsThePeersUser) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("server"));
  const int server = ListenOnLocalSocketPath(path, nullptr);
  ASSERT_GE(server, 0);
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  unsigned uid = 12345;
  EXPECT_TRUE(LocalSocketPeerUser(client, &uid));
  EXPECT_EQ(uid, unsigned(geteuid()));
  EXPECT_FALSE(LocalSocketPeerUser(-1, &uid));
  close(client);
  close(server);
}

// A folder of its own for the socket: a new unforeseeable name each time,
// closed to others; once its program has ended, it goes with the sockets
// in it, but not while one is listened on, nor when it holds anything else
// or is not the user's own folder.
TEST(LocalSocketTest, APrivateFolderIsMadeFreshAndRemovedOnlyWhenItsProgramEnded) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString pattern = base.filePath(QStringLiteral("twdraw-XXXXXX"));
  const QString first = MakePrivateTemporaryFolder(pattern);
  const QString second = MakePrivateTemporaryFolder(pattern);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  EXPECT_NE(first, second);
  EXPECT_EQ(ModeOf(first) & 0777, 0700u);
  EXPECT_TRUE(MakePrivateTemporaryFolder(base.filePath(QStringLiteral("no-pattern"))).isEmpty());

  const QString socketPath = first + QStringLiteral("/server");
  const int listening = ListenOnLocalSocketPath(socketPath, nullptr);
  ASSERT_GE(listening, 0);
  EXPECT_FALSE(RemoveEndedPrivateFolder(first));  // its program listens
  EXPECT_TRUE(IsLocalSocketFile(socketPath));
  close(listening);
  EXPECT_TRUE(RemoveEndedPrivateFolder(first));
  EXPECT_FALSE(QFileInfo::exists(first));

  WriteBytes(second + QStringLiteral("/note"), "x");
  EXPECT_FALSE(RemoveEndedPrivateFolder(second));  // not only sockets
  EXPECT_TRUE(QFileInfo::exists(second + QStringLiteral("/note")));

  const QString link = base.filePath(QStringLiteral("link"));
  ASSERT_TRUE(QFile::link(second, link));
  EXPECT_FALSE(RemoveEndedPrivateFolder(link));
  EXPECT_TRUE(QFileInfo::exists(second));
  EXPECT_FALSE(RemoveEndedPrivateFolder(base.filePath(QStringLiteral("missing"))));
}

}  // namespace
