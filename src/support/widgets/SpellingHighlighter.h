#pragma once
// Continuous spell checking for a text view: marks the misspelt words of
// its document with the spelling underline while it is on. Owned by the
// document it marks.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

class SpellingHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit SpellingHighlighter(QTextDocument* document);

  // The document's highlighter, made the first time it is asked for with
  // `create`; null otherwise.
  static SpellingHighlighter* forDocument(QTextDocument* document, bool create);
  // Turns checking on or off for the document (on only while a dictionary
  // is available) and marks it again.
  static void setChecking(QTextDocument* document, bool on);

  bool isChecking() const { return m_checking; }
  void setCheckingOn(bool on);

  // The underline a misspelt word gets.
  static QTextCharFormat misspelledFormat();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  bool m_checking = false;
};
