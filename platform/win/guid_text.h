#pragma once
// GUIDs compared and written as text: "{6B29FC40-CA47-1067-B31D-00DD010662DA}" with braces, as
// class ids stand in the registry, or the 36 characters without them.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win/guid.h"

namespace qb::win {

bool operator==(const TGUID& a, const TGUID& b);

// Upper-case hexadecimal digits.
std::string GUIDToString(const TGUID& guid);
std::string GUIDToPlainString(const TGUID& guid);
// The text with braces, digits in either case; nothing for any other text.
std::optional<TGUID> StringToGUID(std::string_view text);

}  // namespace qb::win
