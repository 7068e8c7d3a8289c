/*
 * Sets up the address book's connection, guards the content type with the mutex, and keeps the
 * owned contact list and its href index in step. The list owns each contact. A contact added
 * through NewContact is reported to the index, and a changed href is passed on to it. A removal
 * invalidates the index.
 */
#include "carddav/addressbook.h"

#include <utility>

#include "carddav/contact.h"
#include "dav/url_helpers.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace qb {

TCDAddressbook::TCDAddressbook() : FHTTP(std::make_unique<http::TIdWebDAV>()) {
  FHTTP->ConnectTimeout = kConnectTimeout;
  FHTTP->ReadTimeout = kReadTimeout;
  FHTTP->Request.UserAgent = kUserAgent;
  FHTTP->InProcessAuth = true;
  SetupTLS(*FHTTP);
  SetupRequestLimits(*FHTTP);
  // The hook captures this; FHTTP is a member, so the connection goes away with the address book.
  FHTTP->OnTraffic = [this](http::TTraffic kind, const std::string& text) { LogEventHandler(kind, text); };
}

// StopAllThreads only asks the workers to end; the worker pools, declared last, are destroyed
// first, before the members their workers use.
TCDAddressbook::~TCDAddressbook() { StopAllThreads(); }

void TCDAddressbook::LogEventHandler(http::TTraffic Kind, const std::string& Text) {
  ReportTraffic(OnLog, OnRequestLogged, this, Kind, Text);
}

void TCDAddressbook::CompleteBaseURL() {
  if (Trim(FBaseURL).empty()) throw Exception("Base URL can not be empty");
  FBaseURL = WithTrailingSlash(std::move(FBaseURL));
}

std::string TCDAddressbook::UsedMIMEType() const {
  std::lock_guard lock(FCriticalSection);
  return FUsedMIMEType;
}

void TCDAddressbook::SetUsedMIMEType(std::string_view Value) {
  // A listed type may carry parameters ("text/vcard;charset=utf-8"); the write adds its own
  // charset, so only the media type is kept.
  const std::string_view mediaType = TrimView(Value.substr(0, Value.find(';')));
  std::lock_guard lock(FCriticalSection);
  FUsedMIMEType = mediaType;
}

TCDContact* TCDAddressbook::NewContact() {
  // The index is told after the append, so ContactWithHRef finds the new contact at once.
  TCDContact* contact = FContacts.emplace_back(std::make_unique<TCDContact>(this)).get();
  FContactIndex.Appended(*contact);
  return contact;
}

TCDContact* TCDAddressbook::ContactWithHRef(const std::string& HRef) const {
  return FContactIndex.Find(FContacts, HRef);
}

void TCDAddressbook::ContactHRefChanged(TCDContact& Contact, const std::string& Old) {
  FContactIndex.HRefChanged(Contact, Old);
}

TCDContact* TCDAddressbook::GetContact(int Index) const {
  // For example, Index 5 with five contacts raises "List index out of bounds (5)".
  if (Index < 0 || Index >= ContactCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FContacts[static_cast<size_t>(Index)].get();
}

int TCDAddressbook::IndexOfContact(std::string_view ID) const {
  // Searching from the end makes the last contact with a matching ID win.
  for (int i = ContactCount() - 1; i >= 0; --i)
    if (FContacts[static_cast<size_t>(i)]->ID() == ID) return i;
  return -1;
}

void TCDAddressbook::ResetBatchStoring() {
  for (auto it = FContacts.rbegin(); it != FContacts.rend(); ++it) (*it)->ResetBatchStoring();
}

void TCDAddressbook::RemoveContact(const TCDContact* Contact) {
  // Erasing frees the contact and shifts the ones after it, so the href index is invalidated.
  std::erase_if(FContacts, [&](const auto& c) { return c.get() == Contact; });
  FContactIndex.Invalidate();
}

}  // namespace qb
