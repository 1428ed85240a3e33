// Semantic versions as release manifests write them, and the order in which
// the updater decides whether a release is newer than the running shell.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers after "-"
  std::vector<std::string> build;        // identifiers after "+"

  // The canonical text: "1.2.3-rc.1+build.5".
  std::string to_string() const;
};

struct SemVerParse {
  std::optional<SemVer> version;
  std::string error;  // why the text is not a version
};

// Strict MAJOR.MINOR.PATCH[-PRE][+BUILD]: numbers without leading zeros that
// fit 64 bits, identifiers of [0-9A-Za-z-], numeric pre-release identifiers
// without leading zeros.
SemVerParse parse_semver(std::string_view text);

// Major, minor and patch as numbers; then the pre-release part (none ranks
// above any); then the build part (none ranks below any), so that versions
// differing only in their build part are not equal.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace orvex::update
