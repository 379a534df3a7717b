#include "platform/AtomicSwap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/FileModes.h"
#include "platform/FolderEntries.h"
#include "platform/LogSink.h"
#include "platform/PathParts.h"
#include "platform/SaveFolderLock.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace {

std::mutex g_hookLock;
AtomicSwapFaultHook g_hook;

// Runs the test hook for a step; true (with errno set) when the step is to fail.
bool InjectedFault(AtomicSwapStep step) {
  AtomicSwapFaultHook hook;
  {
    std::lock_guard lock(g_hookLock);
    hook = g_hook;
  }
  if (!hook) return false;
  const int error = hook(step);
  if (error == 0) return false;
  errno = error;
  return true;
}

// ---- Paths ---------------------------------------------------------------------

QByteArray Encoded(const QString& path) {
  return QFile::encodeName(path);
}

// The part of the target's name that the hidden names beside it carry, cut
// so that they fit in a file name. A cut name ends in a short hash of the
// whole one, so that two names alike in their first characters ("Name" and
// its backup "Name~") never share their hidden names.
QString SiblingStem(const QString& target) {
  constexpr qsizetype kStemLength = 120;
  const QString name = LastComponentOfPath(target);
  if (name.size() <= kStemLength) return name;
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
  QString stem = name.left(kStemLength - 9);
  if (stem.back().isHighSurrogate()) stem.chop(1);
  return stem + QLatin1Char('-') + QString::fromLatin1(hash);
}

// The role of the name the old item takes when the file system cannot swap.
constexpr char kAsideRole[] = "old";

// A hidden name beside `target` that no item is likely to hold; callers
// still create it exclusively and try again on a collision.
QString TemporarySibling(const QString& target, const char* role) {
  const quint64 random = QRandomGenerator::global()->generate64();
  return ParentFolderOfPath(target) + QLatin1String("/.") + SiblingStem(target) + QLatin1Char('.') +
         QLatin1String(role) + QLatin1Char('-') + QString::number(random, 36);
}

// ".Name.old-" and the random part TemporarySibling gives it.
const QRegularExpression& AsideNamePattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^\\.(.+)\\.%1-[0-9a-z]{1,13}$").arg(QLatin1String(kAsideRole)),
      QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}

// The names of the items this program's swaps moved aside (each name has
// a random part of its own).
std::mutex g_asidesLock;
QSet<QString> g_asides;

void NoteAside(const QString& path, bool held) {
  const std::lock_guard lock(g_asidesLock);
  if (held) {
    g_asides.insert(LastComponentOfPath(path));
  } else {
    g_asides.remove(LastComponentOfPath(path));
  }
}

bool Exists(const QByteArray& path) {
  struct stat info {};
  return lstat(path.constData(), &info) == 0;
}

