/*
 * Reads and writes JsonValue. parse hands the text to a Reader, a recursive-descent reader with a
 * cursor at_ over a string_view that keeps the first error it meets. Each nested value is read one
 * depth deeper, up to a limit. dump writes a value back recursively, two more spaces per level,
 * object members in their stored order, with strings escaped by quote.
 */
#include "apps/airmastctl/json_value.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace airmastctl {

// The names follow the variant's alternatives in order (monostate, bool, int64, string, Object,
// Array), so index() picks the right one.
const char* JsonValue::type_name() const {
  static constexpr const char* kNames[] = {"null", "boolean", "number", "string", "object", "array"};
  return kNames[v_.index()];
}

namespace {

void quote(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", c);
          out += u;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : t_(text) {}

  // Only whitespace may follow the value. The error carries the offset where reading stopped:
  // "[1,]" fails at the ']' with "unexpected character at byte 3".
  JsonValue::Parsed read() {
    JsonValue::Parsed out;
    auto v = value(0);
    skip();
    if (v && at_ != t_.size()) fail("unexpected text after the value");
    if (!error_.empty()) {
      out.error = error_ + " at byte " + std::to_string(at_);
      return out;
    }
    out.value = std::move(v);
    return out;
  }

 private:
  static constexpr int kMaxDepth = 64;

  void skip() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r')) ++at_;
  }
  // Keeps only the first message, so failures passed back up the recursion do not replace the real
  // cause.
  std::optional<JsonValue> fail(const char* why) {
    if (error_.empty()) error_ = why;
    return std::nullopt;
  }
  // Consumes only on an exact match; "nul" matches nothing and ends in "unexpected character".
  bool word(std::string_view w) {
    if (t_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  std::optional<JsonValue> value(int depth) {
    // The top value has depth 0, so a value inside 65 levels of containers is refused.
    if (depth > kMaxDepth) return fail("nested too deeply");
    skip();
    if (at_ >= t_.size()) return fail("unexpected end");
    const char c = t_[at_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') {
      auto s = string();
      if (!s) return std::nullopt;
      return JsonValue(std::move(*s));
    }
    if (word("true")) return JsonValue(true);
    if (word("false")) return JsonValue(false);
    if (word("null")) return JsonValue(nullptr);
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return number();
    return fail("unexpected character");
  }

  // An optional minus, then digits; a fraction or exponent is refused. from_chars refuses a lone
  // "-" and anything beyond int64, such as 9223372036854775808. Leading zeros are accepted: "007"
  // reads as 7.
  std::optional<JsonValue> number() {
    const std::size_t start = at_;
    if (t_[at_] == '-') ++at_;
    while (at_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_]))) ++at_;
    if (at_ < t_.size() && (t_[at_] == '.' || t_[at_] == 'e' || t_[at_] == 'E')) {
      return fail("only whole numbers are used here");
    }
    std::int64_t n = 0;
    const auto [p, ec] = std::from_chars(t_.data() + start, t_.data() + at_, n);
    if (ec != std::errc() || p != t_.data() + at_) return fail("bad number");
    return JsonValue(n);
  }

  // Entered with at_ on the opening quote and returns the unescaped bytes. Raw bytes from 0x20 up,
  // UTF-8 included, are copied as they are.
  std::optional<std::string> string() {
    ++at_;  // the opening quote
    std::string s;
    while (at_ < t_.size()) {
      const char c = t_[at_++];
      if (c == '"') return s;
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control character in a string");
        return std::nullopt;
      }
      if (c != '\\') {
        s += c;
        continue;
      }
      // A backslash as the last byte leaves the loop and reports an unterminated string.
      if (at_ >= t_.size()) break;
      const char e = t_[at_++];
      switch (e) {
        case '"': s += '"'; break;
        case '\\': s += '\\'; break;
        case '/': s += '/'; break;
        case 'b': s += '\b'; break;
        case 'f': s += '\f'; break;
        case 'n': s += '\n'; break;
        case 'r': s += '\r'; break;
        case 't': s += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (at_ + 4 > t_.size() ||
              std::from_chars(t_.data() + at_, t_.data() + at_ + 4, code, 16).ptr != t_.data() + at_ + 4) {
            fail("bad \\u escape");
            return std::nullopt;
          }
          at_ += 4;
          // The texts of a configuration are single bytes.
          if (code > 0xFF) {
            fail("character beyond one byte");
            return std::nullopt;
          }
          s += static_cast<char>(code);
          break;
        }
        default: fail("bad escape"); return std::nullopt;
      }
    }
    fail("unterminated string");
    return std::nullopt;
  }

  // Members keep the order they were read in, and a repeated name is kept twice. A trailing comma,
  // as in {"a":1,}, fails with "expected a member name".
  std::optional<JsonValue> object(int depth) {
    ++at_;
    JsonValue::Object members;
    skip();
    if (at_ < t_.size() && t_[at_] == '}') {
      ++at_;
      return JsonValue(std::move(members));
    }
    while (true) {
      skip();
      if (at_ >= t_.size() || t_[at_] != '"') return fail("expected a member name");
      auto name = string();
      if (!name) return std::nullopt;
      skip();
      if (at_ >= t_.size() || t_[at_] != ':') return fail("expected ':'");
      ++at_;
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      members.emplace_back(std::move(*name), std::move(*v));
      skip();
      if (at_ < t_.size() && t_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < t_.size() && t_[at_] == '}') {
        ++at_;
        return JsonValue(std::move(members));
      }
      return fail("expected ',' or '}'");
    }
  }

  // A trailing comma, as in [1,], reaches value at the ']' and fails there.
  std::optional<JsonValue> array(int depth) {
    ++at_;
    JsonValue::Array items;
    skip();
    if (at_ < t_.size() && t_[at_] == ']') {
      ++at_;
      return JsonValue(std::move(items));
    }
    while (true) {
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
      skip();
      if (at_ < t_.size() && t_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < t_.size() && t_[at_] == ']') {
        ++at_;
        return JsonValue(std::move(items));
      }
      return fail("expected ',' or ']'");
    }
  }

  std::string_view t_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

JsonValue::Parsed JsonValue::parse(std::string_view text) { return Reader(text).read(); }

// indent is the column of the value's closing bracket, and members sit two further in. {"a":[1]}
// dumps as {, then   "a": [, then     1, then   ], then }, one per line. Empty containers stay on
// one line.
std::string JsonValue::dump(int indent) const {
  std::string out;
  const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
  if (is_null()) {
    out = "null";
  } else if (const bool* b = boolean()) {
    out = *b ? "true" : "false";
  } else if (const auto* n = integer()) {
    out = std::to_string(*n);
  } else if (const auto* s = string()) {
    quote(out, *s);
  } else if (const auto* o = object()) {
    if (o->empty()) return "{}";
    out = "{\n";
    for (std::size_t i = 0; i < o->size(); ++i) {
      out += pad;
      quote(out, (*o)[i].first);
      out += ": " + (*o)[i].second.dump(indent + 2) + (i + 1 < o->size() ? ",\n" : "\n");
    }
    out += std::string(static_cast<std::size_t>(indent), ' ') + "}";
  } else if (const auto* a = array()) {
    if (a->empty()) return "[]";
    out = "[\n";
    for (std::size_t i = 0; i < a->size(); ++i) {
      out += pad + (*a)[i].dump(indent + 2) + (i + 1 < a->size() ? ",\n" : "\n");
    }
    out += std::string(static_cast<std::size_t>(indent), ' ') + "]";
  }
  return out;
}

}  // namespace airmastctl
