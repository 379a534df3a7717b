#include "model/DRPaintingEncoding.h"

#include <unistd.h>

#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <utility>

#include "model/IdleWork.h"
#include "model/PoolPaints.h"
#include "support/ImageSaving.h"

namespace {

// The pool's priority of the background encoding: below work queued as usual.
constexpr int kBackgroundPriority = -1;
// How long a pool thread encodes before it lets other work queued on the
// pool meanwhile go first.
constexpr auto kBackgroundSlice = std::chrono::milliseconds(20);
constexpr int64_t kMostHeldBytes = int64_t(1) << 30;

std::atomic<int64_t> g_heldBytes{0};
std::atomic<int64_t> g_limitOverride{-1};

// The encodings queued in the background, the first queued first, and the
// pool threads taking them (those waiting for the window's thread too).
std::mutex g_queueMutex;
std::condition_variable g_queueIdle;
std::deque<std::weak_ptr<DRPaintingEncoding>> g_queue;
int g_workers = 0;
// An encoding taken off the queue and not finished yet.
int g_underWay = 0;

int64_t MemoryEighth() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kMostHeldBytes;
  return std::min(kMostHeldBytes, int64_t(pages) * int64_t(pageSize) / 8);
}

// Counts the bytes among those held, unless that would pass the limit.
bool Reserve(int64_t bytes) {
  const int64_t limit = DRPaintingEncoding::heldByteLimit();
  int64_t held = g_heldBytes.load(std::memory_order_relaxed);
  do {
    if (held + bytes > limit) return false;
  } while (!g_heldBytes.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

int PoolThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  return pool ? std::max(pool->maxThreadCount(), 1) : 1;
}

}  // namespace

DRPaintingEncoding::DRPaintingEncoding(CSImage image, ImageFormat format, QString fileName, uint64_t editCount)
    : m_image(std::move(image)), m_format(format), m_fileName(std::move(fileName)), m_editCount(editCount) {}

DRPaintingEncoding::~DRPaintingEncoding() {
  if (m_counted) g_heldBytes.fetch_sub(m_bytes.size(), std::memory_order_relaxed);
}

int64_t DRPaintingEncoding::heldByteLimit() {
  const int64_t override = g_limitOverride.load(std::memory_order_relaxed);
  if (override >= 0) return override;
  static const int64_t limit = MemoryEighth();
  return limit;
}

int64_t DRPaintingEncoding::heldBytes() {
  return g_heldBytes.load(std::memory_order_relaxed);
}

int64_t DRPaintingEncoding::setHeldByteLimit(int64_t limit) {
  return g_limitOverride.exchange(limit < 0 ? -1 : limit, std::memory_order_relaxed);
}

bool DRPaintingEncoding::encodeHere(bool keep) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_step != Step::waiting) return false;
    m_step = Step::encoding;
  }
  QString written;
  QByteArray bytes;
  try {
    bytes = ImageDataForFile(m_image, m_fileName, m_format, 1.0, kFastPngLevel, &written);
  } catch (...) {
    // No memory for it: the save that needs it says why.
    bytes.clear();
  }
  const bool counted = !bytes.isEmpty() && Reserve(bytes.size());
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (!bytes.isEmpty() && !counted && !keep) {
    // Past the limit: left for the save to encode.
    m_step = Step::waiting;
  } else {
    m_bytes = std::move(bytes);
    m_writtenName = QFileInfo(written).fileName();
    m_counted = counted;
    m_step = Step::encoded;
  }
  m_encodedSignal.notify_all();
  return true;
}

void DRPaintingEncoding::waitUntilEncoded() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_encodedSignal.wait(lock, [this] { return m_step != Step::encoding; });
}

bool DRPaintingEncoding::isEncoded() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_step == Step::encoded && !m_bytes.isEmpty();
}

