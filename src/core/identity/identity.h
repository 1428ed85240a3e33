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
// The Windows taskbar's name for the shell (its Application User Model ID):
// orvex.exe claims it for its windows, and the installer gives it to the
// shortcuts it makes, so that a pinned shortcut and the running windows are
// one taskbar button. resources/windows/installer.nsi reads it from this
// line when it is built: keep the name and the form of the line.
inline constexpr std::string_view kAppUserModelId = "Lanterbrook.Orvex";
// The taskbar's rules for the name: at most 128 characters, no spaces,
// CompanyName.ProductName.
static_assert(!kAppUserModelId.empty() && kAppUserModelId.size() <= 128);
static_assert(kAppUserModelId.find(' ') == std::string_view::npos);
static_assert(kAppUserModelId.find('.') != std::string_view::npos);

// Where the installed backend bootstrap script sits below the resource folder.
inline constexpr std::string_view kBootstrapScriptRelative = "windows/orvex-bootstrap.ps1";

}  // namespace orvex::identity
