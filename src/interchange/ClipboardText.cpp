/*
 * Moves text between the clipboard and the drawing's text model. On copy, a temporary engine
 * document takes the text, gets one character record and one paragraph record built from the first
 * character's format, and is exported as RTF, which is kept only when it is all 7-bit. On paste, a
 * type is chosen in the order RTF, alternate RTF, HTML, plain. RTF is read through the engine with
 * uninstalled fonts replaced, HTML through QTextDocument, and a styled type that fails falls back
 * to the plain string. A pasted text element can also take its style from the first character, and
 * a text can be drawn into an image for a painting.
 */
#include "interchange/ClipboardText.h"

#include <QFontInfo>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "model/DRTextInfo.h"
#include "model/TextLayout.h"
#include "richtext/AttributedExport.h"
#include "richtext/CorvaneDoc.h"
#include "richtext/Editing.h"
#include "richtext/FontNames.h"
#include "richtext/PropertyChanges.h"
#include "richtext/PropertyRuns.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "richtext/Styles.h"
#include "support/Fonts.h"
#include "support/ImageFunctions.h"
#include "support/Kolor.h"
#include "support/Pasteboard.h"

namespace {

// Lets unique_ptr free an engine document through DestroyDocument, so each early return below
// still releases the temporary document.
struct DocumentDeleter {
  void operator()(CorvaneDoc* doc) const { DestroyDocument(doc); }
};
using OwnedDocument = std::unique_ptr<CorvaneDoc, DocumentDeleter>;

// The character record of a text's format: the document's default with the
// format's font, size, traits, colours and spacing.
Properties CharRecordForFormat(CorvaneDoc* doc, const QTextCharFormat& format) {
  Properties record;
  SetDefaultProperties(doc, kCharProperties, &record);
  CharProps& props = record.body.charProps;
  const QFont font = format.font();
  if (!font.family().isEmpty()) props.font = IndexOfFont(font.family());
  // The size is kept in quarter points and clamped to 16..8000: 12 pt gives 48, 1 pt gives 4 and
  // is raised to 16, and anything over 2000 pt is cut to 8000.
  if (font.pointSizeF() > 0) props.size = int16_t(std::clamp(std::lround(font.pointSizeF() * 4), 16L, 8000L));
  props.bold = font.bold() ? 1 : 0;
  props.italic = font.italic() ? 1 : 0;
  props.underline = format.fontUnderline() ? 1 : 0;
  props.strike = font.strikeOut() ? 1 : 0;
  // The colour is black, not the document default, when the format sets no foreground.
  props.color = kBlackKolor;
  if (format.hasProperty(QTextFormat::ForegroundBrush)) props.color = KolorFromColor(format.foreground().color());
  if (format.hasProperty(QTextFormat::BackgroundBrush)) props.back = KolorFromColor(format.background().color());
  // Only absolute letter spacing is carried over, converted from points to measure units; other
  // spacing types keep the default's expansion.
  if (format.fontLetterSpacingType() == QFont::AbsoluteSpacing && std::isfinite(format.fontLetterSpacing()))
    props.expand = int64_t(std::llround(format.fontLetterSpacing() * kMeasurePerPoint));
  return record;
}

// The engine's paragraph alignment (left, centre, justified, right) of a
// format's block alignment.
uint32_t ParagraphAlignmentCode(const QTextCharFormat& format) {
  // Centre is tested before justify and right, so it wins when several bits are set; no horizontal
  // bit, or no alignment at all, gives 0 (left).
  if (!format.hasProperty(QTextFormat::BlockAlignment)) return 0;
  const Qt::Alignment alignment = Qt::Alignment(format.intProperty(QTextFormat::BlockAlignment));
  if (alignment & Qt::AlignHCenter) return 1;
  if (alignment & Qt::AlignJustify) return 2;
  if (alignment & Qt::AlignRight) return 3;
  return 0;
}

}  // namespace

