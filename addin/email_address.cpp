/*
 * Checks whether text looks like an e-mail address and cuts the domain from one;
 * TSyncURLDetector::Detect uses EmailDomain.
 */
#include "addin/email_address.h"

#include "platform/rtl/text.h"

namespace qb {

namespace {

// Counts code points, not bytes, so a multi-byte character counts once toward the length limit.
size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) NextCodePoint(text, pos);
  return count;
}

}  // namespace

bool IsEmailAddress(const std::string& Text) {
  const size_t length = CharacterCount(Text);
  // Requires 5 to 200 characters and rejects any colon, such as one in a mailto: prefix.
  if (length < 5 || length > 200 || Text.find(':') != std::string::npos) return false;
  std::string::size_type at = std::string::npos, dot = std::string::npos;
  for (std::string::size_type i = 0; i < Text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    // A control character ends the scan; nothing after it is checked.
    if (c < 0x20) break;
    if (c == ' ') {
      // A space is allowed before an @; a space after one ends the scan.
      if (at != std::string::npos) break;
    } else if (c == '@') {
      at = i;
    } else if (c == '.' && at != std::string::npos) {
      dot = i;
    }
  }
  return at != std::string::npos && dot != std::string::npos && dot > at && dot + 1 < Text.size();
}

std::string EmailDomain(const std::string& Address) {
  const auto at = Address.find('@');
  if (at == std::string::npos || Address.find('.', at + 1) == std::string::npos) return {};
  return Address.substr(at + 1);
}

}  // namespace qb
