// The autosave copy: while a drawing has unsaved changes, a native package
// named after the drawing's GUID is kept in the support folder, so that the
// application can offer it back after a crash. It is written at most every
// two minutes, by the timer only once the user has paused for five seconds,
// and deleted when the drawing closes or the application quits.

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <exception>

#include "model/AutosaveOwner.h"
#include "model/DRDocumentHost.h"
#include "model/DRDrawing.h"
#include "model/DRModelServices.h"
#include "platform/AtomicSwap.h"
#include "platform/OverrideCursors.h"
#include "platform/PathParts.h"
#include "support/CSCore.h"
#include "support/CSError.h"
#include "support/Categories.h"
#include "support/FileErrors.h"
#include "support/Files.h"
#include "support/SaveLeftovers.h"

namespace {

constexpr int kAutosaveIntervalMilliseconds = 1000;
// The timer writes only after the last edit is this old.
constexpr double kAutosaveQuietSeconds = 5.0;
// No autosave sooner than this after the last autosave or save.
constexpr double kAutosaveMinimumSeconds = 120.0;

// The name the failure message gives a drawing that was never saved.
QString NameForLog(const QString& filePath) {
  return filePath.isEmpty() ? QStringLiteral("untitled") : LastPathComponent(filePath);
}

}  // namespace

void DRDrawing::enableAutosave() {
  if (!ModelServices().autosave()) {
    delete m_autosaveTimer;
    m_autosaveTimer = nullptr;
    return;
  }
  if (m_autosaveTimer) return;
  m_autosaveTimer = new QTimer(this);
  m_autosaveTimer->setInterval(kAutosaveIntervalMilliseconds);
  connect(m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveTimerFired(true); });
  m_autosaveTimer->start();
}

void DRDrawing::autosaveTimerFired(bool fromTimer) {
  if (m_autosaving || isLocked()) return;
  if (m_documentHost && m_documentHost->hasAttachedSheet()) return;
  // The document's own flag: changes still in a painting tab are not in
  // the drawing yet, so they give nothing new to write.
  if (!CSDocument::isDirty() || !m_dirtySinceAutoSave) return;
  if (m_autosaveFailed || m_autosaveRecoveryDoc) return;
  DRModelServices& services = ModelServices();
  if (!services.autosave()) return;
  const QString folder = services.supportFolder();
  if (folder.isEmpty()) return;

  const double now = services.currentTime();
  if (fromTimer && now - m_lastEditTime < kAutosaveQuietSeconds) return;
  if (now - m_autosaveTime < kAutosaveMinimumSeconds) return;
  // The folder may have been removed while the application ran: made again,
  // or, when that fails, tried again on a later run rather than failed for
  // good.
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return;

  m_autosaving = true;
  const BusyCursor busy;
  QString tempPath;
  try {
    const QString finalPath = StringByAppendingFile(folder, m_guid, g_autosaveExtension);
    // The new copy is written under a save's name beside the final one,
    // which recovery never offers: what a run killed while writing left
    // there goes first, and the folder is held while this one writes. Its
    // items are this program's own, by their names, until it ends.
    SaveItemsRecord record(SaveTarget(finalPath), {finalPath});
    TidySaveLeftovers(finalPath, false);
    // This run's lock in the folder keeps later starts from offering the
    // copy; where the folder cannot be locked the copy is written all the
    // same.
    if (!HoldAutosaveOwnerLock(folder)) LogString("Can't lock autosave folder %@ for this run", folder);
    const SaveFolderLock writing(folder, SaveFolderLock::Kind::kShared);
    tempPath = record.partialPath();
    CSError error;
    if (saveNative(tempPath, false, &error)) {
      // The new copy replaces the old one in a single step, which leaves the
      // old one under the name recovery skips, so that a crash at any moment
      // leaves one readable copy on offer; the old one is deleted on a
      // thread of its own, which the window does not wait for.
      AtomicSwapResult swap;
      const bool moved = AtomicExchangeItem(tempPath, finalPath, &swap);
      if (moved && !swap.oldItemPath.isEmpty()) {
        // Handed back under the save's name, or, where the volume cannot
        // exchange, under the hidden name it was moved aside to, which the
        // next start would put back were the copy gone by then.
        const QString doomed = PartialNameForRemoval(swap.oldItemPath, SaveTarget(finalPath));
        if (!doomed.isEmpty()) RemoveItemTreeInBackground(doomed);
      }
      QString kept = finalPath;
      if (!moved) {
        // The new copy takes a fresh name that recovery offers, and only
        // then does the stale copy go, under a save's name: from the final
        // name, or from the name it was moved aside to where neither the
        // move in nor the move back went (the next start would put it back
        // from there). A kill between them leaves both on offer, never
        // neither, and never a half copy. Where the new copy cannot take
        // such a name it goes, and the stale copy stays on offer.
        kept = StringByAppendingFile(folder, GuidString(), g_autosaveExtension);
        if (RenameItemWithoutReplacing(tempPath, kept)) {
          RemoveUnderPartialName(swap.leftOverPath.isEmpty() ? finalPath : swap.leftOverPath, SaveTarget(finalPath));
        } else {
          LogFailedCall("rename", tempPath, errno);
          RemoveItemTree(tempPath);
          kept.clear();
        }
      }
      if (!kept.isEmpty()) {
        // An earlier copy under a fresh name goes the same way.
        if (!m_autosaveFile.isEmpty() && m_autosaveFile != finalPath && m_autosaveFile != kept)
          RemoveUnderPartialName(m_autosaveFile, SaveTarget(m_autosaveFile));
        m_autosaveFile = kept;
        m_dirtySinceAutoSave = false;
      }
      m_autosaveTime = services.currentTime();
    } else {
      LogString("Autosave of %@ failed: %@", NameForLog(filePath()), error.reason());
      // A half-written package must not be offered back after a crash.
      RemoveItemTree(tempPath);
      m_autosaveFailed = true;
    }
  } catch (const std::exception& exception) {
    LogException(exception, QStringLiteral("Autosave failed"));
    if (!tempPath.isEmpty() && tempPath != m_autosaveFile) RemoveItemTree(tempPath);
    m_autosaveFailed = true;
  } catch (...) {
    LogException(QStringLiteral("unknown exception"), QStringLiteral("Autosave failed"));
    if (!tempPath.isEmpty() && tempPath != m_autosaveFile) RemoveItemTree(tempPath);
    m_autosaveFailed = true;
  }
  m_autosaving = false;
}

void DRDrawing::releaseAutoSave() {
  delete m_autosaveTimer;
  m_autosaveTimer = nullptr;
  if (!m_autosaveFile.isEmpty()) {
    // Under a save's name, which recovery never offers: killed half-way,
    // the removal leaves nothing the next start takes for a copy.
    const SaveFolderLock removing(ParentFolderOfPath(m_autosaveFile), SaveFolderLock::Kind::kShared);
    RemoveUnderPartialName(m_autosaveFile, SaveTarget(m_autosaveFile));
    m_autosaveFile.clear();
  }
}
