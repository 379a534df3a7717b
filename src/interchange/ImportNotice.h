#pragma once
// The notice of an import that leaves part of a picture out or draws it
// otherwise than other programs do: sentences naming what the file uses
// that the importer does not draw as it stands.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

#include "model/DRElementGroup.h"

// The alert's title, which fits both what is left out and what is drawn
// otherwise: "Part of the drawing was left out or drawn differently."
extern const QString g_leftOutTitle;

// The file as notices and open errors name it: its name with its
// extension, quoted ("\"Chart.emf\"").
QString NoticeFileName(const QString& path);

// What one flag of an importer's left-out flags is called.
struct LeftOutName {
  uint32_t flag;
  const char* name;
};
// "The file "NAME.svg" uses A, B and C, which TWdraw leaves out.", naming
// the flags set in the table's order; empty when none is set. The file is
// named by NoticeFileName.
QString LeftOutSentence(const QString& path, uint32_t flags, std::span<const LeftOutName> names);
// "The file "NAME.emf" A. It also B.", one sentence for each flag set in
// the table's order, each name saying what the file does as a user sees it;
// empty when none is set.
QString LeftOutSentences(const QString& path, uint32_t flags, std::span<const LeftOutName> names);

// "The file "NAME.pdf" has 3 pages; only page 1 came in.", for an import
// that keeps one page (counted from 1) of a file of several; empty for a
// file of one page.
QString PagesLeftOutSentence(const QString& path, int pageCount, int pageKept);

// "3 pasted pictures were left out: the copy did not bring their images.",
// for a paste that dropped bitmaps whose pictures neither the drawing nor
// the copy held (one: "1 pasted picture was left out: ... its image.");
// empty for none.
QString PicturesLeftOutSentence(qsizetype count);

// "I can't open the file "NAME" because REASON.", the message of the alert
// "Can't open file." for a file a reader refused (NoticeFileName).
QString CantOpenFileMessage(const QString& path, const QString& reason);

// An importer's alerts: the notice, when there is one, under g_leftOutTitle
// (kept instead while an ImportNoticeHold lives), and when there are no
// elements "Can't open file." with `failure`. Answers the elements.
std::optional<DRElementList> WithImportAlerts(std::optional<DRElementList> elements, const QString& notice,
                                              const QString& failure);

// While one lives, the notices WithImportAlerts would give on this thread
// are kept in it instead, for its owner to give where they belong: over the
// window the imported drawing opens in, which does not exist yet while the
// file is read. The innermost of nested holds keeps them.
class ImportNoticeHold {
 public:
  ImportNoticeHold();
  ~ImportNoticeHold();
  ImportNoticeHold(const ImportNoticeHold&) = delete;
  ImportNoticeHold& operator=(const ImportNoticeHold&) = delete;

  // The hold that keeps notices now, or null.
  static ImportNoticeHold* current();
  void keep(const QString& notice) { m_notices << notice; }
  // The notices kept, one after the other; empty for none.
  QString notice() const { return m_notices.join(QLatin1Char(' ')); }

 private:
  ImportNoticeHold* m_outer;
  QStringList m_notices;
};
