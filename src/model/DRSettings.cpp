/*
 * Loads, holds and saves the drawing tools' settings through QSettings. sharedInstance builds the
 * single instance once, together with a second built-in copy that is never loaded. It reads the
 * store into the first and hooks saveSettings to the application's aboutToQuit. Typed readers in
 * the anonymous namespace turn each stored key into a value, with a fallback for an absent or
 * unreadable entry, and saveSettings writes the same keys back. Arrow, text font and pixel
 * selector changes go out as signals, while most other setters change their field silently.
 */
#include "model/DRSettings.h"

#include <QCoreApplication>
#include <QSettings>

#include "model/DRKeyTable.h"
#include "model/StyleRecordText.h"
#include "platform/NotificationCenter.h"
#include "support/CSKernel.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/ThreadStorage.h"

namespace {

// Keys in the application's QSettings store; loadSettings and saveSettings both use these
// constants, so each value is read back under the key it was written to.
const QString kLineKey = QStringLiteral("twdraw.line");
const QString kFillKolorKey = QStringLiteral("twdraw.fillKolor");
const QString kSwapKolorKey = QStringLiteral("twdraw.swapColor");
const QString kDrawFromCenterKey = QStringLiteral("twdraw.drawFromCenter");
const QString kConstrainedKey = QStringLiteral("twdraw.constrained");
const QString kArrowKey = QStringLiteral("twdraw.arrow");
const QString kTextKey = QStringLiteral("twdraw.text");
const QString kVertexCountKey = QStringLiteral("twdraw.vertexCount");
const QString kCornerRadiusKey = QStringLiteral("twdraw.cornerRadius");
const QString kToleranceKey = QStringLiteral("twdraw.tolerance");
const QString kPolygonCurvesKey = QStringLiteral("twdraw.polygonCurves");
const QString kCheckerboardKey = QStringLiteral("twdraw.checkerboard");
const QString kBlurKey = QStringLiteral("twdraw.blur");
const QString kBrushKey = QStringLiteral("twdraw.brush");
const QString kBrushSizeKey = QStringLiteral("twdraw.brushSize");
const QString kPaintToleranceKey = QStringLiteral("twdraw.paintTolerance");
const QString kPixelSelectionKey = QStringLiteral("twdraw.pixelSelection");
const QString kPencilKey = QStringLiteral("twdraw.pencil");
const QString kInteriorOpaqueKey = QStringLiteral("twdraw.interiorOpaque");
const QString kShrinkSelectionKey = QStringLiteral("twdraw.shrinkSelection");
const QString kShowPaintGridKey = QStringLiteral("twdraw.showPaintGrid");
const QString kBlendKey = QStringLiteral("twdraw.blend");
const QString kSmudgeKey = QStringLiteral("twdraw.smudge");

// A style stored as the text of its record; nullopt when the value holds
// none that reads.
template <typename Style>
std::optional<Style> ReadRecord(const QSettings& settings, const QString& key, int32_t recordKey) {
  // An absent key or a value of any other type gives nullopt rather than a converted string.
  const QVariant value = settings.value(key);
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return StyleFromRecordText<Style>(value.toString(), recordKey);
}

// A stored integer, or the fallback when the key is absent or holds no number.
template <typename Int>
Int IntegerSetting(const QSettings& settings, const QString& key, Int fallback) {
  bool ok = false;
  // toLongLong leaves ok false for an absent key or text that is not a number; a good value is
  // then narrowed to Int by a plain cast.
  const qlonglong value = settings.value(key).toLongLong(&ok);
  return ok ? Int(value) : fallback;
}

double FloatSetting(const QSettings& settings, const QString& key, double fallback) {
  bool ok = false;
  // Read as a float because saveSettings writes these values as floats, so a saved value comes
  // back as that float widened to double.
  const float value = settings.value(key).toFloat(&ok);
  return ok ? double(value) : fallback;
}

bool BoolSetting(const QSettings& settings, const QString& key, bool fallback) {
  const QVariant value = settings.value(key);
  // An absent key gives an invalid QVariant and so the fallback; a present value goes through
  // QVariant's own bool conversion.
  return value.isValid() ? value.toBool() : fallback;
}

Kolor KolorSetting(const QSettings& settings, const QString& key, Kolor fallback) {
  const QVariant value = settings.value(key);
  // Only a string is parsed as a colour; any other stored type keeps the fallback.
  return value.typeId() == QMetaType::QString ? KolorFromString(value.toString()) : fallback;
}

// The settings as built in, made beside the shared instance.
const DRSettings* g_builtIn = nullptr;

}  // namespace

DRSettings& DRSettings::sharedInstance() {
  // A function-local static, so the lambda runs once, on the first call, and C++ makes that first
  // initialization thread-safe. g_builtIn is made here, before anything else, so forNewElements,
  // which calls sharedInstance before dereferencing it, always finds it set.
  static DRSettings* shared = [] {
    g_builtIn = new DRSettings;
    auto* settings = new DRSettings;
    settings->loadSettings(QSettings());
    // With no application object at the first call, no save is hooked and changes made in this run
    // are not written at quit.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QObject::connect(app, &QCoreApplication::aboutToQuit, settings, [settings] {
        QSettings store;
        settings->saveSettings(store);
      });
    }
    return settings;
  }();
  return *shared;
}

