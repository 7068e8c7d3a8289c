#include "sync/addrbook_side.h"

#include "platform/rtl/text.h"
#include "sync/batch_store.h"
#include "sync/contact_mapping.h"
#include "sync/sync_log.h"

namespace qb {
namespace {

std::string KeyOf(const std::string& FirstName, const std::string& LastName, const std::string& Company) {
  if (FirstName.empty() && LastName.empty() && Company.empty()) return {};
  return FirstName + "\x1f" + LastName + "\x1f" + Company;
}

}  // namespace

TAddrBookSide::TAddrBookSide(TCDAddressbook& AddrBook, TFolder& Folder)
    : FAddrBook(AddrBook), FFolder(Folder), FStore(*Folder.Folders()->MsgStore()) {}

void TAddrBookSide::List(TListingAhead* Ahead, const std::function<void()>& Answered) {
  FAddrBook.LoadContactsETags(Ahead, Answered);
  SyncLog("AddrBook.ContactCount " + IntToStr(FAddrBook.ContactCount()));
}

void TAddrBookSide::FirstFetch() {
  SyncLog("MultiGet");
  FAddrBook.MultiGet(kPassMaxThreads, kPassItemsPerRequest);
  SyncLog("MultiGet OK");
}

std::vector<TCDContact*> TAddrBookSide::Items() const {
  std::vector<TCDContact*> contacts;
  contacts.reserve(FAddrBook.ContactCount());
  for (int i = 0; i < FAddrBook.ContactCount(); ++i) contacts.push_back(FAddrBook.GetContact(i));
  return contacts;
}

void TAddrBookSide::SecondFetch() {
  SyncLog("AddrBook.MultiGet");
  FAddrBook.MultiGet(kPassMaxThreads, kPassItemsPerRequest);
  SyncLog("AddrBook.MultiGet OK");
}

std::string TAddrBookSide::Describe(const TCDContact& Contact) const {
  if (!Contact.FormattedName().empty()) return Contact.FormattedName();
  return Trim(Contact.FirstName() + " " + Contact.LastName());
}

void TAddrBookSide::CopyToServer(const TOutlItemInfo& Outlook, TCDContact& Contact) {
  CopyContactToCDContact(FStore, FFolder.Folder(), Outlook.ItemID(), Contact);
}

std::string TAddrBookSide::CopyToOutlook(TCDContact& Contact, const TSBinary* ItemID) {
  return CopyCDContactToContact(Contact, FStore, FFolder.Folder(), ItemID);
}

std::string TAddrBookSide::MatchKey(const TCDContact& Contact) const {
  return KeyOf(Contact.FirstName(), Contact.LastName(), Contact.Organization());
}

std::string TAddrBookSide::ReadMatchKey(const TOutlItemInfo& Outlook, TCompareInfo& Info) {
  ReadContactCompareInfo(FFolder.Folder(), Outlook.ItemID(), Info);
  return KeyOf(Info.FirstName, Info.LastName, Info.Company);
}

bool TAddrBookSide::Same(const TCompareInfo& Info, const TCDContact& Contact) const {
  return SameContact(Info, Contact);
}

std::vector<TStoreFailure> TAddrBookSide::Store(const std::function<void(TCDContact&)>& Stored) {
  return KeepingStoreFailures(FAddrBook, Stored, [this] {
    SyncLog("BatchStore");
    std::vector<TStoreFailure> failures =
        StoreInBatches<TCDContact>({[this] { return Items(); }, [this] { FAddrBook.BatchStore(kPassMaxThreads); },
                                    [this](TCDContact& Contact) { FAddrBook.RemoveContact(&Contact); }});
    SyncLog("BatchStore OK");
    return failures;
  });
}

bool TAddrBookSide::Unsent() const {
  for (const TCDContact* contact : Items())
    if ((contact->ToStore() || contact->ToDelete()) && contact->StoreError().empty()) return true;
  return false;
}

std::vector<TRefusedItem> SyncAddrBook(TCDAddressbook& AddrBook, TFolder& Folder, TStringList& StateStrings,
                                       TSyncStatus& Status, TJournalScope Journal, TPassReading Reading) {
  TAddrBookSide side(AddrBook, Folder);
  return TItemPass<TAddrBookSide>(side, Folder, StateStrings, Status, std::move(Journal), std::move(Reading)).Run();
}

}  // namespace qb
