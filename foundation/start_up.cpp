#include "foundation/start_up.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "foundation/data_dir.h"
#include "foundation/lang.h"
#include "platform/win/folders.h"
#include "platform/win/shell.h"

namespace qb {
namespace {

std::string gModuleFileName;
std::unique_ptr<TLog> gStartLog;

std::string FolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// QUILLBRIDGE_HOME, else beside the module when it may be written there (an installation of
// one user's own), else the user's data folder (a system-wide installation).
std::string ChooseDataDir(const std::string& moduleDir) {
  const char* home = std::getenv("QUILLBRIDGE_HOME");
  if ((!home || !*home) && !moduleDir.empty() && win::IsWritableDir(moduleDir)) return moduleDir;
  std::string dir = win::UserDataDir();
  win::ForceDirectories(dir);
  return dir;
}

}  // namespace

bool InitParams(const std::string& ModuleFileName) {
  gModuleFileName = ModuleFileName;
  const std::string moduleDir = FolderOf(ModuleFileName);
  SetDataDir(ChooseDataDir(moduleDir));

  gStartLog.reset();
  gStartLog = std::make_unique<TLog>("Start");
  gStartLog->Add(ModuleFileName);
  gStartLog->Add("DataDir: " + DataDir());

  if (ReadLanguageFileFromRegistry()) gStartLog->Add("OpenKey");
  SetLanguageLog([](const std::string& text) {
    if (gStartLog) gStartLog->Add(text);
  });
  if (!InitLanguages(moduleDir)) return false;
  gStartLog->Add("InitEnd");
  return true;
}

std::string ModuleFileName() { return gModuleFileName; }

TLog* StartLog() { return gStartLog.get(); }

int ShowMessageBox(const std::string& Text, const std::string& Caption, int Flags) {
  return win::MessageBox(Text, Caption, Flags);
}

bool OpenDocument(const std::string& FileName, const std::string& Parameters) {
  if (FileName.empty()) return false;
  return win::ShellOpenURL(FileName);
}

}  // namespace qb
