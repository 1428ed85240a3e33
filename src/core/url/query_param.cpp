#include "core/url/query_param.h"

#include "core/url/percent_encoding.h"
#include "core/url/url.h"
#include "core/text/utf8.h"

namespace orvex {

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    const auto equals = piece.find('=');
    if (equals != std::string_view::npos && piece.substr(0, equals) == name) {
      return utf8_replace_invalid(percent_decode(piece.substr(equals + 1)));
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> query_param(const Url& url, std::string_view name) {
  if (!url.query()) return std::nullopt;
  return query_param(*url.query(), name);
}

}  // namespace orvex
