#include "core/update/semver.h"

#include <algorithm>

namespace orvex::update {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

std::optional<std::uint64_t> parse_number(std::string_view text, std::string& error, const char* what) {
  if (!all_digits(text)) {
    error = std::string("the ") + what + " number is missing or not a number";
    return std::nullopt;
  }
  if (text.size() > 1 && text.front() == '0') {
    error = std::string("the ") + what + " number has a leading zero";
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      error = std::string("the ") + what + " number is too large";
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string> split_dots(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.emplace_back(
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool parse_identifiers(std::string_view text, bool numeric_without_leading_zero, const char* what,
                       std::vector<std::string>& out, std::string& error) {
  out = split_dots(text);
  for (const auto& identifier : out) {
    if (identifier.empty()) {
      error = std::string("the ") + what + " part has an empty identifier";
      return false;
    }
    if (!std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
      error = std::string("the ") + what + " part has a character other than 0-9, A-Z, a-z and '-'";
      return false;
    }
    if (numeric_without_leading_zero && all_digits(identifier) && identifier.size() > 1 &&
        identifier.front() == '0') {
      error = std::string("the ") + what + " part has a number with a leading zero";
      return false;
    }
  }
  return true;
}

// Digit strings by value; a tie (only possible with leading zeros) by text,
// so that different texts never compare equal.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  const std::string_view na = strip(a);
  const std::string_view nb = strip(b);
  if (na.size() != nb.size()) return na.size() <=> nb.size();
  if (const int c = na.compare(nb); c != 0) return c <=> 0;
  return a.compare(b) <=> 0;
}

// Numeric identifiers rank below alphanumeric ones; a list that is a prefix
// of the other ranks below it.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const bool a_numeric = all_digits(a[i]);
    const bool b_numeric = all_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_numeric && b_numeric) {
      order = compare_numeric(a[i], b[i]);
    } else if (a_numeric != b_numeric) {
      order = a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;
    }
    if (order != 0) return order;
  }
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += '.';
    text += part;
  }
  return text;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + join(pre_release);
  if (!build.empty()) text += "+" + join(build);
  return text;
}

SemVerParse parse_semver(std::string_view text) {
  SemVerParse result;
  std::string_view rest = text;
  std::string_view build_text;
  bool has_build = false;
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  std::string_view pre_text;
  bool has_pre = false;
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  const std::vector<std::string> core = split_dots(rest);
  if (core.size() != 3) {
    result.error = "expected MAJOR.MINOR.PATCH";
    return result;
  }
  SemVer version;
  const auto major = parse_number(core[0], result.error, "major");
  if (!major) return result;
  const auto minor = parse_number(core[1], result.error, "minor");
  if (!minor) return result;
  const auto patch = parse_number(core[2], result.error, "patch");
  if (!patch) return result;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (has_pre && !parse_identifiers(pre_text, true, "pre-release", version.pre_release, result.error)) {
    return result;
  }
  if (has_build && !parse_identifiers(build_text, false, "build", version.build, result.error)) {
    return result;
  }
  result.version = std::move(version);
  return result;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major <=> b.major;
  if (a.minor != b.minor) return a.minor <=> b.minor;
  if (a.patch != b.patch) return a.patch <=> b.patch;
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto order = compare_identifiers(a.pre_release, b.pre_release); order != 0) return order;
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return compare_identifiers(a.build, b.build);
}

}  // namespace orvex::update
