#include "foundation/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "foundation/data_dir.h"
#include "foundation/lang.h"
#include "platform/rtl/text.h"
#include "platform/win/shell.h"
#include "tests/foundation/file_fixture.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// A private add-in folder holding the product's English language file, and private user
// folders; the data folder is chosen afresh by each test.
class StartUp : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    AddIn = Home + "addin/";
    fs::create_directories(AddIn + "Languages");
    fs::copy_file(std::string(QB_SOURCE_DIR) + "/resources/languages/English.lng", AddIn + "Languages/English.lng");
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      if (const char* value = std::getenv(v)) saved_[v] = value;
      ::unsetenv(v);
    }
    ::setenv("XDG_DATA_HOME", (Home + "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Home + "config").c_str(), 1);
    SetLanguageFile("");
    win::SetMessageBoxSink([this](const win::TMessageBoxRequest& r) {
      Boxes.push_back(r.Text);
      return win::IDOK;
    });
  }
  void TearDown() override {
    win::SetMessageBoxSink({});
    SetLanguageLog(nullptr);
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    TempHome::TearDown();
  }

  // The lines of the newest start log, without their times.
  std::vector<std::string> StartLogLines() {
    std::vector<std::string> lines;
    const std::string text = ReadFile(StartLog()->FileName());
    for (size_t pos = text.find("\r\n"); pos != std::string::npos;) {
      const size_t end = text.find("\r\n", pos + 2);
      if (end == std::string::npos) break;
      const std::string line = text.substr(pos + 2, end - pos - 2);
      lines.push_back(line.substr(line.find("  ") + 2));
      pos = end;
    }
    return lines;
  }

  std::string AddIn;
  std::vector<std::string> Boxes;

 private:
  std::map<std::string, std::string> saved_;
};

TEST_F(StartUp, TheDataFolderIsTheHomeGivenElseTheModulesFolderWhenWritableElseTheUsersDataFolder) {
  struct Case {
    const char* name;
    bool home;
    std::string module;
    std::string dataDir;
  };
  const Case cases[] = {
      {"QUILLBRIDGE_HOME overrides", true, AddIn + "qb-host", Home},
      {"beside a module in a folder it may write", false, AddIn + "qb-host", AddIn},
      {"a module where it may not write", false, "/proc/no-such-folder/qb-host", Home + "data/Quillbridge/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.home) {
      ::setenv("QUILLBRIDGE_HOME", Home.c_str(), 1);
    } else {
      ::unsetenv("QUILLBRIDGE_HOME");
    }
    InitParams(c.module);
    EXPECT_EQ(DataDir(), c.dataDir);
    EXPECT_EQ(LogsDir(), c.dataDir + "Logs/");
    EXPECT_TRUE(fs::is_directory(c.dataDir));
    EXPECT_EQ(fs::path(StartLog()->FileName()).parent_path().string() + "/", LogsDir());
    EXPECT_EQ(ModuleFileName(), c.module);
  }
}

TEST_F(StartUp, TheStartLogTellsTheModuleTheDataFolderAndTheEnd) {
  ASSERT_TRUE(InitParams(AddIn + "qb-host"));
  EXPECT_EQ(StartLogLines(), (std::vector<std::string>{AddIn + "qb-host", "DataDir: " + Home, "OpenKey", "InitEnd"}));
  EXPECT_TRUE(EndsWith(LanguageFile(), "English.lng"));
  EXPECT_EQ(GetLangStr(11), "Cancel");
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(StartUp, WithoutALanguageFileTheModuleDoesNotLoad) {
  fs::remove_all(AddIn + "Languages");
  EXPECT_FALSE(InitParams(AddIn + "qb-host"));
  ASSERT_EQ(Boxes.size(), 1u);
  const std::vector<std::string> lines = StartLogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "InitEnd"), 0);
}

TEST_F(StartUp, AnUnwritableDataFolderStopsTheStart) {
  ::setenv("QUILLBRIDGE_HOME", "/proc/no-such-folder/", 1);
  EXPECT_THROW(InitParams(AddIn + "qb-host"), std::exception);
}

TEST(ShellHelpers, OpenDocumentOpensAddressesOnly) {
  EXPECT_FALSE(OpenDocument(""));
  EXPECT_FALSE(OpenDocument("/etc/passwd"));
  EXPECT_FALSE(OpenDocument("javascript:alert(1)"));
  win::SetShellOpenProgramForTesting("true");
  EXPECT_TRUE(OpenDocument("https://example.org/translator", "ignored"));
  win::SetShellOpenProgramForTesting("");
}

}  // namespace
}  // namespace qb
