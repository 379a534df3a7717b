/*
 * Builds and runs the launch dialog that lists autosave copies, or the newer version an unfinished
 * save left, and asks whether to open them. The constructor fills a two-column, read-only table
 * from the entry maps through objectValue and picks its message from the first entry's
 * kUnfinishedSaveKey flag. shouldOpenAutosaves runs a dialog on the stack modally and answers
 * whether it ended with OK; ok and cancel end it through done. The contact action lives in one
 * static shared by every dialog and by setContactAction.
 */
#include "ui/shell/DRAutosaveRestorer.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "support/Categories.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/ShellWindows.h"

namespace {

constexpr int kHelpTopic = 61;
// Each header item carries its column's identifier ("name" or "folder") under this role.
constexpr int kColumnIdentifierRole = Qt::UserRole;

// A function-local static, made on first use and shared by every dialog.
DRAutosaveRestorer::ContactAction& SharedContactAction() {
  static DRAutosaveRestorer::ContactAction action;
  return action;
}

// Only a leading slash counts as absolute, so an entry whose path is "untitled" shows that text as
// its name with an empty folder.
bool IsAbsolute(const QString& path) {
  return path.startsWith(QLatin1Char('/'));
}

// The folder holding an absolute path's item ("/" for an item at the root).
QString FolderOfPath(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
  if (slash <= 0) return QStringLiteral("/");
  return trimmed.left(slash);
}

}  // namespace

const QString DRAutosaveRestorer::kUnfinishedSaveKey = QStringLiteral("unfinishedSave");

DRAutosaveRestorer::DRAutosaveRestorer(const QList<QVariantMap>& autosaves, QWidget* parent)
    : QDialog(parent), m_autosaveDicts(autosaves) {
  setWindowTitle(QCoreApplication::applicationName());

  // Only the first entry chooses the message. An empty list gets the autosave message and a table
  // with no rows.
  const bool unfinishedSave = !m_autosaveDicts.isEmpty() && m_autosaveDicts.front().value(kUnfinishedSaveKey).toBool();
  auto* text = new QLabel(
      unfinishedSave
          ? QStringLiteral(
                "A save of this drawing did not finish; it left a newer version beside the drawing. Click OK "
                "to open a copy of it, or Cancel to discard it.")
          : QStringLiteral("These drawings had changes that were not saved. Click OK to open copies of them, or "
                           "Cancel to discard them."),
      this);
  text->setWordWrap(true);

  m_fileList = new QTableWidget(int(m_autosaveDicts.size()), 2, this);
  const QString identifiers[2] = {QStringLiteral("name"), QStringLiteral("folder")};
  const QString titles[2] = {QStringLiteral("Name"), QStringLiteral("Folder")};
  for (int column = 0; column < 2; ++column) {
    auto* header = new QTableWidgetItem(titles[column]);
    header->setData(kColumnIdentifierRole, identifiers[column]);
    m_fileList->setHorizontalHeaderItem(column, header);
    // numberOfRows reads m_autosaveDicts, which the initialiser list has already filled, so it
    // matches the table's row count.
    for (int row = 0; row < numberOfRows(); ++row) {
      auto* item = new QTableWidgetItem(objectValue(m_autosaveDicts[row], identifiers[column]));
      // Enabled only, so cells are neither selectable nor editable. The tooltip carries the full
      // text that middle elision may shorten.
      item->setFlags(Qt::ItemIsEnabled);
      item->setToolTip(item->text());
      m_fileList->setItem(row, column, item);
    }
  }
  m_fileList->verticalHeader()->hide();
  m_fileList->horizontalHeader()->setStretchLastSection(true);
  m_fileList->setSelectionMode(QAbstractItemView::NoSelection);
  m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_fileList->setTextElideMode(Qt::ElideMiddle);
  m_fileList->setWordWrap(false);
  // Nothing in the list is chosen or edited; the buttons keep the keyboard.
  m_fileList->setFocusPolicy(Qt::NoFocus);
  m_fileList->resizeColumnToContents(0);
  // Column 0 is clamped to between 120 and 240 pixels. A content width of 300 becomes 240, and 80
  // becomes 120; the folder column stretches over the rest.
  m_fileList->setColumnWidth(0, qBound(120, m_fileList->columnWidth(0), 240));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  m_helpButton = buttons->button(QDialogButtonBox::Help);
  m_contactButton = buttons->addButton(QStringLiteral("Contact Us…"), QDialogButtonBox::ActionRole);
  // Visibility is fixed here, so a contact action set after the dialog is made does not show the
  // button on that dialog.
  m_contactButton->setVisible(bool(SharedContactAction()));
  connect(buttons, &QDialogButtonBox::accepted, this, &DRAutosaveRestorer::ok);
  connect(buttons, &QDialogButtonBox::rejected, this, &DRAutosaveRestorer::cancel);
  connect(buttons, &QDialogButtonBox::helpRequested, this, &DRAutosaveRestorer::giveHelp);
  connect(m_contactButton, &QPushButton::clicked, this, &DRAutosaveRestorer::contactTindleWick);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(m_fileList, 1);
  layout->addWidget(buttons);
  resize(520, 300);
}

DRAutosaveRestorer::~DRAutosaveRestorer() = default;

bool DRAutosaveRestorer::shouldOpenAutosaves(const QList<QVariantMap>& entries, QWidget* parent) {
  // The dialog centres itself over its parent when shown, or on the screen
  // without one.
  DRAutosaveRestorer dialog(entries, parent ? parent->window() : nullptr);
  const int result = ExecDialog(&dialog);
  dialog.hide();
  return result == QDialog::Accepted;
}

void DRAutosaveRestorer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The reopened windows come forward around now; the question stays on
  // top of them (bringing a window forward raises it again later).
  QPointer<DRAutosaveRestorer> self(this);
  // The zero-delay timer runs after the events already queued. The QPointer skips the raise when
  // the dialog is gone, and the visibility check skips it when the dialog is hidden.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible()) return;
    self->raise();
    self->activateWindow();
  });
}

void DRAutosaveRestorer::setContactAction(ContactAction action) {
  // Replaces the action for every dialog made from now on.
  SharedContactAction() = std::move(action);
}

QString DRAutosaveRestorer::objectValue(const QVariantMap& entry, const QString& columnIdentifier) {
  const QString path = entry.value(QStringLiteral("path")).toString();
  if (columnIdentifier == QLatin1String("name")) return IsAbsolute(path) ? LastPathComponent(path) : path;
  return IsAbsolute(path) ? FolderOfPath(path) : QString();
}

void DRAutosaveRestorer::ok() {
  done(QDialog::Accepted);
}

void DRAutosaveRestorer::cancel() {
  done(QDialog::Rejected);
}

void DRAutosaveRestorer::contactTindleWick() {
  // Copied, so that an action that replaces itself still runs to its end.
  const ContactAction action = SharedContactAction();
  if (action) action(this);
}

void DRAutosaveRestorer::giveHelp() {
  // Opens the help viewer at this dialog's topic.
  HelpViewer().displayHelp(kHelpTopic);
}
