#pragma once
// The typed fields of a contact as the Outlook side sees them: one phone number per Outlook
// phone property, chosen by the number's attributes; e-mail addresses by position; one postal
// address per kind; one web address per type.
//
// Finders give the index of the first match, -1 when none; getters '' when none. The setters
// keep the first match, update it and remove the later duplicates, so that a field Outlook holds
// once is held once on the server too.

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

// An empty Number deletes every ungrouped match. Otherwise the first ungrouped match takes the
// number (a new one with the attributes Include when there is none), and every later match,
// grouped or not, goes.
void SetPhoneNumberOfType(TCDContact& Contact, const TVCardPhoneAttributes& Include,
                          const TVCardPhoneAttributes& Exclude, const std::string& Number);
// An empty Address deletes the addresses from Index to the end. Otherwise address Index takes it,
// or a new Internet address is appended when there is no address Index.
void SetEMailAddressAt(TCDContact& Contact, int Index, const std::string& Address);
// Five empty texts delete every address of the kind. Otherwise the first one takes the five
// fields (a new one of the kind when there is none) and every later one goes; its post-office
// box and extended address stay.
void SetAddressOfKind(TCDContact& Contact, TVCardAddressAttribute Kind, const std::string& Street,
                      const std::string& City, const std::string& Region, const std::string& PostalCode,
                      const std::string& Country);
// As SetPhoneNumberOfType, the type alone telling the later duplicates.
void SetURLOfType(TCDContact& Contact, TVCardURLType URLType, const std::string& URL);

}  // namespace qb
