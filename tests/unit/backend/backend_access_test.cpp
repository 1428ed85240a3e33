// Which requesting pages the web view lets reach the backend on loopback.
#include "core/backend/backend_access.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

const BuiltinOrigin kWindows{"https", "orvex.localhost"};
const BuiltinOrigin kLinux{"orvex", "app"};

struct AccessCase {
  const char* url;
  BuiltinOrigin builtin;
  std::uint16_t port;
  bool allowed;
};

TEST(BackendAccess, OnlyTheBuiltInOriginAndTheBackendOriginMayReachTheBackend) {
  const AccessCase cases[] = {
      // The built-in pages, wherever on the origin the request comes from.
      {"https://orvex.localhost/index.html", kWindows, 3030, true},
      {"https://orvex.localhost/", kWindows, 3030, true},
      {"https://orvex.localhost", kWindows, 3030, true},
      {"HTTPS://ORVEX.LOCALHOST/index.html?x#y", kWindows, 3030, true},
      {"https://orvex.localhost:443/index.html", kWindows, 3030, true},
      {"orvex://app/index.html", kLinux, 3030, true},
      // The backend's own origin, on the configured port only.
      {"http://127.0.0.1:3030/", kWindows, 3030, true},
      {"http://127.0.0.1:3030/spotlight?frameless=1", kWindows, 3030, true},
      {"http://127.0.0.1:4000/", kWindows, 4000, true},
      {"http://127.0.0.1/", kWindows, 80, true},
      // Another port, scheme or host of either is another origin.
      {"https://orvex.localhost:8443/index.html", kWindows, 3030, false},
      {"http://orvex.localhost/index.html", kWindows, 3030, false},
      {"https://evil.orvex.localhost/", kWindows, 3030, false},
      {"https://orvex.localhost.example.com/", kWindows, 3030, false},
      {"orvex://app:99/index.html", kLinux, 3030, false},
      {"orvex://other/index.html", kLinux, 3030, false},
      {"https://orvex.localhost/index.html", kLinux, 3030, false},
      {"http://127.0.0.1:3031/", kWindows, 3030, false},
      {"http://127.0.0.1/", kWindows, 3030, false},
      {"https://127.0.0.1:3030/", kWindows, 3030, false},
      {"http://localhost:3030/", kWindows, 3030, false},
      {"http://[::1]:3030/", kWindows, 3030, false},
      // Remote pages, opaque origins and text that is no URL.
      {"https://www.twitch.tv/login", kWindows, 3030, false},
      {"http://192.168.1.10:3030/", kWindows, 3030, false},
      {"data:text/html,hi", kWindows, 3030, false},
      {"about:blank", kWindows, 3030, false},
      {"", kWindows, 3030, false},
      {"not a url", kWindows, 3030, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(may_reach_backend(c.url, c.builtin, c.port), c.allowed)
        << c.url << " (built-in " << c.builtin.scheme << "://" << c.builtin.host << ", port " << c.port
        << ")";
  }
}

TEST(BackendAccess, ABuiltInOriginWithoutAHostGrantsNothing) {
  EXPECT_FALSE(may_reach_backend("orvex:/index.html", BuiltinOrigin{"orvex", ""}, 3030));
  EXPECT_FALSE(may_reach_backend("https://x/", BuiltinOrigin{}, 3030));
}

// A page the rule lets through asks for more than loopback: a kind the SDK
// cannot name (LAN devices, whatever a later runtime adds), a named one, or a
// grant the runtime would save in the profile.
TEST(BackendAccess, OnlyTheLoopbackKindIsGrantedAndNeverSaved) {
  struct Case {
    const char* name;
    PermissionRequestKind kind;
    bool page_may_reach;
    bool kept_out_of_profile;
    bool granted;
  };
  const Case cases[] = {
      {"loopback, from the backend's origin, for this run", PermissionRequestKind::kLoopbackNetwork, true,
       true, true},
      {"loopback, but saved in the profile", PermissionRequestKind::kLoopbackNetwork, true, false, false},
      {"loopback, from another page", PermissionRequestKind::kLoopbackNetwork, false, true, false},
      {"a kind the SDK does not name", PermissionRequestKind::kUnnamed, true, true, false},
      {"a named kind such as the camera", PermissionRequestKind::kOtherNamed, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grants_permission(c.kind, c.page_may_reach, c.kept_out_of_profile), c.granted) << c.name;
  }
}

}  // namespace
}  // namespace orvex
