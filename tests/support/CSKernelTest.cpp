/*
 * Checks the kernel object that, when constructed from a CSKernelOptions, sets process-wide
 * globals (calendar, colour space, system and app version strings, boot volume name, advanced-user
 * flag, dark-mode flag and panel colours), keeps the app delegate, and reacts to palette changes
 * and What's This mode events. The fixture points the three XDG folders at a temporary folder and
 * counts the dark-mode notifications posted through the default NotificationCenter. Each test then
 * builds a kernel and reads the globals. Palette changes and context-help events reach the kernel
 * through the event loop, so tests call processEvents before checking what those events caused.
 */
#include "platform/NotificationCenter.h"
#include "support/CSAppDelegate.h"
#include "support/CSKernel.h"
#include "support/Kolor.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Every kernel test runs with the XDG folders in a scratch folder, so that
// nothing of the real home is read or written.
class CSKernelTest : public ::testing::Test {
 protected:
  // Each variable's old value is kept in m_saved before it is replaced, and the palette and
  // observer token are saved too, so TearDown can put everything back.
  void SetUp() override {
    ASSERT_TRUE(m_scratch.isValid());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      m_saved.emplace_back(name, qgetenv(name));
      // The subfolder carries the variable's own name, so XDG_DATA_HOME becomes
      // <scratch>/XDG_DATA_HOME; the creation test writes its marker under that relative path to
      // land inside the data home.
      const QString folder = m_scratch.filePath(QString::fromLatin1(name));
      QDir().mkpath(folder);
      qputenv(name, QFile::encodeName(folder));
    }
    m_savedPalette = QGuiApplication::palette();
    // The block captures this, so the observer must be removed before the fixture goes away; it
    // adds one to m_posts for each dark-mode notification it receives.
    m_token = NotificationCenter::defaultCenter().addObserver(this, g_darkModeChangedNotification, nullptr,
                                                              [this](const CSNotification&) { ++m_posts; });
  }
  void TearDown() override {
    // The observer is removed first because its block points into this fixture; the palette and
    // environment are then restored for the next test.
    NotificationCenter::defaultCenter().removeObserver(m_token);
    QGuiApplication::setPalette(m_savedPalette);
    for (const auto& [name, value] : m_saved) {
      // A null saved value is treated as a variable that was not set before the test, so it is
      // removed rather than set to an empty string.
      if (value.isNull()) {
        qunsetenv(name);
      } else {
        qputenv(name, value);
      }
    }
  }

  // Writes contents to a path relative to the scratch folder, creating missing parent folders, and
  // returns the full path even if opening failed, which EXPECT_TRUE reports. The QFile closes and
  // flushes when it leaves scope, before the caller reads the file.
  QString writeFile(const QString& name, const QByteArray& contents) {
    const QString path = m_scratch.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
  }
  QString dataHome() const { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")); }

  // Starts from the current application palette and changes only the Window colour, the one role
  // these tests vary between light and dark cases.
  static QPalette paletteWithWindow(const QColor& window) {
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
  }

  QTemporaryDir m_scratch;
  // Each entry pairs a variable name with its value before SetUp; the names point at string
  // literals, so they outlive the fixture.
  std::vector<std::pair<const char*, QByteArray>> m_saved;
  QPalette m_savedPalette;
  NotificationCenter::Token m_token = 0;
  // Counts dark-mode notifications received since the last reset; tests compare it with the number
  // of appearance changes they caused.
  int m_posts = 0;
};

// Each row's text goes into the same os-release file and is parsed. PRETTY_NAME is read whether it
// is double-quoted, single-quoted or bare. Comment lines and surrounding blanks are passed over,
// and backslash escapes inside double quotes are undone. An unterminated quote keeps the rest of
// the line. A missing or empty PRETTY_NAME, or an empty file, gives Unknown.
TEST_F(CSKernelTest, SystemVersionStringFromOsRelease) {
  struct Row {
    const char* contents;
    const char* expected;
  } rows[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME=Arch\n", "Arch"},
      {"# comment\n  PRETTY_NAME='Fedora Linux 39'  \n", "Fedora Linux 39"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n", "Say \"hi\" $HOME"},
      {"PRETTY_NAME=\"Unterminated\n", "Unterminated"},
      {"NAME=Debian\nVERSION_ID=12\n", "Unknown"},  // no PRETTY_NAME
      {"PRETTY_NAME=\"\"\n", "Unknown"},
      {"", "Unknown"},
  };
  for (const Row& row : rows) {
    // One file name can be reused because QFile's WriteOnly mode truncates, so no earlier row's
    // text remains.
    const QString path = writeFile(QStringLiteral("os-release"), row.contents);
    EXPECT_EQ(CSKernel::SystemVersionStringFromFile(path), QString::fromUtf8(row.expected)) << row.contents;
  }
  EXPECT_EQ(CSKernel::SystemVersionStringFromFile(m_scratch.filePath(QStringLiteral("missing"))),
            QStringLiteral("Unknown"));
  // A huge file is not an os-release file.
  QByteArray huge = "PRETTY_NAME=Big\n";
  // The filler adds 100 KiB after a valid first line, yet the result is Unknown, so the file's
  // size alone gets it rejected.
  huge += QByteArray(100 * 1024, '#');
  EXPECT_EQ(CSKernel::SystemVersionStringFromFile(writeFile(QStringLiteral("huge"), huge)), QStringLiteral("Unknown"));
}

