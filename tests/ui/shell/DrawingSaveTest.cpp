// Saving a drawing without losing it: the format the save panel proposes
// (the drawing's own, never one chosen for a copy elsewhere), and the
// question before a save into a format that would drop part of the drawing,
// from the Save command, the save panel and the close and quit alerts.

#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>

#include "RecordingPaintTab.h"
#include "ShellTestSupport.h"
#include "model/DRElementBitmap.h"
#include "model/DRElementEllipse.h"
#include "model/DRElementGroup.h"
#include "model/DRElementLine.h"
#include "model/DRKeyTable.h"
#include "model/DRPainting.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "support/CSAlertPresenter.h"
#include "ui/FakeClipboardServices.h"
#include "ui/FakeEditorPrefs.h"
#include "ui/ScriptedAlerts.h"
#include "ui/ScriptedDialogs.h"
#include "ui/editor/EditorSetup.h"
#include "ui/shell/DRWindowController.h"

namespace {

// Save formats in panel order: 0 TWdraw, 1 jpg, 2 heic, 3 pdf, 4 png, 5 svg, so kSvgIndex 5 is the
// SVG entry and index 0 is the drawing's own format.
const QStringList kSaveTypes{"TWdraw", "jpg", "heic", "pdf", "png", "svg", "tiff", "jpeg", "tif"};
const unsigned kSvgIndex = 5;
// Button titles the loss alerts offer; tests both compare recorded buttons with them and answer
// alerts by them.
const QString kSaveAsTWdraw = QStringLiteral("Save as TWdraw…");
const QString kSaveAnyway = QStringLiteral("Save Anyway");
const QString kSaveCopy = QStringLiteral("Save Copy");
// Bytes written into each drawing's file beforehand; finding them unchanged proves no save
// happened.
const QByteArray kOldFile = "the file as it was";

// What a format can lose depends on pictures versus shapes, so these contents cover each mix;
// kGroupedPicture puts a picture inside a group, where only a look into groups finds it.
enum class Content { kNothing, kPicture, kPictureAndEllipse, kEllipse, kGroupedPicture };

// A bitmap element with a 20 by 20 image in a frame of the same size at the origin.
std::unique_ptr<DRElementBitmap> Picture() {
  QImage pixels(20, 20, QImage::Format_ARGB32);
  pixels.fill(Qt::darkCyan);
  auto bitmap = std::make_unique<DRElementBitmap>(
      std::make_shared<DRPainting>(CSImage::initWithCGImage(pixels, QSizeF(20, 20))));
  bitmap->setFrame(PtRect(0, 0, 20, 20));
  return bitmap;
}

std::unique_ptr<DRElementEllipse> Ellipse() {
  auto ellipse = std::make_unique<DRElementEllipse>();
  ellipse->setFrame(PtRect(4, 4, 10, 8));
  return ellipse;
}

// Appends to the drawing's element list; kNothing leaves it empty.
void Fill(DRDrawing* drawing, Content content) {
  DRElementList& elements = drawing->mutableElements();
  switch (content) {
    case Content::kNothing:
      break;
    case Content::kPicture:
      elements.push_back(Picture());
      break;
    case Content::kPictureAndEllipse:
      elements.push_back(Picture());
      elements.push_back(Ellipse());
      break;
    case Content::kEllipse:
      elements.push_back(Ellipse());
      break;
    // The braces scope members to this case; the group takes ownership of both elements.
    case Content::kGroupedPicture: {
      DRElementList members;
      members.push_back(Ellipse());
      members.push_back(Picture());
      elements.push_back(std::make_unique<DRElementGroup>(std::move(members)));
      break;
    }
  }
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name and format a save panel starts with.
struct Proposal {
  QString name;
  QString format;
};

// Records the proposed name, taken from the first preselected file, and the text of the combo box
// named formatButton (null if the panel has none), then cancels so nothing is saved.
ScriptedDialogs::Answer NoteAndCancel(Proposal* proposal) {
  return [proposal](QDialog* dialog) {
    auto* panel = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(panel, nullptr);
    proposal->name = LastPathComponent(panel->selectedFiles().value(0));
    auto* format = panel->findChild<QComboBox*>(QStringLiteral("formatButton"));
    proposal->format = format ? format->currentText() : QString();
    panel->reject();
  };
}

// A panel answer: the path chosen and confirmed.
ScriptedDialogs::Answer Choose(const QString& path) {
  // Selects the path and accepts the panel, as a user confirming that file would.
  return [path](QDialog* dialog) {
    qobject_cast<QFileDialog*>(dialog)->selectFile(path);
    dialog->accept();
  };
}

}  // namespace

// Each test gets drawing windows with a recording paint tab, the fixed save types and an SVG
// writer that writes a tiny fixed file; services.svgSaves is read to count SVG writes, and
// TearDown fails any test that leaves a recorded alert.
class DrawingSaveTest : public ShellTest {
 public:
  void SetUp() override {
    ShellTest::SetUp();
    SetupEditorResources();
    // The package's key table, as launch installs it.
    CreateXmlDecoder();
    CSRecordingAlertPresenter::shared().clear();
    // Every drawing window built while this is set gets a RecordingPaintTab; TearDown clears the
    // factory again.
    DRWindowController::setPaintTabFactory([](DRWindowController*) { return std::make_unique<RecordingPaintTab>(); });
    // The panels offer formats in kSaveTypes order, so indexes such as kSvgIndex line up with the
    // panel's list.
    CSDocumentWC::setSaveTypes(kSaveTypes);
    // SVG files are written as a stand-in: what goes in them is not tested here.
    services.svgSaver = [](const DRElementList&, const CSRect&, const QString& target, CSError*) {
      QFile file(target);
      // Succeeds only when the file opens and all 6 bytes of "<svg/>" are written.
      return file.open(QIODevice::WriteOnly) && file.write("<svg/>") == 6;
    };
  }
  void TearDown() override {
    ShellTest::TearDown();
    DRWindowController::setPaintTabFactory(nullptr);
    // No save failed.
    EXPECT_TRUE(CSRecordingAlertPresenter::shared().alerts().empty());
    CSRecordingAlertPresenter::shared().clear();
  }

