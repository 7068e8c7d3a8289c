#pragma once
// Categories between Outlook's list and the server's comma-separated text:
//
//   Outlook: [Business Trip] [Home] [A "quoted", one]
//   server:  Business Trip,Home,"A ""quoted"", one"
//
// An item holding a comma or a double quote is enclosed in double quotes, inner ones doubled;
// blanks inside an item belong to it, so a category with a blank stays one category both ways.

#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"

namespace qb {

std::string CategoriesToCommaText(const TStringList& Categories);
// Appends the items of Text: leading and trailing blanks and control characters of an item are
// dropped; a comma at the very end adds an empty item.
void CommaTextToCategories(std::string_view Text, TStringList& Categories);

}  // namespace qb
