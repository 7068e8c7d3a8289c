#pragma once
// TCDAddressbook: the CardDAV client of one server account: its connection with credentials and
// proxy, the base URL the next operation works on, the discovery of the account's address
// books, the contacts of the address book at BaseURL with their listing, and the workers that
// fetch and store contacts in parallel. Its requests follow carddav/carddav_client.h.
//
// Calling order: BaseURL := the server URL, UserName, Password, GetAddressbooks; then per
// address book BaseURL := its URL followed by LoadContactsETags, MultiGet, the contact work and
// BatchStore, or DeleteAddressbook.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dav/client_events.h"
#include "dav/dav_failure.h"
#include "dav/dav_worker.h"
#include "dav/href_index.h"
#include "dav/resource_locks.h"
#include "dav/worker_pool.h"
#include "foundation/date_time.h"
#include "foundation/http_setup.h"
#include "platform/http/web_dav.h"
#include "platform/rtl/string_list.h"
#include "platform/win/guid.h"

namespace qb {

class TCDContact;
class TDAVResponse;
class TListingAhead;
class TXMLDocument;

// Progress of a batch store: Current of Total contacts done; setting Cancel stops the batch.
using TCardDAVStoreProgressEvent = TStoreProgressEvent;
// The failed contact of a batch store and its message.
using TCardDAVStoreErrorEvent = std::function<void(TCDContact* Sender, const std::string& Message)>;

class TCDAddressbook : public TObject {
 public:
  static constexpr int kConnectTimeout = 30000;  // ms
  static constexpr int kReadTimeout = 30000;     // ms
  static constexpr char kUserAgent[] = "Mozilla/5.0";
  // The vCard type of RFC 6350, which every CardDAV server takes; strict ones (Cyrus) refuse the
  // older "text/x-vcard".
  static constexpr char kDefaultMIMEType[] = "text/vcard";

  TCDAddressbook();
  // Stops the workers and waits for them to end.
  ~TCDAddressbook() override;
  TCDAddressbook(const TCDAddressbook&) = delete;
  TCDAddressbook& operator=(const TCDAddressbook&) = delete;

  // The URL requests start from; a plain value, taken as it is given. The routines that start
  // from it refuse a blank one and append a missing "/" to it.
  const std::string& BaseURL() const { return FBaseURL; }
  void SetBaseURL(std::string Value) { FBaseURL = std::move(Value); }

  // The credentials live in the connection only.
  std::string UserName() const { return FHTTP->Request.Username; }
  void SetUserName(const std::string& Value) { FHTTP->Request.Username = Value; }
  std::string Password() const { return FHTTP->Request.Password; }
  void SetPassword(const std::string& Value) { FHTTP->Request.Password = Value; }

  // A changed value (compared exactly) sets the connection up again through SetupWebDAV, which
  // also replaces its user agent; an unchanged value does nothing. Workers take the values when
  // they start.
  const std::string& ProxyServer() const { return FProxyServer; }
  void SetProxyServer(const std::string& Value) { SetProxy(FProxyServer, Value); }
  uint16_t ProxyPort() const { return FProxyPort; }
  void SetProxyPort(uint16_t Value) { SetProxy(FProxyPort, Value); }
  TProxyType ProxyType() const { return FProxyType; }
  void SetProxyType(TProxyType Value) { SetProxy(FProxyType, Value); }
  const std::string& ProxyUsername() const { return FProxyUsername; }
  void SetProxyUsername(const std::string& Value) { SetProxy(FProxyUsername, Value); }
  const std::string& ProxyPassword() const { return FProxyPassword; }
  void SetProxyPassword(const std::string& Value) { SetProxy(FProxyPassword, Value); }

  // The content type a contact is stored with: "text/vcard" until a listing names another.
  // Only the media type is kept, without parameters. Safe from the worker threads.
  std::string UsedMIMEType() const;
  void SetUsedMIMEType(std::string_view Value);

  // Every block of traffic of the client's connection and of its workers' connections, from
  // the thread that runs the request; the handler must be thread-safe.
  TOnLog OnLog;
  // After each request's last block of traffic, likewise.
  TOnRequestLogged OnRequestLogged;

  // The address book's own connection; workers copy its settings and its traffic hook.
  http::TIdWebDAV& HTTP() { return *FHTTP; }
  // The proxy values that the workers' connections take.
  TProxySettings ProxySettings() const {
    return {FProxyType, FProxyServer, FProxyPort, FProxyUsername, FProxyPassword};
  }

