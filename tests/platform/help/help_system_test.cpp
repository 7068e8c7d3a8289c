#include "platform/help/help_system.h"

#include <gtest/gtest.h>

namespace qb::help {
namespace {

// A viewer that understands what it is told to and writes down what it was asked to show.
class TFakeViewer : public ICustomHelpViewer, public IExtendedHelpViewer {
 public:
  TFakeViewer(std::string name, std::vector<std::string>& shown) : name_(std::move(name)), shown_(shown) {}
  bool Keywords = true, Contents = true, Topics = true;
  int ID = 0;
  std::string FileSeen;

  std::string GetViewerName() override { return name_; }
  int UnderstandsKeyword(const std::string&) override { return Keywords ? 1 : 0; }
  std::vector<std::string> GetHelpStrings(const std::string& s) override { return {name_ + ": " + s}; }
  bool CanShowTableOfContents() override { return Contents; }
  void ShowTableOfContents() override { Show("contents"); }
  void ShowHelp(const std::string& s) override { Show("keyword " + s); }
  void NotifyID(int id) override { ID = id; }
  void SoftShutDown() override { Show("closed"); }
  void ShutDown() override {}
  bool UnderstandsTopic(const std::string&) override { return Topics; }
  void DisplayTopic(const std::string& t) override { Show("topic " + t); }
  bool UnderstandsContext(int, const std::string& file) override { return Topics && !file.empty(); }
  void DisplayHelpByContext(int c, const std::string& file) override { Show("context " + std::to_string(c)); }

 private:
  void Show(const std::string& what) {
    FileSeen = HelpSystem().GetHelpFile();
    shown_.push_back(name_ + " " + what);
  }
  std::string name_;
  std::vector<std::string>& shown_;
};

// Picks the entry or the viewer it is told to.
class TFakeSelector : public IHelpSelector {
 public:
  int Keyword = 0, Contents = 0;
  std::vector<std::string> Offered;
  int SelectKeyword(const std::vector<std::string>& k) override {
    Offered = k;
    return Keyword;
  }
  int TableOfContents(const std::vector<std::string>& c) override {
    Offered = c;
    return Contents;
  }
};

class HelpSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first = std::make_shared<TFakeViewer>("First", shown);
    second = std::make_shared<TFakeViewer>("Second", shown);
    EXPECT_EQ(HelpSystem().RegisterViewer(first), &HelpSystem());
    HelpSystem().RegisterViewer(second);
    HelpSystem().SetApplicationHelpFile("/opt/qb/quillbridge.chm");
  }
  void TearDown() override {
    HelpSystem().Release(first->ID);
    HelpSystem().Release(second->ID);
    HelpSystem().AssignHelpSelector(nullptr);
    HelpSystem().SetApplicationHelpFile("");
  }
  std::vector<std::string> shown;
  std::shared_ptr<TFakeViewer> first, second;
};

TEST_F(HelpSystemTest, ViewersGetTheirNumbersAndAreReleasedByThem) {
  EXPECT_GT(first->ID, 0);
  EXPECT_NE(first->ID, second->ID);
  EXPECT_EQ(HelpSystem().ViewerCount(), 2);
  HelpSystem().Release(first->ID);
  HelpSystem().Release(first->ID);
  HelpSystem().Release(-5);
  EXPECT_EQ(HelpSystem().ViewerCount(), 1);
  EXPECT_TRUE(HelpSystem().HelpCommand(HELP_CONTENTS, 0));
  EXPECT_EQ(shown, std::vector<std::string>{"Second contents"});
}

// The request's help file is the application's while a viewer serves it, and no longer after.
TEST_F(HelpSystemTest, ARequestCarriesTheApplicationsHelpFile) {
  EXPECT_TRUE(HelpSystem().HelpCommand(HELP_CONTENTS, 0));
  EXPECT_EQ(first->FileSeen, "/opt/qb/quillbridge.chm");
  EXPECT_EQ(HelpSystem().GetHelpFile(), "");
  EXPECT_TRUE(HelpSystem().HelpCommand(HELP_CONTEXT, 12));
  EXPECT_FALSE(HelpSystem().HelpCommand(0x0002, 0));
  EXPECT_EQ(shown, (std::vector<std::string>{"First contents", "First context 12"}));
}

TEST_F(HelpSystemTest, TheSelectorPicksAmongViewers) {
  auto selector = std::make_shared<TFakeSelector>();
  struct Case {
    const char* Name;
    int Pick;
    const char* Shown;
  } cases[] = {{"second entry", 1, "Second keyword Sync"},
               {"first entry", 0, "First keyword Sync"},
               {"outside the list", 2, "First keyword Sync"},
               {"below the list", -1, "First keyword Sync"}};
  HelpSystem().AssignHelpSelector(selector);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    shown.clear();
    selector->Keyword = c.Pick;
    EXPECT_TRUE(HelpSystem().HelpKeyword("Sync"));
    EXPECT_EQ(selector->Offered, (std::vector<std::string>{"First: Sync", "Second: Sync"}));
    EXPECT_EQ(shown, std::vector<std::string>{c.Shown});
  }
  shown.clear();
  selector->Contents = 1;
  EXPECT_TRUE(HelpSystem().ShowTableOfContents());
  EXPECT_EQ(selector->Offered, (std::vector<std::string>{"First", "Second"}));
  selector->Contents = -1;
  EXPECT_TRUE(HelpSystem().ShowTableOfContents());
  EXPECT_EQ(shown, (std::vector<std::string>{"Second contents", "First contents"}));
}

// Only viewers that understand a request are asked to show it; with one of them no selector is
// asked; with none the request is not taken.
TEST_F(HelpSystemTest, RequestsGoToTheViewersThatUnderstandThem) {
  auto selector = std::make_shared<TFakeSelector>();
  selector->Keyword = 0;
  HelpSystem().AssignHelpSelector(selector);
  first->Keywords = first->Contents = first->Topics = false;
  EXPECT_TRUE(HelpSystem().HelpKeyword("Sync"));
  EXPECT_TRUE(HelpSystem().ShowTableOfContents());
  EXPECT_TRUE(HelpSystem().HelpJump("start.htm"));
  EXPECT_TRUE(HelpSystem().HelpContext(3));
  EXPECT_TRUE(selector->Offered.empty());
  EXPECT_EQ(shown, (std::vector<std::string>{"Second keyword Sync", "Second contents", "Second topic start.htm",
                                             "Second context 3"}));
  second->Keywords = second->Contents = second->Topics = false;
  EXPECT_FALSE(HelpSystem().HelpKeyword("Sync"));
  EXPECT_FALSE(HelpSystem().ShowTableOfContents());
  EXPECT_FALSE(HelpSystem().HelpJump("start.htm"));
  EXPECT_FALSE(HelpSystem().HelpContext(3));
}

TEST_F(HelpSystemTest, SoftShutDownReachesEveryViewer) {
  HelpSystem().SoftShutDown();
  EXPECT_EQ(shown, (std::vector<std::string>{"First closed", "Second closed"}));
}

}  // namespace
}  // namespace qb::help
