#include "model/DRPictureDecoding.h"

#include <QRunnable>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

namespace {

// -1: one fewer than the pool has.
std::atomic<int> g_poolThreads{-1};

}  // namespace

struct DRPictureDecoding::Queue {
  Loader loader = nullptr;
  std::mutex mutex;
  std::condition_variable decoded;
  // Added and not yet taken up by a pool thread (a thread that needed one
  // may have decoded it meanwhile: it is passed over), and those hurried,
  // taken up first.
  std::deque<std::shared_ptr<const Picture>> waiting;
  std::deque<std::shared_ptr<const Picture>> hurried;
  int workers = 0;
  size_t undecoded = 0;
  int failures = 0;
  bool adding = true;
  bool stopped = false;
  std::function<void()> whenDone;

  // The next picture no thread has begun, now marked as begun; null when
  // none is left. Under the lock.
  std::shared_ptr<const Picture> takeNext() {
    for (std::deque<std::shared_ptr<const Picture>>* from : {&hurried, &waiting}) {
      while (!from->empty()) {
        std::shared_ptr<const Picture> next = std::move(from->front());
        from->pop_front();
        if (next->m_step == Picture::Step::waiting) {
          next->m_step = Picture::Step::decoding;
          return next;
        }
      }
    }
    return nullptr;
  }
};

// Takes up the waiting pictures one after another until none is left.
class DRPictureDecoding::Worker final : public QRunnable {
 public:
  explicit Worker(std::shared_ptr<Queue> queue) : m_queue(std::move(queue)) {
    m_handedOver.store(true, std::memory_order_release);
  }
  void run() override {
    // The pool hands the worker over in ways the thread checker cannot see.
    (void)m_handedOver.load(std::memory_order_acquire);
    for (;;) {
      std::shared_ptr<const Picture> picture;
      {
        const std::lock_guard<std::mutex> lock(m_queue->mutex);
        if (!m_queue->stopped) picture = m_queue->takeNext();
        if (!picture) {
          --m_queue->workers;
          return;
        }
      }
      picture->decode();
    }
  }

 private:
  std::shared_ptr<Queue> m_queue;
  std::atomic<bool> m_handedOver{false};
};

// ---- Picture ---------------------------------------------------------------------------------

CSImage DRPictureDecoding::Picture::image() const {
  if (m_decoded.load(std::memory_order_acquire)) return m_image;
  std::unique_lock<std::mutex> lock(m_queue->mutex);
  if (m_step == Step::waiting) {
    m_step = Step::decoding;
    lock.unlock();
    decode();
    return m_image;
  }
  m_queue->decoded.wait(lock, [this] { return m_step == Step::decoded; });
  return m_image;
}

bool DRPictureDecoding::Picture::isDecoded() const {
  return m_decoded.load(std::memory_order_acquire);
}

void DRPictureDecoding::Picture::hurry() const {
  if (isDecoded()) return;
  const std::lock_guard<std::mutex> lock(m_queue->mutex);
  if (m_hurried || m_step != Step::waiting || m_queue->stopped) return;
  m_hurried = true;
  m_queue->hurried.push_back(shared_from_this());
}

void DRPictureDecoding::Picture::decode() const {
  CSImage image;
  try {
    image = m_queue->loader(m_path);
  } catch (const std::bad_alloc&) {
    // Without the memory for it the picture is as unreadable as a bad file.
    image = CSImage();
  }
  Queue& queue = *m_queue;
  const std::lock_guard<std::mutex> lock(queue.mutex);
  m_image = std::move(image);
  m_step = Step::decoded;
  m_decoded.store(true, std::memory_order_release);
  if (m_image.isNull()) ++queue.failures;
  if (queue.undecoded > 0) --queue.undecoded;
  if (queue.undecoded == 0 && !queue.adding && queue.whenDone) {
    const std::function<void()> done = std::move(queue.whenDone);
    queue.whenDone = nullptr;
    done();
  }
  queue.decoded.notify_all();
}

// ---- The queue -------------------------------------------------------------------------------

DRPictureDecoding::DRPictureDecoding(Loader loader) : m_queue(std::make_shared<Queue>()) {
  m_queue->loader = loader;
}

DRPictureDecoding::~DRPictureDecoding() {
  stop();
}

std::shared_ptr<const DRPictureDecoding::Picture> DRPictureDecoding::add(const QString& path) {
  std::shared_ptr<Picture> picture(new Picture);
  picture->m_queue = m_queue;
  picture->m_path = path;
  bool start = false;
  {
    const std::lock_guard<std::mutex> lock(m_queue->mutex);
    ++m_queue->undecoded;
    if (m_queue->stopped) return picture;
    m_queue->waiting.push_back(picture);
    if (m_queue->workers < poolThreads()) {
      ++m_queue->workers;
      start = true;
    }
  }
  if (start) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool) {
      pool->start(new Worker(m_queue));
    } else {
      const std::lock_guard<std::mutex> lock(m_queue->mutex);
      --m_queue->workers;
    }
  }
  return picture;
}

bool DRPictureDecoding::finishAdding(std::function<void()> whenDone) {
  const std::lock_guard<std::mutex> lock(m_queue->mutex);
  m_queue->adding = false;
  if (m_queue->undecoded == 0) return true;
  if (!m_queue->stopped) m_queue->whenDone = std::move(whenDone);
  return false;
}

void DRPictureDecoding::waitForAll() {
  for (;;) {
    std::shared_ptr<const Picture> picture;
    {
      std::unique_lock<std::mutex> lock(m_queue->mutex);
      if (m_queue->stopped) return;
      picture = m_queue->takeNext();
      if (!picture) {
        // What is left is being decoded on other threads.
        m_queue->decoded.wait(lock, [this] { return m_queue->undecoded == 0 || m_queue->stopped; });
        return;
      }
    }
    picture->decode();
  }
}

int DRPictureDecoding::failures() const {
  const std::lock_guard<std::mutex> lock(m_queue->mutex);
  return m_queue->failures;
}

void DRPictureDecoding::stop() {
  std::deque<std::shared_ptr<const Picture>> dropped, hurried;
  std::function<void()> done;
  {
    const std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->stopped = true;
    dropped.swap(m_queue->waiting);
    hurried.swap(m_queue->hurried);
    done.swap(m_queue->whenDone);
    m_queue->decoded.notify_all();
  }
  // The pictures and the news are let go outside the lock: a picture may
  // be the last hold on the queue.
}

int DRPictureDecoding::setPoolThreads(int threads) {
  return g_poolThreads.exchange(std::max(threads, -1));
}

int DRPictureDecoding::poolThreads() {
  const int threads = g_poolThreads.load();
  if (threads >= 0) return threads;
  const QThreadPool* pool = QThreadPool::globalInstance();
  return pool ? std::max(1, pool->maxThreadCount() - 1) : 0;
}
