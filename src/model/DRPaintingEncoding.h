#pragma once
// The file a painting without one will be saved as, encoded ahead of the
// save on the pool's threads while the window is idle, so that a save or an
// autosave only writes the bytes. The window's thread hands over all the
// encoding needs by value (the picture, the format, the file's name and the
// painting's edit count): no pool thread ever touches the painting. The
// bytes live in memory until a save writes them; those held by all the
// encodings together stay within heldByteLimit(), except, for as long as a
// save runs, the ones it encoded itself.

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "support/CSImage.h"
#include "support/ImageFormat.h"

class DRPaintingEncoding {
 public:
  DRPaintingEncoding(CSImage image, ImageFormat format, QString fileName, uint64_t editCount);
  ~DRPaintingEncoding();
  DRPaintingEncoding(const DRPaintingEncoding&) = delete;
  DRPaintingEncoding& operator=(const DRPaintingEncoding&) = delete;

  ImageFormat format() const { return m_format; }
  const QString& fileName() const { return m_fileName; }
  // The painting's edit count the picture was taken at.
  uint64_t editCount() const { return m_editCount; }

  // Queues the encoding on the pool, below other work, to be taken up while
  // the window's thread waits for events (IdleWork); not one of a picture
  // that is not pixels alone (a PDF page), which only the window's thread
  // may draw. Its bytes are kept only within the limit.
  static void startInBackground(const std::shared_ptr<DRPaintingEncoding>& encoding);
  // Encodes every one of them not encoded yet on every thread of the pool
  // (those not of pixels alone on this thread), and waits for those a
  // background thread is encoding: what a save needs.
  // Their bytes are kept whatever the limit, until written
  // (releaseIfOverLimit).
  static void finish(const std::vector<std::shared_ptr<DRPaintingEncoding>>& encodings);

  // The bytes of the file, encoded here first when no thread has begun
  // them (waiting for one that has), and in `name` the name they are to be
  // written under (the file name's extension following the format). Empty
  // when the picture cannot be encoded so.
  QByteArray bytes(QString* name);
  // Whether its bytes are made and held.
  bool isEncoded() const;
  // Lets the bytes go when they were kept past the limit: a save has
  // written them. A later save encodes them again.
  void releaseIfOverLimit();

  // The bytes all encodings may hold at once: an eighth of the memory,
  // at most 1 GiB.
  static int64_t heldByteLimit();
  // The bytes held now by all encodings.
  static int64_t heldBytes();
  // Test seam: the limit to use instead (negative restores it). Answers the
  // one it replaces.
  static int64_t setHeldByteLimit(int64_t limit);
  // Waits until no encoding is queued in the background or under way there.
  // For tests and the benchmark.
  static void waitForBackground();
  // Whether any encoding is queued or under way in the background.
  static bool backgroundBusy();

 private:
  enum class Step : uint8_t { waiting, encoding, encoded };
  // Encodes it on this thread unless another has begun; `keep`: the bytes
  // are kept past the limit. Whether this call encoded it.
  bool encodeHere(bool keep);
  void waitUntilEncoded();
  static void backgroundStep();

  // Kept after encoding, should the bytes have to be made again; it shares
  // the painting's pixels.
  CSImage m_image;
  const ImageFormat m_format;
  const QString m_fileName;
  const uint64_t m_editCount;
  mutable std::mutex m_mutex;
  std::condition_variable m_encodedSignal;
  Step m_step = Step::waiting;
  QByteArray m_bytes;
  QString m_writtenName;
  // Counted among the held bytes; false for bytes kept past the limit.
  bool m_counted = false;
};
