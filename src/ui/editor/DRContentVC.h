#pragma once
// The common base of a window's content controllers (the drawing tab's and
// each painting tab's). It owns the tab's snapshot undo store and is its
// delegate, hands out undo ids and opens undo entries for every part of the
// interface that is about to change the document, refusing while the
// drawing is locked, and feeds the inspector its panes.
//
// Every change made from the interface asks setUndoID() first and changes
// nothing when the answer is false. A gesture that changes the document
// many times (a slider, typing, nudging, a drag) keeps one id: the first
// change opens an entry and the later ones merge into it, until another
// change opens an entry of its own. A command that changes the list or the
// selection's values is handed the entry it opened or merged into (a
// DRListEntry, a DRValueEntry) and passes it with each change, which is
// recorded into that entry and never into another command's.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/DRElementGroup.h"
#include "support/CSUndoDelegate.h"
#include "support/CSUndoManager.h"
#include "ui/editor/DREditorContent.h"
#include "ui/editor/DRListEntry.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/DRValueEntry.h"

class DRDrawing;
class DREditorWindowHost;
class QWidget;

class DRContentVC : public QObject, public CSUndoDelegate, public DREditorContent {
  Q_OBJECT
 public:
  // The inspector shows at most this many panes.
  static constexpr int kMaxPropertyLevels = 9;

  DRContentVC();
  ~DRContentVC() override;

  DRDrawing* drawing() const { return m_drawing; }
  void setDrawing(DRDrawing* drawing) { m_drawing = drawing; }  // not owned
  DREditorWindowHost* windowController() const { return m_windowController; }
  void setWindowController(DREditorWindowHost* controller) { m_windowController = controller; }  // not owned
  CSUndoManager& undoManager() { return *m_undoManager; }

  // ---- Undo ids ----
  // Ids count up from 1; CSUndoManager::kFreshUndoID asks for a new entry,
  // and kInitialUndoID is the current id when no entry is open (at creation
  // and after every undo or redo), which no caller holds.
  uint32_t newUndoID() { return m_nextUndoID++; }
  bool isUndoIDCurrent(uint32_t undoId) const { return undoId == m_currentUndoID; }
  uint32_t currentUndoID() const { return m_currentUndoID; }
  // The undo and redo commands call it before they undo or redo, so that no
  // later edit merges into an entry.
  void resetCurrentUndoID() { m_currentUndoID = CSUndoManager::kInitialUndoID; }
  // Empties the undo store; the id that was current opens a new entry
  // afterwards, as there is none left to merge into.
  void clearUndo() {
    m_undoManager->clearUndo();
    resetCurrentUndoID();
  }
  // Opens an entry for the change about to be made, or merges into the one
  // open under this id; false (change nothing) while the drawing is locked
  // or when the store refuses the snapshot. Either way the drawing notes the
  // time of the edit for its autosave copy. `touched` names the top-level
  // elements a change (kUndoActionChange) is about to alter when they are
  // not the selection; a change merging into the entry open adds those the
  // entry does not hold yet.
  bool setUndoID(uint32_t undoId, DRUndoAction action, DRUndoDescriptor descriptor,
                 const std::vector<DRElement*>* touched = nullptr);
  // setUndoID() for a command that changes the selection's values through
  // settings changes: the entry it opened, or the one open under `undoId`
  // that the change merges into, which each change request carries; empty
  // when refused.
  DRValueEntry openValueEntry(uint32_t undoId, DRUndoAction action, DRUndoDescriptor descriptor,
                              const std::vector<DRElement*>* touched = nullptr);
  // Whether the handle still stands for the latest entry opened (as
  // listEntryStands()).
  bool valueEntryStands(const DRValueEntry& entry) const;
  // setUndoID() for a command that changes the list: the entry it opened,
  // which the command hands to the list helpers; empty when refused. A
  // request merging into the entry open under `undoId` gets that entry.
  DRListEntry openListEntry(uint32_t undoId, DRUndoAction action, DRUndoDescriptor descriptor);
  // The one change that joins an entry it did not open: what ends a typing
  // run (a text left blank goes) joins the run's own entry, the one opened
  // under `runUndoID`, while that entry is still the latest; empty
  // otherwise, and the caller opens one of its own.
  DRListEntry typingRunEntry(uint32_t runUndoID);
  // Whether the entry still stands for list changes: it is this
  // controller's, the latest opened, and nothing was undone, redone or
  // taken back since.
  bool listEntryStands(const DRListEntry& entry) const;

