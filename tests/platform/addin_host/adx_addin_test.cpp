/*
 * Tests for TadxAddin, the COM add-in object that builds a module through the maker lambda it is
 * given and turns host calls into that module's events and control handlers. The fixture's maker
 * creates a TTestModule for each connection, and keeps a raw pointer to it in `module` so tests
 * can swap handlers after Connect. Every exception a handler throws is sent to the process-wide
 * exception handler, which appends its message to `shown`. Tests reach the one object through
 * IDTExtensibility2, IRibbonCallbacks, ICommandBarSource and IRibbonExtensibility, and TearDown
 * requires that no COM object is still alive once all these pointers are released.
 */
#include "platform/addin_host/adx_addin.h"

#include <gtest/gtest.h>

#include "platform/addin_host/com_ptr.h"
#include "platform/rtl/exception.h"

namespace qb::adx {
namespace {

using com::HRESULT;
using com::TComPtr;
using com::TRibbonControlKind;

// A module with a tab for the explorer's ribbon (a group, a split button with a menu, a
// button) and a command bar; what its events did is written down.
class TTestModule : public TadxCOMAddInModule {
 public:
  // The event handlers capture log by reference, so the log must outlive the module; the tab is
  // described only for the "Host.Explorer" ribbon.
  explicit TTestModule(std::vector<std::string>& log) {
    AddInName = "TestAddIn";
    OnCreate = [&log](TadxCOMAddInModule*) { log.push_back("create"); };
    OnAddInStartupComplete = [&log](TadxCOMAddInModule*) { log.push_back("startup complete"); };
    OnDestroy = [&log](TadxCOMAddInModule*) { log.push_back("destroy"); };
    Tab = AddRibbonTab("tab1");
    Tab->Ribbons = {"Host.Explorer"};
    Tab->Caption = "Tab";
    Group = Tab->Add(TRibbonControlKind::Group, "group1");
    Split = Group->Add(TRibbonControlKind::SplitButton, "split1");
    Split->Large = true;
    Split->OnClick = [&log](TadxRibbonControl* c) { log.push_back("click " + c->Id()); };
    Menu = Split->AddMenu("menu1");
    Menu->Add(TRibbonControlKind::Button, "item0")->Caption = "Item 0";
    Menu->Add(TRibbonControlKind::Separator, "sep1");
    Button = Group->Add(TRibbonControlKind::Button, "button1");
    Button->Caption = "Button";
    Bar = AddCommandBar("Test bar");
    Popup = Bar->Add(com::TCommandBarControlKind::Popup, "{popup}");
    Popup->Caption = "Popup";
    Popup->Add(com::TCommandBarControlKind::Button, "{entry}")->OnClick = [&log](TadxCommandBarControl* c) {
      log.push_back("bar click " + c->OfficeTag());
    };
  }
  // Pointers returned by the Add calls, kept so tests can set handlers or properties on particular
  // controls after connecting.
  TadxRibbonTab* Tab;
  TadxRibbonControl *Group, *Split, *Button;
  TadxRibbonMenu* Menu;
  TadxCommandBar* Bar;
  TadxCommandBarControl* Popup;
};

class AdxAddin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rethrowing is the only way to get at what() from an exception_ptr; each message is stored in
    // shown, in order.
    SetExceptionHandler([this](std::exception_ptr failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        shown.push_back(e.what());
      }
    });
    // The maker runs on each connection and updates `module`, so after a reconnect the pointer
    // refers to the new module.
    addIn = TComPtr<com::IDTExtensibility2>(new TadxAddin([this] {
      auto module = std::make_unique<TTestModule>(log);
      this->module = module.get();
      return module;
    }));
    addIn->AddRef();
    ribbon = addIn.As<com::IRibbonCallbacks>(com::IID_IRibbonCallbacks);
    bars = addIn.As<com::ICommandBarSource>(com::IID_ICommandBarSource);
  }
  // The interface pointers are released before the living-object count is checked, because each of
  // them holds the add-in alive.
  void TearDown() override {
    ribbon.Reset();
    bars.Reset();
    addIn.Reset();
    EXPECT_EQ(com::LivingObjects(), 0);
    SetExceptionHandler(nullptr);
  }
  // ASSERT inside a helper returns only from the helper, so callers continue even after a failed
  // connection.
  void Connect() { ASSERT_EQ(addIn->OnConnection(nullptr, com::ext_cm_Startup, nullptr), com::S_OK); }
  std::string Label(const std::string& id) {
    std::string label;
    EXPECT_EQ(ribbon->GetLabel(id, &label), com::S_OK) << id;
    return label;
  }

  std::vector<std::string> log, shown;
  TTestModule* module = nullptr;
  TComPtr<com::IDTExtensibility2> addIn;
  TComPtr<com::IRibbonCallbacks> ribbon;
  TComPtr<com::ICommandBarSource> bars;
};

