#include "addin/help_viewer.h"

#include <gtest/gtest.h>

#include "platform/help/help_system.h"
#include "platform/help/html_help.h"

namespace qb {
namespace {

using help::HelpSystem;
using help::THtmlHelpCall;

// Another viewer that understands every keyword, as a second help format would.
class TOtherViewer : public help::ICustomHelpViewer {
 public:
  std::string GetViewerName() override { return "Other"; }
  int UnderstandsKeyword(const std::string&) override { return 1; }
  std::vector<std::string> GetHelpStrings(const std::string& s) override { return {"Other: " + s, "Other: more"}; }
  bool CanShowTableOfContents() override { return true; }
  void ShowTableOfContents() override { Shown = true; }
  void ShowHelp(const std::string&) override { Shown = true; }
  void NotifyID(int id) override { ID = id; }
  void SoftShutDown() override {}
  void ShutDown() override {}
  int ID = 0;
  bool Shown = false;
};

// The viewer installed as at the module's start-up, with the add-in's help file.
class HelpViewer : public ::testing::Test {
 protected:
  static constexpr const char* kHelpFile = "/opt/quillbridge/quillbridge.chm";
  void SetUp() override {
    InitHtmlHelpUnit();
    HelpSystem().SetApplicationHelpFile(kHelpFile);
    HelpSystem().SetHandle(99);
    help::ClearHtmlHelpCalls();
  }
  void TearDown() override {
    FinalizeHtmlHelpUnit();
    HelpSystem().SetApplicationHelpFile("");
    HelpSystem().SetHandle(0);
    help::ClearHtmlHelpCalls();
  }
};

TEST_F(HelpViewer, TheHelpCommandShowsTheTableOfContents) {
  EXPECT_TRUE(HelpSystem().HelpCommand(help::HELP_CONTENTS, 0));
  const std::vector<THtmlHelpCall> expected{{99, kHelpFile, help::HH_DISPLAY_TOC, std::uintptr_t{0}}};
  EXPECT_EQ(help::RecentHtmlHelpCalls(), expected);
}

TEST_F(HelpViewer, TopicsKeywordsAndContextsReachHtmlHelp) {
  EXPECT_TRUE(HelpSystem().HelpJump("profiles.htm"));
  EXPECT_TRUE(HelpSystem().HelpKeyword("Interval"));
  EXPECT_TRUE(HelpSystem().HelpContext(1040));
  const std::string file = kHelpFile;
  const std::vector<THtmlHelpCall> expected{{99, file + " ::/profiles.htm", help::HH_DISPLAY_TOPIC, std::uintptr_t{0}},
                                            {99, file, help::HH_DISPLAY_INDEX, std::string("Interval")},
                                            {99, file, help::HH_HELP_CONTEXT, std::uintptr_t{1040}}};
  EXPECT_EQ(help::RecentHtmlHelpCalls(), expected);
}

// Only a file whose extension is exactly ".chm" counts: the viewer answers 0 to every keyword
// and False to every topic and context of any other, and no request reaches HTML Help. The
// table of contents it offers whatever the file.
TEST_F(HelpViewer, OnlyCompiledHelpFilesAreUnderstood) {
  struct Case {
    const char* File;
    bool Chm;
  } cases[] = {{"/opt/q/quillbridge.chm", true}, {"quillbridge.chm", true},  {"/opt/q/quillbridge.CHM", false},
               {"/opt/q/quillbridge.hlp", false}, {"/opt/q.chm/help", false}, {"/opt/q/quillbridge.chm.txt", false},
               {"/opt/q/chm", false},             {"", false}};
  THtmlHelpViewer& viewer = *HtmlHelpViewer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    HelpSystem().SetApplicationHelpFile(c.File);
    help::ClearHtmlHelpCalls();
    EXPECT_EQ(viewer.UnderstandsKeyword("Sync"), c.Chm ? 1 : 0);
    EXPECT_EQ(viewer.UnderstandsTopic("start.htm"), c.Chm);
    EXPECT_EQ(viewer.UnderstandsContext(3, c.File), c.Chm);
    EXPECT_EQ(HelpSystem().HelpKeyword("Sync"), c.Chm);
    EXPECT_EQ(HelpSystem().HelpJump("start.htm"), c.Chm);
    EXPECT_EQ(HelpSystem().HelpContext(3), c.Chm);
    EXPECT_EQ(help::RecentHtmlHelpCalls().size(), c.Chm ? 3u : 0u);
    EXPECT_TRUE(viewer.CanShowTableOfContents());
  }
}

// Called outside a request, the viewer falls back on the application's help file.
TEST_F(HelpViewer, WithoutARequestsFileTheApplicationsIsUsed) {
  HtmlHelpViewer()->ShowTableOfContents();
  ASSERT_EQ(help::RecentHtmlHelpCalls().size(), 1u);
  EXPECT_EQ(help::RecentHtmlHelpCalls()[0].File, kHelpFile);
}

TEST_F(HelpViewer, AKeywordOffersOneHelpStringThatTheSelectorPicks) {
  THtmlHelpViewer& viewer = *HtmlHelpViewer();
  EXPECT_EQ(viewer.GetHelpStrings("Sync"), std::vector<std::string>{"HtmlHelp: Sync"});
  struct Case {
    std::vector<std::string> Keywords;
    int Chosen;
  } cases[] = {{{"HtmlHelp: Sync"}, 0},
               {{"Other: Sync", "HtmlHelp: Sync"}, 1},
               {{"HtmlHelp: Sync", "Other: Sync"}, 0},
               {{"Other: Sync", "HtmlHelp: A", "HtmlHelp: B", "Other"}, 2},
               {{"Other: Sync", "Html"}, 0},
               {{}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Keywords));
    EXPECT_EQ(viewer.SelectKeyword(c.Keywords), c.Chosen);
  }
  EXPECT_EQ(viewer.TableOfContents({"Other", "HtmlHelp"}), 1);
  EXPECT_EQ(viewer.TableOfContents({"Other", "HtmlHelp: x"}), -1);

