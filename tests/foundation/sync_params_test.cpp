#include "foundation/sync_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>
#include <set>
#include <filesystem>
#include <fstream>

#include "foundation/password_vault.h"
#include "foundation/sync_params_list.h"
#include "foundation/time_conversions.h"
#include "platform/rtl/text.h"
#include "platform/win/clock.h"
#include "platform/win/time_zone_information.h"
#include "tests/foundation/file_fixture.h"

namespace qb {
namespace {

std::shared_ptr<TStringList> Items(std::vector<std::string> lines) {
  auto items = std::make_shared<TStringList>();
  items->Delimiter = '|';
  for (auto& line : lines) items->Add(std::move(line));
  return items;
}

std::vector<std::string> ItemsOf(const TStringList& mappings, int index) {
  const auto* items = mappings.ObjectAs<TStringList>(index);
  return items ? items->ToVector() : std::vector<std::string>{"<no list>"};
}

class Profile : public TempHome {
 protected:
  // The file's text with the encrypted password replaced by "<sealed>".
  std::string TextWithoutSecret(const std::string& path) {
    TStringList lines;
    lines.SetText(ReadFile(path));
    int index = lines.IndexOfName("Password");
    if (index >= 0) {
      EXPECT_TRUE(IsEncryptedPassword(lines.ValueFromIndex(index))) << lines.Strings(index);
      lines.SetString(index, "Password=<sealed>");
    }
    return lines.Text();
  }
};

TEST_F(Profile, NewProfileIsEmptyAndLastRunNow) {
  win::SetSystemClockForTesting([] { return std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{12}; });
  win::SetTimeZoneInformationForTesting(win::TIME_ZONE_INFORMATION{.Bias = -60});
  TSyncParams p(nullptr);
  EXPECT_EQ(MilliSecondsOf(p.LastSync), MilliSecondsOf(EncodeDateTime(2024, 5, 1, 13, 0, 0, 0)));
  EXPECT_EQ(p.Name + p.FileName + p.ProfileName + p.URL + p.Login + p.Password, "");
  EXPECT_EQ(p.Interval, 0);
  EXPECT_EQ(p.CalendarsSyncInfo.Count() + p.AddrBooksSyncInfo.Count(), 0);
  win::SetSystemClockForTesting(nullptr);
  win::SetTimeZoneInformationForTesting(std::nullopt);
}

TEST_F(Profile, RoundTripKeepsEveryValueAndQuotesMappingEntries) {
  TSyncParams p(nullptr);
  p.FileName = "C:\\Mail\\work.pst";
  p.ProfileName = "Outlook";
  p.URL = "https://dav.example.com/";
  p.Login = "anna";
  p.Password = "pa ss|\"w\xC3\xB6rd\"";
  p.Interval = 15;
  p.LastSync = EncodeDateTime(2024, 5, 1, 13, 45, 10, 0);  // beyond 2^31 seconds
  p.CalendarsSyncInfo.Add("F1,work,Work");
  p.CalendarsSyncInfo.AddObject("F2,home,My \"home\" calendar", Items({"a.ics,E1,1714571110000,1", "b.ics,E2"}));
  p.CalendarsSyncInfo.Add("F3,never,Never|synced");
  p.AddrBooksSyncInfo.AddObject("F4,contacts,Contacts", Items({}));
  std::string path = Home + "Work.ini";
  p.SaveToFile(path);

  EXPECT_EQ(TextWithoutSecret(path),
            "FileName=C:\\Mail\\work.pst\r\n"
            "ProfileName=Outlook\r\n"
            "URL=https://dav.example.com/\r\n"
            "Login=anna\r\n"
            "Password=<sealed>\r\n"
            "Interval=15\r\n"
            "LastSync=3923732710\r\n"
            "CalSyncInfo=F1,work,Work|\"F2,home,My \"\"home\"\" calendar\"|\"F3,never,Never|synced\"\r\n"
            "CalSyncInfoItems1=a.ics,E1,1714571110000,1|b.ics,E2\r\n"
            "ABSyncInfo=F4,contacts,Contacts\r\n");
  EXPECT_EQ(Mode(path), 0600u);

  TSyncParams q(nullptr);
  q.LoadFromFile(path);
  EXPECT_EQ(q.Name, "Work");
  EXPECT_EQ(q.FileName, p.FileName);
  EXPECT_EQ(q.ProfileName, p.ProfileName);
  EXPECT_EQ(q.URL, p.URL);
  EXPECT_EQ(q.Login, p.Login);
  EXPECT_EQ(q.Password, p.Password);
  EXPECT_EQ(q.Interval, 15);
  EXPECT_EQ(MilliSecondsOf(q.LastSync), MilliSecondsOf(p.LastSync));
  EXPECT_EQ(q.CalendarsSyncInfo.ToVector(), p.CalendarsSyncInfo.ToVector());
  EXPECT_EQ(ItemsOf(q.CalendarsSyncInfo, 0), std::vector<std::string>{}) << "every entry gets a list";
  EXPECT_EQ(ItemsOf(q.CalendarsSyncInfo, 1), (std::vector<std::string>{"a.ics,E1,1714571110000,1", "b.ics,E2"}));
  EXPECT_EQ(ItemsOf(q.CalendarsSyncInfo, 2), std::vector<std::string>{});
  EXPECT_EQ(q.AddrBooksSyncInfo.ToVector(), p.AddrBooksSyncInfo.ToVector());
  EXPECT_EQ(ItemsOf(q.AddrBooksSyncInfo, 0), std::vector<std::string>{});
  EXPECT_TRUE(VaultLog.empty());
}

TEST_F(Profile, EmptyValuesAreLeftOutButIntervalZeroIsNot) {
  struct Case {
    const char* what;
    std::function<void(TSyncParams&)> set;
    std::string text;
  } cases[] = {
      {"nothing set", [](TSyncParams&) {}, "Interval=0\r\nLastSync=0\r\n"},
      {"one empty mapping, one empty item",
       [](TSyncParams& p) { p.AddrBooksSyncInfo.AddObject("", Items({""})); },
       "Interval=0\r\nLastSync=0\r\nABSyncInfo=\"\"\r\nABSyncInfoItems0=\"\"\r\n"},
      {"empty item among others",
       [](TSyncParams& p) { p.CalendarsSyncInfo.AddObject("a", Items({"x", "", "y"})); },
       "Interval=0\r\nLastSync=0\r\nCalSyncInfo=a\r\nCalSyncInfoItems0=x||y\r\n"},
      {"negative interval, a time before 1899-12-30",
       [](TSyncParams& p) {
         p.Interval = -5;
         p.LastSync = -1.5;
       },
       "Interval=-5\r\nLastSync=-129600\r\n"},
  };
  for (const auto& c : cases) {
    TSyncParams p(nullptr);
    p.LastSync = 0;
    c.set(p);
    p.SaveToFile(Home + "p.ini");
    EXPECT_EQ(ReadFile(Home + "p.ini"), c.text) << c.what;
  }
}

TEST_F(Profile, ReadingFollowsTheFirstLineOfAKeyInAnyCase) {
  struct Case {
    std::string text;
    std::function<void(const TSyncParams&)> check;
  } cases[] = {
      {"", [](const TSyncParams& p) {
         EXPECT_EQ(p.LastSync, 0);
         EXPECT_EQ(p.Interval, 0);
         EXPECT_EQ(p.URL, "");
       }},
      {"lastsync=86400\r\nLASTSYNC=0\r\nURL=http://h/a=b\r\nurl=second\r\n", [](const TSyncParams& p) {
         EXPECT_EQ(p.LastSync, 1.0);
         EXPECT_EQ(p.URL, "http://h/a=b");
       }},
      {"Interval=15x\r\nLastSync=soon\r\n", [](const TSyncParams& p) {
         EXPECT_EQ(p.Interval, 0);
         EXPECT_EQ(p.LastSync, 0);
       }},
      {"Interval=4294967296\r\nLastSync=-86400\r\n", [](const TSyncParams& p) {
         EXPECT_EQ(p.Interval, 0) << "beyond 32 bits";
         EXPECT_EQ(p.LastSync, -1.0);
       }},
      {"CalSyncInfo= a | \"b c\" |\r\nCalSyncInfoItems1=x|y\r\nCalSyncInfoItems7=stray\r\nABSyncInfo=d e\r\n",
       [](const TSyncParams& p) {
         EXPECT_EQ(p.CalendarsSyncInfo.ToVector(), (std::vector<std::string>{"a", "b c", ""}));
         EXPECT_EQ(ItemsOf(p.CalendarsSyncInfo, 0), std::vector<std::string>{});
         EXPECT_EQ(ItemsOf(p.CalendarsSyncInfo, 1), (std::vector<std::string>{"x", "y"}));
         EXPECT_EQ(p.AddrBooksSyncInfo.ToVector(), (std::vector<std::string>{"d", "e"})) << "an unquoted blank splits";
       }},
  };
  for (const auto& c : cases) {
    WriteFile(Home + "p.ini", c.text);
    TSyncParams p(nullptr);
    p.LoadFromFile(Home + "p.ini");
    SCOPED_TRACE(c.text);
    c.check(p);
  }
}

TEST_F(Profile, NameComesFromTheFileNameAndAMissingFileLeavesAllEmpty) {
  WriteFile(Home + "Work.ini", "FileName=Other\r\nLogin=x\r\n");
  TSyncParams p(nullptr);
  p.LoadFromFile(Home + "Work.ini");
  EXPECT_EQ(p.Name, "Work");
  EXPECT_EQ(p.FileName, "Other");

  p.LoadFromFile(Home + "Gone.ini");
  EXPECT_EQ(p.Name, "Gone");
  EXPECT_EQ(p.FileName + p.Login, "");
  EXPECT_EQ(p.LastSync, 0);

  std::filesystem::create_directory(Home + "Folder.ini");
  EXPECT_THROW(p.LoadFromFile(Home + "Folder.ini"), Exception);
}

TEST_F(Profile, ReadsBomUtf8AndWindows1252Bytes) {
  for (const char* fixture : {"Legacy.ini", "Bom.ini", "Mixed.ini"}) {
    TSyncParams p(nullptr);
    p.LoadFromFile(std::string(QB_TEST_DATA) + "/profiles/" + fixture);
    EXPECT_EQ(p.Login, "j\xC3\xB6rg") << fixture;
    EXPECT_EQ(p.FileName, "D:\\Mail\\J\xC3\xB6rg.pst") << fixture;
  }
}

TEST_F(Profile, OlderFileIsWrittenBackAsUtf8WithTheStoredPasswordEncrypted) {
  TSyncParams p(nullptr);
  p.LoadFromFile(std::string(QB_TEST_DATA) + "/profiles/Legacy.ini");
  EXPECT_EQ(p.Password, "geheim");
  EXPECT_EQ(p.CalendarsSyncInfo.Strings(1), "00000000ABCE,tasks,Aufgaben \xE2\x80\x93 privat");
  p.SaveToFile(Home + "Legacy.ini");

  EXPECT_EQ(TextWithoutSecret(Home + "Legacy.ini"),
            "FileName=D:\\Mail\\J\xC3\xB6rg.pst\r\n"
            "ProfileName=Outlook\r\n"
            "URL=https://dav.example.com/dav/\r\n"
            "Login=j\xC3\xB6rg\r\n"
            "Password=<sealed>\r\n"
            "Interval=30\r\n"
            "LastSync=3923732710\r\n"
            "CalSyncInfo=00000000ABCD,calendar,Kalender|\"00000000ABCE,tasks,Aufgaben \xE2\x80\x93 privat\"\r\n"
            "CalSyncInfoItems0=a.ics,E1,1714571110000,1|b.ics,E2\r\n"
            "ABSyncInfo=00000000ABCF,contacts,Kontakte\r\n");
  TSyncParams q(nullptr);
  q.LoadFromFile(Home + "Legacy.ini");
  EXPECT_EQ(q.Password, "geheim");
}

// A run owns no settings, yet the plain password a hand left in them leaves the file with its
// save, encrypted; every other settings line stays as it stands, unknown ones and those without
// a value included.
TEST_F(Profile, ARunsSaveSealsAPlainPasswordAndKeepsTheOtherSettingsLines) {
  const std::string path = Home + "Hand.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out << "FileName=D:\\Mail\\a.pst\r\nno value here\r\n\r\npassWORD=geheim\r\nColour=blue\r\nLastSync=5\r\n"
           "CalSyncInfo=F1,cal,Calendar\r\n";
  }
  TSyncParams run(nullptr);
  run.LoadFromFile(path);
  EXPECT_EQ(run.Password, "geheim");
  run.CalendarsSyncInfo.SetObject(0, Items({"0001,a.ics"}));
  ASSERT_EQ(run.SaveRunParts(false), TRunSave::rsSaved);

