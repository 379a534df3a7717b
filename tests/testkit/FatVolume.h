#pragma once
// A FAT volume (fusefat on an image file) or an exFAT one (exfat-fuse on a
// loop device over an image file) mounted through FUSE in a temporary
// folder, for the tests of saves onto a file system that keeps no modes and
// no links, swaps nothing and cuts times to two seconds. Unmounted (and its
// loop device let go) when it goes.

#include <QString>
#include <QTemporaryDir>

class FatVolume {
 public:
  enum class Kind { kFat, kExfat };

  explicit FatVolume(Kind kind = Kind::kFat);
  ~FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  // The volume's folder; empty when it could not be mounted.
  QString path() const { return m_mounted ? m_mountPoint : QString(); }
  // Why it could not be mounted, for the test to skip with.
  const QString& whyNot() const { return m_whyNot; }
  // Whether a folder renamed there keeps what it holds (fusefat's does
  // not: the renamed folder is empty, its files lost).
  bool renamesFoldersWhole() const { return m_renamesFoldersWhole; }

 private:
  // Makes the file system on an image file and mounts it; what went wrong,
  // or empty.
  QString mountFat(const QString& image);
  QString mountExfat(const QString& image);

  QTemporaryDir m_folder;
  QString m_mountPoint;
  QString m_loopDevice;  // exFAT: the loop device the image is attached to
  bool m_mounted = false;
  bool m_renamesFoldersWhole = false;
  QString m_whyNot;
};
