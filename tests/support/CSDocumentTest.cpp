#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/AtomicSwap.h"
#include "platform/ExtendedAttributes.h"
#include "platform/NotificationCenter.h"
#include "platform/PathParts.h"
#include "platform/SaveFolderLock.h"
#include "support/CSAlertPresenter.h"
#include "support/CSDocument.h"
#include "support/CSDocumentWindow.h"
#include "support/FileErrors.h"
#include "support/Files.h"
#include "support/SaveLeftovers.h"
#include "testkit/ChildTest.h"
#include "testkit/FatVolume.h"
#include "testkit/LogCapture.h"
#include "testkit/TestFiles.h"

namespace {

// What the folder holds once the old versions that saves replaced are gone.
QStringList Entries(const QString& folder) {
  WaitForBackgroundRemovals();
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString Reason(int errorNumber) {
  return ErrorForUnixError(kFileOperationWrite, errorNumber).failureReason();
}

class RecordingWindow : public CSDocumentWindow {
 public:
  void setTitle(const QString& title) override { titles.push_back(title); }
  void setDocumentEdited(bool edited) override { editedMark = edited; }
  void setRepresentedFilename(const QString& path) override { representedPath = path; }
  void redrawContent() override { ++redraws; }

  std::vector<QString> titles;
  bool editedMark = true;
  QString representedPath;
  int redraws = 0;
};

// Writes `content` as a file, or as a package folder holding it in
// "drawing.xml"; can fail or turn the save into a copy.
class TestDocument : public CSDocument {
 public:
  bool saveCore(const QString& path, bool inPlace, CSError* error) override {
    writtenPaths.push_back(path);
    inPlaceSeen = inPlace;
    finalPathSeen = finalSavePath();
    if (forceCopy) setForceSaveCopy(true);
    if (writeNothing) return true;
    if (package) {
      if (!QDir().mkpath(path)) return false;
      WriteBytes(path + "/drawing.xml", content);
    } else {
      WriteBytes(path, content);
    }
    if (afterWriting) afterWriting();
    if (failError) {
      *error = *failError;
      return false;
    }
    if (failReason.isEmpty()) return true;
    *error = ErrorForReason(failReason, 0);
    return false;  // after writing part of it, as a real writer might
  }
  bool makeBackups() override { return backups; }
  bool savesFolder(const QString&) override { return package; }
  void attachToSavedFile() override { ++attaches; }
  QString windowTitleSuffix() override { return suffix; }

  QByteArray content = "new";
  bool package = false;
  bool backups = true;
  bool forceCopy = false;
  bool writeNothing = false;  // answers success without writing: a faulty writer
  std::function<void()> afterWriting;
  QString failReason;
  std::optional<CSError> failError;  // fails with this error as it stands
  QString suffix;
  std::vector<QString> writtenPaths;
  std::vector<QString> recentFiles;
  bool inPlaceSeen = false;
  QString finalPathSeen;
  int attaches = 0;

 protected:
  void recordRecentFile(const QString& path) override { recentFiles.push_back(path); }
};

// Fails the given swap steps with EACCES for as long as it lives.
class FaultHook {
 public:
  explicit FaultHook(std::function<int(AtomicSwapStep)> hook) { m_previous = SetAtomicSwapFaultHook(std::move(hook)); }
  ~FaultHook() { SetAtomicSwapFaultHook(m_previous); }
  FaultHook(const FaultHook&) = delete;
  FaultHook& operator=(const FaultHook&) = delete;

 private:
  AtomicSwapFaultHook m_previous;
};

// Runs `snapshot` as each alert comes, then records the alert as the shared
// recording presenter does, for as long as it is installed.
class SnapshotPresenter : public CSAlertPresenter {
 public:
  explicit SnapshotPresenter(std::function<void()> snapshot)
      : m_snapshot(std::move(snapshot)), m_previous(SetAlertPresenter(this)) {}
  ~SnapshotPresenter() override { SetAlertPresenter(m_previous); }
  SnapshotPresenter(const SnapshotPresenter&) = delete;
  SnapshotPresenter& operator=(const SnapshotPresenter&) = delete;
  int giveAlertMessage(const QString& message, const QString& moreInfo, const QStringList& buttons,
                       bool* suppress) override {
    m_snapshot();
    return CSRecordingAlertPresenter::shared().giveAlertMessage(message, moreInfo, buttons, suppress);
  }

 private:
  std::function<void()> m_snapshot;
  CSAlertPresenter* m_previous;
};

class CSDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    CSRecordingAlertPresenter::shared().clear();
    m_document.setWindowController(&m_window);
    NotificationCenter::defaultCenter().addObserver(this, g_documentRenamedNotification, &m_document,
                                                    [this](const CSNotification&) { ++m_renames; });
  }
  void TearDown() override { NotificationCenter::defaultCenter().removeObserver(this); }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  // The document attached to an existing file with unsaved changes.
  void openDocument(const QString& name) {
    ASSERT_TRUE(m_document.loadNativeFile(path(name)));
    m_document.setDirty(true);
    m_window.editedMark = true;
  }

  std::vector<CSRecordingAlertPresenter::Alert> alerts() const { return CSRecordingAlertPresenter::shared().alerts(); }

  QTemporaryDir m_dir;
  RecordingWindow m_window;
  TestDocument m_document;
  int m_renames = 0;
};

}  // namespace

// ---- Saving in place ---------------------------------------------------------------

TEST_F(CSDocumentTest, InPlaceSaveKeepsTheOldVersionAsBackupOnlyWhenAsked) {
  struct Row {
    const char* name;
    const char* backup;
    bool backups;
  };
  const Row rows[] = {
      {"Plan.svg", "Plan~.svg", true},
      {"Plan.svg", "Plan~.svg", false},
      {"Plan", "Plan~", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.backups ? " with backups" : " without backups"));
    QDir(m_dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_dir.path()));
    CSRecordingAlertPresenter::shared().clear();
    m_renames = 0;
    m_document.recentFiles.clear();
    const QString target = path(row.name), backup = path(row.backup);
    WriteBytes(target, "old");
    WriteBytes(backup, "an earlier backup");
    openDocument(row.name);
    m_document.backups = row.backups;
    m_document.content = "new";

    // The target must hold an item whenever the file layer is about to act.
    bool targetAlwaysThere = true;
    bool ok = false;
    {
      FaultHook watch([&](AtomicSwapStep) {
        if (!QFileInfo::exists(target)) targetAlwaysThere = false;
        return 0;
      });
      ok = m_document.save();
    }
    ASSERT_TRUE(ok);
    EXPECT_TRUE(targetAlwaysThere);
    // Written under a name that names the target.
    const QFileInfo written(m_document.writtenPaths.back());
    EXPECT_EQ(written.absolutePath(), QFileInfo(target).absolutePath());
    const QString name = QString::fromUtf8(row.name);
    const qsizetype dot = name.lastIndexOf('.');
    const QString pattern = QRegularExpression::escape(dot > 0 ? name.left(dot) : name) + " \\(saving [0-9A-F]{8}\\)" +
                            (dot > 0 ? QRegularExpression::escape(name.mid(dot)) : "");
    EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(written.fileName()).hasMatch())
        << written.fileName().toStdString();
    EXPECT_TRUE(m_document.inPlaceSeen);
    EXPECT_EQ(m_document.finalPathSeen, target);
    EXPECT_TRUE(m_document.finalSavePath().isEmpty());
    EXPECT_EQ(ReadBytes(target), "new");
    if (row.backups) {
      EXPECT_EQ(ReadBytes(backup), "old");
      EXPECT_EQ(Entries(m_dir.path()), QStringList({row.name, row.backup}));
    } else {
      EXPECT_EQ(Entries(m_dir.path()), QStringList({row.name}));
    }
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(m_document.filePath(), target);
    EXPECT_FALSE(m_document.isDirty());
    EXPECT_FALSE(m_window.editedMark);
    EXPECT_EQ(m_window.titles.back(), QString::fromUtf8(row.name));
    EXPECT_EQ(m_renames, 1);
    EXPECT_EQ(m_document.recentFiles, std::vector<QString>({target}));
  }
}

TEST_F(CSDocumentTest, PackageFolderSavedInPlace) {
  for (const bool backups : {true, false}) {
    SCOPED_TRACE(backups ? "with backups" : "without backups");
    QDir(m_dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("Plan.TWdraw")));
    WriteBytes(path("Plan.TWdraw/drawing.xml"), "old");
    WriteBytes(path("Plan.TWdraw/old-only"), "x");
    openDocument("Plan.TWdraw");
    m_document.package = true;
    m_document.backups = backups;

    ASSERT_TRUE(m_document.save());
    EXPECT_EQ(Entries(path("Plan.TWdraw")), QStringList({"drawing.xml"}));
    EXPECT_EQ(ReadBytes(path("Plan.TWdraw/drawing.xml")), "new");
    if (backups) {
      EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
      EXPECT_EQ(ReadBytes(path("Plan~.TWdraw/drawing.xml")), "old");
      EXPECT_TRUE(QFileInfo::exists(path("Plan~.TWdraw/old-only")));
    } else {
      EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.TWdraw"}));
    }
    EXPECT_EQ(m_document.filePath(), path("Plan.TWdraw"));
    EXPECT_TRUE(alerts().empty());
  }
}

