#include "platform/win/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "platform/win/folders.h"

namespace qb::win {
namespace {

const char kAddInKey[] = "\\Software\\Microsoft\\Office\\Outlook\\AddIns\\AddIn.CoAddIn";

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qb-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    ::setenv("QUILLBRIDGE_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(home_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(home_, ec);
    ::unsetenv("QUILLBRIDGE_HOME");
  }
  static std::string FileText() {
    std::ifstream in(RegistryFileName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string home_;
};

TEST_F(Registry, ValuesSurviveInTheConfigFolderWithPrivateMode) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kAddInKey, true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Microsoft\\Office\\Outlook\\AddIns\\AddIn.CoAddIn");
    EXPECT_FALSE(reg.ValueExists("LanguageFile"));
    EXPECT_EQ(reg.ReadString("LanguageFile"), "");
    reg.WriteString("LanguageFile", "German.lng");
  }
  EXPECT_EQ(RegistryFileName(), UserConfigDir() + "registry.ini");
  struct stat st {};
  ASSERT_EQ(::stat(RegistryFileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\AddIns\\AddIn.CoAddIn]\n"
                            "LanguageFile=German.lng\n"),
            std::string::npos);

  TRegistry again;
  // Keys and names match without regard to case, as on Windows; a trailing "\" changes nothing.
  ASSERT_TRUE(again.OpenKeyReadOnly("\\software\\microsoft\\office\\outlook\\addins\\addin.coaddin\\"));
  EXPECT_EQ(again.ReadString("languagefile"), "German.lng");
  EXPECT_THROW(again.WriteString("LanguageFile", "x"), ERegistryException);
  EXPECT_FALSE(std::filesystem::exists(RegistryFileName() + ".tmp" + std::to_string(::getpid())));
}

TEST_F(Registry, MissingKeysOpenOnlyWhenTheyMayBeCreated) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("\\Software\\Nothing", false));
  EXPECT_FALSE(std::filesystem::exists(RegistryFileName()));  // reading creates no file
  EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);  // no key open
  ASSERT_TRUE(reg.OpenKey("\\Software\\Parent\\Child", true));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Parent"));  // a key with keys below it exists
  EXPECT_FALSE(reg.KeyExists("\\Software\\Par"));
  ASSERT_TRUE(reg.OpenKey("Grandchild", true));  // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\Parent\\Child\\Grandchild");

  TRegistry machine(TRootKey::HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.OpenKeyReadOnly("\\Software\\Parent\\Child"));  // the roots are apart
}

// The add-ins a host finds below its key: every key one level down, also one that has only keys
// below it, each once, whatever the case of its sections.
TEST_F(Registry, KeyNamesAreTheKeysOneLevelDown) {
  TRegistry reg;
  EXPECT_TRUE(reg.GetKeyNames().empty());  // no key open
  ASSERT_TRUE(reg.OpenKey("\\Software\\Office\\AddIns\\First", true));
  reg.WriteString("", "default value");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Office\\AddIns\\Second\\Deeper\\Still", true));
  ASSERT_TRUE(reg.OpenKey("\\software\\office\\addins\\FIRST\\Below", true));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Office\\AddInsElsewhere", true));
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Office\\AddIns"));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"First", "Second"}));
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Office\\AddIns\\First"));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Below"});
  EXPECT_EQ(reg.ReadString(""), "default value");
}

TEST_F(Registry, AnyTextSurvivesAsNameAndValue) {
  const std::string values[] = {"",  " padded ", "back\\slash\\x41", "line\r\nbreak\ttab", "[x]=;y", "caf\xC3\xA9"};
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
  int n = 0;
  for (const std::string& v : values) {
    std::string name = "n" + std::to_string(n++) + v;
    reg.WriteString(name, v);
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\Software\\Test"));
    EXPECT_TRUE(reader.ValueExists(name)) << name;
    EXPECT_EQ(reader.ReadString(name), v) << name;
  }
  EXPECT_TRUE(reg.DeleteValue("n0"));
  EXPECT_FALSE(reg.ValueExists("n0"));
  EXPECT_FALSE(reg.DeleteValue("n0"));
}

