/*
 * Finds and handles files on a freedesktop-style desktop: user folders come from the XDG
 * variables, and the trash keeps each item under files/ with a record under info/. Labels, hidden
 * extensions and stationery live as key=value text in one extended attribute, which both setters
 * read and then rewrite whole. Finder info and resource forks come from extended attributes of
 * their own; a fork is copied into one block and parsed into entries that point into it. Whole
 * files are read with pread; FileWriter keeps the first failure, logs it at finish and deletes
 * what it wrote.
 */
#include "support/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/AtomicSwap.h"
#include "platform/DesktopBus.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FolderEntries.h"
#include "support/CSCore.h"
#include "support/Categories.h"
#include "support/FileErrors.h"
#include "support/Numbers.h"

// Names of the extended attributes read and written below; the last one holds this code's own
// key=value record.
const QString kFinderInfoAttribute = QStringLiteral("com.apple.FinderInfo");
const QString kResourceForkAttribute = QStringLiteral("com.apple.ResourceFork");
const QString kFileAttributesAttribute = QStringLiteral("cs.fileAttributes");

namespace {

// Paths become bytes in the file-system encoding before they reach the POSIX calls.
QByteArray Encoded(const QString& path) {
  return QFile::encodeName(path);
}

QString DataHome() {
  return EnvironmentFolder("XDG_DATA_HOME", ".local/share");
}

// The download folder the desktop names in user-dirs.dirs
// (XDG_DOWNLOAD_DIR="$HOME/Downloads"); a value that is neither below $HOME
// nor absolute is ignored, as the format demands.
QString DownloadsFolder() {
  // The folder comes from XDG_CONFIG_HOME, or ~/.config when that is unset or relative.
  QFile file(EnvironmentFolder("XDG_CONFIG_HOME", ".config") + QStringLiteral("/user-dirs.dirs"));
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray key = "XDG_DOWNLOAD_DIR=";
    while (!file.atEnd()) {
      // Lines are read at most 4096 bytes at a time and trimmed, so indented keys still match.
      const QByteArray line = file.readLine(4096).trimmed();
      if (!line.startsWith(key)) continue;
      QByteArray value = line.mid(key.size());
      // Only a quoted value is taken; a line such as XDG_DOWNLOAD_DIR=$HOME/x is skipped.
      if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) continue;
      QString path = QString::fromUtf8(value.mid(1, value.size() - 2));
      // mid(5) keeps what follows "$HOME": "$HOME/Downloads" becomes the home folder +
      // "/Downloads", and a bare "$HOME" becomes the home folder itself.
      if (path == QLatin1String("$HOME") || path.startsWith(QLatin1String("$HOME/")))
        path = HomeFolderPath() + path.mid(5);
      // A value still relative after the $HOME expansion is passed over, and the search goes on to
      // later lines.
      if (path.startsWith(QLatin1Char('/'))) return QDir::cleanPath(path);
    }
  }
  // Used when the file is missing or has no usable line.
  return HomeFolderPath() + QStringLiteral("/Downloads");
}

QString TrashFolder() {
  return DataHome() + QStringLiteral("/Trash");
}

// The file error for a failed change to the file system; a missing item
// reads as "can't be found" whatever was being done.
FileError FileErrorForErrno(int errorNumber) {
  // Any number other than ENOENT takes the write row, so a number with no row of its own gives
  // kFileErrorCantWrite.
  return ConvertUnixErrorCore(errorNumber == ENOENT ? kFileOperationOpen : kFileOperationWrite, errorNumber);
}

QString ReasonForErrno(int errorNumber) {
  return FileErrorDescription(FileErrorForErrno(errorNumber));
}

// ---- Our attribute: label, hidden extension, stationery ----------------------

constexpr qsizetype kFileAttributesMaxSize = 1024;

// Defaults stand for keys that are absent from the stored text.
struct OwnAttributes {
  uint32_t label = 0;
  bool extensionHidden = false;
  bool stationery = false;
};

// Returns false when the attribute is missing or longer than 1024 bytes, and leaves `out`
// untouched then. It still returns true when no key is recognized. Lines without '=', with an
// empty key or with a value that isn't an unsigned number are skipped, and unknown keys are
// ignored. A key given twice takes its last value.
bool ReadOwnAttributes(const QString& path, OwnAttributes* out) {
  QByteArray value;
  if (!GetExtendedAttribute(path, kFileAttributesAttribute, &value) || value.size() > kFileAttributesMaxSize)
    return false;
  for (const QByteArray& line : value.split('\n')) {
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0) continue;
    const QByteArray key = line.left(equals).trimmed();
    bool ok = false;
    const uint number = line.mid(equals + 1).trimmed().toUInt(&ok);
    if (!ok) continue;
    if (key == "label") out->label = number;
    if (key == "hiddenExtension") out->extensionHidden = number != 0;
    if (key == "stationery") out->stationery = number != 0;
  }
  return true;
}

// Every key is written each time, so callers first read the stored record, or the keys they don't
// change fall back to their defaults.
bool WriteOwnAttributes(const QString& path, const OwnAttributes& attributes) {
  const QByteArray value = "label=" + QByteArray::number(attributes.label) +
                           "\nhiddenExtension=" + QByteArray::number(attributes.extensionHidden ? 1 : 0) +
                           "\nstationery=" + QByteArray::number(attributes.stationery ? 1 : 0) + "\n";
  return SetExtendedAttribute(path, kFileAttributesAttribute, value);
}

// ---- Folder walks --------------------------------------------------------------