TEST_F(CSDocumentTest, InPlaceSaveCarriesLabelAndHiddenExtensionOver) {
  if (!UserAttributesWork(m_dir.path())) GTEST_SKIP() << "this file system keeps no user attributes";
  WriteBytes(path("Plan.svg"), "old");
  FinderAttributes record;
  record.labelNumber = 5;
  record.extensionHidden = true;
  record.valid = true;
  SetFinderAttributes(path("Plan.svg"), record);
  openDocument("Plan.svg");
  EXPECT_EQ(m_window.titles.back(), "Plan");

  ASSERT_TRUE(m_document.save());
  FinderAttributes saved;
  GetFinderAttributes(path("Plan.svg"), &saved);
  EXPECT_EQ(saved.labelNumber, 5u);
  EXPECT_TRUE(saved.extensionHidden);
  EXPECT_EQ(m_window.titles.back(), "Plan");
}

// ---- Failures ----------------------------------------------------------------------

TEST_F(CSDocumentTest, FailedSaveQuotesTheErrorsReason) {
  // The alert quotes the error's reason: its failure reason, else its
  // description, else the library's text for an unknown error; a reason
  // without a full stop of its own (the file-error table's) gets one.
  struct Row {
    CSError error;
    const char* shown;
  } rows[] = {
      {CSError(), "An unknown error occurred."},
      {CSError(CSError::kOSStatusDomain, -36), "An unknown error occurred."},
      {CSError(CSError::kPOSIXDomain, 5, QString(), "The drive went away."), "The drive went away."},
      {CSError(CSError::kOSStatusDomain, 1, "The \u201Cdisk\u201D isn\u2019t there.", "ignored"),
       "The \"disk\" isn't there."},
      {ErrorForFileError(kFileErrorDiskFull), "The disk is full."},
  };
  WriteBytes(path("Plan.svg"), "old");
  openDocument("Plan.svg");
  for (const Row& row : rows) {
    CSRecordingAlertPresenter::shared().clear();
    m_document.failError = row.error;
    EXPECT_FALSE(m_document.save());
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].moreInfo, QStringLiteral("I can't save the document to \"Plan.svg\". ") + row.shown);
    EXPECT_EQ(ReadBytes(path("Plan.svg")), "old");
  }
  m_document.failError.reset();
}

TEST_F(CSDocumentTest, FailedSaveLeavesTheOldFileAndNoTemporaryItem) {
  WriteBytes(path("Plan.svg"), "old");
  openDocument("Plan.svg");
  const size_t titlesBefore = m_window.titles.size();

  {
    SCOPED_TRACE("the writer fails");
    WriteBytes(path("Plan~.svg"), "an earlier backup");
    m_document.failReason = "The disk is full.";
    // On a full disk the partial item must not hold the room while the
    // user reads the alert: it is gone by then.
    QStringList itemsWhileAlerting;
    {
      SnapshotPresenter presenter([&] { itemsWhileAlerting = Entries(m_dir.path()); });
      EXPECT_FALSE(m_document.save());
    }
    EXPECT_EQ(itemsWhileAlerting, QStringList({"Plan.svg", "Plan~.svg"}));
    m_document.failReason.clear();
    EXPECT_EQ(ReadBytes(path("Plan.svg")), "old");
    EXPECT_EQ(ReadBytes(path("Plan~.svg")), "an earlier backup");
    EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.svg", "Plan~.svg"}));
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Save failed.");
    EXPECT_EQ(shown[0].moreInfo, "I can't save the document to \"Plan.svg\". The disk is full.");
  }
  {
    SCOPED_TRACE("the writer answers success but writes nothing");
    CSRecordingAlertPresenter::shared().clear();
    m_document.writeNothing = true;
    EXPECT_FALSE(m_document.save());
    m_document.writeNothing = false;
    EXPECT_EQ(ReadBytes(path("Plan.svg")), "old");
    EXPECT_EQ(ReadBytes(path("Plan~.svg")), "an earlier backup");
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].moreInfo.startsWith("I can't save the document to \"Plan.svg\". "));
  }
  for (const bool package : {false, true}) {
    SCOPED_TRACE(package ? "the old package cannot become the backup" : "the old file cannot become the backup");
    QDir(m_dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_dir.path()));
    if (package) {
      ASSERT_TRUE(QDir().mkpath(path("Plan.svg")));
      WriteBytes(path("Plan.svg/drawing.xml"), "old");
    } else {
      WriteBytes(path("Plan.svg"), "old");
    }
    m_document.package = package;
    CSRecordingAlertPresenter::shared().clear();
    // Moving into the emptied backup name is the only move onto a free name.
    FaultHook fail([](AtomicSwapStep step) { return step == AtomicSwapStep::MoveIn ? EACCES : 0; });
    EXPECT_FALSE(m_document.save());
    EXPECT_EQ(ReadBytes(package ? path("Plan.svg/drawing.xml") : path("Plan.svg")), "old");
    EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.svg"}));
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Save failed.");
    EXPECT_EQ(shown[0].moreInfo, QString("I can't rename the old version of \"Plan.svg\" to the backup name \"%1\": %2")
                                     .arg(path("Plan~.svg"), Reason(EACCES) + '.'));
  }
  m_document.package = false;

  EXPECT_EQ(m_document.filePath(), path("Plan.svg"));
  EXPECT_TRUE(m_document.isDirty());
  EXPECT_TRUE(m_document.finalSavePath().isEmpty());
  EXPECT_EQ(m_window.titles.size(), titlesBefore);
  EXPECT_TRUE(m_window.editedMark);
  EXPECT_EQ(m_renames, 0);
  EXPECT_TRUE(m_document.recentFiles.empty());
}

// A save can take long (pictures to encode, a folder lock to wait for): the
// busy cursor shows from its start to its end, however it ends, and a mouse
// move meanwhile leaves it.
TEST_F(CSDocumentTest, TheBusyCursorShowsForTheWholeSaveHoweverItEnds) {
  enum class End { kSaved, kWriterFails, kBackupRefused, kWriterThrows };
  const struct {
    const char* name;
    End end;
  } rows[] = {
      {"saved", End::kSaved},
      {"the writer fails", End::kWriterFails},
      {"the old version cannot become the backup", End::kBackupRefused},
      {"the writer throws", End::kWriterThrows},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QDir(m_dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_dir.path()));
    WriteBytes(path("Plan.svg"), "old");
    openDocument("Plan.svg");
    std::vector<int> whileWriting;
    std::vector<int> whileAlerting;
    auto shown = [] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      return cursor ? int(cursor->shape()) : -1;
    };
    m_document.afterWriting = [&] {
      whileWriting.push_back(shown());
      QMouseEvent move(QEvent::MouseMove, QPointF(3, 4), QPointF(3, 4), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QObject target;
      QCoreApplication::sendEvent(&target, &move);
      whileWriting.push_back(shown());
      if (row.end == End::kWriterThrows) throw std::runtime_error("the writer gave up");
    };
    m_document.failReason = row.end == End::kWriterFails ? QStringLiteral("The disk is full.") : QString();
    std::optional<FaultHook> refuse;
    if (row.end == End::kBackupRefused)
      refuse.emplace([](AtomicSwapStep step) { return step == AtomicSwapStep::MoveIn ? EACCES : 0; });
    {
      SnapshotPresenter presenter([&] { whileAlerting.push_back(shown()); });
      if (row.end == End::kWriterThrows) {
        EXPECT_THROW(m_document.save(), std::runtime_error);
      } else {
        EXPECT_EQ(m_document.save(), row.end == End::kSaved);
      }
    }
    refuse.reset();
    EXPECT_EQ(whileWriting, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor}));
    const bool alerted = row.end == End::kWriterFails || row.end == End::kBackupRefused;
    EXPECT_EQ(whileAlerting, alerted ? std::vector<int>{Qt::WaitCursor} : std::vector<int>{});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    m_document.afterWriting = nullptr;
    m_document.failReason.clear();
  }
}

