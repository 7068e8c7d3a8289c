# Writes the table of Windows zone key names and zone ids that the appointment mapping reads:
# the default row ("001") of every Windows zone of CLDR's windowsZones.xml, except
# "E. Europe Standard Time", which has none; "Libya Standard Time" always has one. UTF-8 without
# BOM, CR LF lines, ";" between the fields, rows sorted by Windows name ignoring case.
#   cmake -DINPUT=windowsZones.xml -DOUTPUT=win_zone_names.txt -P make_win_zone_names.cmake
file(STRINGS ${INPUT} lines REGEX "territory=\"001\"")
set(rows)
set(libya FALSE)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "other=\"([^\"]+)\" territory=\"001\" type=\"([^\" ]+)\"")
    continue()
  endif()
  if(CMAKE_MATCH_1 STREQUAL "E. Europe Standard Time")
    continue()
  endif()
  if(CMAKE_MATCH_1 STREQUAL "Libya Standard Time")
    set(libya TRUE)
  endif()
  # A TAB holds the fields apart in the list (";" would split it) and sorts a name before its
  # longer forms ("UTC" before "UTC+12").
  list(APPEND rows "${CMAKE_MATCH_1}\t${CMAKE_MATCH_2}")
endforeach()
if(NOT libya)
  list(APPEND rows "Libya Standard Time\tAfrica/Tripoli")
endif()
list(SORT rows CASE INSENSITIVE)
set(text "WinTimeZone;AndroidTimeZone\r\n")
foreach(row IN LISTS rows)
  string(REPLACE "\t" ";" row "${row}")
  string(APPEND text "${row}\r\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
