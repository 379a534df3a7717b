/*
 * Implements the shared base of drawing elements. A registry maps element types and tools to maker
 * functions. elementWithXml() reads one record by finding its type tag, making the element and
 * letting readRecord() fill it, and archiveToXml() writes the same tags back. Frame edits keep the
 * original size and proportions and saturate rather than overflow on any 64-bit frame. Drawing is
 * bracketed: setupDrawing() pushes state, turns the painter and sets a shadow, the subclass draws,
 * and finishDrawing() pops that state, draws a selected element's casing and grab dots and
 * reflects it once. Bounds add rotation, line width, shadow and reflection to the frame.
 */
#include "model/DRElement.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "model/DRArrow.h"
#include "model/DRElementHostingView.h"
#include "model/DRKeyTable.h"
#include "model/DRModelServices.h"
#include "model/DRSettings.h"
#include "model/DRTool.h"
#include "model/ModelSupport.h"
#include "model/SpecialtyDrawing.h"
#include "support/CSBlockAllocator.h"
#include "support/CSXmlDecoder.h"
#include "support/CSXmlEncoder.h"
#include "support/GraphicsContext.h"
#include "support/GraphicsHelpers.h"
#include "support/PixelFrame.h"

const QString g_doneSelectingNotification = QStringLiteral("twdraw.doneSelecting");

namespace {

// ---- Saturating measure arithmetic --------------------------------------------------
// Records are taken as they stand, so frames and widths may be anywhere in
// the 64-bit range; derived rectangles saturate instead of wrapping.

MeasureUnit Clamp128(__int128 value) {
  // Any value outside the measure range is pinned to the nearest end, so callers see the largest
  // or smallest measure rather than a wrapped one.
  if (value > std::numeric_limits<MeasureUnit>::max()) return std::numeric_limits<MeasureUnit>::max();
  if (value < std::numeric_limits<MeasureUnit>::min()) return std::numeric_limits<MeasureUnit>::min();
  return MeasureUnit(value);
}
// The sum is taken in 128 bits before clamping, so two 64-bit measures can't wrap: Add(max, 1)
// gives max, and Sub(min, 1) gives min.
MeasureUnit Add(MeasureUnit a, MeasureUnit b) {
  return Clamp128(__int128(a) + b);
}
MeasureUnit Sub(MeasureUnit a, MeasureUnit b) {
  return Clamp128(__int128(a) - b);
}

// ---- Kinds ------------------------------------------------------------------------

struct KindInfo {
  // The type text written as the record's type tag.
  const char* name;
  // The decoder key that a type tag's value is matched against on reading.
  int32_t xmlKey;
  // Elements that share a nonzero class are similar; 0 means similar to nothing.
  int32_t similarity;
};

// Indexed by element type, so the rows must stay in the order of the type constants. Arc and
// ellipse share class 2 and count as similar, while group's 0 makes a group similar to nothing,
// not even another group.
constexpr std::array<KindInfo, kElementTypeCount> kKinds = {{
    {"arc", kXmlArc, 2},
    {"bline", kXmlBline, 3},
    {"bitmap", kXmlBitmap, 1},
    {"ellipse", kXmlEllipse, 2},
    {"group", kXmlGroup, 0},
    {"line", kXmlLine, 3},
    {"multi", kXmlMulti, 2},
    {"polygon", kXmlPolygon, 4},
    {"rect", kXmlRect, 2},
    {"regularpoly", kXmlRegularpoly, 2},
    {"roundrect", kXmlRoundrect, 2},
    {"scribble", kXmlScribble, 4},
    {"text", kXmlText, 5},
}};

// A linear search of the table's xml keys. A key that matches no row gives -1, which
// elementWithXml() treats as an unknown type.
int32_t ElementTypeForXmlKey(int32_t key) {
  for (int32_t type = 0; type < kElementTypeCount; ++type) {
    if (kKinds[size_t(type)].xmlKey == key) return type;
  }
  return -1;
}

// ---- The registry ---------------------------------------------------------------------

std::array<DRElementMaker, kElementTypeCount>& ClassMakers() {
  // A function-local static is built on its first call, so a registration at start-up can't run
  // before the array exists. Slots never registered stay null.
  static std::array<DRElementMaker, kElementTypeCount> makers{};
  return makers;
}

// Tools 0 to kToolNone.
std::array<DRElementMaker, kToolNone + 1>& ToolMakers() {
  // Sized one past kToolNone so that kToolNone itself has a slot.
  static std::array<DRElementMaker, kToolNone + 1> makers{};
  return makers;
}

// Counts the element records being read on this thread, one inside another.
thread_local int t_recordDepth = 0;

// Built on entry to each record read and destroyed on every return, so the depth falls back
// however the reader leaves, early returns included.
struct RecordDepth {
  RecordDepth() { ++t_recordDepth; }
  ~RecordDepth() { --t_recordDepth; }
  RecordDepth(const RecordDepth&) = delete;
  RecordDepth& operator=(const RecordDepth&) = delete;
};

bool IsRecordEnd(const CSXmlDecoder& decoder, int64_t recordLevel) {
  // Only a pure end tag above the record's own level closes it; end tags of the record's children
  // stay at recordLevel or deeper.
  return decoder.endTag() && !decoder.startTag() && decoder.level() < recordLevel;
}

// Reads on through the end tag of the record whose start tag left the
// reader at recordLevel; false when the text ends first.
bool SkipToRecordEnd(CSXmlDecoder& decoder, int64_t recordLevel) {
  // Nested start tags are skipped whole, so their end tags are never taken for the record's. A
  // skip may itself land on the record's end, hence the second check.
  while (decoder.getNextTag()) {
    if (IsRecordEnd(decoder, recordLevel)) return true;
    if (decoder.startTag() && !decoder.endTag()) {
      decoder.skipTag();
      if (IsRecordEnd(decoder, recordLevel)) return true;
    }
  }
  return false;
}

bool IsClosedBasicShape(int32_t type) {
  return type == kElementArc || type == kElementEllipse || type == kElementRectangle || type == kElementRegularPoly ||
         type == kElementRoundRect;
}

// Bent lines, polygons and scribbles get four times the line width of bounds, and show their line
// while resized as well as while drawn.
bool IsScribbleFamily(int32_t type) {
  return type == kElementBentLine || type == kElementPolygon || type == kElementScribble;
}

}  // namespace

