/*
 * Holds lengths as 64-bit counts of 1/914,400 inch, converts them to and from view points and the
 * user's typed text, and does saturating rounding and rectangle arithmetic on them. A process-wide
 * provider, guarded by a mutex, supplies the user's unit, which ResolveUnit and RoundMeasure
 * consult when a caller passes kCurrentDistanceUnit or a negative step. ParseMeasure cleans the
 * text, takes off a sign and a trailing unit name, reads a whole part with a decimal or fraction,
 * and scales by the unit's size from kUnitTable. FormatMeasureCore picks a table row, splits the
 * magnitude into whole units and a remainder, and writes fractions of an inch, feet and inches, or
 * up to three decimals. The braced point and rectangle texts are written into fixed stack buffers
 * and read back by one shared reader.
 */
#include "support/Measure.h"

#include <cmath>
#include <mutex>
#include <numeric>

#include "support/NumberText.h"
#include "support/SaturatingCast.h"

// Shared texts that ParseMeasure stores through its message pointer, one for each kind of failure.
const QString g_illegalCharacterMessage = QStringLiteral("Illegal character in number.");
const QString g_zeroDenominatorMessage = QStringLiteral("Denominator is zero.");
const QString g_numberTooLargeMessage = QStringLiteral("Number is too large.");

namespace {

// One row per DistanceUnit code: the name is both written after a formatted number and matched
// against typed unit names, and size is the measure units in one of the unit.
struct UnitRow {
  const char16_t* name;
  MeasureUnit size;
  bool hundredths;  // formatting rounds to two decimals instead of cutting at three
};

// Indexed by DistanceUnit code, so the order must match the constants in Measure.h. Rows 1 and 2
// share the inch mark, so a typed inch mark matches row 1 first; row 3 has no name and is reached
// only through the foot mark. Example: 1 mm is 36000 units, so 2.5 mm is 90000.
constexpr UnitRow kUnitTable[kDistanceUnitCount] = {
    {u"pt", 12700, true}, {u"\"", 914400, false}, {u"\"", 914400, false},  {u"", 10972800, false},
    {u"mm", 36000, true}, {u"cm", 360000, false}, {u"m", 36000000, false}, {u"%", 12700, true},
    {u"px", 9525, true},  {u"pc", 152400, true},
};

// Rounding steps: 0.01", 1/32", 0.01" for feet and inches, 0.1 mm, 0.01 cm,
// 1 mm, 0.1 %, and one point for the rest.
constexpr MeasureUnit kUnitSteps[kDistanceUnitCount] = {12700, 9144,  28575, 9144,  3600,
                                                        3600,  36000, 1270,  12700, 12700};

// The largest value a parsed or rounded measure may take: one more would
// read as the mixed value.
constexpr MeasureUnit kLargestMeasure = kMixedMeasure - 1;

// Function-local statics are built on first use, so the lock and provider exist whenever any file
// calls in, whatever the order of static initialisation.
std::mutex& ProviderLock() {
  static std::mutex lock;
  return lock;
}

DistanceUnitProvider& Provider() {
  static DistanceUnitProvider provider;
  return provider;
}

// Only ASCII 0-9, because callers turn a digit into its value with unicode() - '0', which holds
// for no other script's digits.
bool IsDigit(QChar c) {
  return c.unicode() >= '0' && c.unicode() <= '9';
}

// Negates in unsigned arithmetic, so the most negative int64 gives 2^63 instead of overflowing.
uint64_t Magnitude(int64_t value) {
  return value < 0 ? 0 - uint64_t(value) : uint64_t(value);
}

// Trims white space and control characters from both ends, turns each run
// of white space inside into one blank and drops control characters.
QString CleanUpText(QStringView text) {
  // A blank is owed only once something has been written and is added only before the next kept
  // character, so leading and trailing white space vanish. Example: "  1 \t 3/4\n" becomes "1
  // 3/4".
  QString out;
  out.reserve(text.size());
  bool pendingBlank = false;
  for (QChar c : text) {
    if (c.isSpace()) {
      pendingBlank = !out.isEmpty();
      continue;
    }
    if (c.category() == QChar::Other_Control) continue;
    if (pendingBlank) out += QLatin1Char(' ');
    pendingBlank = false;
    out += c;
  }
  return out;
}

bool IsPunctuationOrSymbol(QChar c) {
  return c.isPunct() || c.isSymbol();
}

// Appends one decimal digit to a run read so far; false on overflow.
bool AppendDigit(int64_t* number, QChar digit) {
  // On overflow *number holds a wrapped value; every caller returns failure at once, so it is
  // never used.
  int64_t times10 = 0;
  if (__builtin_mul_overflow(*number, int64_t(10), &times10)) return false;
  return !__builtin_add_overflow(times10, int64_t(digit.unicode() - '0'), number);
}

DistanceUnit ResolveUnit(DistanceUnit unit) {
  // The provider's result is already clamped; any other code outside the table becomes points, so
  // the result can always index kUnitTable.
  if (unit == kCurrentDistanceUnit) return CurrentDistanceUnit();
  return unit < kDistanceUnitCount ? unit : kDistanceUnitPoints;
}

}  // namespace

