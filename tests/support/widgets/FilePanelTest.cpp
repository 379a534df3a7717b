// The file panel: document packages are chosen as files (by double-click,
// Return or the button), saving onto one asks first, the starting folder,
// and a width that shows every column of the detail list.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "support/widgets/CSAlert.h"
#include "support/widgets/CSFilePanel.h"
#include "testkit/QStringPrinter.h"
#include "testkit/ScopedEnvironment.h"

namespace {

// Runs the event loop in slices of at most 20 ms until `done` holds or 20 seconds pass, then asks
// `done` once more, so a caller that ran out of time still gets an honest false.
bool SpinUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Public throughout: rows of the tables act on the fixture.
class FilePanelTest : public ::testing::Test {
 public:
  // Each test gets a fresh temporary home with a work folder holding two packages, a plain folder,
  // a folder with an unregistered extension, and a file inside a package; `m_home` must be valid
  // before any path is built from it.
  void SetUp() override {
    ASSERT_TRUE(m_home.isValid());
    // HOME and XDG_CONFIG_HOME point into the temporary folder for as long as `m_env` lives, so
    // paths the panel derives from them land there and not in the user's own folders.
    m_env.set("HOME", m_home.path());
    m_env.set("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")));
    folder = m_home.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Plan.TWdraw")));
    // Its extension differs in case from the registered "TWdraw_autosave", so the rows can check
    // that matching ignores case.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Copy.twdraw_AUTOSAVE")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Plain")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Other.bundle")));
    // The file inside the package lets a row check that what lies within a package is not itself a
    // package.
    QFile file(folder + QStringLiteral("/Plan.TWdraw/drawing.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<drawing/>");
    file.close();
    // The extension list and the last folder are static, shared by every panel, so both are set
    // here and put back in TearDown.
    CSFilePanel::setPackageExtensions({QStringLiteral("TWdraw"), QStringLiteral("TWdraw_autosave")});
    m_savedLastFolder = CSFilePanel::lastFolder();
    // Cleared so that no test begins with a folder some earlier test chose.
    CSFilePanel::setLastFolder(QString());
  }
  void TearDown() override {
    // The hooks installed by tests capture their locals by reference, so one left in place could
    // reach a finished test's stack.
    CSAlert::setStartHook(nullptr);
    CSFilePanel::setPackageExtensions({});
    CSFilePanel::setLastFolder(m_savedLastFolder);
  }

  // The panel shown in `folder`, its detail list filled.
  void show(CSFilePanel& panel) {
    // The directory is set before `open()`, so the list fills with `folder` and not the starting
    // folder.
    panel.setDirectory(folder);
    panel.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The detail list is found by its object name; every later step that reads `tree` relies on
    // this having succeeded.
    tree = panel.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->isVisible());
  }
  // The row of a name in the shown folder, once the list holds it.
  QModelIndex row(const QString& name) {
    // Gives an invalid index when the view's model is not a QFileSystemModel.
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    if (!model) return {};
    const QString path = folder + QLatin1Char('/') + name;
    // The model reads the folder asynchronously, so this waits until the row exists and is laid
    // out; a click at the centre of an empty rectangle would miss it. On timeout whatever index is
    // there by then is returned.
    SpinUntil([&] { return model->index(path).isValid() && !tree->visualRect(model->index(path)).isEmpty(); });
    return model->index(path);
  }
  void doubleClick(const QString& name) {
    const QModelIndex index = row(name);
    ASSERT_TRUE(index.isValid()) << name.toStdString();
    // Through the window, as the pointer's clicks arrive.
    QWidget* top = tree->window();
    // The row's centre is mapped from viewport to top-level window coordinates, since the
    // double-click is sent to the window handle and must arrive where the pointer's would.
    const QPoint at = tree->viewport()->mapTo(top, tree->visualRect(index).center());
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, at);
    // Delivers the events the double-click set off before the caller checks the panel.
    QCoreApplication::processEvents();
  }

  QString folder;
  QTreeView* tree = nullptr;

 private:
  QTemporaryDir m_home;
  ScopedEnvironment m_env;
  QString m_savedLastFolder;
};

// A path counts as a package only if it exists as a folder and its extension is registered, in any
// case; a file within a package and a missing path with a package extension are not.
TEST_F(FilePanelTest, PackagesAreFoldersOfTheRegisteredExtensionsInAnyCase) {
  const struct {
    const char* name;
    bool package;
  } rows[] = {{"Plan.TWdraw", true},   {"Copy.twdraw_AUTOSAVE", true},     {"Plain", false},
              {"Other.bundle", false}, {"Plan.TWdraw/drawing.xml", false}, {"Missing.TWdraw", false}};
  // The panel lists a package as a document, a plain folder as a folder.
  CSFilePanel panel;
  const QAbstractFileIconProvider* icons = panel.iconProvider();
  ASSERT_NE(icons, nullptr);
  for (const auto& r : rows) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(r.name);
    EXPECT_EQ(CSFilePanel::isPackage(path), r.package) << r.name;
    // The icon provider names a package's kind "Document", so the list shows it like a file.
    EXPECT_EQ(icons->type(QFileInfo(path)) == QStringLiteral("Document"), r.package) << r.name;
  }
}