QByteArray ClipboardRtfFromText(const CSAttributedString& text) {
  // Empty text returns empty data before any document is made.
  if (text.isEmpty()) return QByteArray();
  OwnedDocument doc(NewCorvaneDoc(kTemporaryDocument));
  if (!doc) return QByteArray();
  DocRange body;
  GetDocumentRange(doc.get(), &body, false);
  // An empty range at the body's start, so the string is inserted there rather than replacing
  // anything.
  const DocRange insertion{doc.get(), body.first, body.first};
  if (!ReplaceRangeWithString(&insertion, text.string())) return QByteArray();
  // One style for the whole text: the element's, as its first character has it.
  const QTextCharFormat format = text.formatAt(0);
  const DocRange inserted{doc.get(), body.first, body.first + uint32_t(text.length())};
  const Properties chars = CharRecordForFormat(doc.get(), format);
  Properties para;
  SetDefaultProperties(doc.get(), kParaProperties, &para);
  para.body.para.align = ParagraphAlignmentCode(format);
  // If either record fails to apply, the answer is empty data rather than partly styled RTF.
  if (!ApplyPropsToRange(&inserted, &chars, 0) || !ApplyPropsToRange(&inserted, &para, 0)) return QByteArray();
  const QString rtf = ExportRtf(inserted, QString(), kRtfClipboardMode);
  // The writer escapes everything past 7 bits.
  for (const QChar unit : rtf)
    if (unit.unicode() > 0x7F) return QByteArray();
  // Every unit is at most 0x7F here, so the Latin-1 conversion loses nothing.
  return rtf.toLatin1();
}

namespace {

// A family that is not installed becomes the font system's substitute, the
// font it draws in (without a foundry), rather than the default font.
QString InstalledFamily(const QString& family) {
  // An empty name or an installed family comes back unchanged.
  if (family.isEmpty() || FontExists(family)) return family;
  const QString substitute = QFontInfo(QFont(family)).family();
  if (substitute.isEmpty()) return family;
  // The reported family can carry a bracketed foundry, as in "Helvetica [Adobe]". The part before
  // " [" is used when that name is installed, else the whole reported name.
  const QString plain = substitute.section(QLatin1String(" ["), 0, 0);
  return FontExists(plain) ? plain : substitute;
}

}  // namespace

void SubstituteMissingFonts(CorvaneDoc* doc, const DocRange& body) {
  // A document names few fonts: each is looked up once.
  std::unordered_map<uint16_t, uint16_t> substitutes;
  // Walks the body one run at a time: FetchCharProps sets `run` to the span around `cp` sharing
  // its properties, and the loop resumes at that span's limit.
  for (uint32_t cp = body.first; cp < body.limit;) {
    DocRange run{doc, cp, cp};
    CharProps props;
    FetchCharProps(doc, &run, cp, &props);
    // A run that does not reach past `cp` would never advance the walk, so the walk ends there.
    if (run.limit <= cp) break;
    auto found = substitutes.find(props.font);
    if (found == substitutes.end()) {
      const QString name = FontName(doc, props.font);
      const QString substitute = InstalledFamily(name);
      // The cache maps a font index to its substitute's index, or to itself when no substitute is
      // needed, so only runs whose index differs are rewritten.
      found = substitutes.emplace(props.font, substitute == name ? props.font : uint16_t(IndexOfFont(substitute))).first;
    }
    if (found->second != props.font) {
      Properties record;
      SetDefaultProperties(doc, kCharProperties, &record);
      record.body.charProps = props;
      record.body.charProps.font = found->second;
      // A run can begin before or end after the body, so the change is clamped to the body.
      const DocRange within{doc, std::max(run.first, body.first), std::min(run.limit, body.limit)};
      ApplyPropsToRange(&within, &record, 0);
    }
    cp = run.limit;
  }
}

std::optional<CSAttributedString> ClipboardTextFromRtf(const QByteArray& rtf) {
  // The size is checked before any document is made; the reader's message is discarded.
  if (rtf.isEmpty() || rtf.size() > kMaxClipboardTextBytes) return std::nullopt;
  OwnedDocument doc(NewCorvaneDoc(kTemporaryDocument));
  if (!doc) return std::nullopt;
  QString message;
  if (!ImportRtf(doc.get(), rtf, 0, 0, QString(), &message)) return std::nullopt;
  DocRange body;
  GetDocumentRange(doc.get(), &body, false);
  SubstituteMissingFonts(doc.get(), body);
  return ExportAttributedString(doc.get(), body.first, body.limit, 1.0);
}

std::optional<CSAttributedString> ClipboardTextFromHtml(const QByteArray& html) {
  if (html.isEmpty() || html.size() > kMaxClipboardTextBytes) return std::nullopt;
  QTextDocument document;
  // The bytes are decoded as UTF-8 before the HTML is parsed.
  document.setHtml(QString::fromUtf8(html));
  return AttributedStringFromTextDocument(document);
}