// ---- Registry -----------------------------------------------------------------------------

void RegisterElementClass(int32_t elementType, DRElementMaker maker) {
  // Out-of-range types are ignored, so registration can't write outside the array.
  if (elementType < 0 || elementType >= kElementTypeCount) return;
  ClassMakers()[size_t(elementType)] = maker;
}

DRElementMaker RegisteredElementClass(int32_t elementType) {
  // Null for an out-of-range type or for one never registered.
  if (elementType < 0 || elementType >= kElementTypeCount) return nullptr;
  return ClassMakers()[size_t(elementType)];
}

void RegisterElementTool(int32_t tool, DRElementMaker maker) {
  // Unlike element types, the tool range includes kToolNone itself.
  if (tool < 0 || tool > kToolNone) return;
  ToolMakers()[size_t(tool)] = maker;
}

// An out-of-range type gives an empty name, which archiveToXml() then writes as the type.
QString DRElement::typeNameForElementType(int32_t elementType) {
  if (elementType < 0 || elementType >= kElementTypeCount) return QString();
  return QString::fromLatin1(kKinds[size_t(elementType)].name);
}

int32_t DRElement::similarityClass() const {
  if (m_elementType < 0 || m_elementType >= kElementTypeCount) return 0;
  return kKinds[size_t(m_elementType)].similarity;
}

bool DRElement::isSimilarTo(const DRElement& other) const {
  // Both elements must be in the same nonzero class. An element with an out-of-range type gets
  // class 0 and so is similar to nothing.
  const int32_t mine = similarityClass();
  return mine != 0 && mine == other.similarityClass();
}

// ---- Life cycle ---------------------------------------------------------------------------

DRElement::DRElement(int32_t elementType) : m_elementType(int16_t(elementType)) {
  // Constrain and draw-from-centre come from the settings for new elements; resetForRecord()
  // clears both again for an element read from a record.
  const DRSettings& settings = DRSettings::forNewElements();
  m_constrained = settings.constrain();
  m_resizeFromCenter = settings.drawFromCenter();
  ObserveDoneSelecting();
}

DRElement::~DRElement() {
  purgeBitmap();
}

void* DRElement::operator new(std::size_t size) {
  // Objects of this class, and of subclasses that declare no allocator of their own, come from
  // CSBlockAllocator's shared blocks; the sized delete hands the same size back.
  return CSBlockAllocator::allocateShared(size);
}

void DRElement::operator delete(void* pointer, std::size_t size) noexcept {
  CSBlockAllocator::deallocateShared(pointer, size);
}

void DRElement::takeSettingsLineInfo() {
  setLineInfo(DRSettings::forNewElements().lineInfo());
}

std::unique_ptr<DRElement> DRElement::elementWithTool(int32_t tool) {
  // The registries are filled before any lookup. A tool with no maker, or a maker that returns
  // null, gives null.
  RegisterElementClasses();
  if (tool < 0 || tool > kToolNone) return nullptr;
  const DRElementMaker maker = ToolMakers()[size_t(tool)];
  if (!maker) return nullptr;
  std::unique_ptr<DRElement> element = maker();
  if (!element) return nullptr;
  // The new element's fill and line colours go to RegisterKolor() before it is handed out under
  // construction, which shouldDrawLine() and setupLineDrawing() treat as being drawn.
  if (element->answersFillKolor()) RegisterKolor(element->fillKolor(), true);
  if (element->canDrawLines()) RegisterKolor(element->lineStyle().kolor(), false);
  element->setUnderConstruction(true);
  return element;
}

std::unique_ptr<DRElement> DRElement::copy() const {
  // newInstance() makes an element of the same kind and copyFrom() fills it. A copy that
  // copyFrom() leaves a zombie is dropped, and null is returned.
  std::unique_ptr<DRElement> element = newInstance();
  if (!element) return nullptr;
  element->copyFrom(*this);
  if (element->m_zombie) return nullptr;
  return element;
}

bool DRElement::takeValues(const DRElement& other) {
  if (&other == this) return true;
  // Only the exact same dynamic type is accepted, so a subclass and its base never take each
  // other's values. Taking its own values is a no-op that reports success.
  if (typeid(other) != typeid(*this)) return false;
  copyFrom(other);
  purgeBitmap();
  return true;
}

