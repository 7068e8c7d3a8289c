#pragma once
// The contact side of a pass (sync/item_pass.h): the contacts of a TCDAddressbook's address
// book at BaseURL against the contacts of an Outlook folder. The listing itself makes the
// contacts; paired ones stay known only by their listing until a change asks for their text.
// Contacts without first name, last name and company are never matched with each other.

#include <functional>
#include <string>
#include <vector>

#include "carddav/addressbook.h"
#include "carddav/contact.h"
#include "outlook_store/folders.h"
#include "sync/compare_info.h"
#include "sync/item_pass.h"
#include "sync/outl_item_info.h"

namespace qb {

class TAddrBookSide {
 public:
  using TItem = TCDContact;
  static constexpr TOutlookItemTypes kOutlookTypes = ItemTypeBit(itContact);
  static constexpr char kPassName[] = "SyncAddrBook";

  TAddrBookSide(TCDAddressbook& AddrBook, TFolder& Folder);

  const std::string& BaseURL() const { return FAddrBook.BaseURL(); }

  // Lists the address book, or takes the listing Ahead asked for (raises when the listing failed),
  // and logs the count. Answered is called once the listing is in, before it is read.
  void List(TListingAhead* Ahead, const std::function<void()>& Answered);
  std::vector<TCDContact*> Listed() const { return Items(); }
  void KeepKnown(TCDContact&, int32_t) {}
  // Fetches the contacts flagged for it; "Error loading items" when a request failed.
  void FirstFetch();
  std::vector<TCDContact*> Items() const;
  void SecondFetch();
  TCDContact* WithText(TCDContact& Contact) const { return Contact.ETagOnly() ? nullptr : &Contact; }

  static void Bind(TItemInfo& Info, TCDContact* Contact) { Info.Contact = Contact; }
  // 1 for a contact the pass added to Outlook, else 0; never read.
  int32_t StateType(const TCDContact&, bool AddedToOutlook) const { return AddedToOutlook ? 1 : 0; }
  std::string Noun(const TCDContact&) const { return "Contact"; }
  std::string Describe(const TCDContact& Contact) const;

  TCDContact* NewFor(const TOutlItemInfo&) { return FAddrBook.NewContact(); }
  void CopyToServer(const TOutlItemInfo& Outlook, TCDContact& Contact);
  std::string CopyToOutlook(TCDContact& Contact, const TSBinary* ItemID);

  // First name, last name and organisation; '' (matching nothing) when all three are empty.
  std::string MatchKey(const TCDContact& Contact) const;
  std::string ReadMatchKey(const TOutlItemInfo& Outlook, TCompareInfo& Info);
  bool Same(const TCompareInfo& Info, const TCDContact& Contact) const;

  // As the calendar side's Store.
  std::vector<TStoreFailure> Store(const std::function<void(TCDContact&)>& Stored);
  bool Unsent() const;

 private:
  TCDAddressbook& FAddrBook;
  TFolder& FFolder;
  TMsgStore& FStore;
};

}  // namespace qb
