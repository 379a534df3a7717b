#include "interchange/SvgImport.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>

#include "interchange/Css.h"
#include "interchange/ImportNotice.h"
#include "interchange/SvgGeometry.h"
#include "interchange/SvgKeys.h"
#include "interchange/SvgStyle.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementLine.h"
#include "model/DRElementMultipath.h"
#include "model/DRElementPolygon.h"
#include "model/DRElementRectangle.h"
#include "model/DRElementRoundRect.h"
#include "model/DRElementText.h"
#include "model/TextLayout.h"
#include "support/CSCore.h"
#include "support/Categories.h"
#include "support/SaturatingCast.h"
#include "support/StringWithFormat.h"
#include "support/TextDrawing.h"

const QString g_svgFormatReason = QStringLiteral("I don't understand its format");
const QString g_svgEmptyReason = QStringLiteral("it holds no shapes TWdraw can read");

namespace {

constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";

// Bases of bases a gradient is made from, at most; a longer chain is
// taken as it stands below that.
constexpr size_t kMaxGradientChain = 32;
// A linear gradient without a width to measure spans 10,000 points.
constexpr MeasureUnit kDefaultGradientWidth = 127000000;

// How far right of its box's left side a text box of boxWidth points lays a
// text textWidth points wide, to the point that the anchor names (its start,
// middle or end), in points.
double TextStartInBox(int64_t alignment, double textWidth, double boxWidth, int32_t anchor) {
  double start = kTextBoxPadding;
  if (alignment == kTextAlignCenter) start = (boxWidth - textWidth) / 2;
  if (alignment == kTextAlignRight) start = boxWidth - kTextBoxPadding - textWidth;
  if (anchor == kSvgAnchorMiddle) return start + textWidth / 2;
  if (anchor == kSvgAnchorEnd) return start + textWidth;
  return start;
}

// The first entry of a list of lengths parted by spaces or commas: a text
// drawn whole starts where its first character would.
QStringView FirstOfList(QStringView list) {
  list = list.trimmed();
  const qsizetype end = std::find_if(list.begin(), list.end(),
                                     [](QChar c) { return c.isSpace() || c == QLatin1Char(','); }) -
                        list.begin();
  return list.left(end);
}

MeasureUnit Add(MeasureUnit a, MeasureUnit b) {
  return SaturatingCast<MeasureUnit>(double(a) + double(b));
}
MeasureUnit Sub(MeasureUnit a, MeasureUnit b) {
  return SaturatingCast<MeasureUnit>(double(a) - double(b));
}

// Shows the level's viewBox of `box` in its viewport (the level's width and
// height) as preserveAspectRatio says: scaled, and moved by the alignment,
// before the level's own transforms. Its lengths in percent stay those of
// the viewBox.
void FitViewBox(DRSvgProps& level, CSPoint box, QStringView preserve) {
  const double width = double(level.viewBox.width), height = double(level.viewBox.height);
  double scaleX = width / double(box.x), scaleY = height / double(box.y);
  const QStringList words = preserve.toString().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString align = words.value(0, QStringLiteral("xMidYMid"));
  double alignX = 0.5, alignY = 0.5;
  if (align != QLatin1String("none")) {
    const double scale = words.value(1) == QLatin1String("slice") ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
    scaleX = scaleY = scale;
    if (align.startsWith(QLatin1String("xMin"))) alignX = 0;
    if (align.startsWith(QLatin1String("xMax"))) alignX = 1;
    if (align.endsWith(QLatin1String("YMin"))) alignY = 0;
    if (align.endsWith(QLatin1String("YMax"))) alignY = 1;
  }
  level.viewBox.width = box.x;
  level.viewBox.height = box.y;
  if (std::fabs(scaleX - 1) < 1e-9 && std::fabs(scaleY - 1) < 1e-9) return;
  // About the viewBox origin, applied before the level's own transforms.
  const QTransform fit = QTransform::fromScale(scaleX, scaleY) *
                         QTransform::fromTranslate(std::round(alignX * (width - double(box.x) * scaleX)),
                                                   std::round(alignY * (height - double(box.y) * scaleY)));
  level.matrix = fit * level.matrix;
}

// An em of the level's font.
MeasureUnit LevelEm(const DRSvgProps& level) {
  const double points = level.textInfo.fontValue().pointSizeF();
  return points > 0 ? SaturatingRound<MeasureUnit>(points * double(kMeasurePerPoint)) : kSvgDefaultEm;
}

// A closed shape's tag and the attributes it was built from: those its
// enclosing definitions recorded, then its own.
struct SvgShapeSource {
  int key = 0;
  // What the enclosing definitions said, then what the shape said.
  QStringList inherited;
  QStringList own;
};

// The elements an id names for "use", shared between the definitions that
// hold them.
struct SvgDefinition {
  std::vector<std::shared_ptr<const DRElement>> elements;
  // Parallel to the elements: how a closed shape was written, so that a use
  // reads it again where it stands; null for everything else.
  std::vector<std::shared_ptr<const SvgShapeSource>> sources;
  // A group's elements, rather than one shape named by its own id: what its
  // groups said applies to them.
  bool group = false;
  // What the elements use that is left out (SvgLeftOut flags).
  uint32_t leftOut = 0;

  void add(std::shared_ptr<const DRElement> element, std::shared_ptr<const SvgShapeSource> source) {
    elements.push_back(std::move(element));
    sources.push_back(std::move(source));
  }
};

// Whether the language tags of a systemLanguage list name one of the
// user's languages (by its primary subtag; "en" in the C locale).
bool SystemLanguageHolds(QStringView list) {
  static const QStringList languages = [] {
    QStringList primary;
    for (const QString& tag : QLocale::system().uiLanguages()) {
      const QString language = tag.section(QLatin1Char('-'), 0, 0).toLower();
      if (!language.isEmpty() && language != QLatin1String("c")) primary << language;
    }
    if (primary.isEmpty()) primary << QStringLiteral("en");
    return primary;
  }();
  for (QStringView tag : list.split(QLatin1Char(','))) {
    const QStringView language = tag.trimmed().split(QLatin1Char('-')).front();
    for (const QString& own : languages) {
      if (language.compare(own, Qt::CaseInsensitive) == 0) return true;
    }
  }
  return false;
}

// Whether the conditional attributes among the pairs hold: this reader
// knows no extensions, takes every feature as supported, and matches
// languages by their primary subtag. An empty list never holds.
bool ConditionsHold(const QStringList& pairs) {
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    const QString& name = pairs[i];
    const QStringView value = QStringView(pairs[i + 1]).trimmed();
    if (name == QLatin1String("requiredExtensions")) return false;
    if (name == QLatin1String("requiredFeatures") && value.isEmpty()) return false;
    if (name == QLatin1String("systemLanguage") && !SystemLanguageHolds(value)) return false;
  }
  return true;
}

// A gradient tag as it was read, to be made again when its base comes.
struct SvgGradientSource {
  QString id;
  bool radial = false;
  QStringList pairs;
  CSRect box;
  QString base;
  // None for an empty tag.
  std::optional<std::vector<CSGradientStop>> stops;
};

class SvgReader {
 public:
  explicit SvgReader(std::unique_ptr<CSXmlDecoder> decoder) {
    m_state.decoder = std::move(decoder);
    m_state.resolveGradient = [this](const QString& id) { return resolveGradientChain(id); };
  }
  SvgReader(const SvgReader&) = delete;
  SvgReader& operator=(const SvgReader&) = delete;

  std::optional<DRElementList> read(QString* reason);
  // Whether a path was cut at the cap of points.
  bool pathCut() const { return m_state.pathCut; }
  // What drawn elements use that is left out (SvgLeftOut flags).
  uint32_t leftOut() const { return m_state.leftOut; }
  // Whether a reference named nothing read before it.
  bool missedReference() const { return m_state.missedReference; }
  // Knows beforehand what a first reading of the same file named, so that
  // references find what stands further on.
  void takeNamesOf(const SvgReader& first) {
    m_state.named = first.m_state.named;
    m_state.gradientSpans = first.m_state.gradientSpans;
    m_state.gradientSolids = first.m_state.gradientSolids;
    m_state.patternKolors = first.m_state.patternKolors;
    m_state.patternIds = first.m_state.patternIds;
    m_stored = first.m_stored;
    m_skipped = first.m_skipped;
  }

 private:
  CSXmlDecoder& decoder() { return *m_state.decoder; }
  // The current tag's key: a name whose prefix is bound to the SVG
  // namespace reads as the name without it.
  int tagKey();
  // Notes the prefixes the current start tag binds to the SVG namespace.
  void noteNamespaces();
  DRSvgProps& top() { return m_state.top(); }
  bool failed() const { return !m_state.error.isEmpty(); }
  void fail(const QString& reason) {
    if (m_state.error.isEmpty()) m_state.error = reason;
  }

  // The name-value pairs of the current tag: its presentation attributes in
  // document order, then, as "style" pairs, the declarations of the style
  // sheet rules it matches (by specificity, then order) and its own style
  // attribute, so that later pairs win as CSS says.
  QStringList attributes();
  // Reads a style element's sheet into the rules.
  void handleStyleSheet();
  QString attribute(const char* name) { return decoder().stringAttributeForTag(QString::fromLatin1(name)); }

  void handleTag();
  void handleSvgTag();
  void beginContainer(bool svg);
  void endContainer();
  // Keeps copies of the last `count` elements drawn into the collection
  // under the id, for "use".
  void storeLastDrawn(const QString& id, const DRElementList& collection, size_t count);
  void pushLevel();
  void popLevel();
  void skipElement() { decoder().skipTag(); }

  // A switch: a group that draws only the first of its direct children
  // whose conditions hold.
  void handleSwitch();
  // Whether the current tag is a switch's start or end tag.
  bool isSwitchTag();
  // The current tag's name without a prefix bound to the SVG namespace;
  // empty for a name in another namespace.
  QStringView localName();
  // A pattern is not drawn: the colour of its first painted shape stands
  // in for it.
  void handlePattern();
  void handleClosedShape(int key);
  void handleLine();
  void handlePoly(bool closed);
  void handlePath();
  void handleText();
  void handleUse();
  void handleGradient(bool radial);
  // The stops of the gradient tag the reader is at, through its end tag.
  std::vector<CSGradientStop> readStops(const QStringList& pairs);
  // Enters a gradient read earlier under its id, from its base as it stands.
  void defineGradient(const SvgGradientSource& source);
  // Makes the gradient of the id again from its chain of bases as they
  // stand, base first, where a gradient of the chain was read since it was
  // last made; a chain that comes back on itself stops there. False when a
  // base of the chain is not (yet) named.
  bool resolveGradientChain(const QString& id);
  // Once the whole file is read: every gradient that names a base, made
  // from its whole chain.
  void resolveGradientChains();
  void handleColor();

