/*
 * Tests how SVG import turns style attributes and CSS properties into element properties. Most
 * tests pass a style string or one attribute through SvgHandleCommonAttribute or
 * SvgHandleStyleProperty into the state's top property level, state.top(). FinishedRectangle then
 * sets the state's position and size and calls SvgSetFilledFrameAndProps, which applies those
 * properties to a rectangle; the test checks its colors, line info and frame. Other tests cover
 * the key name table, the default property set, copying a property level, dash patterns, text
 * settings and which elements are dropped. Each case builds its own SvgImportState, so no settings
 * carry over between cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "interchange/Css.h"
#include "interchange/SvgGeometry.h"
#include "interchange/SvgKeys.h"
#include "interchange/SvgStyle.h"
#include "model/DRElementRectangle.h"
#include "testkit/QStringPrinter.h"

namespace {

constexpr MeasureUnit Px(double pixels) {
  // The product is taken in double, so a fraction of a pixel scales before it reaches MeasureUnit.
  // The tests below show one pixel as 9525 units and one point as 12700.
  return MeasureUnit(pixels * double(kSvgMeasurePerPixel));
}
constexpr Kolor kRed = 0x640000FF;
constexpr Kolor kBlue = 0x64FF0000;

// A rectangle finished with the state's top level over (0, 0, 40, 20) px.
const DRElementRectangle* FinishedRectangle(SvgImportState& state) {
  state.currentElement = std::make_unique<DRElementRectangle>();
  state.x = 0;
  state.y = 0;
  state.width = Px(40);
  state.height = Px(20);
  // Fails for a shape of zero width or height, which the last test shows being dropped.
  if (!SvgSetFilledFrameAndProps(state, state.top(), false)) return nullptr;
  // The cast yields null if the finished element is not a rectangle, so a caller's ASSERT_NE
  // catches that case and a failed finish alike.
  return dynamic_cast<const DRElementRectangle*>(state.currentElement.get());
}

void Style(SvgImportState& state, const char* style) {
  // The whole string goes in as the style attribute, and its declarations are applied to
  // state.top() in their order. Later declarations override earlier ones.
  SvgHandleCommonAttribute(state, state.top(), kSvgStyle, QString::fromLatin1(style));
}

}  // namespace

TEST(SvgStyle, KeyTableNames) {
  EXPECT_EQ(SvgKeyForName(u"circle"), kSvgCircle);
  EXPECT_EQ(SvgKeyForName(u"xlink:href"), kSvgXlinkHref);
  EXPECT_EQ(SvgKeyForName(u"translate"), kSvgTranslate);
  // Lookup is exact and case-sensitive; 0 stands for no key.
  EXPECT_EQ(SvgKeyForName(u"Circle"), 0);
  // A longer name that starts with a known key does not match it.
  EXPECT_EQ(SvgKeyForName(u"translateX"), 0);
  // Keys run from 1 to kSvgKeyCount, and every name maps back to its own key.
  for (int key = 1; key <= kSvgKeyCount; ++key) EXPECT_EQ(SvgKeyForName(SvgKeyName(key)), key) << key;
  EXPECT_EQ(SvgKeyName(0), QString());
  // Out-of-range keys, on either side, give a null QString.
  EXPECT_EQ(SvgKeyName(kSvgKeyCount + 1), QString());
}

TEST(SvgStyle, NewPropertySetDefaults) {
  const DRSvgProps props;
  EXPECT_DOUBLE_EQ(props.textInfo.fontValue().pointSizeF(), 12);  // 16 pixels
  EXPECT_EQ(props.textAnchor, kSvgAnchorStart);
  // With no stroke colour, nothing is drawn even though the width defaults to one point (12700
  // units).
  EXPECT_EQ(props.lineInfo.kolor(), g_nilKolor);
  EXPECT_EQ(props.lineInfo.width(), kMeasurePerPoint);
  EXPECT_EQ(props.lineInfo.miterLimit(), Px(4));
  EXPECT_EQ(props.currentKolor, 0x64000000u);
  EXPECT_EQ(props.fillKolor, 0x64000000u);
  // -1 marks the opacity as not given, which is different from an explicit 0.
  EXPECT_EQ(props.fillOpacity, -1);
  EXPECT_EQ(props.strokeOpacity, -1);
  EXPECT_TRUE(props.matrix.isIdentity());
}

TEST(SvgStyle, CopiesKeepTheTransformsButNotTheCollections) {
  SvgImportState state;
  // The two transforms combine into one matrix that is not the identity.
  SvgParseTransforms(state, state.top(), u"scale(2) rotate(3)");
  state.top().subelements = std::make_shared<DRElementList>();
  state.top().parentCollection = &state.elements;
  const auto copy = state.top().copy();
  EXPECT_FALSE(copy->matrix.isIdentity());
  EXPECT_EQ(copy->matrix, state.top().matrix);
  // The copy leaves out the subelements and the parent collection, so it does not share the
  // original's element lists.
  EXPECT_FALSE(copy->subelements);
  EXPECT_EQ(copy->parentCollection, nullptr);
}

TEST(SvgStyle, NoFillWithABlueStrokeIsAnUnfilledOutline) {
  SvgImportState state;
  Style(state, "fill:none; stroke: blue");
  // fill:none clears fillSpecified, and the finished rectangle gets the nil fill.
  EXPECT_FALSE(state.top().fillSpecified);
  const DRElementRectangle* rectangle = FinishedRectangle(state);
  ASSERT_NE(rectangle, nullptr);
  EXPECT_EQ(rectangle->fillKolor(), g_nilKolor);
  ASSERT_TRUE(rectangle->lineInfo());
  EXPECT_EQ(rectangle->lineInfo()->kolor(), kBlue);
  // The stroke lies half outside the shape: the frame grows by half of it.
  EXPECT_EQ(rectangle->frame(), (CSRect{-6350, -6350, Px(40) + 12700, Px(20) + 12700}));
}

TEST(SvgStyle, FillAndStrokeOpacity) {
  struct Case {
    const char* style;
    Kolor fill;
    Kolor line;
  };
  // Opacity scales alpha into 0..100. Opacity 0 or stroke-width 0 gives nil. Negative opacity acts
  // as 0, and values above 1 act as 1. Without a fill the default black fill stays. An unresolved
  // url uses the colour listed after it, or nil. currentColor is matched in any case and takes the
  // last color given, even one set after it.
  const Case cases[] = {
      {"fill:red", kRed, g_nilKolor},
      {"fill:red;fill-opacity:0.5", MakeKolor(255, 0, 0, 50), g_nilKolor},
      {"fill:red;fill-opacity:0", g_nilKolor, g_nilKolor},
      {"fill:rgba(255,0,0,0.3)", MakeKolor(255, 0, 0, 30), g_nilKolor},
      {"fill:red;stroke:blue;opacity:25%", MakeKolor(255, 0, 0, 25), MakeKolor(0, 0, 255, 25)},
      {"stroke:blue;stroke-opacity:0", 0x64000000, g_nilKolor},
      {"stroke:blue;stroke-width:0", 0x64000000, g_nilKolor},
      {"color:red;fill:currentColor;stroke:CURRENTCOLOR", kRed, kRed},
      {"fill:url(#missing)", g_nilKolor, g_nilKolor},
      {"fill:url(#missing) blue", kBlue, g_nilKolor},
      {"fill:url(#shape)", g_nilKolor, g_nilKolor},
      {"fill:url(#shape) blue", kBlue, g_nilKolor},
      {"fill:red;stroke:blue;opacity:-5", g_nilKolor, g_nilKolor},
      {"fill:red;fill-opacity:7", kRed, g_nilKolor},
      {"stroke:blue;stroke-opacity:-0.5", 0x64000000, g_nilKolor},
      {"fill:currentColor;stroke:currentColor;color:blue", kBlue, kBlue},
      {"fill:currentColor;color:blue;fill:red;color:blue", kRed, g_nilKolor},
  };
  for (const Case& c : cases) {
    SvgImportState state;
    Style(state, c.style);
    const DRElementRectangle* rectangle = FinishedRectangle(state);
    ASSERT_NE(rectangle, nullptr) << c.style;
    EXPECT_EQ(rectangle->fillKolor(), c.fill) << c.style;
    // lineInfo() is dereferenced without a check: in every case here the finished rectangle
    // carries line info.
    EXPECT_EQ(rectangle->lineInfo()->kolor(), c.line) << c.style;
  }
}

TEST(SvgStyle, NamedFillsAndEvenOddRule) {
  SvgImportState state;
  DRGradient gradient;
  // An empty gradient is enough for url('#g') to resolve.
  state.named.insert(QStringLiteral("g"), gradient);
  state.named.insert(QStringLiteral("c"), Kolor(kBlue));
  SvgHandleCommonAttribute(state, state.top(), kSvgFill, QStringLiteral("url(#c)"));
  EXPECT_EQ(state.top().fillKolor, kBlue);
  // Single quotes inside url() are accepted. A name mapped to a gradient sets gradient, while one
  // mapped to a Kolor sets fillKolor.
  SvgHandleCommonAttribute(state, state.top(), kSvgFill, QStringLiteral("url('#g')"));
  EXPECT_TRUE(state.top().gradient.has_value());
  const DRElementRectangle* rectangle = FinishedRectangle(state);
  ASSERT_NE(rectangle, nullptr);
  EXPECT_TRUE(rectangle->gradient().has_value());
  // A plain colour clears a gradient that was set earlier.
  SvgHandleCommonAttribute(state, state.top(), kSvgFill, QStringLiteral("red"));
  EXPECT_FALSE(state.top().gradient.has_value());
  // The fill-rule value is matched in any case.
  SvgHandleCommonAttribute(state, state.top(), kSvgFillRule, QStringLiteral("EvenOdd"));
  EXPECT_TRUE(state.top().alternateFillRule);
  SvgHandleCommonAttribute(state, state.top(), kSvgFillRule, QStringLiteral("nonzero"));
  EXPECT_FALSE(state.top().alternateFillRule);
}

TEST(SvgStyle, DashPatterns) {
  struct Case {
    const char* value;
    int64_t style;
    std::vector<MeasureUnit> pattern;
  };
  // An odd count is repeated to make it even, and the result is cut to 10 values (7 values double
  // to 14, then keep 10). Any negative value gives solid and an empty pattern. A zero dash becomes
  // 1 unit. A percentage here comes out as that many pixels.
  const Case cases[] = {
      {"5", kLineStyleCustom, {Px(5), Px(5)}},
      {"", kLineStyleSolid, {}},
      {"none", kLineStyleSolid, {}},
      {"1,2 3", kLineStyleCustom, {Px(1), Px(2), Px(3), Px(1), Px(2), Px(3)}},
      {"1 2 3 4 5 6 7 8 9 10 11 12",
       kLineStyleCustom,
       {Px(1), Px(2), Px(3), Px(4), Px(5), Px(6), Px(7), Px(8), Px(9), Px(10)}},
      {"1 2 3 4 5 6 7", kLineStyleCustom, {Px(1), Px(2), Px(3), Px(4), Px(5), Px(6), Px(7), Px(1), Px(2), Px(3)}},
      {"-3 0", kLineStyleSolid, {}},
      {"20 40 -80", kLineStyleSolid, {}},
      {"0 4", kLineStyleCustom, {1, Px(4)}},
      {"10%,4", kLineStyleCustom, {Px(10), Px(4)}},
  };
  for (const Case& c : cases) {
    DRSvgProps props;
    SvgParseLinePattern(props, QString::fromLatin1(c.value));
    EXPECT_EQ(props.lineInfo.lineStyle(), c.style) << c.value;
    // The pattern is set even for solid lines, as an empty vector.
    ASSERT_TRUE(props.lineInfo.pattern()) << c.value;
    EXPECT_EQ(*props.lineInfo.pattern(), c.pattern) << c.value;
  }
}

TEST(SvgStyle, DashesFollowTheStrokeWidth) {
  SvgImportState state;
  Style(state, "stroke:red; stroke-width:2px; stroke-dasharray:5; stroke-dashoffset:3");
  const DRElementRectangle* rectangle = FinishedRectangle(state);
  ASSERT_NE(rectangle, nullptr);
  // Stored relative to the width, the phase too: 5 px and 3 px on a 2 px line.
  EXPECT_EQ(*rectangle->lineInfo()->pattern(), (std::vector<MeasureUnit>{31750, 31750}));
  // Pattern 5 px / 2 px = 2.5 × 12700 = 31750; phase 3 / 2 = 1.5 × 12700 = 19050.
  EXPECT_EQ(rectangle->lineInfo()->phase(), 19050);

  // At width 0 they stay; huge products saturate.
  DRElementRectangle plain;
  SvgImportState zero;
  SvgParseLinePattern(zero.top(), u"5");
  // Width 0 is set after parsing, so SvgSetLineInfo has no width to divide by; the pattern stays
  // in absolute units.
  zero.top().lineInfo.setWidth(0);
  SvgSetLineInfo(zero, zero.top(), plain, false);
  EXPECT_EQ(*plain.lineInfo()->pattern(), (std::vector<MeasureUnit>{Px(5), Px(5)}));
  SvgImportState huge;
  SvgParseLinePattern(huge.top(), u"1e30");
  huge.top().lineInfo.setKolorWithoutRegistering(kRed);
  huge.top().lineInfo.setWidth(1);
  SvgSetLineInfo(huge, huge.top(), plain, false);
  // 1e30 px on a 1-unit line overflows any 64-bit product; the result saturates near the top of
  // the range.
  EXPECT_GT(plain.lineInfo()->pattern()->front(), MeasureUnit(1) << 62);
}

TEST(SvgStyle, StrokeAttributes) {
  SvgImportState state;
  DRSvgProps& props = state.top();
  props.viewBox = CSRect{0, 0, Px(300), Px(100)};
  // As an attribute, 10% comes out as 10 px rather than a share of the 300 × 100 viewBox.
  SvgHandleCommonAttribute(state, props, kSvgStrokeWidth, QStringLiteral("10%"));
  EXPECT_EQ(props.lineInfo.width(), Px(10));
  SvgHandleStyleProperty(state, props, kCssStrokeWidth, QStringLiteral("10%"));
  // The CSS property form of the same value gives width 0.
  EXPECT_EQ(props.lineInfo.width(), 0);
  SvgHandleCommonAttribute(state, props, kSvgStrokeWidth, QStringLiteral("-4"));
  // A negative width gives 0.
  EXPECT_EQ(props.lineInfo.width(), 0);
  SvgHandleCommonAttribute(state, props, kSvgStrokeLinecap, QStringLiteral("Round"));
  EXPECT_EQ(props.lineInfo.capStyle(), kLineCapRound);
  // A round cap also sets the join to round; a later stroke-linejoin overrides it.
  EXPECT_EQ(props.lineInfo.joinStyle(), kLineJoinRound);
  SvgHandleCommonAttribute(state, props, kSvgStrokeLinejoin, QStringLiteral("bevel"));
  EXPECT_EQ(props.lineInfo.joinStyle(), kLineJoinBevel);
  SvgHandleCommonAttribute(state, props, kSvgStrokeLinecap, QStringLiteral("square"));
  EXPECT_EQ(props.lineInfo.capStyle(), kLineCapSquare);
  SvgHandleCommonAttribute(state, props, kSvgStrokeLinejoin, QStringLiteral("arcs"));
  // An unknown join falls back to miter.
  EXPECT_EQ(props.lineInfo.joinStyle(), kLineJoinMiter);
  SvgHandleCommonAttribute(state, props, kSvgStrokeDashoffset, QStringLiteral("3"));
  EXPECT_EQ(props.lineInfo.phase(), Px(3));
  // In percent of the viewport's diagonal over the square root of 2.
  SvgHandleCommonAttribute(state, props, kSvgStrokeDashoffset, QStringLiteral("10%"));
  // √((300² + 100²) / 2) ≈ 223.61 px; 10% of that is 22.36 px ≈ 212986 units, checked within 2.
  EXPECT_NEAR(double(props.lineInfo.phase()), std::sqrt((300.0 * 300.0 + 100.0 * 100.0) / 2) * 0.1 * 9525, 2);
  SvgHandleStyleProperty(state, props, kCssStrokeMiterlimit, QStringLiteral("4"));
  EXPECT_EQ(props.lineInfo.miterLimit(), Px(4));
  // Below 1 is no limit: the one in force stays; a length is a limit.
  for (const char* ignored : {"-1", "0.5", "0", "junk"}) {
    SvgHandleCommonAttribute(state, props, kSvgStrokeMiterlimit, QString::fromLatin1(ignored));
    EXPECT_EQ(props.lineInfo.miterLimit(), Px(4)) << ignored;
  }
  SvgHandleCommonAttribute(state, props, kSvgStrokeMiterlimit, QStringLiteral("5mm"));
  // 5 mm is 5 / 25.4 inch × 72 pt × 12700 = 180000 units.
  EXPECT_EQ(props.lineInfo.miterLimit(), 180000);
}

TEST(SvgStyle, TextProperties) {
  SvgImportState state;
  DRSvgProps& props = state.top();
  Style(state,
        "font-size:12pt; font-weight:700; font-style:italic; text-decoration:underline overline;"
        "text-anchor:middle; text-align:justify");
  EXPECT_DOUBLE_EQ(props.textInfo.fontValue().pointSizeF(), 12);
  EXPECT_EQ(props.textInfo.fontValue().weight(), QFont::Bold);
  EXPECT_TRUE(props.textInfo.fontValue().italic());
  // underline and overline together leave isUnderlined at 1.
  EXPECT_EQ(props.textInfo.isUnderlined(), 1);
  EXPECT_EQ(props.textAnchor, kSvgAnchorMiddle);
  EXPECT_EQ(props.textInfo.alignment(), kTextAlignJustified);
  SvgHandleCommonAttribute(state, props, kSvgTextDecoration, QStringLiteral("NONE"));
  EXPECT_EQ(props.textInfo.isUnderlined(), 0);
  SvgHandleCommonAttribute(state, props, kSvgFontSize, QStringLiteral("larger"));
  // larger scales 12 pt by 1.5, giving 18.
  EXPECT_DOUBLE_EQ(props.textInfo.fontValue().pointSizeF(), 18);
  SvgSetTextAnchor(props, u"end");
  EXPECT_EQ(props.textAnchor, kSvgAnchorEnd);
  SvgSetTextAnchor(props, u"left");
  // The alignment word "left" maps to the start anchor.
  EXPECT_EQ(props.textAnchor, kSvgAnchorStart);
  SvgSetAlignment(props, u"CENTER");
  EXPECT_EQ(props.textInfo.alignment(), kTextAlignCenter);
  SvgSetAlignment(props, u"start");
  // start maps to left alignment.
  EXPECT_EQ(props.textInfo.alignment(), kTextAlignLeft);

  props.viewBox.width = Px(200);
  SvgHandleStyleProperty(state, props, kCssInlineSize, QStringLiteral("25%"));
  // inline-size is 25% of the 200 px viewBox width, 50 px. It is written to the state's width, not
  // to the props.
  EXPECT_EQ(state.width, Px(50));
}

TEST(SvgStyle, HiddenElementsAreDropped) {
  SvgImportState none;
  SvgHandleCommonAttribute(none, none.top(), kSvgDisplay, QStringLiteral("NONE"));
  // display is matched in any case and marks the whole state to drop the element; it is not a
  // property that levels inherit.
  EXPECT_TRUE(none.dropElement);
  // Visibility is a property that levels below inherit and may undo.
  for (const char* value : {"hidden", "collapse"}) {
    SvgImportState state;
    SvgHandleCommonAttribute(state, state.top(), kSvgVisibility, QString::fromLatin1(value));
    EXPECT_TRUE(state.top().hidden) << value;
    SvgHandleCommonAttribute(state, state.top(), kSvgVisibility, QStringLiteral("inherit"));
    // inherit leaves the current hidden flag as it is.
    EXPECT_TRUE(state.top().hidden) << value;
    SvgHandleCommonAttribute(state, state.top(), kSvgVisibility, QStringLiteral("Visible"));
    EXPECT_FALSE(state.top().hidden) << value;
  }
  SvgImportState shown;
  SvgHandleCommonAttribute(shown, shown.top(), kSvgVisibility, QStringLiteral("Visible"));
  SvgHandleCommonAttribute(shown, shown.top(), kSvgDisplay, QStringLiteral("inline"));
  // display inline does not drop the element.
  EXPECT_FALSE(shown.dropElement);
  EXPECT_FALSE(shown.top().hidden);
}

TEST(SvgStyle, ZeroSizedClosedShapesAreDropped) {
  SvgImportState state;
  state.currentElement = std::make_unique<DRElementRectangle>();
  state.x = 0;
  state.y = 0;
  state.width = 0;
  state.height = Px(5);
  EXPECT_FALSE(SvgSetFilledFrameAndProps(state, state.top(), false));
  // A failed finish also releases currentElement, so nothing of the shape is left behind.
  EXPECT_FALSE(state.currentElement);
}
