#pragma once
// The glyph tables of the common symbol fonts, for EMF text set in a
// symbol character set whose font is not installed: each character code
// becomes the Unicode character that draws the same glyph, where there is
// one, so that any font with that character shows it.

#include <QString>
#include <cstdint>

enum class EmfSymbolTable : uint8_t {
  kNone = 0,  // the text is taken as it stands
  kSymbol,
  kWingdings,
  kWingdings2,
  kWingdings3,
};

// The table of a symbol font by its face name (case, blanks and
// punctuation aside); kNone for a font of no known table.
EmfSymbolTable SymbolTableForFace(const QString& faceName);

// The text with each code of the table (0x20-0xFF, or the same codes at
// 0xF020-0xF0FF, as symbol fonts are often addressed) replaced by its
// Unicode character; codes the table does not hold stay as they are.
QString TextFromSymbolTable(const QString& text, EmfSymbolTable table);
