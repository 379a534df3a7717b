/*
 * Builds, on first use after a GUI application exists, one table of the installed font families
 * with their foundry tags removed, each family's styles (the plain one first) and every spelling
 * that reaches a face: the family name, its blank-free form, and each member's compact and full
 * names. Lookups fold case and strip foundry tags before searching the table. MapFontName tries
 * several routes in turn: the name itself, a family-based mapping by words and style words, the
 * font system's own substitute, and finally UserFont's name. The remaining functions convert sizes
 * between points and screen resolution, rescale fonts, and read and write font descriptors stored
 * in QSettings.
 */
#include "support/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QRawFont>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "platform/FontGenerics.h"
#include "support/CSCore.h"
#include "support/Categories.h"

namespace {

// Size used for a size that is zero, negative, infinite or NaN, and the size at which names are
// probed.
constexpr double kDefaultFontSize = 12;

// Styles whose face is a family's plain member, named by the family alone.
bool IsRegularStyle(const QString& style) {
  static const QStringList regular = {QStringLiteral("Regular"), QStringLiteral("Book"),  QStringLiteral("Normal"),
                                      QStringLiteral("Roman"),   QStringLiteral("Plain"), QStringLiteral("Standard")};
  // An empty style counts as regular, so a family's unnamed face gets the family's compact name.
  return style.isEmpty() || ContainsString(regular, style);
}

QString WithoutBlanks(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (QChar c : text) {
    if (!c.isSpace()) result += c;
  }
  return result;
}

// Lower case without blanks, punctuation or symbols: the form in which two
// spellings of one face name compare equal ("DejaVu Sans-Bold", "dejavusansbold").
QString Squashed(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (QChar c : text) {
    if (c.isLetterOrNumber()) result += c.toLower();
  }
  return result;
}

// For example "DejaVu Sans" with "Bold" gives "DejaVuSans-Bold", and with "Book" gives
// "DejaVuSans".
QString CompactName(const QString& family, const QString& style) {
  return IsRegularStyle(style) ? WithoutBlanks(family) : WithoutBlanks(family) + u'-' + WithoutBlanks(style);
}

struct Face {
  QString family;
  // A Face is what every lookup returns.
  QString style;  // empty for a family name, which stands for its first member
};

struct Member {
  QString style;
  QString compactName;
  QString fullName;
};

// Built once by Fonts() and read-only afterwards.
struct FontTable {
  std::map<QString, Face> byName;                  // keyed by the case-folded name
  QStringList families;                            // in the font system's (sorted) order
  std::map<QString, std::vector<Member>> members;  // by family, plain member first
};

// Every key of byName goes through this function, so lookups ignore case.
QString Key(const QString& name) {
  return name.toCaseFolded();
}

const FontTable& Fonts() {
  // The font system needs the GUI application; before there is one no face
  // exists, and nothing is remembered.
  static const FontTable none;
  // Returns the empty table without caching it, so a later call made once a GUI application exists
  // still builds the real table.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return none;
  // Function-local static initialisation runs once, even when several threads make the first call
  // together.
  static const FontTable table = [] {
    FontTable t;
    // A family that several foundries install is listed once for each,
    // with a tag; it is one family here, holding every style of them all.
    std::map<QString, QStringList> stylesOf;
    for (const QString& tagged : QFontDatabase::families()) {
      // Names beginning with "." and private families are left out here, so no lookup can reach
      // them.
      if (tagged.startsWith(u'.') || QFontDatabase::isPrivateFamily(tagged)) continue;
      const QString family = FamilyWithoutFoundry(tagged);
      if (family.startsWith(u'.')) continue;
      // The first foundry to list a family fixes its place in families; styles from later
      // foundries are appended once each.
      auto [entry, added] = stylesOf.try_emplace(family);
      if (added) t.families.append(family);
      for (const QString& style : QFontDatabase::styles(tagged)) {
        if (!entry->second.contains(style)) entry->second.append(style);
      }
    }
    for (const QString& family : t.families) {
      std::vector<Member> members;
      for (const QString& style : stylesOf[family]) {
        Member m{style, CompactName(family, style), family + u' ' + style};
        // A regular style moves to the front only while the front is not already regular. For
        // styles Bold, Regular, Italic this gives Regular, Bold, Italic.
        if (IsRegularStyle(style) && !members.empty() && !IsRegularStyle(members.front().style)) {
          members.insert(members.begin(), m);
        } else {
          members.push_back(m);
        }
      }
      // emplace never overwrites, so a name claimed by an earlier family or an earlier member
      // keeps its first face.
      t.byName.emplace(Key(family), Face{family, QString()});
      t.byName.emplace(Key(WithoutBlanks(family)), Face{family, QString()});
      for (const Member& m : members) {
        if (m.compactName.startsWith(u'.')) continue;
        t.byName.emplace(Key(m.compactName), Face{family, m.style});
        t.byName.emplace(Key(m.fullName), Face{family, m.style});
      }
      t.members.emplace(family, std::move(members));
    }
    return t;
  }();
  return table;
}

std::optional<Face> FindFace(const QString& tagged) {
  // Names that are empty, too long or start with "." are rejected before the table is touched.
  if (tagged.isEmpty() || tagged.size() > kMaxFontNameLength || tagged.startsWith(u'.')) return std::nullopt;
  const QString name = FamilyWithoutFoundry(tagged);
  const FontTable& table = Fonts();
  const auto it = table.byName.find(Key(name));
  if (it == table.byName.end()) return std::nullopt;
  return it->second;
}

QFont FontForFace(const Face& face, double size) {
  QFont font;
  // With no style the font system picks the family's member itself; with a style, the database
  // returns that exact face, which is then resized.
  if (face.style.isEmpty()) {
    font.setFamilies({face.family});
  } else {
    font = QFontDatabase::font(face.family, face.style, 12);
  }
  font.setPointSizeF(size > 0 && std::isfinite(size) ? size : kDefaultFontSize);
  return font;
}

double ValidSize(double size) {
  return size > 0 && std::isfinite(size) ? size : kDefaultFontSize;
}

// Inserts a blank before each capital that follows a lower-case letter
// ("GillSansBold" -> "Gill Sans Bold") and answers the number of words.
QString SplitCamelCase(const QString& text, int* words) {
  // The returned text keeps any blanks already in the input. The word count is one plus the number
  // of blank runs, so "ArialNarrowBold" gives "Arial Narrow Bold" and 3.
  QString result;
  *words = text.isEmpty() ? 0 : 1;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (i > 0 && c.isUpper() && text[i - 1].isLower()) {
      result += u' ';
    }
    result += c;
  }
  for (int i = 1; i < result.size(); ++i) {
    if (result[i].isSpace() && !result[i - 1].isSpace()) ++*words;
  }
  return result;
}

