#pragma once
// The swap of the selection's colours over a whole painting, run on a
// worker thread. The worker replaces the painting's pixels in place, so a
// cancel keeps the rows already done. While it runs nothing else may read,
// change or replace those pixels: the progress window that waits for it is
// modal, and the canvas is told not to read the painting until it is done
// (DRPaintView::setPixelsLent). install() marks the painting edited on the
// main thread.

#include <QPointF>
#include <atomic>
#include <cstdint>
#include <memory>

#include "support/CSAsyncOperation.h"
#include "support/Kolor.h"

class CSPixmap;
class DRPainting;

class DRSwapPixelsOperation : public CSAsyncOperation {
  Q_OBJECT

 public:
  // Takes the painting's pixmap, a copy of the mask and the tool settings'
  // tolerance, on the calling (main) thread.
  DRSwapPixelsOperation(std::shared_ptr<DRPainting> painting, const CSPixmap* mask, QPointF origin, Kolor kolor);
  ~DRSwapPixelsOperation() override;

  // Whether the painting has pixels and the mask's copy could be made; an
  // operation without them does nothing.
  bool isValid() const { return m_target && m_mask; }
  // The pixels the worker writes: the object of its progress reports.
  const CSPixmap* workPixmap() const { return m_target; }

  // Runs the work as the base does, then marks the worker done with this
  // object (see the destructor).
  void run() override;
  bool performOperation() override;
  // Sets the flag the pixel loop reads, then cancels as the base does.
  void cancel() override;

  // Whether any pixel was replaced.
  bool swapDone() const { return m_swapDone.load(); }
  // Main thread, once the worker has stopped: when any pixel was
  // replaced, the painting is marked edited; whether it was.
  bool install();

 private:
  std::shared_ptr<DRPainting> m_painting;
  CSPixmap* m_target = nullptr;  // the painting's pixels, written by the worker
  std::unique_ptr<CSPixmap> m_mask;
  QPointF m_origin;
  Kolor m_replaceKolor;
  int m_tolerance = 0;
  std::atomic<uint8_t> m_cancelFlag{0};
  std::atomic<bool> m_swapDone{false};
  std::atomic<bool> m_ranOut{false};
};
