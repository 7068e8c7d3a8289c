#include "carddav/carddav_client.h"

#include <strings.h>

#include <utility>

#include "dav/dav_request.h"
#include "dav/multistatus.h"

namespace qb {

namespace {

// Markup whose content is no names, and how it ends.
constexpr std::pair<std::string_view, std::string_view> kVerbatim[] = {
    {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};

// The end of the tag that starts at Text[Start] ("<"): after its ">" outside quoted values, or
// the end of the text.
size_t TagEnd(std::string_view Text, size_t Start) {
  char quote = 0;
  for (size_t i = Start + 1; i < Text.size(); ++i) {
    const char c = Text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return Text.size();
}

// The tag with its "c:dt=" outside quoted values repaired.
void AppendRepairedTag(std::string& Out, std::string_view Tag) {
  static constexpr std::string_view kFrom = "c:dt=";
  char quote = 0;
  for (size_t i = 0; i < Tag.size(); ++i) {
    const char c = Tag[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (Tag.size() - i >= kFrom.size() && strncasecmp(Tag.data() + i, kFrom.data(), kFrom.size()) == 0) {
      Out += "cdt=";
      i += kFrom.size() - 1;
      continue;
    }
    Out += c;
  }
}

// Whether "c:dt=" occurs in Text in any letter case, anywhere: without it there is nothing to
// repair. Answers hold few "=" (namespace declarations), so they are what is looked for.
bool MayNeedRepair(std::string_view Text) {
  static constexpr std::string_view kBefore = "c:dt";
  for (size_t equals = Text.find('='); equals != std::string_view::npos; equals = Text.find('=', equals + 1)) {
    if (equals < kBefore.size()) continue;
    if (strncasecmp(Text.data() + equals - kBefore.size(), kBefore.data(), kBefore.size()) == 0) return true;
  }
  return false;
}

}  // namespace

std::string FixDavXmlPrefixes(std::string Answer) {
  if (!MayNeedRepair(Answer)) return Answer;
  const std::string_view text = Answer;
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t open = text.find('<', at);
    if (open == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open - at));
    size_t end = 0;
    for (const auto& [start, close] : kVerbatim) {
      if (text.substr(open, start.size()) != start) continue;
      const size_t found = text.find(close, open + start.size());
      end = found == std::string_view::npos ? text.size() : found + close.size();
      out.append(text.substr(open, end - open));
      break;
    }
    if (end == 0) {
      end = TagEnd(text, open);
      AppendRepairedTag(out, text.substr(open, end - open));
    }
    at = end;
  }
  return out;
}

std::unique_ptr<TXMLDocument> SendCardDAVRequest(http::TIdWebDAV& HTTP, std::string_view Method,
                                                 const std::string& URL, const std::string& Body,
                                                 std::string_view Depth, bool FixPrefixes) {
  std::string answer = SendXML(HTTP, kCardDAVXMLContentType, Method, URL, Body, Depth);
  return ListingDocument(FixPrefixes ? FixDavXmlPrefixes(std::move(answer)) : std::move(answer), HTTP.Response().Status);
}

}  // namespace qb
