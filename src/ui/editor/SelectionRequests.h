#pragma once
// What the inspector panes, the info bar, the element dialogs and the
// drawing commands share to change or read a property of the selection.
//
// A change request posts g_settingsChangeNotification for the window at
// once: when it returns, the drawing has applied the change. The poster
// opens the undo entry first (DRContentVC::openValueEntry) and hands it in
// (an empty one for a request that changes no element): the change is
// recorded into that entry only, and the request names the entry's kind and
// name, under which a change whose entry no longer stands gets one of its
// own. A query merges one property over the selection, so that a pane or a
// swatch can show the common value or the mixed marker.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <span>

#include "model/DRArrow.h"
#include "model/DRLineInfo.h"
#include "support/Kolor.h"
#include "support/Measure.h"
#include "ui/editor/DRSwatchIndex.h"
#include "ui/editor/DRUndoNames.h"
#include "ui/editor/DRValueEntry.h"

class DRCanvasHost;
class DRElement;
class QObject;

// The mixed markers of the queries that have their own.
constexpr Kolor kMixedArrowFillKolor = 0xFF000000;
constexpr int64_t kMixedLineStyle = 8;

// `setter` is the setter's name when it does not follow "set" + the
// property ("setBold:"), else empty.
void ChangeSelectionBool(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                         bool value);
// No swatch key with kSwatchNone.
void ChangeSelectionColor(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                          int32_t swatch, Kolor kolor);
// Posts nothing for the mixed measure (a field left showing "-").
void ChangeSelectionMeasure(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                            int32_t swatch, MeasureUnit measure);
void ChangeSelectionNumber(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                           int64_t number);
// An invalid QVariant stands for no object.
void ChangeSelectionObject(QObject* window, const DRValueEntry& entry, const QString& getter, const QString& setter,
                           const QVariant& object);

// The kind and name of the entry a change request's command opened; none
// for a request that carries none (its handle was empty) or a name outside
// the table.
struct RequestedEntry {
  DRUndoAction action;
  DRUndoDescriptor descriptor;
};
std::optional<RequestedEntry> EntryNamedByRequest(const QVariantMap& userInfo);

// Posts the notification with the window as object when the application is
// idle, a burst of the same name and window folded into one.
void EnqueueSelectionChange(QObject* window, const QString& name);

// The common rotation of the elements that are not lines: 0 for none
// selected, the mixed value when they differ or all are lines.
int64_t RotationForSelection(std::span<DRElement* const> elements);
// The first line style, with width, style and colour mixed where a later
// element that draws lines differs; empty when none draws lines.
std::optional<DRLineInfo> LineInfoForSelection(const DRCanvasHost* canvas);
// The common fill (no colour when mixed); false when no element has a fill.
bool GetFillKolorForSelection(const DRCanvasHost* canvas, Kolor* kolor);
// The first arrow, with what differs in the other elements that can carry
// one mixed; empty when none has an arrow. `element` gets the element whose
// arrow was taken.
std::optional<DRArrow> ArrowForSelection(const DRCanvasHost* canvas, DRElement** element = nullptr);