  // A shown drawing window with the content, attached to a file of that
  // name holding kOldFile (untitled for an empty name), with unsaved edits.
  DRWindowController* drawingWindow(const QString& name, Content content) {
    // The file is written with kOldFile before the drawing is attached, and the drawing is marked
    // dirty so Save has something to write.
    auto drawing = std::make_unique<DRDrawing>();
    Fill(drawing.get(), content);
    if (!name.isEmpty()) {
      const QString path = home() + QStringLiteral("/files/") + name;
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kOldFile) == kOldFile.size());
      drawing->setFilePath(path);
    }
    // The test keeps only this raw pointer; windows are closed with CloseAllWindows between
    // rounds.
    auto* controller = new DRWindowController(std::move(drawing));
    controller->setTitle(name.isEmpty() ? QStringLiteral("Untitled") : name);
    controller->drawing()->setDirty(true);
    controller->window()->resize(500, 400);
    controller->window()->show();
    // Lets the shown window settle before the test issues commands.
    Spin();
    return controller;
  }

  FakeModelServices services;
  FakeEditorPrefs prefs;
  FakeClipboardServices clipboard;
  SettingsScope settings;
};

TEST_F(DrawingSaveTest, SaveProposesTheDrawingsOwnFormatAndACopyTheLastOneChosen) {
  enum class Command { kSave, kSaveAs, kSaveCopy, kQuit };
  struct {
    const char* name;
    const char* file;  // empty: untitled
    Command command;
    const char* expectName;
    const char* expectFormat;
  } cases[] = {
      {"untitled, Save", "", Command::kSave, "Untitled.TWdraw", "TWDRAW"},
      {"untitled, Save As", "", Command::kSaveAs, "Untitled.TWdraw", "TWDRAW"},
      {"untitled, Save in the alert while quitting", "", Command::kQuit, "Untitled.TWdraw", "TWDRAW"},
      {"opened from an EMF, which it does not write", "Chart.emf", Command::kSave, "Chart.TWdraw", "TWDRAW"},
      {"opened from an EMF, Save in the alert while quitting", "Chart.emf", Command::kQuit, "Chart.TWdraw",
       "TWDRAW"},
      {"opened from a PNG, Save As", "Photo.png", Command::kSaveAs, "Photo.png", "PNG"},
      {"a copy starts with the last format", "Plan.TWdraw", Command::kSaveCopy, "Plan.svg", "SVG"},
  };
  // Each round launches fresh without an untitled window and sets the last format to SVG, so a
  // proposed TWDRAW proves Save, Save As and the quit alert ignore the last format, while Save a
  // Copy starts from it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAlerts alerts;
    ScriptedDialogs dialogs;
    RecordingDelegate delegate;
    LaunchWithoutUntitled(delegate);
    // The last confirmed panel, in another window, was a copy as SVG.
    CSDocumentWC::setLastFormatIndex(kSvgIndex);
    DRWindowController* controller = drawingWindow(QString::fromLatin1(c.file), Content::kEllipse);
    Proposal proposal;
    dialogs.push(NoteAndCancel(&proposal));
    // While quitting, the dirty window is asked about first; answering Save there opens the same
    // panel Save would.
    switch (c.command) {
      case Command::kSave:
        controller->saveDocument(nullptr);
        break;
      case Command::kSaveAs:
        controller->saveDocumentAs(nullptr);
        break;
      case Command::kSaveCopy:
        controller->saveDocumentCopy(nullptr);
        break;
      case Command::kQuit:
        delegate.terminate();
        ASSERT_TRUE(alerts.answer(QStringLiteral("Save")));
        break;
    }
    Spin();
    ASSERT_EQ(dialogs.seen().size(), 1u);
    EXPECT_EQ(proposal.name, QString::fromLatin1(c.expectName));
    EXPECT_EQ(proposal.format, QString::fromLatin1(c.expectFormat));
    EXPECT_EQ(CSDocumentWC::lastFormatIndex(), kSvgIndex);  // cancelled: kept
    EXPECT_EQ(delegate.exitCount, 0);
    // Closes the round's window so the next launch and its alerts start clean.
    CloseAllWindows();
  }
}