  // --- discovery and address books
  // The current user's principal (RFC 5397), asked of BaseURL; when that fails in any way but
  // at a SOCKS proxy, asked again of the server's "/.well-known/carddav", which then stays in
  // BaseURL. Raises the second failure. A 2xx answer without a principal gives the server root.
  std::string UserPrincipalURL();
  // The principal's address-book home set (RFC 6352); empty when the answer names none.
  std::string AddressbookHomeSetURL();
  // Discovers the home set again and lists its address books into Addressbooks (entries
  // display name=URL) and AddressbooksCTags (the collection tag at the same index, '' for
  // none); both are replaced only by a complete answer. Returns Addressbooks, unchanged when
  // the server names no home set.
  TStringList& GetAddressbooks();
  TStringList& Addressbooks() { return FAddressbooks; }
  TStringList& AddressbooksCTags() { return FCTags; }
  // DELETE of the address book at BaseURL (a 207 answer succeeds only when every status in it
  // is 2xx); its entries leave both lists whether or not the request succeeds, then its failure
  // passes on. A URL that names no collection of its own (IsDotSegment) is refused first.
  void DeleteAddressbook();

  // --- further operations (addressbook_query.cpp, addressbook_ops.cpp)
  // Replaces the contacts by the address book's contacts with their text, listed by one
  // addressbook-query REPORT; a contact the server lists without its text comes entity-tag
  // only. A listing that does not arrive whole raises and leaves the contacts as they were.
  void LoadAllContacts();
  // Fetches the contacts flagged GetOnNextMultiget with one addressbook-multiget on the
  // client's own connection; no request when none is. Each contact that comes with its text
  // gets it and loses its flag; the others keep both. Raises, before any request, when a
  // flagged href names no resource of its own (its last segment is "", "." or ".."), and as a
  // listing does.
  void MultiGet();
  // Makes an address book (extended MKCOL) named by a new GUID under the address-book home set,
  // adds its entry NewAddressbookName=URL with an empty tag, and gives it its display name by a
  // PROPPATCH; the entry stays when that fails.
  void CreateAddressbook(const std::string& NewAddressbookName);
  // Sets the display name of the address book at BaseURL (PROPPATCH); Addressbooks is not
  // changed. A BaseURL whose last segment names nothing of its own is refused first.
  void RenameAddressbook(const std::string& NewAddressbookName);
  // Whether BaseURL is an address book. A URL that cannot be asked is none; only a SOCKS error
  // and a read time-out pass on.
  bool BaseURLIsAddressbook();
  // The collection tag of BaseURL, empty when it has none. Raises "URL is not addressbook" when
  // BaseURL is no address book, and as a listing does.
  std::string GetAddressbookCTag();
  // The display name of BaseURL, whatever kind of collection it is; empty when it has none.
  std::string AddressbookDisplayName();
  // Points BaseURL at the address book of the iCloud account whose credentials are set:
  // authenticates with Basic credentials from now on, asks the iCloud contacts service for the
  // principal and takes the account's number from its path. Raises "Credentials not set".
  void GetiCloudAddressbookURL();
  // The address book of the iCloud account with the given principal URL, on HostURL.
  static std::string iCloudAddressbookURL(std::string_view HostURL, std::string_view Principal);
  // The GUID's fields as 36 upper-case hexadecimal digits and hyphens; the text of a new GUID.
  static std::string GuidToText(const win::TGUID& GUID);
  static std::string NewGuidText();

  // --- contacts of the address book at BaseURL
  // Replaces the contacts by the address book's listing (href, entity tag, last change; no
  // text). Hrefs are resolved against the URL that answered (after redirects,
  // dav/href_resolution.h) and kept resolved; a contact listed twice, in any spelling, is one
  // contact. A listing that does not complete, or that names a contact outside the address
  // book, raises and leaves the contacts as they were. With Ahead given for BaseURL (with its
  // "/"), its answer (or failure) is the listing's and no request is sent. Answered is called
  // once the answer is in, before it is read.
  void LoadContactsETags(TListingAhead* Ahead = nullptr, const std::function<void()>& Answered = nullptr);
  // The same listing of the address book at URL, asked for now on a connection of its own
  // (dav/listing_ahead.h) while the client works on; null for a blank URL.
  std::unique_ptr<TListingAhead> ListAhead(std::string URL) const;
  // Applies a multistatus answer to the contacts: the multiget workers' reader (with
  // CollectHrefs false, Since 0, Hrefs "none" and the URL that answered, against which hrefs
  // are resolved; BaseURL when empty). With Hrefs "none" every accepted response
  // ends in a contact (found by href or created) that is marked loaded; otherwise responses
  // without address data are skipped, their hrefs appended to Hrefs when CollectHrefs. A
  // response before Since (UTC, 0 for none) is skipped. Safe from several workers at once.
  void ProcessMultigetResponse(bool CollectHrefs, std::string Stream, TDateTime Since, std::string& Hrefs,
                               std::string_view Answered = {});
  // A new contact (new UID, an href under BaseURL, the skeleton text, not stored), appended.
  TCDContact* NewContact();
  // The first contact whose href equals HRef exactly; null when none. In constant time.
  TCDContact* ContactWithHRef(const std::string& HRef) const;
  // Keeps the finding by href up to date: a contact of this address book calls it when its
  // href changes.
  void ContactHRefChanged(TCDContact& Contact, const std::string& Old);
  int ContactCount() const { return static_cast<int>(FContacts.size()); }
  // EListError outside the list.
  TCDContact* GetContact(int Index) const;
  // The position of the last contact whose ID is ID; -1 when none.
  int IndexOfContact(std::string_view ID) const;
  // Clears the batch flags of every contact.
  void ResetBatchStoring();
  // Removes the contact from the list, which frees it; nothing when the list does not hold it.
  void RemoveContact(const TCDContact* Contact);

