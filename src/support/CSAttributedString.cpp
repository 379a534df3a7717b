/*
 * Holds a string and the format runs covering it, with the editing operations that keep those runs
 * ordered, gap-free and merged. Format changes split runs at the range ends through splitAt,
 * rewrite the runs in between and let normalise merge equal neighbours; character replacements
 * rebuild the text from two substrings and the new text with append, which merges across each
 * joint. The free functions build a one-run string carrying paragraph properties, replace
 * occurrences through replaceCharacters, read the paragraph properties back from the first run and
 * map line break modes onto QTextOption wrap modes.
 */
#include "support/CSAttributedString.h"

#include <algorithm>

#include "support/Fonts.h"

CSAttributedString::CSAttributedString(const QString& text, const QTextCharFormat& format) : m_string(text) {
  // An empty text has no runs, so its format is kept apart in m_emptyFormat.
  if (text.isEmpty()) {
    m_emptyFormat = format;
  } else {
    m_runs.append(Run{0, int(text.size()), format});
  }
}

bool CSAttributedString::clip(int* start, int* length) const {
  const int64_t s = std::clamp<int64_t>(*start, 0, this->length());
  // Clamps in 64 bits so start + length cannot overflow int: with a length of 10, start 8 and
  // length 5 become 8 and 2; start -3 and length 5 become 0 and 2; a negative length becomes 0.
  const int64_t e = std::clamp<int64_t>(int64_t(*start) + std::max(*length, 0), s, this->length());
  *start = int(s);
  *length = int(e - s);
  return *length > 0;
}

QTextCharFormat CSAttributedString::formatAt(int index, int* runStart, int* runLength) const {
  if (m_runs.isEmpty()) {
    if (runStart) *runStart = 0;
    if (runLength) *runLength = 0;
    return m_emptyFormat;
  }
  // An index past the end answers the last character's format.
  index = std::clamp(index, 0, length() - 1);
  // Runs are sorted by start; find the last one starting at or before index.
  auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index, [](int i, const Run& run) { return i < run.start; });
  // The first run starts at 0 and index is at least 0, so upper_bound never answers begin and it -
  // 1 is valid: with runs at 0 and 3, index 5 gives the run at 3.
  const Run& run = *(it - 1);
  if (runStart) *runStart = run.start;
  if (runLength) *runLength = run.length;
  return run.format;
}

int CSAttributedString::splitAt(int index) {
  for (int i = 0; i < m_runs.size(); ++i) {
    Run& run = m_runs[i];
    if (run.start == index) return i;
    // A run {0, 10} split at 4 becomes {0, 4} and {4, 6}, answering 1. An index at or past the end
    // answers the run count, so a loop up to it reaches the last run.
    if (index > run.start && index < run.start + run.length) {
      Run tail{index, run.start + run.length - index, run.format};
      run.length = index - run.start;
      m_runs.insert(i + 1, tail);
      return i + 1;
    }
  }
  return int(m_runs.size());
}

void CSAttributedString::normalise() {
  QList<Run> merged;
  merged.reserve(m_runs.size());
  for (const Run& run : std::as_const(m_runs)) {
    if (run.length <= 0) continue;
    if (!merged.isEmpty() && merged.last().format == run.format) {
      merged.last().length += run.length;
    } else {
      merged.append(run);
    }
  }
  m_runs = std::move(merged);
}

void CSAttributedString::setFormat(int start, int length, const QTextCharFormat& format) {
  if (!clip(&start, &length)) return;
  const int first = splitAt(start);
  // Splitting at the start first keeps its index valid, since the second split can only insert
  // runs after it.
  const int last = splitAt(start + length);
  for (int i = first; i < last; ++i) m_runs[i].format = format;
  // Runs that now equal their neighbours merge back into one.
  normalise();
}

void CSAttributedString::mergeFormat(int start, int length, const QTextCharFormat& format) {
  if (!clip(&start, &length)) return;
  const int first = splitAt(start);
  const int last = splitAt(start + length);
  // QTextCharFormat::merge overwrites only the properties the given format sets, keeping the rest
  // of each run's attributes.
  for (int i = first; i < last; ++i) m_runs[i].format.merge(format);
  normalise();
}

void CSAttributedString::replaceCharacters(int start, int length, const QString& text) {
  // clip's answer is ignored: a length of 0 is still an insertion point, at the clamped start.
  clip(&start, &length);
  QTextCharFormat format;
  if (length > 0) {
    format = formatAt(start);
  } else if (start > 0) {
    // An insertion continues the style of the text before it; at position 0 it takes the first
    // character's format, or an empty text's m_emptyFormat.
    format = formatAt(start - 1);
  } else {
    format = formatAt(0);
  }
  replaceCharacters(start, length, CSAttributedString(text, format));
}

void CSAttributedString::replaceCharacters(int start, int length, const CSAttributedString& text) {
  clip(&start, &length);
  // Rebuilds the whole string from prefix, new text and suffix; append merges runs at each joint,
  // so no normalise pass is needed.
  CSAttributedString result = substring(0, start);
  result.append(text);
  result.append(substring(start + length, this->length() - start - length));
  *this = std::move(result);
}

