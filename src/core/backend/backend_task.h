// The backend's logon task and the page flags the shell sets about it.
#pragma once

#include <string_view>

namespace orvex {

inline constexpr std::string_view kBackendTaskName = "Orvex Edge Widget";

// Evaluated in the kiosk page, exactly as the page expects them.
inline constexpr std::string_view kBackendAbsentScript =
    "try{window.__ORVEX_BACKEND_ABSENT__=true;}catch(e){}";
inline constexpr std::string_view kTaskDisabledScript = "try{window.__ORVEX_TASK_DISABLED__=true;}catch(e){}";
inline constexpr std::string_view kTaskEnableFailedScript =
    "try{window.__ORVEX_TASK_ENABLE_FAILED__=true;}catch(e){}";

}  // namespace orvex
