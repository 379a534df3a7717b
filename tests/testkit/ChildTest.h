#pragma once
// Runs one test of this test program again in a child process, for the
// tests that kill a program at a chosen or random moment.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QByteArray>
#include <QList>
#include <QString>

// Starts this test program with only `testName` ("Suite.Test") to run, the
// variables ("NAME=value") added to its environment, the test runner's shard
// variables left out of it and its output thrown away; the child's process
// id (-1 when it could not be made).
pid_t StartChildTest(const QByteArray& testName, const QList<QByteArray>& variables);

// Runs the child as StartChildTest starts it, to its end: its exit status,
// or -1 when it could not be started or did not exit by itself.
int RunChildTest(const QByteArray& testName, const QList<QByteArray>& variables);

// Waits up to a minute for a file to appear; whether it did.
bool WaitForFile(const QString& path);

// Checks that the child still runs, kills it after a pause of a random
// 5 to 60 milliseconds and reaps it: a success when it ended by that kill.
::testing::AssertionResult KillAtARandomMoment(pid_t child);