void DRElement::copyFrom(const DRElement& other) {
  // The flag is copied before the frame, through setConstrainedNoResize() rather than
  // setConstrained(), which squares an unequal frame. The frame set next is then the source's as
  // it stands.
  setConstrainedNoResize(other.m_constrained);
  setFrame(other.m_frame);
  m_lineInfo = other.m_lineInfo;
  m_notes = other.m_notes;
  m_originalSize = other.m_originalSize;
  m_reflection = other.m_reflection;
  m_reflectionAlpha = other.m_reflectionAlpha;
  m_reflectionOffset = other.m_reflectionOffset;
  m_resizeFromCenter = other.m_resizeFromCenter;
  setRotation(other.m_rotation);
  // A copy holds what its source's record holds, even a rotation the
  // subclass's setter refuses (a line read from a record that has one).
  m_rotation = other.m_rotation;
  m_shadow = other.m_shadow;
  setUnderConstruction(other.m_underConstruction);
  // Leaving construction gives a zero original size the frame's; a copy
  // keeps its source's, so that it equals the element it was made from.
  m_originalSize = other.m_originalSize;
}

// ---- The record ---------------------------------------------------------------------------

std::unique_ptr<DRElement> DRElement::elementWithXml(CSXmlDecoder& decoder, DRDrawing* drawing) {
  RegisterElementClasses();
  // An empty "element" tag has no record to read.
  if (!decoder.startTag() || decoder.endTag()) return nullptr;
  // The reader's level at the element's start tag; each check below compares against it to tell
  // the record's end tag from a child's.
  const int64_t recordLevel = decoder.level();
  RecordDepth depth;

  if (t_recordDepth > kMaxElementRecordDepth) {
    // No drawing nests this deep: the file is bad. Ending the text makes
    // every reader around this one fail, as on a malformed text.
    decoder.forceDone();
    return nullptr;
  }
  // An element tag whose first child is its end tag holds nothing to make.
  if (!decoder.getNextTag() || IsRecordEnd(decoder, recordLevel)) return nullptr;
  int32_t type = -1;
  // The type must be the first child tag. A record that starts with anything else keeps type -1
  // and is skipped as unknown.
  if (decoder.key() == kXmlType) type = ElementTypeForXmlKey(decoder.decodeValue());
  const DRElementMaker maker = type >= 0 ? ClassMakers()[size_t(type)] : nullptr;
  if (!maker) {
    // The first tag, already read, may have children of its own. Skipping them first keeps
    // SkipToRecordEnd() from taking their end tags for the record's, and the skip can land on the
    // record's end itself.
    if (decoder.startTag() && !decoder.endTag()) {
      decoder.skipTag();
      if (IsRecordEnd(decoder, recordLevel)) return nullptr;
    }
    SkipToRecordEnd(decoder, recordLevel);
    return nullptr;
  }

  std::unique_ptr<DRElement> element = maker();
  if (!element) {
    SkipToRecordEnd(decoder, recordLevel);
    return nullptr;
  }
  // Runs before readRecord(), so the record, not the constructor's settings, decides the fields it
  // leaves out.
  element->resetForRecord();
  if (!element->readRecord(decoder, drawing, recordLevel)) return nullptr;
  return element;
}

void DRElement::resetForRecord() {
  // archiveToXml() writes constrain and center only when true, so a record without them must read
  // back as false.
  m_constrained = false;
  m_resizeFromCenter = false;
  // A record leaves out exactly the default line style, so the record, not
  // the reader's current tool settings, must decide the line.
  static const CSBox<DRLineInfo> defaultLine{DRLineInfo()};
  if (canDrawLines()) m_lineInfo = defaultLine;
}

