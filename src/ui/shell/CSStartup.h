#pragma once
// Starting the application: the command line is read, a second start hands
// its files to the process already running for the user and ends, and the
// first one listens for such hand-overs, makes the kernel with its
// delegate and runs the launch in its fixed order.

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CSDocumentAppDelegate;
class InstanceLock;
class QLocalServer;
class QLocalSocket;

// What the command line asks for: files (absolute), to reopen nothing, to
// print the files rather than open them.
struct CSLaunchArguments {
  QStringList paths;
  bool noReopen = false;
  bool print = false;
};

// What the process sets for itself first thing, before the application
// object: a write past the file-size limit (ulimit -f) fails with EFBIG
// rather than ending the program by SIGXFSZ, so a save that meets the
// limit reports it and the unsaved drawing stays open; large freed blocks
// stay in the heap for the next command (KeepLargeFreedBlocks).
void PrepareProcess();

// Reads the arguments (without the program's name): "--no-reopen",
// "--print", "--" (only files follow); other options are ignored. File
// names and file URLs are made absolute against the working folder.
CSLaunchArguments ParseLaunchArguments(const QStringList& arguments, const QString& workingFolder);

// The hand-over between two processes: a header naming the request, then
// each absolute path followed by a zero byte. A message longer than the cap,
// with more paths, or with a path that is not absolute is refused whole.
constexpr qsizetype kMaxOpenMessageBytes = 256 * 1024;
constexpr int kMaxOpenMessagePaths = 512;
extern const QByteArray kOpenMessageHeader;   // "twdraw-open\n"
extern const QByteArray kPrintMessageHeader;  // "twdraw-print\n"
QByteArray EncodeOpenMessage(const QStringList& paths, bool print);
bool ParseOpenMessage(const QByteArray& message, QStringList* paths, bool* print);

// On the socket a message goes framed, its length first (four bytes, most
// significant first); the running process answers that it took the request
// or that it is quitting.
QByteArray FrameOpenMessage(const QByteArray& message);
// Takes the first framed message off the front of what came so far: more
// bytes are needed, a whole message was taken, or its length is over the
// cap (the connection is then dropped).
enum class FrameRead { More, Whole, TooLong };
FrameRead TakeFramedMessage(QByteArray& buffer, QByteArray* message);
extern const QByteArray kTakenAnswer;     // "taken\n"
extern const QByteArray kQuittingAnswer;  // "quitting\n"

// The folder of the user's settings file (TWdraw.conf), which is the
// profile: below XDG_CONFIG_HOME when it names an absolute folder, else
// below HOME's ".config".
QString SingleInstanceProfileFolder();
// This machine's name for the profile's lock: its /etc/machine-id, else its
// host name, kept to letters, digits, '.', '_' and '-'.
QString SingleInstanceMachineName();
// The profile's lock file: in the profile's folder and named for the
// machine, so that one program runs per profile and machine (a home shared
// between machines, whose locks every machine sees, still runs one program
// on each).
QString SingleInstanceProfileLockPath();

// What the holder of the profile's lock records in it, a line each: the
// socket it listens on ("socket <path>"), a folder of its own it made for
// the socket ("folder <path>"), and, from its quit's last phase on,
// "quitting". Only whole lines count.
struct CSProfileRecord {
  QString socket;
  QString folder;
  bool quitting = false;
};
QByteArray EncodeProfileRecord(const CSProfileRecord& record);
CSProfileRecord ParseProfileRecord(const QByteArray& text);

// The local server's name for a home folder: one running process per user.
QString SingleInstanceServerName(const QString& homeFolder);
// The runtime folder the socket goes in: the one named by XDG_RUNTIME_DIR
// when the settings store accepts it, else /run/user/<uid> when it is the
// user's and closed to others. A folder in which the socket's path would
// not fit is passed over. Empty when none will do; `tried` then names
// those looked at.
QString SingleInstanceRuntimeFolder(const QString& serverName, QStringList* tried = nullptr);
// Where the profile's lock cannot be had: the folder of the user's own that
// holds a lock and the server's socket, the same whatever TMPDIR a start is
// given: the runtime folder, else /tmp/twdraw-<uid>, made for the purpose.
QString SingleInstanceFolder(const QString& serverName, QStringList* tried = nullptr);

class CSStartup : public QObject {
  Q_OBJECT
 public:
  static constexpr int kConnectMilliseconds = 2000;
  // How long a start waits for the running process to answer.
  static constexpr int kAnswerMilliseconds = 10000;
  // How long a start waits for a quitting process before it says on stderr
  // that it waits (it goes on waiting).
  static constexpr int kQuitWaitMilliseconds = 10000;
  static constexpr int kRetryMilliseconds = 50;
  // How long a start keeps asking a process that holds the profile but
  // neither listens nor said it is quitting: longer than a start-up under
  // load takes to listen.
  static constexpr int kUnansweredMilliseconds = 30000;
  // How long a start keeps trying a socket named by the profile's holder
  // that it cannot find (from another mount namespace, whose /tmp is not
  // the holder's) before it says so and ends.
  static constexpr int kUnreachableMilliseconds = 2000;
  // A failed listen is tried again this often while the program runs.
  static constexpr int kListenRetryMilliseconds = 1000;

