/*
 * Builds the profile's file name from the data directory and turns a run's failures into user text
 * from numbered language strings.
 */
#include "sync/run_files.h"

#include "foundation/data_dir.h"
#include "foundation/lang.h"
#include "outlook_store/mapi_props.h"
#include "platform/mapi/mapi_error.h"

namespace qb {

std::string ProfileFileName(const TSyncParams& Params) { return DataDir() + Params.Name + ".ini"; }

void CheckProfileNamesStore(const TSyncParams& Params) {
  if (Params.FileName.empty() && Params.ProfileName.empty())
    throw Exception(FormatLangStr(230, {ProfileFileName(Params)}));
}

std::string RunFailureText(const std::exception& Failure, const TSyncParams& Params) {
  // Only an EMAPIError carries a MAPI result to classify; any other exception's what() text passes
  // through unchanged.
  const auto* error = dynamic_cast<const EMAPIError*>(&Failure);
  if (!error) return Failure.what();
  // The store is named by its file when one is set, otherwise by the Outlook profile name.
  const std::string store = Params.FileName.empty() ? Params.ProfileName : Params.FileName;
  switch (error->Result()) {
    case mapi::MAPI_E_CORRUPT_STORE: return FormatLangStr(231, {store}) + "\r\n" + error->what();
    case mapi::MAPI_E_DISK_ERROR:
    case mapi::MAPI_E_NOT_ENOUGH_DISK: return FormatLangStr(232, {store}) + "\r\n" + error->what();
    default: return error->what();
  }
}

}  // namespace qb
