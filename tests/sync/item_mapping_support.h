#pragma once
// Helpers of the appointment and task mapping tests: server items from text, Outlook
// appointments and tasks, and their time-zone definitions.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "caldav/calendar_event.h"
#include "caldav/calendar_task.h"
#include "foundation/date_time.h"
#include "platform/mapi/mapi_types.h"

namespace qb::testing {

inline TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDateTime(y, m, d, h, n, s, ms);
}

// A calendar resource holding one component with the given lines (each ended by CR LF).
inline std::string Calendar(std::string_view Component, std::string_view Lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//Test//EN\r\nBEGIN:" + std::string(Component) +
         "\r\nUID:item-1\r\n" + std::string(Lines) + "END:" + std::string(Component) + "\r\nEND:VCALENDAR\r\n";
}

// Items as fetched from a server: no calendar, the text the server sent.
template <typename T>
std::unique_ptr<T> ServerItem(std::string_view Text) {
  auto item = std::make_unique<T>(nullptr);
  item->SetiCal(Text);
  return item;
}
inline std::unique_ptr<TCDEvent> ServerEvent(std::string_view Lines) {
  return ServerItem<TCDEvent>(Calendar("VEVENT", Lines));
}
inline std::unique_ptr<TCDTask> ServerTask(std::string_view Lines) {
  return ServerItem<TCDTask>(Calendar("VTODO", Lines));
}

// Whether the item's text holds that line (unfolded lines ended by CR LF).
inline bool HasLine(TCDItem& Item, std::string_view Line) {
  return ("\r\n" + Item.iCal()).find("\r\n" + std::string(Line) + "\r\n") != std::string::npos;
}

// The lines of After that Before lacks, and those of Before that After lacks, one a line with "+"
// or "-" in front; "" when both hold the same lines in the same order.
inline std::string LineDiff(std::string_view Before, std::string_view After) {
  auto lines = [](std::string_view text) {
    std::vector<std::string> out;
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string_view::npos) end = text.size();
      out.emplace_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return out;
  };
  const std::vector<std::string> before = lines(Before), after = lines(After);
  if (before == after) return {};
  std::string diff;
  for (const std::string& line : before)
    if (std::find(after.begin(), after.end(), line) == after.end()) diff += "-" + line + "\n";
  for (const std::string& line : after)
    if (std::find(before.begin(), before.end(), line) == before.end()) diff += "+" + line + "\n";
  return diff.empty() ? "(the same lines in another order)" : diff;
}

// An Outlook time-zone definition naming a Windows zone, with one empty rule after the name.
inline mapi::Binary ZoneDefinition(std::string_view WinName) {
  mapi::Binary bytes{2, 1, 0, 0, 0, 0, static_cast<uint8_t>(WinName.size()), 0};
  for (char c : WinName) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  bytes.resize(bytes.size() + 66, 0);
  return bytes;
}

}  // namespace qb::testing