  void commonAttributes(const QStringList& pairs);
  // What an element drawn on the level uses that is left out: the markers
  // only for the shapes that have them.
  uint32_t drawnLeftOut(const DRSvgProps& level);
  // Counts flags of what is left out: for the drawing, or for the
  // definition being collected.
  void noteLeftOut(uint32_t flags);
  // Whether an element with these attributes shows on the top level, and
  // what it leaves out.
  bool shownWith(const QStringList& pairs, uint32_t* flags);
  // An image or symbol, which is skipped: an image drawn counts, and both
  // are noted by id for uses.
  void noteSkippedTag();
  // Whether a nested tspan of the text has a fill, font or place of its own
  // (at x, y) that the text does not keep.
  bool nestedStylesDiffer(MeasureUnit x, MeasureUnit y);
  // Adds a finished element to the drawing (or, inside definitions, to the
  // definition being built) and stores it under its id.
  void keep(std::unique_ptr<DRElement> element);
  void store(const QString& id, std::shared_ptr<const DRElement> element,
             std::shared_ptr<const SvgShapeSource> source = nullptr, uint32_t leftOut = 0);
  // Builds a closed shape of `key` from name-value pairs on the top level;
  // null when it is hidden, failed or too small.
  std::unique_ptr<DRElement> buildClosedShape(int key, const QStringList& pairs);
  // The working frame's rectangle (corner radii rx, ry) or ellipse (centre
  // at the frame's origin, radii rx, ry) as a polygon, styled and placed by
  // the top level; null when nothing of it shows.
  std::unique_ptr<DRElement> outlineShape(bool ellipse, MeasureUnit rx, MeasureUnit ry);
  // The element a stored one gives when used again in the top level's place.
  std::unique_ptr<DRElement> placeCopy(const DRElement& original);
  // The polygon a textPath's "path" or reference gives; null for none.
  std::unique_ptr<DRElementPolygon> textPathPolygon(const CSXmlAttributes& attributes);
  bool countElement();
  void finishShapeTag();
  // Runs a polygon builder into a scratch collection and keeps what it made
  // (with `compound`, the subpaths of one path as one element).
  template <typename Build>
  void keepPolygons(Build build, bool compound = false) {
    DRElementList made;
    m_state.capDots.clear();
    DRElementList* collection = m_state.currentCollection;
    m_state.currentCollection = &made;
    build();
    m_state.currentCollection = collection;
    if (compound) {
      // The dots of subpaths of no length are drawn by the line, over the
      // fill, apart from the compound.
      DRElementList dots;
      if (!m_state.capDots.isEmpty()) {
        for (auto& element : made)
          if (m_state.capDots.contains(element.get())) dots.push_back(std::move(element));
        std::erase_if(made, [](const std::unique_ptr<DRElement>& element) { return !element; });
      }
      SvgCombineSubpaths(made, top());
      for (auto& element : dots) made.push_back(std::move(element));
    }
    m_state.capDots.clear();
    for (auto& element : made) {
      if (failed()) break;
      keep(std::move(element));
    }
  }

  SvgImportState m_state;
  // Open containers: their level's key and whether it opened a definition.
  struct OpenContainer {
    int key;
    QString id;
    bool definition;
    bool defs;
  };
  std::vector<OpenContainer> m_open;
  // The definitions being collected (group ids inside defs).
  std::vector<std::shared_ptr<SvgDefinition>> m_definitions;
  QHash<QString, std::shared_ptr<SvgDefinition>> m_stored;
  // Images and symbols by id: what a use of them leaves out.
  QHash<QString, uint32_t> m_skipped;
  int m_defsDepth = 0;
  uint64_t m_elementCount = 0;
  QString m_pendingNotes;
  // The source of the closed shape being kept.
  std::shared_ptr<const SvgShapeSource> m_currentSource;
  QSet<QString> m_svgPrefixes;
  // Open switches: the reader's level inside each, and whether a child was
  // drawn.
  struct OpenSwitch {
    int64_t level;
    bool chosen;
  };
  std::vector<OpenSwitch> m_switches;
  // The last gradient read under each id that names a base, and those ids
  // in the order they were first read.
  QHash<QString, SvgGradientSource> m_basedGradients;
  std::vector<QString> m_basedGradientOrder;
  // Counts the gradient tags read that chains may hold, and the count at
  // the last one of each id; a gradient made from its chain keeps the count
  // it was made at and whether its chain was whole then.
  uint64_t m_gradientEpoch = 0;
  QHash<QString, uint64_t> m_gradientReads;
  // The ids gradients name as their base.
  QSet<QString> m_gradientBases;
  struct ResolvedGradient {
    uint64_t epoch;
    bool whole;
  };
  QHash<QString, ResolvedGradient> m_resolvedGradients;
  // The style sheet rules read so far, and which of them name each id,
  // class and type.
  std::vector<CssRule> m_rules;
  QHash<QString, std::vector<uint32_t>> m_rulesById;
  QHash<QString, std::vector<uint32_t>> m_rulesByClass;
  QHash<QString, std::vector<uint32_t>> m_rulesByType;
};

QStringList SvgReader::attributes() {
  const QStringList& pairs = decoder().orderedAttributes();
  qsizetype styleAt = -1;
  bool styleLast = true;
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i] == QLatin1String("style")) {
      styleAt = i;
    } else if (styleAt >= 0) {
      styleLast = false;
    }
  }
  if (m_rules.empty() && styleLast) return pairs;
  QStringList ordered;
  ordered.reserve(pairs.size() + 2);
  QStringList styles;
  QStringView classes;
  QString id;
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i] == QLatin1String("style")) {
      styles << pairs[i + 1];
      continue;
    }
    ordered << pairs[i] << pairs[i + 1];
    if (pairs[i] == QLatin1String("class")) classes = pairs[i + 1];
    if (pairs[i] == QLatin1String("id")) id = pairs[i + 1];
  }
  if (!m_rules.empty()) {
    std::vector<uint32_t> matched;
    const QString& name = decoder().xmlTag();
    const QString type = name.mid(name.indexOf(QLatin1Char(':')) + 1);
    auto consider = [&](const QHash<QString, std::vector<uint32_t>>& index, const QString& key) {
      const auto found = index.constFind(key);
      if (found == index.constEnd()) return;
      for (const uint32_t r : *found) {
        const CssRule& rule = m_rules[r];
        if (!rule.type.isEmpty() && rule.type != type) continue;
        if (!rule.id.isEmpty() && rule.id != id) continue;
        if (!rule.className.isEmpty() &&
            !classes.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QStringView(rule.className)))
          continue;
        matched.push_back(r);
      }
    };
    if (!id.isEmpty()) consider(m_rulesById, id);
    // Each class once, however often it is written.
    QList<QStringView> seen;
    for (const QStringView one : classes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (seen.contains(one) || seen.size() >= 64) continue;
      seen << one;
      consider(m_rulesByClass, one.toString());
    }
    consider(m_rulesByType, type);
    std::sort(matched.begin(), matched.end(), [this](uint32_t a, uint32_t b) {
      return std::pair(m_rules[a].specificity, a) < std::pair(m_rules[b].specificity, b);
    });
    matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
    for (const uint32_t r : matched) ordered << QStringLiteral("style") << m_rules[r].declarations;
  }
  for (const QString& style : styles) ordered << QStringLiteral("style") << style;
  return ordered;
}

void SvgReader::handleStyleSheet() {
  CSXmlDecoder& d = decoder();
  const QString type = attribute("type").trimmed();
  // Text alone comes with the tag; text in pieces (CDATA, comments) is
  // gathered.
  if (d.startTag() && !d.endTag()) d.coalesceMixedContent();
  if (!type.isEmpty() && type.compare(QLatin1String("text/css"), Qt::CaseInsensitive) != 0) return;
  if (m_rules.size() >= kSvgMaxStyleRules) return;
  for (CssRule& rule : ParseCssStyleSheet(d.value(), kSvgMaxStyleRules - m_rules.size())) {
    const auto index = uint32_t(m_rules.size());
    // Each rule is found through its most particular part.
    if (!rule.id.isEmpty()) {
      m_rulesById[rule.id].push_back(index);
    } else if (!rule.className.isEmpty()) {
      m_rulesByClass[rule.className].push_back(index);
    } else {
      m_rulesByType[rule.type].push_back(index);
    }
    m_rules.push_back(std::move(rule));
  }
}

QStringView SvgReader::localName() {
  const QString& name = decoder().xmlTag();
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  if (colon < 0) return name;
  if (colon == 0 || !m_svgPrefixes.contains(name.left(colon))) return {};
  return QStringView(name).sliced(colon + 1);
}

bool SvgReader::isSwitchTag() {
  return localName() == u"switch";
}

void SvgReader::handlePattern() {
  CSXmlDecoder& d = decoder();
  const QString id = attribute("id");
  if (!id.isEmpty() && m_state.patternIds.size() < qsizetype(kSvgMaxElements)) m_state.patternIds.insert(id);
  QString base = attribute("href");
  if (base.isNull()) base = attribute("xlink:href");
  base = base.trimmed();
  std::optional<Kolor> kolor;
  if (d.startTag() && !d.endTag()) {
    // The colour of the first shape inside that paints one.
    const int64_t level = d.level();
    while (!failed() && d.getNextTag()) {
      if (d.endTag() && !d.startTag() && d.level() < level) break;
      if (!d.startTag() || kolor) continue;
      const int key = tagKey();
      if (key != kSvgCircle && key != kSvgEllipse && key != kSvgLine && key != kSvgPath && key != kSvgPolygon &&
          key != kSvgPolyline && key != kSvgRect && key != kSvgText)
        continue;
      const std::unique_ptr<DRSvgProps> props = top().copy();
      const QStringList pairs = attributes();
      for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        SvgHandleCommonAttribute(m_state, *props, SvgKeyForName(pairs[i]), pairs[i + 1]);
      m_state.dropElement = false;
      if (props->gradient) {
        kolor = SvgGradientKolorAt(props->gradient->stops(), 0.5);
      } else if (IsVisibleKolor(props->fillKolor) && key != kSvgLine) {
        kolor = props->fillKolor;
      } else if (IsVisibleKolor(props->lineInfo.kolor())) {
        kolor = props->lineInfo.kolor();
      }
    }
  }
  // A pattern without shapes of its own shows its base's.
  if (!kolor && base.startsWith(QLatin1Char('#'))) {
    const auto found = m_state.patternKolors.constFind(base.mid(1));
    if (found != m_state.patternKolors.constEnd()) kolor = *found;
  }
  if (!id.isEmpty() && kolor && m_state.patternKolors.size() < qsizetype(kSvgMaxElements))
    m_state.patternKolors.insert(id, *kolor);
}

void SvgReader::handleSwitch() {
  const bool empty = decoder().startTag() && decoder().endTag();
  const size_t open = m_open.size();
  beginContainer(false);
  // A hidden switch was skipped and closed already.
  if (!empty && m_open.size() > open) m_switches.push_back(OpenSwitch{decoder().level(), false});
}