QString FirstMemberName(const QString& family) {
  const auto& members = Fonts().members;
  const auto it = members.find(family);
  // A family that is unknown, or has no members, falls back to its own name without blanks.
  if (it == members.end() || it->second.empty()) return WithoutBlanks(family);
  return it->second.front().compactName;
}

// The member of the family whose name is the requested one but for case,
// blanks and punctuation; else the family's first member.
QString MemberMatching(const QString& family, const QString& requested) {
  // Members are compared after Squashed, so "dejavu sans bold" matches "DejaVuSans-Bold".
  const QString want = Squashed(requested);
  const auto& members = Fonts().members;
  const auto it = members.find(family);
  if (it != members.end()) {
    for (const Member& m : it->second) {
      if (Squashed(m.compactName) == want || Squashed(m.fullName) == want) return m.compactName;
    }
  }
  return FirstMemberName(family);
}

// Words of a face name that pick a face within a design (weights, widths,
// slants) rather than naming another design, as Mono, Serif or Display do.
bool IsStyleWord(const QString& word) {
  // Mono, Serif, Sans and Display are absent from this list on purpose: a name that differs from
  // another by them is another design.
  static const QStringList words =
      QStringLiteral(
          "thin hairline light book regular normal medium semibold demibold bold extrabold ultrabold "
          "heavy black extralight ultralight semi demi extra ultra italic oblique condensed narrow "
          "compressed expanded extended wide")
          .split(u' ');
  return words.contains(word);
}