  // --- parallel work on the contacts
  // Fetches the contacts flagged GetOnNextMultiget (their flags are cleared as they are taken)
  // in addressbook-multiget requests of at most ItemsInThread contacts, at most MaxThreads (up
  // to 10) at once; each arriving contact is marked loaded. When a request fails (an answer
  // that is no 207 multistatus included) or its answer leaves out a contact asked for, the
  // failure is recorded (LoadErrors), nothing more is started and, once every running request
  // has ended, "Error loading items" is raised.
  void MultiGet(uint16_t MaxThreads, uint16_t ItemsInThread);
  // The failures of the last multiget, with the hrefs each left unfetched.
  const std::vector<TLoadFailure>& LoadErrors() const { return FLoadErrors; }
  // Stores (PUT) or deletes every contact flagged for it, one worker per contact, at most
  // MaxThreads (up to 10) at once, and returns when none runs any longer. Stored contacts lose
  // their flags, deleted ones leave the list; failed ones keep their flags and their message
  // (StoreError), and the last failed one of the list goes to OnBatchStoreError or, without
  // one, is raised.
  void BatchStore(int32_t MaxThreads);
  // Asks every running worker to end, from any thread, without waiting; the running batch call
  // returns once they have.
  void StopAllThreads();
  TCardDAVStoreProgressEvent OnBatchStoreProgress;
  TCardDAVStoreErrorEvent OnBatchStoreError;
  // Each contact the batch store wrote or deleted, as soon as the server confirmed it (with the
  // entity tag it has now), on the batch's thread; what it raises ends the batch.
  std::function<void(TCDContact& Contact)> OnItemStored;

 private:
  template <typename T>
  void SetProxy(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    SetupWebDAV(*FHTTP, FProxyType, FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
  }
  // Raises "Base URL can not be empty" for a blank BaseURL, else appends a missing "/".
  void CompleteBaseURL();
  // Appends an address book to Addressbooks (its entry DisplayName=URL) and its collection tag
  // to AddressbooksCTags.
  void AddAddressbookEntry(std::string_view DisplayName, const std::string& URL, const std::string& CTag);
  // A request of the further operations whose answer is read as a listing's (PROPFIND, REPORT);
  // null when the server closed the connection gracefully.
  std::unique_ptr<TXMLDocument> SendQuery(std::string_view Method, const std::string& URL, const std::string& Body,
                                          std::string_view Depth, bool FixPrefixes);
  void LogEventHandler(http::TTraffic Kind, const std::string& Text);
  // The resolved URL of a response that is a contact of the address book that answered at
  // Answered (BaseURL when empty); empty when it is none. Takes its content type for storing
  // when it names one. A contact elsewhere raises, naming its href, in a Listing; otherwise it
  // is logged and left out.
  std::string ContactURL(const TDAVResponse& Response, std::string_view Answered, bool Listing);
  // The responses of a listing that are contacts, each with its URL, in answer order; a contact
  // listed twice, in any spelling, comes once. Raises as ContactURL does in a listing.
  std::vector<std::pair<const TDAVResponse*, std::string>> ListedContacts(const std::vector<TDAVResponse>& Responses,
                                                                          std::string_view Answered);

  std::unique_ptr<http::TIdWebDAV> FHTTP;
  std::string FBaseURL;
  std::vector<std::unique_ptr<TCDContact>> FContacts;
  std::string FUsedMIMEType = kDefaultMIMEType;
  TStringList FAddressbooks;
  TStringList FCTags;
  std::string FProxyServer;
  uint16_t FProxyPort = 0;
  TProxyType FProxyType = TProxyType::ptNone;
  std::string FProxyUsername;
  std::string FProxyPassword;
  // Guards the contact list and the contacts' Loaded flags while workers run, and the content
  // type.
  mutable std::mutex FCriticalSection;
  TResourceLocks FResourceLocks;
  mutable THRefIndex<TCDContact> FContactIndex{THRefIndex<TCDContact>::TPick::pkFirst};
  // The failed requests of the last multiget, and the contacts their answers left out.
  std::vector<TLoadFailure> FLoadErrors;
  // Set to stop the multiget work; the reader stops before the next response.
  std::atomic<bool> FCancelMultiget{false};
  std::atomic<bool> FCancelStore{false};
  std::atomic<bool> FLoadError{false};
  // Last, so that their workers, which use everything above, end first.
  TWorkerPool FMultigetThreads;
  TWorkerPool FStoreThreads;
};

}  // namespace qb
