/*
 * Asks fontconfig which CSS generic family its substitution rules list for a family name. Answers,
 * including empty ones, are cached per case-folded name in a mutex-guarded hash shared by all
 * threads. LookUpGeneric builds a pattern holding only the family, substitutes it in pattern mode,
 * and scans the resulting family list in order.
 */
#include "platform/FontGenerics.h"

#include <fontconfig/fontconfig.h>

#include <QHash>
#include <QMutex>
#include <array>

namespace {

// The first generic name among the families the configuration's pattern
// substitution gives for the family; sans-serif only when it is the sole one.
QString LookUpGeneric(const QString& family) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return QString();
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  QString answer;
  bool sansSerif = false;
  if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcChar8* value = nullptr;
    // The scan stops at the first generic other than sans-serif; a sans-serif only sets a flag.
    // For example, the list "Foo, sans-serif, monospace" yields "monospace".
    for (int i = 0; answer.isEmpty() && FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
      const QString listed = QString::fromUtf8(reinterpret_cast<const char*>(value));
      for (const char* generic : kCssGenericFamilies) {
        if (listed.compare(QLatin1String(generic), Qt::CaseInsensitive) != 0) continue;
        if (listed.compare(QLatin1String("sans-serif"), Qt::CaseInsensitive) == 0) {
          sansSerif = true;
        } else {
          answer = QLatin1String(generic);
        }
      }
    }
  }
  FcPatternDestroy(pattern);
  if (answer.isEmpty() && sansSerif) answer = QStringLiteral("sans-serif");
  return answer;
}

}  // namespace

QString ConfiguredGenericFamily(const QString& family) {
  // Blank names get an empty answer and are never cached.
  if (family.trimmed().isEmpty()) return QString();
  static QMutex lock;
  static QHash<QString, QString> known;
  // Case folding lets "Arial" and "ARIAL" share one entry.
  const QString key = family.toCaseFolded();
  {
    QMutexLocker locker(&lock);
    const auto it = known.constFind(key);
    if (it != known.constEnd()) return *it;
  }
  // The lookup runs outside the lock, so two threads may look up the same family at once; the
  // second insert overwrites the first with the same answer.
  const QString generic = LookUpGeneric(family);
  QMutexLocker locker(&lock);
  known.insert(key, generic);
  return generic;
}
