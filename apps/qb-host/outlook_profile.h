#pragma once
// Outlook always has a profile with a data file; qb-host, standing in for it, makes one on its
// first start, so that a new user's first step can be the add-in's wizard.

#include <string>

namespace qb::host {

// The Outlook profile made on the first start, and its data file's name in the data folder.
inline constexpr const char* kFirstOutlookProfile = "Outlook";
inline constexpr const char* kFirstOutlookStoreFile = "Outlook.qbs";

// When the user's profile registry holds no profile at all: makes the profile "Outlook", the
// default profile, whose default store is a new, empty personal-folders file "Outlook.qbs" in
// the user's data folder (made when missing, mode 0700). Nothing when any profile exists.
// Raises what fails.
void MakeFirstOutlookProfile();

}  // namespace qb::host
