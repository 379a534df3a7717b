// The interface keeps one font: choosing the text tool, whose options show
// the default text font, changes neither the font the menus are drawn in
// nor the size they were laid out for, and every title is drawn whole.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEngine>
#include <QTextItem>
#include <QtTest/QTest>
#include <vector>

#include "PaneTestSupport.h"
#include "model/DRTool.h"
#include "ui/EventDriver.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/DRToolOptionsContainer.h"
#include "ui/editor/DRToolbarView.h"
#include "ui/editor/InterfaceStyle.h"
#include "ui/shell/DRMainMenu.h"

namespace {

struct DrawnText {
  QString text;
  QFont font;  // as drawn, at the device's resolution
};

// A paint device at a widget's resolution that draws nothing and keeps the
// texts painted on it, each with the font it was drawn in.
class TextRecorder : public QPaintDevice {
 public:
  TextRecorder(QSize size, int dpi) : m_size(size), m_dpi(dpi) {}
  ~TextRecorder() override { delete m_engine; }

  QPaintEngine* paintEngine() const override {
    if (!m_engine) m_engine = new Engine(const_cast<TextRecorder*>(this));
    return m_engine;
  }
  const std::vector<DrawnText>& texts() const { return m_texts; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return m_size.width();
      case PdmHeight:
        return m_size.height();
      case PdmWidthMM:
        return m_size.width() * 254 / (10 * m_dpi);
      case PdmHeightMM:
        return m_size.height() * 254 / (10 * m_dpi);
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return m_dpi;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
    }
    return 0;
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(TextRecorder* device) : QPaintEngine(AllFeatures), m_device(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      m_device->m_texts.push_back({item.text(), item.font()});
    }
    Type type() const override { return User; }

   private:
    TextRecorder* m_device;
  };

  QSize m_size;
  int m_dpi;
  mutable Engine* m_engine = nullptr;
  std::vector<DrawnText> m_texts;
};

// The menu laid out as it opens, then drawn: every item's title must come out
// whole, in the menu's own font, and fit its row in the font it was drawn in.
void ExpectDrawnWhole(QMenu* menu) {
  SCOPED_TRACE(qPrintable(menu->objectName().isEmpty() ? menu->title() : menu->objectName()));
  menu->adjustSize();
  const int menuPixels = QFontInfo(menu->font()).pixelSize();
  TextRecorder recorder(menu->size(), menu->logicalDpiY());
  menu->render(&recorder);
  QStringList drawn;
  for (const DrawnText& text : recorder.texts()) {
    drawn.append(text.text);
    EXPECT_EQ(QFontInfo(text.font).pixelSize(), menuPixels) << qPrintable(text.text);
  }
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible() || action->text().isEmpty()) continue;
    // A title may carry its shortcut after a tab; the two are drawn apart.
    const QString title = QString(action->text()).remove(u'&').section(u'\t', 0, 0);
    const qsizetype index = drawn.indexOf(title);
    ASSERT_GE(index, 0) << qPrintable(title) << " drawn as: " << qPrintable(drawn.join(u'|'));
    const QFont& font = recorder.texts()[size_t(index)].font;
    EXPECT_GT(menu->actionGeometry(action).width(), QFontMetrics(font).horizontalAdvance(title)) << qPrintable(title);
  }
}

class InterfaceFontTest : public DrawingWindowTest {
 protected:
  // The application's style, as the application installs it on launch.
  void prepareWindow() override {
    m_styleBefore = QApplication::style()->name();
    InterfaceStyle::install();
  }
  void TearDown() override {
    DrawingWindowTest::TearDown();
    if (!m_styleBefore.isEmpty()) QApplication::setStyle(m_styleBefore);
  }
  std::vector<QMenu*> menus() const {
    DRInfobarView* bar = controller->infoBarView();
    std::vector<QMenu*> result{bar->colorOptionsMenu(), bar->arrowMenu()};
    if (DRMainMenu* main = DRMainMenu::of(controller)) {
      for (const QString& title : {DRMainMenu::kDrawMenu, DRMainMenu::kTextMenu, DRMainMenu::kEditMenu}) {
        if (QMenu* menu = main->menu(title)) result.push_back(menu);
      }
    }
    return result;
  }

 private:
  QString m_styleBefore;
};

TEST_F(InterfaceFontTest, TheTextToolLeavesTheMenuFontAlone) {
  // A new palette picks the select tool on a short timer after it opens
  // (10 ms); a tool chosen before that runs is taken back, so the test lets
  // the timer run first. Waiting longer than the timer cannot change the result.
  DRToolbarView* toolbar = controller->toolbarView();
  QTest::qWait(60);
  Spin();
  ASSERT_EQ(toolbar->selectedTool(), kToolSelect);
  const std::vector<QMenu*> all = menus();
  ASSERT_GE(all.size(), 5u);
  const QFont appFont = QApplication::font();
  std::vector<QSize> before;
  for (QMenu* menu : all) {
    ExpectDrawnWhole(menu);
    before.push_back(menu->sizeHint());
  }

  // The text tool, a click in the canvas and a word typed in the default
  // text font, as a user starts a text.
  toolbar->setSelectedTool(kToolText);
  Spin();
  auto* options = controller->window()->findChild<DRToolOptionsContainer*>();
  ASSERT_NE(options, nullptr);
  ASSERT_EQ(options->selectedIdentifier(), QStringLiteral("text"));
  DRDrawView* canvas = controller->drawView();
  EventDriver(canvas).click(QPointF(60, 60));
  ASSERT_NE(canvas->typingView(), nullptr);
  QTest::keyClicks(canvas->typingView(), QStringLiteral("Hello"));
  Spin();
  EXPECT_EQ(QApplication::font(), appFont);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->sizeHint(), before[i]) << qPrintable(all[i]->title());
    ExpectDrawnWhole(all[i]);
  }
  // Menus opened for the first time after the text was laid out.
  DRMainMenu* main = DRMainMenu::of(controller);
  ASSERT_NE(main, nullptr);
  for (const QString& title : {DRMainMenu::kFileMenu, DRMainMenu::kArrangeMenu, DRMainMenu::kViewMenu}) {
    QMenu* menu = main->menu(title);
    ASSERT_NE(menu, nullptr) << qPrintable(title);
    ExpectDrawnWhole(menu);
  }
}

}  // namespace