  TStringList lines;
  lines.SetText(ReadFile(path));
  ASSERT_EQ(lines.Count(), 7);
  EXPECT_TRUE(StartsText("passWORD={AES-GCM}", lines.Strings(2))) << lines.Strings(2);
  lines.SetString(2, "<sealed>");
  EXPECT_EQ(lines.Text(),
            "FileName=D:\\Mail\\a.pst\r\nno value here\r\n<sealed>\r\nColour=blue\r\nLastSync=5\r\n"
            "CalSyncInfo=F1,cal,Calendar\r\nCalSyncInfoItems0=0001,a.ics\r\n");
  TSyncParams read(nullptr);
  read.LoadFromFile(path);
  EXPECT_EQ(read.Password, "geheim");
}

TEST_F(Profile, UndecryptablePasswordReadsEmptyIsVaultLogAndKeptUntilReplaced) {
  TSyncParams p(nullptr);
  p.Password = "hunter2";
  p.SaveToFile(Home + "Work.ini");
  std::string stored = ReadFile(Home + "Work.ini");
  std::filesystem::remove(PasswordKeyFileName());  // the key is gone: the value can't be read

  TSyncParams q(nullptr);
  q.LoadFromFile(Home + "Work.ini");
  EXPECT_EQ(q.Password, "");
  ASSERT_EQ(VaultLog.size(), 1u);
  EXPECT_NE(VaultLog[0].find("Work.ini"), std::string::npos);
  q.SaveToFile(Home + "Work.ini");
  EXPECT_EQ(ReadFile(Home + "Work.ini"), stored) << "nothing lost while no new password is set";

  q.Password = "new";
  q.SaveToFile(Home + "Work.ini");
  TSyncParams r(nullptr);
  r.LoadFromFile(Home + "Work.ini");
  EXPECT_EQ(r.Password, "new");
}

TEST_F(Profile, ControlCharactersInTextsCannotAddLines) {
  TSyncParams p(nullptr);
  p.LastSync = 0;
  p.URL = "http://h/\r\nPassword=injected";
  p.CalendarsSyncInfo.AddObject("F1,cal,Evil\nName\x01", Items({"a\tb", std::string("c\0d", 3)}));
  p.SaveToFile(Home + "p.ini");
  EXPECT_EQ(ReadFile(Home + "p.ini"),
            "URL=http://h/  Password=injected\r\n"
            "Interval=0\r\nLastSync=0\r\n"
            "CalSyncInfo=\"F1,cal,Evil Name \"\r\n"
            "CalSyncInfoItems0=\"a\tb\"|\"c d\"\r\n");
  TSyncParams q(nullptr);
  q.LoadFromFile(Home + "p.ini");
  EXPECT_EQ(q.Password, "");
  EXPECT_EQ(ItemsOf(q.CalendarsSyncInfo, 0), (std::vector<std::string>{"a\tb", "c d"}));
}

// Every byte at every place of an item, each in a list of its own (one character to blank
// makes its whole list go the longer way): control characters but TAB become blanks, every
// other byte is written as it is.
TEST_F(Profile, EveryControlCharacterAnywhereInAStateItemBecomesABlank) {
  TSyncParams p(nullptr);
  std::vector<std::string> expected;
  for (int byte = 1; byte < 256; ++byte)
    for (size_t place = 0; place < 19; ++place) {
      std::string item = "0001,abcdefghijklmnop.ics";
      item[place] = static_cast<char>(byte);
      p.CalendarsSyncInfo.AddObject("F,c" + std::to_string(expected.size()) + ",C", Items({item}));
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) item[place] = ' ';
      expected.push_back("CalSyncInfoItems" + std::to_string(expected.size()) + "=" + Items({item})->DelimitedText());
    }
  p.SaveToFile(Home + "Bytes.ini");
  TStringList lines;
  lines.SetText(ReadFile(Home + "Bytes.ini"));
  const int first = lines.IndexOfName("CalSyncInfoItems0");
  ASSERT_GE(first, 0);
  ASSERT_EQ(lines.Count() - first, static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines.Strings(first + static_cast<int>(i)), expected[i]) << i;
}

