#pragma once
// Helpers shared by the contact tests.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <vector>

#include "carddav/contact.h"
#include "carddav/vcard_folding.h"

namespace qb::test {

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QB_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A contact of no address book, read from Text.
inline std::unique_ptr<TCDContact> ContactFrom(std::string_view Text) {
  auto contact = std::make_unique<TCDContact>(nullptr);
  contact->SetvCard(Text);
  return contact;
}

// The lines of a card, each ended by CR LF.
inline std::string Card(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The content lines of a text, unfolded.
inline std::vector<std::string> LinesOf(std::string_view Text) {
  std::vector<std::string> lines;
  for (const TVCardLine& line : SplitVCardLines(Text)) lines.push_back(line.Text);
  return lines;
}

}  // namespace qb::test
