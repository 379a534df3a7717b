#pragma once
// Drawings saved to disk for the tests that open, offer or recover them.

#include <QString>

// Saves a native drawing of `count` rectangles side by side at `path`; a
// failed save fails the test.
void SaveRectanglesDrawing(const QString& path, int count);
