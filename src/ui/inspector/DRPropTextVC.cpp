/*
 * Builds the text inspector pane. It has colour wells and favourite pull-downs for text and
 * background, bold, italic and underline boxes, an alignment control, an expansion pair, a font
 * line with a button for the shared font dialog, an ignore-text box and an editor for the text
 * itself. selectionChanged merges the style of every selected element that carries text and shows
 * it, marked mixed where values differ. Each setter changes the selection through the selection
 * requests, and the trait, alignment and font setters also store the choice in the shared
 * settings. Only one pane at a time receives the font dialog's changes; this is recorded in
 * g_fontReceiver and m_fontConnection, and the destructor clears both.
 */
#include "ui/inspector/DRPropTextVC.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

#include "model/DRDrawing.h"
#include "model/DRElementScribble.h"
#include "model/DRElementText.h"
#include "model/DRSettings.h"
#include "model/DRSettingsChange.h"
#include "support/CSUndoManager.h"
#include "support/Fonts.h"
#include "support/widgets/CSDoubleSlider.h"
#include "support/widgets/CSMeasureField.h"
#include "support/widgets/CSMeasureFormatter.h"
#include "support/widgets/DRAlignmentTransformer.h"
#include "support/widgets/CSFontPanel.h"
#include "support/widgets/InterfaceHelpers.h"
#include "support/widgets/MeasureControls.h"
#include "support/widgets/SpellingHighlighter.h"
#include "support/widgets/SpellingMenu.h"
#include "ui/editor/DREditorPrefs.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/inspector/CSCheckBox.h"
#include "ui/inspector/CSSegmentedControl.h"
#include "ui/inspector/DRColorWell.h"
#include "ui/inspector/DRPaneRegistry.h"
#include "ui/shell/DRWindowController.h"

