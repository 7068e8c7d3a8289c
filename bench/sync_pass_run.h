#pragma once
// The frame both pass benchmarks (bench/calendar_sync, bench/contact_sync) run in. A run is one
// process, so that its peak memory is its own:
//
//   PROGRAM fill STORE DIR                      every resource text in DIR copied into the
//                                               default folder of a new store (setup, untimed)
//   PROGRAM sync STORE STATE URL USER PASSWORD  one pass of that folder against the collection
//                                               at URL, the state lines read from STATE (when
//                                               it exists) and written back to it
//
// The store lives in QUILLBRIDGE_HOME, which the caller sets; "sync" writes its traffic to a
// Sync log in its Logs folder, as a run of a profile does. "sync" prints one line:
//   time 1.234 s requests 42 (PROPFIND 1 REPORT 20 PUT 0 DELETE 0) passes 84 peak-rss 56 MiB pairs 1000
// where requests counts what the pass asked of the server and passes every request sent,
// authentication challenges' first passes included.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "caldav/caldav_client.h"
#include "foundation/data_dir.h"
#include "outlook_store/folders.h"
#include "outlook_store/mapi_session.h"
#include "outlook_store/msg_store.h"
#include "platform/rtl/string_list.h"
#include "sync/sync_log.h"
#include "sync/sync_passes.h"
#include "sync/sync_status.h"

namespace qb::bench {

// Counts the requests a client's traffic hook (OnLog) sees, each request's head being one block
// that starts with its method, and hands every block to the Sync log as a run does.
class TRequestCount {
 public:
  // Written out at the end of each request, as a run's Sync log is.
  static TOnRequestLogged FlushHook() {
    return [](TObject*) { FlushSyncLog(); };
  }
  TOnLog Hook() {
    return [this](TObject*, const std::string& Text) {
      SyncLogBuffered(Text);
      const size_t blank = Text.find(' ');
      if (blank == std::string::npos || Text.find(" HTTP/1.") == std::string::npos || Text.rfind("HTTP/", 0) == 0)
        return;
      std::lock_guard lock(lock_);
      ++passes_;
      if (Text.find("Authorization:") != std::string::npos || !challenged_) ++byMethod_[Text.substr(0, blank)];
    };
  }
  // Whether the server asks for credentials: only the passes that carry them count as requests.
  void SetChallenged(bool Value) { challenged_ = Value; }
  std::string Summary() const {
    int total = 0;
    std::string methods;
    for (const char* method : {"PROPFIND", "REPORT", "PUT", "DELETE"}) {
      const auto found = byMethod_.find(method);
      const int count = found == byMethod_.end() ? 0 : found->second;
      total += count;
      methods += std::string(methods.empty() ? "" : " ") + method + " " + std::to_string(count);
    }
    return "requests " + std::to_string(total) + " (" + methods + ") passes " + std::to_string(passes_);
  }

 private:
  mutable std::mutex lock_;
  std::map<std::string, int> byMethod_;
  int passes_ = 0;
  bool challenged_ = false;
};

struct TSyncBenchKind {
  TOutlookDefFolder Folder;
  // Copies one resource text into a new item of the folder.
  std::function<void(const std::string& Text, TMsgStore& Store, TFolder& Folder)> Fill;
  // One pass against URL with the client's traffic hook.
  std::function<std::vector<TRefusedItem>(const std::string& URL, const std::string& User,
                                          const std::string& Password, TOnLog Hook, TFolder& Folder,
                                          TStringList& State, TSyncStatus& Status)>
      Sync;
};

inline std::string ReadText(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline int RunSyncBench(int argc, char** argv, const TSyncBenchKind& Kind) {
  const bool fill = argc == 4 && std::string(argv[1]) == "fill";
  const bool sync = argc == 7 && std::string(argv[1]) == "sync";
  if (!fill && !sync) {
    std::fprintf(stderr, "usage: %s fill STORE DIR | sync STORE STATE URL USER PASSWORD\n", argv[0]);
    return 2;
  }
  try {
    if (const char* home = std::getenv("QUILLBRIDGE_HOME")) SetDataDir(home);
    StartMAPISession("QuillbridgeProfile");
    int result = 0;
    {
      TMsgStore store(MAPISession, argv[2], true, "", false);
      TFolderList folders;
      folders.Load(&store, true);
      folders.SetDeletedItems(folders.FindDefaultFolder(olFolderDeletedItems)->Folder());
      TFolder& folder = *folders.FindDefaultFolder(Kind.Folder);
      if (fill) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[3]))
          Kind.Fill(ReadText(entry.path()), store, folder);
      } else {
        TStringList state;
        if (std::filesystem::exists(argv[3])) state.SetText(ReadText(argv[3]));
        TRequestCount requests;
        requests.SetChallenged(!std::string(argv[5]).empty());
        TQuietSyncStatus status;
        const auto started = std::chrono::steady_clock::now();
        const std::vector<TRefusedItem> refused =
            Kind.Sync(argv[4], argv[5], argv[6], requests.Hook(), folder, state, status);
        FreeSyncLog();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::ofstream(argv[3], std::ios::binary) << state.Text();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("time %.3f s %s peak-rss %ld MiB pairs %d refused %zu\n", seconds, requests.Summary().c_str(),
                    usage.ru_maxrss / 1024, state.Count(), refused.size());
        result = refused.empty() ? 0 : 1;
      }
    }
    StopMAPISession(false);
    return result;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
}

}  // namespace qb::bench
