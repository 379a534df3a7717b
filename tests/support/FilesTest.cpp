/*
 * Tests the file helpers: unique names, download-name parsing, size text, path and user-folder
 * lookup, whole-file reads and writes, folder walks, permissions, Finder attributes kept in
 * extended attributes, XDG trash, and the safe replacement of a file or package folder. Each test
 * builds its own tree in a QTemporaryDir and, where paths depend on XDG or HOME variables, sets
 * them through ScopedEnvironment so they are restored afterwards. Failures in the atomic swap are
 * forced by installing a hook with SetAtomicSwapFaultHook; each test puts the previous hook back
 * before it checks results. The kill test re-runs this binary as a child that saves in a loop,
 * then kills it and checks that every target holds one whole version.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>

#include "platform/AtomicSwap.h"
#include "platform/ExtendedAttributes.h"
#include "support/CSCore.h"
#include "support/CSError.h"
#include "support/Files.h"
#include "testkit/ChildTest.h"
#include "testkit/LogCapture.h"
#include "testkit/ScopedEnvironment.h"
#include "testkit/TestFiles.h"

namespace {

// Builds a package folder with two files, each `size` bytes of the letter `version`. A later check
// can then tell which save a file came from and whether two saves were mixed. ASSERT only ends
// this helper, not the calling test.
void MakePackage(const QString& path, char version, qsizetype size) {
  ASSERT_TRUE(QDir().mkpath(path + "/Images"));
  WriteBytes(path + "/drawing.xml", QByteArray(size, version));
  WriteBytes(path + "/Images/a.tiff", QByteArray(size, version));
}

// Lists every entry, hidden ones included, sorted by name. Tests compare this list to prove that
// no temporary or probe file was left behind.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// ---- Names -------------------------------------------------------------------------

TEST(Files, UniqueNameShapes) {
  struct Row {
    const char* base;
    const char* extension;
    const char* expected;
  };
  // Each row shows how a base is cleaned. Slashes, colons and a dot inside the base are dropped
  // ("plan.2" gives "plan2"), "archive.tar" keeps its dot, the extension's case stays, and a base
  // that cleans to nothing becomes "untitled".
  const Row rows[] = {
      {"a/b:c", "", "abc"},
      {"plan.2", "txt", "plan2.txt"},
      {"archive.tar", "zip", "archive.tar.zip"},
      {"archive.tar", "ZIP", "archive.tar.ZIP"},
      {"", "txt", "untitled.txt"},
      {"/:", "", "untitled"},
      {"...", "txt", "untitled.txt"},
      {"Plan", "txt", "Plan.txt"},
  };
  for (const Row& row : rows) {
    // The predicate accepts every name, so each row checks only the cleaning and never the
    // counting.
    EXPECT_EQ(UniqueName(row.base, row.extension, [](const QString&) { return true; }), QString(row.expected))
        << row.base;
  }
  QStringList taken = {"Plan", "Plan-1"};
  // "Plan" and "Plan-1" are refused, so the counter goes on to the first free suffix: "Plan-2".
  EXPECT_EQ(UniqueName("Plan", "", [&](const QString& n) { return !taken.contains(n); }), QString("Plan-2"));
}

TEST(Files, UniqueFileNameCountsToNinetyNineThenGuid) {
  QTemporaryDir dir;
  WriteBytes(dir.filePath("Plan.txt"), "x");
  // Plan.txt exists, so the first suffix, -1, is chosen. The suffix goes before the extension.
  EXPECT_EQ(UniqueFileName(dir.path(), "Plan", "txt"), dir.filePath("Plan-1.txt"));
  // Takes every counted name from Plan-1 to Plan-99. The next call must fall back to a GUID name
  // instead of trying -100.
  for (int i = 1; i <= 99; ++i) WriteBytes(dir.filePath(QStringLiteral("Plan-%1.txt").arg(i)), "x");
  // The GUID form is checked only by its pattern, upper-case hex in 8-4-4-4-12 groups, because its
  // value is random.
  const QString guidName = QFileInfo(UniqueFileName(dir.path(), "Plan", "txt")).fileName();
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.txt$")
                  .match(guidName)
                  .hasMatch())
      << guidName.toStdString();
  // A dangling link takes its name too.
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("Link")));
  // A symlink whose target is missing still holds its name in the folder, so the name counts as
  // taken.
  EXPECT_EQ(UniqueFileName(dir.path(), "Link", ""), dir.filePath("Link-1"));
}

TEST(Files, ParseDownloadName) {
  struct Row {
    const char* name;
    bool taken;
    int32_t major, minor, patch;
  };
  // The first digit after the underscore is the major number, the second is the minor, and the
  // rest is the patch. For "plan_3012.zip" that gives 3, 0, 12. The product prefix matches in any
  // case.
  const Row rows[] = {
      {"Plan_215.dmg", true, 2, 1, 5},
      {"plan_3012.zip", true, 3, 0, 12},
      {"Plan_21.dmg", false, 0, 0, 0},    // too short
      {"Plan_215.pkg", false, 0, 0, 0},   // not a download kind
      {"Other_215.dmg", false, 0, 0, 0},  // another product
      {"Plan_2x5.dmg", false, 0, 0, 0},
      {"Plan_21x.dmg", false, 0, 0, 0},  // the patch must begin with a digit
      {"Plan215.dmg", false, 0, 0, 0},
      {"Plan_.dmg", false, 0, 0, 0},
      {"Plan_219999999999999.dmg", true, 2, 1, 9999},  // held in its place, no overflow
  };
  for (const Row& row : rows) {
    int32_t version[3] = {0, 0, 0};
    QString best;
    // In these rows `version` starts at zero, so any well-formed name is newer. A name is taken
    // only when it parses and beats the version passed in.
    EXPECT_EQ(ParseDownloadName(row.name, "Plan", version, &best), row.taken) << row.name;
    EXPECT_EQ(version[0], row.major) << row.name;
    EXPECT_EQ(version[1], row.minor) << row.name;
    EXPECT_EQ(version[2], row.patch) << row.name;
    // `best` is set only when a name is taken, and then it holds the whole file name.
    EXPECT_EQ(best, row.taken ? QString(row.name) : QString()) << row.name;
  }
  // The newest name wins; an equal one does not replace it.
  int32_t version[3] = {0, 0, 0};
  QString best;
  EXPECT_TRUE(ParseDownloadName("Plan_215.dmg", "Plan", version, &best));
  // 2.0.9 is older than the 2.1.5 kept in `version`, so the name is refused and both `version` and
  // `best` stay as they were.
  EXPECT_FALSE(ParseDownloadName("Plan_209.dmg", "Plan", version, &best));
  // Same version, other kind: an equal version does not replace the one already held.
  EXPECT_FALSE(ParseDownloadName("Plan_215.zip", "Plan", version, &best));
  // 3.0.0 beats 2.1.5, so both `version` and `best` move on to the zip.
  EXPECT_TRUE(ParseDownloadName("Plan_300.zip", "Plan", version, &best));
  EXPECT_EQ(best, QString("Plan_300.zip"));
}

TEST(Files, FileSizeString) {
  struct Row {
    uint64_t bytes;
    const char* expected;
  };
  // Units count in powers of 1000, not 1024. The unit is chosen before rounding, so 999999 stays
  // in KB as "1,000.00". A whole value has no decimals ("2 MB"), other values have two ("1.50
  // KB"), and TB is the largest unit.
  const Row rows[] = {
      {0, "0 KB"},
      {999999, "1,000.00 KB"},
      {2000000, "2 MB"},
      {1500, "1.50 KB"},
      {2500000000, "2.50 GB"},
      {3000000000000, "3 TB"},
      {1234567000000000, "1,234.57 TB"},
  };
  for (const Row& row : rows) EXPECT_EQ(FileSizeString(row.bytes), QString(row.expected)) << row.bytes;
}

TEST(Files, PathsAndTechnicalTypes) {
  EXPECT_TRUE(ArePathsEqual(QString(), QString()));
  EXPECT_FALSE(ArePathsEqual(QString(), "/a"));
  // Path comparison is case-sensitive.
  EXPECT_FALSE(ArePathsEqual("/a", "/A"));
  EXPECT_TRUE(ArePathsEqual("/a", "/a"));
  EXPECT_EQ(RootPath(), "/");
  EXPECT_EQ(CanonicalPath("/Users/a/"), "/Users/a");
  EXPECT_EQ(CanonicalPath("/a/./b/../c//"), "/a/c");
  EXPECT_EQ(CanonicalPath("/"), "/");
  EXPECT_TRUE(CanonicalPath(QString()).isNull());
  // A relative path is resolved against the process's current directory.
  EXPECT_EQ(CanonicalPath("rel/x"), QDir::current().absoluteFilePath("rel/x"));
  EXPECT_TRUE(IsCanonicallyEqual("/a/b/", "/a/./b"));
  EXPECT_FALSE(IsCanonicallyEqual("/a/b", "/a/B"));
  EXPECT_FALSE(ShowInFinder(QString()));
  EXPECT_TRUE(IsTempFile("/tmp/x"));
  EXPECT_TRUE(IsTempFile("/var/tmp/x"));
  EXPECT_FALSE(IsTempFile(QString()));
  EXPECT_FALSE(IsTempFile("/home/someone/x"));
  // Pins the exact count of technical text types, so adding or removing one must change this test
  // too.
  EXPECT_EQ(TechnicalTextTypes().size(), 31);
  EXPECT_TRUE(TechnicalTextTypes().contains("c++"));
  // A folder kind outside the known constants gives an empty string.
  EXPECT_EQ(PathForUserFolder(999), QString());

  QTemporaryDir dir;
  ScopedEnvironment environment;
  // The user folders are read from the XDG variables. The Trash folder is derived as data/Trash
  // and made when it is missing.
  environment.set("XDG_DATA_HOME", dir.filePath("data"));
  environment.set("XDG_CACHE_HOME", dir.filePath("cache"));
  EXPECT_EQ(PathForUserFolder(kUserFolderApplicationSupport), dir.filePath("data"));
  EXPECT_EQ(PathForUserFolder(kUserFolderCaches), dir.filePath("cache"));
  EXPECT_EQ(PathForUserFolder(kUserFolderTrash), dir.filePath("data/Trash"));
  EXPECT_TRUE(QFileInfo(dir.filePath("data/Trash")).isDir());
  // A path under the cache folder counts as a temp file, as /tmp and /var/tmp do.
  EXPECT_TRUE(IsTempFile(dir.filePath("cache") + "/x"));

  EXPECT_TRUE(CanWriteToFolder(dir.path()));
  EXPECT_FALSE(CanWriteToFolder(dir.filePath("missing")));
  EXPECT_EQ(Entries(dir.path()), (QStringList{"cache", "data"}));  // the probe file is gone again
  double created = 0;
  WriteBytes(dir.filePath("new"), "x");
  // Some file systems keep no creation date, so the date is checked only when one is reported. It
  // must be within two minutes of now.
  if (GetFileCreationDate(dir.filePath("new"), &created))
    EXPECT_NEAR(created, double(QDateTime::currentSecsSinceEpoch()), 120.0);
  EXPECT_FALSE(GetFileCreationDate(dir.filePath("missing"), &created));
}

// ---- Reading, sizes and permissions --------------------------------------------

// The download folder: user-dirs.dirs when it names one ("$HOME/..." or an
// absolute path), else ~/Downloads; made when missing.
TEST(Files, DownloadsFolderFollowsUserDirs) {
  QTemporaryDir dir;
  ScopedEnvironment environment;
  environment.set("HOME", dir.filePath("home"));
  environment.set("XDG_CONFIG_HOME", dir.filePath("config"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("config")));
  const QString userDirs = dir.filePath("config/user-dirs.dirs");
  struct Case {
    QByteArray line;  // empty: no user-dirs.dirs
    QString expected;
  };
  const Case cases[] = {
      {{}, dir.filePath("home/Downloads")},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"", dir.filePath("home/Fetched")},
      {"XDG_DOWNLOAD_DIR=\"" + dir.filePath("elsewhere/dl").toUtf8() + "\"", dir.filePath("elsewhere/dl")},
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"", dir.filePath("home/Downloads")},
      {"XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"", dir.filePath("home/Downloads")},
  };
  for (const Case& c : cases) {
    // Each case starts with no user-dirs.dirs, so a case never reads the line of the one before.
    QFile::remove(userDirs);
    if (!c.line.isEmpty())
      WriteBytes(userDirs, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" + c.line + "\n");
    EXPECT_EQ(PathForUserFolder(kUserFolderDownloads), c.expected) << c.line.constData();
    EXPECT_TRUE(QFileInfo(c.expected).isDir());
  }
  // A folder that cannot be made gives no folder.
  WriteBytes(dir.filePath("home/blocked"), "x");
  // "blocked" is a plain file, so a folder under it can never be made, and the lookup must answer
  // empty instead of a path that does not exist.
  WriteBytes(userDirs, "XDG_DOWNLOAD_DIR=\"$HOME/blocked/dl\"\n");
  EXPECT_EQ(PathForUserFolder(kUserFolderDownloads), QString());
}

TEST(Files, ReadFileWholeOrNothing) {
  QTemporaryDir dir;
  QByteArray content(100000, '\0');
  // A pattern in which each byte depends on its offset, so a dropped or reordered chunk would
  // show.
  for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 7);
  WriteBytes(dir.filePath("data"), content);
  WriteBytes(dir.filePath("empty"), "");
  // Starts with a non-zero length so the test proves the call sets it: the full size on success, 0
  // on each failure below.
  uint64_t length = 99;
  void* block = ReadFile(dir.filePath("data"), &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, uint64_t(content.size()));
  EXPECT_EQ(QByteArray(static_cast<const char*>(block), qsizetype(length)), content);
  FreeMemory(block);
  // A FIFO with no writer would block an open-and-read forever. Reading it must fail, so ReadFile
  // has to refuse anything that is not a regular file.
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);  // must not hang
  // An empty file, a missing path, a folder, the FIFO and a null path all give null with length 0.
  // An empty file counts as a failure, not as an empty block.
  for (const QString& path :
       {dir.filePath("empty"), dir.filePath("missing"), dir.path(), dir.filePath("pipe"), QString()}) {
    length = 99;
    EXPECT_EQ(ReadFile(path, &length), nullptr) << path.toStdString();
    EXPECT_EQ(length, 0u);
  }
}

TEST(Files, WriteDataToFileReplacesOrRefuses) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("data.bin"));
  CSError error;
  // The third argument asks for a new file only. A write succeeds while the path is still free.
  ASSERT_TRUE(WriteDataToFile(QByteArray("first"), path, true, true, &error));
  // A new file is never written over one that exists; a plain write replaces it.
  EXPECT_FALSE(WriteDataToFile(QByteArray("second"), path, true, false, &error));
  EXPECT_EQ(error.code(), EEXIST);
  // With the new-file flag cleared, the existing file is replaced by the shorter content, not
  // overwritten in place: exactly "2" is read back.
  ASSERT_TRUE(WriteDataToFile(QByteArray("2"), path, false, false, &error));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("2"));
  // No folder to write in: the system's reason, and nothing left behind.
  const QString missing = dir.filePath(QStringLiteral("none/data.bin"));
  EXPECT_FALSE(WriteDataToFile(QByteArray("x"), missing, false, false, &error));
  EXPECT_EQ(error.code(), ENOENT);
  // A missing folder is a file that can't be found, not a full disk.
  EXPECT_EQ(error.reason(), QStringLiteral("The file can't be found"));
  EXPECT_FALSE(QFile::exists(missing));
}

TEST(Files, AFileWrittenInPiecesIsWholeOrGone) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("pieces.txt"));
  CSError error;
  {
    FileWriter writer(path, true);
    EXPECT_TRUE(writer.write("ab", 2));
    // A zero-length piece succeeds and adds nothing.
    EXPECT_TRUE(writer.write("", 0));
    EXPECT_TRUE(writer.write("cde", 3));
    EXPECT_TRUE(writer.finish(true, &error));
  }
  EXPECT_EQ(ReadBytes(path), QByteArray("abcde"));
  struct stat info {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and put straight back. The new file
  // must get 0666 less the process umask.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  {
    // A new file is never written over one that exists, which stays.
    FileWriter again(path, true);
    // The writer fails at construction because the path exists. Every later write and finish is
    // refused, and finish reports EEXIST.
    EXPECT_TRUE(again.failed());
    EXPECT_FALSE(again.write("x", 1));
    EXPECT_FALSE(again.finish(true, &error));
    EXPECT_EQ(error.code(), EEXIST);
  }
  EXPECT_EQ(ReadBytes(path), QByteArray("abcde"));
  // A writer that ends before it finishes leaves nothing.
  const QString left = dir.filePath(QStringLiteral("left.txt"));
  {
    // Destroyed without finish, the writer must remove its partial file.
    FileWriter writer(left, true);
    EXPECT_TRUE(writer.write("part", 4));
  }
  EXPECT_FALSE(QFile::exists(left));
  // A piece that does not fit: the system's reason, later pieces refused,
  // and the file removed.
  const QString big = dir.filePath(QStringLiteral("big.txt"));
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Limits the file size to 4096 bytes for this process. The second 3000-byte piece passes the
  // limit, so the write fails with EFBIG.
  const rlimit small{4096, limit.rlim_max};
  // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, which would end the process by default. Ignoring
  // it turns the overflow into a write error.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool wrote = true;
  {
    FileWriter writer(big, true);
    const QByteArray piece(3000, 'x');
    wrote = writer.write(piece.constData(), piece.size()) && writer.write(piece.constData(), piece.size());
    EXPECT_FALSE(writer.write("y", 1));
    EXPECT_FALSE(writer.finish(true, &error));
  }
  // Restores the limit and the signal before any EXPECT, so a failed check cannot leave the rest
  // of the suite capped at 4096 bytes.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(error.code(), EFBIG);
  EXPECT_FALSE(QFile::exists(big));
}

TEST(Files, FolderWalksDoNotFollowLinks) {
  QTemporaryDir dir;
  const QString root = dir.filePath("root");
  ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
  WriteBytes(root + "/one", QByteArray(1000, 'x'));
  WriteBytes(root + "/a/two", QByteArray(200, 'x'));
  WriteBytes(root + "/a/b/three", QByteArray(30, 'x'));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("big")));
  WriteBytes(dir.filePath("big/huge"), QByteArray(50000, 'x'));
  // A loop and a link to a big folder outside: neither is counted.
  ASSERT_TRUE(QFile::link(root, root + "/a/loop"));
  ASSERT_TRUE(QFile::link(dir.filePath("big"), root + "/outside"));
  ASSERT_TRUE(QFile::link(dir.filePath("big/huge"), root + "/hugefile"));
  // 1000 + 200 + 30 bytes of regular files. The loop link, the folder link and the file link add
  // nothing, though the link to big/huge points at 50000 bytes.
  EXPECT_EQ(SizeOfFolder(root), 1230u);
  // The check is inclusive: a folder of exactly 1230 bytes exceeds 1230 but not 1231.
  EXPECT_TRUE(FolderExceedsSize(root, 1230));
  EXPECT_FALSE(FolderExceedsSize(root, 1231));
  EXPECT_TRUE(FolderExceedsSize(root, 1));
  EXPECT_EQ(SizeOfFolder(dir.filePath("missing")), 0u);
  EXPECT_EQ(SizeOfFolder(root + "/outside"), 0u);  // the walk does not start through a link either
  EXPECT_EQ(SizeOfFile(root + "/one"), 1000u);
  EXPECT_EQ(SizeOfFile(dir.filePath("missing")), 0u);
}

TEST(Files, PermissionsAreGivenWithoutFollowingLinks) {
  QTemporaryDir dir;
  const QString root = dir.filePath("root");
  ASSERT_TRUE(QDir().mkpath(root + "/sub"));
  WriteBytes(root + "/sub/file", "x");
  WriteBytes(dir.filePath("private"), "secret");
  ASSERT_TRUE(QFile::link(dir.filePath("private"), root + "/sub/link"));
  // The file starts read-only for the owner. After GiveUserFilePermissions it must read 0600, so
  // owner write is added and no group or other bit appears.
  ASSERT_EQ(chmod(QFile::encodeName(root + "/sub/file").constData(), 0400), 0);
  ASSERT_EQ(chmod(QFile::encodeName(dir.filePath("private")).constData(), 0600), 0);
  ASSERT_EQ(chmod(QFile::encodeName(root + "/sub").constData(), 0700), 0);
  LogCapture log;
  GiveUserFilePermissions(root);
  // The owner's bits only: nobody else may write inside.
  EXPECT_EQ(ModeOf(root + "/sub/file"), mode_t(0600));
  EXPECT_EQ(ModeOf(root + "/sub"), mode_t(0700));
  // The symlink inside the tree must not be followed, so the 0600 file outside keeps its mode.
  EXPECT_EQ(ModeOf(dir.filePath("private")), mode_t(0600));  // the link's target is not ours to open up
  EXPECT_TRUE(log.lines().isEmpty()) << log.text().toStdString();

  bool isFolder = true;
  // The answer is the mode bits alone, 0600, with the folder flag given back through the pointer.
  EXPECT_EQ(PermissionsForFile(root + "/sub/file", &isFolder), 0600u);
  EXPECT_FALSE(isFolder);
  PermissionsForFile(root, &isFolder);
  EXPECT_TRUE(isFolder);
  EXPECT_EQ(PermissionsForFile(dir.filePath("missing"), &isFolder), 0u);
  GiveUserFilePermissions(dir.filePath("missing"));
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "Can't get permissions for " + dir.filePath("missing") + ". The file can't be found");
  EXPECT_TRUE(IsFileMutable(root + "/sub/file"));
  // With no write bit left for anyone, the file no longer counts as mutable. Being unwritable is
  // still not reported as locked.
  ASSERT_EQ(chmod(QFile::encodeName(root + "/sub/file").constData(), 0444), 0);
  EXPECT_FALSE(IsFileMutable(root + "/sub/file"));
  EXPECT_FALSE(IsFileLocked(root + "/sub/file"));
}

TEST(Files, FinderAttributesInExtendedAttributes) {
  QTemporaryDir dir;
  // Some file systems, tmpfs on some kernels for one, keep no user.* attributes, so the test is
  // skipped there instead of failing.
  if (!UserAttributesWork(dir.path())) GTEST_SKIP() << "this file system keeps no user attributes";
  const QString file = dir.filePath("a.txt");
  WriteBytes(file, "x");
  FinderAttributes record;
  GetFinderAttributes(file, &record);
  EXPECT_TRUE(record.valid);
  EXPECT_EQ(record.labelNumber, 0u);
  EXPECT_FALSE(record.extensionHidden);
  record.labelNumber = 5;
  record.extensionHidden = true;
  SetFinderAttributes(file, record);
  FinderAttributes back;
  GetFinderAttributes(file, &back);
  EXPECT_EQ(back.labelNumber, 5u);
  EXPECT_TRUE(back.extensionHidden);
  GetFinderAttributes(dir.filePath("missing"), &back);
  EXPECT_FALSE(back.valid);

  // Stationery: the classic Finder information (bit 3 of byte 8), or ours.
  EXPECT_FALSE(IsFileStationery(file));
  EXPECT_EQ(FileTypeCode(file), 0u);  // no Finder information yet
  QByteArray info(32, '\0');
  // Sets bit 3 of byte 8 in a 32-byte record, which the stationery check reads.
  info[8] = char(0x08);
  ASSERT_TRUE(SetExtendedAttribute(file, kFinderInfoAttribute, info));
  EXPECT_TRUE(IsFileStationery(file));
  EXPECT_EQ(FileTypeCode(file), 0u);
  ASSERT_TRUE(SetExtendedAttribute(file, kFinderInfoAttribute, QByteArray("PICTttxt") + QByteArray(24, '\0')));
  // The type code comes from the first four bytes of the record, "PICT".
  EXPECT_EQ(FileTypeCode(file), 0x50494354u);
  ASSERT_TRUE(SetExtendedAttribute(file, kFinderInfoAttribute, QByteArray("PIC")));  // too short for a type
  EXPECT_EQ(FileTypeCode(file), 0u);
  ASSERT_TRUE(SetExtendedAttribute(file, kFinderInfoAttribute, info));
  // An 8-byte record has no byte 8, so the stationery check must not read past its end and answers
  // false, even though every byte is 0xff.
  ASSERT_TRUE(SetExtendedAttribute(file, kFinderInfoAttribute, QByteArray(8, '\xff')));  // too short to hold the flags
  EXPECT_FALSE(IsFileStationery(file));
  EXPECT_TRUE(SetFileStationery(file, true));
  EXPECT_TRUE(IsFileStationery(file));
  GetFinderAttributes(file, &back);
  EXPECT_EQ(back.labelNumber, 5u);  // one attribute holds all three

  double date = 0;
  // The half second must round-trip, so the date is kept with sub-second precision.
  EXPECT_TRUE(SetFileModificationDate(file, 1000000000.5));
  EXPECT_TRUE(GetFileModificationDate(file, &date));
  EXPECT_DOUBLE_EQ(date, 1000000000.5);
  // Setting a creation date is refused here.
  EXPECT_FALSE(SetFileCreationDate(file, 1.0));
}

TEST(Files, TrashFollowsTheXdgLayout) {
  QTemporaryDir dir;
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", dir.filePath("data"));
  WriteBytes(dir.filePath("doomed one.txt"), "bye");
  QString trashed;
  CSError error;
  ASSERT_TRUE(MoveItemToTrash(dir.filePath("doomed one.txt"), &trashed, &error)) << error.failureReason().toStdString();
  // The item keeps its name under Trash/files. The record under Trash/info holds the original path
  // with spaces percent-encoded, followed by the deletion date.
  EXPECT_EQ(trashed, dir.filePath("data/Trash/files/doomed one.txt"));
  EXPECT_TRUE(IsFileInTrash(trashed));
  EXPECT_FALSE(IsFileInTrash(dir.filePath("doomed one.txt")));
  EXPECT_EQ(ReadBytes(trashed), "bye");
  const QByteArray record = ReadBytes(dir.filePath("data/Trash/info/doomed one.txt.trashinfo"));
  EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=" + QFile::encodeName(dir.path()).replace(" ", "%20") +
                                "/doomed%20one.txt\nDeletionDate="))
      << record.toStdString();
  // A second item of the same name gets a name of its own.
  WriteBytes(dir.filePath("doomed one.txt"), "again");
  ASSERT_TRUE(MoveItemToTrash(dir.filePath("doomed one.txt"), &trashed, &error));
  // The second "doomed one.txt" takes "-1" before its extension, as UniqueFileName does for
  // ordinary files.
  EXPECT_EQ(trashed, dir.filePath("data/Trash/files/doomed one-1.txt"));
  EXPECT_FALSE(MoveItemToTrash(dir.filePath("missing"), &trashed, &error));
  EXPECT_EQ(error.failureReason(), QString("The file can't be found"));
}


// Trashed across devices, a folder whose original can only be removed in
// part keeps its whole copy in the trash: no file is lost.
TEST(Files, TrashAcrossDevicesNeverLosesAPartlyRemovedFolder) {
  QTemporaryDir dir;
  struct stat here {}, shm {};
  // The move must cross file systems, so it has to copy and then remove instead of renaming. The
  // test runs only when /dev/shm is writable and on a device other than the temporary folder's.
  if (stat("/dev/shm", &shm) != 0 || access("/dev/shm", W_OK) != 0 ||
      stat(QFile::encodeName(dir.path()).constData(), &here) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system to trash across";
  // The XDG data folder, and so the trash, lives on /dev/shm.
  QTemporaryDir data(QStringLiteral("/dev/shm/trashtest-XXXXXX"));
  ASSERT_TRUE(data.isValid());
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", data.path());
  const QString album = dir.filePath("album");
  ASSERT_TRUE(QDir().mkpath(album + "/kept"));
  WriteBytes(album + "/a.txt", "first");
  WriteBytes(album + "/b.txt", "second");
  WriteBytes(album + "/kept/c.txt", "third");
  // An immutable subfolder cannot be emptied or removed. Removing the original after the copy can
  // therefore only partly succeed. Setting the flag usually needs privilege, hence the skip.
  if (!SetImmutable(album + "/kept", true)) GTEST_SKIP() << "cannot make a folder immutable here";
  QString trashed;
  CSError error;
  const bool moved = MoveItemToTrash(album, &trashed, &error);
  // Cleared before any check, so a failed expectation cannot leave an immutable folder that
  // QTemporaryDir cannot delete.
  SetImmutable(album + "/kept", false);
  EXPECT_FALSE(moved);
  EXPECT_EQ(trashed, data.filePath("Trash/files/album"));
  for (const char* name : {"a.txt", "b.txt", "kept/c.txt"}) {
    const QByteArray original = ReadBytes(album + "/" + name), copy = ReadBytes(trashed + "/" + name);
    // ReadBytes gives "<missing>" for a file it cannot read. Each file must survive in the
    // original, in the copy, or in both.
    EXPECT_TRUE(original != "<missing>" || copy != "<missing>") << name << " was lost";
  }
  EXPECT_EQ(ReadBytes(trashed + "/b.txt"), "second");
  EXPECT_TRUE(QFile::exists(data.filePath("Trash/info/album.trashinfo")));
}

// ---- Safe replacement ------------------------------------------------------------------

TEST(SafeFileReplace, MissingTargetIsAPlainMove) {
  QTemporaryDir dir;
  WriteBytes(dir.filePath("new"), "content");
  QString target = dir.filePath("doc.txt");
  CSError error;
  LogCapture log;
  ASSERT_TRUE(SafeFileReplace(dir.filePath("new"), &target, &error));
  EXPECT_EQ(target, dir.filePath("doc.txt"));
  EXPECT_EQ(ReadBytes(target), "content");
  EXPECT_EQ(Entries(dir.path()), QStringList{"doc.txt"});
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST(SafeFileReplace, FailedFinalStepKeepsOldFileAndPackage) {
  QTemporaryDir dir;
  QByteArray oldBytes(70000, '\0');
  for (qsizetype i = 0; i < oldBytes.size(); ++i) oldBytes[i] = char(i * 13 + 1);
  WriteBytes(dir.filePath("doc.txt"), oldBytes);
  WriteBytes(dir.filePath("doc.new"), "new");
  MakePackage(dir.filePath("art.TWdraw"), 'A', 5000);
  MakePackage(dir.filePath("art.new"), 'B', 10);
  // The hook fails both the plain replace and the exchange with EIO. No swap can complete, so both
  // the old file and the old package must stay as they were.
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([](AtomicSwapStep step) {
    return step == AtomicSwapStep::Replace || step == AtomicSwapStep::Exchange ? EIO : 0;
  });
  LogCapture log;
  QString target = dir.filePath("doc.txt");
  CSError error;
  EXPECT_FALSE(SafeFileReplace(dir.filePath("doc.new"), &target, &error));
  EXPECT_EQ(target, dir.filePath("doc.txt"));
  EXPECT_EQ(error.domain(), CSError::kOSStatusDomain);
  EXPECT_EQ(error.failureReason(), QString("The file can't be written"));
  QString package = dir.filePath("art.TWdraw");
  // The package is a folder, so this takes the folder path of the swap. A null error pointer must
  // be accepted.
  EXPECT_FALSE(SafeFileReplace(dir.filePath("art.new"), &package, nullptr));
  SetAtomicSwapFaultHook(previous);

  EXPECT_EQ(ReadBytes(dir.filePath("doc.txt")), oldBytes);
  EXPECT_EQ(ReadBytes(package + "/drawing.xml"), QByteArray(5000, 'A'));
  EXPECT_EQ(ReadBytes(package + "/Images/a.tiff"), QByteArray(5000, 'A'));
  // The new items stay at their own paths, and no temporary or moved-aside name remains in the
  // folder.
  EXPECT_EQ(Entries(dir.path()), (QStringList{"art.TWdraw", "art.new", "doc.new", "doc.txt"}));
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "Move from \"" + dir.filePath("doc.new") + "\" to \"" + dir.filePath("doc.txt") +
                          "\" failed. The file can't be written");
}

TEST(SafeFileReplace, OldItemThatCannotBeRestoredIsReported) {
  QTemporaryDir dir;
  MakePackage(dir.filePath("art.TWdraw"), 'A', 10);
  MakePackage(dir.filePath("art.new"), 'B', 10);
  // No exchange on this "file system", and both moves after the move aside fail.
  const AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([](AtomicSwapStep step) {
    // Exchange is refused with EINVAL, so the fallback moves the old item aside. Moving the new
    // one in then fails, and so does moving the old one back. The old package is left under its
    // aside name.
    switch (step) {
      case AtomicSwapStep::Exchange:
        return EINVAL;
      case AtomicSwapStep::MoveInAfterAside:
      case AtomicSwapStep::Restore:
        return EIO;
      default:
        return 0;
    }
  });
  LogCapture log;
  QString target = dir.filePath("art.TWdraw");
  EXPECT_FALSE(SafeFileReplace(dir.filePath("art.new"), &target, nullptr));
  SetAtomicSwapFaultHook(previous);
  // The target is updated to where the old package was left. Its content is unchanged, which the
  // next line checks.
  EXPECT_NE(target, dir.filePath("art.TWdraw"));
  EXPECT_EQ(ReadBytes(target + "/drawing.xml"), QByteArray(10, 'A'));
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0],
            "New version couldn't replace old, and old couldn't be restored. It was left at \"" + target + "\"");
  EXPECT_TRUE(lines[1].startsWith("Move from \"")) << lines[1].toStdString();
}

// Killed at any instant while saving, a child never leaves the target
// missing or mixed: it holds one whole version.
namespace {
// Large enough that a save takes time, so a kill can land during one.
constexpr qsizetype kKillTestSize = 300000;
// This variable names the folder the child works in. Without it, ChildSaveLoop skips itself in
// normal runs.
const char* kChildVariable = "TWDRAW_SAFE_REPLACE_CHILD";

// Checks that a file holds one version whole: `size` bytes of one letter.
void ExpectWhole(const QString& path, const QByteArray& letters) {
  // Each file must be exactly kKillTestSize bytes of one letter from `letters`. A short file or
  // two letters would mean a partial or mixed save.
  const QByteArray bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), kKillTestSize) << path.toStdString();
  ASSERT_TRUE(letters.contains(bytes[0])) << path.toStdString();
  ASSERT_EQ(bytes.count(bytes[0]), bytes.size()) << path.toStdString() << " mixes versions";
}
}  // namespace

TEST(SafeFileReplaceKill, ChildSaveLoop) {
  // Runs only as the child started by TargetNeverMissing, and loops until it is killed.
  const QString folder = qEnvironmentVariable(kChildVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by SafeFileReplaceKill.TargetNeverMissing";
  for (int round = 0;; ++round) {
    // Cycles the versions B, C and D. Each round differs from the last, and none matches the
    // parent's initial 'A'.
    const char version = "BCD"[round % 3];
    const QString newFile = folder + "/doc.new";
    const QString newPackage = folder + "/art.new";
    // Clears what a killed or earlier round may have left under the new names before they are
    // written again.
    RemoveItemTree(newFile);
    RemoveItemTree(newPackage);
    {
      QFile file(newFile);
      // _Exit ends the child at once, with a code that tells which step failed, without running
      // test teardown in a process the parent will kill.
      if (!file.open(QIODevice::WriteOnly)) std::_Exit(3);
      file.write(QByteArray(kKillTestSize, version));
      file.flush();
      // Flushes Qt's buffer, then syncs the data to disk before the swap.
      fsync(file.handle());
    }
    MakePackage(newPackage, version, kKillTestSize);
    QString target = folder + "/doc.txt";
    if (!SafeFileReplace(newFile, &target, nullptr)) std::_Exit(4);
    QString package = folder + "/art.TWdraw";
    if (!SafeFileReplace(newPackage, &package, nullptr)) std::_Exit(5);
    if (round == 0) QFile(folder + "/ready").open(QIODevice::WriteOnly);
  }
}

TEST(SafeFileReplaceKill, TargetNeverMissing) {
  QTemporaryDir dir;
  WriteBytes(dir.filePath("doc.txt"), QByteArray(kKillTestSize, 'A'));
  MakePackage(dir.filePath("art.TWdraw"), 'A', kKillTestSize);
  // A NAME=value pair for the child's environment, pointing it at this test's folder.
  const QByteArray variable = QByteArray(kChildVariable) + "=" + QFile::encodeName(dir.path());
  // Six rounds, each a fresh child killed at a new random moment. Files carry over from round to
  // round, so each round starts from the last saved state.
  for (int round = 0; round < 6; ++round) {
    QFile::remove(dir.filePath("ready"));
    const pid_t child = StartChildTest("SafeFileReplaceKill.ChildSaveLoop", {variable});
    ASSERT_GE(child, 0);
    // Wait for the child's first whole save, then kill it at a random moment.
    WaitForFile(dir.filePath("ready"));
    // After the kill, each target must still hold one whole version.
    ASSERT_TRUE(KillAtARandomMoment(child));

    ExpectWhole(dir.filePath("doc.txt"), "BCD");
    ExpectWhole(dir.filePath("art.TWdraw/drawing.xml"), "BCD");
    // Both package files must come from the same save. The image file must hold the same letter as
    // the drawing, not just some whole version.
    const QByteArray letter = ReadBytes(dir.filePath("art.TWdraw/drawing.xml")).left(1);
    ExpectWhole(dir.filePath("art.TWdraw/Images/a.tiff"), letter);
  }
}
