#pragma once
// Permission bits and the volumes that keep none. A FAT or exFAT volume
// stores no modes: every item there reports what its mount options decide
// (often 0777, or 0755 for a kernel FAT mounted with umask=022), which says
// nothing about the item and must not travel with a copy of it.

#include <sys/types.h>

#include <cstdint>
#include <functional>

// The process's file mode creation mask, read without changing it (umask(2)
// would change it for every other thread for a moment); 022 when it cannot
// be read.
mode_t CurrentUmask();

// What a new item of this user gets: 0666 for a file, 0777 for a folder,
// less the umask.
mode_t NewItemMode(bool folder);

// Whether the volume holding the open file or folder `fd` keeps no modes:
// the kernel's FAT and exFAT, or a FUSE mount of a FAT-family file system
// (told by its subtype, or for a block device mounted without one, by what
// the device holds).
bool VolumeKeepsNoModes(int fd);

// Test hook: when set, answers VolumeKeepsNoModes for the device `device`
// in place of the volume's own type. Returns the previous hook.
using VolumeModesHook = std::function<bool(dev_t device)>;
VolumeModesHook SetVolumeModesHook(VolumeModesHook hook);

// How far what was learnt of the volume holding an item carries. Mount IDs
// are reused as device numbers are, so an answer lasts only where the mount
// is known by the kernel's unique mount ID (`statx` STX_MNT_ID_UNIQUE, Linux
// 6.8 on), or where the volume is a kernel file system whose behaviour is
// known; a FUSE or FAT-family volume without that ID is asked again at each
// use.
struct VolumeIdentity {
  bool lasting = false;   // the answer may be kept under `key`
  bool uniqueId = false;  // `key` is the unique mount ID, not the device
  uint64_t key = 0;
};
VolumeIdentity IdentifyVolume(int fd);

// Test hook: when set, answers IdentifyVolume for the device `device`.
// Returns the previous hook.
using VolumeIdentityHook = std::function<VolumeIdentity(dev_t device)>;
VolumeIdentityHook SetVolumeIdentityHook(VolumeIdentityHook hook);
