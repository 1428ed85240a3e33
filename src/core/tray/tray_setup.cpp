/*
 * Gathers the menu inputs once from the preference store and the screens port. It then builds the
 * menu, a handler seeded from that menu, and the tray icon, whose callback forwards each chosen id
 * to the handler.
 */
#include "core/tray/tray_setup.h"

#include <string>

#include "core/gpu/adapter_class.h"
#include "core/screens/edge.h"

namespace orvex {

TrayMenuInputs read_tray_menu_inputs(const PrefsStore& prefs, Screens& screens) {
  TrayMenuInputs inputs;
  inputs.prefs = prefs.load();
  // An unreadable list leaves `screens` empty, which hides the screen submenu.
  if (auto list = screens.list()) inputs.screens = std::move(*list);
  inputs.primary = screens.primary();

  // The adapters are read once at most and shared by the two questions.
  bool adapters_read = false;
  std::optional<AdapterList> adapters;
  // Caches the first result, an empty one too, so find_edge and the hybrid check together read the
  // adapters at most once.
  auto read_adapters = [&]() -> std::optional<AdapterList> {
    if (!adapters_read) {
      adapters = screens.adapters();
      adapters_read = true;
    }
    return adapters;
  };
  inputs.edge = find_edge(inputs.screens, read_adapters);
  const auto all_adapters = read_adapters();
  inputs.hybrid_graphics = all_adapters && is_hybrid_graphics(*all_adapters);
  return inputs;
}

std::shared_ptr<TrayMenuHandler> start_tray(Tray& tray, Screens& screens, const TrayContext& context,
                                            std::ostream& errors) {
  TrayMenuInputs inputs = read_tray_menu_inputs(context.prefs, screens);
  TrayMenu menu = build_tray_menu(inputs);
  // Made before the menu is moved into the options below.
  auto handler = std::make_shared<TrayMenuHandler>(context, tray, menu);

  TrayIconOptions options;
  options.tooltip = std::string(kTrayTooltip);
  options.menu = std::move(menu);
  // The callback holds its own shared pointer, so the handler lives as long as the callback does.
  options.on_menu_event = [handler](const std::string& id) { handler->on_menu_event(id); };
  if (auto error = tray.build(std::move(options))) {
    errors << "failed to build tray icon: " << *error << '\n';
    errors.flush();
    return nullptr;
  }
  return handler;
}

}  // namespace orvex
