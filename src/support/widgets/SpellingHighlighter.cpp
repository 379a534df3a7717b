/*
 * Keeps one highlighter per document, found as the document's direct child, and underlines the
 * ranges the shared spell checker reports for each block while checking is on. Turning checking on
 * creates the highlighter, while turning it off only reaches an existing one, so a document that
 * was never checked gets none.
 */
#include "support/widgets/SpellingHighlighter.h"

#include <QTextDocument>

#include "support/widgets/SpellChecker.h"

SpellingHighlighter::SpellingHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

SpellingHighlighter* SpellingHighlighter::forDocument(QTextDocument* document, bool create) {
  if (!document) return nullptr;
  auto* highlighter = document->findChild<SpellingHighlighter*>(QString(), Qt::FindDirectChildrenOnly);
  if (!highlighter && create) highlighter = new SpellingHighlighter(document);
  return highlighter;
}

void SpellingHighlighter::setChecking(QTextDocument* document, bool on) {
  SpellingHighlighter* highlighter = forDocument(document, on);
  if (highlighter) highlighter->setCheckingOn(on);
}

void SpellingHighlighter::setCheckingOn(bool on) {
  const bool checking = on && SpellChecker::shared().isAvailable();
  // An unchanged state returns early to spare a full rehighlight of the document; asking for on
  // without a dictionary leaves it off.
  if (checking == m_checking) return;
  m_checking = checking;
  rehighlight();
}

QTextCharFormat SpellingHighlighter::misspelledFormat() {
  QTextCharFormat format;
  format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  format.setUnderlineColor(Qt::red);
  return format;
}

void SpellingHighlighter::highlightBlock(const QString& text) {
  if (!m_checking) return;
  const QTextCharFormat format = misspelledFormat();
  for (const auto& [start, length] : SpellChecker::shared().misspelledRanges(text)) setFormat(start, length, format);
}
