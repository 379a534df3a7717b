// SVG transform lists: any bytes read as a level's transforms and applied
// to each kind of shape the reader makes; the composed map stays finite and
// every rotation stays within a turn.
#include <cmath>
#include <cstdlib>

#include "ModelFuzzSetup.h"
#include "interchange/SvgGeometry.h"
#include "interchange/SvgStyle.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementLine.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementText.h"

namespace {

// Parses the text as the transforms of one level, aborts unless all six matrix entries are finite,
// then hands the element to the state: polygons are finished from three points, and other shapes
// get a filled frame whose rotation must lie in [0, kSvgFullTurn).
void ApplyTo(const QString& text, std::unique_ptr<DRElement> element) {
  SvgImportState state;
  DRSvgProps& props = state.top();
  props.viewBox = CSRect{0, 0, 200 * kSvgMeasurePerPixel, 100 * kSvgMeasurePerPixel};
  SvgParseTransforms(state, props, text);
  const QTransform& m = props.matrix;
  for (const qreal value : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()}) {
    if (!std::isfinite(value)) std::abort();
  }
  if (auto* line = dynamic_cast<DRElementLine*>(element.get())) {
    line->setStartPoint(CSPoint{9525, 9525});
    line->setEndPoint(CSPoint{95250, 47625});
  }
  // The kind is read here because the move on the next line leaves element empty.
  const bool isPolygon = dynamic_cast<DRElementPolygon*>(element.get()) != nullptr;
  state.currentElement = std::move(element);
  // Polygons return after being finished, so their rotation is never checked.
  if (isPolygon) {
    SvgReadPoints(state, u"0,0 10,5 3,8");
    SvgFinishPolygon(state, props);
    return;
  }
  state.x = 95250;
  state.y = 95250;
  state.width = 190500;
  state.height = 95250;
  SvgSetFilledFrameAndProps(state, props, false);
  // The rotation is checked only when the state still holds an element after the frame is set.
  if (state.currentElement) {
    const int64_t rotation = state.currentElement->rotation();
    if (rotation < 0 || rotation >= kSvgFullTurn) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  SetUpModelFuzzing(argc, argv);
  return 0;
}

// The same text is applied to six fresh elements, one of each shape kind; the text element is
// given one character first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  ApplyTo(text, std::make_unique<DRElementRectangle>());
  ApplyTo(text, std::make_unique<DRElementRoundRect>());
  ApplyTo(text, std::make_unique<DRElementEllipse>());
  ApplyTo(text, std::make_unique<DRElementLine>());
  ApplyTo(text, std::make_unique<DRElementPolygon>());
  auto textElement = std::make_unique<DRElementText>();
  textElement->setText(QStringLiteral("A"));
  ApplyTo(text, std::move(textElement));
  return 0;
}
