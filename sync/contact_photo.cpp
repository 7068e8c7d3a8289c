/*
 * Reads and writes an Outlook contact's photo, kept as an attachment flagged with
 * PR_ATTACHMENT_CONTACTPHOTO. Both directions first scan the attachment table for the first
 * flagged row. Reading streams that attachment's data out. Writing deletes the attachment,
 * rewrites its data, or creates a new by-value attachment and flags it. The message itself is not
 * saved here.
 */
#include "sync/contact_photo.h"

#include <algorithm>

#include "outlook_store/mapi_props.h"

namespace qb {

using namespace mapi;

namespace {

// The attachment number of the first contact photo; nullopt when none is.
std::optional<ULONG> PhotoAttachment(const std::shared_ptr<IMessage>& Item) {
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(Item->GetAttachmentTable(0, table), Item);
  for (const SRow& row : QueryAllRows(table, {PR_ATTACHMENT_CONTACTPHOTO, PR_ATTACH_NUM})) {
    // Rows without an attachment number, or with one not held as a 32-bit integer, are skipped
    // even when they are flagged.
    const auto* number = row.size() > 1 ? std::get_if<int32_t>(&row[1].Value) : nullptr;
    if (PropValueIsTrue(row[0]) && number != nullptr) return static_cast<ULONG>(*number);
  }
  return std::nullopt;
}

// PR_ATTACH_DATA_BIN := Bytes, the old data discarded.
void WritePhotoData(const std::shared_ptr<IAttachment>& Attachment, const std::string& Bytes) {
  std::shared_ptr<mapi::IUnknown> unknown;
  CheckMAPIResult(Attachment->OpenProperty(PR_ATTACH_DATA_BIN, IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY, unknown),
                  Attachment);
  auto stream = std::dynamic_pointer_cast<IStream>(unknown);
  if (!stream) throw Exception("The contact photo's data cannot be opened as a stream");
  for (size_t written = 0; written < Bytes.size();) {
    ULONG count = 0;
    // The data goes out in chunks of at most 1,048,576 bytes, and each step advances by the count
    // actually written. Example: 2,500,000 bytes take three writes when each write accepts its
    // whole chunk.
    const auto chunk = static_cast<ULONG>(std::min<size_t>(Bytes.size() - written, 1u << 20));
    CheckMAPIResult(stream->Write(Bytes.data() + written, chunk, count), stream);
    // A write that accepts zero bytes would loop forever, so it raises an error instead.
    if (count == 0) throw Exception("The contact photo's data could not be written");
    written += count;
  }
  CheckMAPIResult(stream->Commit(0), stream);
}

}  // namespace

std::optional<std::string> ReadOutlookPhoto(const std::shared_ptr<IMessage>& Item) {
  const std::optional<ULONG> number = PhotoAttachment(Item);
  if (!number) return std::nullopt;
  std::shared_ptr<IAttachment> attachment;
  CheckMAPIResult(Item->OpenAttach(*number, &IID_IAttachment, 0, attachment), Item);
  std::string bytes;
  ReadPropStream(attachment, PR_ATTACH_DATA_BIN, bytes);
  return bytes;
}

void WriteOutlookPhoto(const std::shared_ptr<IMessage>& Item, const std::string* Bytes) {
  const std::optional<ULONG> number = PhotoAttachment(Item);
  if (Bytes == nullptr) {
    if (number) CheckMAPIResult(Item->DeleteAttach(*number, 0, nullptr, 0), Item);
    return;
  }
  std::shared_ptr<IAttachment> attachment;
  if (number) {
    CheckMAPIResult(Item->OpenAttach(*number, &IID_IAttachment, MAPI_BEST_ACCESS, attachment), Item);
    WritePhotoData(attachment, *Bytes);
    // The rewritten attachment is saved into the message, but the change lasts only once the
    // message is saved.
    CheckMAPIResult(attachment->SaveChanges(KEEP_OPEN_READWRITE), attachment);
    return;
  }
  ULONG created = 0;
  CheckMAPIResult(Item->CreateAttach(&IID_IAttachment, 0, created, attachment), Item);
  WritePhotoData(attachment, *Bytes);
  TMAPIProps props(attachment);
  // The photo flag is set only after the data is written, so a failed write leaves no flagged,
  // empty attachment behind.
  props.SetProp(PR_ATTACHMENT_CONTACTPHOTO, true);
  props.SetProp(PR_ATTACH_METHOD, static_cast<int>(ATTACH_BY_VALUE));
  props.Save();
}

}  // namespace qb
