#pragma once
// The notice of an import that leaves part of a picture out: one sentence
// naming everything the file uses that the importer does not draw.

#include <QString>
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

// "I can't open the file "NAME" because REASON.", the message of the alert
// "Can't open file." for a file a reader refused (the name is the path's
// last component).
QString CantOpenFileMessage(const QString& path, const QString& reason);

// An importer's alerts: the notice, when there is one, under g_leftOutTitle,
// and when there are no elements "Can't open file." with `failure`. Answers
// the elements.
std::optional<DRElementList> WithImportAlerts(std::optional<DRElementList> elements, const QString& notice,
                                              const QString& failure);