TEST_F(CSDocumentTest, FinalMoveFailureAdoptsTheNewVersionUnderAPlainFreeName) {
  struct Row {
    const char* label;
    bool oldFile;
    bool backups;
    AtomicSwapStep failing;
  };
  const Row rows[] = {
      {"replacing without backups", true, false, AtomicSwapStep::Replace},
      {"exchanging with backups", true, true, AtomicSwapStep::Exchange},
      {"moving onto a free name", false, true, AtomicSwapStep::MoveIn},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    QDir(m_dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_dir.path()));
    CSRecordingAlertPresenter::shared().clear();
    m_renames = 0;
    if (row.oldFile) WriteBytes(path("Plan.svg"), "old");
    WriteBytes(path("Plan-1.svg"), "another file");
    m_document.setFilePath(QString());
    m_document.setDirty(true);
    m_document.backups = row.backups;

    bool ok = false;
    {
      FaultHook fail([&](AtomicSwapStep step) { return step == row.failing ? EIO : 0; });
      ok = m_document.saveTo(path("Plan.svg"), false, false);
    }
    ASSERT_TRUE(ok);
    // A name of its own that no tidy-up takes for a save's leftover; the
    // file another program put at the first free name stays.
    const QString saved = m_document.filePath();
    EXPECT_EQ(saved, path("Plan-2.svg"));
    EXPECT_EQ(ReadBytes(path("Plan-1.svg")), "another file");
    EXPECT_EQ(ReadBytes(saved), "new");
    EXPECT_EQ(ReadBytes(path("Plan.svg")), row.oldFile ? QByteArray("old") : QByteArray("<missing>"));
    EXPECT_EQ(Entries(m_dir.path()).size(), row.oldFile ? qsizetype(3) : qsizetype(2));
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Save failed.");
    EXPECT_EQ(shown[0].moreInfo,
              QString("I can't save \"Plan.svg\" to the requested name; it was saved with the name \"%1\": %2")
                  .arg(QFileInfo(saved).fileName(), Reason(EIO) + '.'));
    EXPECT_FALSE(m_document.isDirty());
    EXPECT_EQ(m_renames, 1);
  }
}

// The new version is flushed to disk whole before it is named finished: a
// flush that fails fails the save as a failed write does, and nothing of it
// is left or adopted under another name.
TEST_F(CSDocumentTest, AFlushThatFailsFailsTheSaveAndLeavesNothing) {
  struct Row {
    const char* label;
    bool package;
    bool backups;
  } rows[] = {{"a package with backups", true, true},
              {"a package without backups", true, false},
              {"a file with backups", false, true},
              {"a file without backups", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    QDir(m_dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_dir.path()));
    CSRecordingAlertPresenter::shared().clear();
    if (row.package) {
      ASSERT_TRUE(QDir().mkpath(path("Plan.TWdraw")));
      WriteBytes(path("Plan.TWdraw/drawing.xml"), "old");
    } else {
      WriteBytes(path("Plan.TWdraw"), "old");
    }
    openDocument("Plan.TWdraw");
    m_document.package = row.package;
    m_document.backups = row.backups;
    bool ok = true;
    LogCapture log;
    {
      FaultHook fail([](AtomicSwapStep step) { return step == AtomicSwapStep::Sync ? EIO : 0; });
      ok = m_document.save();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.TWdraw"}));
    EXPECT_EQ(ReadBytes(row.package ? path("Plan.TWdraw/drawing.xml") : path("Plan.TWdraw")), "old");
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Save failed.");
    EXPECT_EQ(shown[0].moreInfo, "I can't save the document to \"Plan.TWdraw\". " + Reason(EIO) + '.');
    EXPECT_TRUE(log.text().contains("fsync failed on \"" + m_dir.path() + "/Plan (saving "))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("errno 5 (EIO, ")) << log.text().toStdString();
    EXPECT_EQ(m_document.filePath(), path("Plan.TWdraw"));
    EXPECT_TRUE(m_document.isDirty());
    EXPECT_TRUE(m_window.editedMark);
  }
}

TEST_F(CSDocumentTest, TheNewVersionIsFlushedBeforeItIsNamedFinished) {
  for (const bool backups : {true, false}) {
    SCOPED_TRACE(backups ? "with backups" : "without backups");
    QDir(m_dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("Plan.TWdraw")));
    WriteBytes(path("Plan.TWdraw/drawing.xml"), "old");
    openDocument("Plan.TWdraw");
    m_document.package = true;
    m_document.backups = backups;
    QStringList seenAtFlushes;
    {
      FaultHook watch([&](AtomicSwapStep step) {
        if (step == AtomicSwapStep::Sync)
          seenAtFlushes << QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join('|');
        return 0;
      });
      ASSERT_TRUE(m_document.save());
    }
    ASSERT_FALSE(seenAtFlushes.isEmpty());
    for (const QString& seen : seenAtFlushes) {
      EXPECT_TRUE(seen.contains("Plan (saving ")) << seen.toStdString();
      EXPECT_FALSE(seen.contains("(saved ")) << seen.toStdString();
    }
    EXPECT_EQ(ReadBytes(path("Plan.TWdraw/drawing.xml")), "new");
  }
}

// ---- Old backups --------------------------------------------------------------------

namespace {

void MakeReadOnlyImagesPackage(const QString& package, const QByteArray& drawing) {
  ASSERT_TRUE(QDir().mkpath(package + "/Images"));
  WriteBytes(package + "/drawing.xml", drawing);
  WriteBytes(package + "/Images/a.tiff", "picture");
  ASSERT_EQ(chmod(QFile::encodeName(package + "/Images").constData(), 0555), 0);
}

}  // namespace

// A save killed while it removed the old backup leaves that backup under a
// partial save's name of the backup, which the next save of the drawing
// removes, as it removes the backup's item moved aside; a finished save of
// the backup newer than it stays, for an open of the backup to offer.
// A whole version that cannot take its finished name is no finished save:
// the save fails with the reason, before the target is touched, and leaves
// the old version and "Plan~" whole and nothing of its own.
TEST_F(CSDocumentTest, AVersionThatCannotTakeItsFinishedNameFailsTheSave) {
  for (const bool package : {false, true}) {
    SCOPED_TRACE(package ? "a package" : "a file");
    QTemporaryDir dir;
    CSRecordingAlertPresenter::shared().clear();
    TestDocument document;
    document.package = package;
    const QString target = dir.filePath(package ? "Plan.TWdraw" : "Plan.svg");
    const QString backup = BackupPathOf(target);
    const QString inside = package ? "/drawing.xml" : "";
    if (package) {
      ASSERT_TRUE(QDir().mkpath(target));
      ASSERT_TRUE(QDir().mkpath(backup));
    }
    WriteBytes(target + inside, "old");
    WriteBytes(backup + inside, "older");
    ASSERT_TRUE(document.loadNativeFile(target));
    QString inTheWay;
    // Something else takes the finished name first (the rename refuses to
    // replace it).
    document.afterWriting = [&] {
      inTheWay = CompletedSaveTemporaryPath(document.writtenPaths.back());
      WriteBytes(inTheWay, "in the way");
    };
    document.content = "new";
    EXPECT_FALSE(document.save());
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Save failed.");
    EXPECT_EQ(shown[0].moreInfo,
              QString("I can't save the document to \"%1\". %2.")
                  .arg(LastComponentOfPath(target), ErrorForUnixError(kFileOperationWrite, EEXIST).reason()));
    EXPECT_EQ(ReadBytes(target + inside), "old");
    EXPECT_EQ(ReadBytes(backup + inside), "older");
    QStringList expected{LastComponentOfPath(target), LastComponentOfPath(backup), LastComponentOfPath(inTheWay)};
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
  }
}

// While the folder is held by another (a copy offered after a kill is
// shown there, another program saves beside), a save cannot hold it alone
// for its backup step: it leaves the version it replaced under its own
// finished name, older than the target, and the next open or save there
// makes it the backup, whatever the backup's time.
TEST_F(CSDocumentTest, ASaveThatCannotHoldTheFolderAloneLeavesItsBackupStepToTheNextOpen) {
  ASSERT_TRUE(QDir().mkpath(path("Plan.TWdraw")));
  WriteBytes(path("Plan.TWdraw/drawing.xml"), "old");
  ASSERT_TRUE(QDir().mkpath(path("Plan~.TWdraw")));
  WriteBytes(path("Plan~.TWdraw/drawing.xml"), "older");
  AgeItem(path("Plan.TWdraw"), 1);
  openDocument("Plan.TWdraw");
  m_document.package = true;
  m_document.content = "new";
  {
    SaveFolderLock shown(m_dir.path(), SaveFolderLock::Kind::kShared);
    ASSERT_TRUE(shown.isHeld());
    ASSERT_TRUE(m_document.save());
  }
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(ReadBytes(path("Plan.TWdraw/drawing.xml")), "new");
  EXPECT_EQ(ReadBytes(path("Plan~.TWdraw/drawing.xml")), "older");
  QStringList left = Entries(m_dir.path());
  left.removeAll("Plan.TWdraw");
  left.removeAll("Plan~.TWdraw");
  ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
  EXPECT_TRUE(left[0].contains(" (saved ")) << left[0].toStdString();
  EXPECT_EQ(ReadBytes(path(left[0] + "/drawing.xml")), "old");

  EXPECT_EQ(TidySaveLeftovers(path("Plan.TWdraw"), true, KeptBackup{path("Plan~.TWdraw"), path("Plan.TWdraw")}),
            QString());
  EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
  EXPECT_EQ(ReadBytes(path("Plan~.TWdraw/drawing.xml")), "old");
}

