#pragma once
// The status window with one text for as long as a scope lasts: closed however the scope ends.

#include <string>

#include "addin/status.h"

namespace qb {

class TStatusTextShown {
 public:
  explicit TStatusTextShown(const std::string& Text) { ShowStatusText("", Text); }
  ~TStatusTextShown() { HideStatus(); }
  TStatusTextShown(const TStatusTextShown&) = delete;
  TStatusTextShown& operator=(const TStatusTextShown&) = delete;
};

}  // namespace qb