// Makes the renames in a folder durable; a failure here loses no data.
void SyncFolder(const QString& folder) {
  const int fd = open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// ---- Removing ----------------------------------------------------------------

// With `openFolders`, a folder that its owner may not list or change is
// first given those permissions (a failure to do so shows in the removal).
bool RemoveAt(int folderFd, const char* name, bool openFolders) {
  struct stat info {};
  if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) {
    InjectedFault(AtomicSwapStep::RemoveEntry);
    return unlinkat(folderFd, name, 0) == 0 || errno == ENOENT;
  }
  if (openFolders && (info.st_mode & S_IRWXU) != S_IRWXU) {
    // fchmodat has no way not to follow a link; the item was a folder an
    // instant ago, and a folder is what gets the permissions.
    fchmodat(folderFd, name, (info.st_mode & 07777) | S_IRWXU, 0);
  }
  DIR* dir = OpenFolderAt(folderFd, name);
  // Gone meanwhile (another remover got there first) is as good as removed.
  if (!dir) return errno == ENOENT;
  const std::vector<QByteArray> names = FolderEntryNames(dir);
  bool ok = true;
  int firstError = 0;
  for (const QByteArray& child : names) {
    if (!RemoveAt(dirfd(dir), child.constData(), openFolders)) {
      if (ok) firstError = errno;
      ok = false;
    }
  }
  closedir(dir);
  if (!ok) {
    errno = firstError;
    return false;
  }
  InjectedFault(AtomicSwapStep::RemoveEntry);
  return unlinkat(folderFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// ---- Flushing ----------------------------------------------------------------

// Asks the disk to take what was written to the file, without waiting: only
// a hint, whose failure the flush that follows meets again.
void StartWriting(int fd) {
#if defined(SYNC_FILE_RANGE_WRITE)
  (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

// Starts writing a file, or every file in a folder and its folders, to
// disk, without waiting: the flushes that follow then find their data on
// its way, and the journal commits once for all of them rather than once
// for each. Whatever fails here is met again by the flush.
void StartWritingAt(int folderFd, const char* name) {
  struct stat info {};
  if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return;
  const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (S_ISREG(info.st_mode)) {
    StartWriting(fd);
    close(fd);
    return;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    StartWritingAt(dirfd(dir), entry->d_name);
  }
  closedir(dir);
}

// The items of a tree a flush goes through: its files, and its folders each
// after everything in it, so that the rename that publishes the tree cannot
// outrun its contents after a power loss. Links and other kinds have nothing
// to flush and are left out. False (errno set) when a folder cannot be listed or an item
// cannot be looked at.
bool ListTree(const QByteArray& path, std::vector<QByteArray>* files, std::vector<QByteArray>* folders) {
  struct stat info {};
  if (fstatat(AT_FDCWD, path.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(info.st_mode)) {
    files->push_back(path);
    return true;
  }
  if (!S_ISDIR(info.st_mode)) return true;
  const int fd = openat(AT_FDCWD, path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return false;
  }
  const std::vector<QByteArray> names = FolderEntryNames(dir);
  closedir(dir);
  bool ok = true;
  int firstError = 0;
  for (const QByteArray& child : names) {
    if (!ListTree(path + '/' + child, files, folders) && ok) {
      ok = false;
      firstError = errno;
    }
  }
  folders->push_back(path);
  if (!ok) errno = firstError;
  return ok;
}

// fsync(2) of one item by its path; false (errno set) when it fails.
bool FlushOne(const QByteArray& path) {
  const int fd = openat(AT_FDCWD, path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

// Fewer files than this a lane are flushed on the calling thread alone.
constexpr size_t kFilesPerFlushLane = 8;

// Flushes the files on the global pool's threads that are free, the calling
// thread taking part, then the folders on the calling thread, each after
// what it holds. The first failure's errno is kept.
bool FlushTreeOnPool(const std::vector<QByteArray>& files, const std::vector<QByteArray>& folders) {
  struct Shared {
    const std::vector<QByteArray>* files;
    std::atomic<size_t> next{0};
    std::atomic<int> error{0};
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    void run() {
      for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < files->size();
           i = next.fetch_add(1, std::memory_order_relaxed)) {
        if (!FlushOne((*files)[i])) {
          int expected = 0;
          error.compare_exchange_strong(expected, errno != 0 ? errno : EIO, std::memory_order_relaxed);
        }
      }
    }
  } shared;
  shared.files = &files;
  QThreadPool* pool = QThreadPool::globalInstance();
  const bool onPool = pool && !pool->contains(QThread::currentThread());
  const size_t helpers =
      onPool ? std::min(size_t(std::max(pool->maxThreadCount(), 0)), files.size() / kFilesPerFlushLane) : 0;
  for (size_t i = 0; i < helpers; ++i) {
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      ++shared.running;
    }
    // A thread that is free now, or none: the calling thread flushes the rest.
    const bool started = pool->tryStart([&shared] {
      shared.run();
      const std::lock_guard<std::mutex> lock(shared.mutex);
      if (--shared.running == 0) shared.ended.notify_all();
    });
    if (!started) {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      --shared.running;
      break;
    }
  }
  shared.run();
  {
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.ended.wait(lock, [&shared] { return shared.running == 0; });
  }
  int error = shared.error.load(std::memory_order_relaxed);
  for (const QByteArray& folder : folders) {
    if (!FlushOne(folder) && error == 0) error = errno != 0 ? errno : EIO;
  }
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

// ---- Copying -----------------------------------------------------------------

void CopyUserAttributes(int from, int to) {
  const ssize_t room = flistxattr(from, nullptr, 0);
  if (room <= 0) return;
  std::vector<char> names(size_t(room) + 1, 0);
  const ssize_t length = flistxattr(from, names.data(), size_t(room));
  if (length <= 0) return;
  std::vector<char> value(65536);
  for (ssize_t i = 0; i < length;) {
    const char* name = names.data() + i;
    i += ssize_t(std::strlen(name)) + 1;
    if (std::strncmp(name, "user.", 5) != 0) continue;
    const ssize_t size = fgetxattr(from, name, value.data(), value.size());
    if (size >= 0) fsetxattr(to, name, value.data(), size_t(size), 0);
  }
}

bool CopyFileContents(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer.data() + done, size_t(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

// The modes a copy gives what it makes: no more than a new item of this
// user gets (files 0666, folders 0777, less the umask), as cp without -p
// gives them. The source's own modes say nothing on a volume that keeps
// none, which shows its mount mask for every item (often 0777), and such a
// volume cannot always be told (exFAT through FUSE for a user who may not
// read the device, NTFS); masked, its items come out as new ones do.
struct CopyModes {
  mode_t file = NewItemMode(false);
  mode_t folder = NewItemMode(true);
  bool refusalLogged = false;
};

// Gives the copy open at `out` the mode of its source `info`, masked. A
// volume that refuses it (a share such as sshfs or CIFS) leaves the copy
// with the private mode it was made with, and the copy goes on.
void SetCopyMode(int out, const struct stat& info, CopyModes* modes) {
  const mode_t mode = mode_t(info.st_mode & 0777) & (S_ISDIR(info.st_mode) ? modes->folder : modes->file);
  if (fchmod(out, mode) == 0 || modes->refusalLogged) return;
  modes->refusalLogged = true;
  WriteLogLine(QStringLiteral("A copy keeps its private mode: the volume refused to set mode 0%1 (%2)")
                   .arg(QString::number(mode, 8), QString::fromLocal8Bit(std::strerror(errno))));
}

// With `flush`, each file and folder copied is flushed to disk; without,
// the disk is asked to take each file at once all the same, so that the
// flush of what holds it finds it written.
bool CopyAt(int fromFolder, const char* fromName, int toFolder, const char* toName, bool flush, CopyModes* modes) {
  struct stat info {};
  if (fstatat(fromFolder, fromName, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(info.st_mode)) {
    std::vector<char> target(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t length = readlinkat(fromFolder, fromName, target.data(), target.size() - 1);
    if (length < 0) return false;
    target[size_t(length)] = 0;
    return symlinkat(target.data(), toFolder, toName) == 0;
  }
  if (S_ISREG(info.st_mode)) {
    const int in = openat(fromFolder, fromName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    const int out = openat(toFolder, toName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
      const int error = errno;
      close(in);
      errno = error;
      return false;
    }
    bool ok = CopyFileContents(in, out);
    if (ok) {
      CopyUserAttributes(in, out);
      SetCopyMode(out, info, modes);
      const timespec times[2] = {info.st_atim, info.st_mtim};
      futimens(out, times);
      if (!flush) StartWriting(out);
      ok = !flush || fsync(out) == 0;
    }
    const int error = errno;
    close(in);
    if (close(out) != 0 && ok) ok = false;
    errno = ok ? 0 : error;
    return ok;
  }
  if (S_ISDIR(info.st_mode)) {
    if (mkdirat(toFolder, toName, 0700) != 0) return false;
    const int in = openat(fromFolder, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int out = openat(toFolder, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = in >= 0 ? fdopendir(in) : nullptr;
    bool ok = dir && out >= 0;
    int error = ok ? 0 : errno;
    if (ok) {
      while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (!CopyAt(dirfd(dir), entry->d_name, out, entry->d_name, flush, modes)) {
          error = errno;
          ok = false;
          break;
        }
      }
    }
    if (ok) {
      CopyUserAttributes(dirfd(dir), out);
      SetCopyMode(out, info, modes);
      const timespec times[2] = {info.st_atim, info.st_mtim};
      futimens(out, times);
      if (flush) fsync(out);
    }
    if (dir) {
      closedir(dir);
    } else if (in >= 0) {
      close(in);
    }
    if (out >= 0) close(out);
    errno = error;
    return ok;
  }
  // Sockets, pipes and devices have no place in a document.
  errno = ENOTSUP;
  return false;
}

// ---- The swap ----------------------------------------------------------------

bool Fail(AtomicSwapResult* result, const QString& path) {
  result->errorNumber = errno ? errno : EIO;
  result->failedPath = path;
  return false;
}

int RenameAt2(const QByteArray& from, const QByteArray& to, unsigned flags) {
  return renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags);
}

bool SwapIn(const QString& newPath, const QString& targetPath, bool keepOld, AtomicSwapSync sync,
            AtomicSwapResult* result) {
  *result = AtomicSwapResult{};
  const QByteArray newName = Encoded(newPath);
  const QByteArray targetName = Encoded(targetPath);
  struct stat newInfo {};
  if (lstat(newName.constData(), &newInfo) != 0) return Fail(result, newPath);
  const QString folder = ParentFolderOfPath(targetPath);
  struct stat folderInfo {};
  if (stat(Encoded(folder).constData(), &folderInfo) != 0) return Fail(result, targetPath);
  {
    // The same item under two names: swapping it with itself and deleting
    // "the old one" would delete it. Only a second link needs to go.
    struct stat targetInfo {};
    if (lstat(targetName.constData(), &targetInfo) == 0 && targetInfo.st_dev == newInfo.st_dev &&
        targetInfo.st_ino == newInfo.st_ino) {
      if (!S_ISDIR(newInfo.st_mode) && newName != targetName && unlink(newName.constData()) != 0)
        return Fail(result, newPath);
      return true;
    }
  }

  // From another device, copy into the target's folder first, so the step
  // that changes the target is still one rename on one file system.
  QString source = newPath;
  bool copied = false;
  if (newInfo.st_dev != folderInfo.st_dev) {
    for (int attempt = 0;; ++attempt) {
      source = TemporarySibling(targetPath, "new");
      if (!InjectedFault(AtomicSwapStep::Copy) && CopyItemTree(newPath, source)) break;
      if (errno != EEXIST || attempt > 8) return Fail(result, source);
    }
    copied = true;
  }
  // A copy is already on disk; the caller's own item may not be yet, unless
  // it was only renamed within this folder, or is flushed with what holds
  // it.
  if (!copied && sync != AtomicSwapSync::kFolder && sync != AtomicSwapSync::kNone && !FlushItemTree(newPath))
    return Fail(result, newPath);
  const bool syncFolder = sync == AtomicSwapSync::kNewItemAndFolder || sync == AtomicSwapSync::kFolder;
  const QByteArray sourceName = Encoded(source);
  auto discardCopy = [&] {
    if (!copied) return;
    const int error = errno;
    RemoveItemTree(source);
    errno = error;
  };
  auto finish = [&] {
    if (copied) RemoveItemTree(newPath);
    if (syncFolder) SyncFolder(folder);
    return true;
  };

  struct stat targetInfo {};
  if (lstat(targetName.constData(), &targetInfo) != 0) {
    if (errno != ENOENT) {
      discardCopy();
      return Fail(result, targetPath);
    }
    // Nothing stands there yet: a plain move, refusing to overwrite an item
    // that appeared meanwhile.
    if (InjectedFault(AtomicSwapStep::MoveIn)) {
      discardCopy();
      return Fail(result, targetPath);
    }
    int status = RenameAt2(sourceName, targetName, RENAME_NOREPLACE);
    if (status != 0 && (errno == EINVAL || errno == ENOSYS)) status = std::rename(sourceName, targetName);
    if (status == 0) return finish();
    if (errno != EEXIST) {
      discardCopy();
      return Fail(result, targetPath);
    }
    if (lstat(targetName.constData(), &targetInfo) != 0) {
      discardCopy();
      return Fail(result, targetPath);
    }
  }

  const bool bothFiles = !S_ISDIR(targetInfo.st_mode) && !S_ISDIR(newInfo.st_mode);
  if (bothFiles && !keepOld) {
    if (InjectedFault(AtomicSwapStep::Replace) || std::rename(sourceName, targetName) != 0) {
      discardCopy();
      return Fail(result, targetPath);
    }
    return finish();
  }

  if (!InjectedFault(AtomicSwapStep::Exchange) && RenameAt2(sourceName, targetName, RENAME_EXCHANGE) == 0) {
    // The old item now lies where the new one was.
    if (keepOld) {
      result->oldItemPath = source;
      if (copied) RemoveItemTree(newPath);
      if (syncFolder) SyncFolder(folder);
      if (copied || ParentFolderOfPath(source) != folder) SyncFolder(ParentFolderOfPath(source));
      return true;
    }
    RemoveItemTree(source);
    return finish();
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    discardCopy();
    return Fail(result, targetPath);
  }

  // This file system cannot exchange: move the old item aside for the
  // moment of the move, and back if the new one does not go in.
  QString aside;
  for (int attempt = 0;; ++attempt) {
    aside = TemporarySibling(targetPath, kAsideRole);
    if (InjectedFault(AtomicSwapStep::MoveAside)) {
      discardCopy();
      return Fail(result, targetPath);
    }
    int status = RenameAt2(targetName, Encoded(aside), RENAME_NOREPLACE);
    if (status != 0 && (errno == EINVAL || errno == ENOSYS)) {
      status = Exists(Encoded(aside)) ? (errno = EEXIST, -1) : std::rename(targetName, Encoded(aside));
    }
    if (status == 0) {
      NoteAside(aside, true);
      break;
    }
    if (errno != EEXIST || attempt > 8) {
      discardCopy();
      return Fail(result, targetPath);
    }
  }
  if (InjectedFault(AtomicSwapStep::MoveInAfterAside) || std::rename(sourceName, targetName) != 0) {
    const int error = errno;
    const bool restored = !InjectedFault(AtomicSwapStep::Restore) && std::rename(Encoded(aside), targetName) == 0;
    if (!restored) {
      // Given up: a tidy-up may put it back from now on.
      result->leftOverPath = aside;
      NoteAside(aside, false);
    }
    discardCopy();
    errno = error;
    return Fail(result, targetPath);
  }
  if (keepOld) {
    result->oldItemPath = aside;
    if (copied) RemoveItemTree(newPath);
    if (syncFolder) SyncFolder(folder);
    return true;
  }
  RemoveItemTree(aside);
  return finish();
}

}  // namespace

bool AtomicReplaceItem(const QString& newPath, const QString& targetPath, AtomicSwapResult* result,
                       AtomicSwapSync sync) {
  AtomicSwapResult local;
  return SwapIn(newPath, targetPath, false, sync, result ? result : &local);
}

bool AtomicExchangeItem(const QString& newPath, const QString& targetPath, AtomicSwapResult* result,
                        AtomicSwapSync sync) {
  AtomicSwapResult local;
  return SwapIn(newPath, targetPath, true, sync, result ? result : &local);
}

bool RemoveItemTree(const QString& path) {
  return RemoveAt(AT_FDCWD, Encoded(path).constData(), false);
}

namespace {

// One thread, so that removals run in order and never take a thread the
// painting pool shares; destroyed at exit, which waits for what is queued.
QThreadPool& RemovalQueue() {
  struct Queue : QThreadPool {
    Queue() { setMaxThreadCount(1); }
  };
  static Queue queue;
  return queue;
}

// The calls owed to the callers of ended removals, made on the
// application's thread.
std::mutex g_endedLock;
std::vector<std::function<void()>> g_ended;

void CallEnded() {
  std::vector<std::function<void()>> ended;
  {
    std::lock_guard lock(g_endedLock);
    ended.swap(g_ended);
  }
  for (const auto& call : ended) call();
}

// The folders of the removals asked for and not yet ended, one entry each.
std::mutex g_pendingLock;
std::condition_variable g_pendingEnded;
std::vector<QString> g_pendingFolders;

QString FolderOfItem(const QString& path) {
  return QDir::cleanPath(ParentFolderOfPath(PathWithoutTrailingSlashes(path)));
}

}  // namespace

void RemoveItemTreeInBackground(const QString& path, bool openFolders, RemovalDone done) {
  if (path.isEmpty()) return;
  const QString folder = FolderOfItem(path);
  {
    std::lock_guard lock(g_pendingLock);
    g_pendingFolders.push_back(folder);
  }
  RemovalQueue().start([path, folder, openFolders, done = std::move(done)] {
    bool removed = false;
    int error = 0;
    {
      // Another program's tidy-up keeps away from the folder meanwhile.
      const SaveFolderLock holding(folder, SaveFolderLock::Kind::kShared);
      if (InjectedFault(AtomicSwapStep::Remove)) {
        error = errno;
      } else {
        removed = openFolders ? RemoveItemTreeOpeningFolders(path) : RemoveItemTree(path);
        error = removed ? 0 : errno;
      }
    }
    {
      std::lock_guard lock(g_pendingLock);
      g_pendingFolders.erase(std::find(g_pendingFolders.begin(), g_pendingFolders.end(), folder));
    }
    g_pendingEnded.notify_all();
    if (!done) return;
    {
      std::lock_guard lock(g_endedLock);
      g_ended.push_back([done, removed, error] { done(removed, error); });
    }
    if (QCoreApplication* application = QCoreApplication::instance())
      QMetaObject::invokeMethod(application, &CallEnded, Qt::QueuedConnection);
  });
}

void WaitForBackgroundRemovals() {
  RemovalQueue().waitForDone();
  const QCoreApplication* application = QCoreApplication::instance();
  if (!application || QThread::currentThread() == application->thread()) CallEnded();
}

bool WaitForBackgroundRemovalsIn(const QString& folder, std::chrono::milliseconds bound) {
  const QString cleaned = QDir::cleanPath(PathWithoutTrailingSlashes(folder));
  std::unique_lock lock(g_pendingLock);
  auto running = [&] {
    return std::find(g_pendingFolders.begin(), g_pendingFolders.end(), cleaned) != g_pendingFolders.end();
  };
  if (!running()) return true;
  lock.unlock();
  const bool givenUp = InjectedFault(AtomicSwapStep::AwaitRemoval);
  lock.lock();
  if (givenUp) return !running();
  return g_pendingEnded.wait_for(lock, bound, [&] { return !running(); });
}

QString SwapAsideTargetPath(const QString& path) {
  const QString item = PathWithoutTrailingSlashes(path);
  const QRegularExpressionMatch match = AsideNamePattern().match(LastComponentOfPath(item));
  if (!match.hasMatch()) return QString();
  return ParentFolderOfPath(item) + QLatin1Char('/') + match.captured(1);
}

bool IsSwapAsidePathOf(const QString& path, const QString& targetPath) {
  const QString target = SwapAsideTargetPath(path);
  return !target.isEmpty() && LastComponentOfPath(target) == SiblingStem(targetPath) &&
         QDir::cleanPath(ParentFolderOfPath(target)) == QDir::cleanPath(ParentFolderOfPath(targetPath));
}

bool IsSwapAsideOfThisProgram(const QString& path) {
  const std::lock_guard lock(g_asidesLock);
  return g_asides.contains(LastComponentOfPath(PathWithoutTrailingSlashes(path)));
}

void ForgetSwapAsidesOf(const QString& targetPath) {
  const QString stem = SiblingStem(targetPath);
  const std::lock_guard lock(g_asidesLock);
  g_asides.removeIf([&stem](const QString& name) {
    const QRegularExpressionMatch match = AsideNamePattern().match(name);
    return match.hasMatch() && match.captured(1) == stem;
  });
}

bool RemoveItemTreeOpeningFolders(const QString& path) {
  return RemoveAt(AT_FDCWD, Encoded(path).constData(), true);
}

bool FlushItemTree(const QString& path) {
  if (InjectedFault(AtomicSwapStep::Sync)) return false;
  const QByteArray name = Encoded(path);
  StartWritingAt(AT_FDCWD, name.constData());
  std::vector<QByteArray> files;
  std::vector<QByteArray> folders;
  if (!ListTree(name, &files, &folders)) return false;
  return FlushTreeOnPool(files, folders);
}

bool CopyItemTree(const QString& sourcePath, const QString& destinationPath, bool flush) {
  const QByteArray destination = Encoded(destinationPath);
  // An item already there is not ours to remove after a failed copy.
  if (Exists(destination)) {
    errno = EEXIST;
    return false;
  }
  CopyModes modes;
  if (CopyAt(AT_FDCWD, Encoded(sourcePath).constData(), AT_FDCWD, destination.constData(), flush, &modes)) return true;
  const int error = errno;
  RemoveAt(AT_FDCWD, destination.constData(), false);
  errno = error;
  return false;
}

bool LinkOrCopyFile(const QString& sourcePath, const QString& destinationPath) {
  const QByteArray source = Encoded(sourcePath);
  const QByteArray destination = Encoded(destinationPath);
  struct stat info {};
  if (lstat(source.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (linkat(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), 0) == 0) return true;
    // Another file system, one without links, a file of another owner or
    // one linked too often: copied instead.
    if (errno == EEXIST) return false;
  }
  return CopyItemTree(sourcePath, destinationPath, false);
}

int AtomicSwapFault(AtomicSwapStep step) {
  return InjectedFault(step) ? errno : 0;
}

AtomicSwapFaultHook SetAtomicSwapFaultHook(AtomicSwapFaultHook hook) {
  std::lock_guard lock(g_hookLock);
  AtomicSwapFaultHook old = std::move(g_hook);
  g_hook = std::move(hook);
  return old;
}
