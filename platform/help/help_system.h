#pragma once
// THelpSystem: the program's help system. Viewers register with it; the program's help
// requests (the table of contents, a keyword, a topic, a help context) go to the viewers that
// say they understand them. When several do, the help selector picks one; without a selector,
// or when it picks none of them, the first registered viewer that understands the request
// shows it.
//
// The help file of a request is the application's help file; a viewer reads it through its
// help manager (GetHelpFile), falling back on ApplicationHelpFile itself.
//
// One instance per module (HelpSystem()), used on the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/help/help_viewer.h"

namespace qb::help {

// HelpCommand's commands (the WinHelp values).
constexpr unsigned HELP_CONTEXT = 0x0001;
constexpr unsigned HELP_CONTENTS = 0x0003;

class THelpSystem : public IHelpManager {
 public:
  // Gives the viewer its number (NotifyID) and returns the manager it uses until it is released.
  IHelpManager* RegisterViewer(std::shared_ptr<ICustomHelpViewer> Viewer);
  void Release(int ViewerID) override;
  int ViewerCount() const { return static_cast<int>(FViewers.size()); }

  void AssignHelpSelector(std::shared_ptr<IHelpSelector> Selector) { FSelector = std::move(Selector); }
  IHelpSelector* HelpSelector() const { return FSelector.get(); }
  // The WinHelp tester the program installs. No WinHelp viewer exists on this platform, so
  // nothing here asks it; it is kept for the program that installs it.
  void SetWinHelpTester(std::shared_ptr<IWinHelpTester> Tester) { FWinHelpTester = std::move(Tester); }
  IWinHelpTester* WinHelpTester() const { return FWinHelpTester.get(); }

  const std::string& ApplicationHelpFile() const { return FApplicationHelpFile; }
  void SetApplicationHelpFile(const std::string& File) { FApplicationHelpFile = File; }
  void SetHandle(THelpWindow Window) { FHandle = Window; }

  THelpWindow GetHandle() const override { return FHandle; }
  std::string GetHelpFile() const override { return FHelpFile; }

  // The requests; each returns whether a viewer took it. HelpCommand knows HELP_CONTENTS (Data
  // unused) and HELP_CONTEXT (Data the context); any other command is not taken.
  bool HelpCommand(unsigned Command, std::uintptr_t Data);
  bool ShowTableOfContents();
  bool HelpKeyword(const std::string& Keyword);
  bool HelpJump(const std::string& Topic);
  bool HelpContext(int Context);

  // The program ends: every viewer closes what it shows (SoftShutDown).
  void SoftShutDown();

 private:
  struct TViewer {
    int ID;
    std::shared_ptr<ICustomHelpViewer> Viewer;
  };
  // Serves one request with the application's help file as the request's file.
  template <typename Request>
  bool Serve(Request request);
  std::vector<std::shared_ptr<ICustomHelpViewer>> Viewers() const;

  std::vector<TViewer> FViewers;
  int FNextID = 0;
  std::shared_ptr<IHelpSelector> FSelector;
  std::shared_ptr<IWinHelpTester> FWinHelpTester;
  std::string FApplicationHelpFile;
  std::string FHelpFile;
  THelpWindow FHandle = 0;
};

THelpSystem& HelpSystem();

}  // namespace qb::help
