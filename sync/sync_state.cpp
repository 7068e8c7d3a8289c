/*
 * Takes a collection's key from its URL and splits state lines field by field, with Pos as a
 * 1-based cursor that each call moves on.
 */
#include "sync/sync_state.h"

namespace qb {

std::string CollectionNameFromURL(std::string_view URL) {
  if (!URL.empty() && URL.back() == '/') URL.remove_suffix(1);
  const size_t slash = URL.rfind('/');
  return std::string(slash == std::string_view::npos ? URL : URL.substr(slash + 1));
}

std::string_view NextCommaField(std::string_view Values, int& Pos, char Separator) {
  const size_t start = Pos < 1 ? 0 : static_cast<size_t>(Pos - 1);
  if (start >= Values.size()) {
    Pos = static_cast<int>(Values.size()) + 2;
    return {};
  }
  size_t end = Values.find(Separator, start);
  if (end == std::string_view::npos) end = Values.size();
  // The separator's 0-based index plus 2 is the next field's 1-based start: in "a,b", Pos 1 yields
  // "a" and Pos 3, then "b" and Pos 5.
  Pos = static_cast<int>(end) + 2;
  return Values.substr(start, end - start);
}

}  // namespace qb
