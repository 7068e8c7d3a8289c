#pragma once
// TCDContact: one vCard resource of an address book: its server identity (href, entity tag,
// last change), its content lines, and the typed properties and lists that the contact field
// mapping reads and writes.
//
// Reading (SetvCard) replaces everything the contact holds by what the text says. Lines of the
// properties the contact knows stay as TVCardField objects that the writer updates in place;
// every other line is kept apart and written back as it came.
//
// Writing (vCard) keeps what it does not model: a property whose value nobody changed keeps its
// line exactly as it was read (its physical lines too), known lines keep their position, group
// and parameters, other lines are written back unchanged, and a typed entry (ADR, LABEL, TEL,
// EMAIL, URL, IMPP) is written back as the line it came from, with only what changed in the
// entry changed in the line (its values, or the words of its TYPE parameter); the entries' lines
// and new lines go before the card's END:VCARD, which a card that lacks one is given. New
// contacts are vCard 3.0; a contact read from the server keeps its version, and a changed line
// of a vCard 2.1 contact is written in that version's form (quoted-printable where needed).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "carddav/embedded_object.h"
#include "carddav/vcard_entries.h"
#include "carddav/vcard_entry_list.h"
#include "carddav/vcard_field.h"
#include "dav/dav_failure.h"
#include "foundation/date_time.h"
#include "platform/http/web_dav.h"
#include "platform/rtl/string_list.h"

namespace qb {

class TCDAddressbook;
class TCardDAVStoreThread;

class TCDContact : public TObject {
 public:
  // A new contact of Addressbook (which may be null for a contact on its own): a UID of the
  // local time and a random number, unique within the process, the href BaseURL + UID + ".vcf",
  // the skeleton text of a vCard 3.0 with that UID, not stored.
  explicit TCDContact(TCDAddressbook* Addressbook);
  ~TCDContact() override;
  TCDContact(const TCDContact&) = delete;
  TCDContact& operator=(const TCDContact&) = delete;

  TCDAddressbook* Addressbook() const { return FAddressbook; }

  // --- identity on the server
  const std::string& UID() const { return FProps.UID; }
  void SetUID(std::string Value) { FProps.UID = std::move(Value); }
  // Resource path or URL on the server. The listings and multigets set the server identity
  // (HRef, ETag, ETagOnly, Stored) from what the server reports.
  const std::string& HRef() const { return FHRef; }
  // Tells the address book, which finds its contacts by href.
  void SetHRef(std::string Value);
  // The last segment of HRef.
  std::string ID() const;
  // Quotes included, as the server sends it.
  const std::string& ETag() const { return FETag; }
  void SetETag(std::string Value) { FETag = std::move(Value); }
  // The listing's time (UTC) when there is one, else REV.
  TDateTime LastModified() const;
  void SetLastModified(TDateTime Value) { FLastModified = Value; }
  TDateTime LastModifiedInLocalTZ() const;
  bool GetOnNextMultiget() const { return FGetOnNextMultiget; }
  void SetGetOnNextMultiget(bool Value) { FGetOnNextMultiget = Value; }
  // Only the listing is known, not the text.
  bool ETagOnly() const { return FETagOnly; }
  void SetETagOnly(bool Value) { FETagOnly = Value; }
  // The resource exists on the server.
  bool Stored() const { return FStored; }
  void SetStored(bool Value) { FStored = Value; }
  // The text arrived in the current multiget.
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool Value) { FLoaded = Value; }

  // --- the text
  // The contact as vCard text, each line folded and ended by CR LF. Updates the contact's own
  // lines from the properties first. EListError when the contact holds no known line at all
  // (a text without BEGIN and END).
  std::string vCard();
  // Replaces everything derived from an earlier text (href, entity tag, listing time and batch
  // flags stay) and marks the contact as stored: a text is taken to be the server's.
  void SetvCard(std::string_view Value);

