/*
 * Converts between Outlook's category-list property and comma text, using a TStringList in both
 * directions.
 */
#include "sync/categories_text.h"

#include "outlook_store/mapi_props.h"

namespace qb {

std::string CategoriesCommaText(const mapi::SPropValue& Categories) {
  TStringList list;
  PropValueToStrings(Categories, list);
  return list.CommaText();
}

TStringList CommaTextCategories(const std::string& Text) {
  TStringList list;
  list.SetDelimitedText(Text);
  return list;
}

}  // namespace qb
