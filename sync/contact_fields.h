#pragma once
// The typed fields of a contact as the Outlook side sees them: one phone number per Outlook
// phone property, chosen by the number's attributes; e-mail addresses by position; one postal
// address per kind; one web address per type.
//
// Finders give the index of the first match, -1 when none; getters '' when none: the entry a
// finder gives is the one Outlook shows in that field. The setters change only that entry: its
// text in place, or the entry itself deleted when the field was cleared, or a new entry when the
// field showed none. Entries Outlook never shows (later ones of a kind, grouped phones and web
// addresses, a fourth e-mail address) belong to other clients and are never touched, nor are the
// entry's own types and group.

#include <string>

#include "carddav/vcard_types.h"

namespace qb {

class TCDContact;

// Whether a number's attributes contain every attribute of Include and none of Exclude.
bool PhoneTypeMatches(const TVCardPhoneAttributes& Attributes, const TVCardPhoneAttributes& Include,
                      const TVCardPhoneAttributes& Exclude);

// The first ungrouped (no FieldPrefix) phone number that matches.
int IndexOfPhoneNumber(const TCDContact& Contact, const TVCardPhoneAttributes& Include,
                       const TVCardPhoneAttributes& Exclude);
// The first address whose attributes contain Kind, grouped or not.
int IndexOfAddressOfKind(const TCDContact& Contact, TVCardAddressAttribute Kind);
// The first ungrouped URL of that type.
int IndexOfURLOfType(const TCDContact& Contact, TVCardURLType URLType);

std::string GetPhoneNumberOfType(const TCDContact& Contact, const TVCardPhoneAttributes& Include,
                                 const TVCardPhoneAttributes& Exclude);
std::string GetEMailAddressAt(const TCDContact& Contact, int Index);
std::string GetURLOfType(const TCDContact& Contact, TVCardURLType URLType);

// The first ungrouped match takes Number (a new number with the attributes Include when there is
// none); an empty Number deletes that match alone.
void SetPhoneNumberOfType(TCDContact& Contact, const TVCardPhoneAttributes& Include,
                          const TVCardPhoneAttributes& Exclude, const std::string& Number);
// Address Index takes Address, or a new Internet address is appended when there is no address
// Index; an empty Address deletes address Index alone, with the label lines of its group.
void SetEMailAddressAt(TCDContact& Contact, int Index, const std::string& Address);
// The first address of the kind takes the five fields (a new one of the kind when there is
// none), keeping its post-office box and extended address; five empty texts delete that address
// alone.
void SetAddressOfKind(TCDContact& Contact, TVCardAddressAttribute Kind, const std::string& Street,
                      const std::string& City, const std::string& Region, const std::string& PostalCode,
                      const std::string& Country);
// As SetPhoneNumberOfType, for the first ungrouped URL of the type.
void SetURLOfType(TCDContact& Contact, TVCardURLType URLType, const std::string& URL);

}  // namespace qb