// Sums the sizes of the regular files below an open folder, never following
// links; stops early once `*total` reaches `limit`.
void SumFolder(int folderFd, uint64_t* total, uint64_t limit) {
  // fdopendir takes over the descriptor, and closedir closes it later; when fdopendir fails, the
  // descriptor is closed here so that none leaks.
  DIR* dir = fdopendir(folderFd);
  if (!dir) {
    close(folderFd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    // Skips "." and "..": following them would walk the same folder again without end.
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    // DT_LNK entries match neither branch, so links are never counted or followed.
    if (entry->d_type == DT_DIR) {
      const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) SumFolder(child, total, limit);
    } else if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(info.st_mode)) {
        *total += uint64_t(info.st_size);
      } else if (S_ISDIR(info.st_mode)) {
        const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) SumFolder(child, total, limit);
      }
    }
    // Checked after each entry and again in each caller after a nested walk returns, so the whole
    // walk stops. The total can pass the limit by the last file's size: with a 100-byte limit and
    // files of 60 and 70 bytes, it ends at 130.
    if (*total >= limit) break;
  }
  closedir(dir);
}

// Returns 0 when the path can't be opened as a folder, and so for a link to a folder as well.
uint64_t WalkFolder(const QString& path, uint64_t limit) {
  uint64_t total = 0;
  const int fd = open(Encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) SumFolder(fd, &total, limit);
  return total;
}

// Gives the owner read and write (and search, for a folder) on one item
// below an open folder (or a path when folderFd is AT_FDCWD), then on a
// folder's contents. Nothing is given to the group or to others: on a
// shared machine they could otherwise replace what is inside a user's
// drawing or log. Links are skipped: changing one would change its target.
void GivePermissionsAt(int folderFd, const QByteArray& name, const QString& shownPath) {
  struct stat info {};
  if (fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    LogString("Can't get permissions for %@. %@", shownPath, ReasonForErrno(errno));
    return;
  }
  if (S_ISLNK(info.st_mode)) return;
  // The setuid, setgid and sticky bits stay as they were; only the owner bits are added.
  const mode_t mode = info.st_mode & 07777;
  // 0700 for a folder, so that it can be listed and entered, and 0600 for a file.
  const mode_t wanted = S_ISDIR(info.st_mode) ? mode_t(S_IRWXU) : mode_t(S_IRUSR | S_IWUSR);
  // Mode bits are only changed when some are missing: a 0444 file becomes 0644, while a 0755
  // folder is left alone.
  if ((mode & wanted) != wanted) {
    int status = fchmodat(folderFd, name.constData(), mode | wanted, AT_SYMLINK_NOFOLLOW);
    // Without /proc the C library cannot change a file's mode without the
    // chance of following a link; the item was just seen not to be one.
    if (status != 0 && (errno == EOPNOTSUPP || errno == ENOSYS))
      status = fchmodat(folderFd, name.constData(), mode | wanted, 0);
    if (status != 0) {
      LogString("Can't change permissions of %@. %@", shownPath, ReasonForErrno(errno));
      return;
    }
  }
  // Files end here; only folders go on to their contents.
  if (!S_ISDIR(info.st_mode)) return;
  DIR* dir = OpenFolderAt(folderFd, name.constData());
  if (!dir) return;
  const std::vector<QByteArray> names = FolderEntryNames(dir);
  // From the last item listed to the first.
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    GivePermissionsAt(dirfd(dir), *it, shownPath + QLatin1Char('/') + QFile::decodeName(*it));
  closedir(dir);
}

// ---- Sizes -----------------------------------------------------------------------

// "%.0,f" / "%.2,f": fixed decimals with thousands separated by commas.
QString GroupedDecimal(double value, int decimals) {
  // Commas are inserted from the right, so earlier positions stay valid. 1234567.5 with 2 decimals
  // gives "1234567.50"; commas go in at 4 and then at 1, giving "1,234,567.50". The sign is
  // skipped: "-123" gets no comma.
  QString text = QString::number(value, 'f', decimals);
  qsizetype end = text.indexOf(QLatin1Char('.'));
  if (end < 0) end = text.size();
  const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
  for (qsizetype i = end - 3; i > start; i -= 3) text.insert(i, QLatin1Char(','));
  return text;
}

// ---- Resource forks --------------------------------------------------------------

// True when [offset, offset + length) lies inside [0, limit); wrap-safe.
bool Within(uint64_t offset, uint64_t length, uint64_t limit) {
  // Subtracting from limit avoids the overflow that offset + length could cause; offset 10 with
  // length 5 and limit 12 fails, because 5 > 2.
  return offset <= limit && length <= limit - offset;
}