// An untitled drawing saved through the panel as a package: the confirmed save sets the last
// format to index 0, so the following copy proposes Kept.TWdraw instead of SVG.
TEST_F(DrawingSaveTest, AConfirmedSaveSetsTheFormatTheNextCopyStartsWith) {
  ScriptedDialogs dialogs;
  CSDocumentWC::setLastFormatIndex(kSvgIndex);
  DRWindowController* controller = drawingWindow(QString(), Content::kPictureAndEllipse);
  const QString chosen = home() + QStringLiteral("/files/Kept.TWdraw");
  dialogs.push(Choose(chosen));
  controller->saveDocument(nullptr);
  Spin();
  EXPECT_EQ(controller->drawing()->filePath(), chosen);
  // A drawing package is saved as a folder, hence isDir.
  EXPECT_TRUE(QFileInfo(chosen).isDir());
  EXPECT_EQ(CSDocumentWC::lastFormatIndex(), 0u);

  Proposal proposal;
  dialogs.push(NoteAndCancel(&proposal));
  controller->saveDocumentCopy(nullptr);
  Spin();
  EXPECT_EQ(proposal.name, QStringLiteral("Kept.TWdraw"));
}

// Each case saves over an existing file of the named format; an alert is expected when that format
// would flatten shapes into pixels, reopen as one picture, or drop a picture even inside a group.
TEST_F(DrawingSaveTest, SaveAsksBeforeAFormatThatWouldDropPartOfTheDrawing) {
  struct {
    const char* name;
    const char* file;
    Content content;
    bool expectAlert;
  } cases[] = {
      {"a picture only painted goes back to its PNG", "Photo.png", Content::kPicture, false},
      {"an ellipse drawn on a PNG would be flattened", "Photo.png", Content::kPictureAndEllipse, true},
      {"shapes alone in a JPEG would be flattened", "Photo.jpeg", Content::kEllipse, true},
      {"a PDF reopens as one picture", "Page.pdf", Content::kEllipse, true},
      {"an SVG keeps shapes", "Art.svg", Content::kEllipse, false},
      {"an SVG drops a picture, even in a group", "Art.svg", Content::kGroupedPicture, true},
      {"a package keeps everything", "Plan.TWdraw", Content::kPictureAndEllipse, false},
      {"an empty drawing loses nothing", "Blank.png", Content::kNothing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAlerts alerts;
    DRWindowController* controller = drawingWindow(QString::fromLatin1(c.file), c.content);
    const QString path = controller->drawing()->filePath();
    // A .TWdraw save target is a folder package, so the plain file drawingWindow wrote is swapped
    // for an empty folder first.
    if (QString::fromLatin1(c.file).endsWith(QLatin1String(".TWdraw"))) {
      QFile::remove(path);
      QDir().mkpath(path);
    }
    controller->saveDocument(nullptr);
    Spin();
    ASSERT_EQ(alerts.asked().size(), c.expectAlert ? 1u : 0u);
    if (!c.expectAlert) {
      // Saved, except the empty drawing, which has no picture to write.
      EXPECT_EQ(controller->drawing()->isDirty(), c.content == Content::kNothing);
      // The empty drawing's failed save records an alert; clearing it keeps TearDown's no-alert
      // check from failing this case.
      if (c.content == Content::kNothing) CSRecordingAlertPresenter::shared().clear();
      CloseAllWindows();
      continue;
    }
    const ScriptedAlerts::Asked& asked = alerts.asked()[0];
    // Buttons in order: save in the drawing's own format, Save Anyway, then Cancel, shown on the
    // drawing's own window.
    EXPECT_EQ(asked.buttons, (QStringList{kSaveAsTWdraw, kSaveAnyway, g_cancel}));
    EXPECT_EQ(asked.host, controller->window());
    EXPECT_TRUE(asked.moreInfo.contains(QString::fromLatin1(c.file))) << asked.moreInfo.toStdString();
    // Return answers Cancel: nothing is written.
    QPointer<QMessageBox> alert = alerts.pending();
    ASSERT_TRUE(alert);
    // Index 2 is the third button, Cancel, so the Return press below lands on it.
    EXPECT_EQ(alert->defaultButton(), CSAlert::buttonOfAlert(alert, 2));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(alert, &press);
    Spin();
    EXPECT_EQ(Contents(path), kOldFile);
    EXPECT_TRUE(controller->drawing()->isDirty());
    CloseAllWindows();
  }
}

TEST_F(DrawingSaveTest, TheLossAlertSavesAnywayOrOffersTheDrawingsOwnFormat) {
  ScriptedAlerts alerts;
  ScriptedDialogs dialogs;
  DRWindowController* controller = drawingWindow(QStringLiteral("Photo.png"), Content::kPictureAndEllipse);
  const QString path = controller->drawing()->filePath();

  // Save as TWdraw opens the panel proposing the same base name with .TWdraw and the TWDRAW
  // format, and leaves the PNG as it was.
  Proposal proposal;
  dialogs.push(NoteAndCancel(&proposal));
  controller->saveDocument(nullptr);
  ASSERT_TRUE(alerts.answer(kSaveAsTWdraw));
  Spin();
  EXPECT_EQ(proposal.name, QStringLiteral("Photo.TWdraw"));
  EXPECT_EQ(proposal.format, QStringLiteral("TWDRAW"));
  EXPECT_EQ(Contents(path), kOldFile);

  // Save Anyway writes the flattened drawing over the PNG and clears the dirty flag.
  controller->saveDocument(nullptr);
  ASSERT_TRUE(alerts.answer(kSaveAnyway));
  Spin();
  // A readable 20 by 20 image in place of kOldFile shows the drawing was written into the PNG.
  EXPECT_TRUE(QImage(path).size() == QSize(20, 20)) << "the drawing flattened into the PNG";
  EXPECT_FALSE(controller->drawing()->isDirty());
  // Both saves asked: answering Save Anyway once doesn't stop the next Save from asking again.
  EXPECT_EQ(alerts.asked().size(), 2u);
}

TEST_F(DrawingSaveTest, ThePanelAsksBeforeSavingTheDrawingIntoAFormatThatDropsPictures) {
  ScriptedAlerts alerts;
  ScriptedDialogs dialogs;
  DRWindowController* controller = drawingWindow(QString(), Content::kPicture);
  const QString chosen = home() + QStringLiteral("/files/Poster.svg");
  dialogs.push(Choose(chosen));
  // Here the alert comes after the panel is confirmed; Cancel leaves no file, the drawing
  // untitled, and no SVG written.
  controller->saveDocumentAs(nullptr);
  Spin();
  ASSERT_EQ(alerts.asked().size(), 1u);
  ASSERT_TRUE(alerts.answer(g_cancel));
  Spin();
  EXPECT_FALSE(QFile::exists(chosen));
  EXPECT_TRUE(controller->drawing()->filePath().isEmpty());
  EXPECT_EQ(services.svgSaves, 0);

  // Save a Copy says what the copy leaves out, and writes it when told to.
  dialogs.push(Choose(chosen));
  controller->saveDocumentCopy(nullptr);
  Spin();
  ASSERT_EQ(alerts.asked().size(), 2u);
  // The copy alert offers only Save Copy and Cancel.
  EXPECT_EQ(alerts.asked()[1].buttons, (QStringList{kSaveCopy, g_cancel}));
  ASSERT_TRUE(alerts.answer(kSaveCopy));
  Spin();
  EXPECT_EQ(services.svgSaves, 1);
  // Still untitled: a written copy never becomes the drawing's file.
  EXPECT_TRUE(controller->drawing()->filePath().isEmpty());
}

// Save As into SVG names everything of the drawing that SVG leaves out;
// a copy into SVG says what the copy leaves out and that the drawing keeps
// it. Copies into image formats and PDF are pictures of the drawing, as
// asked, and need no word.
TEST_F(DrawingSaveTest, AnSvgNamesWhatItLeavesOutAndACopySaysTheDrawingKeepsIt) {
  // A line with a closed arrowhead, counted in the alert under the arrowheads of N lines.
  auto arrowLine = [] {
    auto line = std::make_unique<DRElementLine>();
    line->setFrame(PtRect(0, 30, 40, 10));
    line->setStartPoint(CSPoint{0, 0});
    line->setEndPoint(CSPoint{Pt(40), Pt(10)});
    line->setArrow(DRArrow::standardArrow(kArrowTypeClosed));
    return line;
  };
  // An ellipse with a default DRShadow, counted per element in the alert.
  auto shadowed = [] {
    std::unique_ptr<DRElementEllipse> ellipse = Ellipse();
    ellipse->setShadow(DRShadow());
    return ellipse;
  };
  // An ellipse with a reflection set, counted per element in the alert.
  auto reflected = [] {
    std::unique_ptr<DRElementEllipse> ellipse = Ellipse();
    ellipse->setReflection(254000);
    return ellipse;
  };
  // The expected phrase counts each kind and switches singular and plural by count, e.g. 2
  // pictures but 1 line; several kinds are joined with commas and a final "and".
  struct {
    const char* name;
    std::function<void(DRDrawing*)> fill;
    const char* expectLeftOut;  // empty: SVG holds it all
  } cases[] = {
      {"shapes only", [](DRDrawing* d) { d->mutableElements().push_back(Ellipse()); }, ""},
      {"a picture", [](DRDrawing* d) { Fill(d, Content::kPictureAndEllipse); }, "its picture"},
      {"two arrowed lines",
       [&](DRDrawing* d) {
         d->mutableElements().push_back(arrowLine());
         d->mutableElements().push_back(arrowLine());
       },
       "the arrowheads of 2 lines"},
      {"a shadow inside a group",
       [&](DRDrawing* d) {
         DRElementList members;
         members.push_back(Ellipse());
         members.push_back(shadowed());
         d->mutableElements().push_back(std::make_unique<DRElementGroup>(std::move(members)));
       },
       "the shadow of 1 element"},
      {"reflections",
       [&](DRDrawing* d) {
         d->mutableElements().push_back(reflected());
         d->mutableElements().push_back(reflected());
       },
       "the reflections of 2 elements"},
      {"everything at once",
       [&](DRDrawing* d) {
         d->mutableElements().push_back(Picture());
         d->mutableElements().push_back(Picture());
         d->mutableElements().push_back(arrowLine());
         d->mutableElements().push_back(shadowed());
         d->mutableElements().push_back(reflected());
         QImage pixels(8, 8, QImage::Format_ARGB32);
         pixels.fill(Qt::yellow);
         d->setBackgroundImage(CSImage::initWithCGImage(pixels, QSizeF(8, 8)));
       },
       "its 2 pictures, its background picture, the arrowheads of 1 line, the shadow of 1 element and the "
       "reflection of 1 element"},
  };
  // Each case opens Art.svg empty, fills it, then tries Save, an SVG copy and three picture
  // copies.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAlerts alerts;
    ScriptedDialogs dialogs;
    DRWindowController* controller = drawingWindow(QStringLiteral("Art.svg"), Content::kNothing);
    c.fill(controller->drawing());
    const QString path = controller->drawing()->filePath();
    const QString leftOut = QString::fromLatin1(c.expectLeftOut);
    // Counts are taken before each step and compared as differences, since services lives for the
    // whole test.
    const int saves = services.svgSaves;

    // Save As, over its own SVG file.
    controller->saveDocument(nullptr);
    Spin();
    // With nothing left out Save writes at once; otherwise the alert names the file and the list,
    // and Cancel keeps kOldFile and writes no SVG.
    if (leftOut.isEmpty()) {
      EXPECT_TRUE(alerts.asked().empty());
      EXPECT_EQ(services.svgSaves, saves + 1);
    } else {
      ASSERT_EQ(alerts.asked().size(), 1u);
      EXPECT_EQ(alerts.asked()[0].buttons, (QStringList{kSaveAsTWdraw, kSaveAnyway, g_cancel}));
      EXPECT_TRUE(alerts.asked()[0].moreInfo.contains(QStringLiteral("Saving as \"Art.svg\" leaves out ") + leftOut +
                                                      QLatin1Char(':')))
          << alerts.asked()[0].moreInfo.toStdString();
      ASSERT_TRUE(alerts.answer(g_cancel));
      Spin();
      EXPECT_EQ(Contents(path), kOldFile);
      EXPECT_EQ(services.svgSaves, saves);
    }

    // Save a Copy into SVG.
    const int before = int(alerts.asked().size());
    const int copies = services.svgSaves;
    const QString copy = home() + QStringLiteral("/files/Art copy.svg");
    // Each case writes its copies anew: no replace question.
    for (const char* extension : {"svg", "png", "jpeg", "pdf"})
      QFile::remove(home() + QStringLiteral("/files/Art copy.") + QLatin1String(extension));
    dialogs.push(Choose(copy));
    controller->saveDocumentCopy(nullptr);
    Spin();
    if (leftOut.isEmpty()) {
      EXPECT_EQ(int(alerts.asked().size()), before);
    } else {
      ASSERT_EQ(int(alerts.asked().size()), before + 1);
      const ScriptedAlerts::Asked& asked = alerts.asked().back();
      EXPECT_EQ(asked.buttons, (QStringList{kSaveCopy, g_cancel}));
      EXPECT_EQ(asked.moreInfo, QStringLiteral("The copy \"Art copy.svg\" leaves out ") + leftOut +
                                    QStringLiteral(". The drawing keeps all of it."));
      // Return writes the copy: the drawing loses nothing.
      QPointer<QMessageBox> alert = alerts.pending();
      ASSERT_TRUE(alert);
      // Unlike the Save alert, the copy alert's default is its first button, Save Copy.
      EXPECT_EQ(alert->defaultButton(), CSAlert::buttonOfAlert(alert, 0));
      ASSERT_TRUE(alerts.answer(kSaveCopy));
      Spin();
    }
    EXPECT_EQ(services.svgSaves, copies + 1);
    // After the copy the drawing is still attached to its own file.
    EXPECT_EQ(controller->drawing()->filePath(), path);

    // Copies as pictures of the drawing go unasked.
    for (const char* extension : {"png", "jpeg", "pdf"}) {
      const QString picture = home() + QStringLiteral("/files/Art copy.") + QLatin1String(extension);
      dialogs.push(Choose(picture));
      controller->saveDocumentCopy(nullptr);
      Spin();
      EXPECT_TRUE(QFileInfo(picture).size() > 0) << extension;
    }
    // Total asks: none when SVG holds everything, else the Save alert plus the SVG copy alert, so
    // the picture copies added none.
    EXPECT_EQ(int(alerts.asked().size()), leftOut.isEmpty() ? 0 : 2);
    CloseAllWindows();
  }
}