// ---- The user's current unit -----------------------------------------------

void SetDistanceUnitProvider(DistanceUnitProvider provider) {
  // Replaced under the lock, so a concurrent CurrentDistanceUnit copies either the old or the new
  // function whole.
  std::lock_guard guard(ProviderLock());
  Provider() = std::move(provider);
}

bool HasDistanceUnitProvider() {
  std::lock_guard guard(ProviderLock());
  return bool(Provider());
}

DistanceUnit CurrentDistanceUnit() {
  // The provider is copied out and called after the lock is released, so a provider that itself
  // calls SetDistanceUnitProvider or HasDistanceUnitProvider does not block on the non-recursive
  // mutex.
  DistanceUnitProvider provider;
  {
    std::lock_guard guard(ProviderLock());
    provider = Provider();
  }
  if (!provider) return kDistanceUnitPoints;
  const DistanceUnit unit = provider();
  return unit < kDistanceUnitCount ? unit : kDistanceUnitPoints;
}

// ---- Unit table ------------------------------------------------------------

QString DistanceUnitString(DistanceUnit unit) {
  // Codes are not resolved here: kCurrentDistanceUnit and other out-of-table codes give an empty
  // name.
  if (unit >= kDistanceUnitCount) return QString();
  return QString::fromUtf16(kUnitTable[unit].name);
}

MeasureUnit DistanceUnitSize(DistanceUnit unit) {
  return unit < kDistanceUnitCount ? kUnitTable[unit].size : kMeasurePerPoint;
}

DistanceUnit DistanceUnitFromString(QStringView text) {
  // No row is named "in" and the foot mark has no row of its own, so both are checked before the
  // table; the loop skips empty names, so row 3 is never matched by name.
  if (text.compare(u"in", Qt::CaseInsensitive) == 0) return kDistanceUnitInches;
  if (text == u"'") return kDistanceUnitFeetInches;
  if (text.isEmpty()) return kDistanceUnitPoints;
  for (DistanceUnit unit = 0; unit < kDistanceUnitCount; ++unit) {
    const QStringView name(kUnitTable[unit].name);
    if (!name.isEmpty() && text.compare(name, Qt::CaseInsensitive) == 0) return unit;
  }
  return kDistanceUnitPoints;
}

MeasureUnit DistanceUnitStep(DistanceUnit unit) {
  return unit < kDistanceUnitCount ? kUnitSteps[unit] : kMeasurePerPoint;
}

// ---- Rounding and conversion -------------------------------------------------

