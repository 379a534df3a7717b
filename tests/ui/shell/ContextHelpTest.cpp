#include <gtest/gtest.h>

#include <QWhatsThis>
#include <QWidget>

#include "ShellTestSupport.h"
#include "ui/FakeHelpViewer.h"

TEST_F(ShellTest, ContextHelpModeEndsAtOnceAndTheHelpOpens) {
  FakeHelpViewer help;
  RecordingDelegate delegate;
  CSKernelOptions options;
  options.osReleasePath = home() + QStringLiteral("/none");
  options.appDelegate = &delegate;
  CSKernel kernel(options);
  QWidget window;  // the mode announces itself to the windows
  window.show();

  QWhatsThis::enterWhatsThisMode();
  Spin();
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  ASSERT_EQ(help.shown.size(), 1u);
  EXPECT_EQ(help.shown[0].first, kNoHelpTopic);

  // Ending a mode that is not on does nothing.
  delegate.endContextHelpMode();
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
}
