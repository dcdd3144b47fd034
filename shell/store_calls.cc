/*
 * Answers each call from the page with one JSON document. call_store checks the method name, then
 * that the arguments it needs exist and are UTF-8, and only then reaches the store. Entry lists
 * for setMany and moveIn are parsed by EntryParser before unusable() is asked whether a store
 * exists, so malformed input fails as input even without a store. Every store-touching call is
 * refused through unusable() when host.store is null, while version and state still answer. Each
 * successful write ends in wrote(), which runs host.wrote before answering null.
 */
#include "store_calls.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "utf8_path.h"

namespace nemra {
namespace {

// Only quote, backslash and bytes below 0x20 are escaped; bytes from 0x80 up are copied unchanged,
// so the output is UTF-8 only when `text` was.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

// `json` is placed as it stands, unescaped, so callers pass either a literal or text already built
// by json_string.
std::string value(std::string_view json) { return std::string("{\"value\":").append(json) + "}"; }

std::string failure(StoreFault fault, std::string_view detail) {
  return "{\"error\":" + json_string(fault_name(fault)) + ",\"detail\":" + json_string(detail) + "}";
}

std::string failure(const StoreError& error) { return failure(error.fault, error.detail); }

// The entries' JSON: [["key", "text"], …] and nothing else. Strings are
// decoded to UTF-8; an escaped unpaired surrogate is refused, since it has
// no UTF-8 form and would come back changed.
class EntryParser {
 public:
  explicit EntryParser(std::string_view text) : text_(text) {}

  // "[]" gives an empty list, and a trailing comma fails because another "[" must follow it.
  // Duplicate keys are all kept, in their order, for the store to deal with.
  std::optional<std::vector<StoreEntry>> parse() {
    std::vector<StoreEntry> entries;
    if (!take('[')) return std::nullopt;
    if (take(']')) return finish(std::move(entries));
    do {
      StoreEntry entry;
      if (!take('[') || !string(entry.key) || !take(',') || !string(entry.value) || !take(']')) return std::nullopt;
      entries.push_back(std::move(entry));
    } while (take(','));
    if (!take(']')) return std::nullopt;
    return finish(std::move(entries));
  }

 private:
  std::optional<std::vector<StoreEntry>> finish(std::vector<StoreEntry> entries) {
    space();
    if (at_ != text_.size()) return std::nullopt;
    return entries;
  }

  void space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }

