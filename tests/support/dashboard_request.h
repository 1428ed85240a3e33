// A navigation request as the dashboard makes it: its own script navigates
// the top document (no input), the dashboard being the committed top document.
#pragma once

#include <cstdint>
#include <string>

#include "core/ports/window_shell.h"

namespace orvex::test {

inline constexpr std::uint16_t kDashboardPort = 3030;

inline NavigationRequest dashboard_asks(std::string url, std::uint16_t port = kDashboardPort) {
  NavigationRequest request;
  request.url = std::move(url);
  request.top_document_url = "http://127.0.0.1:" + std::to_string(port) + "/";
  return request;
}

}  // namespace orvex::test
