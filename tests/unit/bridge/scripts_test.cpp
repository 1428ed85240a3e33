// The exact texts the shell hands to the kiosk's page. The expected strings
// are written out by hand, as the page must receive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bridge/kiosk_init_script.h"
#include "core/bridge/legacy_rescue_script.h"
#include "core/bridge/page_callbacks.h"

namespace orvex {
namespace {

TEST(PageCallbackScripts, UpdatePromptCarriesTheVersionAsAJsonString) {
  EXPECT_EQ(
      update_prompt_script("4.12.0"),
      "(function(v){var n=0;function go(){if(window.OrvexNative&&window.OrvexNative.showUpdatePrompt){try{"
      "window.OrvexNative.showUpdatePrompt(v);}catch(e){}}else if(n++<50){setTimeout(go,200);}}go();})("
      "\"4.12.0\");");
}

TEST(PageCallbackScripts, UpdatePromptEscapesTheVersionAndFallsBackToTheEmptyString) {
  struct Case {
    std::string version;
    std::string argument;
  };
  const std::vector<Case> cases = {
      {"4.12.0-\"beta\"", R"("4.12.0-\"beta\"")"},
      {"a\\b\n", R"("a\\b\n")"},
      {"</script>", R"("</script>")"},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"4.12.\xFF", "\"\""},  // not UTF-8
      {"", "\"\""},
  };
  const std::string head =
      "(function(v){var n=0;function go(){if(window.OrvexNative&&window.OrvexNative.showUpdatePrompt){try{"
      "window.OrvexNative.showUpdatePrompt(v);}catch(e){}}else if(n++<50){setTimeout(go,200);}}go();})(";
  for (const auto& c : cases) {
    EXPECT_EQ(update_prompt_script(c.version), head + c.argument + ");") << c.version;
  }
}

TEST(PageCallbackScripts, UpdateEventWritesTheRecordCompactlyInNameOrder) {
  nlohmann::json record;
  record["total"] = 52428800;
  record["phase"] = "downloading";
  record["received"] = 1048576;
  EXPECT_EQ(
      update_event_script(record),
      "(function(e){var n=0;function go(){if(window.OrvexNative&&window.OrvexNative.onShellUpdateEvent){try{"
      "window.OrvexNative.onShellUpdateEvent(e);}catch(err){}}else if(n++<50){setTimeout(go,200);}}go();})("
      "{\"phase\":\"downloading\",\"received\":1048576,\"total\":52428800});");
}

TEST(PageCallbackScripts, UpdateEventReplacesInvalidUtf8InAMessage) {
  const nlohmann::json record = {
      {"phase", "error"}, {"code", "install_failed"}, {"message", "bad \xFF byte"}};
  const std::string script = update_event_script(record);
  EXPECT_NE(
      script.find("{\"code\":\"install_failed\",\"message\":\"bad \xEF\xBF\xBD byte\",\"phase\":\"error\"}"),
      std::string::npos)
      << script;
}

TEST(PageCallbackScripts, DisplayScriptMergesThePayloadThenCallsThePage) {
  const nlohmann::json payload = nlohmann::json::parse(
      R"({"displays":[{"id":"\\\\.\\DISPLAY2","label":"Display 1 — 2560×720","edge":true}],"display":{"placement":"auto"}})");
  EXPECT_EQ(
      display_script(payload),
      "(function(s){try{window.__ORVEX_NATIVE_CAPS__=Object.assign(window.__ORVEX_NATIVE_CAPS__||{},s);}"
      "catch(e){}try{if(window.OrvexNative&&window.OrvexNative.onDisplaysChanged)"
      "window.OrvexNative.onDisplaysChanged(s);}catch(e){}})("
      "{\"display\":{\"placement\":\"auto\"},\"displays\":[{\"edge\":true,\"id\":\"\\\\\\\\.\\\\DISPLAY2\","
      "\"label\":\"Display 1 — 2560×720\"}]});");
}

TEST(PageCallbackScripts, LoginEventDispatchesTheWindowEvent) {
  EXPECT_EQ(login_event_script(),
            "try{window.dispatchEvent(new CustomEvent('orvex:twitch-login'))}catch(e){}");
}

KioskScriptInputs sample_inputs() {
  KioskScriptInputs inputs;
  inputs.shell_version = "4.11.13";
  inputs.port = 3030;
  inputs.builtin_host = "app";
  inputs.self_update = true;
  return inputs;
}

TEST(KioskInitScript, SmallSectionsAreExact) {
  EXPECT_EQ(port_section(3030), "try{window.__ORVEX_PORT__=3030;}catch(e){}");
  EXPECT_EQ(port_section(0), "try{window.__ORVEX_PORT__=0;}catch(e){}");
  EXPECT_EQ(port_section(65535), "try{window.__ORVEX_PORT__=65535;}catch(e){}");
  EXPECT_EQ(setup_section(true), "try{window.__ORVEX_SETUP_AVAILABLE__=true;}catch(e){}");
  EXPECT_EQ(setup_section(false), "try{window.__ORVEX_SETUP_AVAILABLE__=false;}catch(e){}");
}

TEST(KioskInitScript, CapabilitySectionForAPhoneShellOnTheLowPowerGpu) {
  KioskScriptInputs inputs = sample_inputs();
  inputs.gpu_flag = "--force_low_power_gpu";
  inputs.placement = PlacementMode::kPhone;
  inputs.displays = nlohmann::json::parse(
      R"([{"edge":true,"height":720,"id":"\\\\.\\DISPLAY2","label":"Display 1 — 2560×720","primary":false,"scale":1.0,"width":2560}])");
  EXPECT_EQ(
      capability_section(capability_object(inputs)),
      "try{window.__ORVEX_NATIVE_CAPS__=Object.assign(window.__ORVEX_NATIVE_CAPS__||{},"
      "{\"shellVersion\":\"4.11.13\",\"updateEvents\":true,\"shellSelfUpdate\":true,\"lowPowerGpu\":true,"
      "\"displayPicker\":true,\"twitchLogin\":true,\"nativePageZoom\":false,\"displays\":[{\"edge\":true,"
      "\"height\":720,\"id\":\"\\\\\\\\.\\\\DISPLAY2\",\"label\":\"Display 1 — 2560×720\",\"primary\":false,"
      "\"scale\":1.0,\"width\":2560}],\"phoneMode\":true});}catch(e){}");
}

TEST(KioskInitScript, CapabilityValuesFollowTheirInputs) {
  struct Case {
    std::optional<std::string> gpu_flag;
    PlacementMode placement;
    bool self_update;
    bool low_power;
    bool phone;
  };
  const std::vector<Case> cases = {
      {std::nullopt, PlacementMode::kAuto, false, false, false},
      {"--force_low_power_gpu", PlacementMode::kScreen, true, true, false},
      {"--force_high_performance_gpu", PlacementMode::kPhone, false, false, true},
      {"--force_low_power_gpu ", PlacementMode::kAuto, true, false, false},
      {"--FORCE_LOW_POWER_GPU", PlacementMode::kAuto, true, false, false},
  };
  for (const auto& c : cases) {
    KioskScriptInputs inputs = sample_inputs();
    inputs.gpu_flag = c.gpu_flag;
    inputs.placement = c.placement;
    inputs.self_update = c.self_update;
    const auto caps = capability_object(inputs);
    const std::string label = c.gpu_flag.value_or("no flag");
    EXPECT_EQ(caps.at("lowPowerGpu"), c.low_power) << label;
    EXPECT_EQ(caps.at("phoneMode"), c.phone) << label;
    EXPECT_EQ(caps.at("shellSelfUpdate"), c.self_update) << label;
    EXPECT_EQ(caps.at("displays"), nlohmann::ordered_json::array()) << label;
    EXPECT_EQ(caps.size(), 9u) << label;
  }
}

TEST(KioskInitScript, IsFourSectionsJoinedByLineFeeds) {
  KioskScriptInputs inputs = sample_inputs();
  inputs.port = 3031;
  inputs.setup_available = true;
  const std::string script = kiosk_init_script(inputs);
  const std::string expected = static_section("app") + "\n" + capability_section(capability_object(inputs)) +
                               "\n" + "try{window.__ORVEX_PORT__=3031;}catch(e){}" + "\n" +
                               "try{window.__ORVEX_SETUP_AVAILABLE__=true;}catch(e){}";
  EXPECT_EQ(script, expected);

  const std::string stat = static_section("app");
  EXPECT_EQ(stat.rfind("\n(function () {\n", 0), 0u) << "a line feed before the function";
  const std::string tail = "})();\n";
  ASSERT_GE(stat.size(), tail.size());
  EXPECT_EQ(stat.substr(stat.size() - tail.size()), tail) << "a line feed after it";
}

TEST(KioskInitScript, StaticSectionListsTheBuiltInHostAsAStringLiteral) {
  EXPECT_NE(static_section("app").find(R"(["127.0.0.1", "localhost", "::1", "[::1]", "app"])"),
            std::string::npos);
  EXPECT_NE(static_section("tauri.example").find(R"("[::1]", "tauri.example"])"), std::string::npos);
  // A host can never end the string it is written in.
  const std::string hostile = static_section("x\"];alert(1);//</script>");
  EXPECT_NE(hostile.find(R"("x\"];alert(1);//</script>"])"), std::string::npos) << hostile;
  EXPECT_EQ(static_section("a"), static_section("a"));
  EXPECT_NE(static_section("a"), static_section("b"));
}

TEST(KioskInitScript, StaticSectionDoesWhatThePageRelyOn) {
  const std::string stat = static_section("app");
  for (const std::string piece : {
           "try { window.__ORVEX_NATIVE__ = true; } catch (e) {}",
           "window.__ORVEX_NATIVE_CAPS__ = { homeGestureToggle: true, rdpToggle: true };",
           "new URL(u, location.href)",
           R"(document.addEventListener("click", function (e) {)",
           R"(}, true);)",
           R"(target === "_blank" || target === "_new")",
           "pageOpen.apply(window, arguments)",
           R"(e.key === "F11")",
           R"(window.location.href = "orvex-fullscreen:toggle";)",
       }) {
    EXPECT_NE(stat.find(piece), std::string::npos) << piece;
  }
}

TEST(LegacyRescueScript, WrapsThePageFunctionAroundTheVersion) {
  const std::string script = legacy_rescue_script("4.11.13");
  EXPECT_EQ(script.rfind("(function (shellVer) {", 0), 0u);
  const std::string tail = "})(\"4.11.13\");";
  ASSERT_GT(script.size(), tail.size());
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  const std::string body = script.substr(0, script.size() - tail.size());
  EXPECT_EQ(legacy_rescue_script("v5.0.0"), body + "})(\"v5.0.0\");");
  EXPECT_EQ(legacy_rescue_script("5.0.\xC0"), body + "})(\"\");") << "not UTF-8: the empty JSON string";
}

TEST(LegacyRescueScript, CarriesEveryTextExactly) {
  const std::string script = legacy_rescue_script("4.11.13");
  for (const std::string text : {
           "typeof window.OrvexUpdate.nativeOrchestrate === 'function'",
           "window.__orvexLegacyRescue = true;",
           "'/version'",
           "'/update/self-status'",
           "'/update/prepare', { method: 'POST' }",
           "'/update/apply', { method: 'POST' }",
           "{ cache: 'no-store' }",
           "2500",
           "ticks > 144",
           "'Dashboard update available'",
           "'Tap to install the latest dashboard (v' + plainVer + ').'",
           "duration: 0",
           "'Updating the dashboard\xE2\x80\xA6'",
           "'The page reloads by itself when it is done.'",
           "'Update failed'",
           "'Could not prepare the update' + (reply && reply.error ? ' (' + reply.error + ')' : '') + '.'",
           "'The dashboard update did not complete and the previous version is still running. Restart the "
           "app to "
           "try again.'",
           "'Could not reach the dashboard backend.'",
           "location.reload()",
       }) {
    EXPECT_NE(script.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace orvex
