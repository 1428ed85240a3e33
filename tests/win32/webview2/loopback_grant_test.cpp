// Which permission requests the WebView2 adapter may grant at all: a page
// that may reach the backend asks with a kind this SDK does not name (the
// unknown kind, LAN devices, a kind a later runtime adds) or a named one.
#include <gtest/gtest.h>

#include "platform/win32/webview2/loopback_grant.h"

namespace orvex::win32 {
namespace {

TEST(LoopbackGrant, NoKindThisSdkCannotNameCountsAsTheLoopbackKind) {
  struct Case {
    const char* name;
    COREWEBVIEW2_PERMISSION_KIND kind;
    PermissionRequestKind expected;
  };
  const Case cases[] = {
      {"the unknown kind", COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, PermissionRequestKind::kUnnamed},
      {"the first kind after the last named one",
       static_cast<COREWEBVIEW2_PERMISSION_KIND>(COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE + 1),
       PermissionRequestKind::kUnnamed},
      {"the second kind after it",
       static_cast<COREWEBVIEW2_PERMISSION_KIND>(COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE + 2),
       PermissionRequestKind::kUnnamed},
      {"the camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA, PermissionRequestKind::kOtherNamed},
      {"persistent storage", COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE,
       PermissionRequestKind::kOtherNamed},
  };
  for (const auto& c : cases) {
    const PermissionRequestKind kind = permission_request_kind(c.kind);
    EXPECT_EQ(kind, c.expected) << c.name;
    // The backend's own page, with the grant kept out of the profile: still
    // nothing is granted for these.
    EXPECT_FALSE(grants_permission(kind, true, true)) << c.name;
  }
}

}  // namespace
}  // namespace orvex::win32