void SvgReader::noteNamespaces() {
  CSXmlDecoder& d = decoder();
  if (!d.startTag() || !d.tagHasAttributes()) return;
  const QStringList& pairs = d.orderedAttributes();
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i].startsWith(QLatin1String("xmlns:")) && pairs[i + 1].trimmed() == QLatin1String(kSvgNamespace))
      m_svgPrefixes.insert(pairs[i].mid(6));
  }
}

int SvgReader::tagKey() {
  CSXmlDecoder& d = decoder();
  if (d.key() != 0) return d.key();
  const QString& name = d.xmlTag();
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  if (colon <= 0 || !m_svgPrefixes.contains(name.left(colon))) return 0;
  return SvgKeyForName(QStringView(name).sliced(colon + 1));
}

bool SvgReader::countElement() {
  if (++m_elementCount > kSvgMaxElements) {
    fail(g_svgFormatReason);
    return false;
  }
  return true;
}

void SvgReader::pushLevel() {
  auto level = top().copy();
  level->parentCollection = m_state.currentCollection;
  m_state.propsStack.push_back(std::move(level));
  m_state.dropElement = false;
  m_state.viewBoxInvalid = false;
}

void SvgReader::popLevel() {
  if (m_state.propsStack.size() > 1) m_state.propsStack.pop_back();
}

void SvgReader::commonAttributes(const QStringList& pairs) {
  for (qsizetype i = 0; i + 1 < pairs.size() && !failed(); i += 2) {
    SvgHandleCommonAttribute(m_state, top(), SvgKeyForName(pairs[i]), pairs[i + 1]);
  }
}

void SvgReader::store(const QString& id, std::shared_ptr<const DRElement> element,
                      std::shared_ptr<const SvgShapeSource> source, uint32_t leftOut) {
  if (id.isEmpty() || !element) return;
  auto definition = std::make_shared<SvgDefinition>();
  definition->add(std::move(element), std::move(source));
  definition->leftOut = leftOut;
  m_state.named.remove(id);
  m_stored.insert(id, definition);
}

uint32_t SvgReader::drawnLeftOut(const DRSvgProps& level) {
  uint32_t flags = level.leftOut;
  if (level.fillPattern || level.strokePattern) flags |= kSvgLeftOutPatterns;
  const int tag = tagKey();
  if (tag != kSvgPath && tag != kSvgLine && tag != kSvgPolyline && tag != kSvgPolygon) flags &= ~kSvgLeftOutMarkers;
  return flags;
}

void SvgReader::noteLeftOut(uint32_t flags) {
  if (m_defsDepth > 0) {
    if (!m_definitions.empty()) m_definitions.back()->leftOut |= flags;
    return;
  }
  if (!top().hidden) m_state.leftOut |= flags;
}

bool SvgReader::shownWith(const QStringList& pairs, uint32_t* flags) {
  const std::unique_ptr<DRSvgProps> props = top().copy();
  const bool dropped = m_state.dropElement;
  const MeasureUnit width = m_state.width;
  m_state.dropElement = false;
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
    SvgHandleCommonAttribute(m_state, *props, SvgKeyForName(pairs[i]), pairs[i + 1]);
  const bool shown = !m_state.dropElement && !props->hidden;
  m_state.dropElement = dropped;
  m_state.width = width;
  *flags = drawnLeftOut(*props);
  return shown;
}

void SvgReader::noteSkippedTag() {
  const QStringView name = localName();
  uint32_t flags = name == u"image"    ? uint32_t(kSvgLeftOutImages)
                   : name == u"symbol" ? uint32_t(kSvgLeftOutSymbols)
                                       : 0u;
  if (flags == 0 || !decoder().startTag()) return;
  const QString id = attribute("id");
  if (flags == kSvgLeftOutImages) {
    uint32_t own = 0;
    if (!shownWith(attributes(), &own)) return;
    flags |= own;
    noteLeftOut(flags);
  }
  if (!id.isEmpty() && m_skipped.size() < qsizetype(kSvgMaxElements)) m_skipped.insert(id, flags);
}

void SvgReader::keep(std::unique_ptr<DRElement> element) {
  if (!element || !countElement()) return;
  const QString id = m_state.currentId;
  const uint32_t leftOut = drawnLeftOut(top());
  if (m_defsDepth > 0) {
    std::shared_ptr<const DRElement> shared(std::move(element));
    if (!m_definitions.empty()) m_definitions.back()->add(shared, m_currentSource);
    noteLeftOut(leftOut);
    store(id, shared, m_currentSource, leftOut);
    return;
  }
  if (top().hidden) return;
  m_state.leftOut |= leftOut;
  if (!m_pendingNotes.isEmpty()) element->setNotes(m_pendingNotes);
  if (!id.isEmpty()) {
    // Drawn elements are placed from their level's origin; definitions from
    // the document's.
    std::unique_ptr<DRElement> copy = element->copy();
    CSRect frame = copy->frame();
    frame.x = Add(frame.x, m_state.documentOrigin.x);
    frame.y = Add(frame.y, m_state.documentOrigin.y);
    copy->setFrame(frame);
    store(id, std::move(copy), m_currentSource, leftOut);
  }
  m_state.currentCollection->push_back(std::move(element));
}

// The frame placed for an element: inside definitions relative to the
// document origin, so that a use anywhere can place it again.
void SvgReader::finishShapeTag() {
  m_state.currentElement.reset();
  m_state.currentId.clear();
  m_pendingNotes.clear();
  if (decoder().startTag() && !decoder().endTag()) skipElement();
}

void SvgReader::handleSvgTag() {
  const bool outermost = !m_state.outermostSvgSeen;
  beginContainer(true);
  DRSvgProps& level = top();
  const QString viewBox = attribute("viewBox");
  // The outermost viewBox's size, when it has one: the width and height
  // are the size it is shown at.
  std::optional<CSPoint> boxSize;
  if (!viewBox.isNull()) {
    MeasureUnit values[4] = {0, 0, 0, 0};
    qsizetype pos = 0;
    int count = 0;
    while (count < 4 && SvgExtractNextNumber(viewBox, pos, QChar(), &values[count])) ++count;
    if (outermost && count == 4 && values[2] > 0 && values[3] > 0) boxSize = CSPoint{values[2], values[3]};
    if (count >= 2) {
      level.viewBox.x = Add(level.viewBox.x, values[0]);
      level.viewBox.y = Add(level.viewBox.y, values[1]);
    }
    if (count >= 4) {
      if (values[2] < 0 || values[3] < 0) {
        m_state.viewBoxInvalid = true;
      } else {
        if (values[2] > 0) level.viewBox.width = values[2];
        if (values[3] > 0) level.viewBox.height = values[3];
      }
    }
  }
  if (outermost) {
    m_state.outermostSvgSeen = true;
    m_state.documentOrigin = CSPoint{level.viewBox.x, level.viewBox.y};
  }
  const QStringList pairs = attributes();
  bool widthGiven = false, heightGiven = false;
  for (qsizetype i = 0; i + 1 < pairs.size() && !failed(); i += 2) {
    const QString& value = pairs[i + 1];
    switch (SvgKeyForName(pairs[i])) {
      case kSvgVersion: {
        // Dotted versions packed as major << 16 | minor << 8 | patch.
        const QStringList parts = value.trimmed().split(QLatin1Char('.'));
        int64_t packed = 0;
        for (int p = 0; p < 3; ++p)
          packed = packed << 8 | (p < parts.size() ? std::clamp(parts[p].toInt(), 0, 255) : 0);
        if (packed >= 0x20000) fail(g_svgFormatReason);
        break;
      }
      case kSvgWidth:
        level.viewBox.width = std::max<MeasureUnit>(SvgParseMeasure(value, level.viewBox.width), 0);
        widthGiven = true;
        break;
      case kSvgHeight:
        level.viewBox.height = std::max<MeasureUnit>(SvgParseMeasure(value, level.viewBox.height), 0);
        heightGiven = true;
        break;
      // A viewport placed at (x, y) shows its content that much further
      // right and down: its origin moves the other way.
      case kSvgX:
        level.viewBox.x = Sub(level.viewBox.x, SvgParseMeasure(value, level.viewBox.width));
        break;
      case kSvgY:
        level.viewBox.y = Sub(level.viewBox.y, SvgParseMeasure(value, level.viewBox.height));
        break;
      case kSvgViewBox:
        break;
      default:
        SvgHandleCommonAttribute(m_state, level, SvgKeyForName(pairs[i]), value);
        break;
    }
  }
  if (boxSize && widthGiven && heightGiven && level.viewBox.width > 0 && level.viewBox.height > 0) {
    FitViewBox(level, *boxSize, attribute("preserveAspectRatio"));
  }
  if (m_state.dropElement) {
    // A viewport not displayed shows nothing of what it holds.
    m_state.dropElement = false;
    if (!(decoder().startTag() && decoder().endTag())) skipElement();
    endContainer();
    return;
  }
  if (decoder().startTag() && decoder().endTag()) endContainer();
}

void SvgReader::beginContainer(bool svg) {
  pushLevel();
  DRSvgProps& level = top();
  level.key = svg ? kSvgSvg : kSvgG;
  level.subelements = std::make_shared<DRElementList>();
  const QString id = decoder().stringAttributeForTag(QStringLiteral("id"));
  bool definition = false;
  if (!id.isEmpty() && m_defsDepth > 0) {
    // A group in definitions collects what it holds for "use".
    auto stored = std::make_shared<SvgDefinition>();
    stored->group = true;
    m_state.named.remove(id);
    m_stored.insert(id, stored);
    m_definitions.push_back(stored);
    definition = true;
  }
  m_open.push_back(OpenContainer{level.key == kSvgSvg ? kSvgSvg : kSvgG, id, definition, false});
  m_state.currentCollection = level.subelements.get();
  if (!svg) {
    const QStringList pairs = attributes();
    // Inside definitions a group's attributes are kept for its shapes' uses.
    if (m_defsDepth > 0) {
      for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        if (pairs[i] == QLatin1String("id")) continue;
        level.orderedAttributes << pairs[i] << pairs[i + 1];
      }
    }
    commonAttributes(pairs);
  }
  if (m_state.dropElement) {
    // A hidden group hides all it holds.
    skipElement();
    m_state.dropElement = false;
    endContainer();
    return;
  }
  if (!svg && decoder().startTag() && decoder().endTag()) endContainer();
}

void SvgReader::endContainer() {
  if (m_open.empty() || m_state.propsStack.size() < 2) return;
  const OpenContainer open = m_open.back();
  m_open.pop_back();
  if (open.definition && !m_definitions.empty()) m_definitions.pop_back();
  std::shared_ptr<DRElementList> elements = top().subelements;
  DRElementList* parent = top().parentCollection;
  popLevel();
  // Groups and nested viewports are flattened into their parent.
  if (elements && parent && m_defsDepth == 0) {
    for (auto& element : *elements) parent->push_back(std::move(element));
  }
  m_state.currentCollection = parent ? parent : &m_state.elements;
  // A group with an id outside definitions is kept for "use" as well; its
  // elements are the last ones appended to the parent.
  if (!open.id.isEmpty() && m_defsDepth == 0 && parent && elements) storeLastDrawn(open.id, *parent, elements->size());
}