TEST_F(CSKernelTest, CreationFillsGlobalsAndReadsMarkerOnce) {
  // A light window colour is set before creation, so the appearance the constructor reads is not
  // dark.
  QGuiApplication::setPalette(paletteWithWindow(QColor(240, 240, 240)));
  // Creates the empty marker inside the folder that SetUp made the data home; only the file's
  // presence matters.
  const QString marker = writeFile(QStringLiteral("XDG_DATA_HOME/TindleWick/TindleWick Advanced User"), "");
  // Overrides only the distance unit, so the check below shows that the kernel hands back this
  // very delegate.
  struct TestDelegate : CSAppDelegate {
    int currentDistanceUnit() const override { return 3; }
  } delegate;
  QCoreApplication::setApplicationVersion(QStringLiteral("2.5.1"));

  CSKernelOptions options;
  options.osReleasePath = writeFile(QStringLiteral("os-release"), "PRETTY_NAME=\"Test OS 7\"\nVERSION_ID=7.1\n");
  options.appDelegate = &delegate;
  // Both globals are first set to values the constructor must replace, so the checks below prove
  // the constructor wrote them rather than finding defaults.
  g_calendar = QCalendar(QCalendar::System::Julian);
  g_genericColorSpace = QColorSpace();
  {
    m_posts = 0;
    CSKernel kernel(options);
    EXPECT_TRUE(g_calendar.isGregorian());
    EXPECT_EQ(g_genericColorSpace, QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(g_systemVersionString, QStringLiteral("Test OS 7"));
    // The number never follows the distribution's version text.
    EXPECT_EQ(g_systemVersion, kLinuxSystemVersion);
    EXPECT_EQ(g_appVersionString, QStringLiteral("2.5.1"));
    EXPECT_EQ(g_appName, QCoreApplication::applicationName());
    EXPECT_FALSE(g_bootVolumeName.isEmpty());
    EXPECT_TRUE(g_advancedUser);
    EXPECT_EQ(kernel.appDelegate()->currentDistanceUnit(), 3);
    // The appearance is read, and announced, once at creation.
    EXPECT_EQ(m_posts, 1);
    EXPECT_FALSE(g_darkMode);
    // These are the two light-mode backgrounds; the dark palette test expects different values.
    EXPECT_EQ(KolorFromColor(g_formatPanelBackground), 0x64E6E6E6u);
    EXPECT_EQ(KolorFromColor(g_outlineViewBackground), 0x64F8ECE5u);

    // Read once: removing the marker later changes nothing.
    ASSERT_TRUE(QFile::remove(marker));
    // A second light palette after the marker is gone leaves the flag unchanged too.
    QGuiApplication::setPalette(paletteWithWindow(QColor(250, 250, 250)));
    EXPECT_TRUE(g_advancedUser);
  }

  // Without the marker and without os-release: NO, "Unknown", and the
  // version number still above every threshold.
  options.osReleasePath = m_scratch.filePath(QStringLiteral("no-such-file"));
  options.appDelegate = nullptr;
  // Built after the first kernel's block has closed, so that kernel no longer exists. With the
  // marker removed, a missing os-release and a null delegate, this kernel shows the fallbacks
  // checked below.
  CSKernel bare(options);
  EXPECT_FALSE(g_advancedUser);
  EXPECT_EQ(g_systemVersionString, QStringLiteral("Unknown"));
  EXPECT_EQ(g_systemVersion, kLinuxSystemVersion);
  EXPECT_GT(g_systemVersion, kSystemVersion10_14);
  EXPECT_EQ(bare.appDelegate(), nullptr);
}

// The What's This mode event arrives once per object it is sent to, yet the delegate must see one
// end-then-help pair for each burst of announcements.
TEST_F(CSKernelTest, ContextHelpEndsAtOnceAndShowsTheHelp) {
  struct HelpDelegate : CSAppDelegate {
    QStringList calls;
    void endContextHelpMode() override { calls << QStringLiteral("end"); }
    void showNonContextualHelp() override { calls << QStringLiteral("help"); }
  } delegate;
  CSKernelOptions options;
  options.osReleasePath = m_scratch.filePath(QStringLiteral("none"));
  options.appDelegate = &delegate;
  CSKernel kernel(options);

  // The mode is announced to every window: one announcement ends it.
  QObject first, second;
  QEvent entered(QEvent::EnterWhatsThisMode);
  QCoreApplication::sendEvent(&first, &entered);
  QCoreApplication::sendEvent(&second, &entered);
  EXPECT_TRUE(delegate.calls.isEmpty());  // not while the mode is being set up
  // The delegate runs only once queued events are processed, and the two announcements above
  // produce a single pair.
  QCoreApplication::processEvents();
  EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("end"), QStringLiteral("help")}));

  // Leaving the mode is not entering it; entering again ends it again.
  QEvent left(QEvent::LeaveWhatsThisMode);
  QCoreApplication::sendEvent(&first, &left);
  QCoreApplication::processEvents();
  // Still two calls: the leave event added nothing.
  EXPECT_EQ(delegate.calls.size(), 2);
  QCoreApplication::sendEvent(&first, &entered);
  QCoreApplication::processEvents();
  // A new enter after the queue was emptied gives a second pair, four calls in all.
  EXPECT_EQ(delegate.calls.size(), 4);

  // Without a delegate there is nobody to ask.
  options.appDelegate = nullptr;
  CSKernel bare(options);
  bare.bypassContextHelp();
}

