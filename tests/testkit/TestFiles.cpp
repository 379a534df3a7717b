#include "testkit/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QStringList>
#include <ctime>

#include "platform/ExtendedAttributes.h"

namespace {

// When this test program was loaded.
const time_t g_runStart = time(nullptr);

}  // namespace

void MoveItemTimesBeforeThisRun(const QString& folder) {
  MoveItemTimesBack(folder, int(time(nullptr) - g_runStart) + 3600);
}

void MoveItemTimesBack(const QString& folder, int seconds) {
  const QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    struct stat info {};
    ASSERT_EQ(lstat(path.constData(), &info), 0) << path.constData();
    timespec times[2] = {info.st_mtim, info.st_mtim};
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.constData();
  }
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

void AgeItem(const QString& path, double hoursAgo) {
  timespec when{};
  clock_gettime(CLOCK_REALTIME, &when);
  when.tv_sec -= time_t(hoursAgo * 3600);
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
      << path.toStdString();
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<missing>");
  return file.readAll();
}

QByteArray EncodeImage(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) ADD_FAILURE() << format << ": " << writer.errorString().toStdString();
  return data;
}

bool UserAttributesWork(const QString& folder) {
  const QString probe = folder + "/.xattr-probe";
  QFile(probe).open(QIODevice::WriteOnly);
  const bool ok = SetExtendedAttribute(probe, "cs.probe", "1");
  QFile::remove(probe);
  return ok;
}

OrdinaryFileUser::OrdinaryFileUser(const QString& folder) {
  if (geteuid() != 0) return;
  QDirIterator items(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
  QStringList paths{folder};
  while (items.hasNext()) paths << items.next();
  for (const QString& path : paths) lchown(QFile::encodeName(path).constData(), kUser, kUser);
  becomeOrdinary();
  m_active = true;
}

OrdinaryFileUser::~OrdinaryFileUser() {
  if (m_active) becomeRoot();
}

void OrdinaryFileUser::becomeRoot() {
  setfsuid(0);
  setfsgid(0);
}

void OrdinaryFileUser::becomeOrdinary() {
  setfsgid(kUser);
  setfsuid(kUser);
}
