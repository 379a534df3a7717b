/*
 * Keeps a process-wide list of font names whose positions serve as font indexes, with a hash from
 * name to index so that IndexOfFont can find a name or append it. FontName reads a name back by
 * its index, and FontDisplayName turns that name into a family and style for display.
 */
#include "richtext/FontNames.h"

#include <QFontInfo>
#include <QHash>

#include "support/Fonts.h"

// A name's position in this list is its font index; in this file names are only ever appended, by
// IndexOfFont.
QStringList g_fontNames;

namespace {

// Name to index, kept beside the list so that a document with many fonts
// is not read in quadratic time.
QHash<QString, uint16_t>& FontIndexes() {
  static QHash<QString, uint16_t> indexes;
  // The sizes are compared as a cheap sign that the list changed since the hash was last filled.
  if (indexes.size() != g_fontNames.size()) {
    indexes.clear();
    for (qsizetype i = 0; i < g_fontNames.size() && i < qsizetype(kMaxFontNames); ++i)
      indexes.insert(g_fontNames.at(i), uint16_t(i));
  }
  return indexes;
}

}  // namespace

uint16_t IndexOfFont(const QString& name) {
  QString key = name;
  // An empty name stands for the default face, mapped from Helvetica; if even that maps to
  // nothing, index 0 is returned.
  if (key.isEmpty()) key = MapFontName(QStringLiteral("Helvetica"));
  if (key.isEmpty()) return 0;
  QHash<QString, uint16_t>& indexes = FontIndexes();
  const auto found = indexes.constFind(key);
  if (found != indexes.constEnd()) return *found;
  // Once the list is full, an unknown name gets index 0 instead of growing the list.
  if (uint32_t(g_fontNames.size()) >= kMaxFontNames) return 0;
  const auto index = uint16_t(g_fontNames.size());
  g_fontNames.append(key);
  indexes.insert(key, index);
  return index;
}

// The document is not used; an index past the end of the list gives an empty string.
QString FontName(const CorvaneDoc*, uint32_t index) {
  if (index >= uint32_t(g_fontNames.size())) return {};
  return g_fontNames.at(qsizetype(index));
}

QString FontDisplayName(const CorvaneDoc* doc, uint32_t index) {
  const QString name = FontName(doc, index);
  if (name.isEmpty() || !FontExists(name)) return name;
  // The size of 12 only serves to resolve the face through QFontInfo.
  const QFontInfo info(FontWithName(name, 12));
  const QString family = FamilyWithoutFoundry(info.family());
  if (family.isEmpty()) return name;
  const QString style = info.styleName();
  // Usual names of the upright style are dropped, so a family Foo with style Regular shows as Foo,
  // while style Bold gives Foo Bold.
  if (style.isEmpty() || style == QLatin1String("Regular") || style == QLatin1String("Book") ||
      style == QLatin1String("Roman"))
    return family;
  return family + QLatin1Char(' ') + style;
}
