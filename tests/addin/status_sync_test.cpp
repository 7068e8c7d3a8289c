// The status window as seen by a synchronisation pass.

#include "addin/status_sync.h"

#include <gtest/gtest.h>

#include "addin/status.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"
#include "tests/addin/language_fixture.h"

namespace qb {
namespace {

class StatusSync : public ProductLanguage {
 protected:
  void TearDown() override {
    while (StatusForm()) HideStatus();
    ProductLanguage::TearDown();
  }

  ui::THeadlessBackend backend;
  // Reports a pass's progress into the shared status window; the tests reach it through its
  // TSyncStatus base, as a pass would.
  TStatusWindowSyncStatus status;
};

TEST_F(StatusSync, APassesStepsAndProgressMoveTheWindowsBar) {
  ShowStatusSteps("Sync", 0, false);
  TSyncStatus& pass = status;
  pass.SetStatusText("Sync home");
  // Five steps make the bar 500 long, 100 per step.
  pass.SetStatusStepCount(5);
  EXPECT_EQ(StatusForm()->ProgressBar1->Max(), 500);
  pass.NextStatusStep();
  pass.SetStatusProgress(1, 2);
  EXPECT_EQ(StatusForm()->ProgressBar1->Position(), 50);
  pass.NextStatusStep();
  pass.SetStatusProgress(5, 10);
  // Second step, 5 of 10: 100 for the finished step plus 50.
  EXPECT_EQ(StatusForm()->ProgressBar1->Position(), 150);
  EXPECT_EQ(StatusForm()->StatusLab->Caption(), "Sync home");
}

TEST_F(StatusSync, TheCancelButtonIsThePassesCancelAndIsSeenWhileItReports) {
  ShowStatusSteps("Sync", 0, false);
  EXPECT_FALSE(status.Cancelled());
  // The posted press runs only when messages are processed, which happens inside
  // SetStatusProgress, so Cancelled turns true there.
  ui::Application().Post([] { ui::user::Press(*StatusForm()->CancelBtn); });
  status.SetStatusProgress(1, 2);
  EXPECT_TRUE(status.Cancelled());
}

}  // namespace
}  // namespace qb
