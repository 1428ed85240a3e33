// The page-side rescue for dashboards older than the shell's own update
// orchestration: when the shell is newer than the backend's dashboard, it
// offers (through OrvexToast) to update the dashboard and drives that update
// over the backend's "/update/..." endpoints.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// "(function (shellVer) {" ... "})(" + the version as a JSON string + ");".
// The version becomes the empty JSON string when it is not UTF-8.
std::string legacy_rescue_script(std::string_view shell_version);

}  // namespace orvex
