#pragma once
// A local (Unix domain) socket bound at a path of a folder only its owner
// may enter. Binding here rather than through QLocalServer's own listen
// keeps the name a claim: a bind fails while a socket stands on the path,
// where QLocalServer with access options renames its socket over it.

#include <QString>

// The longest path a local socket's address holds (sun_path less its
// terminating zero).
constexpr int kMaxLocalSocketPathBytes = 107;

// A socket listening at `path`, close-on-exec, the file made readable and
// writable by its owner alone; -1 with `error` set (EADDRINUSE while
// anything stands on the path, ENAMETOOLONG for a path that does not fit).
// The path appears only once the socket listens. Closing the socket leaves
// the file; its owner removes it.
int ListenOnLocalSocketPath(const QString& path, int* error);

// Whether the path names a socket (not following a last symbolic link).
bool IsLocalSocketFile(const QString& path);

// Takes away a socket nobody listens on at `path`: 0 once the path is free
// (the socket removed, or nothing there), EADDRINUSE when a process
// listens there (its socket is left in place), another errno when what
// stands there is no socket or cannot be looked at. What is tried and
// removed is the very item taken off the path, so a socket another
// process puts there meanwhile is never removed by mistake.
int RemoveDeadLocalSocket(const QString& path);

// Whether `path` is a folder (not a symbolic link) owned by the calling
// user that no one else may enter. With `create` the folder is the
// program's own: made 0700 when missing, narrowed to 0700 when open to
// others.
bool UsePrivateFolder(const QString& path, bool create);

// The user id of the process at the other end of a connected local socket;
// false when the system will not tell.
bool LocalSocketPeerUser(int fd, unsigned* uid);

// A new folder of a name nobody can foresee, made by mkdtemp from
// `pattern` (ending in "XXXXXX") and open to its owner alone; empty when
// it cannot be made.
QString MakePrivateTemporaryFolder(const QString& pattern);

// Removes a folder left by a program of this user that ended: the folder
// must be the user's own (not a link) and hold nothing but sockets, which
// go only when nobody listens on them. False when anything stays.
bool RemoveEndedPrivateFolder(const QString& path);