const DRSettings& DRSettings::forNewElements() {
  DRSettings& shared = sharedInstance();
  // The built-in copy is never loaded and is only handed out as const, so it keeps the member
  // defaults and the constructor's state.
  return IsMainThread() ? shared : *g_builtIn;
}

DRSettings::DRSettings() {
  // Installed in the constructor so that both the shared and the built-in instance carry the hook.
  watchTextFont();
}

void DRSettings::watchTextFont() {
  // The hook captures this, so it emits this object's own signal; setTextInfo installs it again
  // after every assignment.
  m_textInfo.setFontChangedHook([this] { emit textInfoFontChanged(); });
}

void DRSettings::loadSettings(const QSettings& settings) {
  // Only the width and colour of the line style carry over from one run to
  // the next.
  m_lineInfo = ReadRecord<DRLineInfo>(settings, kLineKey, kXmlLineinfo).value_or(DRLineInfo());
  m_lineInfo.enforceStandardAdvancedOptions();
  m_fillKolor = KolorSetting(settings, kFillKolorKey, g_nilKolor);
  m_swapKolor = KolorSetting(settings, kSwapKolorKey, g_blackKolor);
  m_drawFromCenter = BoolSetting(settings, kDrawFromCenterKey, false);
  m_constrain = BoolSetting(settings, kConstrainedKey, false);
  // Goes through setArrow and so emits arrowChanged. When sharedInstance loads, nothing can be
  // connected to the new object yet.
  setArrow(ReadRecord<DRArrow>(settings, kArrowKey, kXmlArrow));
  setTextInfo(ReadRecord<DRTextInfo>(settings, kTextKey, kXmlTextinfo).value_or(DRTextInfo()));

  // Read signed: a negative count stored by hand is no count, like a stored 0.
  const int64_t vertexCount = IntegerSetting<int64_t>(settings, kVertexCountKey, 0);
  // A stored 0, a negative number such as -3, or an absent key all give
  // kDefaultRegularPolyVertexCount; a stored 5 gives 5.
  m_regularPolyVertexCount = vertexCount < 1 ? kDefaultRegularPolyVertexCount : uint64_t(vertexCount);
  m_cornerRadius = IntegerSetting<MeasureUnit>(settings, kCornerRadiusKey, 0);
  // An absent key also yields 0 here, so a radius of 0 cannot survive from one run to the next.
  if (m_cornerRadius == 0) m_cornerRadius = kDefaultCornerRadius;
  const MeasureUnit tolerance = IntegerSetting<MeasureUnit>(settings, kToleranceKey, 0);
  // Set through the atomic setter, because elements drawn on other threads read the tolerance.
  setPolygonTolerance(tolerance == 0 ? kDefaultPolygonTolerance : tolerance);
  m_curvedPolygon = BoolSetting(settings, kPolygonCurvesKey, false);

  m_checkerboardExponent = FloatSetting(settings, kCheckerboardKey, 2.0);
  m_blurStrength = FloatSetting(settings, kBlurKey, 1.0);
  m_brush = IntegerSetting<int32_t>(settings, kBrushKey, 0);
  m_brushSizeExponent = IntegerSetting<uint64_t>(settings, kBrushSizeKey, 2);
  m_paintTolerance = IntegerSetting<uint64_t>(settings, kPaintToleranceKey, 0);
  // setPixelSelector emits pixelSelectorChanged only when the loaded value differs from the
  // current one.
  setPixelSelector(IntegerSetting<int32_t>(settings, kPixelSelectionKey, 0));
  m_pencilOption = IntegerSetting<int32_t>(settings, kPencilKey, 0);
  m_interiorOpaque = BoolSetting(settings, kInteriorOpaqueKey, false);
  m_shrinkSelection = DefaultYesBoolForKey(settings, kShrinkSelectionKey);
  m_showPaintGrid = BoolSetting(settings, kShowPaintGridKey, false);
  m_blendPixels = DefaultYesBoolForKey(settings, kBlendKey);
  m_smudgeBlur = BoolSetting(settings, kSmudgeKey, false);
}

