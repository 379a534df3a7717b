/*
 * Tests the editor's seams: the pane factory, prefs, favourite colours, app services, dialogs and
 * clipboard. Each is reached through an accessor that answers with a built-in default until a fake
 * is constructed. The fake stays in effect while it lives. Scoped blocks show that once the fake
 * is destroyed, the accessor falls back to the default again, so tests don't leak registrations
 * into each other.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QWidget>
#include <memory>

#include "testkit/QStringPrinter.h"
#include "ui/FakeClipboardServices.h"
#include "ui/FakeEditorAppServices.h"
#include "ui/FakeEditorDialogs.h"
#include "ui/FakeEditorPrefs.h"
#include "ui/FakeFavoriteColorManager.h"
#include "ui/FakePaneFactory.h"
#include "ui/editor/DRClipboardServices.h"
#include "ui/editor/DREditorAppServices.h"
#include "ui/editor/DREditorDialogs.h"
#include "ui/editor/DREditorPrefs.h"
#include "ui/editor/DRFavoriteColorManager.h"
#include "ui/editor/DRPaneFactory.h"

namespace {

TEST(PaneFactory, AClassNobodyMakesGetsAPlainWidgetNamedAfterItsFile) {
  QWidget parent;
  // With no factory registered, CreatePane makes a plain widget named after its second argument
  // and parented to the given widget.
  QWidget* pane = CreatePane(QStringLiteral("DRPropFillVC"), QStringLiteral("PropFill"), &parent);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->objectName(), QStringLiteral("PropFill"));
  EXPECT_EQ(pane->parent(), &parent);

  // This factory only makes DRPropLineVC, naming its widget "class:file". DRPropShadowVC falls
  // back to a plain widget, yet the factory still records both requests in order.
  FakePaneFactory factory({QStringLiteral("DRPropLineVC")});
  pane = CreatePane(QStringLiteral("DRPropLineVC"), QStringLiteral("PropLine"), &parent);
  EXPECT_EQ(pane->objectName(), QStringLiteral("DRPropLineVC:PropLine"));
  pane = CreatePane(QStringLiteral("DRPropShadowVC"), QStringLiteral("PropShadow"), &parent);
  EXPECT_EQ(pane->objectName(), QStringLiteral("PropShadow"));
  EXPECT_EQ(pane->parent(), &parent);
  EXPECT_EQ(factory.requested, (QStringList{QStringLiteral("DRPropLineVC"), QStringLiteral("DRPropShadowVC")}));
}

TEST(EditorSeams, DefaultsAnswerUntilSomethingIsRegistered) {
  // With nothing registered, the prefs answer -1 and true.
  EXPECT_EQ(EditorPrefs().favoriteColorCount(), -1);
  EXPECT_TRUE(EditorPrefs().showRecentColors());
  {
    FakeEditorPrefs prefs;
    prefs.favoriteCount = 4;
    EXPECT_EQ(EditorPrefs().favoriteColorCount(), 4);
    // Setters pass through to the registered fake.
    EditorPrefs().setFavoriteColorCount(0);
    EXPECT_EQ(prefs.favoriteCount, 0);
  }
  EXPECT_EQ(EditorPrefs().favoriteColorCount(), -1);

  // With no manager registered, the add is dropped and the count stays 0.
  FavoriteColorManager().addKolor(0x64FF0000, true);
  EXPECT_EQ(FavoriteColorManager().kolorCount(), 0);
  {
    FakeFavoriteColorManager favourites;
    FavoriteColorManager().addKolor(0x64FF0000, true);
    // Only one of these two adds is kept by the fake, so the count is 1.
    FavoriteColorManager().addKolor(g_blackKolor, true);
    EXPECT_EQ(FavoriteColorManager().kolorCount(), 1);
  }
  EXPECT_EQ(FavoriteColorManager().kolorCount(), 0);
}

// Receives the colours of the panel.
class Swatches : public DRColorPanelDelegate {
 public:
  std::vector<std::pair<Kolor, int>> received;
  // Records each colour with its swatch in arrival order, so the test can compare the whole
  // sequence at once.
  void setKolor(Kolor kolor, int swatch) override { received.emplace_back(kolor, swatch); }
};

TEST(EditorSeams, ColourPanelRequestsReachTheRegisteredServices) {
  Swatches swatches;
  EditorAppServices().openColorPanel(3, 0x64FF0000, &swatches);  // nobody registered: nothing
  {
    FakeEditorAppServices services;
    EditorAppServices().openColorPanel(5, 0x64FF0000, &swatches);  // not a panel swatch
    EditorAppServices().openColorPanel(11, 0x6400FF00, &swatches);
    // The chosen colour goes to the delegate of the panel that was opened, tagged with swatch 11.
    services.chooseKolor(0x640000FF);
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_EQ(services.opened[0].swatch, 11);
  }
  // With the fake gone this is again a no-op, so received holds only the one colour.
  EditorAppServices().openColorPanel(3, 0x64FF0000, &swatches);
  EXPECT_EQ(swatches.received, (std::vector<std::pair<Kolor, int>>{{0x640000FF, 11}}));
}

TEST(EditorSeams, WithoutTheSheetThePaintingSizeIsCancelled) {
  int answers = 0;
  bool chosen = true;
  const auto done = [&](bool success, QSizeF) {
    ++answers;
    chosen = success;
  };
  // The default dialogs answer at once with success false, so the caller is never left waiting for
  // a sheet.
  EditorDialogs().getPaintingSize(nullptr, QSizeF(200, 100), done);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(EditorDialogs().runOpenPanel(nullptr, QStringLiteral("Place"), {QStringLiteral("png")}).isEmpty());

  FakeEditorDialogs dialogs;
  dialogs.chosenSize = QSizeF(64, 48);
  // Set only around the call so the fake can record the value it sees, then reset to 0 so later
  // tests start clean.
  g_centerFlag = 23;
  QSizeF size;
  EditorDialogs().getPaintingSize(nullptr, QSizeF(200, 100), [&](bool success, QSizeF chosenSize) {
    chosen = success;
    size = chosenSize;
  });
  g_centerFlag = 0;
  EXPECT_TRUE(chosen);
  EXPECT_EQ(size, QSizeF(64, 48));
  EXPECT_EQ(dialogs.offeredSize, QSizeF(200, 100));
  EXPECT_EQ(dialogs.centerFlagSeen, 23);
  EditorDialogs().runAlignSheet(nullptr);
  // The fake lists each sheet it was asked to show, in order.
  EXPECT_EQ(dialogs.sheets, (QStringList{QStringLiteral("paintingSize"), QStringLiteral("align")}));
}

TEST(EditorSeams, TheDefaultClipboardOffersImageTypesAndPrivatePasteboards) {
  const QStringList types = ClipboardServices().PasteboardImageTypes();
  ASSERT_GE(types.size(), 6);
  EXPECT_EQ(types.mid(0, 6),
            (QStringList{QStringLiteral("image/jpeg"), QStringLiteral("image/jp2"), QStringLiteral("image/tiff"),
                         QStringLiteral("image/gif"), QStringLiteral("image/png"), QStringLiteral("image/bmp")}));
  QStringList unique = types;
  // removeDuplicates returns how many entries it dropped; 0 means each type appears once.
  EXPECT_EQ(unique.removeDuplicates(), 0);
  const std::unique_ptr<QMimeData> first = ClipboardServices().dragPasteboard();
  const std::unique_ptr<QMimeData> second = ClipboardServices().dragPasteboard();
  ASSERT_TRUE(first && second);
  // Each call hands the caller a new, empty QMimeData owned through unique_ptr.
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(first->formats().isEmpty());
  // The default paste with null arguments does nothing and returns null.
  EXPECT_EQ(ClipboardServices().PasteImageCore(nullptr, CSImage(), nullptr, nullptr, true, -1, -1), nullptr);

  FakeClipboardServices clipboard;
  QMimeData pasteboard;
  // Once the fake is registered, CopyElements reaches it and is counted once.
  ClipboardServices().CopyElements(nullptr, &pasteboard);
  EXPECT_EQ(clipboard.copyCount, 1);
}

}  // namespace