TEST_F(AdxAddin, TheHostsEventsBecomeTheModulesEvents) {
  // Host events before OnConnection are refused with E_UNEXPECTED, as is a second OnConnection
  // while already connected.
  EXPECT_EQ(addIn->OnStartupComplete(), com::E_UNEXPECTED);  // not connected
  Connect();
  EXPECT_EQ(addIn->OnConnection(nullptr, com::ext_cm_Startup, nullptr), com::E_UNEXPECTED);
  EXPECT_EQ(addIn->OnAddInsUpdate(), com::S_OK);
  EXPECT_EQ(addIn->OnStartupComplete(), com::S_OK);
  EXPECT_EQ(addIn->OnBeginShutdown(), com::S_OK);
  EXPECT_EQ(addIn->OnDisconnection(com::ext_dm_HostShutdown), com::S_OK);
  // OnAddInsUpdate and OnBeginShutdown produce no module events; disconnecting destroys the module
  // and clears Module().
  EXPECT_EQ(log, (std::vector<std::string>{"create", "startup complete", "destroy"}));
  EXPECT_EQ(static_cast<TadxAddin*>(addIn.Get())->Module(), nullptr);
  // Connected again, a new module; released while connected, the module is still destroyed.
  Connect();
  // ribbon and bars still hold the object here, so OnDestroy can only have run once the last of
  // the three pointers was released.
  addIn.Reset();
  ribbon.Reset();
  bars.Reset();
  EXPECT_EQ(log.back(), "destroy");
  // Three entries from the first connection plus create and destroy from the second, which never
  // received OnStartupComplete.
  EXPECT_EQ(log.size(), 5u);
}

// A failure in OnCreate fails the connection after OnDestroy has undone it; one in any other
// event is shown and the add-in goes on.
TEST_F(AdxAddin, FailuresInEventsAreShown) {
  // Swaps in an add-in whose module throws from OnCreate and from OnAddInStartupComplete; the
  // fixture's other handlers stay.
  addIn.Reset();
  addIn = TComPtr<com::IDTExtensibility2>(new TadxAddin([this] {
    auto module = std::make_unique<TTestModule>(log);
    module->OnCreate = [](TadxCOMAddInModule*) { throw Exception("no session"); };
    module->OnAddInStartupComplete = [](TadxCOMAddInModule*) { throw Exception("no menus"); };
    return module;
  }));
  addIn->AddRef();
  EXPECT_EQ(addIn->OnConnection(nullptr, com::ext_cm_Startup, nullptr), com::DISP_E_EXCEPTION);
  // Replacing OnCreate removed the logging handler, so only OnDestroy, which undid the failed
  // creation, writes to the log.
  EXPECT_EQ(log, std::vector<std::string>{"destroy"});
  EXPECT_EQ(static_cast<TadxAddin*>(addIn.Get())->Module(), nullptr);
  EXPECT_EQ(addIn->OnStartupComplete(), com::E_UNEXPECTED);
  EXPECT_EQ(shown, std::vector<std::string>{"no session"});

  // Releases the failed add-in's interfaces and calls SetUp again to build an ordinary add-in;
  // shown keeps the earlier message.
  ribbon.Reset();
  bars.Reset();
  SetUp();
  Connect();
  module->Button->OnClick = [](TadxRibbonControl*) { throw Exception("the command failed"); };
  // A handler that throws makes OnAction return DISP_E_EXCEPTION and shows the message, while
  // other controls keep working.
  EXPECT_EQ(ribbon->OnAction("button1"), com::DISP_E_EXCEPTION);
  EXPECT_EQ(shown.back(), "the command failed");
  EXPECT_EQ(ribbon->OnAction("split1"), com::S_OK);
  EXPECT_EQ(log.back(), "click split1");
}

