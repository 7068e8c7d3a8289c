/*
 * Implements the help system's viewer and selector interfaces on one object that answers only for
 * .chm files and passes each request to HtmlHelpW with the help manager's window and file.
 * InitHtmlHelpUnit and FinalizeHtmlHelpUnit bracket its use: the first registers it and keeps the
 * manager the system returns, the second releases it under the ID the system gave through
 * NotifyID.
 */
#include "addin/help_viewer.h"

#include "platform/help/help_system.h"
#include "platform/help/html_help.h"

namespace qb {
namespace {

// Held by the help system as viewer and as selector; this pointer only tells that it exists.
THtmlHelpViewer* gViewer = nullptr;

const std::string kViewerName = "HtmlHelp";
// The keyword entries this viewer offers start with this prefix, which SelectKeyword recognises by
// its first nine characters.
const std::string kHelpStringPrefix = "HtmlHelp: ";

}  // namespace

bool IsHtmlHelpFile(const std::string& FileName) {
  const auto slash = FileName.rfind('/');
  const auto dot = FileName.rfind('.');
  // The dot must come after the last slash: "docs.v2/readme" has no extension and yields false,
  // while "docs/app.chm" yields true.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return FileName.compare(dot, std::string::npos, ".chm") == 0;
}

THtmlHelpViewer* HtmlHelpViewer() { return gViewer; }

THtmlHelpViewer::~THtmlHelpViewer() {
  if (gViewer == this) gViewer = nullptr;
}

std::string THtmlHelpViewer::HelpFile() const {
  std::string file = FHelpManager ? FHelpManager->GetHelpFile() : std::string();
  // An empty manager file, or no manager at all, falls back to the application's help file.
  return file.empty() ? help::HelpSystem().ApplicationHelpFile() : file;
}

help::THelpWindow THtmlHelpViewer::Handle() const { return FHelpManager ? FHelpManager->GetHandle() : 0; }

std::string THtmlHelpViewer::GetViewerName() { return kViewerName; }

// The keyword itself is ignored: the answer depends only on the help file's extension.
int THtmlHelpViewer::UnderstandsKeyword(const std::string& HelpString) { return IsHtmlHelpFile(HelpFile()) ? 1 : 0; }

std::vector<std::string> THtmlHelpViewer::GetHelpStrings(const std::string& HelpString) {
  return {kHelpStringPrefix + HelpString};
}

bool THtmlHelpViewer::CanShowTableOfContents() { return true; }

void THtmlHelpViewer::ShowTableOfContents() {
  help::HtmlHelpW(Handle(), HelpFile(), help::HH_DISPLAY_TOC, std::uintptr_t{0});
}

void THtmlHelpViewer::ShowHelp(const std::string& HelpString) {
  help::HtmlHelpW(Handle(), HelpFile(), help::HH_DISPLAY_INDEX, HelpString);
}

void THtmlHelpViewer::NotifyID(int ViewerID) { FViewerID = ViewerID; }

void THtmlHelpViewer::SoftShutDown() { help::HtmlHelpW(0, "", help::HH_CLOSE_ALL, std::uintptr_t{0}); }

void THtmlHelpViewer::ShutDown() {
  SoftShutDown();
  // Without a manager, later requests use the application's help file and window 0.
  FHelpManager = nullptr;
}

bool THtmlHelpViewer::UnderstandsTopic(const std::string& Topic) { return IsHtmlHelpFile(HelpFile()); }

void THtmlHelpViewer::DisplayTopic(const std::string& Topic) {
  // With help file "app.chm" and topic "intro.htm", the path passed is "app.chm ::/intro.htm".
  help::HtmlHelpW(Handle(), HelpFile() + " ::/" + Topic, help::HH_DISPLAY_TOPIC, std::uintptr_t{0});
}

bool THtmlHelpViewer::UnderstandsContext(int ContextID, const std::string& HelpFileName) {
  return IsHtmlHelpFile(HelpFileName);
}

void THtmlHelpViewer::DisplayHelpByContext(int ContextID, const std::string& HelpFileName) {
  help::HtmlHelpW(Handle(), HelpFileName, help::HH_HELP_CONTEXT, static_cast<std::uintptr_t>(ContextID));
}

int THtmlHelpViewer::SelectKeyword(const std::vector<std::string>& Keywords) {
  // Counting down with i-- > 1 stops before index 0 and ends at once on an empty list, since 0 > 1
  // fails; {"a", "HtmlHelp: x", "HtmlHelp: y"} gives 2.
  for (size_t i = Keywords.size(); i-- > 1;)
    if (Keywords[i].starts_with("HtmlHelp:")) return static_cast<int>(i);
  return 0;
}

int THtmlHelpViewer::TableOfContents(const std::vector<std::string>& Contents) {
  for (size_t i = 0; i < Contents.size(); ++i)
    if (Contents[i] == kViewerName) return static_cast<int>(i);
  return -1;
}

void InitHtmlHelpUnit() {
  auto viewer = std::make_shared<THtmlHelpViewer>();
  gViewer = viewer.get();
  help::THelpSystem& system = help::HelpSystem();
  viewer->SetHelpManager(system.RegisterViewer(viewer));
  system.AssignHelpSelector(viewer);
  system.SetWinHelpTester(std::make_shared<TWinHelpTester>());
}

void FinalizeHtmlHelpUnit() {
  help::THelpSystem& system = help::HelpSystem();
  if (gViewer) {
    if (help::IHelpManager* manager = gViewer->HelpManager()) manager->Release(gViewer->ViewerID());
    gViewer->SetHelpManager(nullptr);
  }
  system.AssignHelpSelector(nullptr);
  system.SetWinHelpTester(nullptr);
}

}  // namespace qb
