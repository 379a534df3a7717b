#include "model/DRElementText.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "model/DRElementHostingView.h"
#include "model/DRKeyTable.h"
#include "model/DRModelServices.h"
#include "model/DRSettings.h"
#include "model/DRShadowContext.h"
#include "model/ModelSupport.h"
#include "model/TextLayout.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/ThreadStorage.h"

DRElementText::DRElementText() : DRElement(kElementText), m_textInfo(DRSettings::forNewElements().textInfo()) {
  RegisterKolor(m_textInfo.backKolor(), true);
  RegisterKolor(m_textInfo.textKolor(), false);
  setConstrainedNoResize(false);
  // The hook stays with m_textInfo when another style is assigned to it.
  m_textInfo.setFontChangedHook([this] { setHeight(); });
}

DRElementText::~DRElementText() {
  m_textInfo.setFontChangedHook(nullptr);
}

void DRElementText::copyFrom(const DRElement& other) {
  DRElement::copyFrom(other);
  const auto& text = static_cast<const DRElementText&>(other);
  // The source's text, style, measures and frame as they stand, fitted
  // already (a box read from a file may be narrower than the editor lets a
  // box become): nothing is laid out again.
  m_measured = text.m_measured;
  m_textInfo = text.m_textInfo;
  m_text = text.m_text;
  DRElement::setFrame(text.frame());
  m_ignoreText = text.m_ignoreText;
}

void DRElementText::setText(const QString& text) {
  m_text = text;
  setHeight();
}

void DRElementText::setText(const QString& text, double width, const QSizeF& size, TextBoxWrap wrap) {
  m_text = text;
  const QString string = m_text.isNull() ? QStringLiteral("") : m_text;
  if (width == double(frame().width) / double(kMeasurePerPoint)) {
#ifndef QT_NO_DEBUG
    TextBoxWrap measuredWrap = TextBoxWrap::kUnknown;
    const QSizeF measured = TextBoxSize(m_textInfo.expressWithText(string, false), width, &measuredWrap);
    Q_ASSERT(measured.width() == size.width() && measured.height() == size.height() && measuredWrap == wrap);
#endif
    // As measuredSize keeps a size it measured.
    m_measured = Measured{string, m_textInfo, width, size, wrap, std::nullopt, 0, {}};
    if (wrap == TextBoxWrap::kNone) m_measured->unlimited = size;
  }
  setHeight();
}

void DRElementText::setTextInfo(const DRTextInfo& textInfo) {
  m_textInfo = textInfo;
  setHeight();
}

DRElementText::Measured& DRElementText::measured() const {
  // Compared without a copy of the text, which would count a reference on
  // its shared characters each time the box is drawn or culled.
  const QStringView text = m_text.isNull() ? QStringView(u"") : QStringView(m_text);
  if (!m_measured || m_measured->text != text || !(m_measured->textInfo == m_textInfo)) {
    const QString kept = m_text.isNull() ? QStringLiteral("") : m_text;
    m_measured = Measured{kept, m_textInfo, 0, std::nullopt, TextBoxWrap::kUnknown, std::nullopt, 0, {}};
  }
  return *m_measured;
}

std::shared_ptr<const TextBoxLayout> DRElementText::drawnLayout(double width) const {
  Measured& measures = measured();
  if (measures.drawnWidth == width) {
    if (std::shared_ptr<const TextBoxLayout> kept = measures.drawn.lock()) {
      TouchTextBoxLayout(kept);
      return kept;
    }
  }
  std::shared_ptr<const TextBoxLayout> made = KeptTextBoxLayout(m_textInfo.expressWithText(m_text, false), width);
  // Off the main thread the layout serves this paint alone: the fonts it
  // holds end with the thread (a main thread's layout serves any thread).
  if (IsMainThread()) {
    measures.drawn = made;
    measures.drawnWidth = width;
  }
  return made;
}

QSizeF DRElementText::measuredSize(double width, TextBoxWrap* wrap) const {
  measured();
  const QString& text = m_measured->text;
  if (!std::isfinite(width)) {
    if (!m_measured->unlimited) m_measured->unlimited = TextBoxSize(m_textInfo.expressWithText(text, false), width);
    if (wrap) *wrap = TextBoxWrap::kNone;
    return *m_measured->unlimited;
  }
  if (m_measured->width != width) {
    m_measured->boxed.reset();
    m_measured->width = width;
  }
  if (!m_measured->boxed) {
    m_measured->boxed = TextBoxSize(m_textInfo.expressWithText(text, false), width, &m_measured->wrap);
    if (m_measured->wrap == TextBoxWrap::kNone && !m_measured->unlimited) m_measured->unlimited = m_measured->boxed;
  }
  if (wrap) *wrap = m_measured->wrap;
  return *m_measured->boxed;
}

