/*
 * Reads a rich-text document into a CorvaneDoc from one of two forms. The package form is a folder
 * holding structure.xml, format.xml, document.txt and an Images folder. The V2 form is one XML
 * file that holds structure, format, images and text under a single root. A ReadContext carries
 * the document, the current decoder, the package folder and running tallies through the element
 * readers, each of which walks its children with ForEachChild and answers false on malformed input
 * or an exceeded limit. After a successful read the public entry points run Finish, which checks
 * that the text is whole, tidies marks, styles and bookmarks, and validates the document.
 */
#include "richtext/NativeReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <vector>

#include "richtext/Bookmarks.h"
#include "richtext/CorvaneDoc.h"
#include "richtext/CorvaneHost.h"
#include "richtext/FontNames.h"
#include "richtext/ImageServices.h"
#include "richtext/Knots.h"
#include "richtext/Molecules.h"
#include "richtext/NativeTags.h"
#include "richtext/Pictures.h"
#include "richtext/Properties.h"
#include "richtext/Styles.h"
#include "richtext/TextAccess.h"
#include "support/Base64.h"
#include "support/CSCore.h"
#include "support/CSImage.h"
#include "support/CSXmlDecoder.h"
#include "support/Categories.h"
#include "support/DynamicArrays.h"
#include "support/Files.h"

const QString g_nativePackageExtension = QStringLiteral("ZEduzez");
const QString g_nativeAutosaveExtension = QStringLiteral("ZEduzez_autosave");
const QString g_nativeDamagedReason = QStringLiteral("The document has been damaged.");
const QString g_nativeLaterVersionReason = QStringLiteral(
    "This file was created by a later version of Tindle Write. Please visit our website to upgrade the app.");
const QString g_nativeNoMemoryReason = QStringLiteral("I can't allocate memory for the document's text.");