void DRSettings::saveSettings(QSettings& settings) const {
  settings.setValue(kLineKey, StyleRecordText(m_lineInfo));
  settings.setValue(kFillKolorKey, NewKolorString(m_fillKolor));
  settings.setValue(kSwapKolorKey, NewKolorString(m_swapKolor));
  settings.setValue(kDrawFromCenterKey, m_drawFromCenter);
  settings.setValue(kConstrainedKey, m_constrain);
  // Removing the key makes the next load's ReadRecord give nullopt, so having no arrow survives
  // the round trip.
  if (m_arrow)
    settings.setValue(kArrowKey, StyleRecordText(*m_arrow, QStringLiteral("arrow")));
  else
    settings.remove(kArrowKey);
  settings.setValue(kTextKey, StyleRecordText(m_textInfo));
  settings.setValue(kVertexCountKey, qulonglong(m_regularPolyVertexCount));
  settings.setValue(kCornerRadiusKey, qlonglong(m_cornerRadius));
  // Read through the atomic getter, like every other access to the tolerance.
  settings.setValue(kToleranceKey, qlonglong(polygonTolerance()));
  settings.setValue(kPolygonCurvesKey, m_curvedPolygon);
  // The doubles are narrowed to float here, which is what FloatSetting reads back.
  settings.setValue(kCheckerboardKey, float(m_checkerboardExponent));
  settings.setValue(kBlurKey, float(m_blurStrength));
  settings.setValue(kBrushKey, m_brush);
  settings.setValue(kBrushSizeKey, qulonglong(m_brushSizeExponent));
  settings.setValue(kPaintToleranceKey, qulonglong(m_paintTolerance));
  settings.setValue(kPixelSelectionKey, m_pixelSelector);
  settings.setValue(kPencilKey, m_pencilOption);
  settings.setValue(kInteriorOpaqueKey, m_interiorOpaque);
  settings.setValue(kShrinkSelectionKey, m_shrinkSelection);
  settings.setValue(kShowPaintGridKey, m_showPaintGrid);
  settings.setValue(kBlendKey, m_blendPixels);
  settings.setValue(kSmudgeKey, m_smudgeBlur);
}

void DRSettings::setTextInfo(const DRTextInfo& textInfo) {
  // Compared before the assignment, since afterwards the old font is gone. A new style with only a
  // different colour emits nothing.
  const bool fontChanged = !(textInfo.font() == m_textInfo.font());
  m_textInfo = textInfo;  // assignment keeps this object's font hook
  // Reinstalled so the hook emits this object's signal, whatever the assignment carried.
  watchTextFont();
  if (fontChanged) emit textInfoFontChanged();
}

void DRSettings::setArrow(const std::optional<DRArrow>& arrow) {
  m_arrow = arrow;
  // Emitted even when the new arrow equals the old one.
  emit arrowChanged();
}

void DRSettings::ensureArrow() {
  if (m_arrow) return;
  // standardArrow may give none, which is checked. In that case m_arrow stays empty. A new arrow
  // starts with both heads off, so it draws nothing until a head is turned on.
  m_arrow = DRArrow::standardArrow(kArrowTypeOpen);
  if (m_arrow) {
    m_arrow->setOnStart(0);
    m_arrow->setOnEnd(0);
  }
}

void DRSettings::setArrowOnStart(bool on) {
  // For example, with the start head on and the end head off, turning the start off removes the
  // whole arrow. Turning it on with no arrow makes an open arrow and then sets its start to 1.
  if (!on && !arrowOnEnd()) {
    setArrow(std::nullopt);
    return;
  }
  ensureArrow();
  m_arrow->setOnStart(on ? 1 : 0);
  emit arrowChanged();
}

void DRSettings::setArrowOnEnd(bool on) {
  if (!on && !arrowOnStart()) {
    setArrow(std::nullopt);
    return;
  }
  ensureArrow();
  m_arrow->setOnEnd(on ? 1 : 0);
  emit arrowChanged();
}

void DRSettings::setFillArrow(bool fill) {
  ensureArrow();
  // Heads count as on only at the value 1, the same test used by arrowOnStart and arrowOnEnd.
  if (m_arrow->onStart() != 1 && m_arrow->onEnd() != 1) m_arrow->setOnEnd(1);
  m_arrow->setFill(fill ? 1 : 0);
  m_arrow->setCanonicalForm();
  emit arrowChanged();
}

bool DRSettings::arrowOnStart() const {
  return m_arrow && m_arrow->onStart() == 1;
}
bool DRSettings::arrowOnEnd() const {
  return m_arrow && m_arrow->onEnd() == 1;
}
bool DRSettings::fillArrow() const {
  return m_arrow && m_arrow->fill() == 1;
}

void DRSettings::setCopiedStyle(const DRCopiedStyle& style) {
  m_copiedStyle = style;
  // Nothing in this file clears the flag once it is set.
  m_haveCopiedStyle = true;
  m_fillKolor = style.fillKolor;
  m_lineInfo = style.lineInfo;
  // Only fill, line style and arrow become current; the gradient and shadow stay in m_copiedStyle.
  // Of the three, only the arrow emits a signal, arrowChanged through setArrow, and the
  // notification is posted with no object.
  setArrow(style.arrow);
  NotificationCenter::defaultCenter().post(QStringLiteral("twdraw.infoBar"), nullptr);
}

void DRSettings::setPixelSelector(int32_t selector) {
  // Equal values return early, so setting the same selector twice emits once at most.
  if (selector == m_pixelSelector) return;
  m_pixelSelector = selector;
  emit pixelSelectorChanged();
}
