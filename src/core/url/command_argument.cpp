#include "core/url/command_argument.h"

#include "core/url/url.h"

namespace orvex {

std::string command_argument(const Url& url) {
  return url.pathname();
}

}  // namespace orvex