// The fork's layout: a 16-byte header (data offset, map offset, data length,
// map length); in the map at 24 the type list's offset; the type list holds
// the type count - 1, then 8-byte entries (type, reference count - 1,
// reference list offset from the type list); references are 12 bytes (id,
// name offset, attributes, 24-bit data offset, 4 reserved); each resource's
// data is a 32-bit length and the bytes.
bool ParseForkBlock(const uint8_t* block, uint64_t size, std::vector<ResourceEntry>* entries) {
  constexpr uint64_t kHeaderSize = 16, kMapTypeListOffset = 24, kTypeEntrySize = 8, kReferenceSize = 12;
  if (size < kHeaderSize) return false;
  const uint64_t dataOffset = ReadBigEndian(block, 4), mapOffset = ReadBigEndian(block + 4, 4);
  const uint64_t dataLength = ReadBigEndian(block + 8, 4), mapLength = ReadBigEndian(block + 12, 4);
  // Both the data area and the map must lie inside the block before any offset into them is used.
  if (!Within(dataOffset, dataLength, size) || !Within(mapOffset, mapLength, size)) return false;
  // The map must reach the 2-byte type-list offset field at 24.
  if (mapLength < kMapTypeListOffset + 2) return false;
  const uint64_t mapEnd = mapOffset + mapLength;
  const uint64_t dataEnd = dataOffset + dataLength;
  // Only a capacity hint from the map size, capped at the entry limit; it doesn't bound what
  // follows.
  entries->reserve(size_t(std::min<uint64_t>(mapLength / 20, kResourceForkMaxEntries)));

  // The type-list offset is counted from the map's start.
  const uint64_t typeList = mapOffset + ReadBigEndian(block + mapOffset + kMapTypeListOffset, 2);
  if (!Within(typeList, 2, mapEnd)) return false;
  const uint64_t typesMinusOne = ReadBigEndian(block + typeList, 2);
  // The count is stored minus one, so 0xFFFF (that is, -1) means zero types.
  if (typesMinusOne == 0xFFFF) return true;  // no resources at all
  const uint64_t typeCount = uint64_t(typesMinusOne) + 1;
  // The whole array of type entries must fit in the map before any of them is read.
  if (!Within(typeList + 2, typeCount * kTypeEntrySize, mapEnd)) return false;

  for (uint64_t t = 0; t < typeCount; ++t) {
    const uint8_t* type = block + typeList + 2 + t * kTypeEntrySize;
    // Also stored minus one, so one type holds 1 to 65,536 references.
    const uint64_t referenceCount = ReadBigEndian(type + 4, 2) + 1;
    const uint64_t referenceList = typeList + ReadBigEndian(type + 6, 2);
    if (!Within(referenceList, referenceCount * kReferenceSize, mapEnd)) return false;
    // Caps the total over all types, so a fork can't make the entry list grow without bound.
    if (entries->size() + referenceCount > kResourceForkMaxEntries) return false;
    for (uint64_t r = 0; r < referenceCount; ++r) {
      const uint8_t* reference = block + referenceList + r * kReferenceSize;
      // Only the low 24 bits of the 4-byte field after the name offset are read; they count from
      // the data area's start.
      const uint64_t item = dataOffset + ReadBigEndian(reference + 5, 3);
      if (!Within(item, 4, dataEnd)) return false;
      const uint32_t length = uint32_t(ReadBigEndian(block + item, 4));
      // Both the length word and the bytes it announces must end inside the data area.
      if (!Within(item + 4, length, dataEnd)) return false;
      ResourceEntry entry;
      entry.type = uint32_t(ReadBigEndian(type, 4));
      entry.id = int16_t(ReadBigEndian(reference, 2));
      entry.length = length;
      // Points into the block: an entry is valid only while the block that owns it lives. Names
      // and attributes aren't kept.
      entry.data = block + item + 4;
      entries->push_back(entry);
    }
  }
  return true;
}

}  // namespace

// ---- Paths and folders -------------------------------------------------------

QString HomeFolderPath() {
  return QDir::homePath();
}

