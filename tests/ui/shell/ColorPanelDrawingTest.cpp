// The shared colour panel serving the info bar's swatches in a real drawing
// window, driven by the panel's own events: each colour it applies to the
// selection is an undo step that marks the drawing edited, and the colour
// kept when the panel closes (or after Return) joins the drawing's recent
// colours once.

#include <QAbstractSpinBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <functional>

#include "ShellTestSupport.h"
#include "model/DRElementRectangle.h"
#include "model/DRLineInfo.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "platform/NotificationCenter.h"
#include "support/CSUndoManager.h"
#include "support/widgets/InterfaceHelpers.h"
#include "ui/EventDriver.h"
#include "ui/FakeClipboardServices.h"
#include "ui/FakeEditorPrefs.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/EditorSetup.h"
#include "ui/shell/DRAppController.h"
#include "ui/shell/DRWindowController.h"

namespace {

constexpr Kolor kBlue = MakeKolor(0x28, 0x50, 0xC8);
constexpr Kolor kRed = MakeKolor(0xC0, 0x20, 0x20);

// The colour registrations go to the drawing window, as the application's
// main window would be.
class WindowModelServices : public FakeModelServices {
 public:
  QObject* window = nullptr;
  QObject* mainWindow() const override { return window; }
};

// Public throughout: the rows of the tables act on the fixture.
class ColorPanelDrawingTest : public ShellTest {
 public:
  void SetUp() override {
    ShellTest::SetUp();
    SetupEditorResources();
    app = std::make_unique<DRAppController>();
    SetEditorAppServices(app.get());
    panel = SharedColorDialog();
    ASSERT_NE(panel, nullptr);
    controller = new DRWindowController(std::make_unique<DRDrawing>());
    services.window = controller->window();
    for (int i = 0; i < 6; ++i) {
      auto shape = std::make_unique<DRElementRectangle>();
      shape->setFrame(ConvertViewRect(QRectF(20 + 60 * (i % 3), 20 + 50 * (i / 3), 40, 30)));
      shape->setFillKolor(kBlue);
      drawing()->mutableElements().push_back(std::move(shape));
    }
    controller->window()->resize(900, 600);
    controller->window()->show();
    controller->window()->activateWindow();
    Spin();
    controller->drawVC()->selectAll(nullptr);
    Spin();
    NotificationQueue::defaultQueue().flush();
    drawing()->recentColors().clear();
    drawing()->setDirty(false);
    controller->setDocumentEdited(false);
    ASSERT_EQ(undoCount(), 0u);
  }
  void TearDown() override {
    ClosePanels();
    ShellTest::TearDown();
    app.reset();
    Spin();
  }

  DRDrawing* drawing() const { return controller->drawing(); }
  uint32_t undoCount() const { return controller->drawVC()->undoManager().undoCount(); }
  DRInfobarView* bar() const { return controller->infoBarView(); }

  // Every shape's fill, and its line colour.
  std::vector<Kolor> fills() const {
    std::vector<Kolor> kolors;
    for (const auto& element : drawing()->elements()) kolors.push_back(element->fillKolor());
    return kolors;
  }
  std::vector<Kolor> lines() const {
    std::vector<Kolor> kolors;
    for (const auto& element : drawing()->elements()) kolors.push_back(element->lineStyle().kolor());
    return kolors;
  }
  static std::vector<Kolor> All(Kolor kolor) { return std::vector<Kolor>(6, kolor); }

  // A click on one of the bar's swatches (0 line, 3 fill) opens the panel.
  void clickSwatch(int swatch) {
    std::array<QRectF, DRInfobarView::kSwatchCount> rects;
    bar()->swatchSizeAndRects(&rects);
    ASSERT_FALSE(rects[size_t(swatch)].isEmpty());
    EventDriver(bar()).click(rects[size_t(swatch)].center());
    Spin();
    ASSERT_TRUE(panel->isVisible());
  }
  QLineEdit* hexField() const {
    for (QLineEdit* field : panel->findChildren<QLineEdit*>()) {
      if (!qobject_cast<QAbstractSpinBox*>(field->parentWidget())) return field;
    }
    return nullptr;
  }
  // Clicks into the field, selects its text and types, key by key.
  void typeHex(const QString& text) {
    QLineEdit* field = hexField();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() / 2, field->height() / 2));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
      QTest::keyClicks(field, QString(c));
      Spin();
    }
  }
  void key(Qt::Key which) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != panel) target = hexField();
    QTest::keyClick(target, which);
    Spin();
  }
  // The recent colours once the registrations queued for idle time are
  // posted.
  QList<Kolor> recents() {
    Spin();
    NotificationQueue::defaultQueue().flush();
    return drawing()->recentColors();
  }

  WindowModelServices services;
  FakeEditorPrefs prefs;
  FakeClipboardServices clipboard;
  SettingsScope settings;
  std::unique_ptr<DRAppController> app;
  QColorDialog* panel = nullptr;
  DRWindowController* controller = nullptr;
};

