/*
 * Turns a change to one property of the selection into a settings-change notification, and merges
 * properties over the selection so they can be shown. Each ChangeSelection* wrapper tags its value
 * with a ValueType code and hands it to PostChange. PostChange packs the undo entry, its stored
 * action and descriptor, the getter, the optional setter, the value and any swatch into one map
 * and posts it for the window. EntryNamedByRequest reads the action and descriptor back out of
 * such a map. Each query walks the selection, takes its value from the first element that
 * qualifies, and replaces each part that a later element disagrees with by that part's mixed
 * marker.
 */
#include "ui/editor/SelectionRequests.h"

#include <QObject>
#include <QVariantMap>

#include "model/DRCanvasHost.h"
#include "model/DRDrawing.h"
#include "model/DRElement.h"
#include "model/DRElementBentLine.h"
#include "model/DRElementLine.h"
#include "model/DRSettingsChange.h"
#include "platform/NotificationCenter.h"

namespace {

// The code goes into the map as a plain int under "valueType", next to "value"; the numbering
// skips 2.
enum ValueType : int32_t {
  kValueBool = 0,
  kValueKolor = 1,
  kValueMeasure = 3,
  kValueInteger = 4,
  kValueObject = 5,
};

// The stored undo action and descriptor are added only for a non-empty entry, so a request made
// with an empty entry later reads back as nullopt in EntryNamedByRequest. The setter key is left
// out when it is empty. The swatch key is left out when no swatch is passed, as with the bool,
// number and object wrappers, and also when it equals kSwatchNone.
void PostChange(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                const QVariant& value, ValueType type, std::optional<int32_t> swatch = std::nullopt) {
  QVariantMap info;
  info.insert(g_settingsChangeEntryKey, QVariant::fromValue(entry));
  if (entry) {
    info.insert(g_settingsChangeUndoActionKey, UndoStoreValue(entry.action()));
    info.insert(g_settingsChangeUndoNameKey, UndoStoreValue(entry.descriptor()));
  }
  info.insert(QStringLiteral("getter"), getter);
  if (!setter.isEmpty()) info.insert(QStringLiteral("setter"), setter);
  info.insert(QStringLiteral("value"), value);
  info.insert(QStringLiteral("valueType"), int(type));
  if (swatch && *swatch != kSwatchNone) info.insert(QStringLiteral("swatch"), *swatch);
  NotificationCenter::defaultCenter().post(g_settingsChangeNotification, window, info);
}

// The arrow of an element that can carry one; nullopt inside when it has
// none, and false for an element that cannot.
bool ArrowOf(const DRElement* element, std::optional<DRArrow>* arrow) {
  // A null pointer counts as an element that cannot carry an arrow, so callers need no separate
  // null check.
  if (!element) return false;
  if (element->elementType() == kElementLine) {
    *arrow = static_cast<const DRElementLine*>(element)->arrow();
    return true;
  }
  if (element->elementType() == kElementBentLine) {
    *arrow = static_cast<const DRElementBentLine*>(element)->arrow();
    return true;
  }
  return false;
}

}  // namespace

void ChangeSelectionBool(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                         bool value) {
  PostChange(window, entry, getter, setter, QVariant(value), kValueBool);
}

void ChangeSelectionColor(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                          int32_t swatch, Kolor kolor) {
  PostChange(window, entry, getter, setter, ValueWithKolor(kolor), kValueKolor, swatch);
}

void ChangeSelectionMeasure(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                            int32_t swatch, MeasureUnit measure) {
  if (measure == kMixedMeasure) return;
  PostChange(window, entry, getter, setter, NumberWithMeasure(measure), kValueMeasure, swatch);
}

void ChangeSelectionNumber(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                           int64_t number) {
  // The value goes in as qlonglong so that the QVariant keeps all 64 bits.
  PostChange(window, entry, getter, setter, QVariant(qlonglong(number)), kValueInteger);
}

void ChangeSelectionObject(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                           const QVariant& object) {
  PostChange(window, entry, getter, setter, object, kValueObject);
}

// Both keys must be present and convert to int, since toInt clears the flag for a missing key.
// Only the descriptor is range-checked before conversion: a name of -1 or of kUndoDescriptorCount
// gives nullopt.
std::optional<RequestedEntry> EntryNamedByRequest(const QVariantMap& userInfo) {
  bool actionRead = false, nameRead = false;
  const int action = userInfo.value(g_settingsChangeUndoActionKey).toInt(&actionRead);
  const int name = userInfo.value(g_settingsChangeUndoNameKey).toInt(&nameRead);
  if (!actionRead || !nameRead || name < 0 || name >= kUndoDescriptorCount) return std::nullopt;
  return RequestedEntry{UndoActionFromStore(action), UndoDescriptorFromStore(name)};
}

