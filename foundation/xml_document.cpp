/*
 * Keeps an XML document both as text lines and as a node tree under a hidden root, and converts
 * between the two on demand. Loading bytes detects their encoding, stores the decoded text as
 * pending and activates the document, which parses that text into a fresh arena. While the
 * document is active, reading XML() regenerates the lines from the tree, but only when the
 * modification counter differs from the value last written. Any change to the lines fires their
 * change hook, which deactivates the document, so the next activation parses them again. Saving
 * activates the document, takes the lines' text and encodes it by the declared encoding or by the
 * encoding the bytes were loaded in.
 */
#include "foundation/xml_document.h"

#include <fstream>
#include <iterator>

#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "foundation/xml_parser.h"
#include "foundation/xml_writer.h"

namespace qb {
namespace {

constexpr std::string_view kUtf8Preamble = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEPreamble = "\xFF\xFE";
constexpr std::string_view kUtf16BEPreamble = "\xFE\xFF";
// How far into an answer "utf-8" is looked for.
constexpr size_t kEncodingProbeLength = 100;

// Each code point becomes two-byte units in the chosen order, and no preamble is written. A code
// point above U+FFFF becomes a surrogate pair. For example, U+1F600 minus 0x10000 is 0xF600, so
// the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
std::string Utf8ToUtf16Bytes(std::string_view s, bool bigEndian) {
  std::string out;
  out.reserve(s.size() * 2);
  auto unit = [&](char32_t u) {
    char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  for (size_t pos = 0; pos < s.size();) {
    char32_t cp = NextCodePoint(s, pos);
    if (cp < 0x10000) {
      unit(cp);
    } else {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace

// The root is a nameless element that only holds the top-level nodes. It points back to the
// document, so nodes made under it report their changes through SetModified.
TXMLDocument::TXMLDocument(TObject* /*owner*/) : FNodeIndentStr("\t") {
  FRootNode = std::make_unique<TXMLNode>(nullptr, TNodeType::ntElement);
  FRootNode->FOwnerDocument = this;
}

TXMLDocument::~TXMLDocument() = default;

// The flag is set before parsing, so a parse that throws leaves the document active. An unchanged
// value returns at once, so activating twice does not parse twice.
void TXMLDocument::SetActive(bool value) {
  if (value == FActive) return;
  FActive = value;
  if (value) ParseXMLLines();
}

// Text loaded from bytes is parsed straight from the pending string, with its line ends read as CR
// LF, and is never split into lines. Otherwise the joined text of the lines is parsed.
void TXMLDocument::ParseXMLLines() {
  if (FPendingText)
    Parse(*FPendingText, true);
  else
    Parse(Lines().Text(), false);
}

TXMLNodeList& TXMLDocument::ChildNodes() { return FRootNode->ChildNodes(); }

// Any comments or processing instructions before the first element are passed over.
TXMLNode* TXMLDocument::DocumentElement() const {
  const TXMLNodeList* nodes = FRootNode->ChildList();
  for (int i = 0; nodes && i < nodes->Count(); ++i)
    if (nodes->Nodes(i)->NodeType() == TNodeType::ntElement) return nodes->Nodes(i);
  return nullptr;
}

// The counter starts at 0 and only grows, so it can never equal -1. Storing -1 therefore makes the
// next RefreshXML regenerate the lines.
void TXMLDocument::SetModified(bool value) {
  if (value) {
    ++FModified;
  } else {
    FModified = 0;
    FXMLStrRead = -1;
  }
}

TStringList& TXMLDocument::Lines() {
  if (!FXMLStrings) {
    FXMLStrings = std::make_unique<TStringList>();
    // A caller's change of the lines makes them the truth again until the next activation.
    FXMLStrings->OnChange = [this] { SetActive(false); };
  }
  // The pending text is reset before SetLinesQuietly runs. That call invokes Lines() again, and
  // the reset makes it return at once.
  if (FPendingText) {
    std::string text = std::move(*FPendingText);
    FPendingText.reset();
    SetLinesQuietly(text);  // split at CR, LF and CR LF alike
  }
  return *FXMLStrings;
}

// The change hook is taken out while the text is set and then put back. This way, splitting or
// regenerating the lines does not deactivate the document.
void TXMLDocument::SetLinesQuietly(std::string_view text) {
  TStringList& lines = Lines();
  auto hook = std::move(lines.OnChange);
  lines.OnChange = nullptr;
  lines.SetText(text);
  lines.OnChange = std::move(hook);
}

TStringList& TXMLDocument::XML() {
  if (FActive) RefreshXML();
  return Lines();
}

// For example, after two edits FModified is 2 while FXMLStrRead is still 0. The tree is then
// written once and FXMLStrRead becomes 2, and further reads skip the write until the next edit.
void TXMLDocument::RefreshXML() {
  if (FXMLStrRead == FModified) return;
  FPendingText.reset();  // the tree's text replaces it
  std::string text;
  SaveToXML(text);
  SetLinesQuietly(text);
  FXMLStrRead = FModified;
}

// The node has no document, so changes made to it mark nothing as modified.
std::unique_ptr<TXMLNode> TXMLDocument::CreateNode(std::string_view nameOrData, TNodeType nodeType) {
  auto node = std::make_unique<TXMLNode>(nullptr, nodeType);
  node->SetNodeName(nameOrData);
  return node;
}

void TXMLDocument::LoadFromXML(std::string_view xml) { Parse(xml, false); }

// Only a first top-level node that is the "xml" processing instruction sets Encoding and Version.
// Otherwise both stay empty after the parse.
void TXMLDocument::Parse(std::string_view xml, bool lineEndsAsCRLF) {
  FEncoding.clear();
  FVersion.clear();
  ChildNodes().Clear();
  FArena = TXMLNodeArena::Create();  // the last parse's goes once no node of it is left
  TXMLParser(xml, lineEndsAsCRLF, FArena.get()).Parse(FRootNode.get());
  const TXMLNodeList& nodes = ChildNodes();
  if (nodes.Count() > 0) {
    const TXMLNode* first = nodes.Nodes(0);
    if (first->NodeType() == TNodeType::ntProcessingInstr && first->NodeName() == "xml") {
      FEncoding = first->GetAttribute("encoding");
      FVersion = first->GetAttribute("version");
    }
  }
}

void TXMLDocument::SaveToXML(std::string& xml) const {
  xml.clear();
  TXMLWriter writer(xml);
  if (const TXMLNodeList* nodes = FRootNode->ChildList())
    for (int i = 0; i < nodes->Count(); ++i) writer.WriteNode(nodes->Nodes(i), 0, false, FRootNode.get());
}

// Bytes that begin with a UTF-16 preamble are converted from UTF-16 unless "utf-8", in any case,
// occurs in their first 100 bytes. When it does, even those bytes are taken as UTF-8.
bool TXMLDocument::DecodeStream(std::string_view bytes, std::string& decoded, size_t& start) {
  start = 0;
  const bool declaredUtf8 = LowerCase(bytes.substr(0, kEncodingProbeLength)).find("utf-8") != std::string::npos;
  if (!declaredUtf8 && (StartsWith(bytes, kUtf16LEPreamble) || StartsWith(bytes, kUtf16BEPreamble))) {
    const bool bigEndian = StartsWith(bytes, kUtf16BEPreamble);
    // Both UTF-16 preambles have the same length, so the size of one skips either.
    decoded = Utf16BytesToUtf8(bytes.substr(kUtf16LEPreamble.size()), bigEndian);
    FStreamEncoding = bigEndian ? TStreamEncoding::seUtf16BE : TStreamEncoding::seUtf16LE;
    return true;
  }
  // Declared, by its preamble or as XML's default without either, the text is UTF-8; only
  // bytes that are not valid UTF-8 are read as Windows-1252.
  const bool preamble = StartsWith(bytes, kUtf8Preamble);
  if (preamble) start = kUtf8Preamble.size();
  const std::string_view text = bytes.substr(start);
  const bool valid = IsValidUtf8(text);
  // Invalid bytes from a text that declares UTF-8 or carries a UTF-8 preamble are still converted.
  // They are also saved back as UTF-8. Only undeclared invalid text is recorded as Windows-1252.
  FStreamEncoding = valid || declaredUtf8 || preamble ? TStreamEncoding::seUtf8 : TStreamEncoding::seWindows1252;
  // Valid text is not copied here. The caller takes the bytes from start on.
  if (valid) return false;
  decoded = BytesToUtf8(text);
  return true;
}

void TXMLDocument::LoadFromStream(std::string_view bytes) {
  // Deactivating first matters because LoadText's activation would otherwise be ignored on an
  // already active document, and nothing would be parsed.
  SetActive(false);
  std::string text;
  size_t start = 0;
  if (!DecodeStream(bytes, text, start)) text.assign(bytes.substr(start));
  LoadText(std::move(text));
}

void TXMLDocument::LoadFromStream(std::string&& bytes) {
  SetActive(false);
  std::string text;
  size_t start = 0;
  // The preamble is erased in place and the buffer is then moved, so the text is never copied.
  if (!DecodeStream(bytes, text, start)) {
    bytes.erase(0, start);
    text = std::move(bytes);
  }
  LoadText(std::move(text));
}

void TXMLDocument::LoadText(std::string text) {
  // The loaded text replaces the lines (the document is inactive, as after any change of them).
  FPendingText = std::move(text);
  SetActive(true);
}

void TXMLDocument::LoadFromFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  // A failure to open and a read error after opening each raise an exception naming the file.
  // Reaching the end of the file is not an error.
  if (!file) throw Exception(Format("Cannot open file \"%s\"", {fileName}));
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw Exception(Format("Cannot read file \"%s\"", {fileName}));
  LoadFromStream(bytes);
}

void TXMLDocument::SaveToStream(std::string& bytes) {
  // An inactive document parses its lines here first, so edits made to the lines reach the saved
  // text. XML() then regenerates the lines from the tree if it changed.
  SetActive(true);
  std::string text = XML().Text();
  // The declared encoding, compared without case, wins over how the bytes were loaded. For
  // example, a document loaded from UTF-16 that declares "UTF-8" is saved as UTF-8 with a
  // preamble.
  if (LowerCase(FEncoding) == "utf-8") {
    bytes.assign(kUtf8Preamble);
    bytes += text;
  } else {
    switch (FStreamEncoding) {
      case TStreamEncoding::seUtf16LE: bytes = Utf8ToUtf16Bytes(text, false); break;
      case TStreamEncoding::seUtf16BE: bytes = Utf8ToUtf16Bytes(text, true); break;
      case TStreamEncoding::seWindows1252: bytes = Utf8ToCp1252(text); break;
      case TStreamEncoding::seUtf8: bytes = std::move(text); break;
      case TStreamEncoding::seNone:
        // Without a declared encoding a reader takes UTF-8, so that is what is written.
        bytes = FEncoding.empty() ? std::move(text) : Utf8ToCp1252(text);
        break;
    }
  }
  SetModified(false);
}

void TXMLDocument::SaveToFile(const std::string& fileName) {
  std::string bytes;
  SaveToStream(bytes);
  // The file is opened only after the whole text is built, so an exception from encoding leaves an
  // existing file untouched. A failed open and a failed write raise the same exception.
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw Exception(Format("Cannot create file \"%s\"", {fileName}));
}

}  // namespace qb