namespace {

// The position of each name is what ReadImage switches on: 0 is embed, 1 is resource and 2 is
// path. An unknown source is treated as 0.
const char* const kSourceNames[] = {"embed", "resource", "path"};

// This is the value a style's base, next and reserved words hold when no child sets them. The
// writer leaves out words that equal it.
constexpr uint32_t kStyleWordUnset = 0x7FFF;
// The level style number that a "lev" child of 0, 1 or 17 maps to; higher levels count up from it.
constexpr uint32_t kFirstLevelStyle = 17;

// The index of the text among the names (exact, without regard to case),
// or -1. Unlike the reader's decodeValue, an unknown name is told apart
// from the first one.
int NameIndex(QStringView text, const char* const* names, int count) {
  // The scan is linear, so if a table held a name twice, the lower index would win.
  for (int i = 0; i < count; ++i)
    if (text.compare(QLatin1StringView(names[i]), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Strict decimal, optionally signed, within 64 bits.
bool ParseInteger(QStringView text, int64_t* value) {
  bool ok = false;
  // Whitespace around the number is accepted; anything else, such as "12a", an empty string or a
  // value beyond 64 bits, fails and leaves *value untouched.
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (ok) *value = v;
  return ok;
}

// There is one context per call to ReadNativeFile or ReadV2Xml. In the package form its reader is
// switched from one member to the next, while fontMap, imageBytes and the flags persist across the
// members.
struct ReadContext {
  CorvaneDoc* doc = nullptr;
  CSXmlDecoder* reader = nullptr;
  QString package;  // the package folder; empty for the V2 form
  // Pictures given by a full path are loaded only when the source is kOwn, so this default never
  // loads them.
  NativeSource source = NativeSource::kForeign;
  // Maps a font's index in the file (its position among the font names) to the index that
  // IndexOfFont returned for it.
  std::vector<uint16_t> fontMap;
  // A running total of picture bytes, checked against kMaxNativeImageBytes for files and Base64
  // data alike.
  int64_t imageBytes = 0;
  bool plainMarks = false;
  bool textStored = false;
  bool identifyBookmarks = false;  // every bookmark gets a GUID entry
};

// ---- Walking elements --------------------------------------------------------

// Calls `child` on each child element of the element the reader stands on;
// `child` leaves the reader at the child's end. False when the text ends
// early or is malformed, or when `child` answers false.
template <typename Child>
bool ForEachChild(CSXmlDecoder& reader, Child child) {
  // The reader must stand on a start tag. An empty element, which is both start and end, has no
  // children and succeeds at once.
  if (!reader.startTag()) return false;
  if (reader.endTag()) return true;
  while (reader.getNextTag()) {
    // A tag that is an end and not a start is the parent's own end.
    if (reader.endTag() && !reader.startTag()) return true;
    // If a child returned without reaching its own end, the next getNextTag would land inside it
    // and the walk would go astray.
    if (!child()) return false;
  }
  // Running out of tags before the parent's end means the text was cut short.
  return false;
}

// Moves past a child the caller does not read.
void Skip(CSXmlDecoder& reader) {
  // A leaf element or a bare end tag is already complete, so only an element with content needs
  // skipTag.
  if (reader.startTag() && !reader.endTag()) reader.skipTag();
}

// A leaf's integer value: strict, and within 32 bits (signed or not).
bool LeafInteger(CSXmlDecoder& reader, uint32_t* value) {
  int64_t v = 0;
  // The accepted range, -2^31 to 2^32-1, covers both signed and unsigned 32-bit values. Negative
  // values wrap, so -1 is stored as 0xFFFFFFFF and -2147483648 as 0x80000000.
  if (!ParseInteger(reader.value(), &v) || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
  *value = uint32_t(v);
  return true;
}

// Sets cpLimit as the largest cp of every CP array the document has and skips arrays that are
// null. It runs after "length" is read and again in Finish.
void SetAllMaxCps(CorvaneDoc* doc) {
  for (CSArrayCP* array : {doc->pieces, doc->knots, doc->charRuns, doc->paraRuns, doc->chapterMarks,
                           doc->bookmarkMarks, doc->listMarks, doc->tableMarks, doc->proofRuns, doc->findMarks,
                           doc->markArray2, doc->listNumberCache, doc->extraMarks1, doc->extraMarks2})
    if (array) SetMaxCp(array, doc->cpLimit);
}

// ---- Structure -----------------------------------------------------------------

bool ReadLength(ReadContext& context) {
  // The value is "text,limit". For example, "10,11" gives textLimit 10 and cpLimit 11; Finish
  // later demands that textLimit + 1 == cpLimit.
  const QStringList parts = context.reader->value().split(u',');
  int64_t text = 0, limit = 0;
  if (parts.size() != 2 || !ParseInteger(parts[0], &text) || !ParseInteger(parts[1], &limit)) return false;
  if (limit < 2 || limit > kMaxDocumentCps || text < 0 || text > limit) return false;
  context.doc->textLimit = uint32_t(text);
  context.doc->cpLimit = uint32_t(limit);
  // The arrays take the new limit before any knot or run is inserted into them.
  SetAllMaxCps(context.doc);
  return true;
}

// Sets the knot entry's words from one child of its mark.
bool ReadKnotChild(CSXmlDecoder& reader, KnotEntry* entry) {
  const int32_t key = reader.key();
  // Only leaves carry a value. A child with content is skipped without failing the mark.
  if (!(reader.startTag() && reader.endTag())) {
    Skip(reader);
    return true;
  }
  const QString& text = reader.value();
  uint32_t n = 0;
  // These keys must hold a strict 32-bit integer, and a bad one fails the whole read. Any other
  // key leaves n at 0.
  switch (key) {
    case kTagClass:
    case kTagProp:
    case kTagMagic:
    case kTagShowPage:
    case kTagLev:
    case kTagValue:
    case kTagZoom:
      if (!LeafInteger(reader, &n)) return false;
      break;
    default:
      break;
  }
  const QString tag = reader.xmlTag();
  // A child whose tag is "image" but whose key is not kTagClass has its integer parsed here, and
  // the result goes to word1 as well.
  if (key == kTagClass || tag == QLatin1String("image")) {
    if (key != kTagClass && !LeafInteger(reader, &n)) return false;
    entry->word1 = n;
  } else if (key == kTagDiv) {
    // A divider name the table does not hold becomes 0.
    const int index = NameIndex(text, kDividerNames, int(std::size(kDividerNames)));
    entry->word1 = index < 0 ? 0 : uint32_t(index);
  } else if (key == kTagLev) {
    // A level of 0, 1 or 17 maps to 17. Any other level maps to 17 + min(3, n - 1): 2 gives 18, 4
    // gives 20, and 9 also gives 20.
    entry->word1 = (n == 1 || n == kFirstLevelStyle || n == 0) ? kFirstLevelStyle
                                                               : kFirstLevelStyle + std::min<uint32_t>(3, n - 1);
  } else if (key == kTagMagic || key == kTagShowPage) {
    // Only the low byte of word2 is replaced: word2 0x1234 with n 0x1FF becomes 0x12FF. Magic and
    // showpage write the same byte, so whichever comes later wins.
    entry->word2 = (entry->word2 & ~0xFFu) | (n & 0xFF);
  } else if (key == kTagProp) {
    entry->props = n;
  } else if (key == kTagType) {
    const int index = NameIndex(text, kVariableNames, int(std::size(kVariableNames)));
    entry->word1 = index < 0 ? 0 : uint32_t(index);
  } else if (key == kTagValue) {
    // The type comes from the mark's attributes, which are read before its children. A variable
    // takes the value into word3 (cut to 16 bits), a checkbox takes it into the low byte of word1,
    // and other types ignore it.
    if (entry->type == kKnotVariable)
      entry->word3 = uint16_t(n);
    else if (entry->type == kKnotCheckbox)
      entry->word1 = (entry->word1 & ~0xFFu) | (n & 0xFF);
  } else if (key == kTagZoom) {
    entry->word3 = uint16_t(n);
  } else if (tag == QLatin1String("align")) {
    const int index = NameIndex(text, kAlignNames, int(std::size(kAlignNames)));
    entry->word2 = index < 0 ? 0 : uint32_t(index);
  } else if (tag == QLatin1String("bookmark")) {
    if (!LeafInteger(reader, &n)) return false;
    entry->word2 = n;
  } else if (tag == QLatin1String("color")) {
    entry->word1 = KolorFromString(text);
  } else if (tag == QLatin1String("opacity")) {
    if (!LeafInteger(reader, &n)) return false;
    entry->opacity = uint16_t(n);
  }
  return true;
}

bool ReadKnot(ReadContext& context) {
  CSXmlDecoder& reader = *context.reader;
  CorvaneDoc* doc = context.doc;
  // Checked before anything else, so a file with too many knots fails at the first one over the
  // cap.
  if (SizeOfDynamicCPArray(doc->knots) >= kMaxNativeKnots) return false;
  const QString cpText = reader.stringAttributeForTag(QStringLiteral("cp"));
  int64_t cp = 0;
  // A missing cp attribute reads as a null string and fails the mark, as does a cp outside 0 to
  // kMaxDocumentCps-1.
  if (cpText.isNull() || !ParseInteger(cpText, &cp) || cp < 0 || cp >= kMaxDocumentCps) return false;
  const uint32_t count = SizeOfDynamicCPArray(doc->knots);
  // Cps must rise strictly. A repeated cp fails the read, which lets every insert go at the end
  // and keeps the array sorted.
  if (count > 0 && CpAtIndex(doc->knots, count - 1) >= uint64_t(cp)) return false;  // document order
  KnotEntry entry;
  const int type = NameIndex(reader.stringAttributeForTag(QStringLiteral("type")), kKnotTypeNames,
                             int(std::size(kKnotTypeNames)));
  const int kink = NameIndex(reader.stringAttributeForTag(QStringLiteral("kink")), kKinkNames,
                             int(std::size(kKinkNames)));
  // Unknown type and kink names fall back to 0.
  entry.type = type < 0 ? 0 : uint32_t(type);
  entry.role = kink < 0 ? 0 : uint32_t(kink);
  entry.props = kNoPropertyIndex;
  // These defaults for the words are the ones the writer compares against when it decides which
  // words to leave out.
  if (entry.type == kKnotRow && entry.role != kKinkBegin) entry.word1 = 0xFFFFFFFF;
  if (entry.type == kKnotVariable) entry.word2 = 0xFFFFFFFF;
  if (!ForEachChild(reader, [&] { return ReadKnotChild(reader, &entry); })) return false;
  if (entry.type == kKnotNone) context.plainMarks = true;
  // Sets the bit for each variable kind in use: a word1 of 3 sets 0x8. Kinds of 32 or more set no
  // bit.
  if (entry.type == kKnotVariable && entry.word1 < 32) doc->variableKinds |= 1u << entry.word1;
  if (!InsertInDynamicCPArray(doc->knots, count, uint32_t(cp), &entry)) return false;
  if (entry.role == kKinkBegin) {
    // A begin mark is also recorded at its cp in the location array for its type, if
    // KnotLocationArray gives one.
    if (CSArrayCP* marks = KnotLocationArray(doc, entry.type))
      if (!InsertInDynamicCPArray(marks, SizeOfDynamicCPArray(marks), uint32_t(cp), nullptr)) return false;
  }
  return true;
}

bool ReadKnots(ReadContext& context) {
  // ClearArraysForRead runs before the first knot of this element is inserted.
  ClearArraysForRead(context.doc);
  return ForEachChild(*context.reader, [&] {
    if (context.reader->startTag()) return ReadKnot(context);
    return true;
  });
}

// A picture file name of a package: one plain component.
bool IsSafeFileName(const QString& name) {
  // Rejects empty names, either slash, "." on its own, NUL, and ".." anywhere in the name. So
  // "a..b.png" is refused as well as "../x.png".
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".") &&
         !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

// The file's size is checked against the per-file and total caps and counted before decoding.
// Bytes of a file that then fails to decode still count toward the total.
CSImage* LoadImageFile(ReadContext& context, const QString& path) {
  const QFileInfo info(path);
  const qint64 size = info.size();
  if (!info.isFile() || size > kMaxImageFileBytes || context.imageBytes + size > kMaxNativeImageBytes) return nullptr;
  context.imageBytes += size;
  CSImage image = CSImage::initWithContentsOfFile(path);
  if (image.isNull()) return nullptr;
  (void)image.size();
  // Gives null on allocation failure; the caller treats that like an unreadable picture.
  return new (std::nothrow) CSImage(std::move(image));
}

bool ReadImage(ReadContext& context) {
  CSXmlDecoder& reader = *context.reader;
  CorvaneDoc* doc = context.doc;
  if (SizeOfDynamicArray(doc->pictures) >= kMaxNativePictures) return false;
  const int sourceIndex = NameIndex(reader.stringAttributeForTag(QStringLiteral("source")), kSourceNames,
                                    int(std::size(kSourceNames)));
  // An unknown or missing source attribute counts as embedded data.
  const uint32_t source = sourceIndex < 0 ? 0 : uint32_t(sourceIndex);
  const QString type = reader.stringAttributeForTag(QStringLiteral("type"));
  QString text;
  // Only a leaf carries the name or data. An image element with content is skipped and leaves text
  // empty.
  if (reader.startTag() && reader.endTag()) {
    text = reader.value();
  } else {
    Skip(reader);
  }
  QString path, name;
  std::unique_ptr<CSImage> image;
  bool tryFile = false;
  // The name is the file name without its extension. A name that fails IsSafeFileName is kept as
  // the entry's file name but is never loaded.
  if (source == 1) {  // an application resource
    text = text.trimmed();
    name = FileNameMinusExtension(text);
    path = IsSafeFileName(text) ? PathToResourceFile(text) : QString();
    tryFile = !path.isEmpty();
    if (path.isEmpty()) path = text;
  } else if (source == 2) {  // a full path: our own documents only
    path = text.trimmed();
    // A leading "~" is replaced by the home folder, so "~/a.png" becomes the home path followed by
    // "/a.png".
    if (path.startsWith(u'~')) path = HomeFolderPath() + path.mid(1);
    name = GuidString();
    // A relative path, or one from a document that is not kOwn, is recorded but never opened.
    tryFile = context.source == NativeSource::kOwn && QFileInfo(path).isAbsolute();
  } else if (!context.package.isEmpty()) {  // a file of the package's "Images"
    text = text.trimmed();
    name = FileNameMinusExtension(text);
    if (IsSafeFileName(text)) {
      path = context.package + QStringLiteral("/Images/") + text;
      tryFile = true;
    } else {
      path = text;
    }
  } else {  // Base64 data in the V2 form
    name = GuidString();
    QString extension = type;
    // The type attribute is kept as an extension only if it has at most 8 characters, all ASCII
    // letters or digits. "png" is kept, while "p/ng" and overlong types are dropped.
    if (extension.size() > 8 || !std::all_of(extension.begin(), extension.end(), [](QChar c) {
          return c.isLetterOrNumber() && c.unicode() < 0x80;
        }))
      extension.clear();
    // A Base64 picture has no file; its recorded path is the new GUID name plus the extension, if
    // there is one.
    path = extension.isEmpty() ? name : name + u'.' + extension;
    const std::optional<QByteArray> data = NewDataFromBase64String(text);
    // Data that fails to decode, or that would pass either byte cap, leaves image null.
    if (data && data->size() <= kMaxImageFileBytes && context.imageBytes + data->size() <= kMaxNativeImageBytes) {
      context.imageBytes += data->size();
      image.reset(CreateImageFromData(*data));
      if (image) (void)image->size();  // decoded once, now
    }
    // This flag is set even when the data could not be decoded.
    doc->embeddedPictures = 1;
  }
  if (tryFile) {
    image.reset(LoadImageFile(context, path));
    // A .tiff file that fails to load (the suffix is compared through IsFuzzyEqualToString) is
    // tried again with a .png extension at the same path. If that works, the entry records the
    // .png path.
    if (!image && IsFuzzyEqualToString(QFileInfo(path).suffix(), QStringLiteral("tiff"))) {
      const QString png = StringByReplacingExtension(path, QStringLiteral("png"));
      image.reset(LoadImageFile(context, png));
      if (image) path = png;
    }
  }
  // A picture that cannot be read is still appended with a null image, so later pictures keep
  // their positions in the file's order.
  if (!image) LogString("Can't read image %@", path);
  PictureEntry entry;
  entry.image = image.release();
  entry.fileName = new (std::nothrow) QString(path);
  entry.name = new (std::nothrow) QString(name);
  // AppendToDynamicArray answers 0xFFFFFFFF on failure. Until the append succeeds the three
  // allocations belong to this function; after it they belong to the array entry.
  if (!entry.fileName || !entry.name || AppendToDynamicArray(doc->pictures, &entry) == 0xFFFFFFFF) {
    delete entry.image;
    delete entry.fileName;
    delete entry.name;
    return false;
  }
  return true;
}

bool ReadImages(ReadContext& context) {
  return ForEachChild(*context.reader, [&] {
    // Every child of images must be an image element; anything else fails the read.
    if (context.reader->xmlTag() != QLatin1String("image")) return false;
    return ReadImage(context);
  });
}

bool ReadStructureChild(ReadContext& context) {
  CSXmlDecoder& reader = *context.reader;
  switch (reader.key()) {
    // A version later than kNativeFormatVersion fails. Earlier versions are read the same way.
    case kTagVer: {
      uint32_t version = 0;
      return reader.startTag() && reader.endTag() && LeafInteger(reader, &version) &&
             int32_t(version) <= kNativeFormatVersion;
    }
    case kTagLength:
      return reader.startTag() && reader.endTag() && ReadLength(context);
    case kTagKnots:
      return ReadKnots(context);
    case kTagImages:
      return ReadImages(context);
    // Unknown structure children are skipped.
    default:
      Skip(reader);
      return true;
  }
}

// ---- Format ------------------------------------------------------------------

bool ReadRuns(ReadContext& context, CSArrayCP* runs) {
  CSXmlDecoder& reader = *context.reader;
  // Cleared against the cpLimit known at this point, which the structure's "length" has set when
  // it comes first.
  ClearDynamicCPArray(runs, context.doc->cpLimit);
  return ForEachChild(reader, [&] {
    // Each item must be a leaf of the form "cp,index", for example "120,4".
    if (!(reader.startTag() && reader.endTag())) return false;
    const QStringList parts = reader.value().split(u',');
    int64_t cp = 0, index = 0;
    if (parts.size() != 2 || !ParseInteger(parts[0], &cp) || !ParseInteger(parts[1], &index)) return false;
    const uint32_t count = SizeOfDynamicCPArray(runs);
    // Besides the count cap and cp range, the index must fit in 32 bits without wrapping, unlike
    // LeafInteger, which accepts negatives.
    if (count >= kMaxNativeRuns || cp < 0 || cp >= kMaxDocumentCps || index < 0 || index > UINT32_MAX) return false;
    // Cps must rise strictly here too, so each insert goes at the end.
    if (count > 0 && CpAtIndex(runs, count - 1) >= uint64_t(cp)) return false;
    const auto value = uint32_t(index);
    return InsertInDynamicCPArray(runs, count, uint32_t(cp), &value);
  });
}

bool ReadFonts(ReadContext& context) {
  CSXmlDecoder& reader = *context.reader;
  // A font's position in this list is its index in the file, and that position is what char
  // records refer to.
  context.fontMap.clear();
  return ForEachChild(reader, [&] {
    // A name element with content is skipped and gets no index, so the names after it move down by
    // one.
    if (!(reader.startTag() && reader.endTag())) {
      Skip(reader);
      return true;
    }
    // Names beyond kMaxNativeFontNames are dropped without failing the read.
    if (context.fontMap.size() < kMaxNativeFontNames) context.fontMap.push_back(IndexOfFont(reader.value()));
    return true;
  });
}

bool ReadProperties(ReadContext& context) {
  CSXmlDecoder& reader = *context.reader;
  CorvaneDoc* doc = context.doc;
  ClearDynamicArray(doc->propertyTable);
  // The property index is invalidated before and after the table is refilled, so no lookup uses a
  // stale index while the records change.
  InvalidatePropertyIndex(doc);
  const bool ok = ForEachChild(reader, [&] {
    if (SizeOfDynamicArray(doc->propertyTable) >= kMaxNativeRecords) return false;
    const int typeIndex = NameIndex(reader.stringAttributeForTag(QStringLiteral("type")), kPropertyTypeNames,
                                    int(std::size(kPropertyTypeNames)));
    // A record of unknown type fails the whole read.
    if (typeIndex < 0) return false;
    const auto type = uint32_t(typeIndex);
    Properties record;
    // The record starts from InitProperties for its type, and ReadPropsFromXml then fills in the
    // fields the file gives.
    InitProperties(type, &record, nullptr);
    if (!ReadPropsFromXml(reader, &record, type)) return false;
    record.type = type;
    SanitizeBorder(&record);
    if (type == kCharProperties) {
      const uint16_t font = record.body.charProps.font;
      // The file's font index is mapped through fontMap. An index past its end takes the first
      // mapped font, or 0 when there are no fonts. With fontMap {5, 9}, font 1 becomes 9 and font
      // 7 becomes 5.
      record.body.charProps.font = font < context.fontMap.size() ? context.fontMap[font]
                                   : context.fontMap.empty()     ? uint16_t(0)
                                                                 : context.fontMap[0];
    }
    const uint32_t index = SizeOfDynamicArray(doc->propertyTable);
    // A record's ownIndex is its position in the table, and the append must land exactly there.
    record.ownIndex = index;
    return AppendToDynamicArray(doc->propertyTable, &record) == index;
  });
  InvalidatePropertyIndex(doc);
  return ok;
}

bool ReadStyles(ReadContext& context) {
  CSXmlDecoder& reader = *context.reader;
  CorvaneDoc* doc = context.doc;
  ClearDynamicStringArray(doc->styles);
  return ForEachChild(reader, [&] {
    const uint32_t count = SizeOfDynamicArray(doc->styles);
    if (count >= kMaxStyles) return false;
    StyleEntry entry;
    // Words that no child sets stay unset: kStyleWordUnset for the style links and
    // kNoPropertyIndex for the property records.
    entry.base = entry.next = entry.reserved = kStyleWordUnset;
    entry.props = entry.charProps = kNoPropertyIndex;
    const QString name = reader.stringAttributeForTag(QStringLiteral("name"));
    // The first style always gets builtinId 0. Others take their "bin" attribute, or 254 when it
    // is missing, which is the value the writer omits.
    entry.builtinId = count == 0 ? 0 : uint32_t(reader.integerAttributeForTag(QStringLiteral("bin"), 254));
    const int type = NameIndex(reader.stringAttributeForTag(QStringLiteral("type")), kPropertyTypeNames,
                               int(std::size(kPropertyTypeNames)));
    entry.type = type < 0 ? 0 : uint32_t(type);
    // Base, next, prop and char children must be strict integer leaves; any other child is
    // skipped.
    const bool ok = ForEachChild(reader, [&] {
      uint32_t* word = nullptr;
      switch (reader.key()) {
        case kTagBase:
          word = &entry.base;
          break;
        case kTagNext:
          word = &entry.next;
          break;
        case kTagProp:
          word = &entry.props;
          break;
        case kTagChar:
          word = &entry.charProps;
          break;
        default:
          Skip(reader);
          return true;
      }
      return reader.startTag() && reader.endTag() && LeafInteger(reader, word);
    });
    // The append must land at count, which keeps each style's index equal to its position in the
    // file.
    return ok && AppendToDynamicStringArray(doc->styles, name.isNull() ? QString() : name, &entry) == count;
  });
}

bool ReadFormatChild(ReadContext& context) {
  CSXmlDecoder& reader = *context.reader;
  CorvaneDoc* doc = context.doc;
  // Computed before the switch, because the children with content (runs, fonts, properties,
  // styles) are handed on as they stand.
  const bool leaf = reader.startTag() && reader.endTag();
  switch (reader.key()) {
    case kTagVer: {
      uint32_t version = 0;
      return leaf && LeafInteger(reader, &version) && int32_t(version) <= kNativeFormatVersion;
    }
    case kTagChar:
      return ReadRuns(context, doc->charRuns);
    case kTagPara:
      return ReadRuns(context, doc->paraRuns);
    case kTagDocprop: {
      // Only the doc body of this record is kept.
      Properties record;
      if (!ReadPropsFromXml(reader, &record, kDocProperties)) return false;
      doc->docProps = record.body.doc;
      return true;
    }
    case kTagFonts:
      return ReadFonts(context);
    case kTagNormalChapter:
      // The normal chapter is stored in firstChapterIndex.
      return leaf && LeafInteger(reader, &doc->firstChapterIndex);
    case kTagNormalList:
      return leaf && LeafInteger(reader, &doc->normalListIndex);
    case kTagNormalTable:
      return leaf && LeafInteger(reader, &doc->normalTableIndex);
    case kTagProperties:
      return ReadProperties(context);
    case kTagStyles:
      return ReadStyles(context);
    default:  // normal_frame, no, page, panes, pane and anything unknown
      Skip(reader);
      return true;
  }
}

// ---- Text ----------------------------------------------------------------------

// Makes the text the document's only buffer and piece.
bool StoreText(ReadContext& context, const QString& text, QString* reason) {
  CorvaneDoc* doc = context.doc;
  // The text must be exactly cpLimit UTF-16 units long. A shorter or longer text fails without a
  // reason.
  if (uint64_t(text.size()) != doc->cpLimit) return false;
  // Allocation failure is the one case here that sets a reason.
  auto* units = static_cast<char16_t*>(AllocateMemory(uint64_t(doc->cpLimit) * sizeof(char16_t)));
  if (!units) {
    if (reason) *reason = g_nativeNoMemoryReason;
    return false;
  }
  std::copy(text.utf16(), text.utf16() + text.size(), units);
  // The old buffers are freed back to front before the table is cleared, so only the new buffer
  // remains.
  for (uint32_t i = SizeOfDynamicArray(doc->textBuffers); i > 0; --i) {
    TextBuffer buffer;
    FetchDynamicArrayEntry(doc->textBuffers, i - 1, &buffer);
    FreeMemory(buffer.units);
  }
  ClearDynamicArray(doc->textBuffers);
  const TextBuffer buffer{units, doc->cpLimit};
  // The new buffer must be entry 0; if it is not, its memory is freed and the read fails.
  if (AppendToDynamicArray(doc->textBuffers, &buffer) != 0) {
    FreeMemory(units);
    return false;
  }
  ClearDynamicCPArray(doc->pieces, doc->cpLimit);
  // One piece at cp 0 points at the whole buffer.
  if (!InsertInDynamicCPArray(doc->pieces, 0, 0, &units)) return false;
  // The single buffer is full, with no free units left.
  doc->lastBufferSize = doc->cpLimit;
  doc->lastBufferFree = 0;
  context.textStored = true;
  return true;
}

bool ReadText(ReadContext& context, QString* reason) {
  CSXmlDecoder& reader = *context.reader;
  QString text;
  const bool ok = ForEachChild(reader, [&] {
    switch (reader.key()) {
      // Knot marks are stored as their marker characters. A run leaf adds its value, and any other
      // child adds nothing.
      case kTagK0:
        text.append(QChar(kKnotMark0));
        break;
      case kTagK1:
        text.append(QChar(kKnotMark1));
        break;
      case kTagRun:
        if (reader.startTag() && reader.endTag()) text.append(reader.value());
        break;
      default:
        break;
    }
    // For leaves this does nothing; a run or mark with content is stepped past.
    Skip(reader);
    // Stops as soon as the text grows past kMaxDocumentCps, which keeps large input from growing
    // without bound.
    return uint64_t(text.size()) <= kMaxDocumentCps;
  });
  return ok && StoreText(context, text, reason);
}

// Strict UTF-8: a file that is not is damaged.
bool ReadTextFile(ReadContext& context, const QString& path, QString* reason) {
  QFile file(path);
  // A UTF-16 unit takes at most 3 UTF-8 bytes, and 3 more are allowed for a byte-order mark. A
  // cpLimit of 11 therefore allows up to 36 bytes.
  const uint64_t most = uint64_t(context.doc->cpLimit) * 3 + 3;
  if (!file.open(QIODevice::ReadOnly)) {
    // A missing file is reported as damage; an existing file that cannot be opened reports the
    // file's own error.
    if (reason) *reason = QFileInfo::exists(path) ? file.errorString() : g_nativeDamagedReason;
    return false;
  }
  // A file too large to decode to cpLimit units fails without reading it, and without a reason.
  if (uint64_t(file.size()) > most) return false;  // cannot hold cpLimit units
  const QByteArray bytes = file.readAll();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  // Any byte sequence that is not valid UTF-8 fails the read.
  if (decoder.hasError()) return false;
  return StoreText(context, text, reason);
}

// ---- Finishing -------------------------------------------------------------------

// Marks of the empty type name go; their characters become blanks.
void RemovePlainMarks(ReadContext& context) {
  CorvaneDoc* doc = context.doc;
  // Works back to front, so deleting an entry never moves one not yet visited.
  for (uint32_t i = SizeOfDynamicCPArray(doc->knots); i-- > 0;) {
    KnotEntry entry;
    const uint32_t cp = FetchDynamicCPArrayEntry(doc->knots, i, &entry);
    if (entry.type != kKnotNone) continue;
    DeleteFromDynamicCPArray(doc->knots, i, 1);
    // The mark's character becomes a blank, so the text length stays at cpLimit.
    if (cp < doc->cpLimit) StoreCharacterAtCp(doc, cp, u' ');
  }
}

// The text is one buffer of exactly cpLimit units under one piece.
bool TextIsWhole(const ReadContext& context) {
  CorvaneDoc* doc = context.doc;
  if (!context.textStored || SizeOfDynamicArray(doc->textBuffers) != 1 || SizeOfDynamicCPArray(doc->pieces) != 1)
    return false;
  TextBuffer buffer;
  FetchDynamicArrayEntry(doc->textBuffers, 0, &buffer);
  // With cpLimit 11, the buffer must hold 11 units and textLimit must be 10.
  return buffer.size == doc->cpLimit && doc->textLimit + 1 == doc->cpLimit;
}

// ValidateDocument before the GUID table is filled: variables' bookmark
// references are left out of the check until IdentifyBookmarks has run.
bool ValidateBeforeBookmarks(CorvaneDoc* doc) {
  // Pairs each variable's knot index with its bookmark word. The words are set to none for the
  // check and put back afterwards, whatever the result.
  std::vector<std::pair<uint32_t, uint32_t>> references;
  for (uint32_t i = 0; i < SizeOfDynamicCPArray(doc->knots); ++i) {
    auto* entry = static_cast<KnotEntry*>(DynamicCPArrayEntry(doc->knots, i));
    if (entry->type != kKnotVariable || entry->word2 == 0xFFFFFFFF) continue;
    references.emplace_back(i, entry->word2);
    entry->word2 = 0xFFFFFFFF;
  }
  const bool valid = ValidateDocument(doc);
  for (const auto& [index, word2] : references)
    static_cast<KnotEntry*>(DynamicCPArrayEntry(doc->knots, index))->word2 = word2;
  return valid;
}

// A variable naming a bookmark the GUID table does not hold shows as one
// whose bookmark is gone: a bad part, not a bad whole.
void DropDanglingReferences(CorvaneDoc* doc) {
  // A document with no GUID table counts as having zero GUIDs. With 3 GUIDs, a word2 of 5 becomes
  // none while a word2 of 2 stays.
  const uint32_t guids = doc->bookmarkGuids ? SizeOfDynamicArray(doc->bookmarkGuids) : 0;
  for (uint32_t i = 0; i < SizeOfDynamicCPArray(doc->knots); ++i) {
    auto* entry = static_cast<KnotEntry*>(DynamicCPArrayEntry(doc->knots, i));
    if (entry->type == kKnotVariable && entry->word2 != 0xFFFFFFFF && entry->word2 >= guids) entry->word2 = 0xFFFFFFFF;
  }
}

bool Finish(ReadContext& context, QString* reason) {
  CorvaneDoc* doc = context.doc;
  // Runs again with the final cpLimit, whichever form the read took.
  SetAllMaxCps(doc);
  // Until the text is known to be whole no cp may be read through it, and
  // until the structure is known to be sound no knot may be walked.
  if (!TextIsWhole(context)) {
    if (reason) *reason = g_nativeDamagedReason;
    return false;
  }
  // Records for later code whether marks of the empty type name were present.
  doc->readPlainMarks = context.plainMarks ? 1 : 0;
  if (context.plainMarks) RemovePlainMarks(context);
  // Style links that close a circle, or name no style, become none: the
  // rest of the document is still worth reading.
  CutStyleCycles(doc);
  ClearTableCache(doc);
  // ReadPackage and ReadV2 both set this flag, so a successful read always identifies its
  // bookmarks. Validation before that runs with the bookmark references held out.
  if (context.identifyBookmarks) {
    if (!ValidateBeforeBookmarks(doc)) {
      if (reason) *reason = g_nativeDamagedReason;
      return false;
    }
    IdentifyBookmarks(doc);
  }
  // Runs after IdentifyBookmarks, so the GUID count is final when references are compared against
  // it.
  DropDanglingReferences(doc);
  if (!ValidateDocument(doc)) {
    if (reason) *reason = g_nativeDamagedReason;
    return false;
  }
  // The style list is rebuilt only once the document has passed validation.
  RebuildStyleList(doc);
  return true;
}

// Opens an XML member of a package and checks its root and version.
std::unique_ptr<CSXmlDecoder> OpenMember(const QString& path, int32_t rootKey, QString* reason, bool* versionOk) {
  *versionOk = true;
  QString why;
  std::unique_ptr<CSXmlDecoder> reader = CSXmlDecoder::createWithFile(path, &why);
  if (!reader) {
    // The decoder's own reason is used only when the file exists and a reason was given; otherwise
    // the member counts as damaged.
    if (reason) *reason = QFileInfo::exists(path) && !why.isEmpty() ? why : g_nativeDamagedReason;
    return nullptr;
  }
  reader->setKeyDecoder(CorvaneKeyTable());
  // The first tag must be the expected root, opened as a start tag.
  if (!reader->getNextTag() || reader->key() != rootKey || !reader->startTag()) {
    if (reason) *reason = reader->error().isEmpty() ? g_nativeDamagedReason : reader->error();
    return nullptr;
  }
  // The root's first child must be a "ver" leaf. Failures from here to the version check leave the
  // reason as it was.
  if (reader->endTag() || !reader->getNextTag() || reader->key() != kTagVer || !(reader->startTag() && reader->endTag()))
    return nullptr;
  uint32_t version = 0;
  if (!LeafInteger(*reader, &version)) return nullptr;
  // Only a later version clears versionOk. On success the reader stands on the ver leaf.
  if (int32_t(version) > kNativeFormatVersion) {
    *versionOk = false;
    if (reason) *reason = g_nativeLaterVersionReason;
    return nullptr;
  }
  return reader;
}

// Reads the rest of a member whose version was read: the root's other
// children.
template <typename Content>
bool ReadMemberRest(CSXmlDecoder& reader, Content content) {
  while (reader.getNextTag()) {
    // The root's end ends the member successfully; text after it is not read.
    if (reader.endTag() && !reader.startTag()) return true;  // the root's end
    if (!content()) return false;
  }
  // Tags that run out before the root's end mean the member was cut short.
  return false;
}

bool ReadPackage(ReadContext& context, const QString& folder, QString* reason) {
  bool versionOk = true;
  // structure.xml is read first because its "length" sets the cpLimit that the format's runs and
  // the text file's size check rely on.
  std::unique_ptr<CSXmlDecoder> structure =
      OpenMember(folder + QStringLiteral("/structure.xml"), kTagStructure, reason, &versionOk);
  if (!structure) return false;
  context.reader = structure.get();
  if (!ReadMemberRest(*structure, [&] { return ReadStructureChild(context); })) return false;

  std::unique_ptr<CSXmlDecoder> format =
      OpenMember(folder + QStringLiteral("/format.xml"), kTagFormat, reason, &versionOk);
  if (!format) return false;
  context.reader = format.get();
  if (!ReadMemberRest(*format, [&] { return ReadFormatChild(context); })) return false;

  // Pieces take the cpLimit before the text is stored under a single piece.
  SetMaxCp(context.doc->pieces, context.doc->cpLimit);
  // A package's bookmark references hold the GUID indexes that identifying
  // its bookmarks in order gives, as in the V2 form.
  context.identifyBookmarks = true;
  // document.txt is read last and must decode to exactly cpLimit units.
  return ReadTextFile(context, folder + QStringLiteral("/document.txt"), reason);
}

bool ReadV2(ReadContext& context, QString* reason) {
  CSXmlDecoder& reader = *context.reader;
  // The root must be a corvane start tag with content; an empty root is damaged.
  if (!reader.getNextTag() || reader.key() != kTagCorvane || !reader.startTag()) {
    if (reason) *reason = g_nativeDamagedReason;
    return false;
  }
  if (reader.endTag()) {
    if (reason) *reason = g_nativeDamagedReason;
    return false;
  }
  bool closed = false;
  while (reader.getNextTag()) {
    // After the root's end the remaining tags are read through until the decoder reports an error,
    // which the check below then turns into a failure.
    if (reader.endTag() && !reader.startTag()) {
      // The root's end: the rest of the text must be blank.
      closed = true;
      while (reader.getNextTag()) {
        if (!reader.error().isEmpty()) break;
      }
      break;
    }
    bool ok = true;
    switch (reader.key()) {
      case kTagFormat:
        // The V2 form does not enforce an order. Structure must still come before text, though, or
        // StoreText's length check against cpLimit fails.
        ok = ForEachChild(reader, [&] { return ReadFormatChild(context); });
        break;
      case kTagStructure:
        ok = ForEachChild(reader, [&] { return ReadStructureChild(context); });
        break;
      case kTagImages:
        ok = ReadImages(context);
        break;
      case kTagText:
        ok = ReadText(context, reason);
        break;
      case kTagVer: {
        uint32_t version = 0;
        if (!(reader.startTag() && reader.endTag()) || !LeafInteger(reader, &version)) return false;
        if (int32_t(version) > kNativeFormatVersion) {
          if (reason) *reason = g_nativeLaterVersionReason;
          return false;
        }
        break;
      }
      default:
        Skip(reader);
        break;
    }
    if (!ok) {
      // The decoder's error is used when there is one; otherwise the reason stays as set, for
      // example by StoreText.
      if (reason && !reader.error().isEmpty()) *reason = reader.error();
      return false;
    }
  }
  if (!reader.error().isEmpty()) {
    if (reason) *reason = reader.error();
    return false;
  }
  // A text that stops before the root's end has lost what followed.
  if (!closed) {
    if (reason) *reason = g_nativeDamagedReason;
    return false;
  }
  context.identifyBookmarks = true;
  return true;
}

}  // namespace

bool ReadNativeFile(CorvaneDoc* doc, const QString& path, QString* reason, NativeSource source) {
  // The reason is cleared first, so an empty reason after a failure means no specific cause was
  // given.
  if (reason) *reason = QString();
  if (!doc) return false;
  ReadContext context;
  context.doc = doc;
  context.source = source;
  const QString extension = QFileInfo(path).suffix();
  bool ok = false;
  // Any extension other than the two package extensions (compared through IsFuzzyEqualToString) is
  // read as one V2 XML file.
  if (!IsFuzzyEqualToString(extension, g_nativePackageExtension) &&
      !IsFuzzyEqualToString(extension, g_nativeAutosaveExtension)) {
    QString why;
    std::unique_ptr<CSXmlDecoder> reader = CSXmlDecoder::createWithFile(path, &why);
    if (!reader) {
      if (reason) *reason = why.isEmpty() ? g_nativeDamagedReason : why;
      return false;
    }
    reader->setKeyDecoder(CorvaneKeyTable());
    context.reader = reader.get();
    ok = ReadV2(context, reason);
  } else {
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    context.package = folder;
    ok = ReadPackage(context, folder, reason);
  }
  // Finish runs only after a read that succeeded.
  return ok && Finish(context, reason);
}

bool ReadV2Xml(CorvaneDoc* doc, CSXmlDecoder& reader, QString* reason, NativeSource source) {
  if (reason) *reason = QString();
  if (!doc) return false;
  ReadContext context;
  context.doc = doc;
  context.source = source;
  // The caller's decoder is used as it stands; ImportCvnx sets the key table before it gets here,
  // as ReadNativeFile does for its own decoder.
  context.reader = &reader;
  return ReadV2(context, reason) && Finish(context, reason);
}

bool ImportCvnx(CorvaneDoc* doc, const QString& text, QString* reason) {
  if (reason) *reason = QString();
  std::unique_ptr<CSXmlDecoder> reader = CSXmlDecoder::createWithString(text);
  if (!reader) {
    // A string the decoder cannot take is reported with the unknown-format reason, not as damage.
    if (reason) *reason = g_xmlUnknownFormatReason;
    return false;
  }
  reader->setKeyDecoder(CorvaneKeyTable());
  return ReadV2Xml(doc, *reader, reason);
}
