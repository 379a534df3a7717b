#include "testkit/FatVolume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

QString Tool(const QString& name) {
  const QString found = QStandardPaths::findExecutable(name);
  return found.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                         : found;
}

// Runs a tool to its end, its output into `log` (fusefat leaves a process
// behind that keeps what it was given open), or with `output`, its standard
// output there; what went wrong, or empty.
QString Run(const QString& program, const QStringList& arguments, const QString& log, QByteArray* output = nullptr) {
  QProcess process;
  if (!output) process.setStandardOutputFile(log, QIODevice::Append);
  process.setStandardErrorFile(log, QIODevice::Append);
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return program + QStringLiteral(" did not finish");
  if (output) *output = process.readAllStandardOutput();
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
  QFile text(log);
  text.open(QIODevice::ReadOnly);
  return program + QStringLiteral(": ") + QString::fromLocal8Bit(text.readAll()).trimmed();
}

dev_t DeviceOf(const QString& path) {
  struct stat info {};
  return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
}

}  // namespace

FatVolume::FatVolume(Kind kind) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    m_whyNot = QStringLiteral("FUSE cannot be used here (/dev/fuse)");
    return;
  }
  if (!m_folder.isValid()) {
    m_whyNot = QStringLiteral("no temporary folder for the volume");
    return;
  }
  m_mountPoint = m_folder.filePath(QStringLiteral("volume"));
  QDir().mkpath(m_mountPoint);
  const QString failure = kind == Kind::kFat ? mountFat(m_folder.filePath(QStringLiteral("fat.img")))
                                             : mountExfat(m_folder.filePath(QStringLiteral("exfat.img")));
  if (!failure.isEmpty()) {
    m_whyNot = failure;
    return;
  }
  // Mounted once the folder lies on a device of its own.
  QElapsedTimer waited;
  waited.start();
  while (DeviceOf(m_mountPoint) == DeviceOf(m_folder.path())) {
    if (waited.elapsed() > 10000) {
      m_whyNot = QStringLiteral("the volume did not appear at ") + m_mountPoint;
      return;
    }
    QThread::msleep(20);
  }
  m_mounted = true;
  QDir volume(m_mountPoint);
  volume.mkdir(QStringLiteral("probe"));
  QFile(volume.filePath(QStringLiteral("probe/held"))).open(QIODevice::WriteOnly);
  volume.rename(QStringLiteral("probe"), QStringLiteral("probe-renamed"));
  // Listed, not looked up: the kernel's cache still knows the old entries.
  m_renamesFoldersWhole =
      QDir(volume.filePath(QStringLiteral("probe-renamed"))).entryList(QDir::Files).contains(QStringLiteral("held"));
  QDir(volume.filePath(QStringLiteral("probe-renamed"))).removeRecursively();
}

QString FatVolume::mountFat(const QString& image) {
  const QString mkfs = Tool(QStringLiteral("mkfs.vfat"));
  const QString fusefat = Tool(QStringLiteral("fusefat"));
  if (mkfs.isEmpty() || fusefat.isEmpty() || Tool(QStringLiteral("fusermount")).isEmpty())
    return QStringLiteral("needs mkfs.vfat, fusefat and fusermount (scripts/install-deps)");
  const QString log = m_folder.filePath(QStringLiteral("tools.log"));
  QString failure = Run(mkfs, {QStringLiteral("-C"), image, QStringLiteral("65536")}, log);
  if (failure.isEmpty())
    failure = Run(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, m_mountPoint}, log);
  return failure.isEmpty() ? QString() : QStringLiteral("FUSE cannot mount a FAT volume here: ") + failure;
}

// exfat-fuse mounts a block device only (as root it asks FUSE for one), so
// the image goes onto a loop device first.
QString FatVolume::mountExfat(const QString& image) {
  const QString mkfs = Tool(QStringLiteral("mkfs.exfat"));
  const QString mount = Tool(QStringLiteral("mount.exfat-fuse"));
  const QString losetup = Tool(QStringLiteral("losetup"));
  if (mkfs.isEmpty() || mount.isEmpty() || losetup.isEmpty() || Tool(QStringLiteral("fusermount")).isEmpty())
    return QStringLiteral(
        "needs mkfs.exfat, mount.exfat-fuse (exfatprogs, exfat-fuse: scripts/install-deps), "
        "losetup and fusermount");
  if (access("/dev/loop-control", R_OK | W_OK) != 0)
    return QStringLiteral("loop devices cannot be set up here (/dev/loop-control; needs root)");
  const QString log = m_folder.filePath(QStringLiteral("tools.log"));
  {
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(64 << 20))
      return QStringLiteral("no room for the exFAT image at ") + image;
  }
  QString failure = Run(mkfs, {image}, log);
  QByteArray device;
  if (failure.isEmpty()) failure = Run(losetup, {QStringLiteral("-f"), QStringLiteral("--show"), image}, log, &device);
  if (failure.isEmpty()) {
    m_loopDevice = QString::fromLocal8Bit(device).trimmed();
    failure = Run(mount, {m_loopDevice, m_mountPoint}, log);
  }
  return failure.isEmpty() ? QString()
                           : QStringLiteral("cannot mount an exFAT volume on a loop device here: ") + failure;
}

FatVolume::~FatVolume() {
  const QString log = m_folder.filePath(QStringLiteral("tools.log"));
  if (m_mounted) {
    // A file still open on it (a removal finishing) holds it a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Run(Tool(QStringLiteral("fusermount")), {QStringLiteral("-u"), m_mountPoint}, log).isEmpty()) break;
      QThread::msleep(50);
    }
  }
  // Let go once unmounted (or at once, when the mount failed); a device the
  // file system's process still holds goes when that process ends.
  if (!m_loopDevice.isEmpty()) Run(Tool(QStringLiteral("losetup")), {QStringLiteral("-d"), m_loopDevice}, log);
}
