/*
 * Checks two table-driven rules. classify_adapter maps an adapter description to discrete,
 * integrated or neither. is_hybrid_graphics reports a list as hybrid only when real adapters of
 * both classes appear in it. Each row carries its input and expected result, and the row's
 * description or label is streamed into the failure message so a failing row names itself.
 */
#include "core/gpu/adapter_class.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/screens/screen_fixtures.h"

namespace orvex {
namespace {

using test::adapter;

TEST(ClassifyAdapter, DescriptionsToClasses) {
  struct Case {
    const char* description;
    AdapterClass expected;
  };
  // The two descriptions of the same card land in different classes, one discrete and one
  // integrated. The three-word Vega row matches neither list, while the longer Vega rows ending in
  // Graphics are integrated. So the result hangs on the exact wording, not on the model alone. The
  // empty description falls through to kNeither, and an all-capital description still matches.
  const std::vector<Case> cases = {
      {"NVIDIA GeForce RTX 3060 Laptop GPU", AdapterClass::kDiscrete},
      {"NVIDIA GeForce GTX 1650", AdapterClass::kDiscrete},
      {"NVIDIA Quadro P2000", AdapterClass::kDiscrete},
      {"NVIDIA TITAN RTX", AdapterClass::kDiscrete},
      {"NVIDIA RTX A2000", AdapterClass::kDiscrete},
      {"AMD Radeon RX 7800 XT", AdapterClass::kDiscrete},
      {"AMD Radeon Pro W6800", AdapterClass::kDiscrete},
      {"Intel Arc A770", AdapterClass::kDiscrete},
      {"Intel(R) Arc(TM) A770 Graphics", AdapterClass::kIntegrated},
      {"Intel(R) UHD Graphics 620", AdapterClass::kIntegrated},
      {"Intel(R) Iris(R) Xe Graphics", AdapterClass::kIntegrated},
      {"AMD Radeon(TM) Graphics", AdapterClass::kIntegrated},
      {"AMD Radeon Graphics", AdapterClass::kIntegrated},
      {"Radeon Graphics", AdapterClass::kIntegrated},
      {"AMD Radeon(TM) Vega 8 Graphics", AdapterClass::kIntegrated},
      {"Radeon Vega Mobile Graphics", AdapterClass::kIntegrated},
      {"AMD Radeon Vega", AdapterClass::kNeither},
      {"Microsoft Basic Display Adapter", AdapterClass::kNeither},
      {"Parsec Virtual Display Adapter", AdapterClass::kNeither},
      {"", AdapterClass::kNeither},
      // Matches both lists: discrete wins.
      {"Intel GeForce Bridge", AdapterClass::kDiscrete},
      {"AMD Radeon RX Vega 56 Graphics", AdapterClass::kDiscrete},
      // Plain substring tests, so some unlikely names match.
      {"Monarc Display", AdapterClass::kDiscrete},
      {"INTELLIGENT DISPLAY", AdapterClass::kIntegrated},
  };
  // EXPECT_EQ rather than an assertion keeps the loop going, so every wrong row is reported in one
  // run, each tagged with its own description.
  for (const auto& c : cases) EXPECT_EQ(classify_adapter(c.description), c.expected) << c.description;
}

TEST(HybridGraphics, NeedsAnIntegratedAndADiscreteRealAdapter) {
  struct Case {
    const char* label;
    AdapterList adapters;
    bool hybrid;
  };
  // marked_virtual keeps an integrated description but sets is_virtual, so its row shows that the
  // field alone keeps an adapter from counting.
  DisplayAdapter marked_virtual = adapter("Intel(R) UHD Graphics 630", R"(\\.\DISPLAY3)");
  marked_virtual.is_virtual = true;
  // Rows trace as follows. The laptop pair has one integrated and one discrete adapter, so it is
  // hybrid. Two identical discrete cards, or an integrated beside an unclassified adapter, lack
  // one class. The virtual rows never supply the integrated half. The adapter matching both lists
  // classifies discrete, as in the table above, so beside another discrete card there is still no
  // integrated half.
  const std::vector<Case> cases = {
      {"none", {}, false},
      {"Intel and NVIDIA laptop",
       {adapter("Intel(R) UHD Graphics 620", "1"), adapter("NVIDIA GeForce RTX 3060 Laptop GPU", "2")},
       true},
      {"NVIDIA only",
       {adapter("NVIDIA GeForce RTX 4080", "1"), adapter("NVIDIA GeForce RTX 4080", "2")},
       false},
      {"AMD APU and AMD card",
       {adapter("AMD Radeon(TM) Graphics", "1"), adapter("AMD Radeon RX 7800 XT", "2")},
       true},
      {"Intel only", {adapter("Intel(R) UHD Graphics 620", "1")}, false},
      {"integrated plus unknown",
       {adapter("Intel(R) UHD Graphics 620", "1"), adapter("Basic Display", "2")},
       false},
      {"discrete beside a virtual display named like an integrated one",
       {adapter("NVIDIA GeForce RTX 3060", "1"), adapter("Intel Virtual Display", "2")},
       false},
      {"discrete beside an adapter marked virtual",
       {adapter("NVIDIA GeForce RTX 3060", "1"), marked_virtual},
       false},
      {"discrete beside something matching both lists",
       {adapter("NVIDIA GeForce RTX 3060", "1"), adapter("Intel GeForce Bridge", "2")},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_hybrid_graphics(c.adapters), c.hybrid) << c.label;
}

}  // namespace
}  // namespace orvex