// An empty or relative value is ignored: with XDG_CACHE_HOME unset this gives the home folder +
// "/.cache".
QString EnvironmentFolder(const char* variable, const char* fallbackBelowHome) {
  const QString value = QString::fromLocal8Bit(qgetenv(variable));
  if (!value.isEmpty() && value.startsWith(QLatin1Char('/'))) return QDir::cleanPath(value);
  return HomeFolderPath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

// Creates the folder when it is missing. Returns a null string for an unknown kind or when the
// folder can't be made.
QString PathForUserFolder(int directory) {
  QString path;
  switch (directory) {
    case kUserFolderCaches:
      path = EnvironmentFolder("XDG_CACHE_HOME", ".cache");
      break;
    case kUserFolderApplicationSupport:
      path = DataHome();
      break;
    case kUserFolderTrash:
      path = TrashFolder();
      break;
    case kUserFolderDownloads:
      path = DownloadsFolder();
      break;
    default:
      return QString();
  }
  if (!QDir().mkpath(path)) return QString();
  return path;
}

bool ArePathsEqual(const QString& a, const QString& b) {
  // Two null paths are equal, but a null path and an empty one aren't; otherwise paths must match
  // exactly, case included.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return a == b;
}

QString RootPath() {
  return QStringLiteral("/");
}

// Purely textual: a relative path is made absolute against the current folder, and "." and ".."
// are resolved, but links are not. The result never ends in '/' unless it is "/".
QString CanonicalPath(const QString& path) {
  if (path.isNull()) return QString();
  QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
  while (clean.size() > 1 && clean.endsWith(QLatin1Char('/'))) clean.chop(1);
  return clean;
}

bool IsCanonicallyEqual(const QString& a, const QString& b) {
  return ArePathsEqual(CanonicalPath(a), CanonicalPath(b));
}

bool ShowInFinder(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  // A real folder is opened itself; a file or a link opens its containing folder.
  const QString folder = info.isDir() && !info.isSymLink() ? CanonicalPath(path) : info.absolutePath();
  auto openFolder = [folder] { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
  // The desktop's file manager interface selects the item in its folder;
  // where no file manager offers it, opening the folder works on every
  // desktop.
  const QString item = QUrl::fromLocalFile(CanonicalPath(path)).toString(QUrl::FullyEncoded);
  // When the desktop interface accepts the request, its outcome arrives later through the
  // callback, which opens the folder if the item wasn't shown; true is returned without waiting
  // for it.
  if (SharedDesktopBus().showItems({item}, nullptr, [openFolder](bool shown) {
        if (!shown) openFolder();
      }))
    return true;
  return openFolder();
}

QString UniqueName(const QString& base, const QString& extension, const UniqueNameTest& isFree) {
  QString name = base;
  // '/' and ':' are removed from the name, and an empty result is named "untitled".
  name.remove(QLatin1Char('/')).remove(QLatin1Char(':'));
  if (name.isEmpty()) name = QStringLiteral("untitled");
  QString ext = extension;
  QString candidate = name;
  if (!ext.isEmpty()) {
    // "archive.tar" zipped becomes "archive.tar.zip", not "archivetar.zip".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only when the dot is neither first nor last: "archive.tar" with "zip" gives the name
    // "archive" and the extension "tar.zip".
    if (ext.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0 && dot > 0 && dot < name.size() - 1) {
      ext = name.mid(dot + 1) + QLatin1Char('.') + ext;
      name.truncate(dot);
    }
    // Any other dots leave the name, so "my.doc" with "txt" becomes "mydoc.txt"; a name of dots
    // only becomes "untitled".
    name.remove(QLatin1Char('.'));
    if (name.isEmpty()) name = QStringLiteral("untitled");
    candidate = name + QLatin1Char('.') + ext;
  }
  if (isFree(candidate)) return candidate;
  // The plain name is tried first, then "-1" up to "-kUniqueNameMaxNumber": "Report.txt" taken,
  // then "Report-1.txt", "Report-2.txt".
  for (int i = 1; i <= kUniqueNameMaxNumber; ++i) {
    candidate = ext.isEmpty() ? StringWithFormat("%@-%d", name, i) : StringWithFormat("%@-%d.%@", name, i, ext);
    if (isFree(candidate)) return candidate;
  }
  // When every numbered name is taken, a GUID is used without testing it.
  return ext.isEmpty() ? GuidString() : GuidString() + QLatin1Char('.') + ext;
}

QString UniqueFileName(const QString& folder, const QString& base, const QString& extension) {
  const QString name = UniqueName(base, extension, [&](const QString& candidate) {
    struct stat info {};
    // A name counts as free only when lstat fails with ENOENT: a dangling link or an unreadable
    // entry counts as taken. The answer holds only at the moment of the test.
    return lstat(Encoded(folder + QLatin1Char('/') + candidate).constData(), &info) != 0 && errno == ENOENT;
  });
  return folder + QLatin1Char('/') + name;
}

bool IsTempFile(const QString& path) {
  if (path.isEmpty()) return false;
  for (const char* prefix : {"/tmp/", "/var/", "/dev/shm/"})
    if (path.startsWith(QLatin1String(prefix))) return true;
  const QString temp = QDir::tempPath() + QLatin1Char('/');
  // The size test keeps an empty temp path (which would give "/") from matching every path.
  if (temp.size() > 1 && path.startsWith(temp)) return true;
  const QString caches = EnvironmentFolder("XDG_CACHE_HOME", ".cache") + QLatin1Char('/');
  // The cache folder is compared without regard to case, unlike the prefixes above.
  return path.startsWith(caches, Qt::CaseInsensitive);
}

bool IsFileInTrash(const QString& path) {
  if (path.isEmpty()) return false;
  if (path.startsWith(TrashFolder() + QLatin1Char('/'))) return true;
  // The trash folders at the top of other volumes.
  return path.contains(QStringLiteral("/.Trash-%1/").arg(getuid())) ||
         path.contains(QStringLiteral("/.Trash/%1/").arg(getuid()));
}

bool CanWriteToFolder(const QString& folder) {
  const QByteArray path = Encoded(folder + QLatin1Char('/') + GuidString() + QStringLiteral(".txt"));
  // O_EXCL with a GUID name means the test never opens or overwrites an existing file; it is
  // removed at once.
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  close(fd);
  unlink(path.constData());
  return true;
}

// ---- Reading and testing files -------------------------------------------------

void* ReadFile(const QString& path, uint64_t* length) {
  // The length is cleared first, so it reads 0 on every failure.
  if (length) *length = 0;
  if (path.isEmpty()) return nullptr;
  // Non-blocking, so that a named pipe cannot hold the caller; only regular
  // files are read.
  const int fd = open(Encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Only regular, non-empty files up to kReadFileMaxSize are read; an empty file gives null as
  // well.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      uint64_t(info.st_size) > kReadFileMaxSize) {
    close(fd);
    return nullptr;
  }
  const uint64_t size = uint64_t(info.st_size);
  auto* block = static_cast<uint8_t*>(AllocateMemory(size));
  if (!block) {
    close(fd);
    return nullptr;
  }
  // pread may answer fewer bytes than asked without being at the end.
  uint64_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, block + done, size_t(size - done), off_t(done));
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 means the file shrank while being read; the loop stops and the size check below
    // rejects the result.
    if (got <= 0) break;
    done += uint64_t(got);
  }
  close(fd);
  if (done != size) {
    FreeMemory(block);
    return nullptr;
  }
  // The caller receives a block from AllocateMemory, which is released with FreeMemory as on the
  // failure path above.
  if (length) *length = size;
  return block;
}

