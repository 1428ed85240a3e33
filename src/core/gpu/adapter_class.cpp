#include "core/gpu/adapter_class.h"

#include <array>
#include <string>

#include "core/screens/edge.h"
#include "core/screens/text_case.h"

namespace orvex {
namespace {

constexpr std::array<std::string_view, 8> kDiscreteMarks = {"geforce", "rtx",       "gtx",        "quadro",
                                                            "titan",   "radeon rx", "radeon pro", "arc "};
constexpr std::array<std::string_view, 4> kIntegratedMarks = {"intel", "radeon(tm) graphics",
                                                              "amd radeon graphics", "radeon graphics"};

bool contains(const std::string& text, std::string_view mark) {
  return text.find(mark) != std::string::npos;
}

}  // namespace

AdapterClass classify_adapter(std::string_view description) {
  const std::string text = ascii_lower(description);
  for (const auto mark : kDiscreteMarks) {
    if (contains(text, mark)) return AdapterClass::kDiscrete;
  }
  for (const auto mark : kIntegratedMarks) {
    if (contains(text, mark)) return AdapterClass::kIntegrated;
  }
  if (contains(text, "vega") && contains(text, "graphics")) return AdapterClass::kIntegrated;
  return AdapterClass::kNeither;
}

bool is_hybrid_graphics(const AdapterList& adapters) {
  bool integrated = false;
  bool discrete = false;
  for (const auto& adapter : adapters) {
    if (adapter.is_virtual || is_virtual_display(adapter.description)) continue;
    const AdapterClass kind = classify_adapter(adapter.description);
    integrated = integrated || kind == AdapterClass::kIntegrated;
    discrete = discrete || kind == AdapterClass::kDiscrete;
  }
  return integrated && discrete;
}

}  // namespace orvex