void CSAttributedString::append(const QString& text, const QTextCharFormat& format) {
  // An empty piece would add a zero-length run.
  if (text.isEmpty()) return;
  const int offset = length();
  m_string += text;
  appendRun(Run{offset, int(text.size()), format});
}

void CSAttributedString::appendRun(const Run& run) {
  if (!m_runs.isEmpty() && m_runs.last().format == run.format)
    m_runs.last().length += run.length;
  else
    m_runs.append(run);
}

void CSAttributedString::append(const CSAttributedString& other) {
  if (other.isEmpty()) return;
  const int offset = length();
  m_string += other.m_string;
  // Both run lists are normal already: only the runs meeting at the joint
  // can merge, so appending costs the other's runs, not this text's.
  for (Run run : other.m_runs) {
    if (run.length <= 0) continue;
    run.start += offset;
    appendRun(run);
  }
}

CSAttributedString CSAttributedString::substring(int start, int length) const {
  CSAttributedString result;
  if (!clip(&start, &length)) return result;
  // Each run is cut to [start, end) and shifted so the result starts at 0; runs outside the range
  // are dropped.
  result.m_string = m_string.mid(start, length);
  const int end = start + length;
  for (const Run& run : m_runs) {
    const int s = std::max(run.start, start);
    const int e = std::min(run.start + run.length, end);
    if (s < e) result.m_runs.append(Run{s - start, e - s, run.format});
  }
  return result;
}

QList<QTextLayout::FormatRange> CSAttributedString::formatRanges() const {
  QList<QTextLayout::FormatRange> ranges;
  ranges.reserve(m_runs.size());
  for (const Run& run : m_runs) ranges.append(QTextLayout::FormatRange{run.start, run.length, run.format});
  return ranges;
}

CSAttributedString AttributedStringFromString(const QString& text, const QFont* font, int alignment,
                                              const QColor& color, int breakMode, double spaceAfter) {
  if (text.isNull()) return CSAttributedString();
  QTextCharFormat format;
  // FontPropertiesAll writes every property of the font onto the format, not only those explicitly
  // set on it.
  format.setFont(font ? *font : SystemFont(SystemFontSize()), QTextCharFormat::FontPropertiesAll);
  if (color.isValid()) format.setForeground(color);
  const Qt::Alignment align = alignment == 101 ? Qt::AlignHCenter : alignment == 102 ? Qt::AlignRight : Qt::AlignLeft;
  // The paragraph attributes ride on the single run's character format, where ParagraphAlignment
  // and ParagraphLineBreakMode read them from the first run.
  format.setProperty(QTextFormat::BlockAlignment, int(align));
  format.setProperty(kLineBreakModeProperty, breakMode);
  format.setProperty(QTextFormat::BlockBottomMargin, spaceAfter);
  return CSAttributedString(text, format);
}

int ReplaceInAttributedString(CSAttributedString& text, const QString& find, const QString& replacement,
                              bool ignoreCase) {
  if (find.isEmpty()) return 0;
  const Qt::CaseSensitivity sensitivity = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  int count = 0;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.string().indexOf(find, from, sensitivity);
    if (at < 0) break;
    text.replaceCharacters(int(at), int(find.size()), replacement);
    // Each replacement rebuilds the text through replaceCharacters, and the search resumes after
    // the inserted text: replacing a by ab in aa gives abab and counts 2, never finding the a
    // inside a replacement.
    from = at + replacement.size();
    ++count;
  }
  return count;
}

std::optional<CSAttributedString> StringByReplacing(const CSAttributedString& text, const QString& find,
                                                    const QString& replacement, bool ignoreCase, int* count) {
  if (count) *count = 0;
  // Checked first so that no copy is made when nothing matches.
  if (find.isEmpty() || !text.string().contains(find, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive))
    return std::nullopt;
  CSAttributedString copy = text;
  const int replaced = ReplaceInAttributedString(copy, find, replacement, ignoreCase);
  if (count) *count = replaced;
  return copy;
}

Qt::Alignment ParagraphAlignment(const CSAttributedString& text) {
  // formatAt on an empty text answers its m_emptyFormat, so an empty string built by
  // AttributedStringFromString still reports its alignment.
  const QTextCharFormat format = text.formatAt(0);
  if (!format.hasProperty(QTextFormat::BlockAlignment)) return Qt::AlignLeft;
  return Qt::Alignment(format.intProperty(QTextFormat::BlockAlignment));
}

int ParagraphLineBreakMode(const CSAttributedString& text) {
  return LineBreakModeOfFormat(text.formatAt(0));
}

int LineBreakModeOfFormat(const QTextCharFormat& format) {
  if (!format.hasProperty(kLineBreakModeProperty)) return kLineBreakByWordWrapping;
  return format.intProperty(kLineBreakModeProperty);
}

QTextOption::WrapMode WrapModeForLineBreakMode(int mode) {
  switch (mode) {
    case kLineBreakByCharWrapping:
      return QTextOption::WrapAnywhere;
    case kLineBreakByClipping:
    case kLineBreakByTruncatingHead:
    case kLineBreakByTruncatingTail:
    case kLineBreakByTruncatingMiddle:
      return QTextOption::NoWrap;
    default:
      return QTextOption::WrapAtWordBoundaryOrAnywhere;
  }
}
