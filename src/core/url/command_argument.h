// The argument of a shell command URL such as "orvex-home:return".
#pragma once

#include <string>

namespace orvex {

class Url;

// The URL's path as the parser reports it, compared by the dispatcher byte
// for byte: "return" for "orvex-home:return", "scr%65en" for
// "orvex-display:scr%65en?id=1" (never decoded), "" for "orvex-home:" and
// for the authority form "orvex-home://return", "/return" for
// "orvex-home:/return". Tabs and line breaks inside and spaces at the ends
// are already gone, as the webview drops them too.
std::string command_argument(const Url& url);

}  // namespace orvex
