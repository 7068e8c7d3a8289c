#include "apps/qbstore/json.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace qb::json {

namespace {

constexpr int kMaxDepth = 64;

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  Value Document() {
    Value v = Read(0);
    Blanks();
    if (pos_ != s_.size()) Fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw Exception("Bad JSON at offset " + std::to_string(pos_) + ": " + what);
  }
  void Blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) ++pos_;
  }
  bool Take(char c) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  bool Word(const char* w) {
    size_t n = std::char_traits<char>::length(w);
    if (s_.compare(pos_, n, w) != 0) return false;
    pos_ += n;
    return true;
  }

  Value Read(int depth) {
    if (depth > kMaxDepth) Fail("nested too deeply");
    Blanks();
    if (pos_ >= s_.size()) Fail("unexpected end");
    char c = s_[pos_];
    if (c == '{') {
      ++pos_;
      Object o;
      if (Take('}')) return o;
      do {
        Blanks();
        std::string key = String();
        Expect(':');
        o.emplace_back(std::move(key), Read(depth + 1));
      } while (Take(','));
      Expect('}');
      return o;
    }
    if (c == '[') {
      ++pos_;
      Array a;
      if (Take(']')) return a;
      do a.push_back(Read(depth + 1));
      while (Take(','));
      Expect(']');
      return a;
    }
    if (c == '"') return String();
    if (Word("true")) return true;
    if (Word("false")) return false;
    if (Word("null")) return nullptr;
    return Number();
  }

  std::string String() {
    if (pos_ >= s_.size() || s_[pos_] != '"') Fail("expected a string");
    ++pos_;
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) Fail("unterminated string");
      char c = s_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) Fail("unterminated escape");
      char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && Word("\\u")) {
            char32_t low = Hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              AppendUtf8(out, 0xFFFD);
              cp = low;
            }
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail("unknown escape");
      }
    }
  }

  char32_t Hex4() {
    if (pos_ + 4 > s_.size()) Fail("short \\u escape");
    char32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) Fail("bad \\u escape");
      v = v * 16 + static_cast<char32_t>(d);
    }
    return v;
  }

  Value Number() {
    size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    bool isFloat = false;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c >= '0' && c <= '9') {
        ++pos_;
      } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
        isFloat = true;
        ++pos_;
      } else {
        break;
      }
    }
    std::string text = s_.substr(start, pos_ - start);
    if (text.empty() || text == "-") Fail("expected a value");
    int64_t i = 0;
    if (!isFloat && TryStrToInt64(text, i)) return i;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(d)) Fail("bad number");
    return d;
  }

  const std::string& s_;
  size_t pos_ = 0;
};

// JSON text is UTF-8. Bytes of a text that start no UTF-8 sequence (an 8-bit value of a store) are
// read as Windows-1252, as the system reads such bytes everywhere.
void Quote(std::string& out, const std::string& s) {
  out.push_back('"');
  for (unsigned char c : BytesToUtf8(s)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// indent < 0: all on one line.
void WriteValue(std::string& out, const Value& value, int indent) {
  bool compact = indent < 0;
  std::string pad = compact ? "" : std::string(indent * 2, ' ');
  std::string inner = compact ? "" : std::string((indent + 1) * 2, ' ');
  const char* open = compact ? "" : "\n";
  const char* next = compact ? ", " : ",\n";
  int deeper = compact ? -1 : indent + 1;
  if (value.As<std::nullptr_t>()) {
    out += "null";
  } else if (auto b = value.As<bool>()) {
    out += *b ? "true" : "false";
  } else if (auto i = value.As<int64_t>()) {
    out += std::to_string(*i);
  } else if (auto d = value.As<double>()) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    out += buf;
    if (std::string(buf).find_first_of(".eE") == std::string::npos) out += ".0";
  } else if (auto s = value.As<std::string>()) {
    Quote(out, *s);
  } else if (auto a = value.As<Array>()) {
    if (a->empty()) {
      out += "[]";
      return;
    }
    out += "[";
    out += open;
    for (size_t k = 0; k < a->size(); ++k) {
      out += inner;
      WriteValue(out, (*a)[k], deeper);
      out += k + 1 < a->size() ? next : open;
    }
    out += pad + "]";
  } else if (auto o = value.As<Object>()) {
    if (o->empty()) {
      out += "{}";
      return;
    }
    out += "{";
    out += open;
    for (size_t k = 0; k < o->size(); ++k) {
      out += inner;
      Quote(out, (*o)[k].first);
      out += ": ";
      WriteValue(out, (*o)[k].second, deeper);
      out += k + 1 < o->size() ? next : open;
    }
    out += pad + "}";
  }
}

}  // namespace

const Value* Value::Find(const std::string& key) const {
  auto o = As<Object>();
  if (!o) return nullptr;
  for (const auto& [k, v] : *o) {
    if (k == key) return &v;
  }
  return nullptr;
}

Value Parse(const std::string& text) { return Reader(text).Document(); }

std::string WriteCompact(const Value& value) {
  std::string out;
  WriteValue(out, value, -1);
  return out;
}

std::string Write(const Value& value) {
  std::string out;
  WriteValue(out, value, 0);
  out += "\n";
  return out;
}

}  // namespace qb::json
