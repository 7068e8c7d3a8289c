#pragma once
// The field mapping between Outlook contacts and the server's vCards: the two copy routines, the
// reader of an unpaired Outlook contact's key fields and the test that pairs it with a new
// server contact. The typed phone, e-mail, address and web-address rules are in
// sync/contact_fields.h.
//
// The Outlook side is read with one GetProps of a fixed column set and written through one
// TMAPIProps batch, saved at the end; the photo travels as the contact-photo attachment. The
// server side is written through the contact model, which keeps every line it does not map: a
// copy into a contact fetched from the server keeps its UID, its vCard version and every line
// (BDAY, IMPP, further phones and e-mails, X- lines) that the mapping does not cover. Of the
// phones, e-mail, postal and web addresses, only those whose Outlook field was edited change:
// what the card showed in each field is read before the copy, and an Outlook field still showing
// it leaves the card's entries as they are.
//
// Failures of a copy routine are logged to the "Sync" log as "Error: " + message + CR LF +
// "Contact: " + the name, and raised again as a qb::Exception with that text. A photo that
// cannot be fetched from the server is not a failure: it is logged and left out, and the rest of
// the contact is copied.

#include <memory>
#include <string>

#include "outlook_store/mapi_props.h"
#include "sync/compare_info.h"

namespace qb {

class TCDContact;
class TMsgStore;

// The contact column set with the named properties' tags of MsgStore filled in; the tags differ
// between stores, so the set is made for every read and write.
mapi::SPropTagArray InitContactPropTags(TMsgStore& MsgStore);

// Outlook to server: the contact ItemID of Folder into Contact, which is then flagged for the
// next batch store.
void CopyContactToCDContact(TMsgStore& MsgStore, const std::shared_ptr<mapi::IMAPIFolder>& Folder,
                            const TSBinary& ItemID, TCDContact& Contact);

// Server to Outlook: Contact into the contact ItemID of Folder, or into a new one when ItemID
// is null; saved at once. Returns the entry-ID text of the saved item.
std::string CopyCDContactToContact(TCDContact& Contact, TMsgStore& MsgStore,
                                   const std::shared_ptr<mapi::IMAPIFolder>& Folder, const TSBinary* ItemID);

// The key fields of a contact: ItemType, FirstName, LastName and Company.
void ReadContactCompareInfo(const std::shared_ptr<mapi::IMAPIFolder>& Folder, const TSBinary& ItemID,
                            TCompareInfo& Info);

// Whether Contact is the Outlook contact Info was read from: first name, last name and
// organisation equal (case-sensitive), not all three empty.
bool SameContact(const TCompareInfo& Info, const TCDContact& Contact);

}  // namespace qb