  // Through the help system, beside another viewer that offers strings too.
  auto other = std::make_shared<TOtherViewer>();
  HelpSystem().RegisterViewer(other);
  EXPECT_TRUE(HelpSystem().HelpKeyword("Sync"));
  EXPECT_TRUE(HelpSystem().ShowTableOfContents());
  EXPECT_FALSE(other->Shown);
  EXPECT_EQ(help::RecentHtmlHelpCalls().size(), 2u);
  HelpSystem().Release(other->ID);
}

TEST_F(HelpViewer, ShuttingDownClosesEveryHelpWindow) {
  HelpSystem().SoftShutDown();
  HtmlHelpViewer()->ShutDown();
  const THtmlHelpCall closeAll{0, "", help::HH_CLOSE_ALL, std::uintptr_t{0}};
  EXPECT_EQ(help::RecentHtmlHelpCalls(), (std::vector<THtmlHelpCall>{closeAll, closeAll}));
  EXPECT_EQ(HtmlHelpViewer()->HelpManager(), nullptr);
}

TEST_F(HelpViewer, TheUnitInstallsAndRemovesTheViewerAndTheTester) {
  ASSERT_NE(HtmlHelpViewer(), nullptr);
  EXPECT_EQ(HtmlHelpViewer()->HelpManager(), &HelpSystem());
  EXPECT_GT(HtmlHelpViewer()->ViewerID(), 0);
  EXPECT_EQ(HelpSystem().HelpSelector(), HtmlHelpViewer());
  help::IWinHelpTester* tester = HelpSystem().WinHelpTester();
  ASSERT_NE(tester, nullptr);
  EXPECT_FALSE(tester->CanShowALink("a", kHelpFile));
  EXPECT_FALSE(tester->CanShowTopic("a", kHelpFile));
  EXPECT_FALSE(tester->CanShowContext(1, kHelpFile));
  EXPECT_TRUE(tester->GetHelpStrings("a").empty());
  EXPECT_EQ(tester->GetHelpPath(), "");
  EXPECT_EQ(tester->GetDefaultHelpFile(), "");
  const int viewers = HelpSystem().ViewerCount();
  FinalizeHtmlHelpUnit();
  EXPECT_EQ(HtmlHelpViewer(), nullptr);
  EXPECT_EQ(HelpSystem().ViewerCount(), viewers - 1);
  EXPECT_EQ(HelpSystem().HelpSelector(), nullptr);
  EXPECT_EQ(HelpSystem().WinHelpTester(), nullptr);
  InitHtmlHelpUnit();
}

}  // namespace
}  // namespace qb
