/*
 * The save panel's format accessory: a combo box of save types, an Original Folder button, and an
 * option page (a quality slider for JPEG and HEIC, a compression checkbox for TIFF) whose changes
 * go straight to the preferences controller. A format chosen in the combo box, or taken from an
 * extension the user types, sets the format index and rewrites the panel's name field so it ends
 * in that format's extension. setSavePanel installs event filters that catch Return and
 * accept-button releases, so a typed name is normalised before the panel acts on it. A name that
 * resolves to an existing folder is offered for replacement rather than entered. The widgets exist
 * only after loadView; before that the setters update the base class alone.
 */
#include "ui/shell/DRSaveFormatVC.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "support/CSAlertPresenter.h"
#include "support/CSKernel.h"
#include "support/widgets/CSFilePanel.h"
#include "ui/shell/DRPrefController.h"

namespace {

// Case-insensitive linear search: returns the position of extension in types, or -1, so "JPG"
// finds "jpg".
qsizetype IndexOfType(const QStringList& types, const QString& extension) {
  for (qsizetype i = 0; i < types.size(); ++i) {
    if (types.at(i).compare(extension, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// The option page of a format: 1 image quality, 2 TIFF compression, 0 none.
int OptionPage(const QString& type) {
  // The numbers are page indexes of m_optionTabView, whose pages loadView adds in this order;
  // comparing lowercase lets "JPEG" and "Tif" pick their pages.
  const QString lower = type.toLower();
  if (lower == QStringLiteral("jpg") || lower == QStringLiteral("jpeg") || lower == QStringLiteral("heic")) return 1;
  if (lower == QStringLiteral("tiff") || lower == QStringLiteral("tif")) return 2;
  return 0;
}

// Finds the dialog's name field by its object name; null when there is no panel or no such child,
// and callers then fall back to selectFile or selectedFiles.
QLineEdit* NameField(QFileDialog* panel) {
  return panel ? panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

}  // namespace

// A null argument falls back to the shared controller, so m_preferences is set from here on.
DRSaveFormatVC::DRSaveFormatVC(DRPrefController* preferences)
    : m_preferences(preferences ? preferences : &DRPrefController::sharedInstance()) {}

// Takes back the filters setSavePanel installed, so the panel and its name field no longer route
// events to this object.
DRSaveFormatVC::~DRSaveFormatVC() {
  if (QFileDialog* panel = savePanel()) {
    panel->removeEventFilter(this);
    if (QLineEdit* field = NameField(panel)) field->removeEventFilter(this);
  }
}

// Strips every trailing suffix that is a save type, then appends extension. With types {png, jpg,
// tiff} and extension "tiff", "Plan.png.jpg" loses "jpg" and then "png" and becomes "Plan.tiff".
// "Plan.v2" keeps ".v2", since v2 is no save type: "Plan.v2.tiff".
QString DRSaveFormatVC::enforceFormat(const QString& name, const QStringList& saveTypes, const QString& extension) {
  QString base = name;
  for (;;) {
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) break;
    const QString suffix = base.mid(dot + 1);
    if (suffix.isEmpty() || IndexOfType(saveTypes, suffix) < 0) break;
    base.truncate(dot);
  }
  // A name made only of type suffixes, such as ".jpg", truncates to nothing and becomes
  // "Untitled.tiff".
  if (base.isEmpty()) base = QStringLiteral("Untitled");
  return base + QLatin1Char('.') + extension;
}

// Uses the extension at formatIndex; an index outside saveTypes gives an empty string through
// value(), and the name comes back unchanged.
QString DRSaveFormatVC::enforceFormat(const QString& name) {
  const QString extension = saveTypes().value(qsizetype(formatIndex()));
  if (extension.isEmpty()) return name;
  // The qualified call reaches the base class; this class's own setExtension would run
  // setFormatIndex and enforceFormat again.
  CSDocumentSaveFormatVC::setExtension(extension);
  const QString result = enforceFormat(name, saveTypes(), extension);
  if (QFileDialog* panel = savePanel()) {
    // The panel's default suffix and its only filter follow the chosen format.
    panel->setDefaultSuffix(extension);
    panel->setNameFilter(QStringLiteral("*.%1").arg(extension));
    if (QLineEdit* field = NameField(panel)) {
      field->setText(result);
      // Selects the base name without the dot and extension: "Plan.tiff" has 9 characters, minus 4
      // minus 1 selects the first 4, "Plan".
      field->setSelection(0, int(result.size() - extension.size() - 1));
    } else {
      panel->selectFile(result);
    }
  }
  return result;
}

// The text of the name field, else the last path component of the first selected file; a null
// string when there is no panel.
QString DRSaveFormatVC::panelFileName() const {
  QFileDialog* panel = savePanel();
  if (!panel) return QString();
  if (QLineEdit* field = NameField(panel)) return field->text();
  const QStringList chosen = panel->selectedFiles();
  return chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName();
}

// Maps "jpeg" to "jpg" and "tif" to "tiff" before the lookup. An extension that is no save type
// returns a null string and changes nothing. Otherwise it sets the index, which also syncs the
// combo box and the option page, and enforces the format on fileName, or on the panel's name when
// fileName is null.
QString DRSaveFormatVC::setExtension(const QString& extension, const QString& fileName) {
  QString type = extension;
  if (type == QStringLiteral("jpeg")) type = QStringLiteral("jpg");
  if (type == QStringLiteral("tif")) type = QStringLiteral("tiff");
  const qsizetype index = IndexOfType(saveTypes(), type);
  if (index < 0) return QString();
  setFormatIndex(unsigned(index));
  const QString name = fileName.isNull() ? panelFileName() : fileName;
  // With neither a name passed in nor a panel there is nothing to rename, so a null string comes
  // back; the index has still changed.
  if (name.isNull() && fileName.isNull() && !savePanel()) return QString();
  return enforceFormat(name);
}

void DRSaveFormatVC::setExtension(const QString& extension) {
  setExtension(extension, QString());
}

// The combo box is moved under a QSignalBlocker so its currentIndexChanged handler, which calls
// changeFormat, does not run again. An index past the combo box's items reaches only the base
// class.
void DRSaveFormatVC::setFormatIndex(unsigned index) {
  CSDocumentSaveFormatVC::setFormatIndex(index);
  if (m_formatButton && int(index) < m_formatButton->count() && m_formatButton->currentIndex() != int(index)) {
    const QSignalBlocker quiet(m_formatButton.data());
    m_formatButton->setCurrentIndex(int(index));
  }
  showOptionsForFormat();
}

// Rebuilds the combo box from scratch with uppercase titles and its signals blocked, so filling it
// does not rename the panel's file.
void DRSaveFormatVC::setSaveTypes(const QStringList& types) {
  CSDocumentSaveFormatVC::setSaveTypes(types);
  if (!m_formatButton) return;
  const QSignalBlocker quiet(m_formatButton.data());
  m_formatButton->clear();
  for (const QString& type : types) m_formatButton->addItem(type.toUpper());
  // Clamps the selection to the last item; with no types the result is -1, leaving nothing
  // selected.
  m_formatButton->setCurrentIndex(std::min(int(formatIndex()), int(types.size()) - 1));
  showOptionsForFormat();
}

// Adds an unknown extension to the save types, to the panel's filters (one "*.ext" per type) and
// to the combo box, shown as ".ext". An empty or already known extension changes nothing. The base
// setSaveTypes is used, so the combo box gains one item instead of being rebuilt.
void DRSaveFormatVC::ensureExtensionAllowed(const QString& extension, QFileDialog* panel) {
  if (extension.isEmpty() || IndexOfType(saveTypes(), extension) >= 0) return;
  QStringList types = saveTypes();
  types.append(extension);
  CSDocumentSaveFormatVC::setSaveTypes(types);
  if (panel) {
    QStringList filters;
    for (const QString& type : types) filters << QStringLiteral("*.%1").arg(type);
    panel->setNameFilters(filters);
  }
  if (m_formatButton) {
    const QSignalBlocker quiet(m_formatButton.data());
    m_formatButton->addItem(QLatin1Char('.') + extension);
  }
}

void DRSaveFormatVC::goToOriginalPath() {
  QFileDialog* panel = savePanel();
  if (!panel || originalPath().isEmpty()) return;
  panel->setDirectory(originalPath());
  // A path typed to go elsewhere, or nothing, is no name to save under in
  // this folder: the document's own name comes back, in the chosen format.
  // A plain name the user typed stays.
  QLineEdit* field = NameField(panel);
  if (!field || originalName().isEmpty()) return;
  const QString typed = field->text().trimmed();
  // For example, "draft" stays as typed, while "", "~" or "~/Documents" are replaced by the
  // document's name.
  if (!typed.isEmpty() && !typed.contains(QLatin1Char('/')) && typed != QStringLiteral("~")) return;
  const QString name = enforceFormat(originalName());
  if (field->text() != name) field->setText(name);
}

// Filters move from the old panel to the new one, so only one panel reports to this object.
void DRSaveFormatVC::setSavePanel(QFileDialog* panel) {
  if (QFileDialog* old = savePanel()) {
    old->removeEventFilter(this);
    if (QLineEdit* field = NameField(old)) field->removeEventFilter(this);
  }
  CSDocumentSaveFormatVC::setSavePanel(panel);
  if (!panel) return;
  // The confirmation is taken before the panel sees it: Return in the name
  // field, or the panel's accept button.
  if (QLineEdit* field = NameField(panel)) field->installEventFilter(this);
  panel->installEventFilter(this);
  for (QPushButton* button : panel->findChildren<QPushButton*>()) {
    // Default buttons without an object name anywhere in the panel are watched as well.
    if (button->objectName().isEmpty() && button->isDefault()) button->installEventFilter(this);
  }
  // Every button of the panel's "buttonBox" child is watched; eventFilter then singles out the
  // accept button by isDefault.
  if (auto* box = panel->findChild<QWidget*>(QStringLiteral("buttonBox"))) {
    for (QPushButton* button : box->findChildren<QPushButton*>()) button->installEventFilter(this);
  }
}

// Returns true, which swallows the event, only when a confirmation is caught and confirmTypedName
// declines to let it through; every other event passes on.
bool DRSaveFormatVC::eventFilter(QObject* watched, QEvent* event) {
  QFileDialog* panel = savePanel();
  if (!panel) return false;
  // The accept button is the default button whose parent is the panel's "buttonBox" child.
  const bool isAcceptButton = [&] {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button) return false;
    auto* box = panel->findChild<QWidget*>(QStringLiteral("buttonBox"));
    return box && button->parentWidget() == box && button->isDefault();
  }();
  bool confirming = false;
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return or Enter counts only in the name field or on the panel itself.
    confirming = (key == Qt::Key_Return || key == Qt::Key_Enter) && (watched == NameField(panel) || watched == panel);
  } else if (event->type() == QEvent::MouseButtonRelease) {
    // The release, not the press, of the accept button confirms.
    confirming = isAcceptButton;
  }
  if (!confirming) return false;
  // A declined replacement keeps the panel as it is.
  return !confirmTypedName();
}

// Returns true to let the panel handle the confirmation itself. A typed suffix that is a save type
// becomes the format; otherwise the current format is appended. When the resulting path in the
// panel's folder is a folder, the user is asked to replace it; either answer returns false, so the
// panel does not act on the event too.
bool DRSaveFormatVC::confirmTypedName() {
  QFileDialog* panel = savePanel();
  if (!panel) return true;
  const QString typed = panelFileName();
  if (typed.isEmpty()) return true;
  const QString extension = QFileInfo(typed).suffix();
  // A folder's path typed to go there is left to the panel, which enters
  // it: given the format's extension it would name a file beside it.
  if (IndexOfType(saveTypes(), extension) < 0 && QFileInfo(QDir(panel->directory()).filePath(typed)).isDir())
    return true;
  QString name = setExtension(extension, typed);
  // The suffix is no save type: "Plan.v2" becomes "Plan.v2.tiff" with TIFF chosen.
  if (name.isNull()) name = enforceFormat(typed);
  const QString path = QDir(panel->directory()).filePath(name);
  // A plain file or a path that does not exist yet goes on through the panel under the rewritten
  // name.
  if (!QFileInfo(path).isDir()) return true;
  // A drawing package is a folder: it is replaced, never entered.
  const int answer = CurrentAlertPresenter()->giveAlertMessage(
      CSFilePanel::replaceQuestion(name), CSFilePanel::kReplaceInformation,
      {CSFilePanel::kReplaceButton, CSFilePanel::kReplaceCancelButton}, nullptr);
  // 0 is the first button, Replace; any other answer keeps the panel open.
  if (answer != 0) return false;
  panel->selectFile(path);
  // Closes the panel as accepted with the package's path selected, without going through the
  // panel's own handling of that path.
  static_cast<QDialog*>(panel)->done(QDialog::Accepted);
  return false;
}

QWidget* DRSaveFormatVC::loadView() {
  // Built once; later calls return the same view.
  if (m_view) return m_view;
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("SaveFormatView"));
  auto* column = new QVBoxLayout(view);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Format:")));
  m_formatButton = new QComboBox;
  m_formatButton->setObjectName(QStringLiteral("formatButton"));
  row->addWidget(m_formatButton);
  row->addStretch(1);
  m_originalFolderButton = new QPushButton(QStringLiteral("Original Folder"));
  // Return in the panel's name field saves; it never goes to this folder.
  m_originalFolderButton->setAutoDefault(false);
  row->addWidget(m_originalFolderButton);
  column->addLayout(row);

  m_optionTabView = new QStackedWidget;
  // Page 0 is empty, for formats without options.
  m_optionTabView->addWidget(new QWidget);
  auto* quality = new QWidget;
  auto* qualityRow = new QHBoxLayout(quality);
  qualityRow->addWidget(new QLabel(QStringLiteral("Quality:")));
  m_qualitySlider = new QSlider(Qt::Horizontal);
  m_qualitySlider->setRange(0, int(DRPrefController::kMaximumJpegCompression));
  // Both option controls start from the stored preferences.
  m_qualitySlider->setValue(int(m_preferences->jpegCompression()));
  qualityRow->addWidget(m_qualitySlider, 1);
  m_optionTabView->addWidget(quality);
  auto* tiff = new QWidget;
  auto* tiffRow = new QHBoxLayout(tiff);
  m_tiffBox = new QCheckBox(QStringLiteral("Compress"));
  m_tiffBox->setChecked(m_preferences->tiffCompression());
  tiffRow->addWidget(m_tiffBox);
  m_optionTabView->addWidget(tiff);
  column->addWidget(m_optionTabView);
  m_view = view;

  // The lambdas capture the controller pointer rather than this, and view is their context, so
  // they are disconnected when view is destroyed.
  DRPrefController* preferences = m_preferences;
  QObject::connect(m_qualitySlider.data(), &QSlider::valueChanged, view,
                   [preferences](int value) { preferences->setJpegCompression(uint64_t(value)); });
  QObject::connect(m_tiffBox.data(), &QCheckBox::toggled, view,
                   [preferences](bool on) { preferences->setTiffCompression(on); });
  // Calls the base setFormatIndex, not this class's, which would set the combo box again; -1
  // arrives while the combo box is cleared.
  QObject::connect(m_formatButton.data(), &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    CSDocumentSaveFormatVC::setFormatIndex(unsigned(index));
    showOptionsForFormat();
    changeFormat();
  });
  QObject::connect(m_originalFolderButton.data(), &QPushButton::clicked, this, [this] { goToOriginalPath(); });
  // Fills the combo box now that it exists, since earlier setSaveTypes calls returned before
  // touching it.
  setSaveTypes(saveTypes());
  // The chosen format takes over the panel's name once it has settled.
  QTimer::singleShot(100, this, [this] { changeFormat(); });
  return view;
}

void DRSaveFormatVC::changeFormat() {
  // Rewrites the panel's current name to end in the chosen format.
  if (savePanel()) enforceFormat(panelFileName());
}

void DRSaveFormatVC::showOptionsForFormat() {
  if (!m_optionTabView) return;
  // An index outside saveTypes gives an empty type, and so page 0.
  m_optionTabView->setCurrentIndex(OptionPage(saveTypes().value(qsizetype(formatIndex()))));
}
