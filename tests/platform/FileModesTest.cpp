#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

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

// A copy of a folder, a folder in it and a file in each: where the source's
// volume keeps no modes (as the hook says), each item shows the mode the
// volume's mask gives it, and the copy takes a new item's mode under the
// umask instead; elsewhere it keeps the source's.
TEST(FileModesTest, CopiesFromAVolumeWithoutModesTakeTheUsersModes) {
  struct Case {
    bool keepsNoModes;
    mode_t mask;
    mode_t sourceMode;
    mode_t file;
    mode_t folder;
  };
  const Case cases[] = {
      {true, 022, 0777, 0644, 0755},  {true, 077, 0777, 0600, 0700},
      {true, 022, 0755, 0644, 0755},  // a kernel FAT mounted with umask=022
      {false, 022, 0777, 0777, 0777}, {false, 077, 0750, 0750, 0750},
  };
  const mode_t previousMask = umask(022);
  const auto restoreMask = qScopeGuard([previousMask] { umask(previousMask); });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keeps no modes " << c.keepsNoModes << ", umask 0" << std::oct << c.mask
                                    << ", source 0" << c.sourceMode);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("Source.TWdraw"));
    ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/Images")));
    for (const QString& file : {QStringLiteral("/drawing.xml"), QStringLiteral("/Images/a.png")}) {
      QFile out(source + file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write("bytes");
      out.close();
      Chmod(source + file, c.sourceMode);
    }
    Chmod(source + QStringLiteral("/Images"), c.sourceMode);
    Chmod(source, c.sourceMode);

    int asked = 0;
    const VolumeModesHook previous = SetVolumeModesHook([&asked, &c](dev_t) {
      ++asked;
      return c.keepsNoModes;
    });
    const auto restore = qScopeGuard([&previous] { SetVolumeModesHook(previous); });
    umask(c.mask);
    const QString copy = folder.filePath(QStringLiteral("Copy.TWdraw"));
    const QString file = folder.filePath(QStringLiteral("Copy.png"));
    const bool copied = CopyItemTree(source, copy);
    const bool fileCopied = CopyItemTree(source + QStringLiteral("/Images/a.png"), file, false);
    umask(022);
    ASSERT_TRUE(copied);
    ASSERT_TRUE(fileCopied);
    EXPECT_GE(asked, 2);
    EXPECT_EQ(ModeOf(copy), c.folder);
    EXPECT_EQ(ModeOf(copy + QStringLiteral("/Images")), c.folder);
    EXPECT_EQ(ModeOf(copy + QStringLiteral("/drawing.xml")), c.file);
    EXPECT_EQ(ModeOf(copy + QStringLiteral("/Images/a.png")), c.file);
    EXPECT_EQ(ModeOf(file), c.file);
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
