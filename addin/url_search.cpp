#include "addin/url_search.h"

#include <chrono>

#include "platform/ui/application.h"

namespace qb {

namespace {

// How often a search being ended cancels its detection again: a request that was just starting
// when the first cancel came misses it.
constexpr std::chrono::milliseconds kCancelRepeat{50};

}  // namespace

TSyncURLSearch::TSyncURLSearch(const std::string& EMail, TDone Done)
    : receiver_(std::make_shared<TReceiver>(TReceiver{std::move(Done)})) {
  thread_ = std::thread([this, EMail, receiver = receiver_] {
    const std::string url = detector_.Detect(EMail);
    ui::Application().Post([receiver, url] {
      // Taken out first: Done may end the search, which clears the receiver.
      TDone done = std::move(receiver->Done);
      receiver->Done = nullptr;
      if (done) done(url);
    });
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedChanged_.notify_all();
  });
}

TSyncURLSearch::~TSyncURLSearch() {
  receiver_->Done = nullptr;
  std::unique_lock lock(mutex_);
  while (!finished_) {
    detector_.Cancel();
    finishedChanged_.wait_for(lock, kCancelRepeat);
  }
  lock.unlock();
  thread_.join();
}

}  // namespace qb
