#pragma once
// Outlook's categories (npCategories, a list of texts) and the comma text in which the item
// models hold them: joined by ",", a category that holds a blank, a comma or a double quote
// enclosed in double quotes, inner ones doubled:
//
//   Outlook: [Business Trip] [Home]      model: "Business Trip",Home

#include <string>

#include "platform/mapi/mapi_types.h"
#include "platform/rtl/string_list.h"

namespace qb {

std::string CategoriesCommaText(const mapi::SPropValue& Categories);
// The categories of comma text: an item that is not quoted ends at a comma or a blank, and
// blanks around items are skipped.
TStringList CommaTextCategories(const std::string& Text);

}  // namespace qb