void EnqueueSelectionChange(QObject* window, const QString& name) {
  NotificationQueue::defaultQueue().enqueue(CSNotification{name, window, {}}, true);
}

// Null entries and lines are skipped. The first other element sets the value, and the first one
// that differs returns the mixed value at once. Example: 90, 90 and a line give 90; 90 and 45 give
// kMixedMeasure; lines alone reach value_or and also give kMixedMeasure, while only an empty span
// gives 0.
int64_t RotationForSelection(std::span<DRElement* const> elements) {
  if (elements.empty()) return 0;
  std::optional<int64_t> rotation;
  for (const DRElement* element : elements) {
    if (!element || element->elementType() == kElementLine) continue;
    if (!rotation) {
      rotation = element->rotation();
    } else if (*rotation != element->rotation()) {
      return kMixedMeasure;
    }
  }
  return rotation.value_or(kMixedMeasure);
}

// Each later element is compared with the merged copy, not with the first element, so a part
// already holding its marker stays mixed against any real value. Width, style and colour merge
// independently: two lines of equal width but different colours give that width with g_nilKolor.
std::optional<DRLineInfo> LineInfoForSelection(const DRCanvasHost* canvas) {
  if (!canvas) return std::nullopt;
  std::optional<DRLineInfo> merged;
  for (const DRElement* element : canvas->selection()) {
    if (!element || !element->canDrawLines()) continue;
    const DRLineInfo& style = element->lineStyle();
    if (!merged) {
      merged = style;
      continue;
    }
    if (merged->width() != style.width()) merged->setWidth(kMixedMeasure);
    if (merged->lineStyle() != style.lineStyle()) merged->setLineStyle(kMixedLineStyle);
    if (merged->kolor() != style.kolor()) merged->setKolorWithoutRegistering(g_nilKolor);
  }
  return merged;
}

// Only elements that answer fillKolor count. kolor may be null, which asks only whether any
// element has a fill. Example: fills A, A, B give g_nilKolor; a selection with no fill returns
// false and leaves *kolor untouched.
bool GetFillKolorForSelection(const DRCanvasHost* canvas, Kolor* kolor) {
  if (!canvas) return false;
  std::optional<Kolor> merged;
  for (const DRElement* element : canvas->selection()) {
    if (!element || !element->answersFillKolor()) continue;
    if (!merged) {
      merged = element->fillKolor();
    } else if (*merged != element->fillKolor()) {
      merged = g_nilKolor;
    }
  }
  if (!merged) return false;
  if (kolor) *kolor = *merged;
  return true;
}

// Works in two passes. The first pass finds the first element that can carry an arrow and actually
// has one; that arrow becomes the merged base. The second pass compares every other arrow-capable
// element with the base. Elements that cannot carry an arrow take no part, while an arrow-capable
// element without an arrow still counts.
std::optional<DRArrow> ArrowForSelection(const DRCanvasHost* canvas, DRElement** element) {
  if (!canvas) return std::nullopt;
  const std::vector<DRElement*>& selection = canvas->selection();
  DRElement* first = nullptr;
  std::optional<DRArrow> merged;
  for (DRElement* candidate : selection) {
    std::optional<DRArrow> arrow;
    if (ArrowOf(candidate, &arrow) && arrow) {
      first = candidate;
      merged = arrow;
      break;
    }
  }
  if (!merged) return std::nullopt;
  // *element is written only when an arrow was found; on nullopt the caller's pointer keeps what
  // it held.
  if (element) *element = first;
  for (const DRElement* other : selection) {
    std::optional<DRArrow> arrow;
    if (other == first || !ArrowOf(other, &arrow)) continue;
    // An identical arrow changes nothing and is skipped before the field-by-field checks.
    if (arrow && *arrow == *merged) continue;
    // An element without an arrow counts as one with every flag off.
    const int onStart = arrow ? arrow->onStart() : 0;
    const int onEnd = arrow ? arrow->onEnd() : 0;
    const int fill = arrow ? arrow->fill() : 0;
    // Example: the base has start flag 1 and another element has no arrow. The other's onStart is
    // then 0, which differs, so the base's start flag becomes 2, its type becomes 0 and its fill
    // colour becomes kMixedArrowFillKolor.
    if (!arrow || arrow->type() != merged->type()) merged->setType(0);
    if (merged->onStart() != onStart) merged->setOnStart(2);
    if (merged->onEnd() != onEnd) merged->setOnEnd(2);
    if (merged->fill() != fill) merged->setFill(2);
    if (!arrow || arrow->fillKolor() != merged->fillKolor()) merged->setFillKolor(kMixedArrowFillKolor);
  }
  return merged;
}