bool DRElement::readRecord(CSXmlDecoder& decoder, DRDrawing* drawing, int64_t recordLevel) {
  while (decoder.getNextTag()) {
    if (decoder.endTag() && !decoder.startTag()) {
      if (decoder.level() < recordLevel) {
        // The closing tag must be the element's own, and the element must not have become a zombie
        // while reading. didReadRecord() runs only for an accepted record.
        if (decoder.key() != kXmlElement || m_zombie) return false;
        didReadRecord();
        return true;
      }
      continue;  // the end of something a class read only in part
    }
    // A tag the decoder doesn't report as also ended holds nested tags; for the scalar fields
    // below those are skipped rather than read as a value.
    const bool hasChildren = !decoder.endTag();
    switch (decoder.key()) {
      case kXmlLineinfo:
        if (std::optional<DRLineInfo> info = DRLineInfo::initWithXml(decoder)) setLineInfo(*info);
        break;
      case kXmlShadow:
        if (std::optional<DRShadow> shadow = DRShadow::initWithXml(decoder)) setShadow(*shadow);
        break;
      case 0:
      // Key 0 and a repeated type tag are skipped whole, along with any children.
      case kXmlType:
        decoder.skipTag();
        break;
      case kXmlConstrain:
        if (hasChildren)
          decoder.skipTag();
        else
          m_constrained = decoder.longValue() != 0;
        break;
      case kXmlCenter:
        if (hasChildren)
          decoder.skipTag();
        else
          m_resizeFromCenter = decoder.longValue() != 0;
        break;
      case kXmlFrame:
        if (hasChildren)
          decoder.skipTag();
        else
          m_frame = CSRectFromString(decoder.valueView());
        break;
      case kXmlOriginal:
        if (hasChildren)
          decoder.skipTag();
        else
          m_originalSize = CSPointFromString(decoder.valueView());
        break;
      case kXmlNotes:
        if (hasChildren)
          decoder.skipTag();
        else
          m_notes = decoder.value();
        break;
      case kXmlRotate:
        if (hasChildren)
          decoder.skipTag();
        else
          m_rotation = decoder.longValue();
        break;
      case kXmlReflect:
        if (hasChildren)
          decoder.skipTag();
        else
          m_reflection = decoder.longValue();
        break;
      case kXmlReflectAlpha:
        if (hasChildren)
          decoder.skipTag();
        else
          m_reflectionAlpha = decoder.longValue();
        break;
      case kXmlReflectOffset:
        if (hasChildren)
          decoder.skipTag();
        else
          m_reflectionOffset = decoder.longValue();
        break;
      default:
        // Every other key goes to handleXmlNode(); the base version below skips the tag and its
        // children.
        handleXmlNode(decoder, drawing);
        break;
    }
    // A nested reader that stopped on the record's own end tag has found
    // the record malformed.
    if (decoder.level() < recordLevel) return false;
  }
  return false;  // the text ended or broke inside the record
}

void DRElement::handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) {
  (void)drawing;
  decoder.skipTag();
}

void DRElement::archiveToXml(CSXmlEncoder& encoder) const {
  // Type, frame and original are always written. The other fields are written only when nonzero or
  // non-empty, matching the defaults the reader starts from.
  encoder.addTag(QStringLiteral("type"), typeNameForElementType(m_elementType));
  encoder.addTag(QStringLiteral("frame"), CSRectText(m_frame).view());
  encoder.addTag(QStringLiteral("original"), CSPointText(m_originalSize).view());
  if (m_constrained) encoder.addTagWithNumber(QStringLiteral("constrain"), 1);
  if (m_resizeFromCenter) encoder.addTagWithNumber(QStringLiteral("center"), 1);
  if (!m_notes.isEmpty()) encoder.addTag(QStringLiteral("notes"), m_notes);
  if (m_rotation != 0) encoder.addTagWithLongNumber(QStringLiteral("rotate"), m_rotation);
  // Alpha and offset are written only along with a reflection, so a zero reflection drops them
  // from the record.
  if (m_reflection != 0) {
    encoder.addTagWithLongNumber(QStringLiteral("reflect"), m_reflection);
    encoder.addTagWithLongNumber(QStringLiteral("reflectAlpha"), m_reflectionAlpha);
    if (m_reflectionOffset != 0) encoder.addTagWithLongNumber(QStringLiteral("reflectOffset"), m_reflectionOffset);
  }
  if (canDrawLines()) {
    if (m_lineInfo) {
      // When needsArchive() is false nothing is written, and the reader's resetForRecord()
      // supplies the default line instead.
      if (m_lineInfo->needsArchive()) m_lineInfo->archiveToXml(encoder);
    } else {
      // No line style draws no line, but a record without one reads back
      // with the default line: it is written as a style without a colour,
      // which draws none either.
      DRLineInfo none;
      none.setKolorWithoutRegistering(g_nilKolor);
      none.archiveToXml(encoder);
    }
  }
  if (m_shadow) m_shadow->archiveToXml(encoder);
  // Subclass tags follow the shared ones; on reading, any whose key the base doesn't handle reach
  // handleXmlNode().
  addAdditionalNodes(encoder);
}

bool DRElement::savedUsedPaintings(CSXmlEncoder& encoder, const QString& imageFolder, bool inPlace,
                                   QSet<QString>& written, CSError* error) {
  (void)encoder;
  (void)imageFolder;
  (void)inPlace;
  (void)written;
  (void)error;
  // The base element has no paintings, so it reports success without writing anything.
  return true;
}

bool DRElement::installImageFromDict(const QHash<QString, QByteArray>& images, DRPaintingsByGuid* paintings) {
  (void)images;
  (void)paintings;
  // Nothing to install for the base element; success is reported.
  return true;
}

// ---- Styles as properties -------------------------------------------------------------------

QVariant DRElement::shadowValue() const {
  return m_shadow ? QVariant::fromValue(*m_shadow) : QVariant();
}

void DRElement::setShadowValue(const QVariant& value) {
  // A variant holding a DRShadow sets it, and an invalid or null variant clears it. A variant of
  // any other type leaves the shadow unchanged.
  if (value.metaType() == QMetaType::fromType<DRShadow>())
    setShadow(value.value<DRShadow>());
  else if (!value.isValid() || value.isNull())
    m_shadow.reset();
}

const DRLineInfo& DRElement::lineStyle() const {
  static const DRLineInfo defaultStyle;
  // An element with no line style answers a shared default-constructed one, so callers always get
  // a reference.
  return m_lineInfo ? *m_lineInfo : defaultStyle;
}

QVariant DRElement::lineInfoValue() const {
  return m_lineInfo ? QVariant::fromValue(*m_lineInfo) : QVariant();
}

