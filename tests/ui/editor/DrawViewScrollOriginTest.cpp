// The scroll position a package stores: written from the canvas, and given
// back to a canvas whose window is shown only after the drawing was read,
// as a drawing being opened is.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "model/DRDrawing.h"
#include "model/DRElementRectangle.h"
#include "model/ElementTestSupport.h"
#include "model/FakeModelServices.h"
#include "support/CSAlertPresenter.h"
#include "support/CSError.h"
#include "testkit/TestFiles.h"
#include "ui/FakeEditorPrefs.h"
#include "ui/FakeEditorWindowHost.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/EditorSetup.h"

namespace {

// A document window as the shell makes one: the canvas in a scroll area,
// the window not shown until asked.
struct CanvasWindow {
  CanvasWindow() {
    window.resize(320, 240);
    scroll = new QScrollArea(&window);
    scroll->setGeometry(0, 0, 320, 240);
    canvas = new DRDrawView;
    canvas->setDrawing(&drawing);
    canvas->setWindowController(&host);
    host.canvasHost = canvas;
    drawing.setDocumentHost(&host);
    scroll->setWidget(canvas);
    canvas->awakeFromNib();
    canvas->setDrawingFrame();
  }
  ~CanvasWindow() { drawing.setDocumentHost(nullptr); }
  // A rectangle at the frame (points), added to the drawing.
  DRElement* add(const QRectF& frame) {
    auto rect = std::make_unique<DRElementRectangle>();
    rect->setFrame(ConvertViewRect(frame));
    DRElement* element = rect.get();
    drawing.mutableElements().push_back(std::move(rect));
    return element;
  }
  void show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
  }

  // The drawing outlives the window and its canvas.
  DRDrawing drawing;
  QWidget window;
  QScrollArea* scroll = nullptr;
  DRDrawView* canvas = nullptr;
  FakeEditorWindowHost host{&window};
};

class DrawViewScrollOriginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupEditorResources();
    CSRecordingAlertPresenter::shared().clear();
    services.autosavePreference = false;
  }
  FakeModelServices services;
  FakeEditorPrefs prefs;
  SettingsScope settings;
  QTemporaryDir folder;
};

TEST_F(DrawViewScrollOriginTest, APackagesPositionIsRestoredOnceTheWindowShows) {
  const QString package = folder.filePath(QStringLiteral("Scrolled.TWdraw"));
  const QPointF scrolled(600, 450);
  {
    CanvasWindow saved;
    saved.add(QRectF(1500, 1200, 40, 30));
    saved.show();
    saved.canvas->setDrawingFrame();
    saved.canvas->scrollToPoint(scrolled);
    ASSERT_EQ(saved.canvas->visibleRect().topLeft(), scrolled);
    saved.drawing.setCreatePreview(false);
    CSError error;
    ASSERT_TRUE(saved.drawing.saveNative(package, false, &error)) << error.reason().toStdString();
  }
  const QString xml = QString::fromUtf8(ReadBytes(package + QStringLiteral("/drawing.xml")));
  ASSERT_TRUE(xml.contains(QStringLiteral("<position>{600, 450}</position>"))) << xml.toStdString();

  CanvasWindow opened;
  ASSERT_TRUE(opened.drawing.loadNativeFile(package));
  // Before the window shows, the origin read is the one the package holds.
  EXPECT_EQ(opened.canvas->scrollOrigin(), scrolled);
  opened.show();
  EXPECT_EQ(opened.canvas->visibleRect().topLeft(), scrolled);
  EXPECT_EQ(opened.canvas->scrollOrigin(), scrolled);
  EXPECT_EQ(opened.scroll->horizontalScrollBar()->value(), 600);
  EXPECT_EQ(opened.scroll->verticalScrollBar()->value(), 450);

  // Once applied, the user's own scrolling is what counts.
  opened.canvas->scrollToPoint(QPointF(100, 80));
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.canvas->scrollOrigin(), QPointF(100, 80));
}

TEST_F(DrawViewScrollOriginTest, AnOriginSetInAShownWindowScrollsAtOnce) {
  CanvasWindow shown;
  shown.add(QRectF(900, 700, 40, 30));
  shown.show();
  shown.canvas->setScrollOrigin(QPointF(300, 200));
  EXPECT_EQ(shown.canvas->visibleRect().topLeft(), QPointF(300, 200));
}

TEST_F(DrawViewScrollOriginTest, AViewportResizeMeasuresTheElementsAgainOnlyAfterAReportedChange) {
  CanvasWindow window;
  DRElement* element = window.add(QRectF(100, 80, 40, 30));
  window.show();
  ASSERT_LT(window.canvas->width(), 1000);

  // Moved in place without a report: the viewport's resize keeps the extent
  // measured before; asked for itself, the frame measures again.
  element->setFrame(ConvertViewRect(QRectF(1500, 80, 40, 30)));
  window.scroll->resize(300, 230);
  QCoreApplication::processEvents();
  EXPECT_LT(window.canvas->width(), 1000);
  window.canvas->setDrawingFrame();
  EXPECT_GE(window.canvas->width(), 1540);

  // A reported change is measured at the next resize.
  element->setFrame(ConvertViewRect(QRectF(100, 1200, 40, 30)));
  window.drawing.noteElementsChanged();
  window.scroll->resize(320, 240);
  QCoreApplication::processEvents();
  EXPECT_GE(window.canvas->height(), 1230);
  EXPECT_LT(window.canvas->width(), 1000);

  // And a reported move.
  element->setFrame(ConvertViewRect(QRectF(1700, 1200, 40, 30)));
  window.drawing.noteElementsMoved({0}, ConvertViewPoint(1600, 0));
  window.scroll->resize(330, 250);
  QCoreApplication::processEvents();
  EXPECT_GE(window.canvas->width(), 1740);

  // So is a change of the list.
  window.add(QRectF(2500, 80, 40, 30));
  window.scroll->resize(300, 230);
  QCoreApplication::processEvents();
  EXPECT_GE(window.canvas->width(), 2540);
}

TEST_F(DrawViewScrollOriginTest, AZoomMeasuresTheElementsAgainOnlyAfterAReportedChange) {
  CanvasWindow window;
  DRElement* element = window.add(QRectF(100, 80, 40, 30));
  window.show();
  ASSERT_LT(window.canvas->width(), 1000);

  // Moved in place without a report: the zoom and the zoom steps keep the
  // extent measured before; asked for itself, the frame measures again.
  element->setFrame(ConvertViewRect(QRectF(1500, 80, 40, 30)));
  window.canvas->setZoomValue(2.0);
  EXPECT_LT(window.canvas->width(), 1000);
  window.canvas->zoomOnPoint(QPointF(100, 80), true);
  EXPECT_DOUBLE_EQ(window.canvas->zoom(), 1.75);
  EXPECT_LT(window.canvas->width(), 1000);
  window.canvas->setDrawingFrame();
  EXPECT_GE(window.canvas->width(), 1540 * 1.75);

  // A reported change is measured at the next zoom.
  element->setFrame(ConvertViewRect(QRectF(100, 1200, 40, 30)));
  window.drawing.noteElementsChanged();
  window.canvas->zoomOnPoint(QPointF(100, 80), true);
  EXPECT_DOUBLE_EQ(window.canvas->zoom(), 1.5);
  EXPECT_GE(window.canvas->height(), 1230 * 1.5);
  EXPECT_LT(window.canvas->width(), 1000);

  // So is a change of the list.
  window.add(QRectF(2500, 80, 40, 30));
  window.canvas->setZoomValue(1.0);
  EXPECT_GE(window.canvas->width(), 2540);
}

}  // namespace
