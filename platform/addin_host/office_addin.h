#pragma once
// What an Office host and its COM add-in say to each other.
//
// The host creates the add-in through its module's class factory and drives it through
// IDTExtensibility2, in this order: OnConnection (with the host application), GetCustomUI for
// the ribbon, OnAddInsUpdate, OnStartupComplete; the ribbon's callbacks and the command bar's
// clicks while it runs; OnBeginShutdown and OnDisconnection when it closes, then the last
// Release.
//
// The ribbon: the add-in describes its controls once (GetCustomUI); the host asks for each
// control's label, image and visibility through IRibbonCallbacks whenever it draws the control,
// asks for a menu's entries each time the menu opens, and reports clicks. The command bar (the
// toolbar of hosts without a ribbon): the host reads it, whole, through ICommandBarSource and
// reports clicks by the control's Office tag.
//
// Texts are UTF-8; images are PNG bytes, empty for none.

#include <string>
#include <vector>

#include "platform/addin_host/com.h"

namespace qb::com {

enum ext_ConnectMode {
  ext_cm_AfterStartup = 0,
  ext_cm_Startup = 1,
  ext_cm_External = 2,
  // Connected for one command of the host's command line, after which the host closes.
  ext_cm_CommandLine = 3
};
enum ext_DisconnectMode { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

constexpr IID IID_IDTExtensibility2{0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
constexpr IID IID_IRibbonExtensibility = MakeOleIID(0x000C0396);
constexpr IID IID_IRibbonCallbacks{0x5C0E2B9A, 0x41D7, 0x4E59, {0x9A, 0x36, 0x2F, 0x8B, 0x61, 0x0D, 0x7C, 0x14}};
constexpr IID IID_ICommandBarSource{0x8E4F6A21, 0x0B3C, 0x4D8E, {0xA5, 0x17, 0x6C, 0x93, 0xD2, 0x40, 0xEB, 0x55}};
constexpr IID IID_ICommandLineAddIn{0x4A6C8E02, 0x1B3D, 0x4F57, {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67}};
constexpr IID IID_IHostApplication{0x1D7C3F58, 0x92A4, 0x4B06, {0x8F, 0xE1, 0x35, 0xC6, 0x7A, 0x09, 0xB2, 0x8D}};

// The host application, as OnConnection hands it to the add-in.
enum class THostUserInterface {
  // The host shows windows (Qt): the add-in shows its own windows beside them.
  huiWindows,
  // The host runs on a terminal: the add-in shows no windows, writes its messages to the
  // standard error stream and answers its dialogs as they propose.
  huiTerminal
};

class IHostApplication : public IUnknown {
 public:
  virtual HRESULT GetUserInterface(THostUserInterface* Value) = 0;

 protected:
  ~IHostApplication() = default;
};

class IDTExtensibility2 : public IUnknown {
 public:
  virtual HRESULT OnConnection(IUnknown* Application, ext_ConnectMode ConnectMode, IUnknown* AddInInst) = 0;
  virtual HRESULT OnDisconnection(ext_DisconnectMode RemoveMode) = 0;
  virtual HRESULT OnAddInsUpdate() = 0;
  virtual HRESULT OnStartupComplete() = 0;
  virtual HRESULT OnBeginShutdown() = 0;

 protected:
  ~IDTExtensibility2() = default;
};

enum class TRibbonControlKind { Tab, Group, SplitButton, Menu, Button, Separator };

struct TRibbonControl {
  TRibbonControlKind Kind = TRibbonControlKind::Button;
  // Unique within the ribbon.
  std::string Id;
  // Drawn large, with the large image.
  bool Large = false;
  // A group's, split button's or menu's controls, in order.
  std::vector<TRibbonControl> Controls;
  bool operator==(const TRibbonControl&) const = default;
};

class IRibbonExtensibility : public IUnknown {
 public:
  // The tabs the add-in adds to the ribbon of that kind (the host's ribbon ids, such as
  // "Microsoft.Outlook.Explorer"); none for a ribbon it does not use.
  virtual HRESULT GetCustomUI(const std::string& RibbonID, std::vector<TRibbonControl>* Tabs) = 0;

 protected:
  ~IRibbonExtensibility() = default;
};

class IRibbonCallbacks : public IUnknown {
 public:
  virtual HRESULT GetLabel(const std::string& ControlId, std::string* Label) = 0;
  virtual HRESULT GetImage(const std::string& ControlId, std::string* Png) = 0;
  virtual HRESULT GetVisible(const std::string& ControlId, bool* Visible) = 0;
  // The menu opens: its entries as they are now.
  virtual HRESULT GetContent(const std::string& MenuId, std::vector<TRibbonControl>* Controls) = 0;
  virtual HRESULT OnAction(const std::string& ControlId) = 0;

 protected:
  ~IRibbonCallbacks() = default;
};

enum class TCommandBarControlKind { Button, Popup };

struct TCommandBarControl {
  TCommandBarControlKind Kind = TCommandBarControlKind::Button;
  // Unique among the add-in's command-bar controls.
  std::string OfficeTag;
  std::string Caption;
  bool Visible = true;
  // A popup's controls.
  std::vector<TCommandBarControl> Controls;
  bool operator==(const TCommandBarControl&) const = default;
};

struct TCommandBar {
  std::string Name;
  bool Visible = true;
  std::vector<TCommandBarControl> Controls;
  bool operator==(const TCommandBar&) const = default;
};

class ICommandBarSource : public IUnknown {
 public:
  // The add-in's command bars as they are now.
  virtual HRESULT GetCommandBars(std::vector<TCommandBar>* Bars) = 0;
  virtual HRESULT Click(const std::string& OfficeTag) = 0;

 protected:
  ~ICommandBarSource() = default;
};

// The host's command line, for an add-in connected with ext_cm_CommandLine: the host hands the
// add-in the arguments meant for it, after OnStartupComplete, and ends with the exit code the
// add-in gives.
class ICommandLineAddIn : public IUnknown {
 public:
  virtual HRESULT RunCommandLine(const std::vector<std::string>& Arguments, int* ExitCode) = 0;

 protected:
  ~ICommandLineAddIn() = default;
};

}  // namespace qb::com