void DRElement::setLineInfoValue(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<DRLineInfo>())
    setLineInfo(value.value<DRLineInfo>());
  else if (!value.isValid() || value.isNull())
    m_lineInfo.reset();
}

void DRElement::setLinePattern(const std::optional<DRLineInfo::Pattern>& pattern) {
  // Does nothing when no line style is set, so setting a pattern never creates a style.
  if (canDrawLines() && m_lineInfo) m_lineInfo.mutate().setPattern(pattern);
}

// ---- Frame edits ----------------------------------------------------------------------------

void DRElement::setConstrained(bool constrained) {
  m_constrained = constrained;
  // Turning the constraint on squares the frame on its larger side and keeps x and y: a 30 by 20
  // frame becomes 30 by 30.
  if (constrained && m_frame.width != m_frame.height) {
    CSRect frame = m_frame;
    frame.width = frame.height = std::max(frame.width, frame.height);
    setFrame(frame);
  }
}

void DRElement::setUnderConstruction(bool underConstruction) {
  m_underConstruction = underConstruction;
  // Only a zero original size is replaced, so an element read or copied with one keeps it.
  // Finishing a 40 by 25 drawing that has no original size records 40 by 25.
  if (!underConstruction && m_originalSize.x == 0 && m_originalSize.y == 0) {
    m_originalSize = CSPoint{m_frame.width, m_frame.height};
  }
}

bool DRElement::setValue(MeasureUnit value, int32_t rectCoord, bool* updateState) {
  // A mixed value, an unknown coordinate or a size below 1 is refused. A value equal to the
  // current one is refused too, so true always means the frame changed.
  if (value == kMixedMeasure) return false;
  const bool isSize = rectCoord == kRectCoordWidth || rectCoord == kRectCoordHeight;
  if (!isSize && rectCoord != kRectCoordX && rectCoord != kRectCoordY) return false;
  if (isSize && value < 1) return false;

  const CSRect old = m_frame;
  CSRect frame = m_frame;
  if (isSize && isConstrained() && m_constrainToOriginalSize) {
    // Proportions of the original size; a side of 0 has none to keep.
    if (m_originalSize.x == 0 || m_originalSize.y == 0) return false;
    if (rectCoord == kRectCoordWidth) {
      if (value == frame.width) return false;
      // The height follows the original proportions, truncated: with an original of 200 by 100, a
      // new width of 300 gives a height of 150. A result below 1 is refused.
      const MeasureUnit height = Clamp128(__int128(m_originalSize.y) * value / m_originalSize.x);
      if (height < 1) return false;
      frame.width = value;
      frame.height = height;
    } else {
      if (value == frame.height) return false;
      const MeasureUnit width = Clamp128(__int128(m_originalSize.x) * value / m_originalSize.y);
      if (width < 1) return false;
      frame.width = width;
      frame.height = value;
    }
    // updateState tells the caller that the other side changed too.
    if (updateState) *updateState = true;
  } else {
    switch (rectCoord) {
      case kRectCoordX:
        if (value == frame.x) return false;
        frame.x = value;
        break;
      case kRectCoordY:
        if (value == frame.y) return false;
        frame.y = value;
        break;
      case kRectCoordWidth:
        if (value == frame.width) return false;
        frame.width = value;
        // Plain constraint makes the other side equal, not proportional.
        if (isConstrained()) {
          frame.height = value;
          if (updateState) *updateState = true;
        }
        break;
      default:
        if (value == frame.height) return false;
        frame.height = value;
        if (isConstrained()) {
          frame.width = value;
          if (updateState) *updateState = true;
        }
        break;
    }
  }
  if (m_resizeFromCenter && isSize) {
    // The frame resizes about its centre, with the shift truncated and x, y held at 0 or more:
    // narrowing from 100 to 60 moves x right by 20.
    frame.x = std::max<MeasureUnit>(0, Add(frame.x, Sub(old.width, frame.width) / 2));
    frame.y = std::max<MeasureUnit>(0, Add(frame.y, Sub(old.height, frame.height) / 2));
  }
  setFrame(frame);
  return true;
}

bool DRElement::setScale(MeasureUnit scale, DRElementHostingView* view) {
  // Each side is the original size times scale over 1270000, truncated: a scale of 1270000 gives
  // the original size, and 635000 gives half of it.
  const MeasureUnit width = Clamp128(__int128(m_originalSize.x) * scale / 1270000);
  const MeasureUnit height = Clamp128(__int128(m_originalSize.y) * scale / 1270000);
  if (width == m_frame.width && height == m_frame.height) return false;
  // The old area is invalidated before the change and the new one after, so both get repainted.
  if (view) view->invalidateElement(this);
  CSRect frame = m_frame;
  if (m_resizeFromCenter) {
    frame.x = std::max<MeasureUnit>(0, Add(frame.x, Sub(frame.width, width) / 2));
    frame.y = std::max<MeasureUnit>(0, Add(frame.y, Sub(frame.height, height) / 2));
  }
  frame.width = width;
  frame.height = height;
  setFrame(frame);
  if (view) view->invalidateElement(this);
  return true;
}

