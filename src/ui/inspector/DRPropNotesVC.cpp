/*
 * Shows and edits the free-text notes of a single selected element. selectionChanged loads the
 * element's notes and resets m_undoID, so the first keystroke afterwards opens a fresh undo entry
 * that later keystrokes can join. textDidChange writes each edit back to the element. When zero or
 * several elements are selected, the text stays as it was and typing changes nothing.
 */
#include "ui/inspector/DRPropNotesVC.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "model/DRElement.h"
#include "support/CSUndoManager.h"
#include "support/widgets/SpellingHighlighter.h"
#include "support/widgets/SpellingMenu.h"
#include "ui/editor/DREditorPrefs.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/inspector/DRPaneRegistry.h"

DRPropNotesVC::DRPropNotesVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Notes"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  m_textField = new QPlainTextEdit(this);
  m_textField->setMinimumHeight(60);
  layout->addWidget(m_textField);
}

void DRPropNotesVC::registerPane() {
  DRPaneRegistry::shared().registerPane(QStringLiteral("DRPropNotesVC"),
                                        [](const QString&, QWidget* parent) { return new DRPropNotesVC(parent); });
}

void DRPropNotesVC::awakeFromNib() {
  DRPropBaseVC::awakeFromNib();
  // Spelling is checked while typing as the preference says, read once.
  SpellingHighlighter::setChecking(m_textField->document(), EditorPrefs().checkSpelling());
  SpellingMenu::install(m_textField);
  // Connected only after the document text exists and spelling is set up.
  connect(m_textField, &QPlainTextEdit::textChanged, this, [this] { textDidChange(); });
}

void DRPropNotesVC::selectionChanged() {
  const std::vector<DRElement*>& elements = selection();
  if (elements.size() != 1 || !elements.front()) return;
  // Blocking keeps setPlainText from reaching textDidChange, which would post the loaded text as
  // an edit.
  const QSignalBlocker blocker(m_textField);
  m_textField->setPlainText(elements.front()->notes());
  m_undoID = CSUndoManager::kFreshUndoID;
}

void DRPropNotesVC::textDidChange() {
  if (isRetired()) return;
  const std::vector<DRElement*>& elements = selection();
  if (elements.size() != 1 || !elements.front()) return;
  DRElement* element = elements.front();
  // If no undo entry opens, the typed text stays in the field but the element keeps its old notes.
  if (!openUndoEntry(&m_undoID, kUndoNotes)) return;
  element->setNotes(m_textField->toPlainText());
}

namespace {
// Registers the pane during static initialisation; the bool exists so the call can run at
// namespace scope.
const bool g_notesPaneRegistered = (DRPropNotesVC::registerPane(), true);
}  // namespace