TEST_F(ColorPanelDrawingTest, ATypedColourIsOneUndoStepThatMarksTheDrawingEdited) {
  clickSwatch(3);
  typeHex(QStringLiteral("#c02020"));
  // Nothing typed so far reached the shapes.
  EXPECT_EQ(fills(), All(kBlue));
  EXPECT_EQ(undoCount(), 0u);

  key(Qt::Key_Return);
  EXPECT_EQ(fills(), All(kRed));
  EXPECT_EQ(undoCount(), 1u);
  EXPECT_TRUE(drawing()->isDirty());
  EXPECT_TRUE(controller->window()->isWindowModified());

  key(Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(fills(), All(kRed));
  EXPECT_EQ(undoCount(), 1u);
  EXPECT_TRUE(drawing()->isDirty());
  EXPECT_TRUE(controller->window()->isWindowModified());

  controller->drawVC()->undoEdit(nullptr);
  EXPECT_EQ(fills(), All(kBlue));
}

TEST_F(ColorPanelDrawingTest, EveryWayAColourArrivesIsAnUndoStep) {
  struct Way {
    const char* name;
    std::function<void(ColorPanelDrawingTest*)> pick;
  };
  const std::vector<Way> ways = {
      {"typed, then the focus leaves the field",
       [](ColorPanelDrawingTest* t) {
         t->typeHex(QStringLiteral("c02020"));
         QWidget* other = t->panel->findChild<QAbstractSpinBox*>();
         other->setFocus(Qt::TabFocusReason);
         Spin();
       }},
      {"a drag in the colour field",
       [](ColorPanelDrawingTest* t) {
         QWidget* field = nullptr;
         for (QWidget* child : t->panel->findChildren<QWidget*>()) {
           if (QString::fromLatin1(child->metaObject()->className()).endsWith(QLatin1String("QColorPicker"))) field = child;
         }
         ASSERT_NE(field, nullptr);
         EventDriver drag(field);
         drag.drag(QPointF(10, 10), {QPointF(30, 20), QPointF(50, 30)}, QPointF(70, 40));
         Spin();
       }},
      {"a basic colour clicked",
       [](ColorPanelDrawingTest* t) {
         QWidget* basic = nullptr;
         for (QWidget* child : t->panel->findChildren<QWidget*>()) {
           // The basic colours come first, the custom ones after.
           if (QString::fromLatin1(child->metaObject()->className()).endsWith(QLatin1String("QWellArray"))) {
             basic = child;
             break;
           }
         }
         ASSERT_NE(basic, nullptr);
         QTest::mouseClick(basic, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
         Spin();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const uint32_t before = undoCount();
    drawing()->setDirty(false);
    controller->setDocumentEdited(false);
    const std::vector<Kolor> was = fills();
    clickSwatch(3);
    way.pick(this);
    EXPECT_NE(fills(), was);
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_TRUE(drawing()->isDirty());
    EXPECT_TRUE(controller->window()->isWindowModified());
    key(Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    controller->drawVC()->undoEdit(nullptr);
    EXPECT_EQ(fills(), was);
    controller->drawVC()->redoEdit(nullptr);
    EXPECT_NE(fills(), was);
  }
}

// Drags across the panel's colour field, through a few colours.
void DragInColourField(QColorDialog* panel) {
  QWidget* field = nullptr;
  for (QWidget* child : panel->findChildren<QWidget*>()) {
    if (QString::fromLatin1(child->metaObject()->className()).endsWith(QLatin1String("QColorPicker"))) field = child;
  }
  ASSERT_NE(field, nullptr);
  EventDriver(field).drag(QPointF(10, 10), {QPointF(30, 20), QPointF(50, 30)}, QPointF(70, 40));
  Spin();
}

TEST_F(ColorPanelDrawingTest, TheColourKeptJoinsTheRecentColoursOnce) {
  // Typed key by key and Return: the typed colour, at once and once; the
  // panel closing adds it no second time, nor does Undo add the old one.
  clickSwatch(3);
  typeHex(QStringLiteral("#c02020"));
  EXPECT_TRUE(recents().isEmpty());
  key(Qt::Key_Return);
  EXPECT_EQ(recents(), QList<Kolor>{kRed});
  key(Qt::Key_Escape);
  EXPECT_EQ(recents(), QList<Kolor>{kRed});
  controller->drawVC()->undoEdit(nullptr);
  ASSERT_EQ(fills(), All(kBlue));
  EXPECT_EQ(recents(), QList<Kolor>{kRed});
  controller->drawVC()->redoEdit(nullptr);
  EXPECT_EQ(recents(), QList<Kolor>{kRed});

  // Dragged through many colours and closed: only where the drag ended.
  clickSwatch(3);
  DragInColourField(panel);
  const Kolor dragged = fills().front();
  ASSERT_NE(dragged, kRed);
  EXPECT_EQ(recents(), QList<Kolor>{kRed});
  key(Qt::Key_Escape);
  EXPECT_EQ(recents(), (QList<Kolor>{dragged, kRed}));

  // The line swatch: a typed line colour, kept as the panel is closed with
  // the typing still open.
  clickSwatch(0);
  typeHex(QStringLiteral("208020"));
  EXPECT_EQ(recents(), (QList<Kolor>{dragged, kRed}));
  panel->close();
  Spin();
  const Kolor green = MakeKolor(0x20, 0x80, 0x20);
  EXPECT_EQ(lines(), All(green));
  EXPECT_EQ(recents(), (QList<Kolor>{green, dragged, kRed}));
  controller->drawVC()->undoEdit(nullptr);
  EXPECT_NE(lines(), All(green));
  EXPECT_EQ(recents(), (QList<Kolor>{green, dragged, kRed}));

  // Opened and closed with nothing chosen: nothing joins.
  clickSwatch(3);
  key(Qt::Key_Escape);
  EXPECT_EQ(recents(), (QList<Kolor>{green, dragged, kRed}));

  // The swap colour, which no element takes, joins neither.
  app->openColorPanel(4, MakeKolor(1, 2, 3), bar());
  Spin();
  typeHex(QStringLiteral("123456"));
  key(Qt::Key_Return);
  key(Qt::Key_Escape);
  EXPECT_EQ(recents(), (QList<Kolor>{green, dragged, kRed}));
}

}  // namespace
