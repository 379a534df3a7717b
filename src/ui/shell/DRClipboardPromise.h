#pragma once
// Clipboard data that makes some of its types only after the copy: what a
// copy sets goes on at once, and a promised type takes its place among them
// with a maker of its data, run on a pool thread begun at once or, for one
// that must read what only the main thread may, on the thread that first
// asks. A program that asks for a promised type before it is made waits
// for it. A maker that throws answers empty data, logged as "Copy failed".
// On an X server, another program's request for a type the pool is making
// waits outside the window's loop (SelectionRequestHold) while this data is
// the clipboard's, and is answered once the type is made; asks from inside
// this program wait on the thread that asks.
//
// At quit the clipboard hands its data to the system in requests of its
// own size and no larger: a promised type that is not made yet and is made
// from more than one request holds is then neither made nor offered, and
// its making, when under way, is told to stop.
//
// A paste in this program reads the pictures of the copy from the copy
// itself (copiedImages()), never waiting for their image map.

#include <QMimeData>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class SelectionRequestHold;
struct DRCopiedImages;

// The most a clipboard request hands over at quit, when another program
// can no longer fetch the data in pieces.
constexpr qint64 kClipboardRequestBytes = qint64(256) * 1024;

class DRClipboardPromise : public QMimeData {
  Q_OBJECT

 public:
  // The data of a promised type; empty when it cannot be made.
  using Maker = std::function<QByteArray()>;
  // Where a promised type is made.
  enum class MadeOn { pool, asker };

  DRClipboardPromise();
  ~DRClipboardPromise() override;

  // Lists the types as this data's, in this order, before any of them is
  // set or promised: a copy takes the clipboard with them at once and fills
  // them in the same turn of the event loop, so that a program asking in
  // the meantime waits for this copy rather than getting the one before.
  // settleExpected() ends the listing: a type that was neither set nor
  // promised by then is dropped.
  void expect(const QStringList& types);
  void settleExpected();

  // Offers `type` after every type set or promised so far (its place among
  // the types set later stays where it is), made by `maker` from
  // `sourceBytes` of what the copy took. `stop`, when given, tells a making
  // under way to end early: its data will not be asked for.
  void promise(const QString& type, Maker maker, qint64 sourceBytes, MadeOn madeOn,
               std::function<void()> stop = nullptr);
  // Whether a promised type's data is made (or given up).
  bool isMade(const QString& type) const;
  // Runs `action` when this data is let go, on the thread that lets it go:
  // work done only for its types can stop then.
  void whenLetGo(std::function<void()> action);
  // The application is quitting (its aboutToQuit does this): promised types
  // not made yet from more than one clipboard request are given up, and
  // those being made are told to stop.
  void applicationWillQuit();

  // The pictures the copied elements show, as the copy took them; null for
  // none.
  void setCopiedImages(std::shared_ptr<const DRCopiedImages> images) { m_copiedImages = std::move(images); }
  const std::shared_ptr<const DRCopiedImages>& copiedImages() const { return m_copiedImages; }

  QStringList formats() const override;
  bool hasFormat(const QString& type) const override;

  // One promised type, shared with the pool thread that makes it.
  struct Promised;

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override;

 private:
  // The promised entry of a type; null when it is not promised or was given
  // up.
  Promised* promised(const QString& type) const;
  // The hold of other programs' requests, told which requests wait; null
  // where there is none.
  static SelectionRequestHold* requestHold();

  std::vector<std::shared_ptr<Promised>> m_promised;
  std::vector<std::function<void()>> m_whenLetGo;
  std::shared_ptr<const DRCopiedImages> m_copiedImages;
  // The types listed ahead of their data, until settleExpected().
  QStringList m_expected;
  bool m_quitting = false;
  // Whether requests may be held for a type of this data.
  bool m_holdsRequests = false;
};
