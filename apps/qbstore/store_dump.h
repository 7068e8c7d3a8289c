#pragma once
// A whole store as JSON, and back; and what show and photo do to one item.
//
//   {"format": "quillbridge-store", "version": 2, "displayName": "Personal folders",
//    "folders": [{"path": ["Kalender"], "defaults": ["Calendar"],
//                 "properties": {"PR_DISPLAY_NAME_W": "Kalender", ...},
//                 "items": [{"properties": {...}, "attachments": [{...}]}]}]}
// A folder's path lists its names from the top down ("path": "\\Calendar\\" in version 1, still
// read); "defaults" names the default folders it is (as the folders command shows them).
// Properties are keyed by their names (apps/qbstore/prop_text.h). Entry IDs are not kept: what the
// store computes (entry IDs, counts, the default-folder references) is left out of a dump.

#include <string>
#include <vector>

#include "apps/qbstore/json.h"
#include "apps/qbstore/opened_store.h"

namespace qb::qbstore {

json::Value DumpStore(OpenedStore& opened);
// Builds the file beside path and renames it into place; an existing file only with replace.
void LoadStore(const json::Value& dump, const std::string& path, bool replace);

// "NAME (TYPE) = VALUE" for every property of an object.
std::vector<std::string> DescribeObject(TMsgStore& store, const std::shared_ptr<mapi::IMAPIProp>& object);

// Sets (data not empty) or removes a contact's photo attachment and its picture marks.
void SetContactPhoto(TMsgStore& store, const std::shared_ptr<mapi::IMessage>& contact, const std::string& data);

}  // namespace qb::qbstore
