#pragma once
// A text box: a string drawn in one style (DRTextInfo), wrapping at the
// frame's width. Its width is set by the user (at least kMinTextWidth); its
// height follows the text and is recomputed whenever the text, the style or
// the style's font changes. A click anywhere in the box hits it.

#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "model/DRElement.h"
#include "model/DRTextInfo.h"
#include "model/TextLayout.h"

// The narrowest a text box gets: 20 points.
constexpr MeasureUnit kMinTextWidth = 254000;

class DRElementText : public DRElement {
  Q_GADGET
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(DRTextInfo textInfo READ textInfo WRITE setTextInfo)
  Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
  Q_PROPERTY(bool brandNew READ brandNew WRITE setBrandNew)
  Q_PROPERTY(bool ignoreText READ ignoreText WRITE setIgnoreText)

 public:
  // With the tool settings' text style, whose background is registered as a
  // recent fill colour and text colour as the alternate colour.
  DRElementText();
  ~DRElementText() override;
  const QMetaObject* gadgetMetaObject() const override { return &staticMetaObject; }

  // Null for a new box.
  const QString& text() const { return m_text; }
  // Stores the text and fits the height to it.
  void setText(const QString& text);
  // The same with the text's size in a box `width` points wide as
  // TextBoxSize measures it (and its `wrap`), from a layout already made:
  // the text is not laid out again when `width` is the frame's width.
  void setText(const QString& text, double width, const QSizeF& size, TextBoxWrap wrap);

  const DRTextInfo& textInfo() const { return m_textInfo; }
  // The style itself, for edits in place; a font change fits the height.
  DRTextInfo& textInfoForEditing() { return m_textInfo; }
  // Stores a copy and fits the height to it.
  void setTextInfo(const DRTextInfo& textInfo);

  bool autoSize() const { return m_autoSize; }
  void setAutoSize(bool autoSize) { m_autoSize = autoSize; }
  bool brandNew() const { return m_brandNew; }
  void setBrandNew(bool brandNew) { m_brandNew = brandNew; }
  bool ignoreText() const { return m_ignoreText; }
  void setIgnoreText(bool ignore) { m_ignoreText = ignore; }

  // Fits the frame's height to the text at the frame's width, and has the
  // main window's canvas refresh its inspector when the box is selected.
  void setHeight();
  // The origin is always taken; a new width (at least kMinTextWidth) fits
  // the height to the text, or takes the given height without text; the
  // same width leaves the height alone.
  void setFrame(const CSRect& frame) override;
  // Stores the frame as given and tells the position panes.
  void setKnownFrame(const CSRect& frame);

  bool isConstrained() const override { return false; }
  void setConstrained(bool constrained) override { (void)constrained; }
  // Only the side dots, and only while the box is not rotated.
  bool isGrabDotActive(int32_t dot) const override;

  void drawInRect(const QRectF& rect, DRElementHostingView* view) override;
  // Once prepared: its sizes measured and its layout made beforehand, only
  // the drawing of the laid-out text is done one thread at a time.
  bool drawsConcurrently() const override { return drawsPlainly(); }
  void prepareToDrawConcurrently(std::vector<std::shared_ptr<const void>>* kept) const override;
  // Its sizes at its frame's width, which the sketch reads.
  void prepareToSketchConcurrently() const override { (void)bounds(false); }
  // A click anywhere in the box hits; other tests look at the drawn pixels.
  bool isPointInElement(const QPointF& point, DRElementHostingView* view, bool forClick) override;
  // Includes a line that runs past the box.
  CSRect bounds(bool forPrinting) const override;

  // The size of the text in the style laid out in a box `width` points wide
  // (TextBoxSize; no limit for an infinite width). A text box is measured
  // when it is read, when the drawing's extent is taken, when the canvas's
  // grid files it and when it is culled: the sizes are kept with the text
  // and the style they were measured for, and measured again when either
  // differs (a new width only measures the boxed size again). `wrap`, for
  // a finite width, tells how the boxed size compares with the unlimited
  // one; a boxed size that does not wrap is taken as the unlimited one too.
  QSizeF measuredSize(double width, TextBoxWrap* wrap = nullptr) const;

 protected:
  std::unique_ptr<DRElement> newInstance() const override { return std::make_unique<DRElementText>(); }
  void copyFrom(const DRElement& other) override;
  void handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) override;
  void didReadRecord() override;
  void addAdditionalNodes(CSXmlEncoder& encoder) const override;
  void noteArchiveUses() const override;

 private:
  // The text in the style laid out in a box `width` points wide for
  // drawing, kept with the measured sizes (dropped with them when the text
  // or the style differs) while the kept layouts hold it.
  std::shared_ptr<const TextBoxLayout> drawnLayout(double width) const;
  // The measures of the text and style as they are now.
  struct Measured;
  Measured& measured() const;

  struct Measured {
    QString text;
    DRTextInfo textInfo;
    double width = 0;
    std::optional<QSizeF> boxed;               // at `width`
    TextBoxWrap wrap = TextBoxWrap::kUnknown;  // of `boxed`
    std::optional<QSizeF> unlimited;           // on lines that do not wrap
    double drawnWidth = 0;
    std::weak_ptr<const TextBoxLayout> drawn;  // at `drawnWidth`
  };

  QString m_text;
  DRTextInfo m_textInfo;
  mutable std::optional<Measured> m_measured;
  bool m_brandNew = false;
  bool m_autoSize = false;
  bool m_ignoreText = false;
};
