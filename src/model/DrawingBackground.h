#pragma once
// The drawing's background image, painted first under its elements.

#include <QRectF>

class DRDrawing;
class QPainter;

// Paints what of the background image lies in `area` (view points) at the
// drawing's background opacity; nothing without an image.
void PaintBackground(const DRDrawing& drawing, const QRectF& area, QPainter* painter);
