// The wizard's first page driven headless as a user drives it: the buttons, the URL field, the
// search for the server URL, a connection that fails, and Cancel.

#include "addin/wizard.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "addin/auto_discovery.h"
#include "addin/status.h"
#include "foundation/lang.h"
#include "platform/win/shell.h"
#include "tests/addin/profile_dialogs_fixture.h"
#include "tests/support/dns_responder.h"
#include "tests/support/fake_http_server.h"

namespace qb {
namespace {

namespace user = ui::user;

// Adds only Run to the profile dialogs fixture; the tests use its members, such as ui_,
// SyncParamsList and ExecuteWizard, directly.
class Wizard : public ProfileDialogsFixture {
 protected:
  // Runs the wizard with Script as its user; the wizard's result.
  bool Run(const std::function<void(TWizardDialog&)>& Script) {
    // The handler is registered before ExecuteWizard so the script runs once the wizard shows
    // modally; a modal form of any other type makes the reference cast throw std::bad_cast.
    ui_.WhenModal([&](ui::TForm& form) { Script(dynamic_cast<TWizardDialog&>(form)); });
    // The tests in this file expect false whenever the script ends with Cancel.
    return ExecuteWizard();
  }
};

TEST_F(Wizard, TheFirstPageOffersTheStoresOfTheOutlookProfileAndNeedsEveryField) {
  EXPECT_FALSE(Run([](TWizardDialog& w) {
    EXPECT_EQ(w.Caption(), "New synchronisation");
    EXPECT_EQ(w.StepsLB->Items().ToVector(), (std::vector<std::string>{"Server account", "Folders", "Name and interval"}));
    EXPECT_EQ(w.StepsLB->ItemIcon(0), 0);  // the current step carries the mark
    EXPECT_TRUE(w.StepsLB->ItemGreyed(1));
    // The fixture's Outlook profile offers one store, kOutlookStore, and it is selected from the
    // start.
    EXPECT_EQ(w.FileCB->Items().ToVector(), std::vector<std::string>{kOutlookStore});
    EXPECT_EQ(w.FileCB->ItemIndex(), 0);
    EXPECT_EQ(w.IntervalCB->ItemIndex(), 4);
    EXPECT_FALSE(w.PrevBtn->Enabled());
    EXPECT_EQ(w.NextBtn->Caption(), "Next >");
    // Next stays disabled until login, password and URL all hold text; the steps below fill them
    // one at a time, then empty the password again.
    EXPECT_FALSE(w.NextBtn->Enabled());
    user::Type(*w.LoginEd, "anna");
    user::Type(*w.PasswordEd, "secret");
    EXPECT_FALSE(w.NextBtn->Enabled());
    user::Type(*w.URLEd, "dav.example.org");
    EXPECT_TRUE(w.NextBtn->Enabled());
    user::Type(*w.PasswordEd, "");
    EXPECT_FALSE(w.NextBtn->Enabled());
    user::Press(*w.CancelBtn);
  }));
  // Cancel saves no profile.
  EXPECT_EQ(SyncParamsList->Count(), 0);
}

TEST_F(Wizard, LeavingTheURLFieldAddsAMissingScheme) {
  struct Case {
    std::string typed, expected;
  };
  const std::vector<Case> cases = {
      {"dav.example.org/dav/", "https://dav.example.org/dav/"},
      {"httpd.example.org", "https://httpd.example.org"},  // begins like a scheme, has none
      {"http://dav.example.org", "http://dav.example.org"},
      {"HTTPS://dav.example.org", "HTTPS://dav.example.org"},
      {"", ""},
  };
  Run([&](TWizardDialog& w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      user::Type(*w.URLEd, c.typed);
      // The completion is checked after the focus has left the field.
      user::Focus(*w.LoginEd);
      EXPECT_EQ(w.URLEd->Text(), c.expected);
    }
    user::Press(*w.CancelBtn);
  });
}

// A DNS server whose answer waits until the test lets it go, and the web server it names.
class WizardSearch : public Wizard {
 protected:
  void SetUp() override {
    Wizard::SetUp();
    saved_ = DiscoveryResolver();
    // Points discovery at the local DNS responder and keeps the previous resolver so that TearDown
    // can put it back.
    SetDiscoveryResolver({"127.0.0.1", static_cast<uint16_t>(dns_.Port()), 30000});
  }
  void TearDown() override {
    // Released first, so a DNS handler still waiting can return before the resolver is restored
    // and the servers are destroyed.
    Release();
    SetDiscoveryResolver(saved_);
    Wizard::TearDown();
  }
  void Release() {
    std::lock_guard lock(mutex_);
    // released_ is set under the mutex before notify_all, so the waiting handler cannot miss the
    // wake-up between its check and its wait.
    released_ = true;
    changed_.notify_all();
  }