void SvgReader::storeLastDrawn(const QString& id, const DRElementList& collection, size_t count) {
  count = std::min(count, collection.size());
  auto stored = std::make_shared<SvgDefinition>();
  stored->group = true;
  for (size_t i = collection.size() - count; i < collection.size(); ++i) {
    std::unique_ptr<DRElement> copy = collection[i]->copy();
    CSRect frame = copy->frame();
    frame.x = Add(frame.x, m_state.documentOrigin.x);
    frame.y = Add(frame.y, m_state.documentOrigin.y);
    copy->setFrame(frame);
    stored->add(std::move(copy), nullptr);
  }
  m_state.named.remove(id);
  m_stored.insert(id, stored);
}

void SvgReader::handleClosedShape(int key) {
  pushLevel();
  m_state.currentId = decoder().stringAttributeForTag(QStringLiteral("id"));
  const QStringList pairs = attributes();
  if (std::unique_ptr<DRElement> element = buildClosedShape(key, pairs)) {
    auto source = std::make_shared<SvgShapeSource>();
    source->key = key;
    source->inherited = top().orderedAttributes;
    source->own = pairs;
    m_currentSource = std::move(source);
    keep(std::move(element));
    m_currentSource.reset();
  }
  m_state.dropElement = false;
  popLevel();
  finishShapeTag();
}

std::unique_ptr<DRElement> SvgReader::buildClosedShape(int key, const QStringList& pairs) {
  const bool ellipse = key == kSvgCircle || key == kSvgEllipse;
  bool rounded = false;
  if (key == kSvgRect) {
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
      if (pairs[i] == QLatin1String("rx") || pairs[i] == QLatin1String("ry")) rounded = true;
    }
  }
  std::unique_ptr<DRElement> element;
  if (ellipse) {
    element = std::make_unique<DRElementEllipse>();
  } else if (rounded) {
    element = std::make_unique<DRElementRoundRect>();
  } else {
    element = std::make_unique<DRElementRectangle>();
  }
  m_state.x = m_state.y = m_state.width = m_state.height = 0;
  m_state.cornerRadius = 0;
  m_state.cxGiven = ellipse;
  m_state.cyGiven = ellipse;
  const CSRect box = top().viewBox;
  const MeasureUnit em = LevelEm(top());
  // An ellipse's radius that is missing or negative is the other one.
  bool rxGiven = false;
  bool ryGiven = false;
  // A rectangle's corner radii as given (a zero squares the corners,
  // whatever the other says); a missing or negative one is the other's.
  std::optional<MeasureUnit> cornerRx, cornerRy;
  for (qsizetype i = 0; i + 1 < pairs.size() && !failed(); i += 2) {
    const QString& value = pairs[i + 1];
    const int attribute = SvgKeyForName(pairs[i]);
    switch (attribute) {
      case kSvgCx:
        m_state.x = SvgParseMeasure(value, box.width, em);
        m_state.cxGiven = true;
        break;
      case kSvgCy:
        m_state.y = SvgParseMeasure(value, box.height, em);
        m_state.cyGiven = true;
        break;
      case kSvgX:
        m_state.x = SvgParseMeasure(value, box.width, em);
        break;
      case kSvgY:
        m_state.y = SvgParseMeasure(value, box.height, em);
        break;
      case kSvgWidth:
        m_state.width = SvgParseMeasure(value, box.width, em);
        break;
      case kSvgHeight:
        m_state.height = SvgParseMeasure(value, box.height, em);
        break;
      case kSvgR:
        if (ellipse) {
          m_state.width =
              SaturatingCast<MeasureUnit>(2.0 * double(SvgParseMeasure(value, std::min(box.width, box.height), em)));
          m_state.height = m_state.width;
        }
        break;
      case kSvgRx:
      case kSvgRy: {
        const MeasureUnit radius = SvgParseMeasure(value, attribute == kSvgRx ? box.width : box.height, em);
        if (ellipse) {
          (attribute == kSvgRx ? m_state.width : m_state.height) = SaturatingCast<MeasureUnit>(2.0 * double(radius));
          (attribute == kSvgRx ? rxGiven : ryGiven) = radius >= 0;
        } else if (radius > 0 || (radius == 0 && (value.trimmed().startsWith(QLatin1Char('0')) ||
                                                  value.trimmed().startsWith(QLatin1String(".0"))))) {
          (attribute == kSvgRx ? cornerRx : cornerRy) = radius;
        }
        break;
      }
      default:
        SvgHandleCommonAttribute(m_state, top(), attribute, value);
        break;
    }
  }
  if (key == kSvgEllipse && rxGiven != ryGiven) {
    if (rxGiven) m_state.height = m_state.width;
    if (ryGiven) m_state.width = m_state.height;
  }
  // Each corner radius at most half its side.
  const MeasureUnit cornerX = std::min(cornerRx.value_or(cornerRy.value_or(0)), m_state.width / 2);
  const MeasureUnit cornerY = std::min(cornerRy.value_or(cornerRx.value_or(0)), m_state.height / 2);
  m_state.cornerRadius = cornerX == 0 || cornerY == 0 ? 0 : std::min(cornerX, cornerY);
  if (!m_state.dropElement && !failed() && m_state.width >= 1 && m_state.height >= 1 &&
      (SvgShapeNeedsOutline(top()) || (m_state.cornerRadius > 0 && cornerX != cornerY))) {
    // Elliptical corners, or a shear: drawn as the shape's outline.
    return outlineShape(ellipse, ellipse ? m_state.width / 2 : cornerX, ellipse ? m_state.height / 2 : cornerY);
  }
  if (!m_state.dropElement && !failed() && m_state.width >= 1 && m_state.height >= 1) {
    if (auto* round = dynamic_cast<DRElementRoundRect*>(element.get()))
      round->setCornerRadius(std::min(m_state.cornerRadius, std::min(m_state.width, m_state.height) / 2));
    if (ellipse) element->setConstrainedNoResize(true);
    m_state.currentElement = std::move(element);
    if (SvgSetFilledFrameAndProps(m_state, top(), false)) return std::move(m_state.currentElement);
  }
  m_state.currentElement.reset();
  return nullptr;
}

std::unique_ptr<DRElement> SvgReader::outlineShape(bool ellipse, MeasureUnit rx, MeasureUnit ry) {
  auto pixels = [](double measure) { return QString::number(measure / double(kSvgMeasurePerPixel), 'f', 6); };
  const double x = double(m_state.x), y = double(m_state.y);
  const double w = double(m_state.width), h = double(m_state.height);
  const QString arc = QStringLiteral(" A %1 %2 0 0 1 ").arg(pixels(double(rx)), pixels(double(ry)));
  auto point = [&pixels](double px, double py) { return pixels(px) + QLatin1Char(' ') + pixels(py); };
  QString data;
  if (ellipse) {
    // Clockwise from the right end of the horizontal axis, as SVG's path.
    data = QStringLiteral("M ") + point(x + rx, y) + arc + point(x, y + ry) + arc + point(x - rx, y) + arc +
           point(x, y - ry) + arc + point(x + rx, y) + QStringLiteral(" Z");
  } else if (rx == 0 || ry == 0) {
    data = QStringLiteral("M ") + point(x, y) + QStringLiteral(" H ") + pixels(x + w) + QStringLiteral(" V ") +
           pixels(y + h) + QStringLiteral(" H ") + pixels(x) + QStringLiteral(" Z");
  } else {
    // Clockwise from the top edge's first corner; sides the corners fill
    // whole are left out.
    auto side = [&pixels](const char* command, double length, double to) -> QString {
      return length > 0 ? QLatin1String(command) + pixels(to) : QString();
    };
    const double sideX = w - 2.0 * double(rx), sideY = h - 2.0 * double(ry);
    data = QStringLiteral("M ") + point(x + rx, y) + side(" H ", sideX, x + w - rx) + arc + point(x + w, y + ry) +
           side(" V ", sideY, y + h - ry) + arc + point(x + w - rx, y + h) + side(" H ", sideX, x + rx) + arc +
           point(x, y + h - ry) + side(" V ", sideY, y + ry) + arc + point(x + rx, y) + QStringLiteral(" Z");
  }
  DRElementList made;
  DRElementList* collection = m_state.currentCollection;
  m_state.currentCollection = &made;
  m_state.currentElement.reset();
  SvgReadPath(m_state, top(), data);
  m_state.currentCollection = collection;
  if (made.empty()) return nullptr;
  return std::move(made.back());
}

void SvgReader::handleLine() {
  pushLevel();
  m_state.currentId = decoder().stringAttributeForTag(QStringLiteral("id"));
  auto line = std::make_unique<DRElementLine>();
  CSPoint start;
  CSPoint end;
  const CSRect box = top().viewBox;
  const QStringList pairs = attributes();
  for (qsizetype i = 0; i + 1 < pairs.size() && !failed(); i += 2) {
    const QString& value = pairs[i + 1];
    switch (const int attribute = SvgKeyForName(pairs[i])) {
      case kSvgX1:
        start.x = SvgParseMeasure(value, box.width);
        break;
      case kSvgY1:
        start.y = SvgParseMeasure(value, box.height);
        break;
      case kSvgX2:
        end.x = SvgParseMeasure(value, box.width);
        break;
      case kSvgY2:
        end.y = SvgParseMeasure(value, box.height);
        break;
      default:
        SvgHandleCommonAttribute(m_state, top(), attribute, value);
        break;
    }
  }
  if (!m_state.dropElement && !failed()) {
    line->setArrow(std::nullopt);
    line->setStartPoint(start);
    line->setEndPoint(end);
    m_state.clearWorkingFrame();
    SvgApplyTransforms(m_state, top(), *line);
    SvgFinishElement(m_state, top(), *line);
    keep(std::move(line));
  }
  m_state.dropElement = false;
  popLevel();
  finishShapeTag();
}

void SvgReader::handlePoly(bool closed) {
  pushLevel();
  m_state.currentId = decoder().stringAttributeForTag(QStringLiteral("id"));
  QString points;
  const QStringList pairs = attributes();
  for (qsizetype i = 0; i + 1 < pairs.size() && !failed(); i += 2) {
    const int attribute = SvgKeyForName(pairs[i]);
    if (attribute == kSvgPoints) {
      points = pairs[i + 1];
    } else {
      SvgHandleCommonAttribute(m_state, top(), attribute, pairs[i + 1]);
    }
  }
  if (!m_state.dropElement && !failed()) {
    SvgStartPolygon(m_state).setClosed(closed);
    m_state.clearWorkingFrame();
    m_state.pathPointCount = 0;
    SvgReadPoints(m_state, points);
    keepPolygons([this] { SvgFinishPolygon(m_state, top()); });
  }
  m_state.dropElement = false;
  popLevel();
  finishShapeTag();
}

