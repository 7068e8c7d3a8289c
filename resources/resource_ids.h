#pragma once
// The numbers of the module's embedded resources (see platform/win/resources.h). The tables are
// generated at build time by resources/CMakeLists.txt under these numbers.

namespace qb {

// The Windows zone names: a ";"-separated text table (WinTimeZone, AndroidTimeZone) of Windows
// zone key names and the zone ids they stand for, plain UTF-8.
constexpr int kWinZoneNamesResource = 1;

// The VTIMEZONE table: a tab-separated text table (Name, Text) of the zones the item writer
// knows, zlib-compressed.
constexpr int kVTimeZoneTableResource = 30;

// "WindowsZones": the CLDR supplemental file windowsZones.xml as published, zlib-compressed.
constexpr int kWindowsZonesResource = 31;

// The add-in's button images, PNG: the large (32 x 32) "Synchronize" image and the small
// "Settings" and "Help" images.
constexpr int kSynchronizeImageResource = 40;
constexpr int kSettingsImageResource = 41;
constexpr int kHelpImageResource = 42;

// The dialogs' icons as PNG images, one resource each from kFirstIconResource on, in this order:
// the server's calendars, task lists and address books, Outlook's calendar, task and contact
// folders, "not synchronised" (all 16 x 16), and the mark of the wizard's current step (12 x 12).
enum TIconResource {
  irCalDAVCalendar,
  irCalDAVTask,
  irCardDAV,
  irCalendar,
  irTask,
  irContact,
  irDoNotSync,
  irStepCurrent
};
constexpr int kFirstIconResource = 100;

}  // namespace qb
