// Converting a file to PDF: drawings and pictures become one-page PDFs that
// the desktop is asked to show; a failure says why in one alert and keeps
// whatever the destination held.

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>

#include "ShellTestSupport.h"
#include "interchange/Clipping.h"
#include "model/DRDrawing.h"
#include "model/DRElementRectangle.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "platform/AtomicSwap.h"
#include "support/CSAlertPresenter.h"
#include "support/widgets/CSFilePanel.h"
#include "testkit/ResourceForkBuilder.h"
#include "testkit/TestFiles.h"
#include "ui/FakeWorkspace.h"
#include "ui/ScriptedDialogs.h"
#include "ui/editor/EditorSetup.h"
#include "ui/shell/DRAppController.h"

namespace {

// The page count pdfinfo reads from the file; -1 when it can't.
int PdfPageCount(const QString& path) {
  // Runs the external pdfinfo tool and waits up to 60 seconds; a missing tool, a timeout or a
  // nonzero exit all give -1, so any check expecting one page fails instead of passing.
  QProcess process;
  process.start(QStringLiteral("pdfinfo"), {path});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return -1;
  const QString output = QString::fromUtf8(process.readAllStandardOutput());
  // MultilineOption lets ^ match at the start of any line of pdfinfo's report, so the "Pages:"
  // line is found wherever it sits, and its digits become the count.
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(output);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Reads the whole file as bytes; a file that can't be opened gives an empty array, which never
// equals the non-empty contents the tests expect.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Fixture for the conversion tests: every source and destination is built in a "files" folder
// under the test home, and the global open-type list and the panels' package extensions it changes
// are saved in SetUp and put back in TearDown so other tests see them unchanged.
class ConvertToPdfTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetupEditorResources();
    // Alerts go to one shared recording presenter; clearing it before and after each test keeps
    // one test's alerts out of another's checks.
    CSRecordingAlertPresenter::shared().clear();
    m_openTypes = g_openTypeArray;
    // Drawings are folders that the panels take as files, as the launched
    // app sets them up.
    m_packageExtensions = CSFilePanel::packageExtensions();
    CSFilePanel::setPackageExtensions({g_drawingExtension, g_autosaveExtension});
    // The helpers below join a name onto this folder with a slash, so every file they make lands
    // beside the others and shows up in folderContents.
    folder = home() + QStringLiteral("/files");
  }
  void TearDown() override {
    ShellTest::TearDown();
    g_openTypeArray = m_openTypes;
    CSFilePanel::setPackageExtensions(m_packageExtensions);
    CSRecordingAlertPresenter::shared().clear();
  }

  // A drawing package holding one rectangle, or nothing.
  QString package(const QString& name, bool empty = false) {
    // saveNative writes the drawing as a package at the path; on failure the reason is printed
    // with the expectation, and the path is still returned so the test goes on to fail at its own
    // checks.
    const QString path = folder + QLatin1Char('/') + name;
    DRDrawing drawing;
    if (!empty) {
      auto rectangle = std::make_unique<DRElementRectangle>();
      rectangle->setFrame(PtRect(10, 20, 200, 100));
      drawing.mutableElements().push_back(std::move(rectangle));
    }
    CSError error;
    EXPECT_TRUE(drawing.saveNative(path, false, &error)) << error.reason().toStdString();
    return path;
  }
  QString png(const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    // A solid 60 by 40 image saved as a real PNG, so the converter has a readable picture.
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  QString withBytes(const QString& name, const QByteArray& bytes) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
  }
  // A picture clipping whose fork (in its sidecar file) holds one resource.
  QString clipping(const QString& name, uint32_t type, const QByteArray& data) {
    // The clipping itself is an empty file; its content lives in the sidecar file whose name
    // SidecarPath derives, so a resource fork holding one resource of the given type with ID 256
    // is written there, in the same folder.
    const QString path = withBytes(name, QByteArray());
    withBytes(LastPathComponent(SidecarPath(path)), BuildSidecarFile(BuildResourceFork({{type, 256, data}})));
    return path;
  }
  // Paints one blue square on a single page into a memory buffer; ending the painter finishes the
  // PDF, so the bytes are complete when returned.
  static QByteArray OnePagePdf() {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, 100, 100), Qt::blue);
    painter.end();
    return pdf;
  }
  // Lists every entry, hidden ones included, sorted by name, so a left-over hidden or temporary
  // file from a conversion makes the before and after lists differ.
  QStringList folderContents() const {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }
  // Returns the recorded alerts by value at the moment of the call; call it again after Spin to
  // see alerts raised since.
  static std::vector<CSRecordingAlertPresenter::Alert> alerts() { return CSRecordingAlertPresenter::shared().alerts(); }

  FakeModelServices services;
  // workspace.revealedPaths collects each path the app asks to have shown; success must add
  // exactly the new PDF and failure nothing.
  FakeWorkspace workspace;
  SettingsScope settings;
  DRAppController app;
  QString folder;

 private:
  // Values captured in SetUp and restored in TearDown.
  QStringList m_openTypes;
  QStringList m_packageExtensions;
};

