#include "core/app/launch.h"

#include <algorithm>

#include "core/state/shell_state.h"

namespace orvex {

std::string launched_message(const std::vector<std::string>& arguments) {
  std::string message = "windows ";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) message += ' ';
    message += arguments[i];
  }
  return message;
}

bool is_sign_in_start(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), kAutostartArgument) != arguments.end();
}

std::uint16_t backend_port_from(const std::optional<std::string>& value) {
  if (!value) return kDefaultBackendPort;
  std::string_view digits = *value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kDefaultBackendPort;
  std::uint32_t port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return kDefaultBackendPort;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return kDefaultBackendPort;
  }
  return static_cast<std::uint16_t>(port);
}

}  // namespace orvex