void SvgReader::handlePath() {
  pushLevel();
  m_state.currentId = decoder().stringAttributeForTag(QStringLiteral("id"));
  QString data;
  const QStringList pairs = attributes();
  for (qsizetype i = 0; i + 1 < pairs.size() && !failed(); i += 2) {
    const int attribute = SvgKeyForName(pairs[i]);
    if (attribute == kSvgD) {
      data = pairs[i + 1];
    } else {
      SvgHandleCommonAttribute(m_state, top(), attribute, pairs[i + 1]);
    }
  }
  if (!m_state.dropElement && !failed()) keepPolygons([this, &data] { SvgReadPath(m_state, top(), data); }, true);
  m_state.dropElement = false;
  popLevel();
  finishShapeTag();
}

// How a text along a path is placed, from SVG's terms on the textPath: a
// length to fill spreads it over the path; the middle of the text at the
// middle of the path centres it, its end at the path's end puts it against
// the end. Any other placement keeps the alignment the text's style gave;
// `offsetLost` then says whether the textPath asked for a start offset that
// placement does not keep (a text starts, centres or ends on its path,
// nowhere between).
int PathTextAlignment(const CSXmlAttributes& textPath, int32_t textAnchor, int alignment, bool* offsetLost) {
  *offsetLost = false;
  int32_t anchor = textAnchor;
  const QString ownAnchor = textPath.value(QStringLiteral("text-anchor")).trimmed();
  if (ownAnchor == QLatin1String("middle")) anchor = kSvgAnchorMiddle;
  if (ownAnchor == QLatin1String("end")) anchor = kSvgAnchorEnd;
  if (ownAnchor == QLatin1String("start")) anchor = kSvgAnchorStart;
  const QString offsetAttribute = textPath.value(QStringLiteral("startOffset"));
  const QStringView offsetText = QStringView(offsetAttribute).trimmed();
  double offset = 0;
  bool ok = true;
  if (offsetText.endsWith(QLatin1Char('%'))) {
    offset = offsetText.chopped(1).toDouble(&ok) / 100;
  } else if (!offsetText.isEmpty()) {
    // A length along the path: only its start can be told without the path.
    bool parsed = false;
    ok = offsetText.toDouble(&parsed) == 0 && parsed;
  }
  if (!ok) {
    // A length along the path other than 0 (one that cannot be read counts
    // as none).
    *offsetLost = !offsetText.endsWith(QLatin1Char('%')) && SvgParseMeasure(offsetText, 0) != 0;
    return alignment;
  }
  const double length = textPath.value(QStringLiteral("textLength")).trimmed().toDouble(&ok);
  if (ok && length > 0 && offset == 0 && anchor == kSvgAnchorStart) return kTextAlignJustified;
  if (anchor == kSvgAnchorMiddle && offset == 0.5) return kTextAlignCenter;
  if (anchor == kSvgAnchorEnd && offset == 1) return kTextAlignRight;
  *offsetLost = offset != 0;
  return alignment;
}

// The colour a text of the level is drawn in.
Kolor TextKolor(const DRSvgProps& level) {
  const Kolor kolor = level.fillSpecified ? level.fillKolor : level.lineInfo.kolor();
  return IsVisibleKolor(kolor) ? kolor : g_blackKolor;
}

void SvgReader::handleText() {
  pushLevel();
  m_state.currentId = decoder().stringAttributeForTag(QStringLiteral("id"));
  m_state.clearWorkingFrame();
  MeasureUnit x = 0;
  MeasureUnit y = 0;
  const CSRect box = top().viewBox;
  const QStringList pairs = attributes();
  for (qsizetype i = 0; i + 1 < pairs.size() && !failed(); i += 2) {
    const QString& value = pairs[i + 1];
    switch (const int attribute = SvgKeyForName(pairs[i])) {
      case kSvgX:
        x = SvgParseMeasure(FirstOfList(value), box.width);
        break;
      case kSvgY:
        y = SvgParseMeasure(FirstOfList(value), box.height);
        break;
      case kSvgDx:
        x = Add(x, SvgParseMeasure(FirstOfList(value), box.width));
        break;
      case kSvgDy:
        y = Add(y, SvgParseMeasure(FirstOfList(value), box.height));
        break;
      case kSvgTextAlign:
        SvgSetAlignment(top(), value);
        break;
      case kSvgTextAnchor:
        SvgSetTextAnchor(top(), value);
        break;
      case kSvgInlineSize:
        m_state.width = SvgParseMeasure(value, box.width);
        break;
      case kSvgRotate:
        // Turns each glyph on its own, which a text element cannot.
        break;
      default:
        SvgHandleCommonAttribute(m_state, top(), attribute, value);
        break;
    }
  }
  // A textPath right inside puts the text along a path.
  CSXmlAttributes pathAttributes;
  bool onPath = false;
  if (decoder().startTag() && !decoder().endTag()) {
    onPath = decoder().followingTagWithAttributes(&pathAttributes, nullptr) == QLatin1String("textPath");
  }
  if (decoder().startTag() && !decoder().endTag() && nestedStylesDiffer(x, y)) top().leftOut |= kSvgLeftOutTspanStyles;
  // A text on one line comes as a whole element with its value; a text
  // inside a text is not drawn.
  if (decoder().startTag() && !decoder().endTag()) decoder().coalesceMixedContent(u"text");
  const QString text = decoder().value().simplified();
  if (onPath && !m_state.dropElement && !failed() && !text.isEmpty()) {
    if (std::unique_ptr<DRElementPolygon> polygon = textPathPolygon(pathAttributes)) {
      const DRSvgProps& level = top();
      const Kolor kolor = TextKolor(level);
      DRLineInfo line = level.lineInfo;
      line.setKolor(kolor);
      polygon->setLineInfo(line);
      polygon->setText(text);
      DRTextInfo info = level.textInfo;
      bool offsetLost = false;
      info.setAlignment(PathTextAlignment(pathAttributes, level.textAnchor, info.alignment(), &offsetLost));
      if (offsetLost) top().leftOut |= kSvgLeftOutTextPathOffsets;
      polygon->setTextInfo(info);
      if (polygon->closedForSvgFill()) {
        polygon->setClosed(false);
        polygon->setClosedForSvgFill(false);
      }
      keep(std::move(polygon));
    }
  } else if (!m_state.dropElement && !failed() && !text.isEmpty()) {
    DRSvgProps& level = top();
    auto element = std::make_unique<DRElementText>();
    DRTextInfo info = level.textInfo;
    info.setTextKolor(TextKolor(level));
    element->setTextInfo(info);
    element->setText(text);
    const QFont font = info.fontValue();
    const QFontMetricsF metrics(font, TextReferenceDevice());
    m_state.x = x;
    if (m_state.width <= 0 || m_state.width == kSvgUnsetSize) {
      // The box is the text and a margin: the text itself starts, centres
      // or ends at x, as the anchor says, wherever the box lays it.
      const double textPoints = SizeOfTextInFont(text, font).width();
      m_state.width = SaturatingRound<MeasureUnit>((textPoints + 8) * double(kMeasurePerPoint));
      m_state.x = Sub(x, SaturatingRound<MeasureUnit>(TextStartInBox(info.alignment(), textPoints, textPoints + 8,
                                                                     level.textAnchor) *
                                                      double(kMeasurePerPoint)));
    } else {
      if (level.textAnchor == kSvgAnchorEnd) m_state.x = Sub(m_state.x, m_state.width);
      if (level.textAnchor == kSvgAnchorMiddle) m_state.x = Sub(m_state.x, m_state.width / 2);
    }
    m_state.y = Sub(y, SaturatingRound<MeasureUnit>(metrics.ascent() * double(kMeasurePerPoint)));
    element->setFrame(CSRect{m_state.x, m_state.y, m_state.width, kMeasurePerPoint});
    element->setHeight();
    m_state.height = element->frame().height;
    element->setOriginalSize(CSPoint{m_state.width, m_state.height});
    SvgApplyTransforms(m_state, level, *element);
    SvgFinishElement(m_state, level, *element);
    keep(std::move(element));
  }
  m_state.dropElement = false;
  popLevel();
  m_state.currentElement.reset();
  m_state.currentId.clear();
  m_pendingNotes.clear();
}

bool SvgReader::nestedStylesDiffer(MeasureUnit x, MeasureUnit y) {
  const DRSvgProps& text = top();
  const CSRect box = text.viewBox;
  bool differs = false;
  decoder().visitNestedTags([&] {
    if (localName() != u"tspan") return true;
    const std::unique_ptr<DRSvgProps> span = text.copy();
    const bool dropped = m_state.dropElement;
    const MeasureUnit width = m_state.width;
    const QStringList pairs = attributes();
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
      const QString& value = pairs[i + 1];
      switch (const int key = SvgKeyForName(pairs[i])) {
        case kSvgX:
          differs = differs || SvgParseMeasure(FirstOfList(value), box.width) != x;
          break;
        case kSvgY:
          differs = differs || SvgParseMeasure(FirstOfList(value), box.height) != y;
          break;
        case kSvgDx:
        case kSvgDy:
          differs = differs || SvgParseMeasure(FirstOfList(value), box.width) != 0;
          break;
        default:
          SvgHandleCommonAttribute(m_state, *span, key, value);
          break;
      }
    }
    m_state.dropElement = dropped;
    m_state.width = width;
    differs = differs || TextKolor(*span) != TextKolor(text) ||
              span->textInfo.fontValue() != text.textInfo.fontValue() ||
              span->textInfo.isUnderlined() != text.textInfo.isUnderlined();
    return !differs;
  });
  return differs;
}