// A save whose tidy-up could not run (another held the folder then) finds
// a version an earlier killed save replaced still beside its target: it
// leaves its own replaced version beside it too, rather than make it the
// backup, and the next open takes the newer of the two for the backup and
// removes the older, whatever their times against the backup's.
TEST_F(CSDocumentTest, ASaveThatCouldNotTidyLeavesTheChoiceOfTheBackupToTheNextOpen) {
  ASSERT_TRUE(QDir().mkpath(path("Plan.TWdraw")));
  WriteBytes(path("Plan.TWdraw/drawing.xml"), "replaced");
  ASSERT_TRUE(QDir().mkpath(path("Plan~.TWdraw")));
  WriteBytes(path("Plan~.TWdraw/drawing.xml"), "older");
  ASSERT_TRUE(QDir().mkpath(path("Plan (saved 0A0B0C0D).TWdraw")));
  WriteBytes(path("Plan (saved 0A0B0C0D).TWdraw/drawing.xml"), "stale");
  AgeItem(path("Plan~.TWdraw"), 3);
  AgeItem(path("Plan (saved 0A0B0C0D).TWdraw"), 2);
  AgeItem(path("Plan.TWdraw"), 1);
  openDocument("Plan.TWdraw");
  m_document.package = true;
  m_document.content = "new";
  {
    // Held while the save tidies, let go before it writes.
    auto holder = std::make_unique<SaveFolderLock>(m_dir.path(), SaveFolderLock::Kind::kShared);
    bool ran = true;
    EXPECT_EQ(TidySaveLeftovers(path("Plan.TWdraw"), false, {}, &ran), QString());
    EXPECT_FALSE(ran);
    FaultHook letGo([&holder](AtomicSwapStep step) {
      if (step == AtomicSwapStep::Exchange) holder.reset();
      return 0;
    });
    ASSERT_TRUE(m_document.save());
  }
  EXPECT_EQ(ReadBytes(path("Plan~.TWdraw/drawing.xml")), "older");
  EXPECT_EQ(Entries(m_dir.path()).size(), 4) << Entries(m_dir.path()).join(' ').toStdString();
  EXPECT_EQ(TidySaveLeftovers(path("Plan.TWdraw"), true, KeptBackup{path("Plan~.TWdraw"), path("Plan.TWdraw")}),
            QString());
  EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
  EXPECT_EQ(ReadBytes(path("Plan.TWdraw/drawing.xml")), "new");
  EXPECT_EQ(ReadBytes(path("Plan~.TWdraw/drawing.xml")), "replaced");
}

// A save waits for another program's tidy-up of its folder for as long as
// it runs, and after a while asks whether to go on waiting: waiting, it
// saves once the folder is let go; cancelled, it fails with its reason and
// leaves the drawing as it was.
TEST_F(CSDocumentTest, ASaveWaitsForATidyUpOfItsFolderAndCanBeCancelled) {
  SetSaveFolderWaitBeforeAsking(std::chrono::milliseconds(50));
  WriteBytes(path("Plan.svg"), "old");
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "waiting" : "cancelled");
    CSRecordingAlertPresenter::shared().clear();
    openDocument("Plan.svg");
    auto tidying = std::make_unique<SaveFolderLock>(m_dir.path(), SaveFolderLock::Kind::kExclusive);
    ASSERT_TRUE(tidying->isHeld());
    int asked = 0;
    // The tidy-up ends while the question is shown.
    SnapshotPresenter presenter([&] {
      if (++asked == 1 && wait) tidying.reset();
    });
    CSRecordingAlertPresenter::shared().setAnswer(wait ? 0 : 1);
    m_document.content = "new";
    EXPECT_EQ(m_document.save(), wait);
    CSRecordingAlertPresenter::shared().setAnswer(0);
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), wait ? 1u : 2u);
    EXPECT_EQ(shown[0].message, "Another program is tidying the folder of \"Plan.svg\".");
    EXPECT_EQ(shown[0].buttons, QStringList({"Wait", "Cancel"}));
    if (!wait) {
      EXPECT_EQ(shown[1].message, "Save failed.");
      EXPECT_EQ(shown[1].moreInfo,
                "I can't save the document to \"Plan.svg\": another program kept its folder to tidy it, and the "
                "save was cancelled.");
    }
    EXPECT_EQ(ReadBytes(path("Plan.svg")), wait ? "new" : "old");
    tidying.reset();
    EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.svg", "Plan~.svg"}).mid(0, wait ? 2 : 1));
    if (wait) WriteBytes(path("Plan.svg"), "old");
    QFile::remove(path("Plan~.svg"));
  }
  SetSaveFolderWaitBeforeAsking(std::chrono::milliseconds(3000));
}

TEST_F(CSDocumentTest, ASaveTidiesWhatAKilledSaveLeftOfTheBackup) {
  // The backup an hour older than the rest, all older than this program.
  WriteBytes(path("Plan~.svg"), "an earlier backup");
  MoveItemTimesBeforeThisRun(m_dir.path());
  WriteBytes(path("Plan.svg"), "old");
  WriteBytes(path("Plan~ (saving 0000000A).svg"), "a backup half removed");
  WriteBytes(path(".Plan~.svg.old-0000000b"), "a backup moved aside");
  WriteBytes(path("Plan~ (saved 0000000C).svg"), "a finished save of the backup");
  MoveItemTimesBeforeThisRun(m_dir.path());
  openDocument("Plan.svg");
  m_document.backups = true;
  m_document.content = "new";
  ASSERT_TRUE(m_document.save());
  EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.svg", "Plan~ (saved 0000000C).svg", "Plan~.svg"}));
  EXPECT_EQ(ReadBytes(path("Plan.svg")), "new");
  EXPECT_EQ(ReadBytes(path("Plan~.svg")), "old");
  EXPECT_TRUE(alerts().empty());
}

TEST_F(CSDocumentTest, AReadOnlyFolderInsideTheOldBackupDoesNotStopTheNextSave) {
  MakeReadOnlyImagesPackage(path("Plan.TWdraw"), "first");
  OrdinaryFileUser user(m_dir.path());
  openDocument("Plan.TWdraw");
  m_document.package = true;
  m_document.content = "second";
  // The first save makes the old version, read-only folder and all, the backup.
  ASSERT_TRUE(m_document.save());
  ASSERT_TRUE(QFileInfo::exists(path("Plan~.TWdraw/Images/a.tiff")));
  m_document.content = "third";
  ASSERT_TRUE(m_document.save());
  EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
  EXPECT_EQ(ReadBytes(path("Plan.TWdraw/drawing.xml")), "third");
  EXPECT_EQ(ReadBytes(path("Plan~.TWdraw/drawing.xml")), "second");
  EXPECT_TRUE(alerts().empty());
}

TEST_F(CSDocumentTest, AnOldBackupThatCannotBeRemovedIsLeftUnderANameTheAlertGives) {
  ASSERT_TRUE(QDir().mkpath(path("Plan.TWdraw")));
  WriteBytes(path("Plan.TWdraw/drawing.xml"), "current");
  OrdinaryFileUser user(m_dir.path());
  if (!user.active()) GTEST_SKIP() << "needs root to make a folder of another user";
  // A folder of another user inside the old backup can't be opened up.
  OrdinaryFileUser::becomeRoot();
  ASSERT_TRUE(QDir().mkpath(path("Plan~.TWdraw/Images/theirs")));
  WriteBytes(path("Plan~.TWdraw/drawing.xml"), "older");
  WriteBytes(path("Plan~.TWdraw/Images/theirs/a.tiff"), "picture");
  ASSERT_EQ(chmod(QFile::encodeName(path("Plan~.TWdraw/Images/theirs")).constData(), 0555), 0);
  lchown(QFile::encodeName(path("Plan~.TWdraw")).constData(), OrdinaryFileUser::kUser, OrdinaryFileUser::kUser);
  lchown(QFile::encodeName(path("Plan~.TWdraw/Images")).constData(), OrdinaryFileUser::kUser, OrdinaryFileUser::kUser);
  OrdinaryFileUser::becomeOrdinary();
  openDocument("Plan.TWdraw");
  m_document.package = true;
  m_document.content = "new";

  ASSERT_TRUE(m_document.save());
  QStringList items = Entries(m_dir.path());
  items.sort();
  EXPECT_EQ(items, QStringList({"Plan.TWdraw", "Plan~-1.TWdraw", "Plan~.TWdraw"}));
  EXPECT_EQ(ReadBytes(path("Plan.TWdraw/drawing.xml")), "new");
  EXPECT_EQ(ReadBytes(path("Plan~.TWdraw/drawing.xml")), "current");
  const auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "The old backup was left behind.");
  EXPECT_TRUE(
      shown[0].moreInfo.startsWith("\"Plan.TWdraw\" was saved, but I can't remove its old backup. It was left at \"" +
                                   path("Plan~-1.TWdraw") + "\": "))
      << shown[0].moreInfo.toStdString();
  EXPECT_TRUE(shown[0].moreInfo.endsWith('.')) << shown[0].moreInfo.toStdString();
  // The notice names its item, so that one given while the application
  // quits can wait for the next start while the item is still there.
  EXPECT_EQ(shown[0].itemPath, path("Plan~-1.TWdraw"));
}