// A dirty PNG drawing with an ellipse is closed or quit: Save in the close alert raises the loss
// alert, and its answer decides whether the file is written, the window stays and the app exits.
TEST_F(DrawingSaveTest, CancelInTheLossAlertKeepsAClosingOrQuittingWindowOpen) {
  struct {
    const char* name;
    bool quitting;
    QString answer;
    bool expectSaved;
    bool expectOpen;
    int expectExit;
  } cases[] = {
      {"closing, Cancel", false, g_cancel, false, true, 0},
      {"quitting, Cancel: the quit is cancelled", true, g_cancel, false, true, 0},
      {"quitting, Save Anyway: saved and quit", true, kSaveAnyway, true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Closes the previous round's windows so they don't add their own close or quit alerts to this
    // round.
    CloseAllWindows();
    ScriptedAlerts alerts;
    RecordingDelegate delegate;
    LaunchWithoutUntitled(delegate);
    DRWindowController* controller = drawingWindow(QStringLiteral("Photo.png"), Content::kPictureAndEllipse);
    QPointer<QMainWindow> window = controller->window();
    const QString path = controller->drawing()->filePath();
    if (c.quitting) {
      delegate.terminate();
    } else {
      window->close();
    }
    ASSERT_TRUE(alerts.answer(QStringLiteral("Save")));
    Spin();
    // Two asks: the close or quit alert, then the loss alert its Save raised.
    ASSERT_EQ(alerts.asked().size(), 2u);
    ASSERT_TRUE(alerts.answer(c.answer));
    Spin();
    EXPECT_EQ(Contents(path) != kOldFile, c.expectSaved);
    EXPECT_EQ(window && window->isVisible(), c.expectOpen);
    EXPECT_EQ(delegate.exitCount, c.expectExit);
    // Whatever the answer, the app is no longer terminating afterwards: the quit either finished
    // or was called off.
    EXPECT_FALSE(delegate.isTerminating());
  }
}
