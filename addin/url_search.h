#pragma once
// TSyncURLSearch: one detection of the server URL (auto_discovery.h) on a thread of its own, so
// that the window stays responsive while the DNS query and the configuration document take
// their time (up to a minute); the result is handed to the user-interface thread.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "addin/auto_discovery.h"

namespace qb {

class TSyncURLSearch {
 public:
  using TDone = std::function<void(const std::string& URL)>;

  // Starts detecting the URL of EMail. Done gets the URL found (the empty text for none) on the
  // user-interface thread, through the work posted to it, unless the search is ended first.
  TSyncURLSearch(const std::string& EMail, TDone Done);
  // Ends the search: Done is not called any more; a detection still running is cancelled and
  // its thread joined. On the user-interface thread.
  ~TSyncURLSearch();
  TSyncURLSearch(const TSyncURLSearch&) = delete;
  TSyncURLSearch& operator=(const TSyncURLSearch&) = delete;

 private:
  // What the posted result reaches: the user-interface thread's alone.
  struct TReceiver {
    TDone Done;
  };

  std::shared_ptr<TReceiver> receiver_;
  TSyncURLDetector detector_;
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace qb
