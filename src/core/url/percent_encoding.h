// Percent-encoding and -decoding of URL components.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The byte sets that URL components escape. Each set contains the one above
// it; every byte above 0x7E (so every byte of a non-ASCII character) is in all
// of them.
enum class PercentEncodeSet {
  kC0Control,     // C0 controls and everything above "~"
  kFragment,      // + space " < > `
  kQuery,         // C0 control set + space " # < >
  kSpecialQuery,  // query set + '
  kPath,          // query set + ? ` { }
  kUserinfo,      // path set + / : ; = @ [ \ ] ^ |
};

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// Appends the byte, or "%XX" (upper-case hex) when the set holds it.
void append_percent_encoded(std::string& out, unsigned char byte, PercentEncodeSet set);

void append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set);

// Escapes, as "%XX", every byte that is not one of the URL code points
// (ASCII letters and digits and !$&'()*+,-./:;=?@_~), nor "%", "#", "[" or
// "]", which a serialised URL uses for escapes, the fragment and IPv6 hosts.
// Spaces, quotes, angle brackets, backslashes, controls and every non-ASCII
// byte are escaped. Used on a URL's text before it leaves the shell for
// another program's command line, where a quote or a space could end the
// argument early.
std::string escape_outside_url_code_points(std::string_view text);

// "%" followed by two hexadecimal digits (either case) becomes that byte;
// every other byte, a "%" without two digits after it included, stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace orvex