TEST_F(Profile, FailedSaveKeepsTheFormerFile) {
  TSyncParamsList list(false);
  auto p = std::make_shared<TSyncParams>(&list);
  p->Name = "Work";
  p->URL = "https://dav.example.com/";
  list.AddSyncParams(p);
  p->Save();
  std::string former = ReadFile(Home + "Work.ini");

  p->URL = "https://dav.example.com/" + std::string(2000, 'x');
  {
    FileSizeLimit limit(former.size() + 100);
    EXPECT_THROW(p->Save(), Exception);
    p->Name = "Renamed";
    EXPECT_THROW(p->Save(), Exception);
  }
  EXPECT_EQ(ReadFile(Home + "Work.ini"), former);
  EXPECT_EQ(Entries(Home), (std::set<std::string>{"Work.ini", ".Work.ini.lock"}));
}

// A save killed before its rename leaves a hidden copy of the profile with its password.
TEST_F(Profile, LoadingOrSavingAProfileRemovesTheCopiesThatKilledSavesLeft) {
  TSyncParams p(nullptr);
  p.Name = "Work";
  p.Password = "secret";
  p.Save();
  std::string copy = ReadFile(Home + "Work.ini");
  WriteFile(Home + ".Work.ini.k1LLed", copy);
  WriteFile(Home + ".Other.ini.k1LLed", copy);
  TSyncParams loaded(nullptr);
  loaded.LoadFromFile(Home + "Work.ini");
  EXPECT_EQ(Entries(Home), (std::set<std::string>{"Work.ini", ".Work.ini.lock", ".Other.ini.k1LLed", "config"}));

  WriteFile(Home + ".Work.ini.AgAin2", copy);
  loaded.Save();
  EXPECT_EQ(Entries(Home), (std::set<std::string>{"Work.ini", ".Work.ini.lock", ".Other.ini.k1LLed", "config"}));
}