// The face a name most likely means, by family; empty when none is found.
QString FamilyBasedMapping(const QString& name) {
  // The steps run in order and stop at the first hit: any member spelt alike; the part before the
  // first dash split at case changes; a family that this part extends by style words; and, for
  // names of three or more words, a member whose full name extends the whole name.
  const FontTable& table = Fonts();
  const QString squashedName = Squashed(name);
  if (squashedName.isEmpty()) return QString();
  // A face spelt with other blanks, punctuation or case.
  for (const QString& family : table.families) {
    for (const Member& m : table.members.at(family)) {
      if (Squashed(m.compactName) == squashedName || Squashed(m.fullName) == squashedName) return m.compactName;
    }
  }
  const int dash = int(name.indexOf(u'-'));
  const bool shortened = dash >= 0;
  const QString base = shortened ? name.left(dash) : name;
  int words = 0;
  const QString spaced = SplitCamelCase(base, &words);
  // Returns the spaced form, for example "GillSans-Bold" gives "Gill Sans" when that family
  // exists.
  if (FindFace(spaced)) return spaced;
  if (!Squashed(base).isEmpty()) {
    for (const QString& family : table.families) {
      if (FontNameExtendsByStyles(family, base)) return MemberMatching(family, name);
    }
  }
  // A long name may be a whole face name whose family alone did not match.
  if (words >= 3) {
    for (const QString& family : table.families) {
      for (const Member& m : table.members.at(family)) {
        if (FontNameExtendsByStyles(m.fullName, name)) return MemberMatching(family, name);
      }
    }
  }
  return QString();
}

// The family the font system draws for a family name, without a foundry tag.
QString ResolvedFamily(const QString& family) {
  // QFontInfo reports the family actually drawn, which for an unknown family is the font system's
  // substitute.
  QFont font;
  font.setFamilies({family});
  return DrawnFamilyName(font);
}

// Guards Provider(). UserFont copies the function under this lock and calls it outside it.
QMutex& ProviderLock() {
  static QMutex lock;
  return lock;
}

std::function<QString()>& Provider() {
  static std::function<QString()> provider;
  return provider;
}

QFont GeneralSystemFont() {
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// Falls back to 96 when there is no GUI application or no primary screen.
double ScreenDpi() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
  }
  return 96;
}

}  // namespace

bool FontExists(const QString& name) {
  return FindFace(name).has_value();
}

// The name comes from the face actually drawn, not from the requested family.
QString FontName(const QFont& font) {
  const QFontInfo info(font);
  return CompactName(FamilyWithoutFoundry(info.family()), info.styleName());
}

// Example: in "NimbusSans[urw]-Bold" the bracket at 10 closes at 14, "NimbusSans" is kept, and the
// remaining "-Bold" is appended.
QString FamilyWithoutFoundry(const QString& name) {
  if (!name.contains(u'[')) return name;
  // Each "[tag]" goes with the blanks before it.
  QString result;
  result.reserve(name.size());
  qsizetype pos = 0;
  for (;;) {
    const qsizetype open = name.indexOf(u'[', pos);
    if (open < 0) break;
    const qsizetype close = name.indexOf(u']', open + 1);
    if (close < 0) break;
    // Another "[" before the closing bracket means the earlier one is plain text. It is copied and
    // the scan restarts at the later one.
    const qsizetype reopened = name.indexOf(u'[', open + 1);
    if (reopened >= 0 && reopened < close) {
      result += QStringView(name).mid(pos, reopened - pos);
      pos = reopened;
      continue;
    }
    qsizetype end = open;
    while (end > pos && name[end - 1].isSpace()) --end;
    result += QStringView(name).mid(pos, end - pos);
    pos = close + 1;
  }
  result += QStringView(name).mid(pos);
  result = result.trimmed();
  // A name made only of tags would become empty, so the original name is returned instead.
  return result.isEmpty() ? name : result;
}

QFont FontWithoutFoundry(const QFont& font) {
  const QStringList families = font.families();
  QStringList untagged;
  untagged.reserve(families.size());
  for (const QString& family : families) untagged.append(FamilyWithoutFoundry(family));
  // A font with no tags is returned as it came.
  if (untagged == families) return font;
  QFont result(font);
  result.setFamilies(untagged);
  return result;
}

