/*
 * Builds the English sentences importers show when a file comes in only in part, and sends them
 * either to an alert or to the innermost ImportNoticeHold living on the current thread. Holds form
 * a per-thread stack. Each constructor remembers the hold that was current and puts itself in its
 * place, and its destructor puts that one back, so holds must end in the reverse order they began,
 * as scoped objects do. WithImportAlerts is the only function here that consults the hold, and it
 * never holds back its "Can't open file." alert.
 */
#include "interchange/ImportNotice.h"

#include <QLocale>

#include "support/CSCore.h"
#include "support/Categories.h"
#include "support/StringWithFormat.h"
#include "support/TextUtilities.h"

const QString g_leftOutTitle = QStringLiteral("Part of the drawing was left out or drawn differently.");

QString NoticeFileName(const QString& path) {
  return StringWithFormat("\"%@\"", LastPathComponent(path));
}

// Only table entries whose flag bit is set give words, in table order. Set bits with no entry are
// ignored, and an entry listed twice is named twice.
QString LeftOutSentence(const QString& path, uint32_t flags, std::span<const LeftOutName> names) {
  QStringList features;
  for (const LeftOutName& name : names)
    if (flags & name.flag) features << QString::fromLatin1(name.name);
  if (features.isEmpty()) return QString();
  return StringWithFormat("The file %@ uses %@, which TWdraw leaves out.", NoticeFileName(path),
                          JoinedWithAnd(features));
}

QString PagesLeftOutSentence(const QString& path, int pageCount, int pageKept) {
  // A page count of 0 or 1 means nothing was left out, so there is no sentence.
  if (pageCount <= 1) return QString();
  return StringWithFormat("The file %@ has %@ pages; only page %@ came in.", NoticeFileName(path),
                          QString::number(pageCount), QString::number(pageKept));
}

QString PicturesLeftOutSentence(qsizetype count) {
  if (count <= 0) return QString();
  if (count == 1) return QStringLiteral("1 pasted picture was left out: the copy did not bring its image.");
  // A fixed locale groups the count the same way whatever the user's locale, so 1234 is written
  // "1,234".
  const QLocale numbers(QLocale::English, QLocale::UnitedStates);
  return StringWithFormat("%@ pasted pictures were left out: the copy did not bring their images.",
                          numbers.toString(qlonglong(count)));
}

QString CantOpenFileMessage(const QString& path, const QString& reason) {
  return StringWithFormat("I can't open the file %@ because %@.", NoticeFileName(path), reason);
}

QString LeftOutSentences(const QString& path, uint32_t flags, std::span<const LeftOutName> names) {
  QStringList sentences;
  for (const LeftOutName& name : names) {
    if (!(flags & name.flag)) continue;
    const QString what = QString::fromLatin1(name.name);
    // The first set flag opens with the file's name and each later one with "It also", so flags A
    // and B give "The file "x.emf" A. It also B."
    sentences << (sentences.isEmpty() ? StringWithFormat("The file %@ %@.", NoticeFileName(path), what)
                                      : StringWithFormat("It also %@.", what));
  }
  return sentences.join(QLatin1Char(' '));
}

namespace {

// Each thread has its own current hold, so an import on one thread never catches notices from
// another. Null means notices are shown at once.
thread_local ImportNoticeHold* t_importNoticeHold = nullptr;

}  // namespace

// Pushes this hold: the previous current one is kept in m_outer and restored when this one ends.
ImportNoticeHold::ImportNoticeHold() : m_outer(t_importNoticeHold) {
  t_importNoticeHold = this;
}

// Restores the hold that was current at construction. This is correct only when holds end
// innermost first.
ImportNoticeHold::~ImportNoticeHold() {
  t_importNoticeHold = m_outer;
}

ImportNoticeHold* ImportNoticeHold::current() {
  return t_importNoticeHold;
}

std::optional<DRElementList> WithImportAlerts(std::optional<DRElementList> elements, const QString& notice,
                                              const QString& failure) {
  // An empty notice gives no alert and is not kept.
  if (!notice.isEmpty()) {
    if (ImportNoticeHold* hold = ImportNoticeHold::current()) {
      hold->keep(notice);
    } else {
      GiveSimpleAlert(g_leftOutTitle, notice);
    }
  }
  // The failure alert is given at once even while a hold lives. Only the left-out notice is
  // deferred.
  if (!elements) GiveSimpleAlert(QStringLiteral("Can't open file."), failure);
  return elements;
}
