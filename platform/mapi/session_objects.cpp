#include "platform/mapi/session_objects.h"

#include <filesystem>

#include "platform/mapi/mapi_tags.h"
#include "platform/mapi/msg_store_object.h"
#include "platform/mapi/profile_registry.h"
#include "platform/mapi/row_table.h"
#include "platform/mapi/store_entry_id.h"
#include "platform/mapi/store_file.h"
#include "platform/rtl/text.h"

namespace qb::mapi {

namespace {

// The rows of a listing: each row's values by property ID, answered for the columns asked.
std::shared_ptr<RowTable> BagTable(SPropTagArray defaults, std::function<std::vector<PropBag>()> list) {
  return std::make_shared<RowTable>(std::move(defaults), [list](const SPropTagArray& columns, SRowSet& rows) {
    for (const PropBag& bag : list()) {
      SRow row;
      for (ULONG tag : columns) {
        auto it = bag.find(PROP_ID(tag));
        row.push_back(ValueForTag(it == bag.end() ? nullptr : &it->second, tag, false));
      }
      rows.push_back(std::move(row));
    }
  });
}

void Put(PropBag& bag, SPropValue value) { bag[PROP_ID(value.ulPropTag)] = std::move(value); }

const std::string* TextProp(const std::vector<SPropValue>& props, ULONG id) {
  for (const auto& p : props) {
    if (PROP_ID(p.ulPropTag) == id && IsStringType(PROP_TYPE(p.ulPropTag))) {
      if (auto s = std::get_if<std::string>(&p.Value)) return s;
    }
  }
  return nullptr;
}

}  // namespace

void SessionObject::RequireOpen() {
  if (loggedOff_) Fail(MAPI_E_END_OF_SESSION, "The session has been logged off");
}

HRESULT SessionObject::GetLastError(HRESULT hResult, ULONG, std::optional<MAPIERROR>& error) {
  return errors_.GetLastError(hResult, error);
}

HRESULT SessionObject::GetMsgStoresTable(ULONG, std::shared_ptr<IMAPITable>& table) {
  return errors_.Guard([&] {
    RequireOpen();
    std::string profile = profile_;
    table = BagTable({PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE}, [profile] {
      std::vector<PropBag> bags;
      for (const auto& s : ProfileRegistry().Services(profile)) {
        PropBag bag;
        Binary placeholder{0xFF};
        placeholder.insert(placeholder.end(), s.uid.begin(), s.uid.end());
        Put(bag, {PR_ENTRYID, s.path.empty() ? placeholder : StoreEntryIdFor(s.path)});
        Put(bag, {PR_DISPLAY_NAME_W, s.displayName});
        Put(bag, {PR_DEFAULT_STORE, s.isDefault});
        Put(bag, {PR_SERVICE_UID, s.uid});
        if (!s.path.empty()) Put(bag, {PR_PST_PATH_W, s.path});
        Put(bag, {PR_OBJECT_TYPE, static_cast<int32_t>(MAPI_STORE)});
        bags.push_back(std::move(bag));
      }
      return bags;
    });
    return S_OK;
  });
}

HRESULT SessionObject::OpenMsgStore(size_t, const SBinary& entryId, const GUID* iid, ULONG,
                                    std::shared_ptr<IMsgStore>& store) {
  return errors_.Guard([&] {
    RequireOpen();
    if (iid && !(*iid == IID_IMsgStore)) Fail(MAPI_E_INTERFACE_NOT_SUPPORTED, "Stores are IMsgStore");
    auto path = PathOfStoreEntryId(entryId);
    if (!path) Fail(MAPI_E_INVALID_ENTRYID, "Not the entry ID of a personal-folders store");
    bool listed = false;
    for (const auto& s : ProfileRegistry().Services(profile_)) listed = listed || s.path == *path;
    if (!listed) Fail(MAPI_E_NOT_FOUND, "The store is not in the profile: " + *path);
    store = std::make_shared<MsgStoreObject>(StoreFile::Open(*path));
    return S_OK;
  });
}

HRESULT SessionObject::AdminServices(ULONG, std::shared_ptr<IMsgServiceAdmin>& admin) {
  return errors_.Guard([&] {
    RequireOpen();
    admin = std::make_shared<ServiceAdminObject>(profile_);
    return S_OK;
  });
}

HRESULT SessionObject::SetDefaultStore(ULONG, const SBinary& entryId) {
  return errors_.Guard([&] {
    RequireOpen();
    auto path = PathOfStoreEntryId(entryId);
    if (!path) Fail(MAPI_E_INVALID_ENTRYID, "Not the entry ID of a personal-folders store");
    ProfileRegistry registry;
    bool listed = false;
    for (const auto& s : registry.Services(profile_)) listed = listed || s.path == *path;
    if (!listed) Fail(MAPI_E_NOT_FOUND, "The store is not in the profile: " + *path);
    registry.SetDefaultStore(profile_, *path);
    return S_OK;
  });
}

HRESULT SessionObject::Logoff(size_t, ULONG, ULONG) {
  return errors_.Guard([&] {
    if (loggedOff_.exchange(true)) Fail(MAPI_E_END_OF_SESSION, "The session has been logged off already");
    return S_OK;
  });
}

HRESULT ServiceAdminObject::GetLastError(HRESULT hResult, ULONG, std::optional<MAPIERROR>& error) {
  return errors_.GetLastError(hResult, error);
}

HRESULT ServiceAdminObject::CreateMsgService(const std::string& service, const std::string& displayName, size_t,
                                             ULONG) {
  return errors_.Guard([&] {
    // The personal-folders provider answers to both of its service names.
    if (service != "MSUPST MS" && service != "MSPST MS") Fail(MAPI_E_NOT_FOUND, "No such message service: " + service);
    Binary uid = ProfileRegistry().AddService(profile_, service);
    if (!displayName.empty()) ProfileRegistry().ConfigureService(profile_, uid, "", displayName);
    return S_OK;
  });
}

HRESULT ServiceAdminObject::DeleteMsgService(const SBinary& uid) {
  return errors_.Guard([&] {
    ProfileRegistry().DeleteService(profile_, uid);
    return S_OK;
  });
}

HRESULT ServiceAdminObject::GetMsgServiceTable(ULONG, std::shared_ptr<IMAPITable>& table) {
  std::string profile = profile_;
  table = BagTable({PR_SERVICE_UID, PR_SERVICE_NAME_W, PR_DISPLAY_NAME_W}, [profile] {
    std::vector<PropBag> bags;
    for (const auto& s : ProfileRegistry().Services(profile)) {
      PropBag bag;
      Put(bag, {PR_SERVICE_UID, s.uid});
      Put(bag, {PR_SERVICE_NAME_W, s.service});
      Put(bag, {PR_DISPLAY_NAME_W, s.displayName});
      bags.push_back(std::move(bag));
    }
    return bags;
  });
  return S_OK;
}

HRESULT ServiceAdminObject::ConfigureMsgService(const SBinary& uid, size_t, ULONG,
                                                const std::vector<SPropValue>& props) {
  return errors_.Guard([&] {
    // A password would sit in the file and the registry in the clear: refused.
    for (ULONG pw : {PR_PST_PW_SZ_OLD, PR_PST_PW_SZ_NEW}) {
      const std::string* value = TextProp(props, PROP_ID(pw));
      if (value && !value->empty()) Fail(MAPI_E_NO_SUPPORT, "Passwords on personal-folders files are not supported");
    }
    const std::string* path = TextProp(props, PROP_ID(PR_PST_PATH_W));
    if (!path || path->empty()) Fail(MAPI_E_UNCONFIGURED, "The personal-folders service needs a file path");
    // The path is Unicode text: a byte that is no UTF-8 could not be given back as it came, so
    // the file made here would never be found again by its path.
    if (!IsValidUtf8(*path)) {
      Fail(MAPI_E_INVALID_PARAMETER, "The personal-folders path is not UTF-8 text: " + BytesToUtf8(*path));
    }
    if (!std::filesystem::path(*path).is_absolute()) {
      Fail(MAPI_E_INVALID_PARAMETER, "The personal-folders path must be absolute: " + *path);
    }
    std::string canonical = std::filesystem::weakly_canonical(*path).string();
    const std::string* given = TextProp(props, PROP_ID(PR_DISPLAY_NAME_W));
    std::string displayName = given ? *given : "";
    if (!std::filesystem::exists(canonical)) {
      if (displayName.empty()) displayName = "Personal Folders";
      StoreFile::Create(canonical, displayName);
    } else if (displayName.empty()) {
      auto file = StoreFile::OpenReadOnly(canonical);
      std::lock_guard lock(file->mutex);
      PropBag bag = file->LoadBag(file->StoreObjectId());
      if (auto it = bag.find(PROP_ID(PR_DISPLAY_NAME_W)); it != bag.end()) {
        displayName = std::get<std::string>(it->second.Value);
      }
    } else {
      StoreFile::OpenReadOnly(canonical);  // it must be a personal-folders file
    }
    ProfileRegistry().ConfigureService(profile_, uid, canonical, displayName);
    return S_OK;
  });
}

HRESULT ProfAdminObject::GetLastError(HRESULT hResult, ULONG, std::optional<MAPIERROR>& error) {
  return errors_.GetLastError(hResult, error);
}

HRESULT ProfAdminObject::GetProfileTable(ULONG, std::shared_ptr<IMAPITable>& table) {
  table = BagTable({PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE}, [] {
    std::vector<PropBag> bags;
    for (const auto& p : ProfileRegistry().Profiles()) {
      PropBag bag;
      Put(bag, {PR_DISPLAY_NAME_W, p.name});
      Put(bag, {PR_DEFAULT_PROFILE, p.isDefault});
      bags.push_back(std::move(bag));
    }
    return bags;
  });
  return S_OK;
}

HRESULT ProfAdminObject::CreateProfile(const std::string& name, const std::string&, size_t, ULONG) {
  return errors_.Guard([&] {
    if (name.empty()) Fail(MAPI_E_INVALID_PARAMETER, "A profile needs a name");
    ProfileRegistry().CreateProfile(name);
    return S_OK;
  });
}

HRESULT ProfAdminObject::DeleteProfile(const std::string& name, ULONG) {
  return errors_.Guard([&] {
    ProfileRegistry().DeleteProfile(name);
    return S_OK;
  });
}

HRESULT ProfAdminObject::SetDefaultProfile(const std::string& name, ULONG) {
  return errors_.Guard([&] {
    ProfileRegistry().SetDefaultProfile(name);
    return S_OK;
  });
}

}  // namespace qb::mapi