// A window and a run save one profile in turns, each from a copy it read earlier: each writes
// only what it owns (the window the settings, the run the state and LastSync) onto the file as
// it stands, so neither undoes the other.
TEST_F(Profile, AWindowAndARunEachWriteTheirOwnPartsOntoTheFileAsItStands) {
  const std::string file = Home + "Work.ini";
  TSyncParams first(nullptr);
  first.Name = "Work";
  first.FileName = "/home/ann/outlook.qbs";
  first.Password = "old";
  first.Interval = 5;
  first.LastSync = 40000;
  first.CalendarsSyncInfo.AddObject("F1,cal,Calendar", Items({"0001,a.ics"}));
  first.Save();
  TSyncParams window(nullptr), run(nullptr);
  window.LoadFromFile(file);
  run.LoadFromFile(file);

  run.CalendarsSyncInfo.SetObject(0, Items({"0001,a.ics", "0002,b.ics"}));
  run.LastSync = 40001;
  EXPECT_EQ(run.SaveRunParts(true), TRunSave::rsSaved);
  window.Interval = 15;
  window.Password = "new";
  window.Save();
  run.CalendarsSyncInfo.SetObject(0, Items({"0001,a.ics", "0002,b.ics", "0003,c.ics"}));
  EXPECT_EQ(run.SaveRunParts(false), TRunSave::rsSaved);

  TSyncParams read(nullptr);
  read.LoadFromFile(file);
  EXPECT_EQ(read.Interval, 15);
  EXPECT_EQ(read.Password, "new");
  EXPECT_EQ(read.FileName, "/home/ann/outlook.qbs");
  EXPECT_EQ(read.LastSync, 40001) << "only a run that completed moves it";
  EXPECT_EQ(ItemsOf(read.CalendarsSyncInfo, 0), (std::vector<std::string>{"0001,a.ics", "0002,b.ics", "0003,c.ics"}));

  // A run that starts from a copy read before another run recorded its work takes that work.
  TSyncParams stale(nullptr);
  stale.LoadFromFile(file);
  run.CalendarsSyncInfo.SetObject(0, Items({"0004,d.ics"}));
  ASSERT_EQ(run.SaveRunParts(true), TRunSave::rsSaved);
  EXPECT_TRUE(stale.TakeRunPartsFromFile());
  EXPECT_EQ(ItemsOf(stale.CalendarsSyncInfo, 0), (std::vector<std::string>{"0004,d.ics"}));

  // The user points the address book at a folder and keeps the calendar: the window writes the
  // mappings, the calendar with the state on file (not its own older copy), the new pair with
  // none.
  window.AddrBooksSyncInfo.AddObject("F9,people,People", Items({"stale,x.vcf"}));
  window.MappingsEdited = true;
  window.Save();
  read.LoadFromFile(file);
  EXPECT_EQ(ItemsOf(read.CalendarsSyncInfo, 0), (std::vector<std::string>{"0004,d.ics"}));
  EXPECT_EQ(ItemsOf(read.AddrBooksSyncInfo, 0), std::vector<std::string>{});
  EXPECT_FALSE(window.MappingsEdited);
}