  // --- typed properties
  const std::string& FirstName() const { return FProps.FirstName; }
  void SetFirstName(std::string Value) { FProps.FirstName = std::move(Value); }
  const std::string& LastName() const { return FProps.LastName; }
  void SetLastName(std::string Value) { FProps.LastName = std::move(Value); }
  // Additional names, separated by ",".
  const std::string& OtherNames() const { return FProps.OtherNames; }
  void SetOtherNames(std::string Value) { FProps.OtherNames = std::move(Value); }
  const std::string& Prefix() const { return FProps.Prefix; }
  void SetPrefix(std::string Value) { FProps.Prefix = std::move(Value); }
  const std::string& Suffix() const { return FProps.Suffix; }
  void SetSuffix(std::string Value) { FProps.Suffix = std::move(Value); }
  const std::string& FormattedName() const { return FProps.FormattedName; }
  void SetFormattedName(std::string Value) { FProps.FormattedName = std::move(Value); }
  TDateTime LastRevised() const { return FLastRevised; }
  const std::string& SortString() const { return FProps.SortString; }
  void SetSortString(std::string Value) { FProps.SortString = std::move(Value); }
  const std::string& NickNames() const { return FProps.NickNames; }
  void SetNickNames(std::string Value) { FProps.NickNames = std::move(Value); }
  // A birthday without a year (BDAY:--0415, or 1604-04-15 with X-APPLE-OMIT-YEAR=1604) is held in
  // this year, as Apple's address book does: a leap year, so that 29 February fits.
  static constexpr int kNoBirthYear = 1604;
  // 0 for none (or a birthday that does not read as a date).
  TDateTime BirthDay() const { return FProps.BirthDay; }
  void SetBirthDay(TDateTime Value) { FProps.BirthDay = Value; }
  const std::string& Notes() const { return FProps.Notes; }
  void SetNotes(std::string Value) { FProps.Notes = std::move(Value); }
  // Comma text: the categories joined by ",", one that holds a blank, a comma or a double quote
  // in double quotes (inner ones doubled).
  const std::string& Categories() const { return FProps.Categories; }
  void SetCategories(std::string Value) { FProps.Categories = std::move(Value); }
  const std::string& EMailProgram() const { return FProps.EMailProgram; }
  void SetEMailProgram(std::string Value) { FProps.EMailProgram = std::move(Value); }
  const std::string& Classification() const { return FProps.Classification; }
  void SetClassification(std::string Value) { FProps.Classification = std::move(Value); }
  const std::string& ProductID() const { return FProps.ProductID; }
  void SetProductID(std::string Value) { FProps.ProductID = std::move(Value); }
  const std::string& VCardVersion() const { return FProps.VCardVersion; }
  void SetVCardVersion(std::string Value) { FProps.VCardVersion = std::move(Value); }
  // ORG units after the organisation name, joined by ",".
  const std::string& Divisions() const { return FProps.Divisions; }
  void SetDivisions(std::string Value) { FProps.Divisions = std::move(Value); }
  const std::string& Role() const { return FProps.Role; }
  void SetRole(std::string Value) { FProps.Role = std::move(Value); }
  const std::string& Title() const { return FProps.Title; }
  void SetTitle(std::string Value) { FProps.Title = std::move(Value); }
  const std::string& Organization() const { return FProps.Organization; }
  void SetOrganization(std::string Value) { FProps.Organization = std::move(Value); }
  const std::string& TimeZoneStr() const { return FProps.TimeZoneStr; }
  void SetTimeZoneStr(std::string Value) { FProps.TimeZoneStr = std::move(Value); }
  const std::string& Latitude() const { return FProps.Latitude; }
  void SetLatitude(std::string Value) { FProps.Latitude = std::move(Value); }
  const std::string& Longitude() const { return FProps.Longitude; }
  void SetLongitude(std::string Value) { FProps.Longitude = std::move(Value); }

  // --- embedded objects; null for none. A write frees the previous object (null removes it).
  TVCardEmbeddedObject* Photo() const { return FPhoto.Object.get(); }
  void SetPhoto(std::unique_ptr<TVCardEmbeddedObject> Value) { FPhoto.Object = std::move(Value); }
  TVCardEmbeddedObject* Logo() const { return FLogo.Object.get(); }
  void SetLogo(std::unique_ptr<TVCardEmbeddedObject> Value) { FLogo.Object = std::move(Value); }
  TVCardEmbeddedObject* Sound() const { return FSound.Object.get(); }
  void SetSound(std::unique_ptr<TVCardEmbeddedObject> Value) { FSound.Object = std::move(Value); }
  TVCardEmbeddedObject* Key() const { return FKey.Object.get(); }
  void SetKey(std::unique_ptr<TVCardEmbeddedObject> Value) { FKey.Object = std::move(Value); }

