/*
 * Turns text and QVariant values into numbers without ever failing. Malformed or empty input gives
 * 0, and values out of range stop at the type's bounds. LongLongValue reads a leading signed
 * integer after blanks, and IntValue narrows that result. DoubleValue finds the longest
 * well-formed numeric prefix and hands only that to Qt's parser. VariantLongLongValue picks a
 * conversion by the stored type, and SizeToText and SizeFromText write and read a "{w, h}" pair.
 */
#include "support/NumberText.h"

#include <QLocale>
#include <QString>
#include <cmath>

#include "support/SaturatingCast.h"
#include <limits>

namespace {
// The index of the first character that is not a space, tab, LF or CR; text.size() when all are
// blanks.
qsizetype SkipBlanks(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') ||
                             text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
    ++i;
  return i;
}
}  // namespace

int64_t LongLongValue(QStringView text) {
  qsizetype i = SkipBlanks(text);
  bool negative = false;
  // A sign followed by no digits leaves magnitude 0, so "-" and "+x" give 0.
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  // Below this, ten times the value plus a digit stays under either limit.
  constexpr uint64_t kSafe = uint64_t(std::numeric_limits<int64_t>::max()) / 10;
  bool saturated = false;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    const uint64_t digit = text[i].unicode() - '0';
    if (magnitude < kSafe) {
      magnitude = magnitude * 10 + digit;
      continue;
    }
    // Past kSafe a digit fits only while magnitude*10+digit <= limit. For "9223372036854775808",
    // magnitude 922337203685477580 exceeds (limit-8)/10 = 922337203685477579, so the value
    // saturates. The remaining digits are still consumed.
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  // Saturation gives INT64_MAX, or 2^63 with a "-", which the next line maps to INT64_MIN.
  if (saturated) magnitude = limit;
  // Negating int64_t(2^63) would overflow, so that one magnitude is special-cased.
  if (negative) return magnitude == uint64_t(std::numeric_limits<int64_t>::max()) + 1
                           ? std::numeric_limits<int64_t>::min()
                           : -int64_t(magnitude);
  return int64_t(magnitude);
}

int IntValue(QStringView text) {
  const int64_t v = LongLongValue(text);
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(v);
}

double DoubleValue(QStringView text) {
  qsizetype i = SkipBlanks(text);
  const qsizetype start = i;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
  auto digits = [&] {
    qsizetype n = 0;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) ++i, ++n;
    return n;
  };
  qsizetype mantissa = digits();
  if (i < text.size() && text[i] == QLatin1Char('.')) {
    ++i;
    mantissa += digits();
  }
  // Text such as "-", "." or "e5" has no mantissa digits and gives 0 without calling the parser.
  if (mantissa == 0) return 0;
  qsizetype end = i;
  if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
    ++i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
    // An exponent without digits is left out: "1e" and "1e+" both end before the 'e' and read as
    // 1.
    if (digits() > 0) end = i;
  }
  bool ok = false;
  // Only the prefix is parsed, so trailing text like "3.5px" is ignored; a failed conversion gives
  // 0.
  const double v = text.mid(start, end - start).toString().toDouble(&ok);
  return ok ? v : 0;
}

// Bool counts as a number, while QString does not, even when it holds digits.
bool IsNumberVariant(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

int64_t VariantLongLongValue(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::UnknownType: return 0;
    case QMetaType::QString: return LongLongValue(value.toString());
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: return SaturatingCast<int64_t>(value.toDouble());
    case QMetaType::ULongLong: {
      const qulonglong v = value.toULongLong();
      // Values above INT64_MAX clamp instead of wrapping negative.
      return v > qulonglong(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(v);
    }
    default: return value.toLongLong();
  }
}

QString SizeToText(QSizeF size) {
  // FloatingPointShortest writes the shortest form that reads back exactly, e.g. QSizeF(1.5, 2) as
  // "{1.5, 2}".
  return QLatin1Char('{') + QString::number(size.width(), 'g', QLocale::FloatingPointShortest) + QStringLiteral(", ") +
         QString::number(size.height(), 'g', QLocale::FloatingPointShortest) + QLatin1Char('}');
}

QSizeF SizeFromText(QStringView text) {
  const QStringView trimmed = text.trimmed();
  if (trimmed.size() < 2 || trimmed.front() != QLatin1Char('{') || trimmed.back() != QLatin1Char('}'))
    return QSizeF(0, 0);
  const QStringView inner = trimmed.mid(1, trimmed.size() - 2);
  const qsizetype comma = inner.indexOf(QLatin1Char(','));
  if (comma < 0) return QSizeF(0, 0);
  bool widthOk = false;
  bool heightOk = false;
  // QStringView::toDouble reads the C locale and refuses surrounding text.
  const double width = inner.left(comma).trimmed().toDouble(&widthOk);
  const double height = inner.mid(comma + 1).trimmed().toDouble(&heightOk);
  // For "{1.5, 2}", inner is "1.5, 2", the comma sits at 3, and the halves read 1.5 and 2. Any
  // unreadable or infinite half gives (0, 0).
  if (!widthOk || !heightOk || !std::isfinite(width) || !std::isfinite(height)) return QSizeF(0, 0);
  return QSizeF(width, height);
}