TEST_F(AdxAddin, TheRibbonIsDescribedForTheRibbonsItsTabsAreFor) {
  std::vector<com::TRibbonControl> tabs;
  auto extensibility = addIn.As<com::IRibbonExtensibility>(com::IID_IRibbonExtensibility);
  // The UI cannot be described before connecting; a ribbon that no tab is for gets an empty list.
  EXPECT_EQ(extensibility->GetCustomUI("Host.Explorer", &tabs), com::E_UNEXPECTED);
  Connect();
  ASSERT_EQ(extensibility->GetCustomUI("Host.Inspector", &tabs), com::S_OK);
  EXPECT_TRUE(tabs.empty());
  ASSERT_EQ(extensibility->GetCustomUI("Host.Explorer", &tabs), com::S_OK);
  using C = com::TRibbonControl;
  // Each node is kind, id, the Large flag (true only for split1), then its children; the menu's
  // static entries, separator included, are part of the description.
  const C expected{TRibbonControlKind::Tab,
                   "tab1",
                   false,
                   {C{TRibbonControlKind::Group,
                      "group1",
                      false,
                      {C{TRibbonControlKind::SplitButton,
                         "split1",
                         true,
                         {C{TRibbonControlKind::Menu,
                            "menu1",
                            false,
                            {C{TRibbonControlKind::Button, "item0", false, {}},
                             C{TRibbonControlKind::Separator, "sep1", false, {}}}}}},
                       C{TRibbonControlKind::Button, "button1", false, {}}}}}};
  EXPECT_EQ(tabs, std::vector<C>{expected});
}

// The nearest handler among the control and the controls it lies in decides; without one the
// control's own properties are given.
TEST_F(AdxAddin, PropertiesGoThroughTheNearestHandler) {
  Connect();
  EXPECT_EQ(Label("button1"), "Button");
  // Starts with a non-empty value so the test can prove the default GetImage really writes an
  // empty string.
  std::string png = "unchanged";
  EXPECT_EQ(ribbon->GetImage("button1", &png), com::S_OK);
  EXPECT_EQ(png, "");
  bool visible = false;
  EXPECT_EQ(ribbon->GetVisible("button1", &visible), com::S_OK);
  EXPECT_TRUE(visible);

  std::vector<std::string> asked;
  // Assigning to v replaces the value the host receives; whatever the handler leaves alone is the
  // control's own property.
  module->Tab->OnPropertyChanging = [&](TadxRibbonControl* c, TadxRibbonControlPropertyType type, TadxPropertyValue& v) {
    asked.push_back("tab:" + c->Id());
    if (type == TadxRibbonControlPropertyType::rcptCaption) v = "from the tab";
    if (type == TadxRibbonControlPropertyType::rcptGlyph) v = std::string("PNG");
    if (type == TadxRibbonControlPropertyType::rcptVisible) v = false;
  };
  // Does not touch v, so the control's own caption passes through.
  module->Group->OnPropertyChanging = [&](TadxRibbonControl* c, TadxRibbonControlPropertyType, TadxPropertyValue& v) {
    asked.push_back("group:" + c->Id());
  };
  EXPECT_EQ(Label("tab1"), "from the tab");
  // item0 lies inside split1, menu1 and group1; only group1 has a handler, so only it is asked and
  // the tab's handler is not.
  EXPECT_EQ(Label("item0"), "Item 0");  // the group's handler leaves it
  EXPECT_EQ(ribbon->GetImage("tab1", &png), com::S_OK);
  EXPECT_EQ(png, "PNG");
  EXPECT_EQ(ribbon->GetVisible("tab1", &visible), com::S_OK);
  EXPECT_FALSE(visible);
  // Exactly one handler is called per question, always the nearest one.
  EXPECT_EQ(asked, (std::vector<std::string>{"tab:tab1", "group:item0", "tab:tab1", "tab:tab1"}));

  std::string label;
  // An unknown id gives E_INVALIDARG and a null out pointer gives E_POINTER, whatever the handlers
  // are.
  EXPECT_EQ(ribbon->GetLabel("nothing", &label), com::E_INVALIDARG);
  EXPECT_EQ(ribbon->GetLabel("tab1", nullptr), com::E_POINTER);
  EXPECT_EQ(ribbon->OnAction("nothing"), com::E_INVALIDARG);
}