QString DrawnFamilyName(const QFont& font) {
  return FamilyWithoutFoundry(QFontInfo(font).family());
}

QFont FontWithName(const QString& name, double size) {
  if (const auto face = FindFace(name.trimmed())) return FontForFace(*face, size);
  // The mapped name always names an installed face, except when the table is empty or UserFont's
  // name is not found; then the default font is used.
  if (const auto face = FindFace(MapFontName(name))) return FontForFace(*face, size);
  return DefaultUserFontOfSize(size);
}

// *substituted is cleared at the start, and set only on the two substitute routes.
QString MapFontName(const QString& name, bool* substituted) {
  if (substituted) *substituted = false;
  // A foundry tag names no face a user or a file knows: it goes.
  const QString trimmed = FamilyWithoutFoundry(name.trimmed());
  // Empty or overlong names skip every lookup and end at UserFont's name.
  if (!trimmed.isEmpty() && trimmed.size() <= kMaxFontNameLength) {
    if (const auto face = FindFace(trimmed)) {
      // The name is probed at 12 points to learn which face it actually resolves to.
      const QFont font = FontForFace(*face, kDefaultFontSize);
      const QString reported = FontName(font);
      // The name is returned as given, not in its compact form, when it already matches the drawn
      // face or family.
      if (IsFuzzyEqualToString(trimmed, reported) || IsFuzzyEqualToString(trimmed, DrawnFamilyName(font))) {
        return trimmed;
      }
      // The name resolves to a face of another name: a family mapping that
      // fits the words of the name better wins, else the name stays.
      const QString mapped = FamilyBasedMapping(trimmed);
      // Both candidates are scored against the requested words with MatchFontNameComponents; the
      // mapped name must score strictly higher.
      const QStringList wanted = FontNameComponents(trimmed);
      if (!mapped.isEmpty() && MatchFontNameComponents(FontNameComponents(mapped), wanted) >
                                   MatchFontNameComponents(FontNameComponents(reported), wanted)) {
        return mapped;
      }
      return trimmed;
    }
    // An uninstalled name is tried by family-based mapping before the font system's own
    // substitute.
    const QString mapped = FamilyBasedMapping(trimmed);
    if (!mapped.isEmpty()) return mapped;
    // Still a substitute: a list of families goes on to its next one.
    const QString substitute = SystemSubstituteFontName(trimmed);
    if (!substitute.isEmpty()) {
      if (substituted) *substituted = true;
      return substitute;
    }
  }
  // Reached for empty or overlong names and for names that no route maps.
  if (substituted) *substituted = true;
  return FontName(UserFont(kDefaultFontSize));
}

QString SystemSubstituteFontName(const QString& name) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QString();
  // Resolves a family name assumed not to be installed, giving the face the font system uses for
  // any unknown name. It is computed once.
  static const QString fallback = ResolvedFamily(QStringLiteral("TWdraw No Such Family 7f3c"));
  // A resolved family equal to the fallback, or to the name itself, is no substitute.
  const QString family = ResolvedFamily(name);
  if (family.isEmpty() || IsFuzzyEqualToString(family, fallback) || IsFuzzyEqualToString(family, name))
    return QString();
  const std::optional<Face> face = FindFace(family);
  if (!face) return QString();
  return FirstMemberName(face->family);
}

QString SystemSameFaceSubstituteName(const QString& name) {
  const QString substitute = SystemSubstituteFontName(name);
  // Returns early without a GUI application, so genericFaces below is first built only once one
  // exists.
  if (substitute.isEmpty()) return QString();
  const QString family = ResolvedFamily(name);
  // The faces the generic families stand for: a name that merely belongs
  // to one (Georgia is a serif) reaches its face last.
  static const QStringList genericFaces = [] {
    // One resolved face for each entry of kCssGenericFamilies.
    QStringList faces;
    for (const char* generic : kCssGenericFamilies) {
      faces.append(ResolvedFamily(QString::fromLatin1(generic)));
    }
    return faces;
  }();
  for (const QString& face : genericFaces) {
    if (IsFuzzyEqualToString(face, family)) return QString();
  }
  // Symbol and script faces are rejected after the generic faces, even when they are true
  // substitutes.
  if (IsSymbolOrScriptFamily(family)) return QString();
  return substitute;
}

