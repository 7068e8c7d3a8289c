// The libraries a run of qb-host loads, as the dynamic loader reports them (LD_DEBUG=files), with
// Radicale on loopback: a run on the terminal loads no window toolkit (Qt, nor the ICU that comes
// with it); a run with windows loads the window libraries from beside qb-host, and Qt with them.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/host_fixture.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb {
namespace {

using test::Contains;

// The file names the loader reports opening: "file=NAME [0];  needed by ..." (a path for a
// library opened with dlopen).
std::set<std::string> LoadedLibraries(const std::string& LoaderTrace) {
  std::set<std::string> names;
  size_t at = 0;
  while ((at = LoaderTrace.find("file=", at)) != std::string::npos) {
    at += 5;
    const size_t end = LoaderTrace.find_first_of(" \n", at);
    const std::string path = LoaderTrace.substr(at, end - at);
    names.insert(path.substr(path.rfind('/') + 1));
  }
  return names;
}

bool AnyStartsWith(const std::set<std::string>& Names, const std::string& Prefix) {
  for (const std::string& name : Names)
    if (name.starts_with(Prefix)) return true;
  return false;
}

class WindowLibraries : public test::HostFixture {
 protected:
  test::ProgramResult TracedHost(const std::vector<std::string>& Args) {
    std::map<std::string, std::string> env = Env();
    env["LD_DEBUG"] = "files";
    return test::RunProgram(QB_HOST_PATH, Args, env);
  }
};

TEST_P(WindowLibraries, OnlyARunWithWindowsLoadsTheWindowToolkit) {
  WriteStandardProfile();
  struct Case {
    std::vector<std::string> Args;
    bool Windows;
    std::string Output;
  };
  const Case cases[] = {
      {{"--headless", "--sync", "Work"}, false, "The synchronisation has finished.\n"},
      {{"--headless", "--list"}, false, "Work\n"},
      {{"--list"}, true, "Work\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.size() == 1 ? c.Args[0] : c.Args[0] + " " + c.Args[1]);
    const test::ProgramResult run = TracedHost(c.Args);
    EXPECT_EQ(run.Code, 0) << run.Out;
    EXPECT_TRUE(Contains(run.Out, c.Output)) << run.Out;
    const std::set<std::string> loaded = LoadedLibraries(run.Err);
    EXPECT_TRUE(loaded.contains("libquillbridge_addin.so")) << run.Err;
    EXPECT_TRUE(loaded.contains("libquillbridge_forms.so")) << run.Err;
    EXPECT_EQ(AnyStartsWith(loaded, "libQt6"), c.Windows);
    EXPECT_EQ(AnyStartsWith(loaded, "libicu"), c.Windows);
    EXPECT_EQ(loaded.contains("libqb-host_windows.so"), c.Windows);
    EXPECT_EQ(loaded.contains("libquillbridge_ui.so"), c.Windows);
  }
}

// The add-in finds its window library in its own folder: qb-host and the add-in copied without
// it still run on the terminal, and with windows fail saying which library is missing.
TEST(WindowLibrary, MissingBesideTheAddInOnlyTheTerminalWorks) {
  namespace fs = std::filesystem;
  testing::TempHome home;
  const fs::path programs = fs::path(home.dir()) / "programs";
  fs::copy(fs::path(QB_HOST_PATH).parent_path(), programs, fs::copy_options::recursive);
  fs::remove(programs / "libquillbridge_ui.so");
  const std::map<std::string, std::string> env{{"QUILLBRIDGE_HOME", home.dir()}, {"LC_ALL", "C"}, {"LANG", "C"}};
  const std::string host = (programs / "qb-host").string();

  const test::ProgramResult terminal = test::RunProgram(host, {"--headless", "--list"}, env);
  EXPECT_EQ(terminal.Code, 0) << terminal.Err;
  const test::ProgramResult windows = test::RunProgram(host, {"--list"}, env);
  EXPECT_EQ(windows.Code, 1);
  EXPECT_TRUE(Contains(windows.Err, "The window library cannot be loaded: " + (programs / "libquillbridge_ui.so").string()))
      << windows.Err;
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowLibraries, ::testing::Values(test::ServerKind::Radicale), test::ServerTestName);

}  // namespace
}  // namespace qb
