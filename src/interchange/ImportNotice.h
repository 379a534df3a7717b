#pragma once
// The notice of an import that leaves part of a picture out: one sentence
// naming everything the file uses that the importer does not draw.

#include <QString>
#include <QStringList>

// The alert's title: "Part of the drawing was left out."
extern const QString g_leftOutTitle;

// "A", "A and B", "A, B and C"; empty for none.
QString JoinedWithAnd(const QStringList& items);
// "The file NAME uses A, B and C, which TWdraw leaves out."; empty when
// nothing is named.
QString LeftOutSentence(const QString& fileName, const QStringList& features);
