#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <optional>

#include "platform/AtomicSwap.h"
#include "platform/FileModes.h"
#include "testkit/FatVolume.h"
#include "testkit/TestFiles.h"

namespace {

void Chmod(const QString& path, mode_t mode) {
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Whether VolumeKeepsNoModes answers true for the folder at `path`.
bool FolderKeepsNoModes(const QString& path) {
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool answer = VolumeKeepsNoModes(fd);
  close(fd);
  return answer;
}

// A copy of a folder, a folder in it and a file in each: each item gets
// its source's mode masked by what a new item of the user gets (files
// 0666, folders 0777, less the umask), as cp without -p gives them, whether
// the source's volume keeps modes or not (as the hook says): a volume that
// keeps none shows its mount mask, often 0777, and one that cannot be told
// (exFAT through FUSE for a user who may not read the device, NTFS) must
// not hand that on. Done by root and by an ordinary user.
TEST(FileModesTest, CopiesGetNoMoreThanANewItemOfTheUser) {
  const mode_t previousMask = umask(022);
  const auto restoreMask = qScopeGuard([previousMask] { umask(previousMask); });
  for (const bool ordinary : {false, true}) {
    for (const bool keepsNoModes : {true, false}) {
      for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        for (const mode_t sourceMode : {0777, 0755, 0644, 0444, 0600}) {
          SCOPED_TRACE(testing::Message()
                       << (ordinary ? "an ordinary user" : "root") << ", keeps no modes " << keepsNoModes << ", umask 0"
                       << std::oct << mask << ", source 0" << sourceMode);
          QTemporaryDir folder;
          ASSERT_TRUE(folder.isValid());
          std::optional<OrdinaryFileUser> user;
          if (ordinary) {
            user.emplace(folder.path());
            if (!user->active()) GTEST_SKIP() << "needs root to act as an ordinary user";
          }
          const QString source = folder.filePath(QStringLiteral("Source.TWdraw"));
          ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/Images")));
          for (const QString& file : {QStringLiteral("/drawing.xml"), QStringLiteral("/Images/a.png")}) {
            QFile out(source + file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("bytes");
            out.close();
            Chmod(source + file, sourceMode);
          }
          // A folder its owner can list and enter, as every package is.
          const mode_t folderMode = sourceMode | 0700;
          Chmod(source + QStringLiteral("/Images"), folderMode);
          Chmod(source, folderMode);

          const VolumeModesHook previous = SetVolumeModesHook([keepsNoModes](dev_t) { return keepsNoModes; });
          const auto restore = qScopeGuard([&previous] { SetVolumeModesHook(previous); });
          umask(mask);
          const QString copy = folder.filePath(QStringLiteral("Copy.TWdraw"));
          const QString file = folder.filePath(QStringLiteral("Copy.png"));
          const bool copied = CopyItemTree(source, copy);
          const bool fileCopied = CopyItemTree(source + QStringLiteral("/Images/a.png"), file, false);
          umask(022);
          ASSERT_TRUE(copied);
          ASSERT_TRUE(fileCopied);
          const mode_t fileExpected = sourceMode & 0666 & ~mask;
          const mode_t folderExpected = folderMode & 0777 & ~mask;
          EXPECT_EQ(ModeOf(copy), folderExpected);
          EXPECT_EQ(ModeOf(copy + QStringLiteral("/Images")), folderExpected);
          EXPECT_EQ(ModeOf(copy + QStringLiteral("/drawing.xml")), fileExpected);
          EXPECT_EQ(ModeOf(copy + QStringLiteral("/Images/a.png")), fileExpected);
          EXPECT_EQ(ModeOf(file), fileExpected);
        }
      }
    }
  }
}

// The volumes that keep no modes are told by their type, not by the modes
// their items show: a temporary folder with everything open to all keeps
// modes; FAT through fusefat (told by the mount's subtype) and exFAT through
// exfat-fuse (a block device mounted without a subtype) keep none.
TEST(FileModesTest, VolumesWithoutModesAreToldByTheirType) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Chmod(folder.path(), 0777);
  EXPECT_FALSE(FolderKeepsNoModes(folder.path()));
  QStringList skipped;
  for (const auto kind : {FatVolume::Kind::kFat, FatVolume::Kind::kExfat}) {
    FatVolume volume(kind);
    if (volume.path().isEmpty()) {
      skipped << volume.whyNot();
      continue;
    }
    EXPECT_TRUE(FolderKeepsNoModes(volume.path())) << volume.path().toStdString();
  }
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.join(QStringLiteral("; ")).toStdString();
}

TEST(FileModesTest, TheUmaskIsReadWithoutChangingIt) {
  const mode_t previous = umask(027);
  const auto restore = qScopeGuard([previous] { umask(previous); });
  EXPECT_EQ(CurrentUmask(), 027u);
  EXPECT_EQ(NewItemMode(false), 0640u);
  EXPECT_EQ(NewItemMode(true), 0750u);
  EXPECT_EQ(umask(027), 027u);
}

}  // namespace