void DRElementText::setHeight() {
  if (m_text.isNull()) return;
  CSRect f = frame();
  const double width = double(f.width) / double(kMeasurePerPoint);
  const QSizeF size = measuredSize(width);
  // No test of the text's width: lines break at the frame's width, and a
  // character wider than that overflows its line, which the height counts
  // all the same; the frame keeps its width either way.
  if (size.height() > 0) {
    f.height = MeasureFromDouble(size.height() * double(kMeasurePerPoint));
    DRElement::setFrame(f);
  }
  // The canvas is the main thread's: a text made elsewhere (read from a
  // copy to be drawn on a pool thread) is selected on none.
  if (!IsMainThread()) return;
  if (DRElementHostingView* canvas = ModelServices().mainCanvas()) {
    if (canvas->isElementSelected(this)) canvas->updatePropertiesDelay(true);
  }
}

void DRElementText::setFrame(const CSRect& frame) {
  const CSRect current = this->frame();
  CSRect f{frame.x, frame.y, current.width, current.height};
  if (frame.width == current.width) {
    DRElement::setFrame(f);
    return;
  }
  f.width = std::max(frame.width, kMinTextWidth);
  f.height = frame.height;
  DRElement::setFrame(f);
  if (!m_text.isNull()) setHeight();
}

void DRElementText::setKnownFrame(const CSRect& frame) {
  DRElement::setFrame(frame);
  ModelServices().postPositionChange();
}

bool DRElementText::isGrabDotActive(int32_t dot) const {
  return rotation() == 0 && (dot == 3 || dot == 7);
}

void DRElementText::prepareToDrawConcurrently(std::vector<std::shared_ptr<const void>>* kept) const {
  // As culling measures it and drawInRect() draws it at its frame.
  (void)bounds(false);
  kept->push_back(drawnLayout(ConvertMeasureRect(frame()).width()));
}

void DRElementText::drawInRect(const QRectF& rect, DRElementHostingView* view) {
  const Kolor background = m_textInfo.backKolor();
  const bool outline = isUnderConstruction() || isResizing();
  QRectF r = rect;
  setupDrawing(&r);
  if (IsValidKolor(background)) {
    QPainterPath box;
    box.addRect(r);
    FillPathInContext(box, ColorFromKolor(background));
  }
  if (outline && !isReflecting()) {
    // An empty box stays visible while it is drawn or resized.
    QPainterPath frame;
    frame.addRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    QPen pen(GrayColor(3), 1.0);
    pen.setCosmetic(false);
    StrokePathInContext(frame, pen);
  }
  // One point taller, as the editor lays the text out too.
  r.setHeight(r.height() + 1);
  // Hit tests draw the text in black, laid out for the test alone.
  if (isHitTesting())
    DrawTextBox(nullptr, m_textInfo.expressWithText(m_text, true), r);
  else
    DrawTextBox(nullptr, *drawnLayout(r.width()), r);
  finishDrawing(r, view);
}

bool DRElementText::isPointInElement(const QPointF& point, DRElementHostingView* view, bool forClick) {
  if (!forClick) return DRElement::isPointInElement(point, view, false);
  if (rotation() != 0) return rotatedFrameBezier().contains(point);
  const QRectF f = ConvertMeasureRect(frame());
  return point.x() >= f.left() && point.x() <= f.right() && point.y() >= f.top() && point.y() <= f.bottom();
}

CSRect DRElementText::bounds(bool forPrinting) const {
  const QRectF f = ConvertMeasureRect(frame());
  TextBoxWrap wrap = TextBoxWrap::kUnknown;
  const QSizeF boxed = measuredSize(f.width(), &wrap);
  QSizeF size(std::min(boxed.width(), f.width()), boxed.height());
  // One line that does not wrap keeps its whole width; lines that wrap into
  // a taller box are not that (and need no layout on unwrapped lines).
  if (wrap != TextBoxWrap::kLower) {
    const QSizeF unlimited = measuredSize(std::numeric_limits<double>::infinity());
    if (unlimited.height() == size.height() && size.width() < unlimited.width()) size.setWidth(unlimited.width());
  }
  const CSRect text = ConvertViewRect(QRectF(f.topLeft(), size));
  return UnionCSRect(DRElement::bounds(forPrinting), text);
}

// ---- The record ----------------------------------------------------------------------------

void DRElementText::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  const int32_t key = decoder.key();
  if (key == kXmlString && decoder.endTag()) {
    m_text = decoder.value().isNull() ? QStringLiteral("") : decoder.value();
    return;
  }
  if (key == kXmlIgnore && decoder.endTag()) {
    m_ignoreText = decoder.longValue() != 0;
    return;
  }
  if (key == kXmlTextinfo) {
    // The height is fitted once, when the whole record has been read.
    if (std::optional<DRTextInfo> info = DRTextInfo::initWithXml(decoder)) m_textInfo = std::move(*info);
    return;
  }
  DRElement::handleXmlNode(decoder, drawing);
}

void DRElementText::didReadRecord() {
  // Whatever the order of the frame, the text and the style in the record,
  // and also without a readable style, the height fits the text, so that
  // the record the box writes reads back the same.
  setHeight();
}

void DRElementText::noteArchiveUses() const {
  m_textInfo.noteArchiveUses();
}

void DRElementText::addAdditionalNodes(CSXmlEncoder& encoder) const {
  encoder.addTag(QStringLiteral("string"), m_text);
  if (m_ignoreText) encoder.addTagWithNumber(QStringLiteral("ignore"), 1);
  m_textInfo.archiveToXml(encoder);
}
