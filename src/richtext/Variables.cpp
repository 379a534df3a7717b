/*
 * Turns a document's variable fields (time, date, bookmark references and links) into display
 * text. FormatCorvaneDate and FormatCorvaneTime build strings from a day index or a count of
 * seconds, choosing a pattern by a numbered format and taking month names from the current locale.
 * VariableString picks by kind, reading the document's variable time, variable date or bookmark
 * names. VariableStringForKnot takes the kind, format and guid index from a knot entry, and
 * GetVariableUstring copies the result into a fixed-size counted string.
 */
#include "richtext/Variables.h"

#include <QLocale>
#include <algorithm>

#include "richtext/Bookmarks.h"
#include "richtext/Knots.h"
#include "richtext/TextAccess.h"
#include "support/DayNumbers.h"
#include "support/FormatString.h"
#include "support/TextUtilities.h"

namespace {

// Seconds at midday (12 × 3600); earlier times get the morning half.
constexpr uint32_t kNoon = 43200;

QString MonthText(int32_t month, bool longName) {
  return QLocale().monthName(month, longName ? QLocale::LongFormat : QLocale::ShortFormat);
}

}  // namespace

// With shortYear only the last two digits of the year are shown, so 2024 prints as 24. Formats 0
// and 1 give "month day, year" with a long or short month name.
QString FormatCorvaneDate(int32_t dayIndex, uint32_t format, bool shortYear) {
  if (!IsValidDate(dayIndex)) return UnknownDateString();
  const int32_t day = DayOfDayIndex(dayIndex);
  const int32_t month = MonthOfDayIndex(dayIndex);
  const int32_t year = shortYear ? YearOfDayIndex(dayIndex) % 100 : YearOfDayIndex(dayIndex);
  switch (format) {
    case 0:
    case 1:
      return FormatString("%@ %d, %02d", MonthText(month, format == 0), day, year);
    case 2:
      if (!shortYear) return FormatDayIndex(dayIndex, false);
      break;
    case 5:
      return FormatString("%d/%d/%02d", day, month, year);
    case 6:
      return FormatString("%02d/%d/%d", year, month, day);
    case 7:
      return FormatString("%02d%02d%02d", year, month, day);
    default:
      break;
  }
  // Reached for format 2 with a short year, for 3, for 4 and for unknown formats; only format 3
  // takes the short month name.
  return FormatString("%02d %@ %d", day, MonthText(month, format != 3), year);
}

QString FormatCorvaneTime(uint32_t seconds, uint32_t format, bool upperCase) {
  // Wraps the count into a single day first, so the hour stays below 24.
  seconds %= kSecondsPerDay;
  const bool morning = seconds < kNoon;
  int32_t hour = int32_t(seconds / 3600);
  const int32_t minutes = int32_t(seconds / 60 % 60);
  const int32_t secs = int32_t(seconds % 60);
  // Formats 0 to 3 use a 12-hour clock: 49500 seconds is hour 13, minute 45, so it shows as 1:45
  // with the afternoon half.
  if (format < 4) {
    if (hour == 0)
      hour = 12;
    else if (hour > 12)
      hour -= 12;
  }
  const QString half = upperCase ? (morning ? QStringLiteral("AM") : QStringLiteral("PM"))
                                 : (morning ? QStringLiteral("am") : QStringLiteral("pm"));
  const char* pattern = "%d:%02d";
  switch (format) {
    case 1:
      pattern = "%d:%02d:%02d";
      break;
    case 2:
      pattern = "%d:%02d%t %@";
      break;  // %t takes the seconds and shows nothing
    case 3:
      pattern = "%d:%02d:%02d %@";
      break;
    case 4:
      pattern = "%02d:%02d";
      break;
    case 5:
      pattern = "%02d:%02d:%02d";
      break;
    case 6:
      pattern = "%02d%02d%02d";
      break;
    default:
      break;
  }
  // Every pattern gets the same four arguments in this order; formats 0 and 4 show only the hour
  // and minutes.
  return FormatString(pattern, hour, minutes, secs, half);
}

QString VariableString(CorvaneDoc* doc, Pane*, uint32_t, uint32_t kind, uint32_t format, uint32_t guidIndex) {
  if (!doc) return QStringLiteral("?");
  switch (kind) {
    case kVariableTime:
      return FormatCorvaneTime(doc->variableTime, format, true);
    case kVariableDate:
      return FormatCorvaneDate(doc->variableDate, format, false);
    case kVariableBookmarkRef:
    case kVariableLink: {
      const uint32_t index = BookmarkIndexForGuidIndex(doc, guidIndex);
      const QString name =
          index == kNoBookmark ? doc->referenceNames.value(guidIndex) : BookmarkDisplayString(doc, index);
      return name.isEmpty() ? QStringLiteral("???") : name;
    }
    default:
      return QStringLiteral("?");
  }
}

QString VariableStringForKnot(const KnotFormat& knot, Pane* pane) {
  // The entry's word1 carries the kind, word3 the format and word2 the guid index.
  if (!knot.doc || knot.index == kNoCpValue || knot.entry.type != kKnotVariable) return QStringLiteral("?");
  return VariableString(knot.doc, pane, knot.start, knot.entry.word1, knot.entry.word3, knot.entry.word2);
}

void GetVariableUstring(const KnotFormat& knot, Pane* pane, CountedString* string) {
  if (!string) return;
  QString text = VariableStringForKnot(knot, pane);
  // Keeps a variable from ever copying out as an empty string.
  if (text.isEmpty()) text = QStringLiteral("?");
  // A cut never leaves half of a surrogate pair.
  const auto length = uint16_t(WholePairCount(text, kMaxCountedUnits));
  *string = CountedString{};
  string->length = length;
  std::copy_n(text.utf16(), length, string->units);
}