QByteArray DRPaintingEncoding::bytes(QString* name) {
  encodeHere(true);
  waitUntilEncoded();
  std::unique_lock<std::mutex> lock(m_mutex);
  // Given up past the limit by a background thread meanwhile.
  if (m_step == Step::waiting) {
    lock.unlock();
    encodeHere(true);
    waitUntilEncoded();
    lock.lock();
  }
  if (name) *name = m_writtenName;
  return m_bytes;
}

void DRPaintingEncoding::releaseIfOverLimit() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_step != Step::encoded || m_counted || m_bytes.isEmpty()) return;
  m_bytes = QByteArray();
  m_step = Step::waiting;
}

void DRPaintingEncoding::startInBackground(const std::shared_ptr<DRPaintingEncoding>& encoding) {
  // A picture drawn by a renderer only the window's thread may use waits
  // for the save.
  if (!encoding || !encoding->m_image.hasPixelsOnly()) return;
  {
    const std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back(encoding);
    if (g_workers >= PoolThreads()) return;
    ++g_workers;
  }
  StartIdleWork(&DRPaintingEncoding::backgroundStep, kBackgroundPriority);
}

void DRPaintingEncoding::backgroundStep() {
  const auto end = std::chrono::steady_clock::now() + kBackgroundSlice;
  for (;;) {
    // The window's thread has work: this thread waits until it is idle.
    if (IdleWorkShouldYield()) {
      StartIdleWork(&DRPaintingEncoding::backgroundStep, kBackgroundPriority);
      return;
    }
    std::shared_ptr<DRPaintingEncoding> next;
    {
      const std::lock_guard<std::mutex> lock(g_queueMutex);
      while (!next && !g_queue.empty()) {
        next = g_queue.front().lock();
        g_queue.pop_front();
      }
      if (!next) {
        --g_workers;
        if (g_workers == 0 && g_underWay == 0) g_queueIdle.notify_all();
        return;
      }
      ++g_underWay;
    }
    next->encodeHere(false);
    next.reset();
    {
      const std::lock_guard<std::mutex> lock(g_queueMutex);
      if (--g_underWay == 0 && g_workers == 0) g_queueIdle.notify_all();
    }
    if (std::chrono::steady_clock::now() >= end) {
      StartIdleWork(&DRPaintingEncoding::backgroundStep, kBackgroundPriority);
      return;
    }
  }
}

void DRPaintingEncoding::finish(const std::vector<std::shared_ptr<DRPaintingEncoding>>& encodings) {
  std::vector<DRPaintingEncoding*> left;
  for (const std::shared_ptr<DRPaintingEncoding>& encoding : encodings) {
    if (!encoding || encoding->isEncoded()) continue;
    // A picture drawn by a renderer only this thread may use is encoded here.
    if (!encoding->m_image.hasPixelsOnly())
      encoding->encodeHere(true);
    else
      left.push_back(encoding.get());
  }
  if (left.empty()) return;
  // Nothing in the background gives way while the save waits for it.
  const IdleWorkHurry hurry;
  std::atomic<size_t> next{0};
  const size_t lanes = std::min(left.size(), size_t(PoolThreads()));
  std::vector<std::function<void()>> work(lanes, [&left, &next] {
    for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < left.size();
         i = next.fetch_add(1, std::memory_order_relaxed))
      left[i]->encodeHere(true);
  });
  RunOnPoolThreads(work);
  // Those a background thread had begun, and any it gave up meanwhile.
  for (DRPaintingEncoding* encoding : left) {
    encoding->waitUntilEncoded();
    encoding->encodeHere(true);
  }
}

void DRPaintingEncoding::waitForBackground() {
  const IdleWorkHurry hurry;
  std::unique_lock<std::mutex> lock(g_queueMutex);
  g_queueIdle.wait(lock, [] { return g_workers == 0 && g_underWay == 0; });
}

bool DRPaintingEncoding::backgroundBusy() {
  const std::lock_guard<std::mutex> lock(g_queueMutex);
  return g_workers > 0 || g_underWay > 0;
}
