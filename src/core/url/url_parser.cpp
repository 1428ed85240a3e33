// The state machine of the WHATWG basic URL parser, run over UTF-8 bytes.
// Every byte of a non-ASCII character is escaped by every percent-encode set
// and never matches a delimiter, so stepping byte by byte gives the same
// result as stepping by code point once invalid sequences are replaced.

#include <cstddef>
#include <cstdint>

#include "core/url/ascii.h"
#include "core/url/percent_encoding.h"
#include "core/url/url.h"
#include "core/text/utf8.h"

namespace orvex {

namespace {

// One state per step of the basic URL parser; a state that hands a byte on steps p back so the
// next state reads that same byte.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Bytes are read as unsigned, 0 to 255, so none equals this.
constexpr int kEof = -1;

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

// True for "C:" alone or followed by "/", "\", "?" or "#": "C:/x" names a drive, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The encoded dot matches in either case, so "%2E" and "%2e" are both a single-dot segment.
bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || ascii_iequals(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || ascii_iequals(segment, ".%2e") || ascii_iequals(segment, "%2e.") ||
         ascii_iequals(segment, "%2e%2e");
}

// Drops tabs and line breaks anywhere, and C0 controls and spaces at both ends.
std::string clean_input(std::string_view raw) {
  // Invalid UTF-8 becomes U+FFFD first; the unsigned casts keep bytes of non-ASCII characters
  // (0x80 and up) from being trimmed as controls.
  const std::string text = utf8_replace_invalid(raw);
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

// Fills url_ as run() walks the cleaned input; Url names it a friend so it writes the private
// fields. It serves one run(), which moves url_ out.
class UrlParser {
 public:
  UrlParser(std::string input, const Url* base, const Idna* idna)
      : input_(std::move(input)), base_(base), idna_(idna) {}

  std::optional<Url> run();

 private:
  // Indexes outside the input, -1 and one past the end included, give kEof, so states can peek at
  // p + 1 without bounds checks.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && i < size() ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]) : kEof;
  }
  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
  std::string_view rest_from(std::ptrdiff_t i) const {
    return i >= size() ? std::string_view() : std::string_view(input_).substr(static_cast<std::size_t>(i));
  }

  bool special() const { return special_; }
  // Every scheme change in this file goes through here, so special_ always matches url_.scheme_.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }

  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }

  std::string input_;
  // May be null; kNoScheme returns on a null base, and the relative states are reached only when
  // one is set.
  const Url* base_;
  const Idna* idna_;
  Url url_;
  bool special_ = false;  // whether url_'s scheme is special, asked for every byte
};

// Each byte, then kEof at p == size(), goes to the current state; stepping p back re-reads a byte,
// and p = -1 restarts. Any rejecting state returns nothing at once.
std::optional<Url> UrlParser::run() {
  State state = State::kSchemeStart;
  std::string buffer;
  // Authority bookkeeping: a second "@" makes earlier userinfo part of the username, and only the
  // first ":" splits username from password.
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Checked against 0xFFFF after each digit, so at most 65535 * 10 + 9 is ever held and 32 bits
  // cannot overflow.
  std::uint32_t port_value = 0;
  bool port_digits_seen = false;

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::kSchemeStart:
        if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (c != kEof && (is_ascii_alphanumeric(static_cast<char>(c)) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::kFile;
          } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            // "mailto:a@b": no slash after the colon, so the rest becomes one opaque text.
            url_.opaque_path_ = std::string();
            state = State::kOpaquePath;
          }
        } else {
          // Not a scheme after all: read the whole input again as relative.
          buffer.clear();
          state = State::kNoScheme;
          // With the loop's ++p this restarts at byte 0; "index.html" reaches here at kEof, having
          // no ":".
          p = -1;
        }
        break;