// A run records after every collection, mostly the same lists again; whatever changed in them
// since its last save, in place or by a list put in another's stead, reaches the file. A seeded
// sweep of edits, each followed by a save, reads the file back after every save.
TEST_F(Profile, EveryEditOfTheStateListsBetweenTwoSavesIsRecorded) {
  const std::string file = Home + "Work.ini";
  TSyncParams run(nullptr);
  run.Name = "Work";
  run.CalendarsSyncInfo.AddObject("F1,cal,Calendar", Items({"0001,a.ics,1,\"e1\""}));
  run.CalendarsSyncInfo.AddObject("F2,tasks,Tasks", Items({}));
  run.AddrBooksSyncInfo.AddObject("F3,book,People", Items({"0003,c.vcf"}));
  run.SaveToFile(file);
  const auto list = [&run](int which) -> TStringList& {
    TStringList& mappings = which < 2 ? run.CalendarsSyncInfo : run.AddrBooksSyncInfo;
    return *mappings.ObjectAs<TStringList>(which < 2 ? which : 0);
  };
  using TEdit = std::function<void(std::mt19937&)>;
  const std::vector<std::pair<const char*, TEdit>> edits{
      {"an item replaced", [&](std::mt19937& r) {
         TStringList& l = list(static_cast<int>(r() % 3));
         if (l.Count() > 0) l.SetString(static_cast<int>(r() % l.Count()), "0009,x.ics," + std::to_string(r() % 100));
       }},
      {"an item added", [&](std::mt19937& r) { list(static_cast<int>(r() % 3)).Add("000" + std::to_string(r() % 10) + ",n.ics,\"q|\""); }},
      {"an item deleted", [&](std::mt19937& r) {
         TStringList& l = list(static_cast<int>(r() % 3));
         if (l.Count() > 0) l.Delete(static_cast<int>(r() % l.Count()));
       }},
      {"an item with a line break", [&](std::mt19937& r) { list(static_cast<int>(r() % 3)).Add("0010,b\r\nreak.ics"); }},
      {"a list sorted", [&](std::mt19937& r) { list(static_cast<int>(r() % 3)).Sort(); }},
      {"a list read from text", [&](std::mt19937& r) { list(static_cast<int>(r() % 3)).SetDelimitedText("0011,s.ics|\"0012,t.ics,\"\"e\"\"\""); }},
      {"a list emptied", [&](std::mt19937& r) { list(static_cast<int>(r() % 3)).Clear(); }},
      {"a list put in another's stead", [&](std::mt19937& r) { run.CalendarsSyncInfo.SetObject(static_cast<int>(r() % 2), Items({"0013,u.ics"})); }},
      {"a list given another delimiter", [&](std::mt19937& r) { list(static_cast<int>(r() % 3)).Delimiter = r() % 2 ? ',' : '|'; }},
      {"a mapping renamed", [&](std::mt19937& r) { run.CalendarsSyncInfo.SetString(1, "F2,tasks,Tasks " + std::to_string(r() % 5)); }},
      {"a mapping added", [&](std::mt19937& r) {
         run.AddrBooksSyncInfo.AddObject("F" + std::to_string(r() % 9) + ",more,More", r() % 2 ? Items({"0014,v.vcf"}) : nullptr);
       }},
      {"a mapping deleted", [&](std::mt19937&) {
         if (run.AddrBooksSyncInfo.Count() > 1) run.AddrBooksSyncInfo.Delete(run.AddrBooksSyncInfo.Count() - 1);
       }},
      {"a mapping's list taken away or given", [&](std::mt19937& r) {
         const int last = run.AddrBooksSyncInfo.Count() - 1;
         if (last > 0) run.AddrBooksSyncInfo.SetObject(last, r() % 2 ? Items({"0015,w.vcf"}) : nullptr);
       }},
      {"an item moved to the next list", [&](std::mt19937&) {
         TStringList& from = list(0);
         if (from.Count() == 0) return;
         list(1).Insert(0, from.Strings(from.Count() - 1));
         from.Delete(from.Count() - 1);
       }},
  };
  std::mt19937 random(27);
  for (int step = 0; step < 300; ++step) {
    const auto& [what, edit] = edits[random() % edits.size()];
    SCOPED_TRACE(std::to_string(step) + ": " + what);
    edit(random);
    ASSERT_EQ(run.SaveRunParts(step % 7 == 0), TRunSave::rsSaved);
    TSyncParams read(nullptr);
    read.LoadFromFile(file);
    ASSERT_EQ(read.CalendarsSyncInfo.ToVector(), run.CalendarsSyncInfo.ToVector());
    ASSERT_EQ(read.AddrBooksSyncInfo.ToVector(), run.AddrBooksSyncInfo.ToVector());
    for (int i = 1; i < run.AddrBooksSyncInfo.Count(); ++i) {
      const std::vector<std::string> items = ItemsOf(run.AddrBooksSyncInfo, i);
      ASSERT_EQ(ItemsOf(read.AddrBooksSyncInfo, i), items == std::vector<std::string>{"<no list>"} ? std::vector<std::string>{} : items) << i;
    }
    for (int which = 0; which < 3; ++which) {
      std::vector<std::string> expected = list(which).ToVector();
      for (std::string& item : expected) std::replace(item.begin(), item.end(), '\r', ' '), std::replace(item.begin(), item.end(), '\n', ' ');
      const TStringList& mappings = which < 2 ? read.CalendarsSyncInfo : read.AddrBooksSyncInfo;
      ASSERT_EQ(ItemsOf(mappings, which < 2 ? which : 0), expected) << which;
    }
  }
}

