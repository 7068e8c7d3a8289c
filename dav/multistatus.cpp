#include "dav/multistatus.h"

#include "platform/rtl/text.h"

namespace qb {
namespace {

bool IsElement(const TXMLNode* Node) { return Node && Node->NodeType() == TNodeType::ntElement; }

// Whether a propstat's properties hold: its status is 2xx, or it has none.
bool PropstatSucceeded(TXMLNode& Propstat) {
  const TXMLNode* status = Propstat.ChildNodes().FindNode("status", kDAVNamespace);
  return status == nullptr || ParseStatusLine(status->Text()).IsSuccess();
}

// Every DAV: status element below Node, in document order.
void CollectStatuses(TXMLNode& Node, std::vector<std::string>& Statuses) {
  TXMLNodeList& children = Node.ChildNodes();
  for (int i = 0; i < children.Count(); ++i) {
    TXMLNode* child = children.Nodes(i);
    if (!IsElement(child)) continue;
    if (ExtractLocalName(child->NodeName()) == "status" && SameText(child->NamespaceURI(), kDAVNamespace))
      Statuses.push_back(child->Text());
    else
      CollectStatuses(*child, Statuses);
  }
}

}  // namespace

TDAVResponse::TDAVResponse(const TXMLNode& Response) {
  TXMLNodeList& children = const_cast<TXMLNode&>(Response).ChildNodes();
  if (const TXMLNode* href = children.FindNode("href", kDAVNamespace)) FHRef = Trim(href->Text());
  if (const TXMLNode* status = children.FindNode("status", kDAVNamespace)) FStatus = ParseStatusLine(status->Text());
  for (int i = 0; i < children.Count(); ++i) {
    TXMLNode* propstat = children.Nodes(i);
    if (!IsElement(propstat) || ExtractLocalName(propstat->NodeName()) != "propstat" ||
        !SameText(propstat->NamespaceURI(), kDAVNamespace))
      continue;
    FHasPropstat = true;
    if (!PropstatSucceeded(*propstat)) continue;
    if (TXMLNode* prop = propstat->ChildNodes().FindNode("prop", kDAVNamespace)) FProps.push_back(prop);
  }
}

TXMLNode* TDAVResponse::Prop(std::string_view Name, std::string_view Namespace) const {
  for (TXMLNode* prop : FProps)
    if (TXMLNode* found = prop->ChildNodes().FindNode(Name, Namespace)) return found;
  return nullptr;
}

std::string TDAVResponse::PropText(std::string_view Name, std::string_view Namespace) const {
  const TXMLNode* found = Prop(Name, Namespace);
  return found ? found->Text() : std::string();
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
  if (Status.Code != kMultiStatus || (Answer && !IsMultistatus(*Answer))) throw http::EIdHTTPProtocolException(Status);
}

std::vector<TDAVResponse> MultistatusResponses(const TXMLDocument& Document) {
  std::vector<TDAVResponse> responses;
  TXMLNode* root = Document.DocumentElement();
  if (root == nullptr) return responses;
  TXMLNodeList& children = root->ChildNodes();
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
    if (status.Code == kListingTruncated) throw EIncompleteListing("The server cut the listing short: " + status.Line);
    listed = listed || response.HasPropstat();
    if (!failure && status.Code != 0 && !status.IsSuccess()) failure = &status;
  }
  if (!listed && failure) throw http::EIdHTTPProtocolException(*failure);
}

TXMLNode* ChildElement(TXMLNode* Parent, std::string_view Name, std::string_view Namespace) {
  return Parent ? Parent->ChildNodes().FindNode(Name, Namespace) : nullptr;
}

http::THTTPStatus ParseStatusLine(std::string_view Line) {
  http::THTTPStatus status;
  status.Line = Trim(Line);
  const size_t blank = status.Line.find(' ');
  if (blank != std::string::npos) {
    const std::string_view rest = std::string_view(status.Line).substr(blank + 1);
    status.Code = StrToIntDef(rest.substr(0, rest.find(' ')), 0);
  }
  return status;
}

void CheckWriteAnswer(const http::THTTPStatus& Status, std::string_view Answer) {
  if (Status.Code != 207) return;
  TXMLDocument document;
  document.LoadFromStream(Answer);
  std::vector<std::string> statuses;
  if (TXMLNode* root = document.DocumentElement()) CollectStatuses(*root, statuses);
  if (statuses.empty()) throw Exception("The server's multi-status answer to the write carries no status");
  for (const std::string& line : statuses)
    if (http::THTTPStatus inner = ParseStatusLine(line); !inner.IsSuccess())
      throw http::EIdHTTPProtocolException(std::move(inner));
}

}  // namespace qb