TEST_F(ConvertToPdfTest, DrawingsAndPicturesBecomeOnePagePdfs) {
  struct Case {
    const char* kind;
    std::function<QString()> make;
  };
  // Each case makes a source of another kind; the three clippings differ only in the resource type
  // and data put in the sidecar fork.
  const std::vector<Case> cases = {
      {"drawing", [&] { return package(QStringLiteral("Plan.TWdraw")); }},
      {"picture", [&] { return png(QStringLiteral("Photo.png")); }},
      {"clipping of a TIFF",
       [&] {
         QImage image(30, 20, QImage::Format_RGB32);
         image.fill(Qt::red);
         return clipping(QStringLiteral("Tiff.pictClipping"), 0x54494646, EncodeImage(image, "tiff"));
       }},
      {"clipping of a PDF", [&] { return clipping(QStringLiteral("Pdf.pictClipping"), 0x50444620, OnePagePdf()); }},
      // A QuickDraw picture of one painted rectangle, drawn into a PDF on the way.
      {"clipping of a QuickDraw picture",
       [&] {
         return clipping(QStringLiteral("Pict.pictClipping"), 0x50494354,
                         QByteArray::fromHex("0017000000000028003c110131000000000014001eff"));
       }},
  };
  // Each round clears the shown paths and writes an old Converted.pdf first, so success proves the
  // old file is replaced rather than a new name chosen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    workspace.revealedPaths.clear();
    const QString source = c.make();
    const QString destination = folder + QStringLiteral("/Converted.pdf");
    // Replacing an older conversion.
    withBytes(QStringLiteral("Converted.pdf"), "old");
    // Taken after the old destination exists: on success the listing must match, meaning the PDF
    // took Converted.pdf's place and nothing else was left.
    const QStringList before = folderContents();

    // An empty message means success; Spin then runs the event loop so the reveal and any alert
    // arrive before the checks.
    EXPECT_EQ(app.convertFile(source, destination), QString());
    Spin();
    EXPECT_EQ(PdfPageCount(destination), 1);
    EXPECT_EQ(workspace.revealedPaths, QStringList{destination});
    EXPECT_TRUE(alerts().empty());
    // Nothing left beside it, and the drawing's window is gone.
    EXPECT_EQ(folderContents(), before);
    // A drawing source is opened in a window controller to be converted; none may still be open
    // afterwards.
    EXPECT_TRUE(OrderedControllers().isEmpty());
  }
}

