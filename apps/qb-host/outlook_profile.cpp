#include "apps/qb-host/outlook_profile.h"

#include "outlook_store/mapi_props.h"
#include "outlook_store/msg_store.h"
#include "platform/mapi/mapi_entry.h"
#include "platform/mapi/mapi_tags.h"
#include "platform/win/folders.h"

namespace qb::host {
namespace {

using namespace mapi;

bool AnyProfile(const std::shared_ptr<IProfAdmin>& Admin) {
  std::shared_ptr<IMAPITable> table;
  CheckMAPIResult(Admin->GetProfileTable(0, table), Admin);
  ULONG count = 0;
  CheckMAPIResult(table->GetRowCount(0, count), table);
  return count > 0;
}

void MakeDefaultStore(const std::string& Profile, const std::string& Path) {
  std::shared_ptr<IMAPISession> session;
  CheckMAPIResult(MAPILogonEx(0, Profile, "", MAPI_EXTENDED | MAPI_NEW_SESSION | MAPI_NO_MAIL, session));
  {
    TMsgStore store(session, Path, true, "", false);
    std::vector<SPropValue> values;
    SPropTagArray tags{PR_ENTRYID};
    CheckMAPIResult(store.MsgStore()->GetProps(&tags, 0, values), store.MsgStore());
    CheckMAPIResult(session->SetDefaultStore(0, std::get<Binary>(values.at(0).Value)), session);
  }
  CheckMAPIResult(session->Logoff(0, 0, 0), session);
}

}  // namespace

void MakeFirstOutlookProfile() {
  MAPIInitialize(nullptr);
  struct TUninitialize {
    ~TUninitialize() { MAPIUninitialize(); }
  } uninitialize;
  std::shared_ptr<IProfAdmin> admin;
  CheckMAPIResult(MAPIAdminProfiles(0, admin));
  if (AnyProfile(admin)) return;

  const std::string dir = win::UserDataDir();
  if (!win::ForceDirectories(dir)) throw Exception("Cannot create the data folder " + dir);
  CheckMAPIResult(admin->CreateProfile(kFirstOutlookProfile, "", 0, 0), admin);
  try {
    MakeDefaultStore(kFirstOutlookProfile, dir + kFirstOutlookStoreFile);
    CheckMAPIResult(admin->SetDefaultProfile(kFirstOutlookProfile, 0), admin);
  } catch (...) {
    // Half a profile would keep the next start from trying again.
    admin->DeleteProfile(kFirstOutlookProfile, 0);
    throw;
  }
}

}  // namespace qb::host
