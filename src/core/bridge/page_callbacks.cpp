#include "core/bridge/page_callbacks.h"

#include "core/bridge/script_json.h"

namespace orvex {

std::string update_prompt_script(std::string_view offered_version) {
  return "(function(v){var n=0;function go(){if(window.OrvexNative&&window.OrvexNative.showUpdatePrompt){try{"
         "window.OrvexNative.showUpdatePrompt(v);}catch(e){}}else if(n++<50){setTimeout(go,200);}}go();})(" +
         json_string_or_empty(offered_version) + ");";
}

std::string update_event_script(const nlohmann::json& record) {
  return "(function(e){var n=0;function "
         "go(){if(window.OrvexNative&&window.OrvexNative.onShellUpdateEvent){try{"
         "window.OrvexNative.onShellUpdateEvent(e);}catch(err){}}else "
         "if(n++<50){setTimeout(go,200);}}go();})(" +
         compact_json(record) + ");";
}

std::string display_script(const nlohmann::json& payload) {
  return "(function(s){try{window.__ORVEX_NATIVE_CAPS__=Object.assign(window.__ORVEX_NATIVE_CAPS__||{},s);}"
         "catch(e){}try{if(window.OrvexNative&&window.OrvexNative.onDisplaysChanged)"
         "window.OrvexNative.onDisplaysChanged(s);}catch(e){}})(" +
         compact_json(payload) + ");";
}

std::string login_event_script() {
  return "try{window.dispatchEvent(new CustomEvent('orvex:twitch-login'))}catch(e){}";
}

}  // namespace orvex
