// The shell's identity: defined once, used as keys by the log, the data
// folders, the single-instance facility, the page and the update check.
#pragma once

#include <string_view>

#include "orvex/build_settings.h"

namespace orvex::identity {

inline constexpr std::string_view kProductName = "Orvex";
// Defined in a source generated from ORVEX_VERSION, so that a release of
// another version recompiles that one file.
extern const std::string_view kVersion;
inline constexpr std::string_view kIdentifier = "com.lanterbrook.orvex";
inline constexpr std::string_view kDescription = "Orvex native kiosk shell for any second screen";

// Where the installed backend bootstrap script sits below the resource folder.
inline constexpr std::string_view kBootstrapScriptRelative = "windows/orvex-bootstrap.ps1";

}  // namespace orvex::identity