bool IsSymbolOrScriptFamily(const QString& name) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const std::optional<Face> face = FindFace(name);
  if (!face) return false;
  const auto& members = Fonts().members;
  const auto it = members.find(face->family);
  if (it == members.end() || it->second.empty()) return false;
  // Three tests, in order: the Symbol writing system, every member italic, and the OS/2 family
  // class.
  if (QFontDatabase::writingSystems(face->family).contains(QFontDatabase::Symbol)) return true;
  const bool allSlanted = std::all_of(it->second.begin(), it->second.end(), [&face](const Member& m) {
    return QFontDatabase::italic(face->family, m.style);
  });
  if (allSlanted) return true;
  // sFamilyClass of the OS/2 table: the class in the high byte of the
  // big-endian word at 30; 10 scripts, 12 symbols.
  const QByteArray os2 = QRawFont::fromFont(FontForFace(Face{face->family, QString()}, kDefaultFontSize)).fontTable("OS/2");
  // A table too short to hold the word at byte 30 counts as neither symbols nor script.
  if (os2.size() < 32) return false;
  const int familyClass = uint8_t(os2[30]);
  return familyClass == 10 || familyClass == 12;
}

QStringList InstalledFontFamilies() {
  return Fonts().families;
}

QString InstalledFamilyNamed(const QString& name) {
  const QString wanted = FamilyWithoutFoundry(name.trimmed());
  for (const QString& family : Fonts().families) {
    // Only case is ignored here; blanks and camel case must match exactly.
    if (family.compare(wanted, Qt::CaseInsensitive) == 0) return family;
  }
  return QString();
}

QStringList FontFamilyStyles(const QString& family) {
  QStringList styles;
  // Any spelling of a face is accepted, so "DejaVuSans-Bold" gives every style of DejaVu Sans.
  const std::optional<Face> face = FindFace(family);
  if (!face) return styles;
  const auto& members = Fonts().members;
  const auto it = members.find(face->family);
  if (it == members.end()) return styles;
  for (const Member& m : it->second) styles.append(m.style);
  return styles;
}

QFont FontOfFamilyStyle(const QString& family, const QString& style, double size) {
  const std::optional<Face> face = FindFace(family);
  // An unknown family is mapped by FontWithName, so the answer is still an installed face.
  if (!face) return FontWithName(family, size);
  const QStringList styles = FontFamilyStyles(face->family);
  if (styles.isEmpty()) return FontForFace(*face, size);
  // A style the family lacks gives its first member, which is the plain one when the family has
  // one.
  return FontForFace(Face{face->family, styles.contains(style) ? style : styles.front()}, size);
}

QFont DefaultUserFontOfSize(double size) {
  // The choice is fixed at the first call. If it is made before the table exists, FontExists is
  // false and the system font's name is kept.
  static const QString chosen = [] {
    const QString preferred = QStringLiteral("HelveticaNeue");
    if (FontExists(preferred)) return preferred;
    return FontName(GeneralSystemFont());
  }();
  // When the chosen name is not in the table, the system font is used at a valid size.
  if (const auto face = FindFace(chosen)) return FontForFace(*face, size);
  QFont font = GeneralSystemFont();
  font.setPointSizeF(ValidSize(size));
  return font;
}

void SetDefaultFontNameProvider(std::function<QString()> provider) {
  QMutexLocker locker(&ProviderLock());
  Provider() = std::move(provider);
}

QFont UserFont(double size) {
  std::function<QString()> provider;
  {
    QMutexLocker locker(&ProviderLock());
    provider = Provider();
  }
  // A provider that is unset, or that returns a name no face has, leads to the default font.
  if (provider) {
    if (const auto face = FindFace(provider())) return FontForFace(*face, size);
  }
  return DefaultUserFontOfSize(size);
}

QFont SystemFont(double size) {
  QFont font = GeneralSystemFont();
  // An invalid size means the system's standard size from SystemFontSize.
  font.setPointSizeF(size > 0 && std::isfinite(size) ? size : SystemFontSize());
  return font;
}

double SystemFontSize() {
  const QFont font = GeneralSystemFont();
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
  // 9 points at 96 dpi gives 9 × 96 / 72 = 12.
  return std::round(points * ScreenDpi() / 72);
}