// Mappings and item states with everything a list's text must carry: its separator and quote
// inside items, doubled and alone, blanks at either end, empty items, a list of one empty item,
// an empty list, line ends and other control characters, non-ASCII, a very long item, lists of
// another delimiter or a strict one. Written, they give the bytes of the fixture exactly (as
// every earlier version wrote them), and read back, the lists that were written.
TEST_F(Profile, AwkwardStatesAreWrittenByteForByteAsBeforeAndReadBack) {
  const std::string fixture = std::string(QB_TEST_DATA) + "/profiles/AwkwardStates.ini";
  const std::string longItem = "0001,long.ics,1Z,1," + std::string(100000, 'e');
  const std::vector<std::string> awkward{
      "0001,a.ics,3914472600250Z,1,\"6e5d-2\"", "0002,b|c.ics,2Z,2,\"\"", "", "\"", "\"\"", "|", " lead", "trail ",
      "tab\there", "line\r\nend", "bell\x07", "\xC3\xA9v\xC3\xA9nement \xE2\x82\xAC,\xE6\x97\xA5.ics", "%2C%25%", longItem};
  const auto list = [](const std::vector<std::string>& items, char delimiter = '|', bool strict = false) {
    auto made = Items(items);
    made->Delimiter = delimiter;
    made->StrictDelimiter = strict;
    return made;
  };
  TSyncParams p(nullptr);
  p.FileName = "/home/ann/outlook.qbs";
  p.URL = "https://dav.example.com/";
  p.LastSync = EncodeDateTime(2024, 5, 1, 13, 45, 10, 0);
  p.CalendarsSyncInfo.AddObject("F1,cal,Calendar", list(awkward));
  p.CalendarsSyncInfo.AddObject("F2,home,My \"home\" | calendar", list({"0003,x.ics", "0004,y y.ics"}, ',', true));
  p.CalendarsSyncInfo.AddObject(" F3,lead,Lead ", list({""}));
  p.CalendarsSyncInfo.AddObject("", list({}));
  p.CalendarsSyncInfo.AddObject("F5,tab\tand\r\nline,K\xC3\xA4lender", list({"a", "b"}, '|', true));
  p.CalendarsSyncInfo.Add("F6,none,None");
  p.AddrBooksSyncInfo.AddObject("F7,book,People", list({"0005,c.vcf", "\"0006,d.vcf\""}, ';'));
  const std::string path = Home + "Awkward.ini";
  p.SaveToFile(path);
  EXPECT_EQ(ReadFile(path), ReadFile(fixture));

  TSyncParams read(nullptr);
  read.LoadFromFile(fixture);
  const auto oneLine = [](std::vector<std::string> items) {
    for (std::string& item : items)
      for (char& c : item)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
    return items;
  };
  ASSERT_EQ(read.CalendarsSyncInfo.ToVector(), oneLine(p.CalendarsSyncInfo.ToVector()));
  ASSERT_EQ(read.AddrBooksSyncInfo.ToVector(), p.AddrBooksSyncInfo.ToVector());
  for (int i = 0; i < p.CalendarsSyncInfo.Count(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> written = ItemsOf(p.CalendarsSyncInfo, i);
    EXPECT_EQ(ItemsOf(read.CalendarsSyncInfo, i), written == std::vector<std::string>{"<no list>"} ? std::vector<std::string>{} : oneLine(written));
  }
  EXPECT_EQ(ItemsOf(read.AddrBooksSyncInfo, 0), ItemsOf(p.AddrBooksSyncInfo, 0));

  // What was read writes the same bytes again, by a window's save and by a run's.
  read.SaveToFile(path);
  EXPECT_EQ(ReadFile(path), ReadFile(fixture));
  read.Name = "Awkward";
  EXPECT_EQ(read.SaveRunParts(true), TRunSave::rsSaved);
  EXPECT_EQ(ReadFile(path), ReadFile(fixture));
}

// A run never writes back a profile that a window deleted, renamed or gave other folders while
// it ran: its save writes nothing and says why.
TEST_F(Profile, ARunDoesNotWriteAProfileDeletedRenamedOrGivenOtherFoldersMeanwhile) {
  const std::vector<std::tuple<const char*, std::function<void(TSyncParamsList&)>, TRunSave>> cases{
      {"deleted", [&](TSyncParamsList&) { std::filesystem::remove(Home + "Work.ini"); }, TRunSave::rsGone},
      {"renamed",
       [](TSyncParamsList& window) {
         window.SyncParams(0)->Name = "Job";
         window.Save();
       },
       TRunSave::rsGone},
      {"other folders",
       [](TSyncParamsList& window) {
         window.SyncParams(0)->CalendarsSyncInfo.SetString(0, "F2,cal,Calendar");
         window.SyncParams(0)->MappingsEdited = true;
         window.Save();
       },
       TRunSave::rsReplaced},
  };
  for (const auto& [what, change, expected] : cases) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(Home + "Work.ini");
    std::filesystem::remove_all(Home + "Job.ini");
    TSyncParams made(nullptr);
    made.Name = "Work";
    made.CalendarsSyncInfo.AddObject("F1,cal,Calendar", Items({"0001,a.ics"}));
    made.Save();
    TSyncParams run(nullptr);
    run.LoadFromFile(Home + "Work.ini");
    TSyncParamsList window(false);
    window.Load(Home);
    change(window);
    const std::set<std::string> before = Entries(Home);
    const std::string work = ReadFile(Home + "Work.ini"), job = ReadFile(Home + "Job.ini");

    // A collection that changed nothing has nothing to record, and records nothing.
    EXPECT_EQ(run.SaveRunParts(false), TRunSave::rsSaved);
    EXPECT_EQ(Entries(Home), before);
    run.CalendarsSyncInfo.SetObject(0, Items({"0001,a.ics", "0002,b.ics"}));
    EXPECT_EQ(run.SaveRunParts(false), expected);
    EXPECT_EQ(run.SaveRunParts(true), expected);
    EXPECT_EQ(Entries(Home), before);
    EXPECT_EQ(ReadFile(Home + "Work.ini"), work);
    EXPECT_EQ(ReadFile(Home + "Job.ini"), job);
  }
}

TEST_F(Profile, NamesThatAreNoPlainFileNameAreRefusedAndNothingIsWritten) {
  for (const std::string name : {"", ".", "..", "a/b", "..\\x", "tab\there", "line\nbreak", "del\x7F", "c1\xC2\x85"}) {
    TSyncParams p(nullptr);
    p.Name = name;
    EXPECT_THROW(p.Save(), ESyncParamsError) << name;
  }
  EXPECT_EQ(Entries(Home), std::set<std::string>{});
  for (const std::string name : {"Work 2", "M\xC3\xBCller", "a.b", "..a", "dav.example.com:8443"}) {
    TSyncParams p(nullptr);
    p.Name = name;
    EXPECT_NO_THROW(p.Save()) << name;
    EXPECT_TRUE(std::filesystem::exists(Home + name + ".ini")) << name;
  }
}

}  // namespace
}  // namespace qb
