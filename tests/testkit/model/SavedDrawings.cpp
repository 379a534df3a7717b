/*
 * Builds a drawing of plain rectangles and saves it natively. A failed save fails the test with
 * the error's reason.
 */
#include "model/SavedDrawings.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/DRDrawing.h"
#include "model/DRElementRectangle.h"
#include "model/ElementTestSupport.h"
#include "support/CSError.h"

void SaveRectanglesDrawing(const QString& path, int count) {
  DRDrawing drawing;
  for (int i = 0; i < count; ++i) {
    auto rectangle = std::make_unique<DRElementRectangle>();
    // Each 30-point square starts 40 points right of the last, so the third (i = 2) starts at x
    // 90.
    rectangle->setFrame(PtRect(10 + 40 * i, 20, 30, 30));
    drawing.mutableElements().push_back(std::move(rectangle));
  }
  CSError error;
  ASSERT_TRUE(drawing.saveNative(path, false, &error)) << error.reason().toStdString();
}
