#include "addin/profile_store.h"

#include "outlook_store/mapi_library.h"
#include "outlook_store/mapi_session.h"
#include "sync/sync_run.h"

namespace qb {

namespace {

// MAPI logon flags: extended, a new session, no mail.
constexpr mapi::ULONG kLogonFlags = 0x8022;

}  // namespace

std::unique_ptr<TMsgStore> OpenProfileStore(const std::string& StoreText, const std::string& ProfileName,
                                            std::shared_ptr<mapi::IMAPISession>& Session) {
  if (IsStoreFilePath(StoreText)) return OpenSyncStore(MAPISession, StoreText, true);
  LogoffSession(Session);
  CheckMAPIResult(MAPILogonEx(0, ProfileName, "", kLogonFlags, Session), nullptr);
  return std::make_unique<TMsgStore>(Session, StoreText);
}

void LogoffSession(std::shared_ptr<mapi::IMAPISession>& Session) {
  if (!Session) return;
  Session->Logoff(0, 0, 0);
  Session.reset();
}

}  // namespace qb
