#pragma once
// The add-in's help: a viewer that shows compiled HTML Help files (".chm") through the HTML
// Help calls, and a WinHelp tester that claims nothing, so that the old WinHelp format never
// takes a request. InitHtmlHelpUnit installs both in the help system at the module's start-up.

#include <memory>
#include <string>
#include <vector>

#include "platform/help/help_viewer.h"

namespace qb {

class THtmlHelpViewer : public help::ICustomHelpViewer,
                        public help::IExtendedHelpViewer,
                        public help::IHelpSelector {
 public:
  ~THtmlHelpViewer() override;

  std::string GetViewerName() override;
  int UnderstandsKeyword(const std::string& HelpString) override;
  std::vector<std::string> GetHelpStrings(const std::string& HelpString) override;
  bool CanShowTableOfContents() override;
  void ShowTableOfContents() override;
  void ShowHelp(const std::string& HelpString) override;
  void NotifyID(int ViewerID) override;
  void SoftShutDown() override;
  void ShutDown() override;

  bool UnderstandsTopic(const std::string& Topic) override;
  void DisplayTopic(const std::string& Topic) override;
  bool UnderstandsContext(int ContextID, const std::string& HelpFileName) override;
  void DisplayHelpByContext(int ContextID, const std::string& HelpFileName) override;

  // Picks the entry this viewer offered among other viewers' entries: the last one that begins
  // with "HtmlHelp:", down to the second; 0 when none does.
  int SelectKeyword(const std::vector<std::string>& Keywords) override;
  // The index of "HtmlHelp" among the viewers' names; -1 when absent.
  int TableOfContents(const std::vector<std::string>& Contents) override;

  int ViewerID() const { return FViewerID; }
  help::IHelpManager* HelpManager() const { return FHelpManager; }
  void SetHelpManager(help::IHelpManager* Manager) { FHelpManager = Manager; }

 private:
  // The help manager's file of the request, else the application's help file.
  std::string HelpFile() const;
  help::THelpWindow Handle() const;

  int FViewerID = 0;
  help::IHelpManager* FHelpManager = nullptr;
};

class TWinHelpTester : public help::IWinHelpTester {
 public:
  bool CanShowALink(const std::string& ALink, const std::string& FileName) override { return false; }
  bool CanShowTopic(const std::string& Topic, const std::string& FileName) override { return false; }
  bool CanShowContext(int Context, const std::string& FileName) override { return false; }
  std::vector<std::string> GetHelpStrings(const std::string& ALink) override { return {}; }
  std::string GetHelpPath() override { return {}; }
  std::string GetDefaultHelpFile() override { return {}; }
};

// Whether the file is compiled HTML Help: its extension is exactly ".chm" (case counts).
bool IsHtmlHelpFile(const std::string& FileName);

// The one viewer, between InitHtmlHelpUnit and FinalizeHtmlHelpUnit; null otherwise.
THtmlHelpViewer* HtmlHelpViewer();

// Creates the viewer, registers it with the help system, makes it the help selector and
// installs a TWinHelpTester.
void InitHtmlHelpUnit();
// Releases the viewer from the help system and drops the tester.
void FinalizeHtmlHelpUnit();

}  // namespace qb