      case State::kNoScheme:
        // Against an opaque-path base such as "mailto:a" only a fragment parses: "#x" gives
        // "mailto:a#x" with the base's query kept.
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return std::nullopt;
        if (base_->opaque_path_ && c == '#') {
          set_scheme(base_->scheme_);
          url_.opaque_path_ = base_->opaque_path_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (base_->scheme_ != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        set_scheme(base_->scheme_);
        if (c == '/' || (special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          url_.username_ = base_->username_;
          url_.password_ = base_->password_;
          url_.host_ = base_->host_;
          url_.port_ = base_->port_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        // "//h2/x" starts a new authority; "/x" keeps the base's credentials, host and port but
        // starts a fresh path.
        if (special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          url_.username_ = base_->username_;
          url_.password_ = base_->password_;
          url_.host_ = base_->host_;
          url_.port_ = base_->port_;
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        // "http:h" and "http:/h" reach the host too: the next state skips any run of "/" and "\",
        // two or none.
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // The earlier "@" stays in the userinfo as "%40": in "a@b@c", "b" follows it in the
          // username and "c" becomes the host.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (const char ch : buffer) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_percent_encoded(password_token_seen ? url_.password_ : url_.username_,
                                   static_cast<unsigned char>(ch), PercentEncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // Read the text after the last "@" again, as the host.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kHost:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special(), idna_);
          if (!host) return std::nullopt;
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // The terminator is left for kPathStart. Special schemes need a non-empty host; the
          // second argument to parse_host is true for the other schemes.
          --p;
          if (special() && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special(), idna_);
          if (!host) return std::nullopt;
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPort:
        if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
          // Any number of leading zeros is fine; the value is what counts.
          port_value = port_value * 10 + static_cast<std::uint32_t>(c - '0');
          if (port_value > 0xFFFF) return std::nullopt;
          port_digits_seen = true;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (port_digits_seen) {
            const auto port = static_cast<std::uint16_t>(port_value);
            if (default_port(url_.scheme_) == port) {
              url_.port_.reset();
            } else {
              url_.port_ = port;
            }
          }
          state = State::kPathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::kFile:
        set_scheme("file");
        // A file URL starts with the empty host; the base and authority steps below may replace
        // it.
        url_.host_ = Host{};
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(rest_from(p))) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(rest_from(p)) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_[0])) {
              url_.path_.push_back(base_->path_[0]);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the path's first segment,
            // and the buffer goes on into the path state as it is.
            state = State::kPath;
          } else if (buffer.empty()) {
            url_.host_ = Host{};
            state = State::kPathStart;
          } else {
            auto host = parse_host(buffer, false, idna_);
            if (!host) return std::nullopt;
            if (host->text == "localhost") host = Host{};
            url_.host_ = std::move(*host);
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPathStart:
        // Special paths start at one "/" or "\", consumed here if present; other schemes consume
        // one "/" and may go straight to a query or fragment.
        if (special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url_.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          // At the end, "?" or "#", a dot segment leaves an empty segment so the path keeps its
          // trailing slash: "/a/b/.." gives "/a/".
          if (is_double_dot_segment(buffer)) {
            shorten_path();
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url_.path_.emplace_back();
          } else {
            // Only a file URL's first segment can be a drive; "C|" becomes "C:" there.
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer))
              buffer[1] = ':';
            url_.path_.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          }
        } else {
          // Each byte is encoded as it arrives, so the buffer holds the segment's final text when
          // a delimiter closes it.
          append_percent_encoded(buffer, static_cast<unsigned char>(c), PercentEncodeSet::kPath);
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url_.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          append_percent_encoded(*url_.opaque_path_, static_cast<unsigned char>(c),
                                 PercentEncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        // Query bytes collect raw and are encoded in one call at "#" or the end, with the set
        // chosen by whether the scheme is special.
        if (c == '#' || c == kEof) {
          append_percent_encoded(*url_.query_, buffer,
                                 special() ? PercentEncodeSet::kSpecialQuery : PercentEncodeSet::kQuery);
          buffer.clear();
          if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          append_percent_encoded(*url_.fragment_, static_cast<unsigned char>(c), PercentEncodeSet::kFragment);
        }
        break;
    }
    // After a state handles kEof, p equals size() and the loop ends, unless that state stepped
    // back, as kHost and kPort do, passing kEof on to the next state.
    if (p >= size()) break;
  }
  return std::move(url_);
}

std::optional<Url> parse_url(std::string_view input, const Url* base, const Idna* idna) {
  return UrlParser(clean_input(input), base, idna).run();
}

}  // namespace orvex
