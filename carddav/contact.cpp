#include "carddav/contact.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <unordered_set>

#include "carddav/addressbook.h"
#include "carddav/vcard_text.h"
#include "dav/url_helpers.h"
#include "foundation/date_time.h"
#include "foundation/time_conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace qb {

// The generator is seeded once, and no number is handed out twice within one second, so that
// contacts created in one run never share a UID or an href. A listing makes a contact per
// listed resource, so the stamp is formatted once a second, not once a contact.
std::string TCDContact::NewResourceName() {
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  static std::string second;
  static std::unordered_set<int> taken;
  static int64_t stampSecond = -1;  // the second the stamp was formatted for; -1 for none
  static std::string stamp;
  constexpr int kNumbers = 1000000;

  std::lock_guard lock(mutex);
  const TDateTime utc = NowUTC();
  const int64_t milliSeconds = MilliSecondsOf(utc);
  // Local time is UTC moved by whole minutes: within one second of UTC the stamp stays the same,
  // except at a whole minute, which may be midnight exactly, whose stamp has no time.
  const bool wholeMinute = milliSeconds % 60000 == 0;
  if (wholeMinute || milliSeconds / 1000 != stampSecond) {
    stamp = FormatVCardDateTime(UTCToLocalDateTime(utc), true);
    stampSecond = wholeMinute ? -1 : milliSeconds / 1000;
  }
  if (stamp != second || static_cast<int>(taken.size()) >= kNumbers) {
    second = stamp;
    taken.clear();
  }
  std::uniform_int_distribution<int> numbers(0, kNumbers - 1);
  int number;
  do number = numbers(generator);
  while (!taken.insert(number).second);
  return stamp + IntToStr(number);
}

// The skeleton's properties are set here; its lines are made when first needed (most contacts
// read a text before any line is asked for).
TCDContact::TCDContact(TCDAddressbook* Addressbook) : FAddressbook(Addressbook) {
  FProps.UID = NewResourceName();
  FProps.VCardVersion = "3.0";
  FInLines = FProps;
  FHRef = (FAddressbook ? FAddressbook->BaseURL() : std::string()) + FProps.UID + ".vcf";
  FSkeletonLines = true;
}

TCDContact::~TCDContact() = default;

std::string TCDContact::ID() const { return ExtractLastURLSegment(FHRef); }

void TCDContact::SetHRef(std::string Value) {
  std::string old = std::exchange(FHRef, std::move(Value));
  if (FAddressbook) FAddressbook->ContactHRefChanged(*this, old);
}

TDateTime TCDContact::LastModified() const { return FLastModified != 0 ? FLastModified : FLastRevised; }

TDateTime TCDContact::LastModifiedInLocalTZ() const { return UTCToLocalDateTime(LastModified()); }

// --- lines

bool TCDContact::HasField(const std::string& FieldName) const {
  return std::any_of(FVCardFields.begin(), FVCardFields.end(),
                     [&](const TFieldPtr& f) { return f->FieldName() == FieldName; });
}

void TCDContact::InsertBeforeLast(TFieldPtr Field) {
  if (FVCardFields.empty()) throw EListError("The contact has no vCard lines (no BEGIN or END).");
  FVCardFields.insert(FVCardFields.end() - 1, std::move(Field));
}

TVCardField* TCDContact::FieldWithName(const std::string& FieldName) {
  MakeSkeletonLines();
  for (const TFieldPtr& f : FVCardFields)
    if (f->FieldName() == FieldName) return f.get();
  auto field = std::make_shared<TVCardField>(FieldName + ':');
  InsertBeforeLast(field);
  return field.get();
}

void TCDContact::DeleteFieldsNamed(const std::string& FieldName) {
  std::erase_if(FVCardFields, [&](const TFieldPtr& f) { return f->FieldName() == FieldName; });
}

TVCardField* TCDContact::OtherFieldWithName(std::string_view Name) const {
  for (const TFieldPtr& f : FOtherFields)
    if (SameText(f->FieldName(), Name)) return f.get();
  return nullptr;
}

std::string TCDContact::OtherValues(std::string_view Name) const {
  const TVCardField* field = OtherFieldWithName(Name);
  return field ? Trim(field->Values().DelimitedText()) : std::string();
}

void TCDContact::SetOtherValue(std::string_view Name, std::string_view Value) {
  TVCardField* field = OtherFieldWithName(Name);
  if (Value.empty()) {
    if (field) DeleteOtherField(field);
    return;
  }
  if (!field) field = NewOtherField(std::string(Name) + ':');
  field->Values().SetDelimitedText(Value);
}

TVCardField* TCDContact::NewOtherField(std::string_view vText) {
  FOtherFields.push_back(std::make_shared<TVCardField>(vText));
  return FOtherFields.back().get();
}

TVCardField* TCDContact::OtherFields(int Index) const {
  if (Index < 0 || Index >= OtherFieldsCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FOtherFields[static_cast<size_t>(Index)].get();
}

void TCDContact::DeleteOtherField(int Index) {
  OtherFields(Index);
  FOtherFields.erase(FOtherFields.begin() + Index);
}

void TCDContact::DeleteOtherField(const TVCardField* OtherField) {
  std::erase_if(FOtherFields, [&](const TFieldPtr& f) { return f.get() == OtherField; });
}

void TCDContact::DeleteOtherFields(std::string_view AFieldPrefix, std::string_view AFieldName) {
  if (AFieldPrefix.empty()) return;
  std::erase_if(FOtherFields, [&](const TFieldPtr& f) {
    return f->FieldPrefix() == AFieldPrefix && f->FieldName() == AFieldName;
  });
}

TVCardField* TCDContact::FieldWithPrefix(const std::string& Prefix) const {
  for (const auto* lines : {&FVCardFields, &FOtherFields})
    for (const TFieldPtr& f : *lines)
      if (f->FieldPrefix() == Prefix) return f.get();
  return nullptr;
}

std::string TCDContact::NewFieldPrefix() const {
  for (int n = 1;; ++n)
    if (std::string prefix = "item" + IntToStr(n); !FieldWithPrefix(prefix)) return prefix;
}

}  // namespace qb
