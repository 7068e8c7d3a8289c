#pragma once
// What the new-profile wizard reads from a login that looks like an e-mail address.

#include <string>

namespace qb {

// Whether the login looks like an e-mail address: 5 to 200 characters without ":", an at sign
// (the last one counts) followed somewhere by a "." that is not the last character. The scan
// ends at a control character, and at a blank once an at sign was seen; blanks before it are
// passed over.
bool IsEmailAddress(const std::string& Text);

// The text after the first at sign, when a "." follows that at sign somewhere; else empty.
std::string EmailDomain(const std::string& Address);

}  // namespace qb