void SvgReader::handleUse() {
  QString target = attribute("href");
  if (target.isNull()) target = attribute("xlink:href");
  const bool empty = decoder().startTag() && decoder().endTag();
  target = target.trimmed();
  if (!target.startsWith(QLatin1Char('#'))) {
    if (!empty) skipElement();
    return;
  }
  const QString id = target.mid(1);
  const auto named = m_state.named.constFind(id);
  if (named != m_state.named.constEnd()) {
    if (const Kolor* kolor = std::get_if<Kolor>(&*named)) top().currentKolor = *kolor;
  }
  const std::shared_ptr<SvgDefinition> definition = m_stored.value(id);
  if (!definition) m_state.missedReference = true;
  // A use of an image or a symbol draws nothing here.
  if (const auto skipped = m_skipped.constFind(id); !definition && skipped != m_skipped.constEnd()) {
    uint32_t own = 0;
    if (shownWith(attributes(), &own)) noteLeftOut(*skipped | own);
  }
  // What the use draws is kept under its own id, for a use of the use.
  const QString ownId = decoder().stringAttributeForTag(QStringLiteral("id"));
  DRElementList* const drawnInto = m_state.currentCollection;
  const size_t drawnBefore = drawnInto ? drawnInto->size() : 0;
  // A use inside the definition or group it names (or one that holds it) is
  // skipped.
  const bool open =
      std::any_of(m_definitions.begin(), m_definitions.end(), [&definition](const auto& d) { return d == definition; }) ||
      std::any_of(m_open.begin(), m_open.end(), [&id](const OpenContainer& c) { return c.id == id; });
  if (definition && !open) {
    {
      pushLevel();
      const CSRect box = top().viewBox;
      MeasureUnit dx = 0;
      MeasureUnit dy = 0;
      const QStringList pairs = attributes();
      // What the use says of style: read before what its shapes say, so
      // that it applies only where they say nothing.
      QStringList usePairs;
      for (qsizetype i = 0; i + 1 < pairs.size() && !failed(); i += 2) {
        const int attribute = SvgKeyForName(pairs[i]);
        if (attribute == kSvgX) {
          dx = SvgParseMeasure(pairs[i + 1], box.width);
        } else if (attribute == kSvgY) {
          dy = SvgParseMeasure(pairs[i + 1], box.height);
        } else if (attribute == kSvgTransform || attribute == kSvgVisibility || attribute == kSvgDisplay ||
                   attribute == kSvgClipPath || attribute == kSvgMask || attribute == kSvgFilter ||
                   attribute == kSvgOpacity) {
          SvgHandleCommonAttribute(m_state, top(), attribute, pairs[i + 1]);
        } else if (attribute != kSvgWidth && attribute != kSvgHeight && attribute != kSvgHref &&
                   attribute != kSvgXlinkHref && pairs[i] != QLatin1String("id")) {
          usePairs << pairs[i] << pairs[i + 1];
        }
      }
      // The use's x and y move what it draws before its own transform.
      if (dx != 0 || dy != 0) SvgComposeTransform(top(), QTransform::fromTranslate(double(dx), double(dy)));
      const size_t count = definition->elements.size();
      if (!m_state.dropElement && !top().hidden) noteLeftOut(definition->leftOut | drawnLeftOut(top()));
      // Copies count before they are made: chains of uses grow fast.
      if (m_elementCount + count > kSvgMaxElements) fail(g_svgFormatReason);
      // Inside definitions an unmoved use shares what it names.
      const bool share = m_defsDepth > 0 && top().matrix.isIdentity() && !m_definitions.empty();
      for (size_t i = 0; i < count && share && !failed() && !m_state.dropElement; ++i) {
        if (countElement()) m_definitions.back()->add(definition->elements[i], definition->sources[i]);
      }
      for (size_t i = 0; i < count && !share && !failed() && !m_state.dropElement; ++i) {
        std::unique_ptr<DRElement> element;
        bool hidden = top().hidden;
        if (const std::shared_ptr<const SvgShapeSource>& source = definition->sources[i]) {
          // Closed shapes are built again from what they were written with.
          pushLevel();
          // A shape named itself takes its style from the use, not from
          // the groups it was defined in.
          element = buildClosedShape(source->key,
                                     usePairs + (definition->group ? source->inherited : QStringList()) + source->own);
          hidden = top().hidden;
          m_state.dropElement = false;
          popLevel();
        } else {
          element = placeCopy(*definition->elements[i]);
        }
        m_state.currentId.clear();
        if (element && !hidden) keep(std::move(element));
      }
      m_state.dropElement = false;
      popLevel();
    }
    if (!ownId.isEmpty() && m_defsDepth == 0 && drawnInto && drawnInto == m_state.currentCollection &&
        drawnInto->size() > drawnBefore)
      storeLastDrawn(ownId, *drawnInto, drawnInto->size() - drawnBefore);
  }
  if (!empty) skipElement();
}

std::unique_ptr<DRElement> SvgReader::placeCopy(const DRElement& original) {
  if (const auto* compound = dynamic_cast<const DRElementMultipath*>(&original)) {
    // Each member placed again as the polygon it was, then joined again
    // with the compound's style.
    const CSRect frame = compound->frame();
    DRElementList members;
    for (const auto& member : compound->subelements()) {
      std::unique_ptr<DRElement> absolute = member->copy();
      if (!absolute) continue;
      CSRect placed = absolute->frame();
      placed.x = Add(placed.x, frame.x);
      placed.y = Add(placed.y, frame.y);
      absolute->setFrame(placed);
      if (std::unique_ptr<DRElement> moved = placeCopy(*absolute)) members.push_back(std::move(moved));
    }
    if (members.empty()) return nullptr;
    auto result = std::make_unique<DRElementMultipath>(std::move(members));
    result->setFillRule(compound->fillRule());
    result->setFillKolor(compound->fillKolor());
    result->setGradient(compound->gradientStyle() ? std::optional<DRGradient>(*compound->gradientStyle()) : std::nullopt);
    std::optional<DRLineInfo> style = compound->lineInfo();
    if (style) SvgScaleLineWidth(*style, SvgStrokeScale(top()));
    result->setLineInfo(style);
    return result;
  }
  std::unique_ptr<DRElement> copy = original.copy();
  if (!copy) return nullptr;
  const int type = copy->elementType();
  if (type != kElementEllipse && type != kElementRectangle && type != kElementRoundRect && type != kElementLine &&
      type != kElementPolygon && type != kElementText)
    return nullptr;
  // Placed again from where it was defined.
  auto levelCopy = top().copy();
  const CSRect frame = copy->frame();
  m_state.x = Add(frame.x, Sub(levelCopy->viewBox.x, m_state.documentOrigin.x));
  m_state.y = Add(frame.y, Sub(levelCopy->viewBox.y, m_state.documentOrigin.y));
  m_state.width = frame.width;
  m_state.height = frame.height;
  if (auto* line = dynamic_cast<DRElementLine*>(copy.get())) {
    const CSPoint origin{m_state.x, m_state.y};
    line->setStartPoint(CSPoint{Add(line->startPoint().x, origin.x), Add(line->startPoint().y, origin.y)});
    line->setEndPoint(CSPoint{Add(line->endPoint().x, origin.x), Add(line->endPoint().y, origin.y)});
    SvgApplyTransforms(m_state, *levelCopy, *copy);
    // The line keeps the style it was defined with, its width scaled as
    // the use's transforms scale.
    std::optional<DRLineInfo> style = copy->lineInfo();
    SvgFinishElement(m_state, *levelCopy, *copy);
    if (style) SvgScaleLineWidth(*style, SvgStrokeScale(*levelCopy));
    copy->setLineInfo(style);
  } else {
    SvgApplyTransforms(m_state, *levelCopy, *copy);
    if (std::optional<DRLineInfo> style = copy->lineInfo()) {
      SvgScaleLineWidth(*style, SvgStrokeScale(*levelCopy));
      copy->setLineInfo(style);
    }
    if (auto* polygon = dynamic_cast<DRElementPolygon*>(copy.get())) {
      polygon->setOriginalSize(CSPoint{m_state.width, m_state.height});
    }
    SvgSetElementFrame(m_state, *levelCopy, *copy, CSRect{m_state.x, m_state.y, m_state.width, m_state.height});
  }
  return copy;
}

std::unique_ptr<DRElementPolygon> SvgReader::textPathPolygon(const CSXmlAttributes& attributes) {
  std::unique_ptr<DRElement> made;
  const QString data = attributes.value(QStringLiteral("path"));
  if (!data.isNull() && data.trimmed() != QLatin1String("none")) {
    DRElementList scratch;
    DRElementList* collection = m_state.currentCollection;
    m_state.currentCollection = &scratch;
    SvgReadPath(m_state, top(), data);
    m_state.currentCollection = collection;
    if (!scratch.empty()) made = std::move(scratch.back());
  } else {
    QString target = attributes.value(QStringLiteral("href"));
    if (target.isNull()) target = attributes.value(QStringLiteral("xlink:href"));
    target = target.trimmed();
    if (!target.startsWith(QLatin1Char('#'))) return nullptr;
    const std::shared_ptr<SvgDefinition> definition = m_stored.value(target.mid(1));
    if (!definition || definition->elements.size() != 1 ||
        definition->elements.front()->elementType() != kElementPolygon)
      return nullptr;
    made = placeCopy(*definition->elements.front());
  }
  auto* polygon = dynamic_cast<DRElementPolygon*>(made.get());
  if (!polygon) return nullptr;
  made.release();
  return std::unique_ptr<DRElementPolygon>(polygon);
}

void SvgReader::handleGradient(bool radial) {
  const QString id = attribute("id");
  const bool empty = decoder().startTag() && decoder().endTag();
  if (id.isEmpty()) {
    if (!empty) skipElement();
    return;
  }
  SvgGradientSource source;
  source.id = id;
  source.radial = radial;
  source.pairs = attributes();
  source.box = top().viewBox;
  QString base = attribute("href");
  if (base.isNull()) base = attribute("xlink:href");
  source.base = base;
  if (!empty) source.stops = readStops(source.pairs);
  const QString baseId = base.trimmed().startsWith(QLatin1Char('#')) ? base.trimmed().mid(1) : QString();
  // A gradient that names a base stands as it can until it is painted with
  // (or the file ends): then it is made from its chain of bases as they
  // stand, whatever order they came in. Only a gradient that some chain may
  // hold makes the chains made so far look again: one named as a base, or
  // an id read before.
  if (m_gradientBases.contains(id) || m_state.named.contains(id)) ++m_gradientEpoch;
  m_gradientReads.insert(id, m_gradientEpoch);
  if (!baseId.isEmpty() && m_gradientBases.size() < qsizetype(kSvgMaxElements)) m_gradientBases.insert(baseId);
  if (!baseId.isEmpty() && m_basedGradients.size() < qsizetype(kSvgMaxElements)) {
    if (!m_basedGradients.contains(id)) m_basedGradientOrder.push_back(id);
    m_basedGradients.insert(id, source);
  } else {
    m_basedGradients.remove(id);
  }
  m_resolvedGradients.remove(id);
  defineGradient(source);
}

