#pragma once
// A drawing in a window for model tests: the document, a fake canvas and a
// fake window host, wired together while it lives.

#include <memory>

#include "model/DRDrawing.h"
#include "model/FakeCanvasHost.h"
#include "model/FakeDocumentHost.h"

struct FakeDrawingWindow {
  std::unique_ptr<DRDrawing> drawing = std::make_unique<DRDrawing>();
  FakeCanvasHost canvas{drawing.get()};
  FakeDocumentHost host{&canvas};
  FakeDrawingWindow() { drawing->setDocumentHost(&host); }
  ~FakeDrawingWindow() { drawing->setDocumentHost(nullptr); }
  FakeDrawingWindow(const FakeDrawingWindow&) = delete;
  FakeDrawingWindow& operator=(const FakeDrawingWindow&) = delete;
};
