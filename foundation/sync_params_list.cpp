/*
 * Builds the sorted profile list, fills it from a folder's profile files and saves every profile.
 * With AutoRunSync, OnChange plans the next run, so Load's single EndUpdate plans once for the
 * whole folder.
 */
#include "foundation/sync_params_list.h"

#include <exception>
#include <filesystem>

#include "platform/rtl/text.h"

namespace qb {

TSyncParamsList::TSyncParamsList(bool AutoRunSync) : FAutoRunSync(AutoRunSync) {
  SetSorted(true);
  if (AutoRunSync) OnChange = [this] { ScheduleNextSync(); };
}

// The timer thread is joined here, while the list its handler uses still stands.
TSyncParamsList::~TSyncParamsList() { StopAutoRuns(); }

TSyncParams* TSyncParamsList::SyncParams(int index) const { return ObjectAs<TSyncParams>(index); }

int TSyncParamsList::AddSyncParams(std::shared_ptr<TSyncParams> params) {
  // Name is copied first because, if AddObject takes the pointer by value, it may be moved out
  // before Name would be read.
  std::string name = params->Name;
  return AddObject(std::move(name), std::move(params));
}

void TSyncParamsList::Load(const std::string& Dir) {
  namespace fs = std::filesystem;
  BeginUpdate();
  try {
    Clear();
    std::error_code ec;
    // An error opening or stepping through the folder ends the loop, so a missing folder leaves
    // the list empty.
    for (fs::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      std::error_code typeError;
      if (name.front() == '.' || !EndsWith(name, ".ini") || !it->is_regular_file(typeError)) continue;
      auto params = std::make_shared<TSyncParams>(this);
      params->LoadFromFile(it->path().string());
      AddSyncParams(std::move(params));
    }
  } catch (...) {
    // Keeps BeginUpdate and EndUpdate paired when a file fails to load.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSyncParamsList::Save() {
  std::exception_ptr first;
  for (int i = 0; i < Count(); ++i) {
    try {
      if (TSyncParams* params = SyncParams(i)) params->Save();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  // Raised only after every profile was tried.
  if (first) std::rethrow_exception(first);
}

}  // namespace qb
