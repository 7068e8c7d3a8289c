/*
 * Reads multistatus documents. TDAVResponse makes one pass over a response element and keeps its
 * first href, its first status and the prop elements of its 2xx propstats; Prop and PropText then
 * search those props in document order. MultistatusResponses wraps each child element of the root.
 * CheckWholeListing and RequireMultistatus turn status codes into exceptions. CheckWriteAnswer
 * parses a write's 207 body and raises on the first non-2xx status found anywhere in its tree.
 * Responses hold pointers and views into the document, so the document must outlive them.
 */
#include "dav/multistatus.h"

#include "platform/rtl/text.h"

namespace qb {
namespace {

bool IsElement(const TXMLNode* Node) { return Node && Node->NodeType() == TNodeType::ntElement; }

// Whether Node is the DAV: element Name (or any node of that name, as TXMLNodeList::FindNode
// matches).
bool IsDAVNode(const TXMLNode& Node, std::string_view Name) {
  // The prefix is dropped before the local name is compared, and the namespace is compared without
  // regard to case.
  return ExtractLocalName(Node.NodeName()) == Name && SameText(Node.NamespaceURI(), kDAVNamespace);
}

// The code of a status line ("HTTP/1.1 200 OK" gives 200); 0 when it has none.
int StatusCode(std::string_view Line) {
  // "HTTP/1.1 200 OK" has its first blank after "HTTP/1.1", leaving "200 OK", whose text up to the
  // next blank, "200", gives 200. "HTTP/1.1" alone has no blank and gives 0, and "HTTP/1.1 abc"
  // gives 0 through StrToIntDef's default.
  Line = TrimView(Line);
  const size_t blank = Line.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view rest = Line.substr(blank + 1);
  return StrToIntDef(rest.substr(0, rest.find(' ')), 0);
}

// The prop element of a propstat whose properties hold (its status is 2xx, or it has none);
// null for a failing propstat or one without prop.
TXMLNode* SucceededProp(TXMLNode& Propstat) {
  const TXMLNode* status = nullptr;
  TXMLNode* prop = nullptr;
  TXMLNodeList& children = Propstat.ChildNodes();
  // The loop stops once both are found, so later status or prop children are ignored.
  for (int i = 0; i < children.Count() && !(status && prop); ++i) {
    TXMLNode* child = children.Nodes(i);
    if (!status && IsDAVNode(*child, "status"))
      status = child;
    else if (!prop && IsDAVNode(*child, "prop"))
      prop = child;
  }
  // An unreadable status line has code 0, and 0 / 100 is not 2, so its prop is dropped; a missing
  // status keeps the prop.
  return status == nullptr || StatusCode(status->Text()) / 100 == 2 ? prop : nullptr;
}

// Every DAV: status element below Node, in document order.
void CollectStatuses(TXMLNode& Node, std::vector<std::string>& Statuses) {
  TXMLNodeList& children = Node.ChildNodes();
  for (int i = 0; i < children.Count(); ++i) {
    TXMLNode* child = children.Nodes(i);
    // Text and comment nodes are skipped; the children of a status element are not searched.
    if (!IsElement(child)) continue;
    if (IsDAVNode(*child, "status"))
      Statuses.push_back(child->Text());
    else
      CollectStatuses(*child, Statuses);
  }
}

}  // namespace

// One pass over the response's children: its first href, its first status and its propstats.
TDAVResponse::TDAVResponse(const TXMLNode& Response) {
  const TXMLNode* href = nullptr;
  const TXMLNode* status = nullptr;
  // ChildNodes is not const; the nodes are only read here.
  TXMLNodeList& children = const_cast<TXMLNode&>(Response).ChildNodes();
  for (int i = 0; i < children.Count(); ++i) {
    TXMLNode* child = children.Nodes(i);
    // Only the first href and the first status are kept; later ones match no branch and are
    // ignored.
    if (!href && IsDAVNode(*child, "href")) {
      href = child;
    } else if (!status && IsDAVNode(*child, "status")) {
      status = child;
    } else if (IsElement(child) && IsDAVNode(*child, "propstat")) {
      FHasPropstat = true;
      // This is set even for a failing propstat, so a response whose propstats all fail still
      // counts as listing something in CheckWholeListing.
      if (TXMLNode* prop = SucceededProp(*child)) FProps.push_back(prop);
    }
  }
  // FHRef is a view into the node's own text, so it stays valid only while the document does.
  if (href) FHRef = TrimView(href->Text());
  if (status) FStatus = ParseStatusLine(status->Text());
}

TXMLNode* TDAVResponse::Prop(std::string_view Name, std::string_view Namespace) const {
  for (TXMLNode* prop : FProps)
    if (TXMLNode* found = prop->ChildNodes().FindNode(Name, Namespace)) return found;
  return nullptr;
}

const std::string& TDAVResponse::PropText(std::string_view Name, std::string_view Namespace) const {
  // A static empty string keeps the returned reference valid after the call.
  static const std::string kNone;
  const TXMLNode* found = Prop(Name, Namespace);
  return found ? found->Text() : kNone;
}

bool IsMultistatus(const TXMLDocument& Document) {
  const TXMLNode* root = Document.DocumentElement();
  return root && ExtractLocalName(root->NodeName()) == "multistatus" && SameText(root->NamespaceURI(), kDAVNamespace);
}

void RequireMultistatusRoot(const TXMLDocument& Document) {
  if (!IsMultistatus(Document)) throw Exception("The server's answer is not a multistatus");
}

void RequireMultistatus(const http::THTTPStatus& Status, const TXMLDocument* Answer) {
  constexpr int kMultiStatus = 207;
  // Without Answer only the code is checked.
  if (Status.Code != kMultiStatus || (Answer && !IsMultistatus(*Answer))) throw http::EIdHTTPProtocolException(Status);
}

std::vector<TDAVResponse> MultistatusResponses(const TXMLDocument& Document) {
  std::vector<TDAVResponse> responses;
  TXMLNode* root = Document.DocumentElement();
  if (root == nullptr) return responses;
  TXMLNodeList& children = root->ChildNodes();
  // The count includes non-element children, so it is an upper bound.
  responses.reserve(static_cast<size_t>(children.Count()));
  for (int i = 0; i < children.Count(); ++i)
    if (TXMLNode* child = children.Nodes(i); IsElement(child)) responses.emplace_back(*child);
  return responses;
}

void CheckWholeListing(const std::vector<TDAVResponse>& Responses) {
  // Servers that cut a long listing short say so with 507 for the collection (RFC 5323).
  constexpr int kListingTruncated = 507;
  bool listed = false;
  const http::THTTPStatus* failure = nullptr;
  for (const TDAVResponse& response : Responses) {
    const http::THTTPStatus& status = response.Status();
    // A 507 in any response raises at once, before any other failure is weighed.
    if (status.Code == kListingTruncated) throw EIncompleteListing("The server cut the listing short: " + status.Line);
    listed = listed || response.HasPropstat();
    // A response without a status (code 0) is no failure; only the first failure is kept.
    if (!failure && status.Code != 0 && !status.IsSuccess()) failure = &status;
  }
  // A collection answered by a lone 404 response without propstats raises that 404; once any
  // response has a propstat, failing responses are ignored.
  if (!listed && failure) throw http::EIdHTTPProtocolException(*failure);
}

TXMLNode* ChildElement(TXMLNode* Parent, std::string_view Name, std::string_view Namespace) {
  return Parent ? Parent->ChildNodes().FindNode(Name, Namespace) : nullptr;
}

http::THTTPStatus ParseStatusLine(std::string_view Line) {
  http::THTTPStatus status;
  status.Line = TrimView(Line);
  status.Code = StatusCode(status.Line);
  return status;
}

void CheckWriteAnswer(const http::THTTPStatus& Status, std::string_view Answer) {
  // Any status other than 207 returns without parsing the body.
  if (Status.Code != 207) return;
  TXMLDocument document;
  document.LoadFromStream(Answer);
  std::vector<std::string> statuses;
  // Both response-level statuses and propstat statuses are collected.
  if (TXMLNode* root = document.DocumentElement()) CollectStatuses(*root, statuses);
  if (statuses.empty()) throw Exception("The server's multi-status answer to the write carries no status");
  for (const std::string& line : statuses)
    if (http::THTTPStatus inner = ParseStatusLine(line); !inner.IsSuccess())
      throw http::EIdHTTPProtocolException(std::move(inner));
}

}  // namespace qb