// Frame and original size are left as they are. isVanilla() also asks that the frame match the
// original size, so a resized element stays non-vanilla after this.
void DRElement::makeVanilla() {
  m_constrained = false;
  m_resizeFromCenter = false;
  m_rotation = 0;
  m_reflection = 0;
  m_reflectionAlpha = 0;
  m_reflectionOffset = 0;
  m_notes.clear();
  purgeBitmap();
  m_shadow.reset();
  m_lineInfo.reset();
}

bool DRElement::isVanilla() const {
  return m_rotation == 0 && m_reflection == 0 && !m_shadow && m_frame.width == m_originalSize.x &&
         m_frame.height == m_originalSize.y;
}

// ---- The drawing bracket --------------------------------------------------------------------

void DRElement::drawInView(DRElementHostingView* view) {
  // The frame is converted to view units for drawInRect(), which the base leaves empty.
  drawInRect(ConvertMeasureRect(m_frame), view);
}

void DRElement::drawInRect(const QRectF& rect, DRElementHostingView* view) {
  (void)rect;
  (void)view;
}

void DRElement::rotate() {
  // Turns about the centre that setupDrawing() stores only for an element with a shadow;
  // resetShadow() is the caller that needs it.
  rotateAbout(m_rotationCenter);
}

void DRElement::rotateAbout(const QPointF& center) const {
  QPainter* painter = CurrentQuartzContext();
  // With no painter or no rotation, the painter is left alone.
  if (!painter || m_rotation == 0) return;
  // The mirror image of a text or a picture is read upside down, so it is
  // turned the other way; the stored rotation stays as it is.
  const bool mirrored = m_reflecting && (m_elementType == kElementText || m_elementType == kElementBitmap);
  // Translating to the centre and back turns the drawing about the centre rather than the
  // painter's origin.
  painter->translate(center);
  // Rotation is stored in measures per degree: a rotation of 45 * kMeasurePerPoint turns 45
  // degrees.
  const double degrees = double(m_rotation) / double(kMeasurePerPoint);
  painter->rotate(mirrored ? -degrees : degrees);
  painter->translate(-center);
}

bool DRElement::drawsInOwnState() const {
  // setupDrawing(), resetShadow() and finishDrawing() each ask this, so it must not change between
  // setup and finish or the pushes and pops stop pairing.
  return m_rotation != 0 || m_shadow;
}

void DRElement::setupDrawing(QRectF* rect) {
  // Fills and strokes leave the painter's state as it was: an element that
  // neither turns it nor sets a shadow draws in the state it is given.
  if (!drawsInOwnState()) return;
  // The state pushed here is popped in finishDrawing().
  PushShadowContext();
  if (m_rotation != 0 && rect) {
    // Kept for resetShadow(), which only a shadow asks for: an element
    // without one writes nothing while it draws.
    if (m_shadow) m_rotationCenter = rect->center();
    rotateAbout(rect->center());
  }
  // While hit testing the shadow isn't set, so a test draws only the shape.
  if (m_shadow && !m_hitTesting) m_shadow->set();
}

// Pops and pushes again to get a state that keeps the rotation but has no shadow, so a line drawn
// after a filled shape's fill casts none of its own.
void DRElement::resetShadow() {
  if (!drawsInOwnState()) return;
  PopShadowContext();
  PushShadowContext();
  // The rotation is reapplied about m_rotationCenter, the centre setupDrawing() stored.
  if (m_rotation != 0) rotate();
}

bool DRElement::drawsCasing(DRElementHostingView* view) const {
  // No casing while hit testing, reflecting or resizing, when suppressed, without a view, when the
  // view hides casings, or for an unselected element.
  return !m_hitTesting && !m_suppressCasing && !m_reflecting && !m_resizing && view && view->showCasings() &&
         view->isElementSelected(this);
}

void DRElement::drawCasing(const QRectF& rect, DRElementHostingView* view) {
  QPainter* painter = CurrentQuartzContext();
  if (!painter) return;
  if (m_rotation != 0) {
    // A push and pop of its own around the rotation, so the casing turns with the element and the
    // state is restored afterwards.
    PushContext();
    rotateAbout(rect.center());
  }
  // A view without a window (an off-screen render) is never the active
  // one: its casings are grey.
  const bool active = view->hasWindow() && view->isActiveFirstResponder();
  const int options = active ? kGrabDotCasingColor | kGrabDotWhiteDisc : kGrabDotWhiteDisc;
  double dotZoom = 1.0;
  if (const std::optional<double> zoom = view->zoomValue()) dotZoom = ModelServices().zoomForGrabDots(*zoom);
  // A dot zoom that is not positive, is NaN or is infinite falls back to 1.
  if (!(dotZoom > 0) || !std::isfinite(dotZoom)) dotZoom = 1.0;

  // A valid rect is snapped outward to whole pixels before the casing and dots are placed; an
  // invalid one is used as it is.
  const QRectF integral = rect.isValid() ? QRectF(rect.toAlignedRect()) : rect;
  // The casing lies half a grab dot outside the rect on every side.
  const QRectF casing = integral.adjusted(-kGrabDotSize / 2, -kGrabDotSize / 2, kGrabDotSize / 2, kGrabDotSize / 2);
  // The pen is 1 wide at a dot zoom of 1 and 1/zoom otherwise: a dot zoom of 2 gives 0.5.
  QPen pen(ColorForGrabDotOptions(options), dotZoom != 1.0 ? 1.0 / dotZoom : 1.0);
  pen.setCosmetic(false);
  pen.setJoinStyle(Qt::MiterJoin);
  // At full size the casing's sides lie on pixel centres: a selection of
  // thousands is framed without a path stroke each.
  if (!StrokePixelFrame(painter, casing, pen)) {
    QPainterPath outline;
    outline.addRect(casing);
    painter->strokePath(outline, pen);
  }

  if (view->showsGrabDots()) {
    std::array<QRectF, kGrabDotCount> dots;
    // A count outside 0 to kGrabDotCount is clamped, so the loop stays inside the array.
    const int count = std::clamp(getGrabDotRects(dots, integral), 0, kGrabDotCount);
    for (int i = 0; i < count; ++i) {
      // A dot gets the inner dot when isGrabDotActive() says so, which for the base is only on an
      // unrotated element.
      DrawGrabDotCore(options | (isGrabDotActive(i) ? kGrabDotInnerDot : 0), dots[size_t(i)], dotZoom);
    }
  }
  if (m_rotation != 0) PopContext();
}

