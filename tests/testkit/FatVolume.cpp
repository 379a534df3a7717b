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
// behind that keeps what it was given open); what went wrong, or empty.
QString Run(const QString& program, const QStringList& arguments, const QString& log) {
  QProcess process;
  process.setStandardOutputFile(log, QIODevice::Append);
  process.setStandardErrorFile(log, QIODevice::Append);
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return program + QStringLiteral(" did not finish");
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

FatVolume::FatVolume() {
  const QString mkfs = Tool(QStringLiteral("mkfs.vfat"));
  const QString fusefat = Tool(QStringLiteral("fusefat"));
  if (mkfs.isEmpty() || fusefat.isEmpty() || Tool(QStringLiteral("fusermount")).isEmpty()) {
    m_whyNot = QStringLiteral("needs mkfs.vfat, fusefat and fusermount (scripts/install-deps)");
    return;
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    m_whyNot = QStringLiteral("FUSE cannot be used here (/dev/fuse)");
    return;
  }
  if (!m_folder.isValid()) {
    m_whyNot = QStringLiteral("no temporary folder for the volume");
    return;
  }
  const QString image = m_folder.filePath(QStringLiteral("fat.img"));
  const QString log = m_folder.filePath(QStringLiteral("tools.log"));
  m_mountPoint = m_folder.filePath(QStringLiteral("volume"));
  QDir().mkpath(m_mountPoint);
  QString failure = Run(mkfs, {QStringLiteral("-C"), image, QStringLiteral("65536")}, log);
  if (failure.isEmpty())
    failure = Run(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, m_mountPoint}, log);
  if (!failure.isEmpty()) {
    m_whyNot = QStringLiteral("FUSE cannot mount a FAT volume here: ") + failure;
    return;
  }
  // Mounted once the folder lies on a device of its own.
  QElapsedTimer waited;
  waited.start();
  while (DeviceOf(m_mountPoint) == DeviceOf(m_folder.path())) {
    if (waited.elapsed() > 10000) {
      m_whyNot = QStringLiteral("the FAT volume did not appear at ") + m_mountPoint;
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

FatVolume::~FatVolume() {
  if (!m_mounted) return;
  // A file still open on it (a removal finishing) holds it a moment.
  const QString log = m_folder.filePath(QStringLiteral("tools.log"));
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Run(Tool(QStringLiteral("fusermount")), {QStringLiteral("-u"), m_mountPoint}, log).isEmpty()) return;
    QThread::msleep(50);
  }
}