  // --- typed lists. Entries are owned by their list; reading by index outside a list is
  // EListError. Deleting an address, phone number or URL also deletes the other lines of its
  // group that only describe it (X-ABLABEL, and an address's X-ABADR); clearing a list removes no
  // other line.
  int AddressesCount() const { return FAddresses.Count(); }
  TVCardAddress* Addresses(int Index) const { return FAddresses.Get(Index); }
  TVCardAddress* NewAddress() { return FAddresses.New(); }
  void DeleteAddress(const TVCardAddress* Address) { DeleteLabelled(FAddresses, Address); }
  void DeleteAddress(int Index) { DeleteAddress(FAddresses.Get(Index)); }
  void ClearAddresses() { FAddresses.Clear(); }

  int AddressLabelsCount() const { return FAddressLabels.Count(); }
  TVCardAddressLabel* AddressLabels(int Index) const { return FAddressLabels.Get(Index); }
  TVCardAddressLabel* NewAddressLabel() { return FAddressLabels.New(); }
  void DeleteAddressLabel(const TVCardAddressLabel* AddressLabel) { FAddressLabels.Delete(AddressLabel); }
  void DeleteAddressLabel(int Index) { FAddressLabels.Delete(Index); }
  void ClearAddressLabels() { FAddressLabels.Clear(); }

  int PhoneNumbersCount() const { return FPhoneNumbers.Count(); }
  TVCardPhoneNumber* PhoneNumbers(int Index) const { return FPhoneNumbers.Get(Index); }
  TVCardPhoneNumber* NewPhoneNumber() { return FPhoneNumbers.New(); }
  void DeletePhoneNumber(const TVCardPhoneNumber* PhoneNumber) { DeleteLabelled(FPhoneNumbers, PhoneNumber); }
  void DeletePhoneNumber(int Index) { DeletePhoneNumber(FPhoneNumbers.Get(Index)); }
  void ClearPhoneNumbers() { FPhoneNumbers.Clear(); }

  int EMailAddressesCount() const { return FEMailAddresses.Count(); }
  TVCardEMailAddress* EMailAddresses(int Index) const { return FEMailAddresses.Get(Index); }
  TVCardEMailAddress* NewEMailAddress() { return FEMailAddresses.New(); }
  void DeleteEMailAddress(const TVCardEMailAddress* EMailAddress) { FEMailAddresses.Delete(EMailAddress); }
  void DeleteEMailAddress(int Index) { FEMailAddresses.Delete(Index); }
  void ClearEMailAddresses() { FEMailAddresses.Clear(); }

  int URLsCount() const { return FURLs.Count(); }
  TVCardURL* URLs(int Index) const { return FURLs.Get(Index); }
  TVCardURL* NewURL() { return FURLs.New(); }
  void DeleteURL(const TVCardURL* URL) { DeleteLabelled(FURLs, URL); }
  void DeleteURL(int Index) { DeleteURL(FURLs.Get(Index)); }
  void ClearURLs() { FURLs.Clear(); }

  int IMsCount() const { return FIMs.Count(); }
  TVCardIM* IMs(int Index) const { return FIMs.Get(Index); }
  TVCardIM* NewIM() { return FIMs.New(); }
  void DeleteIM(const TVCardIM* IM) { FIMs.Delete(IM); }
  void DeleteIM(int Index) { FIMs.Delete(Index); }
  void ClearIMs() { FIMs.Clear(); }

