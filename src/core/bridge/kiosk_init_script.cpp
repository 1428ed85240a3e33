#include "core/bridge/kiosk_init_script.h"

#include "core/bridge/script_json.h"
#include "core/gpu/render_gpu.h"

namespace orvex {
namespace {

// Split around the one place where the built-in host goes.
constexpr std::string_view kStaticHead = R"JS(
(function () {
  // The shared dashboard offers shell-only features when it sees this.
  try { window.__ORVEX_NATIVE__ = true; } catch (e) {}
  try { window.__ORVEX_NATIVE_CAPS__ = { homeGestureToggle: true, rdpToggle: true }; } catch (e) {}

  // Mail and phone links leave the kiosk, and so do web addresses on any host
  // but the backend's loopback names and the shell's built-in pages.
  function isExternal(u) {
    try {
      var url = new URL(u, location.href);
      if (url.protocol === "mailto:" || url.protocol === "tel:") return true;
      if (url.protocol !== "http:" && url.protocol !== "https:") return false;
      var own = ["127.0.0.1", "localhost", "::1", "[::1]", )JS";

constexpr std::string_view kStaticTail = R"JS(];
      return own.indexOf(url.hostname) < 0;
    } catch (e) {
      return false;
    }
  }

  // A new-window link to an outside address navigates the kiosk itself; the
  // shell refuses that navigation and hands the address to the system.
  try {
    document.addEventListener("click", function (e) {
      try {
        var t = e.target;
        if (!t || typeof t.closest !== "function") return;
        var a = t.closest("a[href]");
        if (!a) return;
        var target = String(a.target || "").toLowerCase();
        if ((target === "_blank" || target === "_new") && isExternal(a.href)) {
          e.preventDefault();
          e.stopPropagation();
          window.location.href = a.href;
        }
      } catch (err) {}
    }, true);
  } catch (e) {}

  try {
    var pageOpen = window.open;
    window.open = function (u) {
      try {
        if (isExternal(u)) {
          window.location.href = u;
          return null;
        }
      } catch (e) {}
      try {
        return pageOpen.apply(window, arguments);
      } catch (e) {
        return null;
      }
    };
  } catch (e) {}

  try {
    document.addEventListener("keydown", function (e) {
      try {
        if (e.key === "F11") {
          e.preventDefault();
          window.location.href = "orvex-fullscreen:toggle";
        }
      } catch (err) {}
    });
  } catch (e) {}
})();
)JS";

}  // namespace

std::string static_section(std::string_view builtin_host) {
  std::string text;
  text.reserve(kStaticHead.size() + kStaticTail.size() + builtin_host.size() + 2);
  text += kStaticHead;
  text += compact_json(nlohmann::json(std::string(builtin_host)));
  text += kStaticTail;
  return text;
}

nlohmann::ordered_json capability_object(const KioskScriptInputs& inputs) {
  nlohmann::ordered_json caps = nlohmann::ordered_json::object();
  caps["shellVersion"] = inputs.shell_version;
  caps["updateEvents"] = true;
  caps["shellSelfUpdate"] = inputs.self_update;
  caps["lowPowerGpu"] = inputs.gpu_flag.has_value() && *inputs.gpu_flag == kLowPowerGpuFlag;
  caps["displayPicker"] = true;
  caps["twitchLogin"] = true;
  caps["nativePageZoom"] = false;
  caps["displays"] = nlohmann::ordered_json(inputs.displays);
  caps["phoneMode"] = inputs.placement == PlacementMode::kPhone;
  return caps;
}

std::string capability_section(const nlohmann::ordered_json& capabilities) {
  return "try{window.__ORVEX_NATIVE_CAPS__=Object.assign(window.__ORVEX_NATIVE_CAPS__||{}," +
         compact_json(capabilities) + ");}catch(e){}";
}

std::string port_section(std::uint16_t port) {
  return "try{window.__ORVEX_PORT__=" + std::to_string(port) + ";}catch(e){}";
}

std::string setup_section(bool setup_available) {
  return std::string("try{window.__ORVEX_SETUP_AVAILABLE__=") + (setup_available ? "true" : "false") +
         ";}catch(e){}";
}

std::string kiosk_init_script(const KioskScriptInputs& inputs) {
  return static_section(inputs.builtin_host) + "\n" + capability_section(capability_object(inputs)) + "\n" +
         port_section(inputs.port) + "\n" + setup_section(inputs.setup_available);
}

}  // namespace orvex
