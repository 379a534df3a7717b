/*
 * Holds the Linux file helpers the tests share: the immutable flag through the FS_IOC flag ioctls,
 * permission bits and times read or set without following links, raw bytes in and out, images
 * encoded by Qt's writers, ICO files assembled from several single-image ones, and a probe for
 * extended attributes. The time shifts measure from g_runStart, read once when the program loads.
 * The helpers that check their steps use gtest assertions; a fatal one returns from the helper
 * only, so the calling test goes on with the failure recorded. OrdinaryFileUser hands a folder to
 * kUser and switches the file-system identity for as long as it lives.
 */
#include "testkit/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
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

// Reads the current flags and writes them back with only the immutable bit changed, so the other
// flags stay as they were. The descriptor is closed whichever ioctl fails.
bool SetImmutable(const QString& path, bool on) {
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

mode_t ModeOf(const QString& path) {
  struct stat info {};
  if (lstat(QFile::encodeName(path).constData(), &info) != 0) return mode_t(-1);
  // The 07777 mask keeps the permission, set-id and sticky bits and drops the file-type bits; for
  // example, a regular file with 0100644 gives 0644.
  return info.st_mode & 07777;
}

void MoveItemTimesBeforeThisRun(const QString& folder) {
  // The run's elapsed time plus an hour: after 90 seconds of running, the items move 3690 seconds
  // back.
  MoveItemTimesBack(folder, int(time(nullptr) - g_runStart) + 3600);
}

void MoveItemTimesBack(const QString& folder, int seconds) {
  // Only direct entries are listed, hidden and system ones included; what the folders hold is left
  // alone.
  const QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    struct stat info {};
    ASSERT_EQ(lstat(path.constData(), &info), 0) << path.constData();
    // Both the access and modification times are set from the old modification time shifted by the
    // same amount, so the order of the items by modification time is kept.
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
  // Fractional hours are cut to whole seconds, so 1.5 hours moves 5400 seconds back, and the
  // nanoseconds stay those of the current clock.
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
  // A failed write records a non-fatal failure and still returns whatever the buffer holds.
  if (!writer.write(image)) ADD_FAILURE() << format << ": " << writer.errorString().toStdString();
  return data;
}

QByteArray IconFileOfImages(const QList<QImage>& images) {
  // An ICO file: a 6-byte header (0, type 1, count), a 16-byte entry for
  // each image whose last word is the offset of its data, then the data.
  constexpr int kHeaderBytes = 6, kEntryBytes = 16;
  const auto word16 = [](int value) {
    QByteArray bytes;
    bytes.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
    return bytes;
  };
  // A little-endian 32-bit word built from its two 16-bit halves.
  const auto word32 = [&](qint64 value) { return word16(int(value & 0xFFFF)) + word16(int((value >> 16) & 0xFFFF)); };
  // Reads a little-endian 32-bit word at a byte position, widening each byte through quint8 so no
  // sign extension creeps in.
  const auto read32 = [](const QByteArray& bytes, int at) {
    return qint64(quint8(bytes[at])) | qint64(quint8(bytes[at + 1])) << 8 | qint64(quint8(bytes[at + 2])) << 16 |
           qint64(quint8(bytes[at + 3])) << 24;
  };
  QByteArray entries, data;
  // All the entries come before any data, so the first image's data starts past the header and
  // every entry; with two images, that is 6 + 2*16 = 38.
  const qint64 dataStart = kHeaderBytes + kEntryBytes * images.size();
  for (const QImage& image : images) {
    const QByteArray alone = EncodeImage(image, "ico");
    // The single-image file must hold at least its header and one entry before its entry can be
    // read.
    if (alone.size() < kHeaderBytes + kEntryBytes) {
      ADD_FAILURE() << "the ico writer wrote " << alone.size() << " bytes";
      return {};
    }
    const QByteArray entry = alone.mid(kHeaderBytes, kEntryBytes);
    // Bytes 8 and 12 of an entry hold the data length and the data's offset in the writer's
    // single-image file. The first 12 bytes are kept and only the offset is rewritten to where
    // this data lands in the combined file.
    const qint64 length = read32(entry, 8), offset = read32(entry, 12);
    entries += entry.left(12) + word32(dataStart + data.size());
    data += alone.mid(offset, length);
  }
  return word16(0) + word16(1) + word16(int(images.size())) + entries + data;
}

bool UserAttributesWork(const QString& folder) {
  const QString probe = folder + "/.xattr-probe";
  QFile(probe).open(QIODevice::WriteOnly);
  // Success in setting one attribute on a fresh file stands for support; the probe file is removed
  // either way.
  const bool ok = SetExtendedAttribute(probe, "cs.probe", "1");
  QFile::remove(probe);
  return ok;
}

OrdinaryFileUser::OrdinaryFileUser(const QString& folder) {
  // When not running as root, the constructor returns at once and m_active stays false, so the
  // destructor switches nothing.
  if (geteuid() != 0) return;
  QDirIterator items(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
  // The folder comes first, then every item below it. lchown changes the owner of links
  // themselves, and its results go unchecked.
  QStringList paths{folder};
  while (items.hasNext()) paths << items.next();
  for (const QString& path : paths) lchown(QFile::encodeName(path).constData(), kUser, kUser);
  // Changing the owner needs root, so ownership is handed over before the identity switches.
  becomeOrdinary();
  m_active = true;
}

OrdinaryFileUser::~OrdinaryFileUser() {
  if (m_active) becomeRoot();
}

void OrdinaryFileUser::becomeRoot() {
  // The user is restored before the group here and set after it in becomeOrdinary, so the two
  // switches mirror each other.
  setfsuid(0);
  setfsgid(0);
}

void OrdinaryFileUser::becomeOrdinary() {
  setfsgid(kUser);
  setfsuid(kUser);
}