  // --- lines
  // The first known line of that name (case-sensitive); when there is none, a new line of that
  // name is put before the card's END:VCARD. EListError when there is no known line at all.
  TVCardField* FieldWithName(const std::string& FieldName);
  // The first other line whose name equals Name without regard to case; null when none.
  virtual TVCardField* OtherFieldWithName(std::string_view Name) const;
  // The values of that other line, trimmed; '' when there is none. A non-empty value replaces
  // the line's values (the line is added when missing); '' deletes the line.
  std::string OtherValues(std::string_view Name) const;
  void SetOtherValue(std::string_view Name, std::string_view Value);
  TVCardField* NewOtherField(std::string_view vText);
  int OtherFieldsCount() const { return static_cast<int>(FOtherFields.size()); }
  // EListError outside the list.
  TVCardField* OtherFields(int Index) const;
  void DeleteOtherField(int Index);
  void DeleteOtherField(const TVCardField* OtherField);
  void ClearOtherFields() { FOtherFields.clear(); }
  // Deletes every other line of that group and name (both case-sensitive); nothing for an
  // empty group.
  void DeleteOtherFields(std::string_view AFieldPrefix, std::string_view AFieldName);
  // The first of "item1", "item2", ... that no line uses as its group.
  std::string NewFieldPrefix() const;

  // --- storing
  // Batch: flags the contact for the next batch store and sends nothing. Otherwise stores it at
  // once on the address book's connection (StoreOn).
  void Store(bool Batch);
  // Batch: flags the contact for deletion in the next batch store. Otherwise deletes the
  // resource (when the contact has an href) on the address book's connection and removes the
  // contact from the address book, which frees it: the caller must not touch it afterwards. A
  // failed DELETE raises and leaves the contact where it is.
  void Delete(bool Batch);
  void ResetBatchStoring() { FToStore = FToDelete = false; }

  // PUT of the text to the address book's BaseURL + the last segment of HRef (else + UID +
  // ".vcf", else + a new name + ".vcf"), with "If-None-Match: *" while the contact is not
  // stored (else "If-Match" and its entity tag, when it knows one) and the address book's
  // content type with "; charset=UTF-8". Then HRef is that URL
  // and the contact is stored. The write must be confirmed (dav/write_confirmation.h): the
  // answer's ETag is kept, and where the answer leaves a doubt (no ETag, an HTML page) the
  // resource is fetched and the contact takes its ETag and text; an unconfirmed write raises
  // EUnconfirmedWrite. An answer outside 2xx raises
  // http::EIdHTTPProtocolException; a href whose last segment is empty, "." or ".." raises
  // Exception before any request. The condition headers never outlive the call.
  void StoreOn(http::TIdWebDAV& HTTP);
  // DELETE of BaseURL + the last segment of HRef, confirmed (SendDelete), with the same
  // refusals as StoreOn; nothing for a contact without an href.
  void DeleteOn(http::TIdWebDAV& HTTP);

  bool ToStore() const { return FToStore; }
  void SetToStore(bool Value) { FToStore = Value; }
  bool ToDelete() const { return FToDelete; }
  void SetToDelete(bool Value) { FToDelete = Value; }
  // The worker storing the contact, null when none.
  TCardDAVStoreThread* StoreThread() const { return FStoreThread; }
  void SetStoreThread(TCardDAVStoreThread* Value) { FStoreThread = Value; }
  // "OK" after a successful batch store, else the failure's message.
  const std::string& StoreError() const { return FStoreError; }
  void SetStoreError(std::string Value) { FStoreError = std::move(Value); }
  // The failure behind a StoreError other than "OK", with its kind (a conflict, a resource
  // gone, content refused, no connection); none otherwise.
  const TDAVFailure& StoreFailure() const { return FStoreFailure; }
  void SetStoreFailure(TDAVFailure Value) { FStoreFailure = std::move(Value); }

 private:
  // The scalar properties, which the known lines carry.
  struct TProperties {
    std::string UID, FirstName, LastName, OtherNames, Prefix, Suffix, FormattedName, SortString,
        NickNames, Notes, Categories, EMailProgram, Classification, ProductID, VCardVersion,
        Divisions, Role, Title, Organization, TimeZoneStr, Latitude, Longitude;
    TDateTime BirthDay = 0;
    bool operator==(const TProperties&) const = default;
  };

  // An embedded object with the line it was read from (or last written to) and what that line
  // says, so that an object whose bytes or URI did not change keeps its line.
  struct TEmbedded {
    std::unique_ptr<TVCardEmbeddedObject> Object;
    std::shared_ptr<TVCardField> Line;
    std::string LineURL;
    std::string LineData;
  };