TEST_F(CSDocumentTest, AnOldBackupAnotherRemoverTookIsNeitherAlertedNorNamed) {
  ASSERT_TRUE(QDir().mkpath(path("Plan.TWdraw")));
  WriteBytes(path("Plan.TWdraw/drawing.xml"), "current");
  ASSERT_TRUE(QDir().mkpath(path("Plan~.TWdraw")));
  WriteBytes(path("Plan~.TWdraw/drawing.xml"), "older");
  openDocument("Plan.TWdraw");
  m_document.package = true;
  {
    // The removal fails, but only after another remover took the whole item.
    FaultHook hook([this](AtomicSwapStep step) {
      if (step != AtomicSwapStep::Remove) return 0;
      for (const QString& name : QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (IsSaveTemporaryName(name)) RemoveItemTree(path(name));
      return EACCES;
    });
    ASSERT_TRUE(m_document.save());
    WaitForBackgroundRemovals();
  }
  EXPECT_EQ(Entries(m_dir.path()), QStringList({"Plan.TWdraw", "Plan~.TWdraw"}));
  EXPECT_EQ(ReadBytes(path("Plan~.TWdraw/drawing.xml")), "current");
  EXPECT_TRUE(alerts().empty()) << alerts()[0].moreInfo.toStdString();
}

// ---- Copies ------------------------------------------------------------------------

// A page written for the web goes to the name without its "html", while
// the save's own item carries it: what a killed save left under either
// name goes with the next save.
TEST_F(CSDocumentTest, ASaveOfAWebPageTidiesWhatWasLeftUnderBothItsNames) {
  for (const bool backups : {false, true}) {
    SCOPED_TRACE(backups ? "with backups" : "without backups");
    QTemporaryDir dir;
    TestDocument document;
    document.backups = backups;
    ASSERT_TRUE(document.saveTo(dir.filePath("Page.html"), false, false));
    for (const char* name : {"Page (saving 0A0B0C0D).html", "Page (saving 0A0B0C0E)", "Page (saved 0A0B0C0F).html"})
      WriteBytes(dir.filePath(name), "left");
    MoveItemTimesBeforeThisRun(dir.path());
    ASSERT_TRUE(document.saveTo(dir.filePath("Page.html"), false, false));
    EXPECT_EQ(Entries(dir.path()), backups ? QStringList({"Page", "Page~"}) : QStringList{"Page"});
  }
}

// Where the first rename of a package shows that the volume empties a
// folder as it renames it (FAT through FUSE; here a writer that does not
// say it writes a folder, so that nothing finds the volume out sooner),
// the finished item goes under a partial name before it is removed: a kill
// at any entry of the removal leaves nothing the next open offers.
TEST_F(CSDocumentTest, AnItemThatLostItsFilesIsRemovedUnderAPartialName) {
  FatVolume volume;
  if (volume.path().isEmpty()) GTEST_SKIP() << volume.whyNot().toStdString();
  if (volume.renamesFoldersWhole()) GTEST_SKIP() << "this FAT volume renames folders whole";
  class UnannouncedPackage : public TestDocument {
   public:
    bool savesFolder(const QString&) override { return false; }
  } document;
  document.package = true;
  const QString target = volume.path() + "/Plan.TWdraw";
  ASSERT_TRUE(QDir().mkpath(target));
  WriteBytes(target + "/drawing.xml", "old");
  std::vector<QStringList> seen;
  {
    FaultHook watch([&](AtomicSwapStep step) {
      if (step == AtomicSwapStep::RemoveEntry)
        seen.push_back(QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
      return 0;
    });
    LogCapture log;
    EXPECT_FALSE(document.saveTo(target, false, false));
    EXPECT_TRUE(log.text().contains("lost what the folder held")) << log.text().toStdString();
  }
  ASSERT_FALSE(seen.empty());
  for (const QStringList& names : seen) {
    for (const QString& name : names) EXPECT_FALSE(name.contains("(saved ")) << name.toStdString();
  }
  EXPECT_EQ(Entries(volume.path()), QStringList{"Plan.TWdraw"});
  EXPECT_EQ(ReadBytes(target + "/drawing.xml"), "old");
}

TEST_F(CSDocumentTest, SaveAsCopyLeavesTheDocumentAsItWas) {
  struct Row {
    const char* label;
    const char* requested;
    const char* written;
    bool asCopy;
    bool forceCopy;
  };
  const Row rows[] = {
      {"asked as a copy", "Copy.svg", "Copy.svg", true, false},
      {"the writer makes it a copy", "Copy.svg", "Copy.svg", false, true},
      // A web page loses its extension and is never adopted.
      {"a web page", "Page.html", "Page", false, false},
      {"a web page named with a trailing slash", "Slash.html/", "Slash", false, false},
  };
  WriteBytes(path("Plan.svg"), "old");
  openDocument("Plan.svg");
  const std::vector<QString> titles = m_window.titles;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    m_document.forceCopy = row.forceCopy;
    ASSERT_TRUE(m_document.saveTo(path(row.requested), false, row.asCopy));
    EXPECT_EQ(ReadBytes(path(row.written)), "new");
    EXPECT_EQ(m_document.filePath(), path("Plan.svg"));
    EXPECT_TRUE(m_document.isDirty());
    EXPECT_TRUE(m_window.editedMark);
    EXPECT_EQ(m_window.titles, titles);
    EXPECT_EQ(m_document.attaches, 0);
    EXPECT_EQ(m_renames, 0);
    EXPECT_TRUE(m_document.recentFiles.empty());
    EXPECT_TRUE(alerts().empty());
  }
  EXPECT_TRUE(m_document.writtenPaths.back().endsWith(".html"));
  EXPECT_EQ(ReadBytes(path("Plan.svg")), "old");
  // The second copy replaced the first, which became its backup.
  EXPECT_EQ(Entries(m_dir.path()), QStringList({"Copy.svg", "Copy~.svg", "Page", "Plan.svg", "Slash"}));
}

// ---- Titles ------------------------------------------------------------------------

TEST_F(CSDocumentTest, Titles) {
  m_document.suffix = " (Layers)";
  m_document.setWindowTitle();
  EXPECT_EQ(m_window.titles.back(), "Untitled (Layers)");
  EXPECT_FALSE(m_document.isLocked());

  WriteBytes(path("Plan.svg"), "old");
  ASSERT_EQ(chmod(QFile::encodeName(path("Plan.svg")).constData(), 0444), 0);
  ASSERT_TRUE(m_document.loadNativeFile(path("Plan.svg")));
  EXPECT_EQ(m_window.titles.back(), QString::fromUtf8("Plan.svg (Layers) \u2014 [Locked]"));
  EXPECT_TRUE(m_document.isLocked());
  EXPECT_EQ(m_window.representedPath, path("Plan.svg"));

  ASSERT_EQ(chmod(QFile::encodeName(path("Plan.svg")).constData(), 0644), 0);
  m_document.setWindowTitle();
  EXPECT_EQ(m_window.titles.back(), "Plan.svg (Layers)");
  EXPECT_FALSE(m_document.isLocked());
}

TEST_F(CSDocumentTest, RevertCleansTheWindow) {
  openDocument("Plan.svg");
  m_document.revert();
  EXPECT_FALSE(m_document.isDirty());
  EXPECT_FALSE(m_window.editedMark);
  EXPECT_EQ(m_window.redraws, 1);
  EXPECT_FALSE(CSDocument().save());  // nothing to save over while untitled
}

// ---- Killed while saving ------------------------------------------------------------

// A save killed at any moment leaves the target whole and at most one item
// beside it, which the next open offers (a whole newer version) or removes.
namespace {

constexpr qsizetype kKillTestSize = 400000;
const char* kKillFolderVariable = "TWDRAW_DOCUMENT_SAVE_CHILD";
const char* kKillStepVariable = "TWDRAW_DOCUMENT_SAVE_STEP";
const char* kKillPointVariable = "TWDRAW_DOCUMENT_SAVE_POINT";
const char* kKillBackupsVariable = "TWDRAW_DOCUMENT_SAVE_BACKUPS";
// "1": the file system refuses every exchange.
const char* kKillNoExchangeVariable = "TWDRAW_DOCUMENT_SAVE_NO_EXCHANGE";
// A child that died at a file-layer step exits with this plus the step.
constexpr int kKilledAtStepStatus = 16;

void ExpectWholePackage(const QString& package, const QByteArray& letters) {
  const QByteArray bytes = ReadBytes(package + "/drawing.xml");
  ASSERT_EQ(bytes.size(), kKillTestSize) << package.toStdString();
  ASSERT_TRUE(letters.contains(bytes[0])) << package.toStdString();
  ASSERT_EQ(bytes.count(bytes[0]), bytes.size()) << package.toStdString() << " mixes versions";
}

// The items beside the drawing that are neither it nor its backup.
QStringList Leftovers(const QString& folder) {
  QStringList items = Entries(folder);
  items.removeAll("Plan.TWdraw");
  items.removeAll("Plan~.TWdraw");
  items.removeAll("ready");
  return items;
}

// What the next program to start finds.
void AgeEverything(const QString& folder) {
  WaitForBackgroundRemovals();
  MoveItemTimesBeforeThisRun(folder);
}

pid_t StartSavingChild(const QString& folder, const char* step) {
  return StartChildTest("CSDocumentKill.ChildSaves", {QByteArray(kKillFolderVariable) + "=" + QFile::encodeName(folder),
                                                      QByteArray(kKillStepVariable) + "=" + step});
}

// Runs the dying child to its end: its exit status, or -1 when it did not
// exit by itself.
int RunDyingChild(const QString& folder, const QByteArray& point, bool backups, bool noExchange = false) {
  return RunChildTest(
      "CSDocumentKill.ChildDiesAtAPoint",
      {QByteArray(kKillFolderVariable) + "=" + QFile::encodeName(folder), QByteArray(kKillPointVariable) + "=" + point,
       QByteArray(kKillBackupsVariable) + "=" + (backups ? "1" : "0"),
       QByteArray(kKillNoExchangeVariable) + "=" + (noExchange ? "1" : "0")});
}

// The version letter of a whole package, or 0 after a failed check.
char VersionOf(const QString& package) {
  ExpectWholePackage(package, "ABCD");
  const QByteArray bytes = ReadBytes(package + "/drawing.xml");
  return bytes.isEmpty() ? 0 : bytes[0];
}

// Whether a kill at the step leaves the new version at the target and the
// replaced one not yet at "Plan~" (the old backup there, or moved out of
// the way for it).
bool IsBetweenTheSwaps(AtomicSwapStep step) {
  return step == AtomicSwapStep::Exchange || step == AtomicSwapStep::Replace || step == AtomicSwapStep::MoveIn ||
         step == AtomicSwapStep::TakeFolder;
}

// When "Plan~" was last changed against the drawing's version "B": saved
// before it, copied with it after it (cp -r copies the drawing first), or in
// the same whole second (a volume that keeps whole seconds).
enum class BackupTime { kOlder, kAsOld, kNewer };

// Sets the times of "Plan.TWdraw" and "Plan~.TWdraw" in `folder` so.
void DateTheBackup(const QString& folder, BackupTime when) {
  const time_t base = time(nullptr) - 600;
  auto set = [](const QString& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  set(folder + "/Plan.TWdraw", base);
  set(folder + "/Plan~.TWdraw", when == BackupTime::kOlder   ? base - 3600
                                : when == BackupTime::kAsOld ? base
                                                             : base + 10);
}

// What the next program to open the drawing does first: the drawing put
// back where a swap left it moved aside, then its leftovers tidied, the
// version a killed save replaced going on to "Plan~" with backups. The
// leftover it offers.
QString OpenAgain(const QString& target, bool backups) {
  AgeEverything(QFileInfo(target).path());
  if (!QFileInfo::exists(target)) TidyItemsMovedAside(target);
  return TidySaveLeftovers(target, true, backups ? KeptBackup{BackupPathOf(target), target} : KeptBackup{});
}

}  // namespace

// Saves the package in its folder over and over with backups, or once,
// dying at the step named: while the writer writes, once the new version is
// whole, or once it has taken the target's place but the old one not yet
// the backup's.
TEST(CSDocumentKill, ChildSaves) {
  const QString folder = qEnvironmentVariable(kKillFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by the other CSDocumentKill tests";
  const QByteArray step = qgetenv(kKillStepVariable);
  TestDocument document;
  document.package = true;
  document.setFilePath(folder + "/Plan.TWdraw");
  auto die = [] { std::_Exit(9); };
  if (step == "writing") document.afterWriting = die;
  SetAtomicSwapFaultHook([step, die](AtomicSwapStep swapStep) {
    if (step == "whole" && swapStep == AtomicSwapStep::Exchange) die();
    if (step == "exchanged" && swapStep == AtomicSwapStep::MoveIn) die();
    return 0;
  });
  for (int round = 0;; ++round) {
    document.content = QByteArray(kKillTestSize, "BCD"[round % 3]);
    if (!document.save()) std::_Exit(4);
    if (round == 0) QFile(folder + "/ready").open(QIODevice::WriteOnly);
  }
}

// Saves the package once, version "C" over "B", and dies at the file
// layer's point numbered in the environment (the exit status tells at which
// step), or, living through the save and the removal after it, exits 0.
// With "overlap" it saves twice, holding the removal after the first save
// until something waits for it, and dies while the second writes.
TEST(CSDocumentKill, ChildDiesAtAPoint) {
  const QString folder = qEnvironmentVariable(kKillFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by the other CSDocumentKill tests";
  const QByteArray point = qgetenv(kKillPointVariable);
  TestDocument document;
  document.package = true;
  document.backups = qgetenv(kKillBackupsVariable) == "1";
  document.setFilePath(folder + "/Plan.TWdraw");
  document.content = QByteArray(kKillTestSize, 'C');
  if (point == "overlap") {
    auto awaited = std::make_shared<std::atomic<bool>>(false);
    SetAtomicSwapFaultHook([awaited](AtomicSwapStep step) {
      if (step == AtomicSwapStep::AwaitRemoval) *awaited = true;
      // Held for as long as a second save could need to write meanwhile.
      for (int i = 0; step == AtomicSwapStep::Remove && !*awaited && i < 2000; ++i) QThread::msleep(10);
      return 0;
    });
    if (!document.save()) std::_Exit(4);
    document.content = QByteArray(kKillTestSize, 'D');
    document.afterWriting = [] { std::_Exit(9); };
    document.save();
    std::_Exit(4);
  }
  const int dieAt = point.toInt();
  const bool noExchange = qgetenv(kKillNoExchangeVariable) == "1";
  auto calls = std::make_shared<std::atomic<int>>(0);
  SetAtomicSwapFaultHook([calls, dieAt, noExchange](AtomicSwapStep step) {
    if (step != AtomicSwapStep::AwaitRemoval && ++*calls == dieAt) std::_Exit(kKilledAtStepStatus + int(step));
    return noExchange && step == AtomicSwapStep::Exchange ? EINVAL : 0;
  });
  if (!document.save()) std::_Exit(4);
  WaitForBackgroundRemovals();
  std::_Exit(0);
}

TEST(CSDocumentKill, KilledAtEachStepTheNextOpenOffersOnlyAWholeNewerVersion) {
  struct Row {
    const char* step;
    bool offered;
  } rows[] = {{"writing", false}, {"whole", true}, {"exchanged", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    QTemporaryDir dir;
    const QString target = dir.filePath("Plan.TWdraw");
    ASSERT_TRUE(QDir().mkpath(target));
    WriteBytes(target + "/drawing.xml", QByteArray(kKillTestSize, 'A'));
    const pid_t child = StartSavingChild(dir.path(), row.step);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;

    ExpectWholePackage(target, row.step == QByteArray("exchanged") ? "B" : "A");
    const QStringList leftovers = Leftovers(dir.path());
    ASSERT_EQ(leftovers.size(), 1) << leftovers.join(' ').toStdString();
    EXPECT_TRUE(IsSaveTemporaryName(leftovers[0])) << leftovers[0].toStdString();

    AgeEverything(dir.path());
    const QString offered = TidySaveLeftovers(target, true);
    if (row.offered) {
      EXPECT_EQ(offered, dir.filePath(leftovers[0]));
      ExpectWholePackage(offered, "B");
      EXPECT_EQ(Leftovers(dir.path()), leftovers);
    } else {
      EXPECT_EQ(offered, QString());
      EXPECT_TRUE(Leftovers(dir.path()).isEmpty()) << Leftovers(dir.path()).join(' ').toStdString();
    }
  }
}

TEST(CSDocumentKill, KilledAnywhereTheTargetIsWholeAndAtMostOneItemIsLeft) {
  QTemporaryDir dir;
  const QString target = dir.filePath("Plan.TWdraw");
  ASSERT_TRUE(QDir().mkpath(target));
  WriteBytes(target + "/drawing.xml", QByteArray(kKillTestSize, 'A'));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    QFile::remove(dir.filePath("ready"));
    const pid_t child = StartSavingChild(dir.path(), "loop");
    ASSERT_GT(child, 0);
    WaitForFile(dir.filePath("ready"));
    ASSERT_TRUE(KillAtARandomMoment(child));

    ExpectWholePackage(target, "BCD");
    if (QFileInfo::exists(dir.filePath("Plan~.TWdraw"))) ExpectWholePackage(dir.filePath("Plan~.TWdraw"), "ABCD");
    // The next child's first save removes this round's leftover. Killed in
    // the backup step, with the old backup moved out of the way and the
    // replaced version not yet in its place, both lie beside.
    const bool backupOnItsWay = !QFileInfo::exists(dir.filePath("Plan~.TWdraw"));
    EXPECT_LE(Leftovers(dir.path()).size(), backupOnItsWay ? 2 : 1) << Leftovers(dir.path()).join(' ').toStdString();
  }
  AgeEverything(dir.path());
  const QString offered = TidySaveLeftovers(target, true);
  const QStringList left = Leftovers(dir.path());
  EXPECT_EQ(left.size(), offered.isEmpty() ? 0 : 1) << left.join(' ').toStdString();
  if (!offered.isEmpty()) ExpectWholePackage(offered, "BCD");
}

// Every point at which the file layer can be entered, in turn: the target
// is whole, "Plan~" holds the version the save replaced (one older only
// after a kill between the two renames, until the next open moves it
// there), at most one item is left beside them, and the next open keeps or
// offers only a whole newer one. Without backups, a backup kept from
// before goes whole or not at all.
TEST(CSDocumentKill, KilledAtEachPointOfASaveAndItsRemovalThePromiseHolds) {
  struct Mode {
    const char* name;
    bool backups;
    bool oldBackup;  // "Plan~" there before the save
    BackupTime backupTime;
  } modes[] = {{"with backups", true, true, BackupTime::kOlder},
               {"with backups, the backup copied after the drawing", true, true, BackupTime::kNewer},
               {"with backups, the backup as old as the drawing", true, true, BackupTime::kAsOld},
               {"with backups, the first backup", true, false, BackupTime::kOlder},
               {"without backups", false, false, BackupTime::kOlder},
               {"without backups, an old backup there", false, true, BackupTime::kOlder}};
  for (const Mode& mode : modes) {
    const bool backups = mode.backups;
    for (int point = 1;; ++point) {
      SCOPED_TRACE(std::string(mode.name) + ", point " + std::to_string(point));
      ASSERT_LT(point, 40) << "the save never ended";
      QTemporaryDir dir;
      const QString target = dir.filePath("Plan.TWdraw");
      const QString backup = dir.filePath("Plan~.TWdraw");
      ASSERT_TRUE(QDir().mkpath(target));
      WriteBytes(target + "/drawing.xml", QByteArray(kKillTestSize, 'B'));
      if (mode.oldBackup) {
        ASSERT_TRUE(QDir().mkpath(backup));
        WriteBytes(backup + "/drawing.xml", QByteArray(kKillTestSize, 'A'));
        DateTheBackup(dir.path(), mode.backupTime);
      }
      const int code = RunDyingChild(dir.path(), QByteArray::number(point), backups);
      ASSERT_TRUE(code == 0 || code >= kKilledAtStepStatus) << code;
      const char now = VersionOf(target);
      const char kept = backups && QFileInfo::exists(backup) ? VersionOf(backup) : 0;
      if (!backups && QFileInfo::exists(backup)) {
        EXPECT_TRUE(mode.oldBackup);
        EXPECT_EQ(VersionOf(backup), 'A');
      }
      const char older = mode.oldBackup ? 'A' : 0;
      if (code == 0) {
        EXPECT_EQ(now, 'C');
        EXPECT_EQ(kept, backups ? 'B' : 0);
        EXPECT_FALSE(QFileInfo::exists(backup) && !backups);
        EXPECT_TRUE(Leftovers(dir.path()).isEmpty()) << Leftovers(dir.path()).join(' ').toStdString();
        break;
      }
      const auto step = AtomicSwapStep(code - kKilledAtStepStatus);
      SCOPED_TRACE("killed at step " + std::to_string(int(step)));
      ASSERT_TRUE(now == 'B' || now == 'C');
      if (backups)
        EXPECT_TRUE(kept == (now == 'C' ? 'B' : older) ||
                    (now == 'C' && (kept == older || kept == 0) && IsBetweenTheSwaps(step)));
      // Killed with the old backup moved out of the way under a partial
      // name and the replaced version not yet in its place, both lie beside.
      const bool backupOnItsWay = backups && now == 'C' && kept == 0 && mode.oldBackup;
      EXPECT_LE(Leftovers(dir.path()).size(), backupOnItsWay ? 2 : 1) << Leftovers(dir.path()).join(' ').toStdString();

      const QString offered = OpenAgain(target, backups);
      if (!offered.isEmpty()) {
        EXPECT_EQ(now, 'B');
        EXPECT_EQ(VersionOf(offered), 'C');
      }
      EXPECT_EQ(Leftovers(dir.path()), offered.isEmpty() ? QStringList() : QStringList{QFileInfo(offered).fileName()});
      EXPECT_EQ(VersionOf(target), now);
      // The version the save replaced is the backup once the new one stands.
      if (backups && (now == 'C' || mode.oldBackup)) {
        EXPECT_EQ(VersionOf(backup), now == 'C' ? 'B' : older);
      } else if (backups) {
        EXPECT_FALSE(QFileInfo::exists(backup));
      }
      if (!backups && QFileInfo::exists(backup)) {
        EXPECT_EQ(VersionOf(backup), 'A');
      }
    }
  }
}

// Where the file system cannot exchange, the old version is moved aside
// for the moment of the move: killed at any point, the target holds a
// whole version once the next open has put back what was moved aside,
// "Plan~" the version the save replaced once the new one stands, nothing
// hidden is left beside them, and the next save leaves nothing behind.
TEST(CSDocumentKill, WithoutExchangesKilledAtEachPointTheNextOpenPutsTheDrawingBack) {
  struct Mode {
    const char* name;
    bool backups;
    BackupTime backupTime;
  } modes[] = {{"with backups", true, BackupTime::kOlder},
               {"with backups, the backup copied after the drawing", true, BackupTime::kNewer},
               {"with backups, the backup as old as the drawing", true, BackupTime::kAsOld},
               {"without backups", false, BackupTime::kOlder}};
  for (const Mode& mode : modes) {
    const bool backups = mode.backups;
    for (int point = 1;; ++point) {
      SCOPED_TRACE(std::string(mode.name) + ", point " + std::to_string(point));
      ASSERT_LT(point, 40) << "the save never ended";
      QTemporaryDir dir;
      const QString target = dir.filePath("Plan.TWdraw");
      const QString backup = dir.filePath("Plan~.TWdraw");
      ASSERT_TRUE(QDir().mkpath(target));
      WriteBytes(target + "/drawing.xml", QByteArray(kKillTestSize, 'B'));
      if (backups) {
        ASSERT_TRUE(QDir().mkpath(backup));
        WriteBytes(backup + "/drawing.xml", QByteArray(kKillTestSize, 'A'));
        DateTheBackup(dir.path(), mode.backupTime);
      }
      const int code = RunDyingChild(dir.path(), QByteArray::number(point), backups, true);
      ASSERT_TRUE(code == 0 || code >= kKilledAtStepStatus) << code;
      if (code == 0) {
        EXPECT_EQ(VersionOf(target), 'C');
        if (backups) {
          EXPECT_EQ(VersionOf(backup), 'B');
        }
        EXPECT_TRUE(Leftovers(dir.path()).isEmpty()) << Leftovers(dir.path()).join(' ').toStdString();
        break;
      }
      SCOPED_TRACE("killed at step " + std::to_string(code - kKilledAtStepStatus));
      const QString offered = OpenAgain(target, backups);
      const char now = VersionOf(target);
      ASSERT_TRUE(now == 'B' || now == 'C');
      if (!offered.isEmpty()) {
        EXPECT_EQ(now, 'B');
        EXPECT_EQ(VersionOf(offered), 'C');
      }
      if (backups) {
        EXPECT_EQ(VersionOf(backup), now == 'C' ? 'B' : 'A');
      }
      // Beside the drawing at most what is offered, nothing hidden; without
      // backups, what was moved aside from "Plan~" waits for the next save.
      QStringList left = Leftovers(dir.path());
      if (!backups) left.removeIf([&](const QString& name) { return IsSwapAsidePathOf(dir.filePath(name), backup); });
      EXPECT_EQ(left, offered.isEmpty() ? QStringList() : QStringList{QFileInfo(offered).fileName()});
      // The next save leaves nothing of it behind.
      TestDocument next;
      next.package = true;
      next.backups = backups;
      next.setFilePath(target);
      next.content = QByteArray(kKillTestSize, 'D');
      ASSERT_TRUE(next.save());
      WaitForBackgroundRemovals();
      EXPECT_EQ(VersionOf(target), 'D');
      if (backups) {
        EXPECT_EQ(VersionOf(backup), now);
      }
      EXPECT_TRUE(Leftovers(dir.path()).isEmpty()) << Leftovers(dir.path()).join(' ').toStdString();
    }
  }
}

// Saves version "C" over "B" with backups while the old version cannot take
// the backup's name, so that the two swap back, and dies as the new
// version, handed back, is removed at the entry numbered in the
// environment; exits 0 when it lives through the save.
TEST(CSDocumentKill, ChildDiesRemovingTheVersionItTookBack) {
  const QString folder = qEnvironmentVariable(kKillFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by CSDocumentKill.KilledRemovingAVersionTakenBackNothingHalfIsOffered";
  TestDocument document;
  document.package = true;
  document.setFilePath(folder + "/Plan.TWdraw");
  document.content = QByteArray(kKillTestSize, 'C');
  const int dieAt = qEnvironmentVariableIntValue(kKillPointVariable);
  auto removed = std::make_shared<std::atomic<int>>(0);
  SetAtomicSwapFaultHook([removed, dieAt](AtomicSwapStep step) {
    if (step == AtomicSwapStep::RemoveEntry && ++*removed == dieAt) std::_Exit(9);
    // Moving onto the free backup name is the only move onto a free name.
    return step == AtomicSwapStep::MoveIn ? EACCES : 0;
  });
  if (document.save()) std::_Exit(4);
  WaitForBackgroundRemovals();
  std::_Exit(0);
}

// Where the old version cannot become the backup, the new one comes back
// under the finished save's name and is removed: killed at any entry of
// that removal, the next open finds the old version whole and offers
// nothing.
TEST(CSDocumentKill, KilledRemovingAVersionTakenBackNothingHalfIsOffered) {
  for (int point = 1;; ++point) {
    SCOPED_TRACE("point " + std::to_string(point));
    ASSERT_LT(point, 40) << "the removal never ended";
    QTemporaryDir dir;
    const QString target = dir.filePath("Plan.TWdraw");
    ASSERT_TRUE(QDir().mkpath(target));
    WriteBytes(target + "/drawing.xml", QByteArray(kKillTestSize, 'B'));
    ASSERT_TRUE(QDir().mkpath(target + "/Images"));
    WriteBytes(target + "/Images/a.tiff", "picture");
    const int code = RunChildTest("CSDocumentKill.ChildDiesRemovingTheVersionItTookBack",
                                  {QByteArray(kKillFolderVariable) + "=" + QFile::encodeName(dir.path()),
                                   QByteArray(kKillPointVariable) + "=" + QByteArray::number(point)});
    ASSERT_TRUE(code == 0 || code == 9) << code;
    EXPECT_EQ(VersionOf(target), 'B');
    AgeEverything(dir.path());
    EXPECT_EQ(TidySaveLeftovers(target, true), QString());
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty()) << Leftovers(dir.path()).join(' ').toStdString();
    if (code == 0) break;
  }
}

// A second save writes only once the removal of what the first replaced has
// ended: killed while writing, it leaves its own item alone.
TEST(CSDocumentKill, KilledWhileTheNextSaveWritesOnlyItsItemIsLeft) {
  QTemporaryDir dir;
  const QString target = dir.filePath("Plan.TWdraw");
  ASSERT_TRUE(QDir().mkpath(target));
  WriteBytes(target + "/drawing.xml", QByteArray(kKillTestSize, 'B'));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("Plan~.TWdraw")));
  WriteBytes(dir.filePath("Plan~.TWdraw/drawing.xml"), QByteArray(kKillTestSize, 'A'));
  ASSERT_EQ(RunDyingChild(dir.path(), "overlap", true), 9);
  EXPECT_EQ(VersionOf(target), 'C');
  EXPECT_EQ(VersionOf(dir.filePath("Plan~.TWdraw")), 'B');
  const QStringList leftovers = Leftovers(dir.path());
  ASSERT_EQ(leftovers.size(), 1) << leftovers.join(' ').toStdString();
  EXPECT_TRUE(leftovers[0].contains("(saving ")) << leftovers[0].toStdString();
}

// Saves the package in the folder named in the environment once, with
// backups (without, where TWDRAW_DOCUMENT_SAVE_NO_BACKUP is set, for the
// kills aimed from outside), as another program would: "C" over whatever
// stands.
TEST(CSDocumentKill, ChildSavesOnce) {
  const QString folder = qEnvironmentVariable(kKillFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by CSDocumentKill.TwoProgramsSavingOneDrawingAtOnceLoseNoReplacedVersion";
  TestDocument document;
  document.package = true;
  if (qEnvironmentVariableIsSet("TWDRAW_DOCUMENT_SAVE_NO_BACKUP")) document.backups = false;
  document.setFilePath(folder + "/Plan.TWdraw");
  document.content = QByteArray(kKillTestSize, 'C');
  std::_Exit(document.save() ? 0 : 4);
}

// Two programs save one drawing at once: the other one's whole save comes
// between this one's exchange and its backup step. Neither may make the
// version it replaced the backup over the other's: the next open makes the
// version the last exchange replaced the backup, and nothing else is left.
TEST(CSDocumentKill, TwoProgramsSavingOneDrawingAtOnceLoseNoReplacedVersion) {
  QTemporaryDir dir;
  const QString target = dir.filePath("Plan.TWdraw");
  const QString backup = dir.filePath("Plan~.TWdraw");
  ASSERT_TRUE(QDir().mkpath(target));
  WriteBytes(target + "/drawing.xml", QByteArray(kKillTestSize, 'A'));
  ASSERT_TRUE(QDir().mkpath(backup));
  WriteBytes(backup + "/drawing.xml", QByteArray(kKillTestSize, 'D'));
  AgeItem(backup, 2);
  AgeItem(target, 1);
  TestDocument document;
  document.package = true;
  document.setFilePath(target);
  document.content = QByteArray(kKillTestSize, 'B');
  int other = -1;
  {
    FaultHook interleave([&](AtomicSwapStep step) {
      if (step == AtomicSwapStep::TakeFolder && other < 0)
        other = RunChildTest("CSDocumentKill.ChildSavesOnce",
                             {QByteArray(kKillFolderVariable) + "=" + QFile::encodeName(dir.path())});
      return 0;
    });
    ASSERT_TRUE(document.save());
  }
  ASSERT_EQ(other, 0);
  // The other's version stands; this save's "B" is what it replaced.
  EXPECT_EQ(VersionOf(target), 'C');
  EXPECT_EQ(OpenAgain(target, true), QString());
  EXPECT_EQ(VersionOf(target), 'C');
  EXPECT_EQ(VersionOf(backup), 'B');
  EXPECT_TRUE(Leftovers(dir.path()).isEmpty()) << Leftovers(dir.path()).join(' ').toStdString();
}

// Opens the drawing in the folder named in the environment as the next
// program to start does (the drawing put back, the leftovers tidied with
// backups, or without as ChildSavesOnce), and writes what it offers to
// "offered" there: a run from outside, after a kill of ChildSavesOnce.
TEST(CSDocumentKill, ChildOpens) {
  const QString folder = qEnvironmentVariable(kKillFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run from outside, after a kill of CSDocumentKill.ChildSavesOnce";
  const QString target = folder + "/Plan.TWdraw";
  if (!QFileInfo::exists(target)) TidyItemsMovedAside(target);
  // The open keeps backups as the save it follows did.
  const KeptBackup kept = qEnvironmentVariableIsSet("TWDRAW_DOCUMENT_SAVE_NO_BACKUP")
                              ? KeptBackup{}
                              : KeptBackup{BackupPathOf(target), target};
  WriteBytes(folder + "/offered", QFile::encodeName(TidySaveLeftovers(target, true, kept)));
  WaitForBackgroundRemovals();
}