// A menu is built each time it opens; the entries it has then are what the host shows, and
// are found by the host's later questions.
TEST_F(AdxAddin, AMenuIsBuiltWhenItOpens) {
  Connect();
  int opened = 0;
  // Clears the menu and adds one more entry on each opening: the first opening builds dyn0, the
  // second dyn0 and dyn1, so two entries prove the menu was rebuilt and not added to.
  module->Menu->OnCreate = [&](TadxRibbonMenu* menu) {
    menu->ClearControls();
    ++opened;
    for (int i = 0; i < opened; ++i) menu->Add(TRibbonControlKind::Button, "dyn" + std::to_string(i))->Caption = "Entry";
  };
  std::vector<com::TRibbonControl> entries;
  ASSERT_EQ(ribbon->GetContent("menu1", &entries), com::S_OK);
  ASSERT_EQ(ribbon->GetContent("menu1", &entries), com::S_OK);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Id, "dyn1");
  // Entries made while the menu opened are found by id in later calls.
  EXPECT_EQ(Label("dyn1"), "Entry");
  EXPECT_EQ(ribbon->GetContent("button1", &entries), com::E_INVALIDARG);  // no menu
  module->Menu->OnCreate = [](TadxRibbonMenu*) { throw Exception("no profiles"); };
  EXPECT_EQ(ribbon->GetContent("menu1", &entries), com::DISP_E_EXCEPTION);
  EXPECT_EQ(entries.size(), 2u);  // the entries it still has
}

TEST_F(AdxAddin, CommandBarsAreReadWholeAndClickedByTag) {
  Connect();
  std::vector<com::TCommandBar> described;
  ASSERT_EQ(bars->GetCommandBars(&described), com::S_OK);
  ASSERT_EQ(described.size(), 1u);
  EXPECT_EQ(described[0].Name, "Test bar");
  ASSERT_EQ(described[0].Controls.size(), 1u);
  EXPECT_EQ(described[0].Controls[0].Caption, "Popup");
  EXPECT_EQ(described[0].Controls[0].Controls[0].OfficeTag, "{entry}");
  EXPECT_EQ(bars->Click("{entry}"), com::S_OK);
  EXPECT_EQ(log.back(), "bar click {entry}");
  EXPECT_EQ(bars->Click("{nothing}"), com::E_INVALIDARG);
  // Index is the position among the parent's controls; asking for index 1 of a one-entry list
  // throws EListError.
  EXPECT_EQ(module->Popup->Controls(0)->Index(), 0);
  EXPECT_THROW(module->Popup->Controls(1), EListError);

  // A bar not used for the ribbon goes once the host asked for the ribbon.
  module->Bar->UseForRibbon = false;
  ASSERT_EQ(bars->GetCommandBars(&described), com::S_OK);
  // UseForRibbon being false does not take the bar away until GetCustomUI has been called.
  EXPECT_EQ(described.size(), 1u);
  std::vector<com::TRibbonControl> tabs;
  addIn.As<com::IRibbonExtensibility>(com::IID_IRibbonExtensibility)->GetCustomUI("Host.Explorer", &tabs);
  ASSERT_EQ(bars->GetCommandBars(&described), com::S_OK);
  EXPECT_TRUE(described.empty());
}

TEST_F(AdxAddin, InterfacesShareOneObject) {
  void* unknown1 = nullptr;
  void* unknown2 = nullptr;
  ASSERT_EQ(ribbon->QueryInterface(com::IID_IUnknown, &unknown1), com::S_OK);
  ASSERT_EQ(bars->QueryInterface(com::IID_IUnknown, &unknown2), com::S_OK);
  // Both interfaces give the same IUnknown pointer, which shows they belong to one object; each
  // QueryInterface added a reference that is released just below.
  EXPECT_EQ(unknown1, unknown2);
  static_cast<com::IUnknown*>(unknown1)->Release();
  static_cast<com::IUnknown*>(unknown2)->Release();
  // none starts out non-null, so the test proves a failed QueryInterface sets the output to
  // nullptr.
  void* none = &none;
  EXPECT_EQ(addIn->QueryInterface(com::IID_IClassFactory, &none), com::E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(addIn->QueryInterface(com::IID_IUnknown, nullptr), com::E_POINTER);
  // Only the add-in object itself is alive; the QueryInterface calls left no extra object behind.
  EXPECT_EQ(com::LivingObjects(), 1);
}

}  // namespace
}  // namespace qb::adx