MeasureUnit RoundMeasure(MeasureUnit value, MeasureUnit step) {
  if (value == kMixedMeasure || step == 0) return value;
  if (step < 0) {
    // Without a provider the value passes unchanged rather than falling back to the points step.
    if (!HasDistanceUnitProvider()) return value;
    step = DistanceUnitStep(CurrentDistanceUnit());
  }
  // Works on the magnitude in 64 unsigned bits, where the most negative
  // value and a rounded-up magnitude (below 2^64) both fit.
  const uint64_t unsignedStep = uint64_t(step);
  // Example with step 12700: -19050 has magnitude 19050 and remainder 6350, which reaches half the
  // step, so it rounds up to 25400 and returns -25400; 6349 rounds down to 0.
  uint64_t magnitude = Magnitude(value);
  const uint64_t remainder = magnitude % unsignedStep;
  magnitude -= remainder;
  if (remainder != 0 && remainder >= (unsignedStep >> 1)) magnitude += unsignedStep;
  // Positive results clamp one below the mixed value, so rounding up near the top never reads as
  // mixed.
  if (value >= 0) return magnitude > uint64_t(kLargestMeasure) ? kLargestMeasure : MeasureUnit(magnitude);
  // A magnitude of 2^63 or more cannot be negated in int64, so it becomes the minimum.
  if (magnitude >= uint64_t(1) << 63) return std::numeric_limits<MeasureUnit>::min();
  return -MeasureUnit(magnitude);
}

MeasureUnit MeasureFromDouble(double units) {
  const MeasureUnit value = SaturatingCast<MeasureUnit>(units);
  // A result equal to the mixed value is pulled one below, so a converted view coordinate never
  // reads as mixed.
  return value == kMixedMeasure ? kLargestMeasure : value;
}

QPointF ConvertMeasurePoint(CSPoint point) {
  // View coordinates are points: 25400 units become 2.0.
  return QPointF(double(point.x) / double(kMeasurePerPoint), double(point.y) / double(kMeasurePerPoint));
}

QRectF ConvertMeasureRect(const CSRect& rect) {
  const double p = double(kMeasurePerPoint);
  return QRectF(double(rect.x) / p, double(rect.y) / p, double(rect.width) / p, double(rect.height) / p);
}

CSPoint ConvertViewPoint(double x, double y) {
  // Truncation toward zero: 1.00001 points is 12700.127 units and gives 12700.
  return CSPoint{MeasureFromDouble(x * double(kMeasurePerPoint)), MeasureFromDouble(y * double(kMeasurePerPoint))};
}

CSRect ConvertViewRect(const QRectF& rect) {
  const double p = double(kMeasurePerPoint);
  return CSRect{MeasureFromDouble(rect.x() * p), MeasureFromDouble(rect.y() * p), MeasureFromDouble(rect.width() * p),
                MeasureFromDouble(rect.height() * p)};
}

// ---- Points and rectangles ---------------------------------------------------

namespace {
// Rectangle arithmetic saturates rather than wrapping on extreme values.
MeasureUnit Add(MeasureUnit a, MeasureUnit b) {
  MeasureUnit sum = 0;
  // Overflow can only go past the limit on b's side, so the sign of b picks which end to clamp at.
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<MeasureUnit>::max() : std::numeric_limits<MeasureUnit>::min();
}
MeasureUnit Subtract(MeasureUnit a, MeasureUnit b) {
  MeasureUnit difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // Subtracting a negative b overflows upward, a positive b downward.
  return b < 0 ? std::numeric_limits<MeasureUnit>::max() : std::numeric_limits<MeasureUnit>::min();
}
}  // namespace

CSRect RectFromPointsMU(CSPoint a, CSPoint b) {
  const MeasureUnit left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  // Saturating subtraction keeps the width non-negative even for points at opposite extremes,
  // where plain subtraction would wrap.
  return CSRect{left, top, Subtract(std::max(a.x, b.x), left), Subtract(std::max(a.y, b.y), top)};
}

CSRect RectFromPointsMU(MeasureUnit x1, MeasureUnit y1, MeasureUnit x2, MeasureUnit y2) {
  return RectFromPointsMU(CSPoint{x1, y1}, CSPoint{x2, y2});
}

CSRect InsetCSRect(const CSRect& rect, MeasureUnit dx, MeasureUnit dy) {
  // A positive inset moves the origin in and takes dx off each side; subtracting dx twice, each
  // time saturating, avoids overflowing 2*dx. The size is not clamped, so a large inset leaves a
  // negative width.
  return CSRect{Add(rect.x, dx), Add(rect.y, dy), Subtract(Subtract(rect.width, dx), dx),
                Subtract(Subtract(rect.height, dy), dy)};
}

