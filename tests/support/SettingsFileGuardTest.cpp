/*
 * Tests a guard that scans settings files written in the INI format and removes keys whose
 * serialized variant streams cannot be shown to fit their bytes. GuardSettingsFile rewrites one
 * file and reports the dropped keys and an error text. SafeSettingsText and IsSafeSettingsVariant
 * expose the text pass and the per-stream check. GuardApplicationSettings applies the guard to the
 * application, organisation and suite files and logs each removal. The tests write real files
 * through QSettings or raw bytes, run the guard, and then read the result back through QSettings.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include "support/SettingsFileGuard.h"
#include "support/SharedPreferences.h"
#include "testkit/LogCapture.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"

namespace {

// The bytes of a literal, zeros included.
template <size_t N>
QByteArray Bytes(const char (&text)[N]) {
  // Taking N - 1 drops only the terminating zero and keeps any embedded zeros, so Bytes("\0\1")
  // gives two bytes where a strlen-based constructor would give none.
  return QByteArray(text, qsizetype(N - 1));
}

// What the program stores: window tab records (a list of maps holding
// strings, numbers and string lists), open help topics (a map of flags),
// recent files, numbers, and one-record lists, which are written as one
// stream rather than as a comma list.
void WriteProgramValues(QSettings& settings) {
  // The same record is reused in a two-item list and a one-item list, so both list encodings have
  // to pass the guard.
  QVariantMap record{
      {QStringLiteral("tab"), QStringLiteral("drawing")},
      {QStringLiteral("group"), qulonglong(0x7f12345678)},
      {QStringLiteral("frame"), QStringLiteral("{{10, 20}, {640, 480}}")},
      {QStringLiteral("paths"), QStringList{QStringLiteral("/home/ü/a, \"b\".twd"), QStringLiteral("/x")}}};
  settings.setValue(QStringLiteral("tabs"), QVariantList{record, record});
  settings.setValue(QStringLiteral("oneTab"), QVariantList{record});
  settings.setValue(QStringLiteral("topics"), QVariantMap{{QStringLiteral("3"), true}, {QStringLiteral("7"), false}});
  settings.setValue(QStringLiteral("recent"), QStringList{QStringLiteral("/a b/é.twd"), QStringLiteral(" @odd,name ")});
  settings.setValue(QStringLiteral("zoom"), 125);
  settings.setValue(QStringLiteral("bytes"), Bytes("\0\1\2@Variant("));
  settings.setValue(QStringLiteral("text"), QStringLiteral("@Variant(looks like one)"));
  settings.setValue(QStringLiteral("group/inner"), 2.5);
}

TEST(SettingsFileGuard, WhatTheProgramWritesPassesUntouched) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prefs.conf"));
  {
    // The scope ends before the bytes are read so that the QSettings destructor has flushed the
    // file to disk.
    QSettings settings(path, QSettings::IniFormat);
    WriteProgramValues(settings);
  }
  const QByteArray before = ReadBytes(path);
  // This makes sure at least one value was stored as a serialized stream, so the byte-for-byte
  // comparison below really exercises the stream check.
  ASSERT_TRUE(before.contains("@Variant("));
  const SettingsGuardResult result = GuardSettingsFile(path);
  EXPECT_TRUE(result.droppedKeys.isEmpty()) << qPrintable(result.droppedKeys.join(u','));
  EXPECT_TRUE(result.error.isEmpty());
  EXPECT_EQ(ReadBytes(path), before);

  // Read from a copy: the store keeps what it wrote for the file it wrote.
  const QString copy = dir.filePath(QStringLiteral("copy.conf"));
  WriteBytes(copy, before);
  QSettings read(copy, QSettings::IniFormat);
  // The nested map has to survive a round trip, including a number wider than 32 bits and a path
  // that holds a comma and quotes.
  const QVariantMap record = read.value(QStringLiteral("oneTab")).toList().value(0).toMap();
  EXPECT_EQ(record.value(QStringLiteral("group")), qulonglong(0x7f12345678));
  EXPECT_EQ(record.value(QStringLiteral("paths")).toStringList().value(0), QStringLiteral("/home/ü/a, \"b\".twd"));
  EXPECT_EQ(read.value(QStringLiteral("tabs")).toList(), (QVariantList{record, record}));
  EXPECT_EQ(read.value(QStringLiteral("topics")).toMap().value(QStringLiteral("3")), true);
  EXPECT_EQ(read.value(QStringLiteral("recent")).toStringList().value(1), QStringLiteral(" @odd,name "));
  EXPECT_EQ(read.value(QStringLiteral("zoom")).toInt(), 125);
  EXPECT_EQ(read.value(QStringLiteral("bytes")).toByteArray(), Bytes("\0\1\2@Variant("));
  EXPECT_EQ(read.value(QStringLiteral("text")).toString(), QStringLiteral("@Variant(looks like one)"));
  EXPECT_EQ(read.value(QStringLiteral("group/inner")).toDouble(), 2.5);
}

// A stream that claims 0xfffffff0 items of the given type.
QByteArray HugeCount(char type) {
  // The stream is spelled in the file's escaped form: three escaped zeros, then the type byte,
  // then the count bytes. Type 9 is written as \t and other types as \x plus hex, so HugeCount(11)
  // yields \0\0\0\xb\xff\xff\xff\xf0.
  return QByteArray("\\0\\0\\0") + (type == 9 ? QByteArray("\\t") : "\\x" + QByteArray::number(type, 16)) +
         "\\xff\\xff\\xff\\xf0";
}

TEST(SettingsFileGuard, StreamsItCannotBoundAreRemovedHoweverTheyAreSpelled) {
  const QByteArray list = HugeCount(9);
  // Forty one-item lists are nested inside each other and end in a single number, which the guard
  // must reject by depth even though every count is small.
  const QByteArray deep = QByteArray("\\0\\0\\0\\t\\0\\0\\0\\x1").repeated(40) + "\\0\\0\\0\\x2\\0\\0\\0\\x1";
  struct Case {
    const char* what;
    QByteArray line;
  };
  // The later cases hide the same oversized list behind different INI spellings: escaped @,
  // quotes, list items, joined lines, an escaped parenthesis and comment lines. The guard has to
  // decode each spelling the way QSettings would.
  const Case cases[] = {
      {"list", "bad=@Variant(" + list + ")"},
      {"string list", "bad=@Variant(" + HugeCount(11) + ")"},
      {"map", "bad=@Variant(" + HugeCount(8) + ")"},
      {"hash", "bad=@Variant(" + HugeCount(28) + ")"},
      {"string longer than the stream", "bad=@Variant(\\0\\0\\0\\n\\0\\0\\x1\\0\\0a)"},
      {"byte array longer than the stream", "bad=@Variant(\\0\\0\\0\\f\\0\\0\\0\\x10)"},
      {"lists nested 40 deep", "bad=@Variant(" + deep + ")"},
      {"a picture", "bad=@Variant(\\0\\0\\0\\x46\\0\\0\\0\\0)"},
      {"a named type", "bad=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QRect\\0)"},
      {"a truncated number", "bad=@Variant(\\0\\0\\0\\x4\\0\\0)"},
      {"@ as a hex escape", "bad=\\x40Variant(" + list + ")"},
      {"@ as a long hex escape that wraps", "bad=\\x10040Variant(" + list + ")"},
      {"@ as an octal escape", "bad=\\100Variant(" + list + ")"},
      {"in quotes after blanks", "bad =  \"@Variant(" + list + ")\""},
      {"second item of a list", "bad=plain, @Variant(" + list + "), more"},
      {"after a joined line", "bad=@Var\\\niant(" + list + ")"},
      {"closing parenthesis escaped", "bad=@Variant(" + list + "\\x29"},
      {"after a comment line", "; note\nbad=@Variant(" + list + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs with LF and CRLF line ends and with and without a UTF-8 byte order mark,
    // which gives four files per case.
    for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")}) {
      for (const QByteArray& bom : {QByteArray(), QByteArray("\xef\xbb\xbf")}) {
        QByteArray line = c.line;
        line.replace("\n", eol);
        // The bad line appears once in [General] and once in [g], between a quoted value
        // containing a comma and a harmless stream. This checks that removal deletes only the bad
        // line and leaves its neighbours, group headers and the BOM intact.
        const QByteArray text = bom + "[General]" + eol + "a=1" + eol + line + eol + "b=\"x, y\"" + eol + "[g]" + eol +
                                line + eol + "c=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x3)" + eol;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        WriteBytes(path, text);
        const SettingsGuardResult result = GuardSettingsFile(path);
        // A key is listed once for each line removed, so a repeated name shows up twice.
        EXPECT_EQ(result.droppedKeys, (QStringList{QStringLiteral("bad"), QStringLiteral("bad")}));
        EXPECT_TRUE(ReadBytes(path).startsWith(bom + "[General]"));
        QSettings read(path, QSettings::IniFormat);
        EXPECT_EQ(read.allKeys(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("g/c")}));
        EXPECT_EQ(read.value(QStringLiteral("b")), QStringLiteral("x, y"));
        EXPECT_EQ(read.value(QStringLiteral("g/c")), 3);
        // Applying the text pass again to the guarded output must change nothing.
        EXPECT_EQ(SafeSettingsText(ReadBytes(path)), ReadBytes(path));
      }
    }
  }
}

// Each stream ends with the closing parenthesis that follows it in the file. The rejected cases
// are an odd byte count for a string, a list claiming more items than its bytes can hold, and
// empty input.
TEST(SettingsFileGuard, StreamsWithinTheirBytesAreKept) {
  struct Case {
    const char* what;
    QByteArray stream;
    bool safe;
  };
  const Case cases[] = {
      {"empty list", Bytes("\0\0\0\x09\0\0\0\0)"), true},
      {"two null strings", Bytes("\0\0\0\x0b\0\0\0\x02\xff\xff\xff\xff\xff\xff\xff\xff)"), true},
      {"invalid value", Bytes("\0\0\0\0\0\0\0\0)"), true},
      {"bool, char, double",
       Bytes("\0\0\0\x09\0\0\0\x03\0\0\0\x01\x01\0\0\0\x07\0A\0\0\0\x06") + QByteArray(8, '\x40') + ")", true},
      {"odd string length",
       Bytes("\0\0\0\x0a\0\0\0\x03"
             "abc)"),
       false},
      {"list of 3 in 8 bytes", Bytes("\0\0\0\x09\0\0\0\x03\0\0\0\x01\x01\0\0\0\x01\x01)"), false},
      {"nothing", QByteArray(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeSettingsVariant(c.stream), c.safe) << c.what;
}

TEST(SettingsFileGuard, TheApplicationFilesAreCleanedAndTheRemovalLogged) {
  QTemporaryDir home;
  const QString organization = QCoreApplication::organizationName(), application = QCoreApplication::applicationName();
  QCoreApplication::setOrganizationName(QStringLiteral("GuardMaker"));
  QCoreApplication::setApplicationName(QStringLiteral("GuardApp"));
  // Redirecting the user-scope path puts all three files inside the temporary directory, which the
  // asserts below check before anything is written.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
  const QString own = QSettings().fileName();
  const QString shared = QSettings(QStringLiteral("GuardMaker")).fileName();
  const QString suite = TindleWickSuiteFileName();
  ASSERT_TRUE(own.startsWith(home.path()) && shared.startsWith(home.path()) && suite.startsWith(home.path()));
  // The three file names must differ, so that each logged key proves a separate file was guarded.
  ASSERT_EQ(QSet<QString>({own, shared, suite}).size(), 3);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(own).path()) && QDir().mkpath(QFileInfo(suite).path()));
  WriteBytes(own, "[General]\nkeep=1\nbroken=@Variant(" + HugeCount(11) + ")\n");
  WriteBytes(shared, "[General]\nalso=@Variant(" + HugeCount(9) + ")\nkept=2\n");
  WriteBytes(suite, "[General]\nhelpfont=@Variant(" + HugeCount(8) + ")\n");
  {
    LogCapture log;
    GuardApplicationSettings();
    EXPECT_TRUE(log.text().contains(QStringLiteral("\"broken\""))) << qPrintable(log.text());
    EXPECT_TRUE(log.text().contains(QStringLiteral("\"also\""))) << qPrintable(log.text());
    EXPECT_TRUE(log.text().contains(QStringLiteral("\"helpfont\""))) << qPrintable(log.text());
  }
  EXPECT_EQ(ReadBytes(own), "[General]\nkeep=1\n");
  EXPECT_EQ(ReadBytes(shared), "[General]\nkept=2\n");
  EXPECT_EQ(ReadBytes(suite), "[General]\n");
  // A default QSettings also falls back to the organisation-wide file, so the keys surviving in
  // both files are read together as keep and kept.
  QStringList keys = QSettings().allKeys();
  keys.sort();
  EXPECT_EQ(keys, (QStringList{QStringLiteral("keep"), QStringLiteral("kept")}));
  // The application identity is restored so that later tests see their own settings files.
  QCoreApplication::setOrganizationName(organization);
  QCoreApplication::setApplicationName(application);
}

}  // namespace
