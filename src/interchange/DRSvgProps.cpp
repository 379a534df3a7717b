#include "interchange/DRSvgProps.h"

#include "support/Fonts.h"

DRSvgProps::DRSvgProps() {
  textInfo.setFont(UserFont(kDefaultFontSize));
  lineInfo.setKolorWithoutRegistering(g_nilKolor);
  lineInfo.setWidth(kMeasurePerPoint);
  // SVG's initial miter limit, read as any limit is read: a length of 4.
  lineInfo.setMiterLimit(4 * 9525);  // a pixel is 9,525 measure units
}

std::unique_ptr<DRSvgProps> DRSvgProps::copy() const {
  auto result = std::make_unique<DRSvgProps>(*this);
  result->subelements.reset();
  result->parentCollection = nullptr;
  result->inheritedOpacity = compositeOpacity();
  result->opacity = 1;
  return result;
}