// Every start writes the language file again: a value the file holds already rewrites nothing.
TEST_F(Registry, WritingTheValueTheFileHoldsRewritesNothing) {
  const auto fileId = [] {
    struct stat st {};
    EXPECT_EQ(::stat(RegistryFileName().c_str(), &st), 0);
    return st.st_ino;
  };
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kAddInKey, true));
  reg.WriteString("LanguageFile", "English.lng");
  const struct {
    const char* name;
    const char* value;
    bool rewritten;
  } writes[] = {{"LanguageFile", "English.lng", false}, {"Empty", "", true},          {"Empty", "", false},
                {"LanguageFile", "German.lng", true},   {"LanguageFile", "German.lng", false}};
  for (const auto& write : writes) {
    SCOPED_TRACE(std::string(write.name) + "=" + write.value);
    const ino_t before = fileId();
    reg.WriteString(write.name, write.value);
    EXPECT_EQ(fileId() != before, write.rewritten);
    EXPECT_TRUE(reg.ValueExists(write.name));
    EXPECT_EQ(reg.ReadString(write.name), write.value);
  }
}

// A process reads values by the dozen and keeps what it read; whatever another program does to
// the file, the next read sees it.
TEST_F(Registry, ReadsSeeWhatOthersDidToTheFile) {
  const auto fileWith = [](const std::string& value) {
    return "[HKEY_CURRENT_USER\\Software\\Test]\na=" + value + "\n";
  };
  const auto replace = [](const std::string& text) {  // a new file put in place of the old one
    const std::string temp = RegistryFileName() + ".other";
    std::ofstream(temp, std::ios::binary) << text;
    std::filesystem::rename(temp, RegistryFileName());
  };
  const auto editInPlace = [](const std::string& text) {
    struct stat st {};
    const bool existed = ::stat(RegistryFileName().c_str(), &st) == 0;
    std::ofstream(RegistryFileName(), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << text;
    // Written within the clock's resolution: only the time given here tells it from the old one.
    if (existed) {
      const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
      ::utimensat(AT_FDCWD, RegistryFileName().c_str(), times, 0);
    }
  };
  const struct {
    const char* change;
    std::function<void()> apply;
    const char* expected;
    bool keyExists;
  } changes[] = {
      {"replaced", [&] { replace(fileWith("replaced")); }, "replaced", true},
      {"edited in place, longer", [&] { editInPlace(fileWith("edited in place")); }, "edited in place", true},
      {"edited in place, same size", [&] { editInPlace(fileWith("EDITED IN PLACE")); }, "EDITED IN PLACE", true},
      {"deleted", [] { std::filesystem::remove(RegistryFileName()); }, "", false},
      {"made again", [&] { replace(fileWith("again")); }, "again", true},
      {"written by this process", [] {
         TRegistry writer;
         ASSERT_TRUE(writer.OpenKey("\\Software\\Test", false));
         writer.WriteString("a", "mine");
       }, "mine", true},
  };
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
  reg.WriteString("a", "first");
  EXPECT_EQ(reg.ReadString("a"), "first");
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    change.apply();
    EXPECT_EQ(reg.ReadString("a"), change.expected);
    EXPECT_EQ(reg.KeyExists("\\Software\\Test"), change.keyExists);
  }
}

TEST_F(Registry, FailuresToWriteLeaveTheFileAsItWas) {
  // The config folder cannot be made: a file stands in its place.
  std::string folder = UserConfigDir();
  folder.pop_back();
  std::ofstream(folder) << "not a folder";
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("\\Software\\Test", true));
  std::filesystem::remove(folder);

  ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
  reg.WriteString("a", "old");
  std::string before = FileText();
  // The temporary file cannot be written: a folder stands in its place.
  std::filesystem::create_directory(RegistryFileName() + ".tmp" + std::to_string(::getpid()));
  EXPECT_THROW(reg.WriteString("a", "new"), ERegistryException);
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(reg.ReadString("a"), "old");
}

}  // namespace
}  // namespace qb::win
