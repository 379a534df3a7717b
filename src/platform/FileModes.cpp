#include "platform/FileModes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// statfs(2) f_type values (linux/magic.h; older headers lack exFAT's).
constexpr unsigned long kMsdosMagic = 0x4d44;
constexpr unsigned long kExfatMagic = 0x2011BAB0;
constexpr unsigned long kFuseMagic = 0x65735546;

std::mutex g_volumeModesHookLock;
VolumeModesHook g_volumeModesHook;
VolumeIdentityHook g_volumeIdentityHook;

// Kernel file systems that rename a folder whole, by statfs(2) f_type.
bool RenamesWholeByType(unsigned long type) {
  switch (type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
    case 0x794C7630:  // overlayfs
      return true;
    default:
      return false;
  }
}

// The kernel's unique ID of the mount holding `fd`, through statx(2) by
// its number, as the C library's record may lack the field; false where
// the kernel gives none (before Linux 6.8).
bool UniqueMountId(int fd, uint64_t* id) {
#ifdef SYS_statx
  constexpr unsigned kMountIdUnique = 0x4000;  // STX_MNT_ID_UNIQUE
  constexpr size_t kMountIdOffset = 144;       // of stx_mnt_id in struct statx
  alignas(8) unsigned char record[256] = {};
  if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH, kMountIdUnique, record) != 0) return false;
  uint32_t mask = 0;
  std::memcpy(&mask, record, sizeof mask);
  if ((mask & kMountIdUnique) == 0) return false;
  std::memcpy(id, record + kMountIdOffset, sizeof *id);
  return true;
#else
  (void)fd;
  (void)id;
  return false;
#endif
}

QByteArray ReadWholeSystemFile(const char* path) {
  QFile file(QString::fromLatin1(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// mountinfo writes a space, tab, newline and backslash in a field as an
// octal escape ("\040").
QByteArray Unescaped(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(char(code));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return out;
}

bool IsFatFamilyName(const QByteArray& name) {
  const QByteArray lower = name.toLower();
  return lower == "vfat" || lower == "msdos" || lower == "fat" || lower == "exfat" || lower == "fusefat";
}

// What the udev database says the block device holds ("" when it says
// nothing or is missing).
QByteArray UdevFileSystemType(dev_t device) {
  const QByteArray path =
      "/run/udev/data/b" + QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
  const QByteArray data = ReadWholeSystemFile(path.constData());
  for (const QByteArray& line : data.split('\n'))
    if (line.startsWith("E:ID_FS_TYPE=")) return line.mid(13);
  return {};
}

// Whether the device's first sector is a FAT or exFAT boot sector; false
// when it cannot be read.
bool BootSectorIsFat(const QByteArray& devicePath) {
  const int fd = open(devicePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  unsigned char sector[512] = {};
  ssize_t got = 0;
  do {
    got = pread(fd, sector, sizeof sector, 0);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got != ssize_t(sizeof sector)) return false;
  if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) return true;
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  // The type names FAT12 and FAT16 (offset 54) and FAT32 (offset 82) carry.
  return std::memcmp(sector + 54, "FAT", 3) == 0 || std::memcmp(sector + 82, "FAT", 3) == 0;
}

// A FUSE mount of the device: FAT-family by the subtype its file system
// type carries ("fuse.fusefat", "fuseblk.exfat"), or, for a block device
// mounted without a subtype (exfat-fuse gives none), by what the device
// holds.
bool FuseVolumeIsFat(dev_t device) {
  const QByteArray wanted = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
  for (const QByteArray& line : ReadWholeSystemFile("/proc/self/mountinfo").split('\n')) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 7 || fields[2] != wanted) continue;
    const qsizetype dash = fields.indexOf("-", 6);
    if (dash < 0 || dash + 2 >= fields.size()) return false;
    const QByteArray& type = fields[dash + 1];
    const qsizetype dot = type.indexOf('.');
    if (dot >= 0) return IsFatFamilyName(type.mid(dot + 1));
    if (type != "fuseblk") return false;
    const QByteArray udev = UdevFileSystemType(device);
    if (!udev.isEmpty()) return IsFatFamilyName(udev);
    return BootSectorIsFat(Unescaped(fields[dash + 2]));
  }
  return false;
}

}  // namespace

mode_t CurrentUmask() {
  for (const QByteArray& line : ReadWholeSystemFile("/proc/self/status").split('\n')) {
    if (!line.startsWith("Umask:")) continue;
    bool ok = false;
    const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
    if (ok) return mode_t(mask & 0777);
  }
  return 022;
}

mode_t NewItemMode(bool folder) {
  return (folder ? 0777 : 0666) & ~CurrentUmask();
}

bool VolumeKeepsNoModes(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  VolumeModesHook hook;
  {
    std::lock_guard lock(g_volumeModesHookLock);
    hook = g_volumeModesHook;
  }
  if (hook) return hook(info.st_dev);
  struct statfs volume {};
  if (fstatfs(fd, &volume) != 0) return false;
  switch (static_cast<unsigned long>(volume.f_type)) {
    case kMsdosMagic:
    case kExfatMagic:
      return true;
    case kFuseMagic:
      return FuseVolumeIsFat(info.st_dev);
    default:
      return false;
  }
}

VolumeModesHook SetVolumeModesHook(VolumeModesHook hook) {
  std::lock_guard lock(g_volumeModesHookLock);
  VolumeModesHook old = std::move(g_volumeModesHook);
  g_volumeModesHook = std::move(hook);
  return old;
}

VolumeIdentity IdentifyVolume(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {};
  VolumeIdentityHook hook;
  {
    std::lock_guard lock(g_volumeModesHookLock);
    hook = g_volumeIdentityHook;
  }
  if (hook) return hook(info.st_dev);
  VolumeIdentity identity;
  if (UniqueMountId(fd, &identity.key)) {
    identity.lasting = true;
    identity.uniqueId = true;
    return identity;
  }
  struct statfs volume {};
  identity.key = uint64_t(info.st_dev);
  identity.lasting = fstatfs(fd, &volume) == 0 && RenamesWholeByType(static_cast<unsigned long>(volume.f_type));
  return identity;
}

VolumeIdentityHook SetVolumeIdentityHook(VolumeIdentityHook hook) {
  std::lock_guard lock(g_volumeModesHookLock);
  VolumeIdentityHook old = std::move(g_volumeIdentityHook);
  g_volumeIdentityHook = std::move(hook);
  return old;
}
