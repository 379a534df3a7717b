#pragma once
// The notice of an import that leaves part of a picture out: one sentence
// naming everything the file uses that the importer does not draw.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

#include "model/DRElementGroup.h"

// The alert's title: "Part of the drawing was left out."
extern const QString g_leftOutTitle;

// What one flag of an importer's left-out flags is called.
struct LeftOutName {
  uint32_t flag;
  const char* name;
};
// "The file NAME uses A, B and C, which TWdraw leaves out.", naming the
// flags set in the table's order; empty when none is set.
QString LeftOutSentence(const QString& fileName, uint32_t flags, std::span<const LeftOutName> names);
// "The file NAME A. It also B.", one sentence for each flag set in the
// table's order, each name saying what the file does as a user sees it;
// empty when none is set.
QString LeftOutSentences(const QString& fileName, uint32_t flags, std::span<const LeftOutName> names);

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