// Each row gets a fresh panel; the chosen rows expect the panel accepted and hidden, the package
// as the only path, and the directory still `folder`, not the inside of the package.
TEST_F(FilePanelTest, OpeningChoosesAPackageAsAFileAndStepsIntoAPlainFolder) {
  const QString package = folder + QStringLiteral("/Plan.TWdraw");
  struct Row {
    const char* name;
    std::function<void(FilePanelTest&, CSFilePanel&)> act;
    bool chosen;
  } rows[] = {
      {"double-click on a package",
       [](FilePanelTest& t, CSFilePanel&) { t.doubleClick(QStringLiteral("Plan.TWdraw")); }, true},
      {"Return on a package",
       [](FilePanelTest& t, CSFilePanel&) {
         // Focus goes to the list first so that Return reaches it rather than another widget.
         t.tree->setFocus();
         t.tree->setCurrentIndex(t.row(QStringLiteral("Plan.TWdraw")));
         QTest::keyClick(t.tree, Qt::Key_Return);
       },
       true},
      {"the Open button on a selected package",
       [](FilePanelTest& t, CSFilePanel& panel) {
         t.tree->setCurrentIndex(t.row(QStringLiteral("Plan.TWdraw")));
         panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
       },
       true},
      {"double-click on a plain folder", [](FilePanelTest& t, CSFilePanel&) { t.doubleClick(QStringLiteral("Plain")); },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CSFilePanel panel;
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    show(panel);
    r.act(*this, panel);
    if (r.chosen) {
      EXPECT_EQ(panel.result(), QDialog::Accepted);
      EXPECT_FALSE(panel.isVisible());
      EXPECT_EQ(panel.chosenPaths(), QStringList{package});
      EXPECT_EQ(panel.directory().absolutePath(), folder);
      // The next panel starts where this one chose.
      EXPECT_EQ(CSFilePanel::lastFolder(), folder);
    } else {
      EXPECT_TRUE(panel.isVisible());
      // Comparing std::string values prints readable paths if the check fails.
      EXPECT_EQ(panel.directory().absolutePath().toStdString(), (folder + QStringLiteral("/Plain")).toStdString());
    }
  }
}

TEST_F(FilePanelTest, SavingOntoAPackageAsksToReplaceItAsForAFile) {
  const QString package = folder + QStringLiteral("/Plan.TWdraw");
  QPointer<QMessageBox> asked;
  // The hook takes the alert without showing it, so `save->click()` returns at once; the QPointer
  // turns null if the alert is deleted.
  CSAlert::setStartHook([&asked](QMessageBox* alert, QWidget*) { asked = alert; });
  CSFilePanel panel;
  panel.setAcceptMode(QFileDialog::AcceptSave);
  show(panel);
  QPushButton* save = panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
  ASSERT_NE(save, nullptr);

  // Chosen from the list, the package keeps the button a Save button.
  tree->setCurrentIndex(row(QStringLiteral("Plan.TWdraw")));
  QCoreApplication::processEvents();
  // Compared with QFileDialog's own translated text, so the check holds in any language.
  EXPECT_EQ(save->text(), QFileDialog::tr("&Save"));
  EXPECT_TRUE(save->isEnabled());

  // Saving asks in the program's own words; Cancel, the default, keeps the
  // panel up in the same folder.
  save->click();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->text(), QStringLiteral("\"Plan.TWdraw\" already exists. Do you want to replace it?"));
  EXPECT_EQ(asked->informativeText(), QStringLiteral("Replacing it will overwrite its current contents."));
  EXPECT_EQ(CSAlert::buttonOfAlert(asked, 0)->text(), QStringLiteral("Replace"));
  EXPECT_EQ(CSAlert::buttonOfAlert(asked, 1)->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(CSAlert::buttonOfAlert(asked, 1), asked->escapeButton());
  EXPECT_EQ(CSAlert::buttonOfAlert(asked, 1), asked->defaultButton());
  // Answers by the index of the caller's button order: 1 is Cancel.
  CSAlert::finishAlert(asked, 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.directory().absolutePath(), folder);

  // A double-click asks too; Yes chooses the package.
  doubleClick(QStringLiteral("Plan.TWdraw"));
  // The hook replaced `asked` with the alert from the double-click.
  ASSERT_TRUE(asked);
  CSAlert::finishAlert(asked, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(panel.result(), QDialog::Accepted);
  EXPECT_EQ(panel.chosenPaths(), QStringList{package});
  EXPECT_EQ(panel.directory().absolutePath(), folder);
}

TEST_F(FilePanelTest, SavingOntoAFileAsksTheSameQuestion) {
  const QString existing = folder + QStringLiteral("/Notes.png");
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  QPointer<QMessageBox> asked;
  CSAlert::setStartHook([&asked](QMessageBox* alert, QWidget*) { asked = alert; });
  // Cancel is tried before Replace, each on a fresh panel; `asked` is reset so a pointer from the
  // earlier pass is never checked.
  for (const int answer : {1, 0}) {
    SCOPED_TRACE(answer == 0 ? "Replace" : "Cancel");
    asked = nullptr;
    CSFilePanel panel;
    panel.setAcceptMode(QFileDialog::AcceptSave);
    show(panel);
    // Typed into the name field, as a user would.
    auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Notes.png"));
    // The dialog's own question, should it come, runs modally: it is noted
    // and dismissed so that the test goes on.
    bool dialogAsked = false;
    // Runs on the first pass of an event loop after `accept()` starts; if the dialog opens a modal
    // question of its own, the timer fires inside that loop, marks it and rejects it.
    QTimer::singleShot(0, &panel, [&dialogAsked, &asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box && box != asked) {
        dialogAsked = true;
        box->reject();
      }
    });
    panel.accept();
    EXPECT_FALSE(dialogAsked);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->text(), QStringLiteral("\"Notes.png\" already exists. Do you want to replace it?"));
    EXPECT_EQ(asked->informativeText(), QStringLiteral("Replacing it will overwrite its current contents."));
    EXPECT_EQ(CSAlert::buttonOfAlert(asked, 1), asked->defaultButton());
    CSAlert::finishAlert(asked, answer);
    QCoreApplication::processEvents();
    if (answer == 0) {
      EXPECT_EQ(panel.result(), QDialog::Accepted);
      EXPECT_EQ(panel.chosenPaths(), QStringList{existing});
    } else {
      EXPECT_TRUE(panel.isVisible());
    }
  }
}