TEST_F(ConvertToPdfTest, FailureAlertsAndKeepsOldDestination) {
  struct Case {
    const char* name;
    std::function<QString()> make;
    QString message;  // null: the writer's own reason
  };
  // Unreadable or unsupported sources all give the same read message, except the EMF, whose reader
  // names its own problem, and the empty drawing, which is read but whose save fails with a reason
  // of its own.
  const std::vector<Case> cases = {
      {"Garbage.png", [&] { return withBytes(QStringLiteral("Garbage.png"), "not a picture at all"); },
       QStringLiteral("I can't read the file.")},
      {"Notes.foo", [&] { return withBytes(QStringLiteral("Notes.foo"), "plain words"); },
       QStringLiteral("I can't read the file.")},
      {"Missing.png", [&] { return folder + QStringLiteral("/Missing.png"); },
       QStringLiteral("I can't read the file.")},
      {"Shapes.svg", [&] { return withBytes(QStringLiteral("Shapes.svg"), "<svg/>"); },
       QStringLiteral("I can't read the file.")},
      {"Picture.emf", [&] { return withBytes(QStringLiteral("Picture.emf"), QByteArray(64, '\1')); },
       QStringLiteral("The EMF file has no usable image data.")},
      {"Clip.pictClipping", [&] { return withBytes(QStringLiteral("Clip.pictClipping"), "clip"); },
       QStringLiteral("I can't read the file.")},
      {"Broken.TWdraw",
       [&] {
         // An empty folder with the drawing extension: a package with nothing inside to read.
         const QString path = folder + QStringLiteral("/Broken.TWdraw");
         QDir().mkpath(path);
         return path;
       },
       QStringLiteral("I can't read the file.")},
      // Read, but nothing to draw: the save itself fails.
      {"Empty.TWdraw", [&] { return package(QStringLiteral("Empty.TWdraw"), true); }, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSRecordingAlertPresenter::shared().clear();
    workspace.revealedPaths.clear();
    const QString source = c.make();
    // The destination is rewritten each round with known bytes, so the test can see they survive
    // the failure.
    const QString destination = withBytes(QStringLiteral("Out.pdf"), "the old PDF");
    const QStringList before = folderContents();

    const QString message = app.convertFile(source, destination);
    Spin();
    // For a null expected message only its presence and that it differs from the read failure are
    // checked, since the wording comes from the writer.
    if (c.message.isNull()) {
      EXPECT_FALSE(message.isEmpty());
      EXPECT_NE(message, QStringLiteral("I can't read the file."));
    } else {
      EXPECT_EQ(message, c.message);
    }
    ASSERT_FALSE(alerts().empty());
    // The presenter was cleared at the top of the round, so the last alert is the one this
    // conversion raised.
    const CSRecordingAlertPresenter::Alert alert = alerts().back();
    EXPECT_EQ(alert.message, QStringLiteral("Can't convert file."));
    // The message's sentence ends with a full stop, its own or one added.
    EXPECT_TRUE(alert.moreInfo.startsWith(
        QStringLiteral("I can't convert \"%1\" to \"Out.pdf\". %2").arg(QString::fromLatin1(c.name), message)));
    EXPECT_TRUE(alert.moreInfo.endsWith(QLatin1Char('.'))) << alert.moreInfo.toStdString();
    EXPECT_TRUE(workspace.revealedPaths.isEmpty());
    // The old bytes must be intact and the listing unchanged: no partial PDF and no leftover file
    // beside it.
    EXPECT_EQ(Contents(destination), QByteArray("the old PDF"));
    EXPECT_EQ(folderContents(), before);
    EXPECT_TRUE(OrderedControllers().isEmpty());
  }
}

TEST_F(ConvertToPdfTest, FailedReplaceKeepsOldDestination) {
  const QString source = png(QStringLiteral("Photo.png"));
  const QString destination = withBytes(QStringLiteral("Photo.pdf"), "the old PDF");
  const QStringList before = folderContents();
  int replaces = 0;
  // The PDF is written to a new name, then replaces the old file: only that
  // last step fails.
  AtomicSwapFaultHook previous = SetAtomicSwapFaultHook([&](AtomicSwapStep step) {
    // Returning 0 lets every other swap step run normally; only Replace reports EACCES, and the
    // counter proves that step was reached exactly once.
    if (step != AtomicSwapStep::Replace) return 0;
    ++replaces;
    return EACCES;
  });
  const QString message = app.convertFile(source, destination);
  // The previous hook goes back right after the call so the fault can't reach later tests; the
  // checks that follow run without Spin.
  SetAtomicSwapFaultHook(previous);

  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(replaces, 1);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message, QStringLiteral("Can't convert file."));
  EXPECT_EQ(Contents(destination), QByteArray("the old PDF"));
  // Same listing as before: the newly written PDF did not stay under its new name when the replace
  // failed.
  EXPECT_EQ(folderContents(), before);
  EXPECT_TRUE(workspace.revealedPaths.isEmpty());
}