bool IsFileStationery(const QString& path) {
  constexpr qsizetype kFinderInfoMaxSize = 1024;
  const qsizetype size = ExtendedAttributeSize(path, kFinderInfoAttribute);
  // The attribute must reach byte 8 and be no longer than 1024 bytes before it is read.
  if (size > 8 && size <= kFinderInfoMaxSize) {
    QByteArray info;
    // The Finder flags are big-endian at byte 8; bit 3 of that byte is the
    // stationery flag.
    if (GetExtendedAttribute(path, kFinderInfoAttribute, &info) && info.size() > 8 && (uchar(info[8]) & 0x08))
      return true;
  }
  OwnAttributes own;
  // Either source marks stationery: the Finder flag or this code's own record.
  return ReadOwnAttributes(path, &own) && own.stationery;
}

// The first four bytes of the Finder info, read big-endian; 0 when the attribute is missing,
// shorter than 4 bytes or longer than 1024 bytes.
uint32_t FileTypeCode(const QString& path) {
  constexpr qsizetype kFinderInfoMaxSize = 1024;
  const qsizetype size = ExtendedAttributeSize(path, kFinderInfoAttribute);
  if (size < 4 || size > kFinderInfoMaxSize) return 0;
  QByteArray info;
  if (!GetExtendedAttribute(path, kFinderInfoAttribute, &info) || info.size() < 4) return 0;
  return uint32_t(uchar(info[0])) << 24 | uint32_t(uchar(info[1])) << 16 | uint32_t(uchar(info[2])) << 8 |
         uint32_t(uchar(info[3]));
}

bool SetFileStationery(const QString& path, bool stationery) {
  OwnAttributes own;
  // The stored record is read first, so the label and the hidden extension survive; when there is
  // none, they are written as defaults.
  ReadOwnAttributes(path, &own);
  own.stationery = stationery;
  return WriteOwnAttributes(path, own);
}

