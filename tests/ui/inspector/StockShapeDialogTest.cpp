// The stock-shape sheet: categories and their order from the shapes'
// notes, the stock look, the category kept between runs, inserting with
// the current tool settings, a missing or useless package, and the package
// the build ships beside the executable.

#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "DrawingSheetTest.h"
#include "model/DRElementEllipse.h"
#include "model/DRSettings.h"
#include "ui/EventDriver.h"
#include "ui/inspector/CSSegmentedControl.h"
#include "ui/inspector/DRShapeDialog.h"

namespace {

// Tests the stock-shape sheet against drawing packages written on the fly into a temporary folder,
// plus the package the build ships. WritePackage turns a list of Shape records into a saved
// drawing whose element notes carry each shape's category; useFixture writes one such package and
// points DRShapeDialog at it. open then runs the sheet for the window and returns the sheet
// actually shown. The dialog keeps its stock shapes, path, current category and beep hook as
// static state, so SetUp and TearDown reset all of them around every test; beeps counts each beep
// the dialog makes.
struct Shape {
  int32_t type;  // rectangle or ellipse
  QString notes;
  double width;
  double height;
};

// Writes a drawing package of the shapes.
bool WritePackage(const QString& path, const std::vector<Shape>& shapes) {
  DRDrawing drawing;
  drawing.setCreatePreview(false);
  // Shapes are laid left to right 80 units apart from x = 10, so the third shape starts at 170 and
  // none of the fixture's shapes, at most 50 wide, overlap.
  double x = 10;
  for (const Shape& shape : shapes) {
    std::unique_ptr<DRElement> element;
    // Only kElementEllipse is told apart; every other type value becomes a rectangle.
    if (shape.type == kElementEllipse) {
      element = std::make_unique<DRElementEllipse>();
    } else {
      element = std::make_unique<DRElementRectangle>();
    }
    element->setFrame(PtRect(x, 10, shape.width, shape.height));
    // The original size is the same width and height as the frame.
    element->setOriginalSize(CSPoint{Pt(shape.width), Pt(shape.height)});
    element->setNotes(shape.notes);
    drawing.mutableElements().push_back(std::move(element));
    x += 80;
  }
  CSError error;
  // The error detail is dropped; callers only see false when saving fails.
  return drawing.saveCore(path, false, &error);
}

// Renders the image into a 100×100 bitmap and counts the pixels with any alpha, so a result above
// zero means the picture drew something.
int OpaquePixels(const CSImage& image) {
  const QImage bitmap = image.renderedBitmap(QSize(100, 100));
  int count = 0;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) count += qAlpha(bitmap.pixel(x, y)) > 0;
  }
  return count;
}

class StockShapeDialogTest : public DrawingSheetTest {
 protected:
  void SetUp() override {
    DrawingSheetTest::SetUp();
    // The fixture paths are built inside this folder, so a folder that could not be made stops the
    // test here.
    ASSERT_TRUE(folder.isValid());
    DRShapeDialog::resetStockShapes();
    // Counts beeps instead of sounding them, so a test can check one beep per failed run.
    DRShapeDialog::setBeepFunction([this] { ++beeps; });
  }
  void TearDown() override {
    // The base class is torn down first, then the dialog's static state is cleared so the next
    // test starts with no cached shapes, no path and no hook.
    DrawingSheetTest::TearDown();
    DRShapeDialog::resetStockShapes();
    DRShapeDialog::setStockShapesPath(QString());
    DRShapeDialog::setBeepFunction(nullptr);
  }

  // The package with two "Lines" shapes (3 before 1 in the file), a shape
  // without a category and two categories that sort around it by case.
  void useFixture() {
    const QString path = folder.filePath(QStringLiteral("Fixture.TWdraw"));
    // The note splits at the hyphen into category and order number: "Lines-3" is category Lines,
    // place 3, and "Junk", with no hyphen, belongs to no category.
    ASSERT_TRUE(WritePackage(path, {{kElementEllipse, QStringLiteral("Lines-3"), 50, 40},
                                    {kElementRectangle, QStringLiteral("Junk"), 30, 30},
                                    {kElementRectangle, QStringLiteral("Lines-1"), 30, 20},
                                    {kElementRectangle, QStringLiteral("basic-1"), 20, 20},
                                    {kElementRectangle, QStringLiteral("Arcs-1"), 20, 20}}));
    DRShapeDialog::setStockShapesPath(path);
  }
  DRShapeDialog* open() {
    DRShapeDialog* sheet = DRShapeDialog::runSheetForWindow(controller);
    settle();
    // A null from runSheetForWindow means no sheet was run; otherwise the sheet is looked up only
    // after settle() has let it appear.
    return sheet ? shownSheet<DRShapeDialog>() : nullptr;
  }
  // The segment index is the category's position in categoryNames(), or -1 if the name is absent.
  int segmentOf(const QString& name) const { return int(DRShapeDialog::categoryNames().indexOf(name)); }

  QTemporaryDir folder;
  int beeps = 0;
};

