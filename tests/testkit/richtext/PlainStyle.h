#pragma once
// The plain character style the line tests lay text out in: DejaVu Sans,
// black, at a size in points; and the width a text takes in it.

#include <QFontMetricsF>
#include <QString>

#include "richtext/FontNames.h"
#include "richtext/Properties.h"
#include "richtext/TextServices.h"
#include "support/Kolor.h"
#include "support/TextDrawing.h"

inline CharProps PlainStyle(double points = 12) {
  CharProps props;
  props.font = IndexOfFont(QStringLiteral("DejaVu Sans"));
  props.size = int16_t(points * 4);
  props.color = kBlackKolor;
  return props;
}

inline double PlainTextWidth(const QString& text, double points = 12) {
  return QFontMetricsF(FontForProperties(PlainStyle(points)), TextReferenceDevice()).horizontalAdvance(text);
}