bool IsFileLocked(const QString& path) {
  struct statx info {};
  if (statx(AT_FDCWD, Encoded(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) return false;
  // The immutable flag counts only when the mask says the file system reports it. The link itself
  // is examined, not its target.
  return (info.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (info.stx_attributes & STATX_ATTR_IMMUTABLE);
}

bool IsFileMutable(const QString& path) {
  const QByteArray name = Encoded(path);
  struct stat info {};
  if (stat(name.constData(), &info) != 0) return false;
  // All three are needed: write access for this process, the owner's read and write bits, and no
  // immutable flag.
  return access(name.constData(), W_OK) == 0 && (info.st_mode & 0600) == 0600 && !IsFileLocked(path);
}

uint32_t PermissionsForFile(const QString& path, bool* isFolder) {
  if (isFolder) *isFolder = false;
  struct stat info {};
  // lstat reports a link's own mode, not its target's. On failure this returns 0, with isFolder
  // left false.
  if (lstat(Encoded(path).constData(), &info) != 0) {
    LogString("Can't get permissions for %@. %@", path, ReasonForErrno(errno));
    return 0;
  }
  if (isFolder) *isFolder = S_ISDIR(info.st_mode);
  return info.st_mode & 07777;
}

void GiveUserFilePermissions(const QString& path) {
  // AT_FDCWD makes a relative path count from the current folder.
  GivePermissionsAt(AT_FDCWD, Encoded(path), path);
}

const QStringList& TechnicalTextTypes() {
  // Built once on first use and shared; extensions are lower-case, without the dot.
  static const QStringList types = {
      "asm",          "c",  "c++",  "cc",   "cp",   "cpp",     "crash", "css", "csv", "dif", "dtd",
      "entitlements", "h",  "hang", "ips",  "java", "js",      "json",  "log", "m",   "mm",  "playhouse",
      "plist",        "ps", "r",    "sdef", "spin", "strings", "swift", "xib", "xml"};
  return types;
}

// ---- Attributes, dates and sizes ----------------------------------------------

void GetFinderAttributes(const QString& path, FinderAttributes* record) {
  if (!record) return;
  *record = FinderAttributes{};
  if (path.isEmpty()) return;
  struct statx info {};
  if (statx(AT_FDCWD, Encoded(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return;
  record->valid = true;
  // Set only when the file system reports a birth time; the value is in seconds since the Unix
  // epoch, with the fraction from the nanoseconds.
  if (info.stx_mask & STATX_BTIME) record->creationDate = double(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9;
  record->immutable = (info.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (info.stx_attributes & STATX_ATTR_IMMUTABLE);
  OwnAttributes own;
  if (ReadOwnAttributes(path, &own)) {
    record->labelNumber = own.label;
    record->extensionHidden = own.extensionHidden;
  }
}

void SetFinderAttributes(const QString& path, const FinderAttributes& record) {
  if (path.isEmpty() || !record.valid) return;
  OwnAttributes own;
  // Read first, so the stored stationery flag survives. The write's result is not reported.
  ReadOwnAttributes(path, &own);
  own.label = record.labelNumber;
  own.extensionHidden = record.extensionHidden;
  WriteOwnAttributes(path, own);
}

bool GetFileCreationDate(const QString& path, double* date) {
  struct statx info {};
  // Flags 0 follow links, and false is returned when the file system gives no birth time.
  if (statx(AT_FDCWD, Encoded(path).constData(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
    return false;
  if (date) *date = double(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9;
  return true;
}

bool GetFileModificationDate(const QString& path, double* date) {
  struct stat info {};
  if (stat(Encoded(path).constData(), &info) != 0) return false;
  if (date) *date = double(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
  return true;
}

// Always refuses: a creation date is never set here.
bool SetFileCreationDate(const QString&, double) {
  return false;
}

bool SetFileModificationDate(const QString& path, double date) {
  if (!std::isfinite(date)) return false;
  const double whole = std::floor(date);
  timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time unchanged.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(whole);
  // The fraction becomes nanoseconds: 1.25 gives 1 s and 250,000,000 ns, and -0.5 gives -1 s and
  // 500,000,000 ns. The cap keeps rounding from reaching 1e9, which utimensat refuses.
  times[1].tv_nsec = long(std::min(999999999.0, (date - whole) * 1e9));
  return utimensat(AT_FDCWD, Encoded(path).constData(), times, 0) == 0;
}

uint64_t SizeOfFile(const QString& path) {
  struct stat info {};
  // stat follows links; 0 also stands for any failure.
  if (stat(Encoded(path).constData(), &info) != 0) return 0;
  return uint64_t(info.st_size);
}

uint64_t SizeOfFolder(const QString& path) {
  return WalkFolder(path, UINT64_MAX);
}

bool FolderExceedsSize(const QString& path, uint64_t limit) {
  // True once the walk reaches the limit, so a limit of 0 is always exceeded.
  return WalkFolder(path, limit) >= limit;
}

QString FileSizeString(uint64_t bytes) {
  float quotient;
  const char* unit;
  // Decimal units of 1000: anything below 1,000,000 bytes is shown in KB, so 500 bytes gives "0.50
  // KB".
  if (bytes < 1000000ull) {
    quotient = float(double(bytes) / 1e3);
    unit = "KB";
  } else if (bytes < 1000000000ull) {
    quotient = float(double(bytes) / 1e6);
    unit = "MB";
  } else if (bytes < 1000000000000ull) {
    quotient = float(double(bytes) / 1e9);
    unit = "GB";
  } else {
    quotient = float(double(bytes) / 1e12);
    unit = "TB";
  }
  // Whole quotients drop their decimals: 2,000,000 bytes gives "2 MB" and 1,500,000 gives "1.50
  // MB". Very large values get grouping, as in "5,000 TB".
  const bool whole = quotient == std::floor(quotient);
  return GroupedDecimal(double(quotient), whole ? 0 : 2) + QLatin1Char(' ') + QLatin1String(unit);
}

// ---- Resource forks ----------------------------------------------------------

void FreeResourceForkContents(ResourceForkContents* contents) {
  if (!contents) return;
  // Entries point into the block, so both go together and the contents are left empty.
  FreeMemory(contents->block);
  contents->block = nullptr;
  contents->blockLength = 0;
  contents->entries.clear();
  contents->entries.shrink_to_fit();
}

bool HasResources(const QString& path) {
  // True even for an empty fork, because only a missing attribute gives a negative size.
  return ExtendedAttributeSize(path, kResourceForkAttribute) >= 0;
}

uint64_t ResourceForkLength(const QString& path) {
  const qsizetype size = ExtendedAttributeSize(path, kResourceForkAttribute);
  return size > 0 ? uint64_t(size) : 0;
}

bool ParseResourceFork(const uint8_t* data, uint64_t length, ResourceForkContents* contents) {
  if (!contents) return false;
  *contents = ResourceForkContents{};
  if (!data || length == 0 || length > kResourceForkMaxSize) return false;
  // The bytes are copied, so the entries stay valid after the caller's buffer is gone.
  auto* block = static_cast<uint8_t*>(AllocateMemory(length));
  if (!block) return false;
  std::memcpy(block, data, size_t(length));
  contents->block = block;
  contents->blockLength = length;
  // On a parse failure the copy is released, so no partly filled contents are handed back.
  if (!ParseForkBlock(block, length, &contents->entries)) {
    FreeResourceForkContents(contents);
    return false;
  }
  return true;
}

bool ReadResourceFork(const QString& path, ResourceForkContents* contents) {
  if (!contents) return false;
  *contents = ResourceForkContents{};
  const qsizetype size = ExtendedAttributeSize(path, kResourceForkAttribute);
  // The size is checked before the attribute is read, so an oversized fork is never loaded.
  if (size <= 0 || uint64_t(size) > kResourceForkMaxSize) return false;
  QByteArray fork;
  if (!GetExtendedAttribute(path, kResourceForkAttribute, &fork)) return false;
  return ParseResourceFork(reinterpret_cast<const uint8_t*>(fork.constData()), uint64_t(fork.size()), contents);
}

bool DeleteResourceFork(const QString& path, CSError* error) {
  int errorNumber = 0;
  if (RemoveExtendedAttribute(path, kResourceForkAttribute, &errorNumber)) return true;
  if (error) *error = ErrorForFileError(FileErrorForErrno(errorNumber));
  return false;
}

QString GetLinkFromWebloc(const QString& path, QString* name) {
  constexpr uint32_t kUrlType = 0x75726C20;   // 'url '
  constexpr uint32_t kNameType = 0x75726C6E;  // 'urln'
  ResourceForkContents contents;
  if (!ReadResourceFork(path, &contents)) return QString();
  const ResourceEntry* link = nullptr;
  const ResourceEntry* title = nullptr;
  for (const ResourceEntry& entry : contents.entries) {
    // The last entry of each type wins, and its bytes are read as Latin-1.
    if (entry.type == kUrlType) link = &entry;
    if (entry.type == kNameType) title = &entry;
  }
  QString result;
  if (link) {
    result = QString::fromLatin1(reinterpret_cast<const char*>(link->data), qsizetype(link->length));
    if (title && name)
      *name = QString::fromLatin1(reinterpret_cast<const char*>(title->data), qsizetype(title->length));
  }
  // The strings above own their characters, so the block can be freed before returning.
  FreeResourceForkContents(&contents);
  return result;
}

// ---- Items -------------------------------------------------------------------------

void RemoveItemAtPath(const QString& path) {
  // An empty path is ignored.
  if (!path.isEmpty()) RemoveItemTree(path);
}

namespace {
// Moves an item to a name that must still be free: another program may have
// trashed something under the same name since the name was chosen, and a
// plain rename would silently destroy it. File systems without the no-replace
// flag get a check just before the rename, which leaves only a tiny window.
bool RenameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
  if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag isn't supported; any other failure keeps its errno for the
  // caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat info {};
  if (lstat(to.constData(), &info) == 0) {
    // Reported as EEXIST, just as the no-replace flag would report it.
    errno = EEXIST;
    return false;
  }
  return rename(from.constData(), to.constData()) == 0;
}
}  // namespace

bool RenameItemWithoutReplacing(const QString& from, const QString& to) {
  return RenameWithoutReplacing(Encoded(from), Encoded(to));
}

bool MoveItemToTrash(const QString& path, QString* trashedPath, CSError* error) {
  // Turns an errno into the caller's error and returns false.
  auto fail = [&](int errorNumber) {
    if (error) *error = ErrorForFileError(FileErrorForErrno(errorNumber));
    return false;
  };
  const QString absolute = QFileInfo(path).absoluteFilePath();
  struct stat info {};
  // lstat lets a link be trashed as itself; an empty path fails as ENOENT.
  if (path.isEmpty() || lstat(Encoded(absolute).constData(), &info) != 0) return fail(path.isEmpty() ? ENOENT : errno);
  const QString trash = TrashFolder();
  const QString files = trash + QStringLiteral("/files"), infos = trash + QStringLiteral("/info");
  // When mkpath fails without setting errno, EACCES is reported instead.
  if (!QDir().mkpath(DataHome())) return fail(errno ? errno : EACCES);
  for (const QString& folder : {trash, files, infos}) {
    // The trash folders are made owner-only, and an existing folder is accepted.
    if (mkdir(Encoded(folder).constData(), 0700) != 0 && errno != EEXIST) return fail(errno);
  }
  // The record is made first and exclusively: it reserves the name.
  const QFileInfo item(absolute);
  // A folder keeps its whole name. A file splits at its first dot: "a.tar.gz" gives "a" and
  // "tar.gz", so a second copy becomes "a-1.tar.gz".
  const QString suffix = item.isDir() ? QString() : item.completeSuffix();
  const QString base =
      suffix.isEmpty() ? item.fileName() : item.fileName().left(item.fileName().size() - suffix.size() - 1);
  QString name, infoPath;
  int fd = -1;
  // Up to four tries: another program can take a tested name before the open, and O_EXCL then
  // fails with EEXIST.
  for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
    name = UniqueName(base, suffix, [&](const QString& candidate) {
      struct stat other {};
      return lstat(Encoded(files + QLatin1Char('/') + candidate).constData(), &other) != 0 &&
             lstat(Encoded(infos + QLatin1Char('/') + candidate + QStringLiteral(".trashinfo")).constData(), &other) !=
                 0;
    });
    infoPath = infos + QLatin1Char('/') + name + QStringLiteral(".trashinfo");
    fd = open(Encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Any failure other than a taken name ends the move at once.
    if (fd < 0 && errno != EEXIST) return fail(errno);
  }
  if (fd < 0) return fail(EEXIST);
  // The path is percent-encoded with '/' kept, and the date is local time without a zone.
  const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") + "\nDeletionDate=" +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
                            "\n";
  // A short write counts as a failure, and the record is removed so that its name is free again.
  const bool written = write(fd, record.constData(), size_t(record.size())) == ssize_t(record.size());
  close(fd);
  if (!written) {
    const int errorNumber = errno;
    unlink(Encoded(infoPath).constData());
    return fail(errorNumber);
  }
  const QString destination = files + QLatin1Char('/') + name;
  if (!RenameWithoutReplacing(Encoded(absolute), Encoded(destination))) {
    int errorNumber = errno;
    // On another device: copy in whole, and only then remove the original.
    bool moved = false;
    // EXDEV means the item is on another device, where rename can't move it.
    if (errorNumber == EXDEV) {
      moved = CopyItemTree(absolute, destination);
      // Read at once, since later calls may change errno.
      errorNumber = errno;
      if (moved && !RemoveItemTree(absolute)) {
        // Part of the original may be gone already, so the copy in the
        // trash is the only whole one left: it stays there, with its record.
        if (trashedPath) *trashedPath = destination;
        return fail(errno);
      }
    }
    if (!moved) {
      // Nothing was moved, so the record is removed to free its name.
      unlink(Encoded(infoPath).constData());
      return fail(errorNumber);
    }
  }
  if (trashedPath) *trashedPath = destination;
  return true;
}

bool ParseDownloadName(const QString& fileName, const QString& productName, int32_t version[3], QString* bestName) {
  // The name needs the product, '_', three digits and ".dmg" or ".zip": "App_123.dmg" gives 1, 2
  // and 3.
  if (!version || fileName.size() < 9) return false;
  qsizetype end;
  if (fileName.endsWith(QLatin1String(".dmg"))) {
    end = fileName.size() - 4;
  } else if (fileName.endsWith(QLatin1String(".zip"))) {
    end = fileName.size() - 4;
  } else {
    return false;
  }
  const qsizetype underscore = fileName.indexOf(QLatin1Char('_'));
  if (underscore < 0 || underscore >= end) return false;
  // The product is everything before the first underscore, compared without regard to case.
  if (fileName.left(underscore).compare(productName, Qt::CaseInsensitive) != 0) return false;
  const QStringView digits = QStringView(fileName).mid(underscore + 1, end - underscore - 1);
  if (digits.size() < 3) return false;
  if (!digits[0].isDigit() || !digits[1].isDigit() || !digits[2].isDigit()) return false;
  const int32_t major = digits[0].digitValue();
  const int32_t minor = digits[1].digitValue();
  // The patch number: its leading digits, held below 10,000 so that the
  // combined version cannot run into the minor's place or overflow.
  int64_t patch = 0;
  // "App_2105.zip" gives 2, 1 and 5 (from "05"), and the digits stop at the first non-digit;
  // "App_1299999.dmg" caps the patch at 9999.
  for (qsizetype i = 2; i < digits.size() && digits[i].isDigit(); ++i) {
    patch = std::min<int64_t>(patch * 10 + digits[i].digitValue(), 9999);
  }
  auto combined = [](int64_t a, int64_t b, int64_t c) { return a * 1000000 + b * 10000 + c; };
  // With a best name already set, a version that isn't newer is refused, so repeated calls keep
  // the newest: 2,010,005 (2.1.5) beats 1,020,003 (1.2.3). Without one, the version array is
  // simply overwritten.
  if (bestName && !bestName->isEmpty() && combined(version[0], version[1], version[2]) >= combined(major, minor, patch))
    return false;
  version[0] = major;
  version[1] = minor;
  version[2] = int32_t(patch);
  if (bestName) *bestName = fileName;
  return true;
}

bool SafeFileReplace(const QString& newPath, QString* targetPath, CSError* error) {
  if (!targetPath) return false;
  const QString target = *targetPath;
  AtomicSwapResult result;
  if (AtomicReplaceItem(newPath, target, &result)) return true;
  const FileError code = FileErrorForErrno(result.errorNumber);
  // When the old file was left under another name, targetPath is updated, so the caller learns
  // where it went.
  if (!result.leftOverPath.isEmpty()) {
    LogString("New version couldn't replace old, and old couldn't be restored. It was left at \"%@\"",
              result.leftOverPath);
    *targetPath = result.leftOverPath;
  }
  LogString("Move from \"%@\" to \"%@\" failed. %@", newPath, target, FileErrorDescription(code));
  if (error) *error = ErrorForFileError(code);
  return false;
}

bool WriteDataToFile(const QByteArray& data, const QString& path, bool createNew, bool sync, CSError* error) {
  // createNew makes the write fail when the file exists; otherwise an existing file is truncated.
  FileWriter writer(path, createNew);
  writer.write(data.constData(), data.size());
  return writer.finish(sync, error);
}

FileWriter::FileWriter(const QString& path, bool createNew) : m_file(QFile::encodeName(path)) {
  // Mode 0666 is reduced by the umask. A failure is only recorded here, and is reported by finish.
  m_fd = ::open(m_file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | (createNew ? O_EXCL : O_TRUNC), 0666);
  if (m_fd < 0) {
    m_failure = errno;
    m_operation = kFileOperationOpen;
    m_failedCall = "open";
  }
}

FileWriter::~FileWriter() {
  if (m_finished) return;
  // Left unfinished: whatever was written is not the whole file.
  if (m_failure == 0) m_failure = ECANCELED;
  finish(false, nullptr);
}

bool FileWriter::write(const char* bytes, qsizetype length) {
  // Partial writes are continued and EINTR retried. After any failure, further calls write nothing
  // and return false.
  while (m_failure == 0 && length > 0) {
    const ssize_t n = ::write(m_fd, bytes, size_t(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes is reported as EIO, since it has no errno of its own.
      m_failure = n < 0 ? errno : EIO;
      m_operation = kFileOperationWrite;
      m_failedCall = "write";
      break;
    }
    bytes += n;
    length -= n;
    m_written += n;
  }
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  // Only a hint: the flush at the end reports what failed.
  constexpr int64_t kWritebackStep = int64_t(8) << 20;
  // Starts writeback every 8 MiB (8,388,608 bytes) written; m_started marks the start of the range
  // not yet handed over.
  if (m_failure == 0 && m_written - m_started >= kWritebackStep) {
    (void)::sync_file_range(m_fd, off_t(m_started), off_t(m_written - m_started), SYNC_FILE_RANGE_WRITE);
    m_started = m_written;
  }
#endif
  return m_failure == 0;
}

bool FileWriter::finish(bool sync, CSError* error) {
  // A second call does nothing and returns false, so finish can't close the descriptor twice.
  if (m_finished) return false;
  m_finished = true;
  // Nothing was made when the open failed; its own reason stands.
  if (m_fd < 0) {
    LogFailedCall(m_failedCall, QFile::decodeName(m_file), m_failure);
    if (error) *error = ErrorForUnixError(m_operation, m_failure);
    return false;
  }
  // fsync runs only when asked and when nothing has failed yet.
  if (m_failure == 0 && sync && ::fsync(m_fd) != 0) {
    m_failure = errno;
    m_failedCall = "fsync";
  }
  // The descriptor is always closed, but an earlier failure keeps its own reason.
  if (::close(m_fd) != 0 && m_failure == 0) {
    m_failure = errno;
    m_failedCall = "close";
  }
  m_fd = -1;
  if (m_failure == 0) return true;
  // Nothing is logged when no call name was recorded.
  if (m_failedCall) LogFailedCall(m_failedCall, QFile::decodeName(m_file), m_failure);
  ::unlink(m_file.constData());
  // Reported as a write failure whatever call failed.
  if (error) *error = ErrorForUnixError(kFileOperationWrite, m_failure);
  return false;
}