// At a standard size of 12: 12 × 11 / 13 ≈ 10.15, rounded to 10.
double SmallSystemFontSize() {
  return std::round(SystemFontSize() * 11 / 13);
}

QFont WidgetFont(const QFont& font) {
  QFont result = font;
  // The inverse of SystemFontSize's scaling: 12 points at 96 dpi becomes 9. A font sized in pixels
  // reports no point size and is left alone.
  if (font.pointSizeF() > 0) result.setPointSizeF(font.pointSizeF() * 72 / ScreenDpi());
  return result;
}

QFont MutateFont(const QFont& font, const QFont& oldBase, const QFont& newBase) {
  const double oldSize = oldBase.pointSizeF();
  const double size = font.pointSizeF();
  // Example: size 10, old base 12, new base 14 gives ceil(11.67) = 12.
  const double newSize = oldSize > 0 ? std::ceil(size * newBase.pointSizeF() / oldSize) : size;
  QFont result = font;
  // Families are compared as drawn, so a font is taken for the base's family even when it names a
  // different family that resolves to the same face.
  if (IsFuzzyEqualToString(QFontInfo(font).family(), QFontInfo(oldBase).family())) {
    result = newBase;
    // Boldness that differs from both bases is kept on the new base; boldness shared with both is
    // dropped when the font lacks it.
    if (font.bold() && !oldBase.bold() && !newBase.bold()) {
      result.setBold(true);
    } else if (!font.bold() && oldBase.bold() && newBase.bold()) {
      result.setBold(false);
    }
  }
  // Set even after result became newBase, because newBase carries its own size, not the scaled
  // one.
  if (newSize > 0 && std::isfinite(newSize) && result.pointSizeF() != newSize) result.setPointSizeF(newSize);
  return result;
}

QFont FontWithStyleName(const QFont& font) {
  if (!font.styleName().isEmpty()) return font;
  const QFontInfo drawn(font);
  // A style name is copied only when the font is drawn with its own family; a substitute's style
  // name would pick a face the family may not have.
  if (FamilyWithoutFoundry(drawn.family()) != FamilyWithoutFoundry(font.family()) || drawn.styleName().isEmpty())
    return font;
  QFont named(font);
  named.setStyleName(drawn.styleName());
  return named;
}

QFont NearestFaceOfFamily(const QString& tagged, const QFont& like, double size) {
  const QString family = FamilyWithoutFoundry(tagged);
  const QFontInfo drawn(like);
  // Weight and slant are taken from the face `like` is drawn with, not from what it requests.
  QFont wanted;
  wanted.setFamilies({family});
  wanted.setWeight(QFont::Weight(drawn.weight()));
  wanted.setStyle(drawn.style());
  wanted.setPointSizeF(ValidSize(size));
  // Named, so that a font chooser shows that face; the font system may
  // report the family without the foundry the chooser gave it.
  if (QFontDatabase::hasFamily(family)) wanted.setStyleName(QFontInfo(wanted).styleName());
  return wanted;
}

// Tags are stripped so that the stored text names the family users and files know.
QString FontDescriptor(const QFont& font) {
  return FontWithoutFoundry(font).toString();
}

bool FontFromDescriptor(const QString& descriptor, QFont* font, QString* reason) {
  auto refuse = [reason](const QString& why) {
    if (reason) *reason = why;
    return false;
  };
  // The size checks here run before QFont::fromString, which would accept sizes outside these
  // limits.
  if (descriptor.size() > kMaxFontDescriptorLength) return refuse(QStringLiteral("font descriptor too long"));
  const QStringList fields = descriptor.split(u',');
  // The forms the platform writes have 2, 10, 11, 16 or 17 fields.
  static const QList<int> counts = {2, 10, 11, 16, 17};
  // Example: "Arial,12" has 2 fields and passes this check. A text with an empty first field has
  // no family and is refused.
  if (!counts.contains(int(fields.size())) || fields.first().trimmed().isEmpty()) {
    return refuse(QStringLiteral("font descriptor does not parse"));
  }
  bool sizeOk = false;
  const double size = fields[1].toDouble(&sizeOk);
  // Written as a negated range test so that a NaN size is refused too.
  if (!sizeOk || !(size >= kMinFontSize && size <= kMaxFontSize)) {
    return refuse(QStringLiteral("font size out of range"));
  }
  QFont parsed;
  if (!parsed.fromString(descriptor)) return refuse(QStringLiteral("font descriptor does not parse"));
  // Fonts stored with a foundry tag in their family read without it.
  parsed = FontWithoutFoundry(parsed);
  // With the tags stripped, an uninstalled family is replaced by the families of the face
  // FontWithName maps it to, while the other attributes that were read are kept.
  const QString family = parsed.family();
  if (!FontExists(family)) {
    const QFont mapped = FontWithName(family, size);
    parsed.setFamilies(mapped.families());
  }
  // The checked size is applied again after the families change.
  parsed.setPointSizeF(size);
  if (font) *font = parsed;
  return true;
}

