#pragma once
// The pictures of a package, decoded on the pool's threads while the drawing
// is read and afterwards, in the order they were added. Each painting read
// from the package holds its picture until it takes the image
// (DRPainting::finishLoading). A thread that needs a picture no pool thread
// has begun decodes it itself, and waits only for one another thread is
// decoding: nobody waits for a pool thread to come free.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "support/CSImage.h"

class DRPictureDecoding {
  struct Queue;

 public:
  // Reads the picture of a file; null when it cannot be read.
  using Loader = CSImage (*)(const QString& path);

  class Picture : public std::enable_shared_from_this<Picture> {
   public:
    // The image read from the file, null when it could not be read; once it
    // is decoded (decoding it on this thread when no thread has begun it).
    // Any thread may ask.
    CSImage image() const;
    // Whether image() answers at once.
    bool isDecoded() const;
    // The pool's threads take it up before the pictures added before it
    // (it is about to be drawn). Any thread may ask.
    void hurry() const;

   private:
    friend class DRPictureDecoding;
    enum class Step : uint8_t { waiting, decoding, decoded };
    // Decodes it on this thread; the queue's lock not held.
    void decode() const;

    std::shared_ptr<Queue> m_queue;
    QString m_path;
    // Written under the queue's lock; m_decoded is set after m_image, so
    // that image() may read it without the lock once set.
    mutable Step m_step = Step::waiting;
    mutable bool m_hurried = false;
    mutable CSImage m_image;
    mutable std::atomic<bool> m_decoded{false};
  };

  explicit DRPictureDecoding(Loader loader);
  // Stops (stop()); pictures handed out still decode when asked for.
  ~DRPictureDecoding();
  DRPictureDecoding(const DRPictureDecoding&) = delete;
  DRPictureDecoding& operator=(const DRPictureDecoding&) = delete;

  // A picture of the file, taken up by a pool thread as soon as one is free
  // (up to poolThreads() of them at once).
  std::shared_ptr<const Picture> add(const QString& path);
  // No picture is added after this. True when every picture is decoded
  // already; otherwise `whenDone` is called once they are, on whichever
  // thread decodes the last, under the queue's lock (it must only hand the
  // news on), unless stop() comes first.
  bool finishAdding(std::function<void()> whenDone);
  // Waits until every picture is decoded, decoding here those no thread has
  // begun.
  void waitForAll();
  // How many pictures could not be read so far.
  int failures() const;
  // The pool's threads take up no further picture, and `whenDone` is
  // dropped (once this returns it is not running and will not run).
  void stop();

  // How many of the pool's threads decode at once: by default one fewer
  // than the pool has, at least one, so that the thread reading the
  // drawing keeps a core of its own; 0 leaves every picture to the thread
  // that first needs it. Answers the count it replaces (-1 for the default).
  static int setPoolThreads(int threads);
  static int poolThreads();

 private:
  class Worker;
  std::shared_ptr<Queue> m_queue;
};