  // The waits above, which tests shorten.
  struct Timings {
    int connectMilliseconds = kConnectMilliseconds;
    int answerMilliseconds = kAnswerMilliseconds;
    int quitWaitMilliseconds = kQuitWaitMilliseconds;
    int retryMilliseconds = kRetryMilliseconds;
    int unansweredMilliseconds = kUnansweredMilliseconds;
    int unreachableMilliseconds = kUnreachableMilliseconds;
  };

  // What became of a start's request: a running process took it, or none
  // runs and this one holds the user's profile and starts as the program,
  // or a process holds the profile and never answered, or cannot be reached
  // from here (this one ends).
  enum class HandOff { Taken, NoneRunning, Unanswered };

  CSStartup(CSDocumentAppDelegate& delegate, const QStringList& arguments,
            const QString& workingFolder = QDir::currentPath());
  ~CSStartup() override;

  const CSLaunchArguments& launchArguments() const { return m_arguments; }
  // The full path of the server's socket; empty when no folder will do, or
  // until the program has made a folder of its own for it.
  QString serverName() const { return m_serverName; }
  bool isListening() const;
  void setTimings(const Timings& timings) { m_timings = timings; }
  // The file whose lock is the claim on the user's profile.
  QString profileLockPath() const;
  // The lock beside the socket that is the claim where the profile's own
  // cannot be had.
  QString fallbackLockPath() const;
  // Whether this process holds the profile.
  bool holdsProfile() const;

  // Hands the files to the process already running for the user, or claims
  // the profile for this one. A process that is quitting keeps the request
  // until it ends (this one then starts as the program, so that two never
  // share the reopen list, the tab records or the autosave copies) or until
  // its quit is cancelled (it then takes the request); the start waits for
  // that as long as the process lives.
  HandOff handToRunningInstance();
  // True when a running process took the files (this one then ends).
  bool forwardToRunningInstance() { return handToRunningInstance() == HandOff::Taken; }
  // Starts that wait for this process's quit to end or to be cancelled.
  int waitingStarts() const;
  // Listens for later starts, makes the kernel with the delegate, queues the
  // files named and runs the launch. Claims the profile first when
  // handToRunningInstance did not.
  void launch();
  // The whole start: 0 at once after a hand-over, 1 when the running
  // process never answered, else the event loop's end. Nothing writes to
  // the profile before the hand-over.
  int run();

 private:
  // What came of asking at a socket: taken; nothing listens there; there is
  // nothing at its path, or it cannot be reached; the connection closed
  // unanswered; another user's process answered (it is told nothing).
  enum class Asked { Taken, NoServer, Missing, Gone, Stranger };
  // One request to whatever listens at `path`; `waiting` is called now
  // and then while a quitting process keeps it.
  Asked ask(const QString& path, const QByteArray& request, const std::function<void()>& waiting);
  enum class Claim { Held, HeldElsewhere, Unlockable };
  // Takes the profile's lock. Where it cannot be had at all, the claim is
  // the lock beside a socket named for the home folder in the runtime
  // folder (or /tmp/twdraw-<uid>); where that cannot be had either,
  // listening on the name is.
  Claim claimProfile();
  // From the profile's lock to the one beside the socket (said once).
  void fallBack();
  // The holder's record, written whole into the profile's lock.
  void writeRecord();
  // Where no runtime folder will do, the socket goes in a folder of this
  // program's own; errno when none can be made, else 0.
  int chooseSocketPath();
  // Where the profile cannot be locked: true once this process listens on
  // the name (or can neither listen nor find anyone there, and goes on
  // alone); false when another process listens there.
  bool claimByListening();
  // Binds the socket and serves it; errno on failure.
  int startServer();
  void listen();
  // Listens on the name; when it cannot, says so once and tries again later.
  void tryListening();
  void reportListenFailure(int error, bool again);
  void acceptConnections();
  void deliver(const QByteArray& message);
  // A whole request came: taken at once, or kept while the program quits.
  void answer(QLocalSocket* socket, const QByteArray& message);
  void quittingChanged(bool quitting);
  // The quit's last phase: no start is taken from here on.
  void stopListening();

  struct WaitingStart {
    QPointer<QLocalSocket> socket;
    QByteArray message;
  };

  CSDocumentAppDelegate& m_delegate;
  QList<WaitingStart> m_waiting;
  CSLaunchArguments m_arguments;
  QString m_serverName;
  QPointer<QLocalServer> m_server;
  std::unique_ptr<InstanceLock> m_profileLock;
  Timings m_timings;
  // The profile's lock could not be had at all: the name is the claim.
  bool m_profileUnlocked = false;
  // The profile's own lock could not be had: the lock beside the socket is
  // the claim.
  bool m_fallenBack = false;
  QString m_profileLockPath;
  // The socket's name in whatever folder holds it.
  QString m_socketName;
  // A folder this program made for its socket, removed when it stops.
  QString m_privateFolder;
  bool m_listenFailed = false;
  // The socket on the name is this process's (removed when it stops).
  bool m_ownsName = false;
  // A running process kept this start's request unanswered past the
  // answer wait (said once).
  bool m_toldUnanswered = false;
  bool m_stopped = false;
};