void DRElement::drawCasingAlone(const QRectF& rect, DRElementHostingView* view) {
  // As finishDrawing() would, with no state to restore and no reflection.
  if (drawsCasing(view) && m_elementType != kElementLine) drawCasing(rect, view);
}

bool DRElement::finishDrawing(const QRectF& rect, DRElementHostingView* view) {
  // Pops the state setupDrawing() pushed, under the same condition.
  if (drawsInOwnState()) PopShadowContext();
  const bool selected = drawsCasing(view);
  // Lines draw their own two dots.
  if (selected && m_elementType != kElementLine) drawCasing(rect, view);
  // m_reflecting keeps reflect() from reflecting the reflection, and turns off casings and
  // reflection bounds while it runs. Nothing is reflected while hit testing or reshaping, or with
  // a zero alpha.
  if (m_reflection != 0 && m_reflectionAlpha != 0 && !m_reflecting && !m_hitTesting && !isReshaping()) {
    m_reflecting = true;
    reflect(rect, view);
    m_reflecting = false;
  }
  return selected;
}

bool DRElement::shouldDrawLine() const {
  if (!canDrawLines()) return false;
  // Hit testing always tests the line. Otherwise a valid line colour draws it, and a finished
  // element without one draws none.
  if (m_hitTesting) return true;
  if (m_lineInfo && IsValidKolor(m_lineInfo->kolor())) return true;
  if (!m_underConstruction) return false;
  // A shape with neither line nor fill shows its outline while drawn.
  return !answersFillKolor() || !IsValidKolor(fillKolor());
}

double DRElement::effectiveLineWidth() const {
  // The width in points passes through float and is floored at 1. A zero, negative or sub-point
  // width draws 1 wide, and so does a width that overflows float to infinity.
  const double width = double(float(double(lineStyle().width()) / double(kMeasurePerPoint)));
  return std::isfinite(width) ? std::max(1.0, width) : 1.0;
}

QPen DRElement::setupLineDrawing(DRElementHostingView* view) {
  (void)view;  // lines are drawn alike whatever the view
  // A closed shape with a fill colour or a gradient counts as filled; its shadow is dropped before
  // the line, so only the fill casts one.
  const bool filled = isClosed() && (IsValidKolor(fillKolor()) || gradientStyle() != nullptr);
  if (filled && m_shadow) resetShadow();
  // Bent lines, polygons and scribbles show their line while drawn or resized; other shapes show
  // it only while drawn and unfilled.
  const bool forceVisible =
      IsScribbleFamily(m_elementType) ? (m_underConstruction || m_resizing) : (!filled && m_underConstruction);
  return lineStyle().setupBezier(this, forceVisible);
}

// ---- Bounds -----------------------------------------------------------------------------------

MeasureUnit DRElement::lineBoundsExpansion(bool forPrinting) const {
  if (!canDrawLines()) return 0;
  // A basic shape's line lies inside its frame.
  if (forPrinting && IsClosedBasicShape(m_elementType)) return 0;
  // A negative width (possible in a record) draws as the thinnest line.
  MeasureUnit width = lineStyle().width();
  // A width of 0 or less counts as one point.
  if (width <= 0) width = kMeasurePerPoint;
  // Saturating, so a huge width can't wrap: a 2-point scribble line expands its bounds by 8 points
  // on each side.
  if (IsScribbleFamily(m_elementType)) width = Clamp128(__int128(width) * 4);
  return width;
}

CSRect DRElement::adjustBounds(CSRect rect, bool forPrinting) const {
  if (m_rotation != 0) {
    // A rotated frame's bounds become a square as wide as its diagonal, on the same centre,
    // whatever the angle: a 30 by 40 frame at 0,0 becomes 50 by 50 at -10,-5.
    const MeasureUnit d = MeasureFromDouble(std::hypot(double(rect.width), double(rect.height)));
    rect.x = Add(rect.x, Sub(rect.width, d) / 2);
    rect.y = Add(rect.y, Sub(rect.height, d) / 2);
    rect.width = rect.height = d;
  }
  const MeasureUnit expansion = lineBoundsExpansion(forPrinting);
  // A negative inset grows the rect by the expansion on every side.
  rect = InsetCSRect(rect, -expansion, -expansion);
  if (m_shadow) rect = m_shadow->adjustBounds(rect);
  // The reflection is a copy of the bounds placed just below them, further down by
  // m_reflectionOffset. It is not added while the reflection itself is drawn.
  if (m_reflection != 0 && !m_reflecting) {
    CSRect reflected = rect;
    reflected.y = Add(Add(rect.y, rect.height), m_reflectionOffset);
    rect = UnionCSRect(rect, reflected);
  }
  return rect;
}