TEST_F(CSKernelTest, DarkPalettePostsOnceAndDarkensPanels) {
  QGuiApplication::setPalette(paletteWithWindow(QColor(236, 236, 236)));
  // Options are given in order: the missing os-release path, an empty second string and no
  // delegate.
  CSKernel kernel(CSKernelOptions{m_scratch.filePath(QStringLiteral("none")), QString(), nullptr});
  ASSERT_EQ(m_posts, 1);
  ASSERT_FALSE(g_darkMode);

  QGuiApplication::setPalette(paletteWithWindow(QColor(30, 30, 30)));
  // The palette change takes effect only when the event loop runs, so the post count moves from 1
  // to 2 here.
  QCoreApplication::processEvents();
  EXPECT_EQ(m_posts, 2);
  EXPECT_TRUE(g_darkMode);
  // In dark mode both backgrounds share one value, unlike the two light ones.
  EXPECT_EQ(KolorFromColor(g_formatPanelBackground), 0x64262626u);
  EXPECT_EQ(KolorFromColor(g_outlineViewBackground), 0x64262626u);

  // Another dark palette does not turn the appearance over: no post.
  QGuiApplication::setPalette(paletteWithWindow(QColor(50, 40, 40)));
  QCoreApplication::processEvents();
  EXPECT_EQ(m_posts, 2);

  // Going back to light turns the appearance over again: a third post, and the outline background
  // returns to its light value.
  QGuiApplication::setPalette(paletteWithWindow(QColor(236, 236, 236)));
  QCoreApplication::processEvents();
  EXPECT_EQ(m_posts, 3);
  EXPECT_FALSE(g_darkMode);
  EXPECT_EQ(KolorFromColor(g_outlineViewBackground), 0x64F8ECE5u);
}

// Once sharedInstance has returned a kernel, later calls return the same pointer and
// createSharedInstance refuses with nullptr.
TEST_F(CSKernelTest, SharedInstanceIsMadeOnce) {
  CSKernel* shared = CSKernel::sharedInstance();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(CSKernel::sharedInstance(), shared);
  EXPECT_EQ(CSKernel::createSharedInstance(CSKernelOptions()), nullptr);
}

TEST_F(CSKernelTest, ToolTemplateNames) {
  const QStringList& names = CSKernel::toolTemplateNames();
  // The order is fixed: 19 names, with TextAlignCenter first, MoveBottom at index 11 and UndoTool
  // last.
  ASSERT_EQ(names.size(), 19);
  EXPECT_EQ(names.front(), QStringLiteral("TextAlignCenter"));
  EXPECT_EQ(names[11], QStringLiteral("MoveBottom"));
  EXPECT_EQ(names.back(), QStringLiteral("UndoTool"));
}

TEST_F(CSKernelTest, DefaultYesBoolForKey) {
  const QString path = m_scratch.filePath(QStringLiteral("settings.ini"));
  {
    QSettings settings(path, QSettings::IniFormat);
    // A key that was never set counts as yes.
    EXPECT_TRUE(DefaultYesBoolForKey(settings, QStringLiteral("twdraw.autosave")));
    settings.setValue(QStringLiteral("twdraw.autosave"), false);
    settings.setValue(QStringLiteral("twdraw.exportPdf"), true);
  }
  // Read back from the file, where booleans are stored as text.
  const QSettings reread(path, QSettings::IniFormat);
  EXPECT_FALSE(DefaultYesBoolForKey(reread, QStringLiteral("twdraw.autosave")));
  EXPECT_TRUE(DefaultYesBoolForKey(reread, QStringLiteral("twdraw.exportPdf")));
  EXPECT_TRUE(DefaultYesBoolForKey(reread, QStringLiteral("twdraw.never")));
}

}  // namespace
