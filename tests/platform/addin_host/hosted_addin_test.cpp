// The fake add-in library loaded, driven and unloaded as a host does it, and every way it can
// fail to load reported as "not loaded".

#include "platform/addin_host/hosted_addin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "platform/addin_host/com_object.h"
#include "platform/addin_host/registration.h"
#include "platform/win/registry.h"
#include "tests/platform/addin_host/fake_addin/fake_addin.h"
#include "tests/platform/mapi/temp_home.h"

namespace qb::com {
namespace {

class HostedAddIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QB_FAKE_ADDIN_LOG", home_.File("events").c_str(), 1);
    ::unsetenv("QB_FAKE_ADDIN");
    ASSERT_EQ(RegisterLibrary(QB_FAKE_ADDIN_PATH), "");
  }
  void TearDown() override {
    ::unsetenv("QB_FAKE_ADDIN_LOG");
    ::unsetenv("QB_FAKE_ADDIN");
    EXPECT_FALSE(Loaded()) << "the library stayed loaded";
  }
  static bool Loaded() {
    void* library = ::dlopen(QB_FAKE_ADDIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (library) ::dlclose(library);
    return library != nullptr;
  }
  std::string Events() const {
    std::ifstream in(home_.File("events"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static TRegisteredAddIn Fake() {
    for (const TRegisteredAddIn& addIn : RegisteredAddIns())
      if (addIn.ProgID == test::kFakeProgID) return addIn;
    ADD_FAILURE() << "the fake add-in is not registered";
    return {};
  }

  qb::testing::TempHome home_;
};

TEST_F(HostedAddIn, RegistrationNamesTheLibraryAndItsClass) {
  const TRegisteredAddIn fake = Fake();
  EXPECT_EQ(fake.FriendlyName, "Fake add-in");
  EXPECT_EQ(fake.LoadBehavior, kLoadAtStartup);
  EXPECT_TRUE(fake.LoadsAtStartup());
  EXPECT_EQ(fake.ClassID, test::kFakeClassID);
  EXPECT_EQ(fake.LibraryPath, QB_FAKE_ADDIN_PATH);
  // The start-up ran for the registration, and the library went again.
  EXPECT_EQ(Events(), "start-up\nunload\n");

  // Settings kept under the add-in's key survive its unregistration.
  win::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(std::string(kOutlookAddInsKey) + "\\" + test::kFakeProgID, true));
  reg.WriteString("LanguageFile", "German.lng");
  EXPECT_EQ(RegisterLibrary(QB_FAKE_ADDIN_PATH, true), "");
  EXPECT_TRUE(RegisteredAddIns().empty());
  EXPECT_EQ(reg.ReadString("LanguageFile"), "German.lng");
  EXPECT_NE(RegisterLibrary("/nowhere/libnothing.so"), "");
}

// The host's order: connection, ribbon, add-ins update, start-up complete; then the ribbon and
// the command bar are used; then shutdown, disconnection, release and unload.
TEST_F(HostedAddIn, TheHostDrivesTheAddInInItsOrder) {
  {
    THostedAddIn host(Fake());
    const std::vector<TRibbonControl> tabs = host.Connect(nullptr, ext_cm_Startup, test::kFakeRibbonID);
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].Id, "fakeTab");
    auto ribbon = host.As<IRibbonCallbacks>(IID_IRibbonCallbacks);
    std::string label;
    ASSERT_EQ(ribbon->GetLabel("fakeButton", &label), S_OK);
    EXPECT_EQ(label, "Started");
    EXPECT_EQ(ribbon->OnAction("fakeButton"), S_OK);
    std::vector<TCommandBar> bars;
    ASSERT_EQ(host.As<ICommandBarSource>(IID_ICommandBarSource)->GetCommandBars(&bars), S_OK);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].Controls[0].Caption, "Fake");
    EXPECT_TRUE(Loaded());
  }
  EXPECT_EQ(Events(), "start-up\nunload\nstart-up\ncreate 1\nstartup complete\nclick\ndestroy\nunload\n");
}

// An interface the host still holds keeps the library loaded; the next release unloads it.
TEST_F(HostedAddIn, ALibraryWithLivingObjectsStays) {
  auto host = std::make_unique<THostedAddIn>(Fake());
  host->Connect(nullptr, ext_cm_CommandLine, "");
  TComPtr<IRibbonCallbacks> kept = host->As<IRibbonCallbacks>(IID_IRibbonCallbacks);
  host.reset();
  EXPECT_TRUE(Loaded());
  // The library stays loaded for good, as the system's COM does until its next sweep; the
  // object the host kept is freed, and the library's count says it may go.
  kept.Reset();
  void* library = ::dlopen(QB_FAKE_ADDIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto canUnload = reinterpret_cast<TDllCanUnloadNow>(::dlsym(library, "DllCanUnloadNow"));
  EXPECT_EQ(canUnload(), S_OK);
  ::dlclose(library);  // this test's own reference
  ::dlclose(library);  // the reference the host left
  EXPECT_NE(Events().find("create 3\n"), std::string::npos);
}

// A host that ends with the add-in leaves the library to the process's end: the add-in is still
// disconnected and released, and its library's count says it could go.
TEST_F(HostedAddIn, AHostThatEndsLeavesTheLibraryLoaded) {
  {
    THostedAddIn host(Fake());
    host.Connect(nullptr, ext_cm_CommandLine, "");
    host.Disconnect();
    host.StayLoaded();
  }
  EXPECT_EQ(Events(), "start-up\nunload\nstart-up\ncreate 3\nstartup complete\ndestroy\n");
  void* library = ::dlopen(QB_FAKE_ADDIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(reinterpret_cast<TDllCanUnloadNow>(::dlsym(library, "DllCanUnloadNow"))(), S_OK);
  ::dlclose(library);  // this test's own reference
  ::dlclose(library);  // the reference the host left
  EXPECT_FALSE(Loaded());
}

TEST_F(HostedAddIn, EveryFailureToLoadIsReportedAsNotLoaded) {
  struct Case {
    const char* Name;
    const char* Mode;
    std::string Library;
    std::string Reason;
  } cases[] = {
      {"a start-up that fails", "fail-start", QB_FAKE_ADDIN_PATH, "the library did not start"},
      {"an add-in that refuses the connection", "refuse", QB_FAKE_ADDIN_PATH, "the add-in refused the connection"},
      {"a library that is not there", "", "/nowhere/libnothing.so", "/nowhere/libnothing.so"},
      {"a library that serves no COM class", "", "libz.so.1", "the library is no COM server"},
      {"a class that is not registered", "", "", "its class is not registered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ::setenv("QB_FAKE_ADDIN", c.Mode, 1);
    TRegisteredAddIn addIn = Fake();
    addIn.LibraryPath = c.Library;
    try {
      THostedAddIn host(addIn);
      host.Connect(nullptr, ext_cm_Startup, test::kFakeRibbonID);
      ADD_FAILURE() << "loaded";
    } catch (const EAddInNotLoaded& e) {
      EXPECT_NE(std::string(e.what()).find("Fake add-in: not loaded: " + c.Reason), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Loaded());
  }
}

}  // namespace
}  // namespace qb::com