TEST_F(ConvertToPdfTest, PanelsChooseSourceAndDestination) {
  // pdf is listed in both cases so the filter check below can show PDFs are left out however their
  // extension is written.
  g_openTypeArray = {QStringLiteral("png"), QStringLiteral("pdf"), QStringLiteral("PDF"), QStringLiteral("TWdraw"),
                     QStringLiteral("svg")};
  const QString source = package(QStringLiteral("Plan.TWdraw"));
  const QString destination = folder + QStringLiteral("/Chosen.pdf");
  ScriptedDialogs dialogs;
  QStringList filters;
  QString offered;
  // First answer, for the open panel: records its name filters, then selects the drawing and
  // accepts.
  dialogs.push([&](QDialog* dialog) {
    auto* panel = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(panel, nullptr);
    filters = panel->nameFilters();
    panel->setDirectory(folder);
    panel->selectFile(source);
    static_cast<QDialog*>(panel)->accept();
  });
  // Second answer, for the save panel: records the name it preselects, expected to be the source's
  // base name with .pdf, then chooses the destination.
  dialogs.push([&](QDialog* dialog) {
    auto* panel = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(panel, nullptr);
    offered = LastPathComponent(panel->selectedFiles().value(0));
    panel->selectFile(destination);
    static_cast<QDialog*>(panel)->accept();
  });

  // Shows the open panel and then the save panel; each takes the next pushed answer, in order.
  app.convertToPdf(nullptr);
  Spin();
  ASSERT_EQ(dialogs.seen().size(), 2u);
  EXPECT_EQ(dialogs.seen()[0].title, QStringLiteral("Select a file to convert"));
  EXPECT_EQ(dialogs.seen()[1].title, QStringLiteral("Select a location and a name for the converted file"));
  // A PDF can't be chosen as the source.
  ASSERT_EQ(filters.size(), 1);
  EXPECT_TRUE(filters[0].contains(QStringLiteral("*.png")));
  EXPECT_TRUE(filters[0].contains(QStringLiteral("*.TWdraw")));
  // Checked case-insensitively, so neither pdf nor PDF appears anywhere in the single filter.
  EXPECT_FALSE(filters[0].contains(QStringLiteral("pdf"), Qt::CaseInsensitive));
  EXPECT_EQ(offered, QStringLiteral("Plan.pdf"));
  EXPECT_EQ(PdfPageCount(destination), 1);
  EXPECT_EQ(workspace.revealedPaths, QStringList{destination});
  EXPECT_TRUE(alerts().empty());
}

TEST_F(ConvertToPdfTest, CancelledPanelConvertsNothing) {
  g_openTypeArray = {QStringLiteral("png")};
  const QStringList before = folderContents();
  ScriptedDialogs dialogs;
  app.convertToPdf(nullptr);  // no answer: the open panel is cancelled
  Spin();
  // Only one panel appears: cancelling the open panel ends the command before any save panel.
  EXPECT_EQ(dialogs.seen().size(), 1u);
  EXPECT_EQ(folderContents(), before);
  EXPECT_TRUE(workspace.revealedPaths.isEmpty());
  EXPECT_TRUE(alerts().empty());
}