  // Declared before the DNS server, whose thread uses them from its start.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  // Every request gets the same client configuration naming the server URL the search should put
  // into the URL field.
  test::FakeHttpServer web_{[](const test::FakeRequest&) {
    return test::FakeReply::Answer(200, "OK", {},
                                   "<clientConfig><emailProvider><syncServer><url>https://dav.example.org/</url>"
                                   "</syncServer></emailProvider></clientConfig>");
  }};
  // Each query blocks until Release, so a test can look at the wizard while the search is under
  // way; the answer is an SRV record pointing at the local web server's port.
  test::DnsResponder dns_{[this](const test::DnsQuery& q) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_; });
    return test::DnsAnswer(q, {test::DnsRecord::Srv(0, 0, static_cast<uint16_t>(web_.Port()), "127.0.0.1")});
  }};

 private:
  // The resolver in effect before SetUp, restored in TearDown.
  TDiscoveryResolver saved_;
};

TEST_F(WizardSearch, AnEmailLoginFindsTheURLWhileTheWindowStaysResponsive) {
  Run([&](TWizardDialog& w) {
    user::Type(*w.LoginEd, "anna@example.org");
    user::Type(*w.PasswordEd, "secret");
    user::Focus(*w.FileCB);  // leaving the password starts the search
    // The search starts because the login is an e-mail address and the URL field is still empty.
    ASSERT_TRUE(w.SearchingURL());
    EXPECT_EQ(w.URLEd->Text(), "Looking for the server...");
    EXPECT_FALSE(w.URLEd->Enabled());
    EXPECT_FALSE(w.NextBtn->Enabled());
    user::Focus(*w.LoginEd);  // the window takes input meanwhile; leaving again starts nothing new
    ui::Application().ProcessMessages();
    EXPECT_TRUE(w.SearchingURL());

    Release();
    // The test stops here if the search has not ended within WaitUntil's limit.
    ASSERT_TRUE(WaitUntil([&] { return !w.SearchingURL(); }));
    EXPECT_EQ(w.URLEd->Text(), "https://dav.example.org/");
    EXPECT_TRUE(w.URLEd->Enabled());
    EXPECT_EQ(w.ActiveControl(), w.URLEd);
    EXPECT_TRUE(w.NextBtn->Enabled());
    // A single DNS query shows that the second focus change started no new search, and the
    // configuration request went without credentials.
    EXPECT_EQ(dns_.Queries().size(), 1u);
    EXPECT_FALSE(web_.Requests().at(0).HasHeader("Authorization"));
    user::Press(*w.CancelBtn);
  });
}

// A URL typed by hand, then a login with no @: neither may query DNS, which is checked after the
// wizard has closed.
TEST_F(WizardSearch, ATypedURLOrALoginThatIsNoAddressStartsNoSearch) {
  Run([&](TWizardDialog& w) {
    user::Type(*w.LoginEd, "anna@example.org");
    user::Type(*w.URLEd, "https://mine.example.org/");
    user::Type(*w.PasswordEd, "secret");
    user::Focus(*w.LoginEd);
    EXPECT_FALSE(w.SearchingURL());
    user::Type(*w.URLEd, "");
    user::Type(*w.LoginEd, "anna");
    user::Type(*w.PasswordEd, "other");
    user::Focus(*w.LoginEd);
    EXPECT_FALSE(w.SearchingURL());
    user::Press(*w.CancelBtn);
  });
  EXPECT_TRUE(dns_.Queries().empty());
}

TEST_F(WizardSearch, CancelDuringTheSearchClosesTheWizard) {
  EXPECT_FALSE(Run([&](TWizardDialog& w) {
    user::Type(*w.LoginEd, "anna@example.org");
    user::Type(*w.PasswordEd, "secret");
    user::Focus(*w.FileCB);
    // Cancel is pressed only after the query has arrived, so the search is certainly running and
    // blocked in the responder.
    ASSERT_TRUE(WaitUntil([&] { return !dns_.Queries().empty(); }));
    user::Press(*w.CancelBtn);
  }));
  // Its result, had it come, would have nowhere to go.
  Release();
  // Lets any late result be delivered after the form is gone; the test then only expects that no
  // profile was saved.
  ui::Application().ProcessMessages();
  EXPECT_EQ(SyncParamsList->Count(), 0);
}

TEST_F(Wizard, AConnectionThatFailsShowsWhyAndStaysOnTheFirstPage) {
  EXPECT_FALSE(Run([](TWizardDialog& w) {
    user::Type(*w.LoginEd, "anna");
    user::Type(*w.PasswordEd, "secret");
    user::Type(*w.URLEd, "http://127.0.0.1:1/");  // nobody listens there
    user::Press(*w.NextBtn);
    EXPECT_EQ(w.PageControl1->ActivePage(), w.Page0);
    // No status window is left open after the failure.
    EXPECT_EQ(StatusForm(), nullptr);
    EXPECT_TRUE(w.NextBtn->Enabled());
    user::Press(*w.CancelBtn);
  }));
  ASSERT_EQ(ui_.Messages().size(), 1u);
  // The single message is an error box, judged by the icon bits of its flags, and it gives some
  // reason.
  EXPECT_EQ(ui_.Messages()[0].Flags & win::MB_ICONMASK, win::MB_ICONERROR);
  EXPECT_FALSE(ui_.Messages()[0].Text.empty());
  EXPECT_EQ(SyncParamsList->Count(), 0);
}

}  // namespace
}  // namespace qb
