#pragma once
// Small file and encoding helpers the tests share.

#include <sys/types.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Writes the bytes to the file, replacing it; a failed open or short write
// fails the test.
void WriteBytes(const QString& path, const QByteArray& bytes);

// Dates the item (a package itself, never what a link points to) that
// many hours before now; a failure fails the test.
void AgeItem(const QString& path, double hoursAgo);

// The permission bits of the item itself (not what a link points to), or
// mode_t(-1) when there is none.
mode_t ModeOf(const QString& path);

// Sets or clears an item's immutable flag (a file or a folder); false where
// that is not allowed (not root, or a file system without the flag).
bool SetImmutable(const QString& path, bool on);

// The file's bytes, or "<missing>" when it cannot be opened, so that a
// missing file never passes for an empty one.
QByteArray ReadBytes(const QString& path);

// Moves the modification times of every item in the folder (not what they
// hold) `seconds` back, keeping their order: what the next program to start
// finds there.
void MoveItemTimesBack(const QString& folder, int seconds);
// The same, an hour further back than this test program has been running,
// so that the items are older than its start however long it runs (a run
// repeated for hours included).
void MoveItemTimesBeforeThisRun(const QString& folder);

// The image encoded by Qt's writer for the format ("png", "jpeg", "tiff"...);
// a failed encoding fails the test with the writer's error.
QByteArray EncodeImage(const QImage& image, const char* format);

// An ICO file holding the images in this order, each stored as Qt's ico
// writer stores an image alone.
QByteArray IconFileOfImages(const QList<QImage>& images);

// Whether the file system under `folder` keeps "user." extended attributes;
// tests of attributes skip themselves where it does not (tmpfs without
// user_xattr, some overlay set-ups).
bool UserAttributesWork(const QString& folder);

// While it lives the thread acts on files as an ordinary user when the tests
// run as root, for whom no permission bit counts; the folder is handed to
// that user first. Elsewhere it does nothing: the permissions already hold.
class OrdinaryFileUser {
 public:
  // The user (and group) it acts as: nobody.
  static constexpr unsigned kUser = 65534;

  explicit OrdinaryFileUser(const QString& folder);
  ~OrdinaryFileUser();
  OrdinaryFileUser(const OrdinaryFileUser&) = delete;
  OrdinaryFileUser& operator=(const OrdinaryFileUser&) = delete;

  // Whether it stands in for root: only then can an item of another user
  // be made.
  bool active() const { return m_active; }
  static void becomeRoot();
  static void becomeOrdinary();

 private:
  bool m_active = false;
};