TEST_F(StockShapeDialogTest, CategoriesComeFromTheNotesInOrder) {
  useFixture();
  // Loading directly, without a sheet, is enough to build the category list.
  ASSERT_TRUE(DRShapeDialog::loadStockShapes());
  // Names are ordered regardless of case: "basic" falls between "Arcs" and "Lines", where plain
  // code-point order would put it last.
  EXPECT_EQ(DRShapeDialog::categoryNames(),
            (QStringList{QStringLiteral("Arcs"), QStringLiteral("basic"), QStringLiteral("Lines")}));

  DRShapeDialog* sheet = open();
  ASSERT_NE(sheet, nullptr);
  const int lines = segmentOf(QStringLiteral("Lines"));
  sheet->changeCategory(lines);
  CSPictureCollection* list = sheet->shapeList();
  ASSERT_EQ(list->pictureCount(), 2);  // "Junk" is not shown
  // Ordered by the number after the hyphen: 1 (the rectangle), then 3.
  EXPECT_EQ(list->selectedIndexes(), std::set<int64_t>{0});
  ASSERT_NE(sheet->currentElement(), nullptr);
  EXPECT_EQ(sheet->currentElement()->elementType(), kElementRectangle);
  // Index 1 is "Lines-3", the ellipse, which came first in the file.
  sheet->selectElement(1);
  EXPECT_EQ(sheet->currentElement()->elementType(), kElementEllipse);

  // Shown in the stock look, whatever the file said.
  const DRElementClosed* shown = sheet->currentElement();
  // Every shown shape gets the stock gradient, no fill colour and a black line of the stock width,
  // replacing whatever the package held.
  ASSERT_TRUE(shown->gradient().has_value());
  EXPECT_EQ(shown->gradient()->kolorAtStopIndex(0), DRShapeDialog::kStockGradientStart);
  EXPECT_EQ(shown->gradient()->kolorAtStopIndex(1), DRShapeDialog::kStockGradientEnd);
  EXPECT_EQ(shown->fillKolor(), g_nilKolor);
  ASSERT_TRUE(shown->lineInfo().has_value());
  EXPECT_EQ(shown->lineInfo()->kolor(), g_blackKolor);
  EXPECT_EQ(shown->lineInfo()->width(), DRShapeDialog::kStockLineWidth);
  // The drag picture of the ellipse must render at least one visible pixel.
  EXPECT_GT(OpaquePixels(list->dragPicture(1)), 0);
}

TEST_F(StockShapeDialogTest, TheLastCategoryIsChosenAgain) {
  useFixture();
  DRShapeDialog* sheet = open();
  ASSERT_NE(sheet, nullptr);
  // Three categories, and a first run selects segment 0.
  EXPECT_EQ(sheet->categoryControl()->segmentCount(), 3);
  EXPECT_EQ(sheet->categoryControl()->selectedSegment(), 0);
  const int lines = segmentOf(QStringLiteral("Lines"));
  // Clicking the segment button goes through the control's handler, which must also update the
  // static current category.
  sheet->categoryControl()->segmentButton(lines)->click();
  EXPECT_EQ(DRShapeDialog::currentCategory(), lines);
  sheet->cancelButton()->click();
  settle();
  ASSERT_EQ(shownSheet<DRShapeDialog>(), nullptr);

  // The category survives closing because it is kept in static state that only SetUp and TearDown
  // reset.
  sheet = open();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->categoryControl()->selectedSegment(), lines);
  EXPECT_EQ(sheet->categoryControl()->label(lines), QStringLiteral("Lines"));
  EXPECT_EQ(sheet->shapeList()->pictureCount(), 2);
  sheet->helpButton()->click();
  // The help button records one topic and does not close the sheet.
  ASSERT_EQ(help.shown.size(), 1u);
  EXPECT_EQ(help.shown[0].first, DRShapeDialog::kHelpTopic);
  EXPECT_NE(shownSheet<DRShapeDialog>(), nullptr);  // help leaves it open
}