std::vector<CSGradientStop> SvgReader::readStops(const QStringList& pairs) {
  // "currentColor" in a stop is the colour in force there; "inherit" is
  // the gradient's own stop colour.
  Kolor current = top().currentKolor;
  Kolor inherited = g_blackKolor;
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i] == QLatin1String("color")) current = SvgColorProperty(current, pairs[i + 1]);
    if (SvgKeyForName(pairs[i]) == kSvgStopColor) inherited = KolorFromCssColor(pairs[i + 1]);
  }
  // The stops, up to the gradient's end tag.
  std::vector<CSGradientStop> stops;
  const int64_t level = decoder().level();
  while (!failed() && decoder().getNextTag()) {
    if (decoder().endTag() && !decoder().startTag() && decoder().level() < level) break;
    if (!decoder().startTag() || tagKey() != kSvgStop) continue;
    double offset = 0;
    QString colour;
    QString stopCurrent;
    double opacity = 1;
    auto property = [&](int key, const QString& value) {
      if (key == kSvgOffset) offset = SvgParsePercentageCore(value, false, 1.0);
      if (key == kSvgStopColor) colour = value;
      if (key == kSvgStopOpacity) opacity = SvgParsePercentageCore(value, false, 1.0);
    };
    const QStringList stopPairs = attributes();
    for (qsizetype i = 0; i + 1 < stopPairs.size(); i += 2) {
      const int key = SvgKeyForName(stopPairs[i]);
      if (key == kSvgStyle) {
        ParseCssString(stopPairs[i + 1], [&property](int cssKey, const QString& value) {
          if (cssKey == kCssOffset) property(kSvgOffset, value);
          if (cssKey == kCssStopColor) property(kSvgStopColor, value);
          if (cssKey == kCssStopOpacity) property(kSvgStopOpacity, value);
        });
      } else if (stopPairs[i] == QLatin1String("color")) {
        stopCurrent = stopPairs[i + 1];
      } else {
        property(key, stopPairs[i + 1]);
      }
    }
    Kolor kolor = g_blackKolor;
    if (colour.trimmed().compare(QLatin1String("currentColor"), Qt::CaseInsensitive) == 0) {
      kolor = stopCurrent.isNull() ? current : SvgColorProperty(current, stopCurrent);
    } else if (colour.trimmed() == QLatin1String("inherit")) {
      kolor = inherited;
    } else if (!colour.isNull()) {
      kolor = KolorFromCssColor(colour);
    }
    if (opacity != 1 && KolorOpacity(kolor) <= 100) {
      kolor = MakeKolor(KolorRed(kolor), KolorGreen(kolor), KolorBlue(kolor),
                        int(std::lround(KolorOpacity(kolor) * std::clamp(opacity, 0.0, 1.0))));
    }
    int64_t position = SaturatingRound<int64_t>(offset * 12700);
    // Offsets never fall back, and one equal to the last sits just past it
    // so that both colours are kept: the change between them is sharp.
    if (!stops.empty()) position = std::min(std::max(position, stops.back().position + 1), kGradientStopScale);
    stops.push_back(CSGradientStop{position, kolor});
    if (!decoder().endTag()) skipElement();
  }
  return stops;
}

void SvgReader::defineGradient(const SvgGradientSource& source) {
  const QString& id = source.id;
  const bool radial = source.radial;
  const QString& base = source.base;
  const bool empty = !source.stops.has_value();
  std::optional<DRGradient> gradient;
  bool defined = true;
  if (!base.isNull() && base.trimmed().startsWith(QLatin1Char('#'))) {
    const auto found = m_state.named.constFind(base.trimmed().mid(1));
    if (found != m_state.named.constEnd()) {
      if (const auto* baseGradient = std::get_if<DRGradient>(&*found)) {
        gradient = *baseGradient;
      } else {
        defined = false;
      }
    }
  }
  const bool hasBase = gradient.has_value();
  // A base of the other kind gives its stops only.
  const bool baseGeometry = hasBase && gradient->isRadial() == radial;
  if (!gradient) gradient.emplace();
  const CSRect& box = source.box;
  const QStringList& pairs = source.pairs;
  bool coordinates = false;
  // Where the gradient lies on the box, from the base and then its own
  // attributes.
  SvgGradientSpan span;
  bool userSpace = false;
  if (!base.isNull()) {
    const auto baseSpan = m_state.gradientSpans.constFind(base.trimmed().mid(1));
    if (baseSpan != m_state.gradientSpans.constEnd()) span = *baseSpan;
  }
  // Units and the transform come from the base unless the gradient names
  // its own.
  userSpace = span.userSpace;
  QTransform transform = span.transform;
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    const double fraction = SvgParsePercentageCore(pairs[i + 1], true, 0);
    if (pairs[i] == QLatin1String("gradientUnits")) userSpace = pairs[i + 1].trimmed() == QLatin1String("userSpaceOnUse");
    if (pairs[i] == QLatin1String("gradientTransform")) transform = SvgParseTransformList(pairs[i + 1], box);
    if (radial && SvgKeyForName(pairs[i]) == kSvgR) span.radius = std::clamp(fraction, 0.0, 1e6);
    if (radial) continue;
    if (SvgKeyForName(pairs[i]) == kSvgX1) span.x1 = std::clamp(fraction, -1e6, 1e6);
    if (SvgKeyForName(pairs[i]) == kSvgY1) span.y1 = std::clamp(fraction, -1e6, 1e6);
    if (SvgKeyForName(pairs[i]) == kSvgX2) span.x2 = std::clamp(fraction, -1e6, 1e6);
    if (SvgKeyForName(pairs[i]) == kSvgY2) span.y2 = std::clamp(fraction, -1e6, 1e6);
  }
  if (userSpace) {
    // Measures of the user space, laid on each shape's box when it is
    // filled: a linear gradient from (x1, y1) to (x2, y2), a radial one
    // out to r from its focus.
    span = SvgGradientSpan{};
    span.userSpace = true;
    span.x2 = double(box.width);
    const double diagonal = SvgNormalizedDiagonal(double(box.width), double(box.height));
    span.radius = diagonal / 2;
    std::optional<double> cx, cy, fx, fy;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
      const QString& value = pairs[i + 1];
      switch (SvgKeyForName(pairs[i])) {
        case kSvgX1:
          span.x1 = double(SvgParseMeasure(value, box.width));
          break;
        case kSvgY1:
          span.y1 = double(SvgParseMeasure(value, box.height));
          break;
        case kSvgX2:
          span.x2 = double(SvgParseMeasure(value, box.width));
          break;
        case kSvgY2:
          span.y2 = double(SvgParseMeasure(value, box.height));
          break;
        case kSvgR:
          span.radius =
              double(std::max<MeasureUnit>(SvgParseMeasure(value, SaturatingRound<MeasureUnit>(diagonal)), 0));
          break;
        case kSvgCx:
          cx = double(SvgParseMeasure(value, box.width));
          break;
        case kSvgCy:
          cy = double(SvgParseMeasure(value, box.height));
          break;
        case kSvgFx:
          fx = double(SvgParseMeasure(value, box.width));
          break;
        case kSvgFy:
          fy = double(SvgParseMeasure(value, box.height));
          break;
        default:
          break;
      }
    }
    if (radial) {
      span.x1 = fx.value_or(cx.value_or(double(box.width) / 2));
      span.y1 = fy.value_or(cy.value_or(double(box.height) / 2));
    }
  }
  span.transform = transform;
  if (radial) {
    std::optional<double> cx, cy, fx, fy;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
      const double fraction = SvgParsePercentageCore(pairs[i + 1], false, 1.0);
      switch (SvgKeyForName(pairs[i])) {
        case kSvgCx:
          cx = fraction;
          break;
        case kSvgCy:
          cy = fraction;
          break;
        case kSvgFx:
          fx = fraction;
          break;
        case kSvgFy:
          fy = fraction;
          break;
        default:
          continue;
      }
      coordinates = true;
    }
    if (coordinates || !baseGeometry) {
      const double centreX = cx.value_or(0.5);
      const double centreY = cy.value_or(0.5);
      const double focusX = fx.value_or(centreX);
      const double focusY = fy.value_or(centreY);
      gradient->setRadialCenter(CSPoint{SaturatingRound<MeasureUnit>((focusX - 0.5) * 2 * 12700),
                                        SaturatingRound<MeasureUnit>(-(focusY - 0.5) * 2 * 12700)});
    }
    gradient->setRadial(true);
  } else {
    MeasureUnit x1 = 0, y1 = 0, y2 = 0;
    MeasureUnit x2 = box.width > 0 ? box.width : kDefaultGradientWidth;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
      const QString& value = pairs[i + 1];
      switch (SvgKeyForName(pairs[i])) {
        case kSvgX1:
          x1 = SvgParseMeasure(value, box.width);
          break;
        case kSvgX2:
          x2 = SvgParseMeasure(value, box.width);
          break;
        case kSvgY1:
          y1 = SvgParseMeasure(value, box.height);
          break;
        case kSvgY2:
          y2 = SvgParseMeasure(value, box.height);
          break;
        default:
          continue;
      }
      coordinates = true;
    }
    if (coordinates || !baseGeometry) {
      gradient->setLinearAngle(SvgGradientAngle(double(x2) - double(x1), double(y2) - double(y1)));
    }
    gradient->setRadial(false);
  }
  // One stop paints its colour alone and none paint nothing; a gradient
  // that names a base shares the base's stops until it has its own.
  std::optional<Kolor> solid;
  if (hasBase) {
    const auto baseSolid = m_state.gradientSolids.constFind(base.trimmed().mid(1));
    if (baseSolid != m_state.gradientSolids.constEnd()) solid = *baseSolid;
  } else {
    solid = g_nilKolor;
  }
  if (!empty) {
    std::vector<CSGradientStop> stops = *source.stops;
    if (stops.size() == 1) solid = stops.front().kolor;
    if (stops.size() >= 2) {
      // The first and last colours pad the ends.
      solid.reset();
      if (stops.front().position > 0) stops.insert(stops.begin(), CSGradientStop{0, stops.front().kolor});
      if (stops.back().position < kGradientStopScale)
        stops.push_back(CSGradientStop{kGradientStopScale, stops.back().kolor});
      gradient->setStops(stops);
    }
  }
  if (defined) {
    m_stored.remove(id);
    m_state.named.insert(id, *gradient);
    m_state.gradientSpans.remove(id);
    m_state.gradientSolids.remove(id);
    if (solid) m_state.gradientSolids.insert(id, *solid);
    m_state.gradientSpans.insert(id, span);
  }
}

bool SvgReader::resolveGradientChain(const QString& start) {
  if (!m_basedGradients.contains(start)) return true;
  const auto resolved = m_resolvedGradients.constFind(start);
  if (resolved != m_resolvedGradients.constEnd() && resolved->epoch == m_gradientEpoch) return resolved->whole;
  // Each gradient names one base, so its bases form a chain: it is walked
  // down to a gradient without a base of its own, and the gradients on it
  // that were made before a gradient below them was read are made again,
  // from the bottom up.
  std::vector<QString> chain;
  QSet<QString> onChain;
  bool whole = true;
  uint64_t newest = 0;  // the last read of a gradient at the bottom
  QString id = start;
  for (;;) {
    if (onChain.contains(id) || chain.size() >= kMaxGradientChain) break;
    const auto named = m_state.named.constFind(id);
    if (named == m_state.named.constEnd()) {
      whole = false;
      break;
    }
    // A gradient of this id read without a base, or replaced by something
    // else than a gradient, ends the chain as it stands.
    const auto source = m_basedGradients.constFind(id);
    if (source == m_basedGradients.constEnd() || !std::holds_alternative<DRGradient>(*named)) {
      newest = m_gradientReads.value(id, 0);
      break;
    }
    chain.push_back(id);
    onChain.insert(id);
    const QString base = source->base.trimmed();
    if (!base.startsWith(QLatin1Char('#'))) break;
    id = base.mid(1);
  }
  bool remade = false;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    newest = std::max(newest, m_gradientReads.value(*it, 0));
    const auto made = m_resolvedGradients.constFind(*it);
    if (remade || made == m_resolvedGradients.constEnd() || made->epoch < newest || made->whole != whole) {
      defineGradient(m_basedGradients.value(*it));
      m_resolvedGradients.insert(*it, ResolvedGradient{m_gradientEpoch, whole});
      remade = true;
    }
  }
  return whole;
}

