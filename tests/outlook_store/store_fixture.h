#pragma once
// A private session in a temporary home, and a personal-folders file attached to it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "outlook_store/folders.h"
#include "outlook_store/mapi_session.h"
#include "outlook_store/msg_store.h"
#include "platform/mapi/mapi_entry.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb::testing {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    StartMAPISession("QuillbridgeProfile");
    path_ = home_.File("Mail.pst");
    store_ = std::make_unique<TMsgStore>(MAPISession, path_, true, "", false);
  }
  void TearDown() override {
    store_.reset();
    StopMAPISession(true);
  }

  // Runs Body in a child process on the store's file (opened there anew), with the store's
  // calendar folder and the writing end of a pipe; Body ends by calling AwaitKill, where the
  // child is killed (SIGKILL) with everything Body holds still open. What Body wrote to the pipe
  // before. The test's own store is closed first: a connection must not be carried into the
  // child.
  using TKilledBody = std::function<void(TMsgStore& Store, const std::shared_ptr<mapi::IMAPIFolder>& Calendar, int Pipe)>;
  std::string RunAndKill(const TKilledBody& Body) {
    store_.reset();
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      try {
        std::shared_ptr<mapi::IMsgStore> opened;
        if (mapi::OpenStoreFile(path_, opened) != mapi::S_OK) ::_exit(2);
        TMsgStore store(opened);
        TFolderList folders;
        folders.Load(&store, false);
        Body(store, folders.FindDefaultFolder(olFolderCalendar)->Folder(), fds[1]);
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(5);  // Body did not wait for its kill
    }
    ::close(fds[1]);
    std::string written;
    for (char c = 0; ::read(fds[0], &c, 1) == 1 && c != '\n';) written += c;
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    return written;
  }
  // In the child of RunAndKill: tells the test to kill it, and waits.
  static void AwaitKill(int Pipe) {
    if (::write(Pipe, "\n", 1) != 1) ::_exit(4);
    for (;;) ::pause();
  }

  TempHome home_;
  std::string path_;
  std::unique_ptr<TMsgStore> store_;
};

}  // namespace qb::testing