CSRect UnionCSRect(const CSRect& a, const CSRect& b) {
  const MeasureUnit left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const MeasureUnit right = std::max(Add(a.x, a.width), Add(b.x, b.width));
  const MeasureUnit bottom = std::max(Add(a.y, a.height), Add(b.y, b.height));
  return CSRect{left, top, Subtract(right, left), Subtract(bottom, top)};
}

CSRect IntersectCSRect(const CSRect& a, const CSRect& b) {
  const MeasureUnit left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const MeasureUnit right = std::min(Add(a.x, a.width), Add(b.x, b.width));
  const MeasureUnit bottom = std::min(Add(a.y, a.height), Add(b.y, b.height));
  const CSRect result{left, top, Subtract(right, left), Subtract(bottom, top)};
  // Touching rectangles give zero width or height and so count as not overlapping; any empty
  // result becomes the all-zero rectangle instead of keeping the computed origin.
  if (result.width <= 0 || result.height <= 0) return CSRect{};
  return result;
}

ShortText<2 * kLongestDecimal + 3> CSPointText(CSPoint point) {
  // Room for two numbers of at most kLongestDecimal characters plus two braces and one comma.
  ShortText<2 * kLongestDecimal + 3> text;
  text.append('{').appendNumber(point.x).append(',').appendNumber(point.y).append('}');
  return text;
}

ShortText<4 * kLongestDecimal + 5> CSRectText(const CSRect& rect) {
  // Room for four numbers plus two braces and three commas.
  ShortText<4 * kLongestDecimal + 5> text;
  text.append('{').appendNumber(rect.x).append(',').appendNumber(rect.y).append(',').appendNumber(rect.width);
  text.append(',').appendNumber(rect.height).append('}');
  return text;
}

QString NewCSPointString(CSPoint point) {
  return CSPointText(point).toString();
}

QString NewCSRectString(const CSRect& rect) {
  return CSRectText(rect).toString();
}

namespace {
// Reads "{n,n,...}" with exactly `count` comma-separated numbers into
// `values`, in place; false when the text is not of that shape.
bool ReadBracedNumbers(QStringView text, int64_t* values, qsizetype count) {
  // "{n,n}" is the shortest accepted text, so this check also makes the front and back characters
  // safe to read.
  if (text.size() < 5 || text.front() != u'{' || text.back() != u'}') return false;
  const QStringView inside = text.sliced(1, text.size() - 2);
  qsizetype start = 0;
  // Each pass reads up to the next comma; the text is accepted only when the part without a
  // following comma is exactly the count-th. Example: "{1,2,3}" with count 2 reads "1" and "2",
  // then starts a third part and fails.
  for (qsizetype part = 0;; ++part) {
    if (part == count) return false;  // more parts than asked for
    qsizetype end = start;
    while (end < inside.size() && inside[end] != u',') ++end;
    values[part] = LongLongValue(inside.sliced(start, end - start));
    if (end == inside.size()) return part + 1 == count;
    start = end + 1;
  }
}
}  // namespace

CSPoint CSPointFromString(QStringView text) {
  int64_t values[2];
  // A failure gives the same zero point as "{0,0}", so callers cannot tell the two apart.
  if (!ReadBracedNumbers(text, values, 2)) return CSPoint{};
  return CSPoint{values[0], values[1]};
}

CSRect CSRectFromString(QStringView text) {
  int64_t values[4];
  if (!ReadBracedNumbers(text, values, 4)) return CSRect{};
  return CSRect{values[0], values[1], values[2], values[3]};
}

// ---- Boxing ------------------------------------------------------------------

QVariant NumberWithMeasure(MeasureUnit value) {
  // Stored as qlonglong as it stands, so the mixed value survives boxing.
  return QVariant(qlonglong(value));
}

MeasureUnit MeasureValue(const QVariant& number) {
  return VariantLongLongValue(number);
}