void SvgReader::resolveGradientChains() {
  // Every gradient is made once, after the chain below it.
  QSet<QString> made;
  std::vector<QString> chain;
  QSet<QString> onChain;
  for (const QString& start : m_basedGradientOrder) {
    chain.clear();
    onChain.clear();
    QString id = start;
    for (;;) {
      if (made.contains(id) || onChain.contains(id)) break;
      const auto source = m_basedGradients.constFind(id);
      const auto named = m_state.named.constFind(id);
      if (source == m_basedGradients.constEnd() || named == m_state.named.constEnd() ||
          !std::holds_alternative<DRGradient>(*named))
        break;
      chain.push_back(id);
      onChain.insert(id);
      const QString base = source->base.trimmed();
      if (!base.startsWith(QLatin1Char('#'))) break;
      id = base.mid(1);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      defineGradient(m_basedGradients.value(*it));
      made.insert(*it);
    }
  }
}

void SvgReader::handleColor() {
  const QString id = attribute("id");
  if (decoder().startTag() && !decoder().endTag()) decoder().coalesceMixedContent();
  const Kolor kolor = KolorFromCssColor(decoder().value());
  top().currentKolor = kolor;
  if (!id.isEmpty()) {
    m_stored.remove(id);
    m_state.named.insert(id, kolor);
  }
}

void SvgReader::handleTag() {
  CSXmlDecoder& d = decoder();
  noteNamespaces();
  if (d.endTag() && !d.startTag()) {
    const int key = tagKey();
    if (!m_switches.empty() && d.level() == m_switches.back().level - 1 && isSwitchTag()) {
      m_switches.pop_back();
      endContainer();
    } else if ((key == kSvgG || key == kSvgSvg) && !m_open.empty()) {
      endContainer();
    } else if (key == kSvgDefs && m_defsDepth > 0) {
      --m_defsDepth;
      m_state.insideDefs = m_defsDepth > 0;
    }
    return;
  }
  if (d.level() > kSvgMaxDepth) {
    fail(g_svgFormatReason);
    return;
  }
  ++m_state.topLevelTags;
  if (!m_switches.empty()) {
    // A direct child of the innermost switch: an element without content
    // stays at the switch's level, one with content opens the next.
    OpenSwitch& open = m_switches.back();
    if (d.level() == (d.endTag() ? open.level : open.level + 1)) {
      if (open.chosen || !ConditionsHold(attributes())) {
        if (!d.endTag()) skipElement();
        return;
      }
      open.chosen = true;
    }
  }
  const int key = tagKey();
  if (key == 0 && isSwitchTag()) {
    m_pendingNotes.clear();
    handleSwitch();
    return;
  }
  if (key == 0 && localName() == u"pattern") {
    m_pendingNotes.clear();
    handlePattern();
    return;
  }
  // Notes of a desc go to the next element tag; any other tag clears them.
  if (key != kSvgDesc && key != kSvgCircle && key != kSvgEllipse && key != kSvgRect && key != kSvgLine &&
      key != kSvgPolygon && key != kSvgPolyline && key != kSvgPath && key != kSvgText)
    m_pendingNotes.clear();
  switch (key) {
    case kSvgSvg:
      handleSvgTag();
      break;
    case kSvgG:
      beginContainer(false);
      break;
    case kSvgDefs:
      if (!(d.startTag() && d.endTag())) ++m_defsDepth;
      m_state.insideDefs = m_defsDepth > 0;
      break;
    case kSvgCircle:
    case kSvgEllipse:
    case kSvgRect:
      handleClosedShape(key);
      break;
    case kSvgLine:
      handleLine();
      break;
    case kSvgPolyline:
      handlePoly(false);
      break;
    case kSvgPolygon:
      handlePoly(true);
      break;
    case kSvgPath:
      handlePath();
      break;
    case kSvgText:
      handleText();
      break;
    case kSvgUse:
      handleUse();
      break;
    case kSvgLinearGradient:
      handleGradient(false);
      break;
    case kSvgRadialGradient:
      handleGradient(true);
      break;
    case kSvgColor:
      handleColor();
      break;
    case kSvgStyle:
      handleStyleSheet();
      break;
    case kSvgDesc: {
      const bool first = m_state.topLevelTags == 1;
      if (d.startTag() && !d.endTag()) d.coalesceMixedContent();
      if (m_defsDepth == 0 && !first) m_pendingNotes = d.value().trimmed();
      break;
    }
    default:
      noteSkippedTag();
      if (d.startTag() && !d.endTag()) skipElement();
      break;
  }
}

std::atomic<uint64_t> g_svgDocumentPasses{0};

std::optional<DRElementList> SvgReader::read(QString* reason) {
  g_svgDocumentPasses.fetch_add(1, std::memory_order_relaxed);
  CSXmlDecoder& d = decoder();
  d.setKeyDecoder(SvgKeyTable());
  const bool first = d.getNextTag();
  if (first) noteNamespaces();
  if (!first || tagKey() != kSvgSvg || !d.startTag()) {
    fail(d.error().isEmpty() ? g_svgFormatReason : d.error());
  } else {
    handleSvgTag();
    m_state.topLevelTags = 0;
    while (!failed() && d.getNextTag()) handleTag();
    if (!failed() && !d.error().isEmpty()) fail(d.error());
  }
  if (failed()) {
    if (reason) *reason = m_state.error;
    return std::nullopt;
  }
  while (!m_open.empty()) endContainer();
  resolveGradientChains();
  DRElementList elements = std::move(m_state.elements);
  const CSPoint minimum = m_state.minimumOrigin;
  if (minimum.x != kSvgUnsetOrigin && minimum.y != kSvgUnsetOrigin) {
    for (auto& element : elements) {
      CSRect frame = element->frame();
      frame.x = Sub(frame.x, minimum.x);
      frame.y = Sub(frame.y, minimum.y);
      element->setFrame(frame);
    }
  }
  return elements;
}

}  // namespace

const CSXmlKeyTable& SvgKeyTable() {
  static const CSXmlKeyTable table = [] {
    CSXmlKeyTable keys;
    for (int key = 1; key <= kSvgKeyCount; ++key) keys.insert(SvgKeyName(key), key);
    return keys;
  }();
  return table;
}

namespace {

// `open` makes a decoder on the file's start; null when it cannot.
std::optional<DRElementList> ReadWith(const std::function<std::unique_ptr<CSXmlDecoder>()>& open, QString* reason,
                                      bool* pathCut, uint32_t* leftOut) {
  SvgReader reader(open());
  std::optional<DRElementList> elements = reader.read(reason);
  // References may name what stands further on: a second reading knows
  // what the first one named. It keeps the first's result when it fails.
  if (elements && reader.missedReference()) {
    if (std::unique_ptr<CSXmlDecoder> again = open()) {
      SvgReader second(std::move(again));
      second.takeNamesOf(reader);
      QString secondReason;
      if (std::optional<DRElementList> read = second.read(&secondReason)) {
        elements = std::move(read);
        if (pathCut) *pathCut = second.pathCut();
        if (leftOut) *leftOut = second.leftOut();
        return elements;
      }
    }
  }
  if (pathCut) *pathCut = elements && reader.pathCut();
  if (leftOut) *leftOut = elements ? reader.leftOut() : 0;
  return elements;
}

}  // namespace

uint64_t SvgDocumentPasses() {
  return g_svgDocumentPasses.load(std::memory_order_relaxed);
}

std::optional<DRElementList> ReadSvgElements(const QByteArray& data, QString* reason, bool* pathCut,
                                             uint32_t* leftOut) {
  std::unique_ptr<CSXmlDecoder> decoder = CSXmlDecoder::createWithData(data);
  if (!decoder) {
    if (reason) *reason = g_svgFormatReason;
    return std::nullopt;
  }
  return ReadWith([&decoder, &data]() { return decoder ? std::move(decoder) : CSXmlDecoder::createWithData(data); },
                  reason, pathCut, leftOut);
}

std::optional<DRElementList> ReadSvgFile(const QString& path, QString* reason, bool* pathCut, uint32_t* leftOut) {
  QString openReason;
  std::unique_ptr<CSXmlDecoder> decoder = CSXmlDecoder::createWithFile(path, &openReason);
  if (!decoder) {
    if (reason) *reason = openReason.isEmpty() ? g_svgFormatReason : openReason;
    return std::nullopt;
  }
  return ReadWith(
      [&decoder, &path]() {
        QString ignored;
        return decoder ? std::move(decoder) : CSXmlDecoder::createWithFile(path, &ignored);
      },
      reason, pathCut, leftOut);
}

QString SvgLeftOutNotice(const QString& path, bool pathCut, uint32_t leftOut) {
  // In the order the README lists them.
  static constexpr LeftOutName kNames[] = {
      {kSvgLeftOutImages, "embedded images"},
      {kSvgLeftOutSymbols, "symbols"},
      {kSvgLeftOutMarkers, "markers"},
      {kSvgLeftOutClipPaths, "clipping paths"},
      {kSvgLeftOutMasks, "masks"},
      {kSvgLeftOutFilters, "filters"},
      {kSvgLeftOutPatterns, "patterns"},
      {kSvgLeftOutTspanStyles, "tspan styles"},
      {kSvgLeftOutTextPathOffsets, "start offsets of text along a path"},
  };
  const QString points = QLocale(QLocale::English).toString(qulonglong(kSvgMaxPathPoints));
  const QString sentence = LeftOutSentence(path, leftOut, kNames);
  if (!pathCut) return sentence;
  if (sentence.isEmpty()) {
    return StringWithFormat(
        "A path in the file %@ has more points than TWdraw reads in one path: it ends after the "
        "first %@.",
        NoticeFileName(path), points);
  }
  return StringWithFormat("%@ A path in it has more points than TWdraw reads in one path: it ends after the first %@.",
                          sentence, points);
}

std::optional<DRElementList> ReadSvgDrawing(const QString& path, QString* reason, QString* notice) {
  bool pathCut = false;
  uint32_t leftOut = 0;
  std::optional<DRElementList> elements = ReadSvgFile(path, reason, &pathCut, &leftOut);
  // A file that draws nothing is no drawing to open.
  if (elements && elements->empty()) {
    elements.reset();
    if (reason) *reason = g_svgEmptyReason;
  }
  if (notice) *notice = elements ? SvgLeftOutNotice(path, pathCut, leftOut) : QString();
  return elements;
}

std::optional<DRElementList> LoadElementsFromSvgFile(const QString& path) {
  QString reason;
  QString notice;
  std::optional<DRElementList> elements = ReadSvgDrawing(path, &reason, &notice);
  return WithImportAlerts(std::move(elements), notice, CantOpenFileMessage(path, reason));
}
