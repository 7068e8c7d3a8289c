#pragma once
// A message and its attachments. A message is transacted: its properties and attachments change
// in memory, and SaveChanges writes all of them in one database transaction, so a save is either
// wholly in the file or not at all. An attachment's SaveChanges hands its properties to the
// message, which keeps them with its own until it is saved.

#include <map>
#include <memory>

#include "platform/mapi/bag_object.h"

namespace qb::mapi {

class MessageObject : public BagObject<IMessage>, public std::enable_shared_from_this<MessageObject> {
 public:
  // A new message in a folder (not in the file before its first SaveChanges).
  MessageObject(std::shared_ptr<StoreFile> file, int64_t folder, int64_t flags);
  // An existing message; the caller holds the store's lock.
  static std::shared_ptr<MessageObject> Open(std::shared_ptr<StoreFile> file, const StoreFile::Object& object);

  HRESULT SaveChanges(ULONG ulFlags) override;
  HRESULT GetAttachmentTable(ULONG ulFlags, std::shared_ptr<IMAPITable>& table) override;
  HRESULT OpenAttach(ULONG num, const GUID* iid, ULONG flags, std::shared_ptr<IAttachment>& attach) override;
  HRESULT CreateAttach(const GUID* iid, ULONG flags, ULONG& num, std::shared_ptr<IAttachment>& attach) override;
  HRESULT DeleteAttach(ULONG num, size_t ulUIParam, void* lpProgress, ULONG ulFlags) override;

  // An attachment's saved properties, kept until the message is saved.
  void PutAttachment(ULONG num, const PropBag& bag);

 protected:
  std::span<const ULONG> ComputedIds() const override;
  std::optional<SPropValue> Computed(ULONG propId) override;

 private:
  struct Attachment {
    PropBag bag;
    int64_t objectId = 0;  // 0 until written
    bool modified = false;
  };
  void LoadAttachments();

  int64_t id_ = 0;
  int64_t folder_;
  int64_t flags_;
  std::map<ULONG, Attachment> attachments_;
  bool attachmentsLoaded_ = false;
  std::vector<int64_t> deletedAttachments_;
  ULONG nextAttachNum_ = 0;
};

}  // namespace qb::mapi
