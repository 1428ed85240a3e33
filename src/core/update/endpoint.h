// Release endpoints: the secure-protocol rule, the placeholders filled in
// before each request, and the shape check of the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::update {

inline constexpr char kInsecureEndpointError[] =
    "The configured updater endpoint must use a secure protocol like `https`.";

struct EndpointValues {
  std::string current_version;
  std::string target;  // "windows"
  std::string arch;    // "x86_64"
  std::string bundle_type;
};

// The URL's scheme in lower case ("https"), or nothing when the text does
// not start with a scheme and ":".
std::optional<std::string> url_scheme(std::string_view url);

// True for an absolute https URL with a host and no spaces or control
// characters: what the updater is willing to request.
bool is_requestable_https_url(std::string_view url);

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percent_encode(std::string_view text);

// Replaces the percent-encoded placeholders ("%7B%7Btarget%7D%7D") first,
// then the plain ones ("{{target}}"), each group in the order current
// version, target, arch, bundle type. The version goes in percent-encoded.
std::string fill_endpoint_placeholders(std::string_view endpoint, const EndpointValues& values);

}  // namespace orvex::update
