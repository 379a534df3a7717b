/*
 * Checks DRInterchangeServices on three tasks: deciding which paths are QuickDraw pictures,
 * loading SVG elements while failing other formats with an alert, and reverting a drawing whose
 * SVG uses clipping. Alerts go to the shared recording presenter, so each test drains it before
 * the action and reads only what that action raised.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "interchange/DRInterchangeServices.h"
#include "model/DRDrawing.h"
#include "platform/ExtendedAttributes.h"
#include "support/CSAlertPresenter.h"
#include "support/Files.h"
#include "testkit/QStringPrinter.h"
#include "testkit/TestFiles.h"

namespace {

// Clearing matters because the presenter is shared, so alerts left by earlier tests would
// otherwise be counted here.
std::vector<CSRecordingAlertPresenter::Alert> TakeAlerts() {
  CSRecordingAlertPresenter& presenter = CSRecordingAlertPresenter::shared();
  std::vector<CSRecordingAlertPresenter::Alert> alerts = presenter.alerts();
  presenter.clear();
  return alerts;
}

}  // namespace

TEST(InterchangeServices, QuickdrawFilesByExtensionOrFileType) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const DRInterchangeServices services;
  // None of these files exist, so the extension alone decides, without regard to case.
  for (const char* name : {"a.pict", "B.PIC", "c.Pict"}) {
    EXPECT_TRUE(services.isQuickdrawFile(folder.filePath(QString::fromLatin1(name)))) << name;
  }
  // Only the last suffix counts: "a.pict.txt" ends in txt, and "pict" has no extension at all.
  for (const char* name : {"a.png", "pict", "a.pict.txt", "a.picture"}) {
    EXPECT_FALSE(services.isQuickdrawFile(folder.filePath(QString::fromLatin1(name)))) << name;
  }

  const QString typed = folder.filePath(QStringLiteral("Picture"));
  WriteBytes(typed, QByteArray(600, '\0'));
  // Without a Finder type, a file with no extension is not a picture, whatever its size.
  EXPECT_FALSE(services.isQuickdrawFile(typed));
  // The type check needs user extended attributes, which some file systems refuse.
  if (!UserAttributesWork(folder.path())) GTEST_SKIP() << "no user extended attributes here";
  QByteArray info(32, '\0');
  // The first four bytes of the Finder info hold the file type, here PICT.
  info.replace(0, 8, "PICTttxt");
  ASSERT_TRUE(SetExtendedAttribute(typed, kFinderInfoAttribute, info));
  EXPECT_TRUE(services.isQuickdrawFile(typed));
  // The type counts only for a file without an extension.
  const QString named = folder.filePath(QStringLiteral("Picture.dat"));
  WriteBytes(named, QByteArray(600, '\0'));
  ASSERT_TRUE(SetExtendedAttribute(named, kFinderInfoAttribute, info));
  EXPECT_FALSE(services.isQuickdrawFile(named));
}

TEST(InterchangeServices, SvgFilesGoToTheReaderOtherKindsFailWithTheAlert) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString svg = folder.filePath(QStringLiteral("Shapes.svg"));
  WriteBytes(svg, "<svg xmlns='http://www.w3.org/2000/svg'><rect width='8' height='4'/></svg>");
  DRInterchangeServices services;
  TakeAlerts();
  const std::optional<DRElementList> elements = services.loadElementsFromSvgFile(svg);
  ASSERT_TRUE(elements);
  ASSERT_EQ(elements->size(), 1u);
  // Each user unit is scaled by 9525, so the width of 8 becomes 76200, with the frame at the
  // origin.
  EXPECT_EQ(elements->front()->frame(), (CSRect{0, 0, 8 * 9525, 4 * 9525}));
  EXPECT_FALSE(services.loadElementsFromEmfFile(QStringLiteral("/tmp/Old.emf")).has_value());
  const auto alerts = TakeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Can't open file."));
  EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("I can't import the file \"Old.emf\". I can't read the EMF file."));
}

TEST(InterchangeServices, RevertSaysAgainWhatTheImportLeavesOut) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString svg = folder.filePath(QStringLiteral("Clipped.svg"));
  WriteBytes(svg, "<svg xmlns='http://www.w3.org/2000/svg'><rect width='8' height='4' clip-path='url(#c)'/></svg>");
  DRInterchangeServices services;
  // The revert loads through the registered services, and resetting the services to null afterward
  // keeps this local instance from outliving the test.
  SetModelServices(&services);
  DRDrawing drawing;
  drawing.setFilePath(svg);
  TakeAlerts();
  // The clip path is dropped but the rect still loads, and exactly one alert reports what was left
  // out.
  drawing.revert();
  SetModelServices(nullptr);
  EXPECT_EQ(drawing.elements().size(), 1u);
  const auto alerts = TakeAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, QStringLiteral("Part of the drawing was left out or drawn differently."));
  EXPECT_EQ(alerts[0].moreInfo, QStringLiteral("The file \"Clipped.svg\" uses clipping paths, which TWdraw leaves out."));
}
