// The system's IDNA conversion as the Idna port hands it out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/win32_idna.h"

namespace orvex::win32 {
namespace {

TEST(Win32Idna, ConvertsLabelByLabelAndKeepsEmptyLabels) {
  struct Case {
    std::string input;
    std::optional<std::string> ascii;
  };
  const Case cases[] = {
      {"b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"\xE4\xBE\x8B.jp", "xn--fsq.jp"},
      // Labels with other letters are case-folded; ASCII labels come back as
      // they are (the core lower-cases the answer).
      {"B\xC3\x9C"
       "CHER.Example",
       "xn--bcher-kva.Example"},
      {"example.com", "example.com"},
      // Empty labels, the trailing one included, stay where they are.
      {"a..\xC3\xBC.", "a..xn--tda."},
      {"", ""},
      // The other full stops separate labels as well.
      {"\xC3\xBC\xE3\x80\x82"
       "com",
       "xn--tda.com"},
      {"\xC3\xBC\xEF\xBC\x8E"
       "com",
       "xn--tda.com"},
      // Refused: text that is not UTF-8, a NUL, a label too long for DNS.
      {"\xFF.com", std::nullopt},
      {std::string("a\0b.com", 7), std::nullopt},
      {std::string(64, 'a') + ".com", std::nullopt},
      {"\xC3\xBC" + std::string(70, 'a') + ".com", std::nullopt},
  };
  const Win32Idna idna;
  for (const auto& c : cases) {
    EXPECT_EQ(idna.to_ascii(c.input), c.ascii) << c.input;
  }
}

}  // namespace
}  // namespace orvex::win32
