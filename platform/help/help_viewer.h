#pragma once
// What the help system asks of a help viewer, and of the object that picks among viewers.
// A viewer is registered with the help system (help_system.h), which gives it a number and
// itself as the viewer's help manager, and hands it the requests it says it understands.

#include <string>
#include <vector>

#include "platform/help/html_help.h"

namespace qb::help {

// The help system as a registered viewer sees it.
class IHelpManager {
 public:
  // The window that help is shown for; 0 for none.
  virtual THelpWindow GetHandle() const = 0;
  // The help file of the request being served; empty when the request named none.
  virtual std::string GetHelpFile() const = 0;
  // Forgets the viewer of that number; a number not registered changes nothing.
  virtual void Release(int ViewerID) = 0;

 protected:
  ~IHelpManager() = default;
};

class ICustomHelpViewer {
 public:
  virtual ~ICustomHelpViewer() = default;
  virtual std::string GetViewerName() = 0;
  // Above 0 when the viewer can show help for the keyword.
  virtual int UnderstandsKeyword(const std::string& HelpString) = 0;
  // The entries the viewer offers for the keyword, when several viewers understand it.
  virtual std::vector<std::string> GetHelpStrings(const std::string& HelpString) = 0;
  virtual bool CanShowTableOfContents() = 0;
  virtual void ShowTableOfContents() = 0;
  virtual void ShowHelp(const std::string& HelpString) = 0;
  // The number the help system gave the viewer.
  virtual void NotifyID(int ViewerID) = 0;
  // The program ends: close what the viewer shows.
  virtual void SoftShutDown() = 0;
  // The help system goes: close everything and let go of the help manager.
  virtual void ShutDown() = 0;
};

// Topics and help contexts, for the viewers that show them.
class IExtendedHelpViewer {
 public:
  virtual ~IExtendedHelpViewer() = default;
  virtual bool UnderstandsTopic(const std::string& Topic) = 0;
  virtual void DisplayTopic(const std::string& Topic) = 0;
  virtual bool UnderstandsContext(int ContextID, const std::string& HelpFileName) = 0;
  virtual void DisplayHelpByContext(int ContextID, const std::string& HelpFileName) = 0;
};

// Picks among the viewers when several offer help.
class IHelpSelector {
 public:
  virtual ~IHelpSelector() = default;
  // The index of the entry to show among the help strings of every viewer that understands a
  // keyword.
  virtual int SelectKeyword(const std::vector<std::string>& Keywords) = 0;
  // The index of the viewer, by name, that shows the table of contents; -1 for none of them.
  virtual int TableOfContents(const std::vector<std::string>& Contents) = 0;
};

// The questions about the old WinHelp format that a program answers for itself.
class IWinHelpTester {
 public:
  virtual ~IWinHelpTester() = default;
  virtual bool CanShowALink(const std::string& ALink, const std::string& FileName) = 0;
  virtual bool CanShowTopic(const std::string& Topic, const std::string& FileName) = 0;
  virtual bool CanShowContext(int Context, const std::string& FileName) = 0;
  virtual std::vector<std::string> GetHelpStrings(const std::string& ALink) = 0;
  virtual std::string GetHelpPath() = 0;
  virtual std::string GetDefaultHelpFile() = 0;
};

}  // namespace qb::help