// ---- Parsing -------------------------------------------------------------------

namespace {
// Decimal digits past this many add less than a millionth of a measure unit
// to any length, so they are read and ignored instead of overflowing the
// power of ten.
constexpr int kMaxFractionDigits = 18;
// part * scale / whole, rounded half up; part is below whole, so nothing
// overflows for any unit size.
uint64_t RoundedShare(uint64_t part, uint64_t scale, uint64_t whole) {
  // Adding whole before halving rounds half up. Example: rest 411480 of an inch (0.45) at scale 10
  // gives (8229600 + 914400) / 1828800 = 5.
  return uint64_t((__int128(part) * scale * 2 + whole) / (__int128(whole) * 2));
}

}  // namespace

bool ParseMeasure(QStringView text, bool plainNumber, DistanceUnit unit, MeasureUnit* result, QString* message) {
  // Both write only through non-null pointers, so a caller may ask for validity, the value or the
  // message alone.
  auto fail = [message](const QString& why) {
    if (message) *message = why;
    return false;
  };
  auto succeed = [result](MeasureUnit value) {
    if (result) *result = value;
    return true;
  };

  const DistanceUnit requested = ResolveUnit(unit);
  // A plain number is on the point scale whatever unit was asked for, until a unit name after it
  // changes that.
  DistanceUnit effective = plainNumber ? kDistanceUnitPoints : requested;

  const QString s = CleanUpText(text);
  // Text that is empty after clean-up reads as zero, not as an error.
  if (s.isEmpty()) return succeed(0);

  qsizetype pos = 0;
  qsizetype end = s.size();
  bool negative = false;
  if (s[0] == u'-') {
    // Percentages take a sign too: the formatter writes "-1%".
    if (end == 1) return succeed(kMixedMeasure);
    negative = true;
    pos = 1;
    // Cleaned text has no trailing blank and is longer than one character here, so s[1] exists and
    // "- 5" reads as -5.
    if (s[pos] == u' ') ++pos;  // cleaned text has single blanks
  }

  // A unit name after the number overrides the unit.
  const QChar last = s[end - 1];
  // A trailing "." counts as part of the number, so "5." is not taken as a unit name.
  if (last != u'.' && !IsDigit(last)) {
    // A plain number may carry a unit name only in a percent field, where it can be "%".
    if (plainNumber && requested != kDistanceUnitPercent) return fail(g_illegalCharacterMessage);
    qsizetype start = end;
    while (start > pos && !IsDigit(s[start - 1]) && s[start - 1] != u' ') --start;
    effective = DistanceUnitFromString(QStringView(s).mid(start, end - start));
    end = start;
    while (end > pos && s[end - 1] == u' ') --end;
    // A unit name with no number before it fails.
    if (end == pos) return fail(g_illegalCharacterMessage);
  }
  // "%" is accepted only in a percent field.
  if (effective == kDistanceUnitPercent && requested != kDistanceUnitPercent) return fail(g_illegalCharacterMessage);

  // Whole part, with feet and inches (5'3) in inch units.
  qsizetype i = pos;
  int64_t run = 0;
  int runDigits = 0;
  bool footMark = false;
  int64_t feet = 0;
  for (; i < end && s[i] != u' ' && s[i] != u'.' && s[i] != u'/'; ++i) {
    const QChar c = s[i];
    if (IsDigit(c)) {
      if (!AppendDigit(&run, c)) return fail(g_numberTooLargeMessage);
      ++runDigits;
    } else if (c == u'\'' && !footMark && runDigits > 0 &&
               (effective == kDistanceUnitInches || effective == kDistanceUnitInchFractions ||
                effective == kDistanceUnitFeetInches)) {
      // Allowed once, after digits and only in inch-based units; the unit becomes inches so feet
      // convert through twelve.
      footMark = true;
      feet = run;
      run = 0;
      runDigits = 0;
      effective = kDistanceUnitInches;
    } else {
      return fail(g_illegalCharacterMessage);
    }
  }
  int64_t feetInInches = 0;
  // Feet are scaled to inches with an overflow check before the inches are added.
  if (footMark && __builtin_mul_overflow(feet, int64_t(12), &feetInInches)) return fail(g_numberTooLargeMessage);
  auto wholeWithFeet = [&](int64_t inches, int64_t* whole) {
    if (!footMark) {
      *whole = inches;
      return true;
    }
    return !__builtin_add_overflow(feetInInches, inches, whole);
  };

  int64_t whole = 0;
  int64_t numerator = 0;
  int64_t denominator = 1;
  bool readDenominator = false;
  if (i == end || s[i] == u'.') {
    // After a foot mark the inches must be 0-11, so "5'12" fails.
    if (footMark && run > 11) return fail(g_illegalCharacterMessage);
    if (!wholeWithFeet(run, &whole)) return fail(g_numberTooLargeMessage);
    if (i < end) {
      int digits = 0;
      for (++i; i < end; ++i) {
        if (!IsDigit(s[i])) return fail(g_illegalCharacterMessage);
        // With at most 18 digits kept, numerator and denominator stay at or below 10^18 and fit in
        // int64.
        if (digits++ >= kMaxFractionDigits) continue;
        numerator = numerator * 10 + (s[i].unicode() - '0');
        denominator *= 10;
      }
    }
  } else if (s[i] == u'/') {
    // The digits so far were a numerator (of an inch after a foot mark).
    if (runDigits == 0) return fail(g_illegalCharacterMessage);
    // "3/4" reads as three quarters of the unit; "5'3/4" as 60 inches plus three quarters.
    if (!wholeWithFeet(0, &whole)) return fail(g_numberTooLargeMessage);
    numerator = run;
    ++i;
    readDenominator = true;
  } else {
    // A blank: "1 3/4".
    if (footMark && run > 11) return fail(g_illegalCharacterMessage);
    if (!wholeWithFeet(run, &whole)) return fail(g_numberTooLargeMessage);
    ++i;
    // The blank must be followed by a digit.
    if (i == end || !IsDigit(s[i])) return fail(g_illegalCharacterMessage);
    for (; i < end && s[i] != u'/'; ++i) {
      if (!IsDigit(s[i])) return fail(g_illegalCharacterMessage);
      if (!AppendDigit(&numerator, s[i])) return fail(g_numberTooLargeMessage);
    }
    if (i < end) {
      // "1 0/4" fails as illegal.
      if (numerator == 0) return fail(g_illegalCharacterMessage);
      ++i;
    }
    // Without a "/", as in "1 3", no denominator digits follow, so the text fails below with the
    // zero-denominator message.
    readDenominator = true;
  }
  if (readDenominator) {
    denominator = 0;
    for (; i < end; ++i) {
      if (!IsDigit(s[i])) return fail(g_illegalCharacterMessage);
      if (!AppendDigit(&denominator, s[i])) return fail(g_numberTooLargeMessage);
    }
    if (denominator == 0) return fail(g_zeroDenominatorMessage);
    if (numerator > denominator) {
      // An improper fraction carries into the whole part: "7/4" becomes 1 and 3/4.
      if (__builtin_add_overflow(whole, numerator / denominator, &whole)) return fail(g_numberTooLargeMessage);
      numerator %= denominator;
    }
  }

  if (whole == 0 && numerator == 0) return succeed(0);
  // A percentage is read on the point scale: 50% is 50 × 12700.
  const MeasureUnit size = DistanceUnitSize(effective == kDistanceUnitPercent ? kDistanceUnitPoints : effective);
  // The fraction rounds to the nearest unit: a length typed with three
  // decimals then shows back as typed, though a thousandth of an inch is not
  // a whole number of units.
  const __int128 fraction = (__int128(numerator) * size * 2 + denominator) / (__int128(denominator) * 2);
  // Example: 0.001 inch is (1 × 914400 × 2 + 1000) / 2000 = 914 units, 914.4 rounded.
  const __int128 total = __int128(whole) * size + fraction;
  if (total > __int128(kLargestMeasure)) return fail(g_numberTooLargeMessage);
  // Negation comes last; the bound above keeps -total within int64.
  return succeed(negative ? -MeasureUnit(total) : MeasureUnit(total));
}