TEST_F(StockShapeDialogTest, ADoubleClickInsertsTheShapeWithTheCurrentStyle) {
  useFixture();
  // The tool settings are changed before the sheet opens, and the inserted shape must take them
  // instead of the stock look.
  DRSettings& tools = DRSettings::sharedInstance();
  tools.setFillKolor(0x64FF0000);
  DRLineInfo line = tools.lineInfo();
  line.setWidth(Pt(3));
  line.setKolorWithoutRegistering(0x640000FF);
  tools.setLineInfo(line);

  DRShapeDialog* sheet = open();
  ASSERT_NE(sheet, nullptr);
  sheet->categoryControl()->segmentButton(segmentOf(QStringLiteral("Lines")))->click();
  CSPictureCollection* list = sheet->shapeList();
  EventDriver mouse(list);
  const QPointF ellipse = list->rectForPicture(1).center();
  // A click, then a double-click, then the release; the double-click inserts the shape and closes
  // the sheet.
  mouse.click(ellipse);
  mouse.doubleClick(ellipse);
  mouse.release(ellipse);
  settle();
  EXPECT_EQ(shownSheet<DRShapeDialog>(), nullptr);

  ASSERT_EQ(drawing()->elements().size(), 1u);
  // The inserted element must be a closed shape to carry fill, gradient and line.
  auto* inserted = dynamic_cast<DRElementClosed*>(element(0));
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->elementType(), kElementEllipse);
  EXPECT_EQ(inserted->fillKolor(), 0x64FF0000u);
  EXPECT_FALSE(inserted->gradient().has_value());
  ASSERT_TRUE(inserted->lineInfo().has_value());
  EXPECT_EQ(inserted->lineInfo()->width(), Pt(3));
  EXPECT_EQ(inserted->lineInfo()->kolor(), 0x640000FFu);
  // The category note is not copied onto the inserted shape.
  EXPECT_TRUE(inserted->notes().isEmpty());
  EXPECT_TRUE(inserted->isConstrained());
  // The stock shapes themselves keep their look.
  sheet = open();
  ASSERT_NE(sheet, nullptr);
  // Inserting did not change the sheet's own copy: its shapes still show the stock gradient.
  EXPECT_TRUE(sheet->currentElement()->gradient().has_value());
  sheet->cancelButton()->click();
  settle();
  // One paste, undone in one step.
  ASSERT_TRUE(undo().isUndoAvailable());
  undo().undo();
  EXPECT_TRUE(drawing()->elements().empty());
}

TEST_F(StockShapeDialogTest, WithoutUsableShapesTheSheetBeepsAndStaysClosed) {
  // Three packages that cannot yield a shape: a path that does not exist, one with only
  // uncategorised shapes, and a plain folder that is no drawing.
  const QString onlyJunk = folder.filePath(QStringLiteral("Junk.TWdraw"));
  ASSERT_TRUE(WritePackage(onlyJunk, {{kElementRectangle, QStringLiteral("Junk"), 30, 30}}));
  const QString notAPackage = folder.filePath(QStringLiteral("Broken.TWdraw"));
  ASSERT_TRUE(QDir().mkpath(notAPackage));
  const QString paths[] = {folder.filePath(QStringLiteral("Missing.TWdraw")), onlyJunk, notAPackage};
  int expectedBeeps = 0;
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    // Resetting makes each run load its own path instead of reusing the shapes from the run
    // before.
    DRShapeDialog::resetStockShapes();
    DRShapeDialog::setStockShapesPath(path);
    EXPECT_EQ(DRShapeDialog::runSheetForWindow(controller), nullptr);
    settle();
    // Each failed run beeps exactly once and leaves no sheet behind.
    EXPECT_EQ(beeps, ++expectedBeeps);
    EXPECT_EQ(shownSheet<DRShapeDialog>(), nullptr);
  }
  CSRecordingAlertPresenter::shared().clear();
}

// The package is found beside the program (a build folder) before
// ../share/twdraw (an installed tree).
TEST(StockShapesPath, BesideTheProgramThenInTheInstalledShareFolder) {
  const struct {
    bool beside;
    bool installed;
    const char* expected;  // relative to the temporary folder
  } cases[] = {
      {true, true, "bin/Stock Shapes.TWdraw"},
      {false, true, "share/twdraw/Stock Shapes.TWdraw"},
      {true, false, "bin/Stock Shapes.TWdraw"},
      {false, false, "bin/Stock Shapes.TWdraw"},
  };
  // Each case gets a fresh folder with bin always present; the package beside the program wins
  // whenever it exists, and with neither present the beside path is still returned.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("bin"))));
    if (c.beside) ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("bin/Stock Shapes.TWdraw"))));
    if (c.installed) ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("share/twdraw/Stock Shapes.TWdraw"))));
    EXPECT_EQ(DRShapeDialog::stockShapesPathFor(root.filePath(QStringLiteral("bin"))),
              root.filePath(QString::fromLatin1(c.expected)));
  }
}

TEST_F(StockShapeDialogTest, TheShippedPackageLoadsThroughTheModel) {
  // TWDRAW_BINARY_DIR names the build folder, where the build places the shipped package.
  DRShapeDialog::setStockShapesPath(QStringLiteral(TWDRAW_BINARY_DIR "/") + DRShapeDialog::stockShapesName());
  ASSERT_TRUE(DRShapeDialog::loadStockShapes()) << DRShapeDialog::stockShapesPath().toStdString();
  const QStringList names = DRShapeDialog::categoryNames();
  ASSERT_FALSE(names.isEmpty());
  DRShapeDialog* sheet = open();
  ASSERT_NE(sheet, nullptr);
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    sheet->changeCategory(i);
    CSPictureCollection* list = sheet->shapeList();
    ASSERT_GT(list->pictureCount(), 0);
    // Every shape in every shipped category must render at least one visible pixel.
    for (int64_t shape = 0; shape < list->pictureCount(); ++shape) EXPECT_GT(OpaquePixels(list->dragPicture(shape)), 0);
  }
}

}  // namespace
