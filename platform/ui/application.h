#pragma once
// TApplication: the user-interface thread's state: the backend, the forms, the active form, the
// queue of work that other threads post, and the application's title.
//
// Forms and controls are touched only on the user-interface thread (the thread that installed
// the backend; before that, the program's main thread). Another thread that needs the windows
// posts a function; the user-interface thread runs it in ProcessMessages or in its event loop.

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/backend.h"

namespace qb::ui {

class TForm;

// What DisableTaskWindows disabled, for EnableTaskWindows.
struct TTaskWindowList {
  std::vector<TForm*> Forms;
  std::function<void()> RestoreForeign;
};

class TApplication {
 public:
  // The title of message boxes and of windows opened without a title of their own.
  std::string Title = "Quillbridge";

  TBackend* Backend() const { return backend_.load(); }
  // Installs the backend (nullptr for none), makes the calling thread the user-interface thread
  // and sends message boxes to the backend. A message box asked for on another thread is posted
  // to the user-interface thread and answered at once with its safe answer.
  void SetBackend(TBackend* backend);
  bool IsUIThread() const;

  // Any thread: queues work for the user-interface thread.
  void Post(std::function<void()> work);
  // User-interface thread: runs the work posted so far; a failure is shown, not raised.
  void RunPosted();
  // User-interface thread: posted work, then the backend's waiting events (so a click on a
  // Cancel button is seen while a long operation runs).
  void ProcessMessages();

  const std::vector<TForm*>& Forms() const { return forms_; }
  bool FormExists(const TForm* form) const;
  TForm* ActiveForm() const { return activeForm_; }
  void SetActiveForm(TForm* form);

  // Disables every shown, enabled form except the one given, and the backend's other windows.
  TTaskWindowList DisableTaskWindows(TForm* except);
  // Enables again what DisableTaskWindows disabled (forms freed meanwhile are passed over).
  void EnableTaskWindows(TTaskWindowList& list);

  // Any thread: a message box as the backend shows it, where SetBackend sends the message boxes
  // of the platform (a box asked for on another thread is posted and answered at once with its
  // safe answer); without a backend, the safe answer.
  int RouteMessageBox(const win::TMessageBoxRequest& request);

  // Shows the failure's message in an error box: what the platform does with a failure that
  // leaves an event handler.
  void HandleException(std::exception_ptr failure);

 private:
  friend class TForm;
  void AddForm(TForm* form);
  void RemoveForm(TForm* form);

  std::atomic<TBackend*> backend_{nullptr};
  std::atomic<std::thread::id> uiThread_{};
  std::mutex postMutex_;
  std::deque<std::function<void()>> posted_;
  std::vector<TForm*> forms_;
  TForm* activeForm_ = nullptr;
};

TApplication& Application();

}  // namespace qb::ui
