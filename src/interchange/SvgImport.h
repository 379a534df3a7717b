#pragma once
// The SVG reader: one pass over the file with the pull reader, one element
// (or, for path data, one per subpath) for each shape, path and text, groups
// and nested viewports flattened, definitions kept for "use", and the result
// shifted so that the drawing starts at (0, 0).

#include <QByteArray>
#include <QString>
#include <optional>

#include "interchange/DRSvgProps.h"
#include "model/DRElementGroup.h"
#include "support/CSXmlDecoder.h"

// Elements one file may make, "use" copies included, and its deepest
// nesting; a file beyond either is refused.
constexpr uint64_t kSvgMaxElements = 1000000;
constexpr int64_t kSvgMaxDepth = 1024;
// Selectors the style sheets of one file may give; later ones are skipped.
constexpr size_t kSvgMaxStyleRules = 100000;

extern const QString g_svgFormatReason;  // "I don't understand its format"
extern const QString g_svgEmptyReason;   // "it holds no shapes TWdraw can read"

// The key table of the SVG vocabulary, made once; every SVG decoder gets it
// as its own table.
const CSXmlKeyTable& SvgKeyTable();

// The elements of the SVG text, or nullopt with the reason (no alert);
// `pathCut` tells whether a path was cut at kSvgMaxPathPoints, `leftOut`
// what drawn elements use that the reader leaves out (SvgLeftOut flags;
// definitions nothing drawn uses do not count).
std::optional<DRElementList> ReadSvgElements(const QByteArray& data, QString* reason, bool* pathCut = nullptr,
                                             uint32_t* leftOut = nullptr);
// The same for a file; the reason of a file that can't be read is the
// reader's own.
std::optional<DRElementList> ReadSvgFile(const QString& path, QString* reason, bool* pathCut = nullptr,
                                         uint32_t* leftOut = nullptr);
// The one notice of what an import of the file left out: the features
// named in one sentence, then the cut path; empty for nothing.
QString SvgLeftOutNotice(const QString& path, bool pathCut, uint32_t leftOut);
// A file's elements without an alert: nullopt with the reason (also when
// the file yields no element); `notice` receives SvgLeftOutNotice.
std::optional<DRElementList> ReadSvgDrawing(const QString& path, QString* reason, QString* notice);
// How many passes over SVG documents the process has made: one for each
// document, and one more for a document whose paint or uses name what
// stands further on in it.
uint64_t SvgDocumentPasses();
// The file's elements, or nullopt after the alert "Can't open file." with
// "I can't open the file %@ because %@." (also when it yields no element).
// An import that leaves something out says so first, in one alert "Part of
// the drawing was left out." with the notice.
std::optional<DRElementList> LoadElementsFromSvgFile(const QString& path);
