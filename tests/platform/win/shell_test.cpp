#include "platform/win/shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace qb::win {
namespace {

TEST(Shell, OpensOnlyWebAndMailAddresses) {
  struct Case {
    const char* Url;
    bool Accepted;
  } cases[] = {
      {"https://example.org/help", true}, {"HTTP://EXAMPLE.ORG", true},   {"mailto:support@example.org", true},
      {"http://", false},                 {"mailto:", false},             {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},     {"/usr/bin/xterm", false},      {"-https://x", false},
      {"https://x/\nrm", false},          {"https://x/\x7f", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsShellOpenURL(c.Url), c.Accepted) << c.Url;
  SetShellOpenProgramForTesting("/bin/false-is-never-run");
  EXPECT_FALSE(ShellOpenURL("file:///etc/passwd"));
  EXPECT_FALSE(ShellOpenURL("https://example.org"));  // the opener cannot be started
  SetShellOpenProgramForTesting("");
}

// The opener gets the address as one argument, untouched by any shell, and runs on without
// being waited for: it records its arguments only after the test, past ShellOpenURL, lets it.
TEST(Shell, HandsTheAddressToTheOpenerAsOneArgument) {
  std::string dir = (std::filesystem::temp_directory_path() / "qb-shell-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  std::string script = dir + "/opener", go = dir + "/go", out = dir + "/args", pwned = dir + "/pwned";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "i=0; while [ ! -e " << go << " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                        << "if [ -e " << go << " ]; then s=released; else s=waited-for; fi\n"
                        << "printf '%s|' \"$s\" \"$#\" \"$@\" > " << out << ".part && mv " << out << ".part " << out << "\n";
  ::chmod(script.c_str(), 0700);
  SetShellOpenProgramForTesting(script);
  const std::string url = "https://example.org/a;touch${IFS}" + pwned + "&b='$(touch " + pwned + ")'`id`";

  ASSERT_TRUE(ShellOpenURL(url));
  std::ofstream(go) << "";
  for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "released|1|" + url + "|");
  EXPECT_FALSE(std::filesystem::exists(pwned));
  SetShellOpenProgramForTesting("");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A file goes to the opener by its full path, as one argument; a path the opener could take for
// an option, or one that names no file, never reaches it.
TEST(Shell, OpensOnlyExistingFilesByTheirFullPath) {
  std::string dir = (std::filesystem::temp_directory_path() / "qb-shell-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string file = dir + "/help file;$(id).chm", out = dir + "/args", script = dir + "/opener";
  std::ofstream(file) << "help";
  std::ofstream(dir + "/a\nb.chm") << "help";
  struct Case {
    std::string Path;
    bool Accepted;
  } cases[] = {{file, true},  {"help.chm", false},         {"-help.chm", false},         {dir, false},
               {"", false},   {dir + "/gone.chm", false},  {dir + "/a\nb.chm", false}};
  for (const auto& c : cases) EXPECT_EQ(IsShellOpenFile(c.Path), c.Accepted) << c.Path;

  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << out << ".part && mv " << out << ".part " << out << "\n";
  ::chmod(script.c_str(), 0700);
  SetShellOpenProgramForTesting(script);
  EXPECT_FALSE(ShellOpenFile("help.chm"));
  ASSERT_TRUE(ShellOpenFile(file));
  for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "1|" + file + "|");
  SetShellOpenProgramForTesting("");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(Shell, MessageBoxesGoToTheSinkOrGetTheSafeAnswer) {
  EXPECT_EQ(MessageBox("text", "caption", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBox("text", "caption", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBox("text", "caption", MB_OKCANCEL), IDCANCEL);
  TMessageBoxRequest seen;
  SetMessageBoxSink([&](const TMessageBoxRequest& r) {
    seen = r;
    return IDYES;
  });
  EXPECT_EQ(MessageBox("Delete?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(seen.Text, "Delete?");
  EXPECT_EQ(seen.Caption, "Question");
  EXPECT_EQ(seen.Flags, MB_YESNO | MB_ICONQUESTION);
  SetMessageBoxSink({});
}

}  // namespace
}  // namespace qb::win
