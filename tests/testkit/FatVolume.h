#pragma once
// A FAT volume mounted through FUSE (fusefat) in a temporary folder, for the
// tests of saves onto a file system that keeps no modes and no links, swaps
// nothing and cuts times to two seconds. Unmounted when it goes.

#include <QString>
#include <QTemporaryDir>

class FatVolume {
 public:
  FatVolume();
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
  QTemporaryDir m_folder;
  QString m_mountPoint;
  bool m_mounted = false;
  bool m_renamesFoldersWhole = false;
  QString m_whyNot;
};