// Rows cover no last folder, a last folder, a document's folder winning over the last one, and a
// last folder that no longer exists falling back to Documents. The document row names a package,
// and its expected folder is the package's parent.
TEST_F(FilePanelTest, ItStartsInTheDocumentsFolderElseTheLastOneElseDocuments) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The Documents folder is made so that the fallback rows have a folder that exists.
  ASSERT_TRUE(QDir().mkpath(documents));
  const QString other = folder + QStringLiteral("/Plain");
  struct {
    const char* name;
    QString last;
    QString document;
    QString expect;
  } rows[] = {
      {"nothing known: Documents", QString(), QString(), documents},
      {"a last folder", other, QString(), other},
      {"the document's folder first", other, folder + QStringLiteral("/Plan.TWdraw"), folder},
      {"a last folder that went away", folder + QStringLiteral("/Gone"), QString(), documents},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CSFilePanel::setLastFolder(r.last);
    EXPECT_EQ(CSFilePanel::startingFolder(r.document), r.expect);
    // A new panel starts there when no document is named.
    if (r.document.isEmpty()) {
      CSFilePanel panel;
      EXPECT_EQ(panel.directory().absolutePath(), r.expect);
    }
  }
}

TEST_F(FilePanelTest, ShownItIsWideEnoughForEveryColumn) {
  CSFilePanel panel;
  // Narrower than the columns need; the check below expects the panel to have grown past 420 when
  // shown.
  panel.resize(420, 360);
  show(panel);
  QCoreApplication::processEvents();
  const QHeaderView* header = tree->header();
  // The last visible column is found by stepping back over hidden sections.
  int last = header->count() - 1;
  while (last > 0 && header->isSectionHidden(last)) --last;
  ASSERT_GE(last, 3);  // name, size, kind, date
  const int lastRight = header->sectionViewportPosition(last) + header->sectionSize(last);
  // The last column ends inside the viewport, so no column needs a horizontal scroll to be seen.
  EXPECT_LE(lastRight, tree->viewport()->width());
  // Each column is as wide as its title at least.
  for (int section = 1; section <= last; ++section) {
    if (!header->isSectionHidden(section)) EXPECT_GE(header->sectionSize(section), header->sectionSizeHint(section));
  }
  EXPECT_GT(panel.width(), 420);
  // The date column holds a date as the list writes it.
  const QString date = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  // The current date in the system's short format stands for any date the list may write, measured
  // in the list's own font.
  EXPECT_GT(header->sectionSize(3), tree->fontMetrics().horizontalAdvance(date));
}

}  // namespace
