#include "core/prefs/display_prefs.h"

#include <cstddef>
#include <set>

#include <nlohmann/json.hpp>

#include "core/text/utf8.h"

namespace orvex {
namespace {

// Nesting deeper than this is no file the shell wrote; refusing it keeps the
// reader's bookkeeping small whatever the file holds.
constexpr int kMaxDepth = 64;

enum class Field {
  kUnknown,
  kFullscreen,
  kMonitor,
  kPlacement,
  kFingerprint,
  kCursorGuard,
  kFocusGuard,
  kSwipeHome,
  kHideOnRdp,
  kGpuPin
};

Field field_of(std::string_view key) {
  if (key == "fullscreen") return Field::kFullscreen;
  if (key == "monitor") return Field::kMonitor;
  if (key == "placement") return Field::kPlacement;
  if (key == "monitor_fingerprint") return Field::kFingerprint;
  if (key == "cursor_guard") return Field::kCursorGuard;
  if (key == "focus_guard") return Field::kFocusGuard;
  if (key == "swipe_home") return Field::kSwipeHome;
  if (key == "hide_on_rdp") return Field::kHideOnRdp;
  if (key == "gpu_pin") return Field::kGpuPin;
  return Field::kUnknown;
}

bool* bool_field(DisplayPrefs& prefs, Field field) {
  switch (field) {
    case Field::kFullscreen:
      return &prefs.fullscreen;
    case Field::kCursorGuard:
      return &prefs.cursor_guard;
    case Field::kFocusGuard:
      return &prefs.focus_guard;
    case Field::kSwipeHome:
      return &prefs.swipe_home;
    case Field::kHideOnRdp:
      return &prefs.hide_on_rdp;
    case Field::kGpuPin:
      return &prefs.gpu_pin;
    default:
      return nullptr;
  }
}

std::optional<std::string>* string_field(DisplayPrefs& prefs, Field field) {
  if (field == Field::kMonitor) return &prefs.monitor;
  if (field == Field::kFingerprint) return &prefs.monitor_fingerprint;
  return nullptr;
}

// Reads the record straight from the parser's events, without building a
// document: only the top-level object's members matter, and everything below
// them is counted, not kept. Returning false stops the parse and makes the
// file invalid.
class PrefsReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return value(Kind::kNull); }
  bool boolean(bool flag) override { return value(Kind::kBoolean, flag); }
  bool number_integer(number_integer_t) override { return value(Kind::kOther); }
  bool number_unsigned(number_unsigned_t) override { return value(Kind::kOther); }
  bool number_float(number_float_t, const string_t&) override { return value(Kind::kOther); }
  bool string(string_t& text) override { return value(Kind::kString, false, &text); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    return nest();
  }
  bool start_array(std::size_t) override { return depth_ != 0 && nest(); }
  bool end_object() override { return unnest(); }
  bool end_array() override { return unnest(); }
  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    if (!seen_.insert(name).second) return false;  // a key given twice
    field_ = field_of(name);
    if (field_ == Field::kFullscreen) has_fullscreen_ = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  bool complete() const { return has_fullscreen_; }
  const DisplayPrefs& prefs() const { return prefs_; }

 private:
  enum class Kind { kNull, kBoolean, kString, kOther, kContainer };

  bool value(Kind kind, bool flag = false, const std::string* text = nullptr) {
    if (depth_ == 0) return false;  // the document is not an object
    if (depth_ > 1) return true;    // inside a member's value
    return take(kind, flag, text);
  }

  // The value of the current top-level member; false when its type is wrong.
  bool take(Kind kind, bool flag, const std::string* text) {
    if (field_ == Field::kUnknown) return true;
    if (field_ == Field::kPlacement) {
      // Any value but the two words means Auto; placement never invalidates.
      prefs_.placement = PlacementMode::kAuto;
      if (kind == Kind::kString && *text == "phone") prefs_.placement = PlacementMode::kPhone;
      if (kind == Kind::kString && *text == "screen") prefs_.placement = PlacementMode::kScreen;
      return true;
    }
    if (auto* target = string_field(prefs_, field_)) {
      if (kind == Kind::kNull) {
        *target = std::nullopt;
        return true;
      }
      if (kind != Kind::kString) return false;
      *target = *text;
      return true;
    }
    if (kind != Kind::kBoolean) return false;
    *bool_field(prefs_, field_) = flag;
    return true;
  }

  bool nest() {
    if (depth_ == 1 && !take(Kind::kContainer, false, nullptr)) return false;
    ++depth_;
    return depth_ <= kMaxDepth;
  }

  bool unnest() {
    --depth_;
    return true;
  }

  DisplayPrefs prefs_;
  std::set<std::string, std::less<>> seen_;
  Field field_ = Field::kUnknown;
  int depth_ = 0;
  bool has_fullscreen_ = false;
};

}  // namespace

DisplayPrefs parse_display_prefs(std::string_view file_bytes) {
  // A byte-order mark is not part of the format (the parser would skip it).
  if (file_bytes.substr(0, 3) == "\xEF\xBB\xBF") return {};
  if (!is_valid_utf8(file_bytes)) return {};
  // The parser takes a NUL byte for the end of the input and would accept
  // whatever follows it; JSON allows none anywhere, not even inside strings.
  if (file_bytes.find('\0') != std::string_view::npos) return {};
  PrefsReader reader;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(file_bytes.begin(), file_bytes.end(), &reader,
                                       nlohmann::json::input_format_t::json, /*strict=*/true,
                                       /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception&) {
    parsed = false;
  }
  if (!parsed || !reader.complete()) return {};
  return reader.prefs();
}

std::string_view placement_word(PlacementMode mode) {
  switch (mode) {
    case PlacementMode::kScreen:
      return "screen";
    case PlacementMode::kPhone:
      return "phone";
    case PlacementMode::kAuto:
      break;
  }
  return "auto";
}

namespace {

std::string json_string(const std::string& text) {
  // Bytes that are not UTF-8 become U+FFFD rather than an exception: the file
  // must stay valid JSON whatever a device name held.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_optional(const std::optional<std::string>& text) {
  return text ? json_string(*text) : "null";
}

std::string_view json_bool(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string serialize_display_prefs(const DisplayPrefs& prefs) {
  std::string out = "{\n";
  const auto member = [&out](std::string_view key, std::string_view value, bool last = false) {
    out += "  \"";
    out += key;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
  };
  member("fullscreen", json_bool(prefs.fullscreen));
  member("monitor", json_optional(prefs.monitor));
  std::string placement = "\"";
  placement.append(placement_word(prefs.placement)).push_back('"');
  member("placement", placement);
  member("monitor_fingerprint", json_optional(prefs.monitor_fingerprint));
  member("cursor_guard", json_bool(prefs.cursor_guard));
  member("focus_guard", json_bool(prefs.focus_guard));
  member("swipe_home", json_bool(prefs.swipe_home));
  member("hide_on_rdp", json_bool(prefs.hide_on_rdp));
  member("gpu_pin", json_bool(prefs.gpu_pin), true);
  out += "}";
  return out;
}

}  // namespace orvex