  bool take(char c) {
    space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Each character is consumed as it is read, even if a later one fails; any failure here ends the
  // whole parse, so the position no longer matters. "00e9" gives 0xE9.
  bool hex4(unsigned& out) {
    if (text_.size() - at_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // Called only with points up to 0x10FFFF, since escape() refuses lone surrogates and builds no
  // larger pair. 0xE9 becomes C3 A9.
  static void append_utf8(std::string& out, unsigned point) {
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }

  bool escape(std::string& out) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    unsigned point = 0;
    if (!hex4(point)) return false;
    // A low surrogate with no high one before it is refused.
    if (point >= 0xDC00 && point <= 0xDFFF) return false;
    if (point >= 0xD800 && point <= 0xDBFF) {
      unsigned low = 0;
      if (text_.substr(at_, 2) != "\\u") return false;
      at_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, point);
    return true;
  }

  // Runs between quotes and escapes are copied in one piece. They need no UTF-8 check of their
  // own: call_store has already checked the whole argument, and a quote or backslash cannot split
  // a multibyte sequence. Raw bytes below 0x20 are refused because JSON requires them escaped.
  bool string(std::string& out) {
    if (!take('"')) return false;
    while (at_ < text_.size()) {
      const std::size_t plain = text_.find_first_of("\"\\", at_);
      if (plain == std::string_view::npos) return false;
      for (std::size_t i = at_; i < plain; ++i) {
        if (static_cast<unsigned char>(text_[i]) < 0x20) return false;
      }
      out.append(text_.substr(at_, plain - at_));
      at_ = plain + 1;
      if (text_[plain] == '"') return true;
      if (!escape(out)) return false;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Without a store every operation fails the same way, with why it could not
// be opened.
std::optional<std::string> unusable(const StoreHost& host) {
  // If the report has no fault or no detail, a generic fault and message stand in, so the page
  // always learns that the store is missing.
  if (host.store) return std::nullopt;
  const StoreError& why = host.report.error;
  return failure(why.fault == StoreFault::kNone ? StoreFault::kUnavailable : why.fault,
                 why.detail.empty() ? "the Record store could not be opened" : why.detail);
}

// `count` is the number of leading arguments that must exist and be UTF-8; any arguments after
// them are ignored.
std::optional<std::string> bad_text(std::span<const std::string> args, std::size_t count) {
  if (args.size() < count) return failure(StoreFault::kInput, "an argument is missing");
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_utf8(args[i])) return failure(StoreFault::kInput, "an argument is not well-formed text");
  }
  return std::nullopt;
}

std::string wrote(StoreHost& host) {
  if (host.wrote) host.wrote();
  return value("null");
}

// set() stores raw bytes, so a stored value can fail to be UTF-8; such a value is reported as
// damaged rather than sent to the page.
std::string get(StoreHost& host, std::span<const std::string> args) {
  std::string text;
  bool found = false;
  if (auto error = host.store->get(args[0], text, found)) return failure(*error);
  if (!found) return value("null");
  if (!is_utf8(text)) return failure(StoreFault::kDamaged, "the stored value is not UTF-8 text");
  return value(json_string(text));
}

std::string keys(StoreHost& host) {
  std::vector<std::string> names;
  if (auto error = host.store->keys(names)) return failure(*error);
  std::string list = "[";
  for (const std::string& name : names) {
    if (list.size() > 1) list += ',';
    append_json_string(list, name);
  }
  return value(list + "]");
}

std::string usage(StoreHost& host) {
  std::uint64_t bytes = 0;
  if (auto error = host.store->bytes_used(bytes)) return failure(*error);
  std::error_code error;
  // Free space is measured on the data folder; any filesystem error gives -1 instead of a failure,
  // and the store's own size is still reported.
  const std::filesystem::space_info space = std::filesystem::space(path_from_utf8(host.folder), error);
  const std::string free = error ? "-1" : std::to_string(space.available);
  return value("{\"bytes\":" + std::to_string(bytes) + ",\"free\":" + free + "}");
}

std::string state(StoreHost& host) {
  const OpenReport& report = host.report;
  std::string object = "{\"state\":" + json_string(open_state_name(report.state));
  // A report without a fault gives an empty error name, not a fault name.
  object += ",\"error\":" + json_string(report.error.fault == StoreFault::kNone ? "" : fault_name(report.error.fault));
  object += ",\"detail\":" + json_string(report.error.detail);
  object += ",\"movedTo\":" + json_string(utf8_of(report.moved_to));
  // With no store open, movedIn is always false.
  object += std::string(",\"movedIn\":") + (host.store && host.store->moved_in() ? "true" : "false");
  object += ",\"format\":" + std::to_string(report.format);
  object += ",\"writtenBy\":" + json_string(report.written_by);
  object += ",\"unknownColumn\":" + json_string(report.unknown_column);
  return value(object + "}");
}

// `mark_moved_in` chooses move_in() over set_all(); each receives the whole parsed list in a
// single call.
std::string write_entries(StoreHost& host, const std::string& json, bool mark_moved_in) {
  auto entries = EntryParser(json).parse();
  if (!entries) return failure(StoreFault::kInput, "each entry must be [text, text]");
  if (auto refused = unusable(host)) return *refused;
  auto error = mark_moved_in ? host.store->move_in(*entries) : host.store->set_all(*entries);
  if (error) return failure(*error);
  return wrote(host);
}

}  // namespace

// The lead byte sets the length and the smallest point that length may encode. Continuation bytes
// and leads from F8 up are refused at once. C0 80 decodes to 0, below 0x80, so it is overlong and
// refused. ED A0 80 decodes to 0xD800, a surrogate, and is refused. F5 and above exceed 0x10FFFF
// and are refused.
bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned point = 0;
    unsigned least = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, point = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, point = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, point = lead & 0x07, least = 0x10000;
    else return false;
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// version and state run before any argument check and without a store. keys and usage take no
// arguments. Only "set" reaches the final call, since every other accepted name returns earlier.
std::string call_store(StoreHost& host, std::string_view method, std::span<const std::string> args) {
  if (method == "version") {
    return value(std::to_string(host.store ? host.store->version() : 0));
  }
  if (method == "state") return state(host);
  std::size_t count = 0;
  if (method == "get" || method == "remove" || method == "setMany" || method == "moveIn") count = 1;
  else if (method == "set") count = 2;
  else if (method != "keys" && method != "usage") return failure(StoreFault::kInput, "no such call");
  if (auto bad = bad_text(args, count)) return *bad;
  if (method == "setMany") return write_entries(host, args[0], false);
  if (method == "moveIn") return write_entries(host, args[0], true);
  if (auto refused = unusable(host)) return *refused;
  if (method == "get") return get(host, args);
  if (method == "keys") return keys(host);
  if (method == "usage") return usage(host);
  if (method == "remove") {
    if (auto error = host.store->remove(args[0])) return failure(*error);
    return wrote(host);
  }
  // The value is passed as a span over the argument's bytes.
  if (auto error = host.store->set(args[0], std::span<const char>(args[1].data(), args[1].size()))) {
    return failure(*error);
  }
  return wrote(host);
}

}  // namespace nemra
