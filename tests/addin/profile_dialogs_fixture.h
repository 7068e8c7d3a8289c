#pragma once
// What the wizard and the options window need around them: the product's language, a data
// folder of its own with the add-in's profile list and private session, an Outlook profile
// "Outlook" whose store "Personal folders" holds the standard folders, a headless user
// interface, and, for the tests that connect, a reference server with collections made for
// the test.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "addin/module_start.h"
#include "foundation/data_dir.h"
#include "outlook_store/folders.h"
#include "outlook_store/mapi_library.h"
#include "outlook_store/mapi_session.h"
#include "platform/http/web_dav.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"
#include "tests/addin/language_fixture.h"
#include "tests/platform/mapi/temp_home.h"
#include "tests/support/real_server.h"

namespace qb {

// The Outlook profile the wizard offers and the name of its store.
inline constexpr const char* kOutlookProfile = "Outlook";
inline constexpr const char* kOutlookStore = "Personal folders";

class ProfileDialogsFixture : public ProductLanguage {
 protected:
  void SetUp() override {
    ProductLanguage::SetUp();
    SetDataDir(home_.dir() + "/");
    StartSyncProfiles(false);
    std::shared_ptr<mapi::IProfAdmin> admin;
    ASSERT_EQ(mapi::MAPIAdminProfiles(0, admin), mapi::S_OK);
    ASSERT_EQ(admin->CreateProfile(kOutlookProfile, "", 0, 0), mapi::S_OK);
    WithOutlookStore([](TMsgStore&, TFolderList&) {});
  }
  void TearDown() override {
    StopSyncProfiles();
    SetDataDir("");
    ProductLanguage::TearDown();
  }

  // The Outlook profile's store and its folders (Deleted Items included), opened for a look or
  // a change; made on first use.
  void WithOutlookStore(const std::function<void(TMsgStore&, TFolderList&)>& use) {
    std::shared_ptr<mapi::IMAPISession> session;
    ASSERT_EQ(MAPILogonEx(0, kOutlookProfile, "", 0x8022, session), mapi::S_OK);
    {
      TMsgStore store(session, home_.File("Outlook.pst"), true, "", false);
      TFolderList folders;
      folders.Load(&store, true);
      use(store, folders);
    }
    session->Logoff(0, 0, 0);
  }
  // The folder key of a folder of the Outlook store by name.
  std::string FolderKey(const std::string& name) {
    std::string key;
    WithOutlookStore([&](TMsgStore&, TFolderList& folders) {
      for (int i = 0; i < folders.Count(); ++i)
        if (folders[i]->Name() == name) key = folders[i]->FolderIDStr();
    });
    EXPECT_FALSE(key.empty()) << "no folder " << name;
    return key;
  }

  std::string ProfileFile(const std::string& name) const { return home_.dir() + "/" + name + ".ini"; }

  // Runs the user interface's posted work until Done holds (a search that runs on its own
  // thread hands its result over this way); false when it does not within a minute.
  static bool WaitUntil(const std::function<bool()>& Done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ui::Application().ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  qb::testing::TempHome home_;
  ui::THeadlessBackend ui_;
};

// A reference server with collections the test makes on it, as another client makes them.
class TestServer {
 public:
  explicit TestServer(test::ServerKind kind) : server_(kind), user_(server_.User()), password_(server_.Password()) {
    http_.Request.Username = user_;
    http_.Request.Password = password_;
  }

  std::string URL() const { return server_.URL(); }
  int Port() const { return server_.Port(); }
  std::string Login() const { return user_.empty() ? "anna" : user_; }
  std::string Password() const { return password_.empty() ? "secret" : password_; }
  // Radicale: a further user of the server (its password file is read at each login), whose
  // account Login, Password and Home name from now on and whose collections Make... make.
  void AddUser(const std::string& name, const std::string& password) {
    std::ofstream(server_.StorageDir() + "/users", std::ios::app) << name << ":" << password << "\n";
    user_ = name;
    password_ = password;
    http_.Request.Username = user_;
    http_.Request.Password = password_;
  }
  // Where the user's collections are made.
  std::string Home() const {
    return server_.Kind() == test::ServerKind::Radicale ? server_.URL() + user_ + "/" : server_.URL() + "user/calendars/";
  }
  std::string ContactsHome() const {
    return server_.Kind() == test::ServerKind::Radicale ? Home() : server_.URL() + "user/contacts/";
  }

  // A calendar collection holding the given components ("VEVENT", "VTODO").
  std::string MakeCalendar(const std::string& key, const std::string& name, const std::vector<std::string>& components) {
    std::string set;
    for (const std::string& c : components) set += "<C:comp name=\"" + c + "\"/>";
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
        "<D:set><D:prop><D:displayname>" + name + "</D:displayname><C:supported-calendar-component-set>" + set +
        "</C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>";
    return Make("MKCALENDAR", Home() + key + "/", body);
  }
  std::string MakeAddressBook(const std::string& key, const std::string& name) {
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">"
        "<D:set><D:prop><D:resourcetype><D:collection/><CR:addressbook/></D:resourcetype><D:displayname>" + name +
        "</D:displayname></D:prop></D:set></D:mkcol>";
    return Make("MKCOL", ContactsHome() + key + "/", body);
  }
  void Delete(const std::string& url) { http_.DoRequest("DELETE", url, nullptr, nullptr); }
  void Put(const std::string& url, const std::string& contentType, const std::string& body) {
    http_.Request.ContentType = contentType;
    http_.DoRequest("PUT", url, &body, nullptr);
  }

 private:
  std::string Make(const std::string& method, const std::string& url, const std::string& body) {
    http_.Request.ContentType = "application/xml; charset=utf-8";
    http_.DoRequest(method, url, &body, nullptr);
    return url;
  }

  test::RealServer server_;
  std::string user_, password_;
  http::TIdWebDAV http_;
};

}  // namespace qb