// ---- Formatting ----------------------------------------------------------------

QString FormatMeasure(MeasureUnit value, bool plainNumber, bool showUnit, DistanceUnit unit) {
  return FormatMeasureCore(value, 0, plainNumber, showUnit, unit);
}

QString FormatMeasureCore(MeasureUnit value, int maxDecimals, bool plainNumber, bool showUnit, DistanceUnit unit) {
  // Zero and the mixed value return before any unit choice, so "0" never carries a unit name.
  if (value == 0) return QStringLiteral("0");
  if (value == kMixedMeasure) return QStringLiteral("-");

  const DistanceUnit requested = ResolveUnit(unit);
  DistanceUnit effective = kDistanceUnitPoints;
  bool show = false;
  // Plain numbers and percent fields use the points scale; only a percent field shows its name.
  if (plainNumber || requested == kDistanceUnitPercent) {
    show = requested == kDistanceUnitPercent;
  } else {
    effective = requested;
    show = showUnit;
  }
  // Small whole-point lengths read best in points whatever the unit, when
  // the text says so: a bare "2" would read back in the field's own unit.
  if (!plainNumber && show && effective != kDistanceUnitPoints && effective != kDistanceUnitPixels &&
      value % kMeasurePerPoint == 0 && value > -9 * kMeasurePerPoint && value < 9 * kMeasurePerPoint)
    effective = kDistanceUnitPoints;
  // A percent field formats with the percent row, so its "%" is written after the number.
  const DistanceUnit row =
      (requested == kDistanceUnitPercent && effective == kDistanceUnitPoints) ? kDistanceUnitPercent : effective;

  const MeasureUnit size = kUnitTable[row].size;
  const bool negative = value < 0;
  const uint64_t magnitude = Magnitude(value);
  // On the feet and inches row the size is one foot, so whole counts feet.
  uint64_t whole = magnitude / uint64_t(size);
  const uint64_t remainder = magnitude % uint64_t(size);
  QString text;

  if (row == kDistanceUnitFeetInches) {
    // The sign goes in front of the feet, so -0'3" reads back as it shows;
    // a length too small to show any digit shows no sign, as in other units.
    // Tenths of an inch round to the nearest, carrying into inches and feet.
    uint64_t inches = remainder / uint64_t(kMeasurePerInch);
    const uint64_t rest = remainder % uint64_t(kMeasurePerInch);
    // Example: 1 foot plus 3.5 inches shows as "1'3.5\"".
    uint64_t tenths = RoundedShare(rest, 10, uint64_t(kMeasurePerInch));
    if (tenths == 10) {
      tenths = 0;
      if (++inches == 12) {
        inches = 0;
        ++whole;
      }
    }
    const bool showsNothing = whole == 0 && inches == 0 && tenths == 0;
    text = negative && !showsNothing ? QStringLiteral("-") : QString();
    if (tenths != 0)
      text += QStringLiteral("%1'%2.%3\"").arg(whole).arg(inches).arg(tenths);
    else
      text += QStringLiteral("%1'%2\"").arg(whole).arg(inches);
  } else {
    bool done = false;
    if (row == kDistanceUnitInchFractions && remainder != 0) {
      uint64_t part = remainder;
      // The fraction is reduced by the greatest common divisor with one inch. Example: a remainder
      // of 457200 gives 1/2, so two and a half inches shows "2 1/2".
      uint64_t divisor = std::gcd(part, uint64_t(kMeasurePerInch));
      if (uint64_t(kMeasurePerInch) / divisor > 32) {
        // Denominators above 32 are cut down to a whole number of 1/32 inch; a remainder below
        // 1/32 inch leaves part at zero and falls through to decimals.
        part -= part % 28575;  // down to 1/32 inch
        divisor = part ? std::gcd(part, uint64_t(kMeasurePerInch)) : 1;
      }
      if (part != 0) {
        const uint64_t numerator = part / divisor;
        const uint64_t denominator = uint64_t(kMeasurePerInch) / divisor;
        text = negative ? QStringLiteral("-") : QString();
        if (whole != 0) text += QStringLiteral("%1 ").arg(whole);
        text += QStringLiteral("%1/%2").arg(numerator).arg(denominator);
        done = true;
      }
    }
    if (!done) {
      uint64_t thousandths = 0;
      if (kUnitTable[row].hundredths) {
        thousandths = remainder * 1000 / uint64_t(size);
        // Thousandths are cut, then rounded to hundredths. Example in millimetres: a remainder of
        // 18180 gives 505, then 510, shown ".51".
        if (thousandths != 0) thousandths = (thousandths + 5) / 10 * 10;
      } else {
        // To the nearest thousandth: cutting would show 0.124" back as
        // 0.123", since a thousandth of an inch is 914.4 units.
        thousandths = RoundedShare(remainder, 1000, uint64_t(size));
      }
      // Rounding up to a whole unit carries into the whole part, so 0.9996 inch shows "1".
      if (thousandths >= 1000) {
        ++whole;
        thousandths = 0;
      }
      // The sign is shown only when some digit is not zero.
      text = (negative && (whole != 0 || thousandths != 0)) ? QStringLiteral("-") : QString();
      text += QString::number(whole);
      // Trailing zeros are dropped: 500 shows ".5", 250 ".25" and 125 ".125".
      if (thousandths % 100 == 0) {
        if (thousandths != 0) text += QStringLiteral(".%1").arg(thousandths / 100);
      } else if (thousandths % 10 == 0) {
        text += QStringLiteral(".%1").arg(thousandths / 10, 2, 10, QLatin1Char('0'));
      } else {
        text += QStringLiteral(".%1").arg(thousandths, 3, 10, QLatin1Char('0'));
      }
    }
  }

  // Extra decimals are cut, not rounded; fraction texts have no "." and are left alone, and in
  // feet and inches the digit run stops at the inch mark.
  if (maxDecimals > 0) {
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0) {
      qsizetype digitsEnd = point + 1;
      while (digitsEnd < text.size() && IsDigit(text[digitsEnd])) ++digitsEnd;
      if (digitsEnd - point - 1 > maxDecimals)
        text.remove(point + 1 + maxDecimals, digitsEnd - point - 1 - maxDecimals);
    }
  }

  // Feet and inches carry their own marks. A name that starts with a symbol attaches directly
  // ("3\"", "50%"), others after a blank ("2.5 mm").
  if (show && row != kDistanceUnitFeetInches) {
    const QString name = DistanceUnitString(row);
    if (!name.isEmpty()) {
      if (!IsPunctuationOrSymbol(name[0])) text += QLatin1Char(' ');
      text += name;
    }
  }
  return text;
}

