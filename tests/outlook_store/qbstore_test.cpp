// The store tool, run as a program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "caldav/recurrence_pattern.h"
#include "foundation/date_time.h"
#include "platform/rtl/text.h"
#include "outlook_store/folders.h"
#include "platform/mapi/mapi_entry.h"
#include "tests/platform/mapi/store_test_util.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb {
namespace {

// Output of one tool run; exitCode stays -1 when the child did not exit normally (for instance it
// was killed by a signal), so a crash is never mistaken for an exit code.
struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as bytes; when nothing can be read the result is an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class QbstoreTest : public ::testing::Test {
 protected:
  // Forks and runs the qbstore binary with args in the child, with stdout and stderr sent to files
  // in the temporary home; the parent blocks until the child ends and then reads both files back.
  // A child that cannot chdir exits 126, and one whose execv fails exits 127, so these codes show
  // up in exitCode.
  Result Run(std::vector<std::string> args) {
    // runs_ gives each run its own pair of files, so output from an earlier run can never leak
    // into a later result (the first run writes out-0 and err-0, the next out-1 and err-1).
    std::string out = home_.File("out-" + std::to_string(runs_)), err = home_.File("err-" + std::to_string(runs_));
    ++runs_;
    // The tool's path becomes argv[0] and is also what execv starts.
    args.insert(args.begin(), QBSTORE_PATH);
    pid_t pid = ::fork();
    if (pid == 0) {
      // chdir fails with 126, which keeps it apart from the 127 of a failed execv.
      if (::chdir(home_.dir().c_str()) != 0) ::_exit(126);  // where a relative file would go
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      // args is a by-value copy that lives until execv, so the char pointers from data() stay
      // valid; execv needs the trailing nullptr.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS is only meaningful when WIFEXITED holds, which is why the other case maps to -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  }
  // Runs and expects exit code 0, printing stderr when it is not; being an EXPECT, the test goes
  // on and stdout is returned anyway.
  std::string Ok(std::vector<std::string> args) {
    Result r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  // Only a path: the file exists once a create or load command has made it.
  std::string Store() { return home_.File("s.pst"); }

  testing::TempHome home_;
  int runs_ = 0;
};

// Loads a JSON fixture, checks the folder and item listings and the property display, then dumps
// it, loads the dump into a second store and dumps that again, expecting the exact same text.
TEST_F(QbstoreTest, AFixtureLoadsListsShowsAndDumpsBackUnchanged) {
  Ok({"load", Store(), QB_TEST_DATA "/small_store.json"});
  std::string folders = Ok({"folders", Store()});
  EXPECT_NE(folders.find("\\Calendar\\Family\\\tIPF.Appointment\t0\t\n"), std::string::npos) << folders;
  EXPECT_NE(folders.find("\\Calendar\\\tIPF.Appointment\t1\tCalendar\n"), std::string::npos) << folders;

  std::string items = Ok({"items", Store(), "Calendar"});
  EXPECT_NE(items.find("\tIPM.Appointment\t2024-01-15T10:30:00.2500000Z\tLunch\n"), std::string::npos) << items;
  // Skips the header line and takes the 8 characters at offset 40 of the first item row, which
  // show takes as the item to display.
  std::string key = items.substr(items.find('\n') + 1 + 40, 8);
  std::string shown = Ok({"show", Store(), key});
  EXPECT_NE(shown.find("npCategories (PT_MV_UNICODE) = [\"Work\", \"Food, drink\"]\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("npAppointmentStart (PT_SYSTIME) = 2024-01-15T12:00:00.0000000Z\n"), std::string::npos);

  std::string contact = Ok({"items", Store(), "/Contacts/"});
  // The first 48 characters of the first contact row serve as the ID passed to show.
  std::string contactId = contact.substr(contact.find('\n') + 1, 48);
  std::string card = Ok({"show", Store(), contactId});
  EXPECT_NE(card.find("PR_HASATTACH (PT_BOOLEAN) = true"), std::string::npos);
  EXPECT_NE(card.find("  PR_ATTACH_DATA_BIN (PT_BINARY) = 89504E47"), std::string::npos) << card;

  std::string dump = Ok({"dump", Store()});
  std::ofstream(home_.File("d.json")) << dump;
  Ok({"load", home_.File("copy.pst"), home_.File("d.json")});
  // A byte-for-byte match proves that load followed by dump loses nothing the dump writes.
  EXPECT_EQ(Ok({"dump", home_.File("copy.pst")}), dump);
}

// The tree as the folders command lists it, without the entry IDs and keys of this one file.
std::string TreeOf(const std::string& listing) {
  std::string out;
  for (const auto& line : SplitString(listing, '\n')) {
    // Cuts everything up to and including the second tab; a line with fewer than two tabs is kept
    // whole, because npos + 1 wraps to 0 and the second find then also gives npos. Example:
    // "a\tb\tc\td" becomes "c\td".
    size_t second = line.find('\t', line.find('\t') + 1);
    out += (second == std::string::npos ? line : line.substr(second + 1)) + "\n";
  }
  return out;
}

// A renamed default folder keeps its mark, a name with a backslash stays one name, and 8-bit
// texts are written as UTF-8.
TEST_F(QbstoreTest, ADumpLoadsBackWithItsDefaultFoldersNamesAndTexts) {
  Ok({"create", Store()});
  // Both renamed default folders must still carry their default mark after the round trip.
  Ok({"setfolder", Store(), "Calendar", "PR_DISPLAY_NAME_W=Kalender"});
  Ok({"setfolder", Store(), "Deleted Items", "PR_DISPLAY_NAME_W=Papierkorb"});
  // mkfolder prints the new folder's reference followed by a newline; pop_back removes that
  // newline so the reference can be used as a parent below.
  std::string odd = Ok({"mkfolder", Store(), "/", "x\\y"});
  odd.pop_back();
  Ok({"mkfolder", Store(), odd, "inner"});
  // A second folder called Calendar at the root, so the copy has to keep the renamed default apart
  // from a plain folder with the default's old name.
  Ok({"mkfolder", Store(), "/", "Calendar", "--class", "IPF.Appointment"});
  // The subject holds a single 8-bit byte that is not valid UTF-8 on its own; the dump must
  // re-encode it as the two-byte UTF-8 sequence checked below.
  Ok({"add", Store(), "Kalender", "--class", "IPM.Appointment", "PR_SUBJECT_A=Caf\xE9"});

  std::string dump = Ok({"dump", Store()});
  EXPECT_TRUE(IsValidUtf8(dump));
  EXPECT_NE(dump.find("\"PR_SUBJECT_A\": \"Caf\xC3\xA9\""), std::string::npos) << dump;
  std::ofstream(home_.File("d.json")) << dump;
  Ok({"load", home_.File("copy.pst"), home_.File("d.json")});
  // The copy's entry IDs and keys differ from the original's, so the trees are compared only after
  // TreeOf has removed them.
  std::string tree = TreeOf(Ok({"folders", home_.File("copy.pst")}));
  EXPECT_EQ(tree, TreeOf(Ok({"folders", Store()})));
  EXPECT_NE(tree.find("\\Papierkorb\\\tIPF.Note\t0\tDeletedItems\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("\\Kalender\\\tIPF.Appointment\t1\tCalendar\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("\\x\\y\\inner\\\tIPF.Note\t0\t\n"), std::string::npos) << tree;
  EXPECT_EQ(Ok({"dump", home_.File("copy.pst")}), dump);
}

TEST_F(QbstoreTest, EditsMovesPhotosAndRemovals) {
  Ok({"create", Store(), "--name", "Mine"});
  // add prints the new entry ID and a newline; pop_back leaves just the ID.
  std::string id = Ok({"add", Store(), "Calendar", "--class", "IPM.Appointment", "PR_SUBJECT_W=Lunch",
                       "npAppointmentStart=2024-01-15T12:00:00Z", "PR_IMPORTANCE=2"});
  id.pop_back();
  // One set call can both change and --unset properties; the unset property must be gone entirely
  // from show.
  Ok({"set", Store(), id, "PR_SUBJECT_W=Dinner", "--unset", "PR_IMPORTANCE"});
  std::string shown = Ok({"show", Store(), id});
  EXPECT_NE(shown.find("PR_SUBJECT_W (PT_UNICODE) = Dinner"), std::string::npos);
  EXPECT_EQ(shown.find("PR_IMPORTANCE"), std::string::npos);

  Ok({"mkfolder", Store(), "Calendar", "Work", "--class", "IPF.Appointment"});
  Ok({"mv", Store(), id, "Calendar/Work"});
  EXPECT_NE(Ok({"items", Store(), "Calendar/Work"}).find(id), std::string::npos);  // the entry ID stays

  // Any small binary file will do here: photo attaches it, and --remove must leave the contact
  // without attachments.
  std::ofstream(home_.File("me.png"), std::ios::binary) << "\x89PNG";
  std::string contact = Ok({"add", Store(), "Contacts", "--class", "IPM.Contact", "PR_DISPLAY_NAME_W=Ann"});
  contact.pop_back();
  Ok({"photo", Store(), contact, home_.File("me.png")});
  EXPECT_NE(Ok({"show", Store(), contact}).find("npHasPicture (PT_BOOLEAN) = true"), std::string::npos);
  Ok({"photo", Store(), contact, "--remove"});
  EXPECT_NE(Ok({"show", Store(), contact}).find("PR_HASATTACH (PT_BOOLEAN) = false"), std::string::npos);

  // Twice a folder "Work" into Deleted Items: the second becomes "Work (2)".
  Ok({"rmfolder", Store(), "Calendar/Work"});
  // The first Work folder is already in Deleted Items, so this is a new folder with the same name.
  Ok({"mkfolder", Store(), "Calendar", "Work"});
  Ok({"rmfolder", Store(), "Calendar/Work"});
  std::string folders = Ok({"folders", Store()});
  EXPECT_NE(folders.find("\\Deleted Items\\Work\\"), std::string::npos);
  EXPECT_NE(folders.find("\\Deleted Items\\Work (2)\\"), std::string::npos);

  Ok({"rm", Store(), id});  // from Deleted Items\Work into Deleted Items
  EXPECT_NE(Ok({"items", Store(), "Deleted Items"}).find(id), std::string::npos);
  Ok({"rm", Store(), id});  // in Deleted Items already: deleted for good
  // Exit code 1 (failure) rather than 2 (usage), because the ID is well formed but the item no
  // longer exists.
  EXPECT_EQ(Run({"show", Store(), id}).exitCode, 1);
}

TEST_F(QbstoreTest, ARecurrencePatternIsShownAsRuleText) {
  Ok({"create", Store()});
  TRecurrenceData data;
  data.Kind = 1;  // weekly
  // With Kind weekly, a Period of 2 is expected back as INTERVAL=2.
  data.Period = 2;
  data.EndKind = 1;
  data.Count = 5;
  data.PatternValue = 0x02;  // Monday
  // Dates are counted in days, so + 0.5 sets the start at noon, and Duration 1.0 / 24 is one hour.
  data.StartDate = EncodeDate(2024, 1, 15) + 0.5;
  data.EndDate = EncodeDate(2024, 3, 11);
  data.Duration = 1.0 / 24;
  TRecurrenceBlob blob = WriteRecurrenceBlob(data);
  std::string id = Ok({"add", Store(), "Calendar", "--class", "IPM.Appointment", "npAppIsRecurring=true",
                       "npAppRecurrenceState=" + SBinaryToHex(TSBinary(blob.begin(), blob.end()))});
  id.pop_back();
  std::string shown = Ok({"show", Store(), id});
  EXPECT_NE(shown.find("Recurrence: FREQ=WEEKLY"), std::string::npos) << shown;
  EXPECT_NE(shown.find("INTERVAL=2"), std::string::npos) << shown;
}

// Usage mistakes exit with 2 and failures while running exit with 1; each message begins with
// "qbstore: ".
TEST_F(QbstoreTest, ErrorsAreClearWithTheirExitCodes) {
  Ok({"create", Store()});
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"bogus"}, 2, "qbstore: unknown command bogus"},
      {{"items", Store()}, 2, "qbstore: missing FOLDER"},
      {{"folders", Store(), "--verbose"}, 2, "qbstore: unknown option --verbose"},
      {{"add", Store(), "Calendar", "PR_SUBJECT_W=x"}, 2, "qbstore: add needs --class"},
      {{"create", Store()}, 1, "qbstore: The file exists already: " + Store()},
      {{"folders", home_.File("none.pst")}, 1, "qbstore: No store file at " + home_.File("none.pst")},
      {{"items", Store(), "Nowhere"}, 1, "qbstore: No folder Nowhere"},
      {{"show", Store(), "ABCDEF12"}, 1, "qbstore: No item ABCDEF12"},
      {{"add", Store(), "Calendar", "--class", "IPM.Note", "PR_NOPE_W=1"}, 1, "qbstore: Unknown property name: PR_NOPE_W"},
      {{"add", Store(), "Calendar", "--class", "IPM.Note", "PR_IMPORTANCE=high"}, 1,
       "qbstore: Bad value for PT_LONG: an integer is needed"},
      {{"load", home_.File("x.pst"), home_.File("missing.json")}, 1, "qbstore: Cannot read " + home_.File("missing.json")},
  };
  for (const auto& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
    // Only the start of stderr is compared, so text after the expected message is allowed; an err
    // shorter than the message gives a shorter substring and fails.
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
  }
  // The JSON stops inside the folders array, so parsing fails partway through the input.
  std::ofstream(home_.File("bad.json")) << "{\"format\": \"quillbridge-store\", \"folders\": [";
  Result bad = Run({"load", home_.File("x.pst"), home_.File("bad.json")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("Bad JSON at offset"), std::string::npos);
  // A load that fails must not leave a partly written store file behind.
  EXPECT_FALSE(std::filesystem::exists(home_.File("x.pst")));
  // Every command answers --help with exit 0 and its usage, with no store argument needed.
  for (const char* command : {"create", "folders", "items", "show", "add", "set", "rm", "mv", "mkfolder", "rmfolder",
                              "mvfolder", "setfolder", "photo", "dump", "load"}) {
    EXPECT_NE(Ok({command, "--help"}).find("Usage: qbstore "), std::string::npos) << command;
  }
  EXPECT_NE(Ok({"profile", "add-store", "--help"}).find("Usage: qbstore profile add-store"), std::string::npos);
}

TEST_F(QbstoreTest, ProfilesGetAStoreWithAFileCreatedWhenMissing) {
  Ok({"profile", "create", "Outlook", "--default"});
  // add-store creates a missing file and reports it as "created PATH".
  EXPECT_EQ(Ok({"profile", "add-store", "Outlook", Store(), "--default"}), "created " + Store() + "\n");
  EXPECT_EQ(Ok({"profile", "stores", "Outlook"}), "Personal folders\t" + Store() + "\tdefault\n");
  EXPECT_EQ(Ok({"profile", "list"}), "Outlook\tdefault\n");
  // Creating a profile whose name differs from an existing one only in case fails with 1.
  EXPECT_EQ(Run({"profile", "create", "outlook"}).exitCode, 1);

  // Neither a failed attachment nor a store added again after its file was lost adds a service.
  std::ofstream(home_.File("text.pst")) << "not a store";
  // A file that exists but is not a store fails the attachment; the next listing shows that no
  // extra service was added.
  EXPECT_EQ(Run({"profile", "add-store", "Outlook", home_.File("text.pst")}).exitCode, 1);
  // The profile still names the file, so adding it again recreates the file but must not add a
  // second entry.
  std::filesystem::remove(Store());
  EXPECT_EQ(Ok({"profile", "add-store", "Outlook", Store()}), "created " + Store() + "\n");
  EXPECT_EQ(Ok({"profile", "stores", "Outlook"}), "Personal folders\t" + Store() + "\tdefault\n");

  Result windows = Run({"profile", "add-store", "Outlook", "C:\\x.pst"});
  EXPECT_EQ(windows.exitCode, 1);
  EXPECT_EQ(windows.err, "qbstore: A store file with a drive letter is a Windows path; give a path of this system: C:\\x.pst\n");
  // The child's working directory is the temporary home, so a path taken as relative would have
  // produced a file starting with "C:" there; rfind(…, 0) tests whether a name begins with that
  // prefix.
  for (const auto& entry : std::filesystem::directory_iterator(home_.dir()))
    EXPECT_NE(entry.path().filename().string().rfind("C:", 0), 0u) << entry.path();

  Ok({"profile", "remove-store", "Outlook", Store()});
  // Removing the only store leaves an empty listing, not even a header.
  EXPECT_EQ(Ok({"profile", "stores", "Outlook"}), "");
  EXPECT_EQ(Run({"profile", "stores", "Nobody"}).err, "qbstore: No profile Nobody\n");
}

// Two threads save through one opened store while the tool adds items to the same file.
TEST_F(QbstoreTest, TwoThreadsAndTheToolWriteOneFileTogether) {
  Ok({"create", Store()});
  // This process holds its own open connection to the file while the tool opens the same file in
  // separate child processes.
  std::shared_ptr<mapi::IMsgStore> opened = ::qb::testing::OpenStore(Store());
  TMsgStore store(opened);
  TFolderList folders;
  folders.Load(&store, false);
  auto calendar = folders.FindDefaultFolder(olFolderCalendar)->Folder();
  // Both threads capture the same calendar folder object by reference and write through it at the
  // same time.
  auto writer = [&calendar](const std::string& prefix) {
    for (int i = 0; i < 40; ++i) ::qb::testing::SaveMessage(calendar, prefix + std::to_string(i));
  };
  std::thread a(writer, "a"), b(writer, "b");
  for (int i = 0; i < 8; ++i) Ok({"add", Store(), "Calendar", "--class", "IPM.Appointment", "PR_SUBJECT_W=tool"});
  a.join();
  b.join();
  // 40 saves from each thread plus 8 from the tool gives 88 subjects.
  EXPECT_EQ(::qb::testing::Subjects(calendar).size(), 88u);
  std::string items = Ok({"items", Store(), "Calendar"});
  // The listing has one header line plus one line per item: 1 + 88 = 89.
  EXPECT_EQ(std::count(items.begin(), items.end(), '\n'), 89);
}

}  // namespace
}  // namespace qb
