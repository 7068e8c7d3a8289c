#pragma once
// Resource texts as other clients write them, and what the tests read back from a text.

#include <string>

namespace qb::test {

// A VCALENDAR with one VEVENT (or VTODO) of that UID, title and UTC times ("20240105T100000Z"),
// CR LF line ends, and any further lines of the component.
std::string EventText(const std::string& uid, const std::string& title, const std::string& start,
                      const std::string& end, const std::string& more = "");
std::string TaskText(const std::string& uid, const std::string& title, const std::string& due,
                     const std::string& more = "");
// A vCard 3.0 of that UID and name.
std::string ContactText(const std::string& uid, const std::string& first, const std::string& last,
                        const std::string& company, const std::string& more = "");
// The title of a server text: its SUMMARY, else the given and family names of its N, unescaped
// (as a contact's given name and surname are shown in Outlook).
std::string ServerTitle(const std::string& text);

// The UID of an iCalendar or vCard text: the value of its first UID line, unfolded.
std::string UIDOf(const std::string& text);

}  // namespace qb::test