CSRect DRElement::bounds(bool forPrinting) const {
  return adjustBounds(m_frame, forPrinting);
}

CSRect DRElement::unionRect(const CSRect& rect, const DRArrow* arrow, CSPoint startPoint, CSPoint endPoint,
                            MeasureUnit lineWidth) const {
  // Without an arrow the rect is unchanged. Once built, the points are taken relative to the frame
  // origin; while under construction they are used as they stand.
  if (!arrow) return rect;
  QPointF start = ConvertMeasurePoint(startPoint);
  QPointF end = ConvertMeasurePoint(endPoint);
  if (!m_underConstruction) {
    const QPointF origin = ConvertMeasurePoint(CSPoint{m_frame.x, m_frame.y});
    start += origin;
    end += origin;
  }
  const QRectF arrowBounds = arrow->inkBoundsFrom(start, end, double(lineWidth) / double(kMeasurePerPoint));
  // Empty or NaN arrow bounds add nothing.
  if (!(arrowBounds.width() > 0) || !(arrowBounds.height() > 0)) return rect;
  return UnionCSRect(rect, ConvertViewRect(arrowBounds));
}

CSRect DRElement::boundsIn(const QRectF& rect) const {
  CSRect result = bounds(false);
  const CSPoint origin = ConvertViewPoint(rect.x(), rect.y());
  // The bounds are shifted by the offset from the frame origin to rect's origin, as though the
  // element were drawn with its frame at rect.
  result.x = Add(result.x, Sub(origin.x, m_frame.x));
  result.y = Add(result.y, Sub(origin.y, m_frame.y));
  return result;
}

// ---- Grab dots --------------------------------------------------------------------------------

bool DRElement::isGrabDotActive(int32_t dot) const {
  (void)dot;
  // On a rotated element every dot is inactive, so its casing draws no inner dots.
  return m_rotation == 0;
}

int DRElement::getGrabDotRects(std::span<QRectF, 8> rects, const QRectF& frame) const {
  // Always eight rects, laid out by GetGrabDotRects().
  GetGrabDotRects(rects, frame);
  return kGrabDotCount;
}

int32_t DRElement::grabDotForPoint(CSPoint point, CSPoint otherEnd) const {
  // Dots run clockwise from the top-left: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right,
  // 5 bottom, 6 bottom-left, 7 left. A point sharing x with otherEnd is a top or bottom middle
  // dot, and one sharing y is a left or right one. Otherwise it is the corner picked by comparing
  // it with the frame's left and top.
  if (point.x == otherEnd.x) return point.y == m_frame.y ? 1 : 5;
  if (point.y == otherEnd.y) return point.x == m_frame.x ? 7 : 3;
  const bool left = point.x == m_frame.x;
  if (point.y == m_frame.y) return left ? 0 : 2;
  return left ? 6 : 4;
}

QPainterPath DRElement::rotatedRectBezier(const CSRect& rect) const {
  const QRectF r = ConvertMeasureRect(rect);
  const QPointF centre = r.center();
  const double degrees = double(m_rotation) / double(kMeasurePerPoint);
  QPainterPath path;
  // Winding fill; the corners are turned about the rect's centre by the stored degrees.
  path.setFillRule(Qt::WindingFill);
  path.moveTo(RotatePoint(r.topLeft(), centre, degrees));
  path.lineTo(RotatePoint(r.topRight(), centre, degrees));
  path.lineTo(RotatePoint(r.bottomRight(), centre, degrees));
  path.lineTo(RotatePoint(r.bottomLeft(), centre, degrees));
  path.closeSubpath();
  return path;
}

QPainterPath DRElement::rotatedFrameBezier() const {
  return rotatedRectBezier(m_frame);
}

CSRect DRElement::turnedFrame() const {
  if (m_rotation == 0) return m_frame;
  // To the nearest measure: a quarter turn leaves the sines' rounding.
  const QRectF box = rotatedFrameBezier().boundingRect();
  const double p = double(kMeasurePerPoint);
  // Each edge is rounded to the nearest measure from the rotated path's bounding box.
  const MeasureUnit left = MeasureFromDouble(std::round(box.left() * p));
  const MeasureUnit top = MeasureFromDouble(std::round(box.top() * p));
  return CSRect{left, top, Sub(MeasureFromDouble(std::round(box.right() * p)), left),
                Sub(MeasureFromDouble(std::round(box.bottom() * p)), top)};
}

QPainterPath DRElement::bezierForRect(const QRectF& rect, bool forceClosed) const {
  (void)rect;
  (void)forceClosed;
  // The base element has no outline of its own and answers an empty path.
  return QPainterPath();
}