QFont LoadFontFromPrefs(const QString& key, const QFont* fallback) {
  auto fallen = [fallback] { return fallback ? *fallback : DefaultUserFontOfSize(kDefaultFontSize); };
  QSettings settings;
  // A missing key is not logged; only an unreadable value is.
  if (!settings.contains(key)) return fallen();
  const QVariant value = settings.value(key);
  QString reason;
  QFont font;
  // When the value cannot be turned into text, FontFromDescriptor is not called and reason stays
  // empty.
  if (value.canConvert<QString>() && FontFromDescriptor(value.toString(), &font, &reason)) return font;
  if (reason.isEmpty()) reason = QStringLiteral("stored value is not a font descriptor");
  LogException(StringWithFormat("%@: %@", key, reason), QStringLiteral("LoadFontFromPrefs failed"));
  return fallen();
}

// Example: "PTSans" gives "pt", "sans". The "S" starts a word because a lower-case letter follows
// it, while the "T" before it does not.
QStringList FontNameComponents(const QString& name) {
  QStringList words;
  QString word;
  auto flush = [&] {
    if (!word.isEmpty()) words.append(word.toLower());
    word.clear();
  };
  for (int i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (!c.isLetterOrNumber()) {
      flush();
      continue;
    }
    if (c.isUpper() && i > 0) {
      const QChar previous = name[i - 1];
      const bool nextLower = i + 1 < name.size() && name[i + 1].isLower();
      // A capital starts a new word after a lower-case letter, or after a capital when a
      // lower-case letter follows it.
      if (previous.isLower() || (previous.isUpper() && nextLower)) flush();
    }
    word += c;
  }
  flush();
  return words;
}

// Example: "Nimbus Sans Narrow Bold" gives the words nimbus, sans, narrow, bold. "Nimbus Sans"
// squashes to "nimbussans", which the words 0 to 1 join to exactly, and narrow and bold are both
// style words, so the result is true.
bool FontNameExtendsByStyles(const QString& name, const QString& requested) {
  const QString wanted = Squashed(requested);
  if (wanted.isEmpty()) return false;
  const QStringList words = FontNameComponents(name);
  // The requested name must be a run of whole words of the name.
  for (qsizetype first = 0; first < words.size(); ++first) {
    QString joined;
    // Stops once the joined words are at least as long as the wanted text: any further words could
    // only make it longer.
    for (qsizetype last = first; last < words.size() && joined.size() < wanted.size(); ++last) {
      joined += words[last];
      if (joined != wanted) continue;
      bool onlyStyles = true;
      // Every word outside the matched run must be a style word.
      for (qsizetype i = 0; i < words.size() && onlyStyles; ++i) {
        if (i < first || i > last) onlyStyles = IsStyleWord(words[i]);
      }
      if (onlyStyles) return true;
    }
  }
  return false;
}

int MatchFontNameComponents(const QStringList& first, const QStringList& second) {
  // Example: first = dejavu, sans, bold and second = dejavu, sans, bo gives 0 + 5 + 5 + 1 = 11.
  // The last point comes from "bold" starting with "bo".
  int score = -std::abs(int(first.size()) - int(second.size()));
  for (int i = 0; i < second.size(); ++i) {
    if (first.contains(second[i])) {
      score += 5;
    } else if (i < first.size() && first[i].startsWith(second[i])) {
      score += 1;
    }
  }
  return score;
}