namespace {

bool IsStyledType(const QString& type) {
  return type == g_rtfType || type == g_rtfAlternateType || type == g_htmlType;
}

std::optional<QString> PlainString(const QMimeData* pasteboard) {
  if (!pasteboard->hasFormat(g_plainStringType)) return std::nullopt;
  // The raw byte size is checked before text() converts the data.
  if (pasteboard->data(g_plainStringType).size() > kMaxClipboardTextBytes) return std::nullopt;
  return pasteboard->text();
}

}  // namespace

// An oversized or unreadable styled type falls through to the plain string; any other non-plain
// type gives nullopt at once.
std::optional<DRClipboardText> ReadClipboardText(const QMimeData* pasteboard, const QString& type) {
  if (!pasteboard) return std::nullopt;
  if (IsStyledType(type)) {
    const QByteArray data = pasteboard->data(type);
    std::optional<CSAttributedString> styled;
    if (data.size() <= kMaxClipboardTextBytes) {
      styled = type == g_htmlType ? ClipboardTextFromHtml(data) : ClipboardTextFromRtf(data);
    }
    if (styled) return DRClipboardText{styled->string(), styled};
  } else if (type != g_plainStringType) {
    return std::nullopt;
  }
  std::optional<QString> plain = PlainString(pasteboard);
  if (!plain) return std::nullopt;
  return DRClipboardText{*plain, std::nullopt};
}

QString ClipboardTextType(const QMimeData* pasteboard) {
  if (!pasteboard) return QString();
  // The list order sets precedence: RTF, alternate RTF, HTML, then plain.
  for (const QString& type : {g_rtfType, g_rtfAlternateType, g_htmlType, g_plainStringType}) {
    if (pasteboard->hasFormat(type)) return type;
  }
  return QString();
}

void ApplyClipboardTextStyle(const CSAttributedString& text, DRTextInfo* style) {
  if (!style) return;
  const QTextCharFormat format = text.formatAt(0);
  // HTML's <b> and <i> set only the weight or the slant: they count as a
  // font as much as a family or a size does.
  if (format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPointSize) ||
      format.hasProperty(QTextFormat::FontWeight) || format.hasProperty(QTextFormat::FontItalic)) {
    // resolve fills the pasted font's unset parts from the style's current font; the family then
    // goes through the installed-font substitution.
    QFont font = format.font().resolve(style->fontValue());
    font.setFamily(InstalledFamily(font.family()));
    style->setFont(font);
  }
  if (format.hasProperty(QTextFormat::ForegroundBrush))
    style->setTextKolor(KolorFromColor(format.foreground().color()));
  if (format.hasProperty(QTextFormat::BackgroundBrush))
    style->setBackKolor(KolorFromColor(format.background().color()));
  // Always set, so a pasted text without underline clears an underline the style had.
  style->setUnderlined(format.fontUnderline() ? 1 : 0);
  if (format.hasProperty(QTextFormat::BlockAlignment)) {
    const Qt::Alignment alignment = Qt::Alignment(format.intProperty(QTextFormat::BlockAlignment));
    // Tested as centre, right, then justify; any other alignment value becomes left.
    if (alignment & Qt::AlignHCenter)
      style->setAlignment(kTextAlignCenter);
    else if (alignment & Qt::AlignRight)
      style->setAlignment(kTextAlignRight);
    else if (alignment & Qt::AlignJustify)
      style->setAlignment(kTextAlignJustified);
    else
      style->setAlignment(kTextAlignLeft);
  }
}

double ClipboardTextLayoutWidth(double width) {
  // A non-finite width counts as 0, so the floor applies: 0 gives 100 − 32 = 68, and 300 gives
  // 268. The arithmetic is done in float.
  const float points = std::isfinite(width) ? float(width) : 0.0f;
  return double(std::max(points, 100.0f) - 32.0f);
}

CSImage CreateImageOfClipboardText(const CSAttributedString& text, double width) {
  if (text.isEmpty()) return CSImage();
  const QSizeF size = TextBoxSize(text, ClipboardTextLayoutWidth(width));
  CSImage image = CSImage::initWithSize(size);
  // A null image or a failed focus lock gives a null image; the lock is released after DrawTextBox
  // draws the text in a box of the laid-out size.
  if (image.isNull() || !LockImageFocus(&image)) return CSImage();
  DrawTextBox(nullptr, text, QRectF(QPointF(0, 0), size));
  UnlockImageFocus(&image);
  return image;
}
