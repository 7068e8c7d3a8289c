#include "platform/help/html_help.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/win/shell.h"

namespace qb::help {
namespace {

// A help file in a folder of its own, and an opener that writes down the file it was given.
class HtmlHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (std::filesystem::temp_directory_path() / "qb-help-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
    helpFile_ = dir_ + "/quillbridge.chm";
    std::ofstream(helpFile_) << "ITSF";
    opened_ = dir_ + "/opened";
    const std::string opener = dir_ + "/opener";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << opened_ << "\n";
    ::chmod(opener.c_str(), 0700);
    win::SetShellOpenProgramForTesting(opener);
    ClearHtmlHelpCalls();
  }
  void TearDown() override {
    win::SetShellOpenProgramForTesting("");
    ClearHtmlHelpCalls();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The files the opener was given, once it has written as many.
  std::string Opened(size_t lines) const {
    std::string text;
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(opened_);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

  std::string dir_, helpFile_, opened_;
};

TEST_F(HtmlHelp, TheHelpFileIsTheTextBeforeTheTopic) {
  struct Case {
    const char* File;
    const char* HelpFile;
  } cases[] = {{"/a/quillbridge.chm ::/start.htm", "/a/quillbridge.chm"},
               {"/a/quillbridge.chm::/start.htm", "/a/quillbridge.chm"},
               {"/a/quillbridge.chm", "/a/quillbridge.chm"},
               {"/a/my help.chm  ", "/a/my help.chm"},
               {"::/start.htm", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(HelpFileOf(c.File), c.HelpFile) << c.File;
}

// Every command that shows help opens the help file itself, also when a topic is asked for.
TEST_F(HtmlHelp, ShowingCommandsOpenTheHelpFileAndAreRecorded) {
  EXPECT_NE(HtmlHelpW(7, helpFile_, HH_DISPLAY_TOC, std::uintptr_t{0}), 0);
  EXPECT_NE(HtmlHelpW(7, helpFile_ + " ::/sync.htm", HH_DISPLAY_TOPIC, std::uintptr_t{0}), 0);
  EXPECT_NE(HtmlHelpW(7, helpFile_, HH_DISPLAY_INDEX, std::string("Profiles")), 0);
  EXPECT_NE(HtmlHelpW(7, helpFile_, HH_HELP_CONTEXT, std::uintptr_t{42}), 0);
  EXPECT_EQ(Opened(4), helpFile_ + "\n" + helpFile_ + "\n" + helpFile_ + "\n" + helpFile_ + "\n");
  const std::vector<THtmlHelpCall> expected{{7, helpFile_, HH_DISPLAY_TOC, std::uintptr_t{0}},
                                            {7, helpFile_ + " ::/sync.htm", HH_DISPLAY_TOPIC, std::uintptr_t{0}},
                                            {7, helpFile_, HH_DISPLAY_INDEX, std::string("Profiles")},
                                            {7, helpFile_, HH_HELP_CONTEXT, std::uintptr_t{42}}};
  EXPECT_EQ(RecentHtmlHelpCalls(), expected);
}

// Nothing is opened for a file that is not there, for closing, or for an unknown command; the
// calls are recorded all the same.
TEST_F(HtmlHelp, CommandsThatShowNothingReturnNoWindow) {
  EXPECT_EQ(HtmlHelpW(0, dir_ + "/gone.chm", HH_DISPLAY_TOC, std::uintptr_t{0}), 0);
  EXPECT_EQ(HtmlHelpW(0, "", HH_DISPLAY_TOC, std::uintptr_t{0}), 0);
  EXPECT_EQ(HtmlHelpW(0, dir_, HH_DISPLAY_TOC, std::uintptr_t{0}), 0);
  EXPECT_EQ(HtmlHelpW(0, "", HH_CLOSE_ALL, std::uintptr_t{0}), 0);
  EXPECT_EQ(HtmlHelpW(0, helpFile_, 0x00FF, std::uintptr_t{0}), 0);
  EXPECT_EQ(RecentHtmlHelpCalls().size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(opened_));
}

TEST_F(HtmlHelp, TheHistoryKeepsTheLastCalls) {
  for (unsigned i = 0; i < kHtmlHelpHistory + 3; ++i) HtmlHelpW(0, "", HH_CLOSE_ALL, std::uintptr_t{i});
  const std::vector<THtmlHelpCall> calls = RecentHtmlHelpCalls();
  ASSERT_EQ(calls.size(), kHtmlHelpHistory);
  EXPECT_EQ(calls.front().Data, THtmlHelpData(std::uintptr_t{3}));
  EXPECT_EQ(calls.back().Data, THtmlHelpData(std::uintptr_t{kHtmlHelpHistory + 2}));
}

}  // namespace
}  // namespace qb::help
