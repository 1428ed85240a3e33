// URLs as a browser sees them.
//
// parse_url follows the WHATWG URL Standard's basic URL parser (no state
// override): special schemes (ftp, file, http, https, ws, wss) with their
// default ports, credentials, hosts (domains, every IPv4 number form, IPv6,
// opaque hosts of other schemes), dot segments, Windows drive letters in file
// URLs, opaque paths ("orvex-home:return"), queries and fragments with their
// percent-encode sets, and resolution against a base URL. It is checked
// against Node 20's URL; where the standard changed after that (a "^" in a
// path is now escaped, a space before "?" or "#" in an opaque path too) it
// keeps Node 20's behaviour, and where Node 20 departs from the standard
// ("sc://h/.." keeps its "/"; "g#s" against "about:blank" fails) it follows
// the standard.
//
// Input is UTF-8; every invalid sequence counts as U+FFFD. Work and memory
// are linear in the input's length, whatever the input.
//
// Hosts with non-ASCII characters (also when percent-encoded, such as
// "%C3%BC") are converted by the Idna port (libidn2 on Linux, the system's
// conversion on Windows). Those follow IDNA2008, so a few names that the
// standard's UTS 46 rules accept (symbols such as U+2603, labels that
// begin or end with a hyphen or have "--" in the third and fourth place)
// fail there. Without an Idna such
// a host fails to parse. ASCII hosts never need the port: they are
// lower-cased and checked for forbidden code points, and "xn--" labels are
// kept as they are once their Punycode decodes (a check of the decoded
// characters against the Unicode tables is not made).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/url/host.h"

namespace orvex {

class Idna;

class Url {
 public:
  // The members of the WHATWG URL API, as a page's `new URL(...)` shows them.
  std::string href() const;
  std::string protocol() const;  // "http:"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;      // hostname plus ":port" when a port is set
  std::string hostname() const;  // "" without a host; IPv6 in brackets
  std::string port() const;      // "" for none or the scheme's default
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment

  // The record behind them.
  const std::string& scheme() const { return scheme_; }  // "http", lower case
  bool is_special() const;
  bool has_host() const { return host_.has_value(); }
  const std::optional<Host>& parsed_host() const { return host_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  // True for URLs such as "orvex-home:return" or "mailto:a@b": their path is
  // one text (pathname()) and not a list of segments.
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  const std::vector<std::string>& path_segments() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }        // without "?"
  const std::optional<std::string>& fragment() const { return fragment_; }  // without "#"

 private:
  friend class UrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_;
  std::optional<std::string> opaque_path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The URL, resolved against `base` when one is given; nothing when the
// input is not a valid URL. `idna` converts non-ASCII hosts (see above).
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr, const Idna* idna = nullptr);

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80,
// "wss" 443, "ftp" 21); nothing for others, "file" included.
std::optional<std::uint16_t> default_port(std::string_view scheme);

bool is_special_scheme(std::string_view scheme);

}  // namespace orvex
