// Every case of the corpus, compared member by member with what Node's URL
// made of it (tools/url-corpus/generate.mjs wrote the fixture), except the
// few listed where Node departs from the WHATWG URL Standard.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/url/url.h"
#include "platform/posix/idn2_idna.h"

namespace orvex {
namespace {

nlohmann::json load_fixture() {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/unit/url/node_url_fixture.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

// Control characters shown escaped, so that a failing case can be read.
std::string printable(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true);
}

TEST(NodeConformance, EveryCorpusCaseMatchesNodesUrl) {
  const nlohmann::json fixture = load_fixture();
  const auto& entries = fixture.at("entries");
  ASSERT_GT(entries.size(), 500u);
  // As the navigation decision parses: with the platform's IDNA conversion,
  // which also checks "xn--" labels.
  const posix::Idn2Idna idna;
  std::size_t failures_expected = 0;
  std::size_t with_base = 0;
  std::size_t deviations = 0;
  for (const auto& entry : entries) {
    const std::string input = entry.at("input").get<std::string>();
    std::optional<Url> base;
    std::string label = printable(input);
    if (entry.contains("base")) {
      ++with_base;
      const std::string base_text = entry.at("base").get<std::string>();
      label += " against " + printable(base_text);
      base = parse_url(base_text);
      if (!base) {
        ADD_FAILURE() << "the base does not parse: " << label;
        continue;
      }
    }
    SCOPED_TRACE(label);
    const auto url = parse_url(input, base ? &*base : nullptr, &idna);
    if (entry.contains("standard")) {
      // Node departs from the standard here; the standard's result counts.
      ++deviations;
      const auto& standard = entry.at("standard");
      if (standard.value("failure", false)) {
        EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? printable(url->href()) : "");
      } else if (!url) {
        ADD_FAILURE() << "failed to parse, expected " << printable(standard.at("href").get<std::string>());
      } else {
        EXPECT_EQ(url->href(), standard.at("href").get<std::string>());
      }
      continue;
    }
    if (entry.value("failure", false)) {
      ++failures_expected;
      EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? printable(url->href()) : "");
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed to parse, expected " << printable(entry.at("href").get<std::string>());
      continue;
    }
    EXPECT_EQ(url->href(), entry.at("href").get<std::string>());
    EXPECT_EQ(url->protocol(), entry.at("protocol").get<std::string>());
    EXPECT_EQ(url->username(), entry.at("username").get<std::string>());
    EXPECT_EQ(url->password(), entry.at("password").get<std::string>());
    EXPECT_EQ(url->host(), entry.at("host").get<std::string>());
    EXPECT_EQ(url->hostname(), entry.at("hostname").get<std::string>());
    EXPECT_EQ(url->port(), entry.at("port").get<std::string>());
    EXPECT_EQ(url->pathname(), entry.at("pathname").get<std::string>());
    EXPECT_EQ(url->search(), entry.at("search").get<std::string>());
    EXPECT_EQ(url->hash(), entry.at("hash").get<std::string>());
  }
  // The corpus exercises both outcomes and relative resolution.
  EXPECT_GT(failures_expected, 100u);
  EXPECT_GT(with_base, 300u);
  EXPECT_LT(deviations, 20u) << "Node is no reference if it deviates this often";
}

// The href is itself a URL: reading it again must give the same URL, or a
// page and the shell could disagree after one round trip.
TEST(NodeConformance, HrefParsesBackToItself) {
  const nlohmann::json fixture = load_fixture();
  std::size_t checked = 0;
  for (const auto& entry : fixture.at("entries")) {
    if (entry.value("failure", false) || entry.contains("standard")) continue;
    const std::string href = entry.at("href").get<std::string>();
    SCOPED_TRACE(printable(href));
    const auto again = parse_url(href);
    if (!again) {
      ADD_FAILURE() << "the href does not parse";
      continue;
    }
    EXPECT_EQ(again->href(), href);
    ++checked;
  }
  EXPECT_GT(checked, 500u);
}

}  // namespace
}  // namespace orvex