  // The canvas entered or left a window (null); nothing here.
  virtual void viewStatusChanged(QObject* window) { (void)window; }
  // What a command does to the drawing's list once its entry is open; the
  // drawing controller notes each in that entry, so that Undo takes it back.
  // Each takes the entry the command opened; one that no longer stands
  // fails the assertion (test builds abort) and takes nothing out.
  // Takes the elements at the list positions (rising) out of the drawing;
  // here they are destroyed. The positions come by value: the drawing
  // controller's entry keeps them, and a caller done with them moves them.
  virtual void removeElements(const DRListEntry& entry, std::vector<uint32_t> positions);
  // Puts new elements at the end of the list, in order. False when the
  // drawing could not take them: they are gone then, and a caller that kept
  // pointers to them must not use them.
  [[nodiscard]] virtual bool addElements(const DRListEntry& entry, DRElementList elements);
  // Puts an element the caller took out of the list at `position` (and
  // held, while vertices were added to it) back at the list's end; false,
  // as above, when the element is gone.
  [[nodiscard]] virtual bool returnElement(const DRListEntry& entry, std::unique_ptr<DRElement> element,
                                           uint32_t position);
  // Takes the element at `position` out of the list for the caller to hold
  // while it changes it, to come back through returnElement() under the
  // same entry; null, with nothing taken, when the handle does not stand or
  // the position is beyond the list.
  virtual std::unique_ptr<DRElement> lendElement(const DRListEntry& entry, uint32_t position);
  // Takes back the entry the handle stands for with all it holds, as if it
  // had never been opened (a text made and left blank goes with the entry
  // that made it); false, with nothing changed, when it no longer stands.
  bool withdrawEntry(const DRListEntry& entry);

  // ---- The inspector's panes ----
  // The subclass fills the list for the selection: pane by pane, the
  // interface file's name and the controller class's name.
  void setPropertyPanes(const QStringList& interfaceNames, const QStringList& controllerNames);
  const QStringList& propertyNibs() const { return m_propertyNibs; }
  // No panes while the window is being resized.
  int numberOfLevels() const;
  // A new pane for the level (a plain widget when no class is known).
  QWidget* controllerForLevel(int level, QWidget* parent) const;
  // The panes carry no title of their own.
  QString nameForLevel(int level) const {
    (void)level;
    return QString();
  }
  // Whether the level starts expanded: as the user left that pane, else
  // expanded, except the notes pane.
  bool shouldOpenLevel(int level) const;
  void didOpenLevel(int level) { rememberOpenState(level, true); }
  void didCloseLevel(int level) { rememberOpenState(level, false); }

  // ---- CSUndoDelegate: the subclasses take and restore the snapshots ----
  bool setUndoAction(int action, int descriptor, void* data, uint64_t context) override;
  bool undoOrRedo(int* action, int descriptor, void* data, bool isRedo) override;
  QString undoActionName(int descriptor, void* data) override;

 protected:
  // The elements the request under way names; null for the selection.
  const std::vector<DRElement*>* touchedElements() const { return m_touched; }
  // Asks the store for a new record at once (no lock, no undo id), the
  // change naming the elements it touches as setUndoID() does.
  bool makeUndoRecord(DRUndoAction action, DRUndoDescriptor descriptor, const std::vector<DRElement*>* touched);
  // A change merges into the entry open under its id: the subclass may add
  // to the entry what the change touches; false refuses the change.
  virtual bool continueUndoEntry(DRUndoAction action) {
    (void)action;
    return true;
  }
  // Undo, redo or a taken-back entry: the entry on top takes no more list
  // changes from handles given out before.
  void closeListEntry() { m_listEntryOpen = false; }
  // Checks the handle before a list change: false (and the assertion fails)
  // when it no longer stands.
  bool checkListEntry(const DRListEntry& entry) const;
  // The latest entry opened still stands: nothing was undone, redone or
  // taken back since.
  bool entryStands() const { return m_listEntryOpen && m_undoManager->undoCount() == m_entryDepth; }

 private:
  void rememberOpenState(int level, bool open);
  // An entry was opened or merged into: the drawing's last edit is now.
  void noteEdit();

  DREditorWindowHost* m_windowController = nullptr;
  DRDrawing* m_drawing = nullptr;
  std::unique_ptr<CSUndoManager> m_undoManager;
  uint32_t m_nextUndoID = 1;
  uint32_t m_currentUndoID = CSUndoManager::kInitialUndoID;
  const std::vector<DRElement*>* m_touched = nullptr;
  // Counts the entries made; the latest one's count, the store's length
  // right after it, and whether it still takes list and value changes.
  uint64_t m_entrySerial = 0;
  uint32_t m_entryDepth = 0;
  bool m_listEntryOpen = false;
  QStringList m_propertyNibs;
  QStringList m_propertyControllers;
  QVariantMap m_openStatus;
};