  using TFieldPtr = std::shared_ptr<TVCardField>;

  // The local time ("yyyymmddThhnnssZ", without the time at exact midnight) and a number from 0
  // to 999999, never the same twice within the process.
  static std::string NewResourceName();

  // The lines of a new contact's skeleton text, when they are still to be made: the text with
  // the UID the contact was given, read as SetvCard reads it (the properties stay as they are).
  void MakeSkeletonLines();
  void ReadField(const TFieldPtr& Field);
  void ReadEmbeddedObject(const TFieldPtr& Field, TEmbedded& Slot);
  std::unique_ptr<TVCardEmbeddedObject> ParseEmbeddedObject(const TVCardField& Field) const;
  void ParseAddress(const TFieldPtr& Field);
  void ParseAddressLabel(const TFieldPtr& Field);
  void ParseEMailAddress(const TFieldPtr& Field);
  void ParsePhoneNumber(const TFieldPtr& Field);
  void ParseURL(const TFieldPtr& Field);
  void ParseIM(const TFieldPtr& Field);

  // Deletes the entry with the other lines of its group that describe it: its label, and the
  // country code that Apple's address book gives an address.
  template <typename T>
  void DeleteLabelled(TVCardEntryList<T>& List, const T* Entry) {
    if (List.IndexOf(Entry) < 0) return;
    DeleteOtherFields(Entry->FieldPrefix, "X-ABLABEL");
    DeleteOtherFields(Entry->FieldPrefix, "X-ABADR");
    List.Delete(Entry);
  }

  // Whether the contact is a vCard 2.1, whose changed lines are written in that version's form.
  bool IsVCard21() const;
  // Text for a TEXT value, escaped as the contact's version wants it.
  std::string Escaped(std::string_view Text) const;
  void WriteProperties();
  void WriteBirthDay();
  void WriteEmbeddedObject(const std::string& Name, TEmbedded& Slot);
  // Writes each entry into its line: Write(entry, what the entry said when it was tied to the line
  // (null for a new line), line) is called for new and changed entries.
  template <typename T, typename WriteEntry>
  void WriteEntries(const std::string& Name, TVCardEntryList<T>& List, WriteEntry Write);
  void SetFieldText(const std::string& FieldName, const std::string& Text, bool Delimited);
  void DeleteFieldsNamed(const std::string& FieldName);
  bool HasField(const std::string& FieldName) const;
  // The first known line, else the first other line, of that group; null when none.
  TVCardField* FieldWithPrefix(const std::string& Prefix) const;
  // Before the last known line, the card's END:VCARD.
  void InsertBeforeLast(TFieldPtr Field);
  std::string ResourceURL() const;

  TCDAddressbook* FAddressbook;
  std::string FHRef;
  TDateTime FLastModified = 0;
  std::string FETag;
  bool FGetOnNextMultiget = false;
  bool FETagOnly = false;
  // The known lines in text order, BEGIN included; the card's END:VCARD is the last one.
  std::vector<TFieldPtr> FVCardFields;
  // The known lines are those of the skeleton text, not made yet.
  bool FSkeletonLines = false;
  TProperties FProps;
  TProperties FInLines;  // what the known lines say, as last read or written
  TDateTime FLastRevised = 0;
  TEmbedded FPhoto, FKey, FSound, FLogo;
  TVCardEntryList<TVCardAddress> FAddresses;
  TVCardEntryList<TVCardAddressLabel> FAddressLabels;
  TVCardEntryList<TVCardPhoneNumber> FPhoneNumbers;
  TVCardEntryList<TVCardEMailAddress> FEMailAddresses;
  std::vector<TFieldPtr> FOtherFields;
  TVCardEntryList<TVCardURL> FURLs;
  TVCardEntryList<TVCardIM> FIMs;
  bool FToDelete = false;
  bool FToStore = false;
  TCardDAVStoreThread* FStoreThread = nullptr;
  std::string FStoreError;
  TDAVFailure FStoreFailure;
  bool FLoaded = false;
  bool FStored = false;
};

}  // namespace qb
