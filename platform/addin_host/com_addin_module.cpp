/*
 * The module owns its tabs and bars through unique_ptr, so the pointers the Add functions return
 * stay valid while the module lives. The lookups search in the order things were added and return
 * the first match, so with duplicate ids the earlier control wins. The process-wide exception
 * handler also lives here.
 */
#include "platform/addin_host/com_addin_module.h"

#include <iostream>

namespace qb::adx {
namespace {

std::function<void(std::exception_ptr)>& ExceptionHandler() {
  // Empty until SetExceptionHandler is called; one handler for the whole process.
  static std::function<void(std::exception_ptr)> handler;
  return handler;
}

}  // namespace

TadxRibbonTab* TadxCOMAddInModule::AddRibbonTab(std::string Id) {
  FRibbonTabs.push_back(std::make_unique<TadxRibbonTab>(std::move(Id)));
  return FRibbonTabs.back().get();
}

TadxCommandBar* TadxCOMAddInModule::AddCommandBar(std::string Name) {
  FCommandBars.push_back(std::make_unique<TadxCommandBar>(std::move(Name)));
  return FCommandBars.back().get();
}

TadxRibbonControl* TadxCOMAddInModule::FindRibbonControl(const std::string& Id) const {
  for (const auto& tab : FRibbonTabs)
    if (TadxRibbonControl* found = tab->Find(Id)) return found;
  return nullptr;
}

TadxCommandBarControl* TadxCOMAddInModule::FindCommandBarControl(const std::string& OfficeTag) const {
  for (const auto& bar : FCommandBars)
    if (TadxCommandBarControl* found = bar->Find(OfficeTag)) return found;
  return nullptr;
}

void SetExceptionHandler(std::function<void(std::exception_ptr)> Handler) { ExceptionHandler() = std::move(Handler); }

void HandleException(std::exception_ptr Failure) {
  if (ExceptionHandler()) {
    try {
      ExceptionHandler()(Failure);
      return;
    } catch (...) {
      // A handler that fails itself: the message still reaches the standard error stream.
    }
  }
  // The failure is rethrown only to read its message: what() for a std::exception, else a fixed
  // text.
  try {
    std::rethrow_exception(Failure);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Unknown failure" << std::endl;
  }
}

}  // namespace qb::adx