// ---- Log slider --------------------------------------------------------------

namespace {
constexpr double kLogSliderScale = 1.20411992;  // log10(16): the slider's upper half spans 100 to 1,600 points
}

double ConvertToLogSlider(MeasureUnit measure) {
  const double points = double(measure) / double(kMeasurePerPoint);
  // Exactly 100 points is position 1; below that the scale is linear, so 50 points gives 0.49.
  if (points == 100.0) return 1.0;
  if (points < 100.0) return (points - 1.0) / 100.0;
  // Above 100 points: 1600 points gives 1 + (log10(160) - 1) / log10(16) = 2.
  return 1.0 + (std::log10(points / 10.0) - 1.0) / kLogSliderScale;
}

MeasureUnit ConvertFromLogSlider(double position) {
  // NaN gives zero; other positions invert the two ranges, so 0 gives 1 point and 2 gives 1600
  // points.
  if (std::isnan(position)) return 0;
  double points = 100.0;
  if (position < 1.0)
    points = position * 100.0 + 1.0;
  else if (position > 1.0)
    points = std::pow(10.0, (position - 1.0) * kLogSliderScale + 1.0) * 10.0;
  // A step of 127 units is 0.01 point.
  return RoundMeasure(MeasureFromDouble(points * double(kMeasurePerPoint)), 127);
}
