/*
 * Dispatches help requests to the registered viewers. Each request runs through Serve, which
 * exposes the application's help file through GetHelpFile only while the request runs. Each
 * request walks a copy of the viewer list, so viewers may release themselves meanwhile. Keyword
 * and contents requests may ask the selector to choose; topic and context requests go to the first
 * viewer that also implements IExtendedHelpViewer and accepts them.
 */
#include "platform/help/help_system.h"

#include <algorithm>

namespace qb::help {
namespace {

template <typename T>
bool ValidIndex(int index, const std::vector<T>& list) {
  // Rejects negative and too-large indices alike, such as a selector's -1.
  return index >= 0 && static_cast<size_t>(index) < list.size();
}

}  // namespace

THelpSystem& HelpSystem() {
  static THelpSystem system;
  return system;
}

IHelpManager* THelpSystem::RegisterViewer(std::shared_ptr<ICustomHelpViewer> Viewer) {
  // Numbers start at 1 and are never reused, even after Release.
  const int id = ++FNextID;
  FViewers.push_back({id, Viewer});
  Viewer->NotifyID(id);
  return this;
}

void THelpSystem::Release(int ViewerID) {
  // Removes every entry with that number; an unknown number removes nothing.
  std::erase_if(FViewers, [ViewerID](const TViewer& v) { return v.ID == ViewerID; });
}

// A copy: a viewer may release itself (or another) while it serves a request.
std::vector<std::shared_ptr<ICustomHelpViewer>> THelpSystem::Viewers() const {
  std::vector<std::shared_ptr<ICustomHelpViewer>> viewers;
  for (const TViewer& v : FViewers) viewers.push_back(v.Viewer);
  return viewers;
}

template <typename Request>
bool THelpSystem::Serve(Request request) {
  // GetHelpFile answers the application's file only during the request, and is empty after it.
  FHelpFile = FApplicationHelpFile;
  const bool shown = request();
  FHelpFile.clear();
  return shown;
}

bool THelpSystem::HelpCommand(unsigned Command, std::uintptr_t Data) {
  switch (Command) {
    case HELP_CONTENTS: return ShowTableOfContents();
    // Data is narrowed to int to serve as the context.
    case HELP_CONTEXT: return HelpContext(static_cast<int>(Data));
    default: return false;
  }
}

bool THelpSystem::ShowTableOfContents() {
  return Serve([this] {
    std::vector<std::shared_ptr<ICustomHelpViewer>> able;
    for (auto& viewer : Viewers())
      if (viewer->CanShowTableOfContents()) able.push_back(viewer);
    if (able.empty()) return false;
    int chosen = 0;
    if (able.size() > 1 && FSelector) {
      std::vector<std::string> names;
      for (auto& viewer : able) names.push_back(viewer->GetViewerName());
      chosen = FSelector->TableOfContents(names);
      // An index out of range, such as -1, falls back on the first able viewer.
      if (!ValidIndex(chosen, able)) chosen = 0;
    }
    able[chosen]->ShowTableOfContents();
    return true;
  });
}

bool THelpSystem::HelpKeyword(const std::string& Keyword) {
  return Serve([this, &Keyword] {
    std::vector<std::shared_ptr<ICustomHelpViewer>> able;
    for (auto& viewer : Viewers())
      if (viewer->UnderstandsKeyword(Keyword) > 0) able.push_back(viewer);
    if (able.empty()) return false;
    std::shared_ptr<ICustomHelpViewer> chosen = able.front();
    if (able.size() > 1 && FSelector) {
      // Every viewer's entries in one list; the entry picked names the viewer that shows help.
      std::vector<std::string> strings;
      std::vector<std::shared_ptr<ICustomHelpViewer>> owners;
      for (auto& viewer : able)
        for (std::string& s : viewer->GetHelpStrings(Keyword)) {
          strings.push_back(std::move(s));
          owners.push_back(viewer);
        }
      const int index = FSelector->SelectKeyword(strings);
      // An invalid pick keeps the first able viewer.
      if (ValidIndex(index, owners)) chosen = owners[index];
    }
    chosen->ShowHelp(Keyword);
    return true;
  });
}

bool THelpSystem::HelpJump(const std::string& Topic) {
  return Serve([this, &Topic] {
    for (auto& viewer : Viewers())
      if (auto* extended = dynamic_cast<IExtendedHelpViewer*>(viewer.get()); extended && extended->UnderstandsTopic(Topic)) {
        extended->DisplayTopic(Topic);
        return true;
      }
    return false;
  });
}

bool THelpSystem::HelpContext(int Context) {
  return Serve([this, Context] {
    // Viewers receive FHelpFile, which Serve has set to the application's help file.
    for (auto& viewer : Viewers())
      if (auto* extended = dynamic_cast<IExtendedHelpViewer*>(viewer.get());
          extended && extended->UnderstandsContext(Context, FHelpFile)) {
        extended->DisplayHelpByContext(Context, FHelpFile);
        return true;
      }
    return false;
  });
}

void THelpSystem::SoftShutDown() {
  // Runs outside Serve, so viewers see no help file while they shut down.
  for (auto& viewer : Viewers()) viewer->SoftShutDown();
}

}  // namespace qb::help
