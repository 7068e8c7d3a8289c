#include "addin/email_address.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(EmailAddress, IsEmailAddress) {
  struct Case {
    std::string text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"anna@example.org", true},
      {"a@b.c", true},  // five characters
      {"a@b.", false},  // too short, and the "." is the last character
      {"anna@example.", false},
      {"anna@example", false},  // no "." after the at sign
      {"anna.berg@example", false},
      {"anna@old@example.org", true},         // the last at sign counts
      {"anna@example.org@host", false},       // its "." lies before the last at sign
      {"mailto:anna@example.org", false},     // ":"
      {"  anna@example.org", true},           // blanks before the at sign are passed over
      {"anna@example .org", false},           // a blank after it ends the scan
      {"anna@example.org more", true},        // ... after the "."
      {"anna@ex\x01.org", false},             // so does a control character
      {std::string(190, 'a') + "@b.org", true},
      {std::string(195, 'a') + "@b.org", false},  // 201 characters
      {std::string(190, 'a') + "\xC3\xA4\xC3\xA4" + "@b.org", true},  // counted in characters, not bytes
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsEmailAddress(c.text), c.expected);
  }
}

TEST(EmailAddress, EmailDomainIsTheTextAfterTheFirstAtSign) {
  EXPECT_EQ(EmailDomain("anna@example.org"), "example.org");
  EXPECT_EQ(EmailDomain("anna@mail@example.org"), "mail@example.org");
  EXPECT_EQ(EmailDomain("anna@localhost"), "");
  EXPECT_EQ(EmailDomain("anna.example.org"), "");
  EXPECT_EQ(EmailDomain(""), "");
}

}  // namespace
}  // namespace qb