namespace {

// Step passed to valueFromPair for the expansion field.
constexpr MeasureUnit kExpansionStep = 127;
// The expansion slider's range in points; the field takes its limits from it.
constexpr double kExpansionMinimum = -5;
constexpr double kExpansionMaximum = 20;

const QString kExpansionKeyPath = QStringLiteral("textInfo.expansion");
const QString kIgnoreTextKeyPath = QStringLiteral("ignoreText");
const QString kTextKeyPath = QStringLiteral("text");

// The pane whose connection to the shared font dialog is the live one.
DRPropTextVC* g_fontReceiver = nullptr;

// The text style of an element that carries text, else null.
const DRTextInfo* StyleOf(const DRElement* element) {
  // Text elements and scribbles both carry a style; any other element gives null and is skipped by
  // the callers.
  if (const auto* text = dynamic_cast<const DRElementText*>(element)) return &text->textInfo();
  if (const auto* scribble = dynamic_cast<const DRElementScribble*>(element)) return &scribble->textInfo();
  return nullptr;
}

const QString* TextOf(const DRElement* element) {
  // Uses the same two casts as StyleOf, so an element with a style always has a text, which
  // selectionChanged relies on when it dereferences the result.
  if (const auto* text = dynamic_cast<const DRElementText*>(element)) return &text->text();
  if (const auto* scribble = dynamic_cast<const DRElementScribble*>(element)) return &scribble->text();
  return nullptr;
}

// -1 mixed, 0 off, anything else on.
void ShowState(CSCheckBox* box, int state) {
  const QSignalBlocker blocker(box);
  if (state < 0) {
    box->setMixed();
  } else {
    // Any positive state, such as 1, checks the box.
    box->setChecked(state != 0);
  }
}

QToolButton* PopupButton(QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

DRPropTextVC::DRPropTextVC(QWidget* parent) : DRPropBaseVC(parent) {
  setToolTip(tr("Text"));
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);

  m_textColorPicker = new DRColorWell(this);
  m_textColorPicker->setObjectName(QStringLiteral("textColorPicker"));
  m_textColorPicker->setSwatchIndex(kSwatchTextColor);
  m_textColorButton = PopupButton(this, "textColorButton");
  m_textBackColorPicker = new DRColorWell(this);
  m_textBackColorPicker->setObjectName(QStringLiteral("textBackColorPicker"));
  m_textBackColorPicker->setSwatchIndex(kSwatchTextBackground);
  m_backColorButton = PopupButton(this, "backColorButton");
  m_textFavorites = new CSFavoriteColorManager(this);
  m_textFavorites->setPopupButton(m_textColorButton);
  m_textFavorites->setDelegate(this);
  m_backFavorites = new CSFavoriteColorManager(this);
  m_backFavorites->setPopupButton(m_backColorButton);
  m_backFavorites->setDelegate(this);
  // Two colour rows, then the traits side by side: the pane fits the
  // inspector at its default width.
  layout->addWidget(new QLabel(tr("Color"), this), 0, 0, 1, 2);
  layout->addWidget(m_textColorPicker, 0, 2);
  layout->addWidget(m_textColorButton, 0, 3);
  layout->addWidget(new QLabel(tr("Background"), this), 1, 0, 1, 2);
  layout->addWidget(m_textBackColorPicker, 1, 2);
  layout->addWidget(m_backColorButton, 1, 3);

  m_boldButton = new CSCheckBox(tr("Bold"), this);
  m_boldButton->setObjectName(QStringLiteral("boldButton"));
  m_italicButton = new CSCheckBox(tr("Italic"), this);
  m_italicButton->setObjectName(QStringLiteral("italicButton"));
  m_underlinedButton = new CSCheckBox(tr("Underline"), this);
  m_underlinedButton->setObjectName(QStringLiteral("underlinedButton"));
  auto* traits = new QHBoxLayout;
  traits->addWidget(m_boldButton);
  traits->addWidget(m_italicButton);
  traits->addWidget(m_underlinedButton);
  traits->addStretch(1);
  layout->addLayout(traits, 2, 0, 1, 6);

  // Segment order: left, centre, justified, right (ModelToViewAlignment).
  m_alignmentControl = new CSSegmentedControl(this);
  m_alignmentControl->setObjectName(QStringLiteral("alignmentControl"));
  m_alignmentControl->setSegmentCount(4);
  m_alignmentControl->setTrackingMode(CSSegmentedControl::TrackingMode::kSelectOne);
  const QString titles[] = {tr("Left"), tr("Center"), tr("Justify"), tr("Right")};
  for (int segment = 0; segment < 4; ++segment) {
    m_alignmentControl->setLabel(titles[segment], segment);
    m_alignmentControl->setSegmentToolTip(titles[segment], segment);
  }
  layout->addWidget(m_alignmentControl, 3, 0, 1, 6);

  m_expandSlider = new CSDoubleSlider(Qt::Horizontal, this);
  m_expandSlider->setObjectName(QStringLiteral("expandSlider"));
  m_expandSlider->setDoubleRange(kExpansionMinimum, kExpansionMaximum);
  m_expandField = new CSMeasureField(this);
  m_expandField->setObjectName(QStringLiteral("expandField"));
  CSMeasureFormatter* formatter = m_expandField->formatter();
  // -5 and 20 points become -5 x kMeasurePerPoint and 20 x kMeasurePerPoint, so the field and the
  // slider share one range.
  formatter->setMinimum(MeasureUnit(kExpansionMinimum * kMeasurePerPoint));
  formatter->setMaximum(MeasureUnit(kExpansionMaximum * kMeasurePerPoint));
  formatter->setScalar(true);
  formatter->setPreferredUnit(kDistanceUnitPoints);
  auto* expandLabel = new QLabel(tr("Expansion"), this);
  expandLabel->setBuddy(m_expandField);
  m_expandField->setFixedWidth(60);
  auto* expansion = new QHBoxLayout;
  expansion->addWidget(expandLabel);
  expansion->addWidget(m_expandSlider, 1);
  expansion->addWidget(m_expandField);
  layout->addLayout(expansion, 4, 0, 1, 6);

  m_fontDisplayField = new QLabel(this);
  m_fontDisplayField->setObjectName(QStringLiteral("fontDisplayField"));
  m_fontButton = new QPushButton(tr("Font…"), this);
  m_fontButton->setObjectName(QStringLiteral("fontButton"));
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(m_fontDisplayField, 1);
  fontRow->addWidget(m_fontButton);
  layout->addLayout(fontRow, 5, 0, 1, 6);

  m_ignoreButton = new CSCheckBox(tr("Ignore text"), this);
  m_ignoreButton->setObjectName(QStringLiteral("ignoreButton"));
  layout->addWidget(m_ignoreButton, 6, 0, 1, 6);

  m_textField = new QPlainTextEdit(this);
  m_textField->setObjectName(QStringLiteral("textField"));
  m_textField->setMinimumHeight(60);
  layout->addWidget(m_textField, 7, 0, 1, 6);
  // Column 4 takes any spare width.
  layout->setColumnStretch(4, 1);
}

DRPropTextVC::~DRPropTextVC() {
  // The shared dialog outlives the pane: when its changes still come here,
  // it loses its receiver and goes away.
  if (isFontReceiver()) {
    // Only the live receiver cuts its connection and hides the dialog. A pane that has since been
    // replaced leaves the dialog to the newer receiver.
    QObject::disconnect(m_fontConnection);
    if (CSFontPanel* panel = SharedFontDialog(false)) panel->hide();
  }
  // Cleared even without a live connection, so the global never names a destroyed pane.
  if (g_fontReceiver == this) g_fontReceiver = nullptr;
}

void DRPropTextVC::registerPane() {
  DRPaneRegistry::shared().registerPane(QStringLiteral("DRPropTextVC"), [](const QString&, QWidget* parent) {
    return static_cast<QWidget*>(new DRPropTextVC(parent));
  });
}

void DRPropTextVC::awakeFromNib() {
  // Both wells get the window controller before the base setup.
  m_textColorPicker->setWindowController(windowController());
  m_textBackColorPicker->setWindowController(windowController());
  DRPropBaseVC::awakeFromNib();
  // Spelling is checked while typing as the preference says, read once.
  SpellingHighlighter::setChecking(m_textField->document(), EditorPrefs().checkSpelling());
  SpellingMenu::install(m_textField);
  // Text notifications refresh only the editor, and font notifications refresh the whole pane.
  // Settings notifications refresh the pane only for the swatches that settingsChanged checks.
  observe(g_textChangeNotification, [this](const CSNotification&) { textChanged(); });
  observe(g_fontChangeNotification, [this](const CSNotification&) { selectionChanged(); });
  observe(g_settingsChangeNotification, [this](const CSNotification& note) { settingsChanged(note); });

  connect(m_boldButton, &QCheckBox::clicked, this, [this] { setBold(); });
  connect(m_italicButton, &QCheckBox::clicked, this, [this] { setItalic(); });
  connect(m_underlinedButton, &QCheckBox::clicked, this, [this] { setUnderlined(); });
  connect(m_ignoreButton, &QCheckBox::clicked, this, [this] { toggleIgnore(); });
  connect(m_alignmentControl, &CSSegmentedControl::activated, this, [this] { changeAlignment(); });
  connect(m_expandSlider, &CSDoubleSlider::doubleValueChanged, this, [this] { setExpansion(m_expandSlider); });
  watchTextField(m_expandField, [this](QLineEdit* field) { setExpansion(field); });
  connect(m_fontButton, &QPushButton::clicked, this, [this] { showFonts(); });
  // Typing in the editor goes to textDidChange. Fills made from the model block the editor's
  // signals, so they do not come back as edits.
  connect(m_textField, &QPlainTextEdit::textChanged, this, [this] { textDidChange(); });
}

void DRPropTextVC::selectionChanged() {
  const std::vector<DRElement*>& elements = selection();
  if (elements.empty() || isRetired()) return;

  std::optional<DRTextInfo> style;
  QString text;
  int count = 0;
  // Stays -1 while no text element has been seen, is 0 or 1 while all agree, and becomes 2 once
  // two disagree; for example, off, on, off gives 2.
  int ignore = -1;  // -1 none yet; 2 mixed
  // Turns false at the first styled element that is not a text element, and that hides the ignore
  // box.
  bool allText = true;
  for (const DRElement* element : elements) {
    const DRTextInfo* info = StyleOf(element);
    if (!info) continue;
    const auto* textElement = dynamic_cast<const DRElementText*>(element);
    if (textElement) {
      const int value = textElement->ignoreText() ? 1 : 0;
      if (ignore < 0) {
        ignore = value;
      } else if (ignore != value) {
        ignore = 2;
      }
    } else {
      allText = false;
    }
    ++count;
    if (!style) {
      style = *info;
      // The text comes from the first styled element only and is cleared once a second one joins,
      // so a count above 1 always leaves it empty.
      text = *TextOf(element);
    } else {
      style->intersectWith(*info);
      text.clear();
    }
  }
  // With no styled element, the controls keep what they showed before.
  if (!style) return;

  // The merged colours are cached for the favourite pull-downs.
  m_textKolor = style->textKolor();
  m_backKolor = style->backKolor();
  m_textColorPicker->setTrueKolor(m_textKolor);
  m_textBackColorPicker->setTrueKolor(m_backKolor);
  // uiToggleState gives the bold state when passed true and the italic state when passed false.
  ShowState(m_boldButton, style->uiToggleState(true));
  ShowState(m_italicButton, style->uiToggleState(false));
  // kMixedTextFlag becomes -1 for mixed; any other value is shown as on or off.
  ShowState(m_underlinedButton, style->isUnderlined() == kMixedTextFlag ? -1 : style->isUnderlined());
  m_ignoreButton->setVisible(allText);
  // An ignore of -1 shows as unchecked through max, and 2 shows as mixed.
  ShowState(m_ignoreButton, ignore == 2 ? -1 : std::max(ignore, 0));
  {
    const QSignalBlocker blocker(m_alignmentControl);
    // Mixed alignments select no segment, so that any segment clicked sets it.
    const int64_t alignment = style->alignment();
    m_alignmentControl->setSelectedSegment(alignment == kMixedTextAlignment ? -1
                                                                            : int(ModelToViewAlignment(alignment)));
  }
  showPairValue(m_expandSlider, m_expandField, style->expansion());

  {
    const QSignalBlocker blocker(m_textField);
    // With more than one styled element, the editor is emptied and made read-only. The blocker
    // keeps this fill from reaching textDidChange.
    if (count > 1) {
      m_textField->clear();
      m_textField->setReadOnly(true);
      m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    } else {
      m_textField->setReadOnly(false);
      m_textField->setTextInteractionFlags(Qt::TextEditorInteraction);
      // The text is replaced only when it differs, so an unchanged editor keeps its cursor.
      if (m_textField->toPlainText() != text) m_textField->setPlainText(text);
    }
  }

  m_font = style->font();
  showFontDescription();
  // All three undo IDs are reset, so the next edit of text, font or expansion opens a new entry.
  m_textUndoID = m_fontUndoID = m_expandUndoID = CSUndoManager::kFreshUndoID;
}

void DRPropTextVC::textChanged() {
  const std::vector<DRElement*>& elements = selection();
  // The editor follows the model only for a single selection, and only when the texts differ.
  if (elements.size() != 1 || isRetired()) return;
  const QString* text = TextOf(elements.front());
  if (!text || m_textField->toPlainText() == *text) return;
  const QSignalBlocker blocker(m_textField);
  m_textField->setPlainText(*text);
}

void DRPropTextVC::settingsChanged(const CSNotification& note) {
  const auto swatch = note.userInfo.constFind(g_settingsChangeSwatchKey);
  // A notification without a swatch key is ignored.
  if (swatch == note.userInfo.constEnd()) return;
  const int value = swatch->toInt();
  if (value == kSwatchLine || value == kSwatchTextColor || value == kSwatchTextBackground) selectionChanged();
}

QString DRPropTextVC::fontDescription(const std::optional<QFont>& font) {
  // nullopt means the selected fonts differ.
  if (!font) return QStringLiteral("<multiple>");
  QString name = FamilyWithoutFoundry(font->family());
  if (!font->styleName().isEmpty()) name += QLatin1Char(' ') + font->styleName();
  // For example, a family with the style name Bold at 12 points gives the family, a space and
  // Bold, then a line break and 12.0 pt.
  return QStringLiteral("%1\n%2 pt.").arg(name, QString::number(font->pointSizeF(), 'f', 1));
}

void DRPropTextVC::showFontDescription() {
  m_fontDisplayField->setText(fontDescription(m_font));
}

// ---- Traits and alignment --------------------------------------------------------------------

void DRPropTextVC::normalize() {
  // Posted with no sender before each trait or alignment change.
  NotificationCenter::defaultCenter().post(g_normalizeNotification, nullptr);
}

void DRPropTextVC::setBold() {
  const bool bold = checkboxValue(m_boldButton);
  normalize();
  // The setting is stored before the entry is opened, so it holds even when the selection is not
  // changed.
  DRSettings::sharedInstance().textInfo().setBold(bold ? 1 : 0);
  if (openUndoEntry(kUndoBold)) ChangeSelectionBool(notificationWindow(), g_boldKeyPath, g_boldSetter, bold);
  // The box shows the trait of the fonts too.
  if (!isRetired()) selectionChanged();
}

void DRPropTextVC::setItalic() {
  const bool italic = checkboxValue(m_italicButton);
  normalize();
  DRSettings::sharedInstance().textInfo().setItalic(italic ? 1 : 0);
  if (openUndoEntry(kUndoItalic)) ChangeSelectionBool(notificationWindow(), g_italicKeyPath, g_italicSetter, italic);
  if (!isRetired()) selectionChanged();
}

void DRPropTextVC::setUnderlined() {
  const bool underlined = checkboxValue(m_underlinedButton);
  normalize();
  DRSettings::sharedInstance().textInfo().setUnderlined(underlined ? 1 : 0);
  // When no entry opens, the pane is re-read so the underline box shows the selection again. On
  // success, the pane is not refreshed here.
  if (!openUndoEntry(kUndoUnderline)) {
    selectionChanged();
    return;
  }
  ChangeSelectionBool(notificationWindow(), g_underlineKeyPath, g_underlineSetter, underlined);
}

void DRPropTextVC::changeAlignment() {
  const int64_t alignment = ViewToModelAlignment(m_alignmentControl->selectedSegment());
  // A negative model alignment changes nothing, neither the settings nor the selection.
  if (alignment < 0) return;
  normalize();
  DRSettings::sharedInstance().textInfo().setAlignment(alignment);
  if (!openUndoEntry(kUndoAlignment)) {
    selectionChanged();
    return;
  }
  ChangeSelectionNumber(notificationWindow(), g_alignmentKeyPath, QString(), alignment);
}

void DRPropTextVC::toggleIgnore() {
  const bool ignore = checkboxValue(m_ignoreButton);
  if (!openUndoEntry(kUndoAlignment)) {
    selectionChanged();
    return;
  }
  // Only text elements carry this flag, and the box is visible only when every styled element is a
  // text element.
  ChangeSelectionBool(notificationWindow(), kIgnoreTextKeyPath, QString(), ignore);
}

void DRPropTextVC::setExpansion(QWidget* sender) {
  MeasureUnit expansion = valueFromPair(sender, m_expandField, kExpansionStep);
  // A mixed value is sent as 0 rather than dropped.
  if (expansion == kMixedMeasure) expansion = 0;
  // m_expandUndoID gathers a run of expansion edits into one entry until selectionChanged resets
  // it.
  if (!openUndoEntry(&m_expandUndoID, kUndoExpansion)) return;
  ChangeSelectionMeasure(notificationWindow(), kExpansionKeyPath, QString(), kSwatchNone, expansion);
  if (!isRetired()) showPairValue(m_expandSlider, m_expandField, expansion);
}

// ---- The font --------------------------------------------------------------------------------

bool DRPropTextVC::isFontReceiver() const {
  // True only while this pane is the named receiver and its stored connection is still live.
  return g_fontReceiver == this && bool(m_fontConnection);
}

void DRPropTextVC::showFonts() {
  if (isRetired()) return;
  CSFontPanel* panel = SharedFontDialog();
  if (!panel) return;
  // One receiver at a time: whoever listened before hears no more.
  QObject::disconnect(panel, &CSFontPanel::currentFontChanged, nullptr, nullptr);
  // This cuts every slot on the panel's signal as well as the previous receiver's stored
  // connection.
  if (g_fontReceiver) QObject::disconnect(g_fontReceiver->m_fontConnection);
  // The dialog has no mixed state: with differing fonts it keeps the font
  // it shows. Connected afterwards, so showing the font sends nothing.
  if (m_font) panel->setCurrentFont(FontWithStyleName(*m_font));
  // The connection is stored so that the destructor and the next showFonts can cut it.
  m_fontConnection = ConnectFontChanges(panel, this, [this](const QFont& chosen) { changeFont(chosen); });
  g_fontReceiver = this;
  panel->setShowsButtons(true);
  panel->show();
  panel->raise();
  panel->activateWindow();
}

void DRPropTextVC::changeFont(const QFont& font) {
  if (isRetired()) return;
  m_font = font;
  // The font becomes the default before the entry is opened. Without an entry, only the font line
  // is updated.
  DRSettings::sharedInstance().textInfo().setFont(font);
  if (!openUndoEntry(&m_fontUndoID, kUndoFont)) {
    showFontDescription();
    return;
  }
  ChangeSelectionObject(notificationWindow(), g_fontKeyPath, QString(), QVariant::fromValue(font));
  if (isRetired()) return;
  // Re-reading the selection starts new entries for the other controls;
  // the panel's next change still merges into this one.
  const uint32_t fontUndoId = m_fontUndoID;
  selectionChanged();
  m_fontUndoID = fontUndoId;
}

// ---- The text --------------------------------------------------------------------------------

void DRPropTextVC::textDidChange() {
  // The editor is read-only only when several styled elements are selected, so their texts are
  // left alone.
  if (isRetired() || m_textField->isReadOnly()) return;
  // m_textUndoID gathers successive keystrokes into one typing entry until selectionChanged resets
  // it.
  if (!openUndoEntry(&m_textUndoID, kUndoTyping)) return;
  ChangeSelectionObject(notificationWindow(), kTextKeyPath, QString(), QVariant(m_textField->toPlainText()));
}

// ---- The favourite-colour pull-downs ---------------------------------------------------------

Kolor DRPropTextVC::kolorForPopup(QToolButton* popup) {
  // Any button other than the text-colour one counts as the background button.
  return popup == m_textColorButton ? m_textKolor : m_backKolor;
}

Kolor DRPropTextVC::defaultKolorForPopup(QToolButton* popup) {
  // The text default is black, and the background default is the nil colour.
  return popup == m_textColorButton ? g_blackKolor : g_nilKolor;
}

void DRPropTextVC::changeKolor(Kolor kolor, QToolButton* popup) {
  const bool text = popup == m_textColorButton;
  // Each pick opens a fresh entry, and the cached colours are not updated here.
  if (!openUndoEntry(text ? kUndoTextColor : kUndoTextBackground)) return;
  ChangeSelectionColor(notificationWindow(), text ? g_textKolorKeyPath : g_textBackKolorKeyPath, QString(),
                       text ? kSwatchTextColor : kSwatchTextBackground, kolor);
}
