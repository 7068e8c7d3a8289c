/*
 * Writes each status text to the stream, with carriage returns turned into newlines.
 */
#include "addin/text_sync_status.h"

#include <algorithm>

namespace qb {

void TTextSyncStatus::SetStatusText(const std::string& Text) {
  std::string line = Text;
  std::replace(line.begin(), line.end(), '\r', '\n');
  FOut << line << std::endl;
}

}  // namespace qb
