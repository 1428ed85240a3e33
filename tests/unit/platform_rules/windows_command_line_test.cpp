// The command line must come apart in the child exactly as the shell meant
// it: every case is checked against the expected text and against a parser
// that follows the Windows C runtime's splitting rules.
#include "core/platform_rules/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

// The C runtime's argument splitting (as CommandLineToArgvW does it): the
// program token runs to the next quote when it starts with one; for the
// arguments, 2n backslashes before a quote give n backslashes and the quote
// toggles quoting, 2n+1 give n backslashes and a literal quote, backslashes
// not before a quote are literal, and blanks outside quotes separate.
std::vector<std::string> split_windows_command_line(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  std::string program;
  if (!line.empty() && line[0] == '"') {
    const auto end = line.find('"', 1);
    program = line.substr(1, end - 1);
    i = end == std::string::npos ? line.size() : end + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') program += line[i++];
  }
  parts.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string argument;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t backslashes = 0;
        while (i < line.size() && line[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < line.size() && line[i] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(backslashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      argument += c;
      ++i;
    }
    parts.push_back(argument);
  }
  return parts;
}

struct QuoteCase {
  std::string name;
  std::string argument;
  std::string quoted;
};

class QuoteWindowsArgumentTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArgumentTest, QuotesByTheRuntimeRulesAndSplitsBackToTheSameArgument) {
  const auto& c = GetParam();
  EXPECT_EQ(quote_windows_argument(c.argument), c.quoted);
  const auto parts = split_windows_command_line("\"C:\\p.exe\" " + quote_windows_argument(c.argument));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1], c.argument);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteWindowsArgumentTest,
    ::testing::Values(QuoteCase{"Plain", "/Query", "/Query"}, QuoteCase{"Empty", "", "\"\""},
                      QuoteCase{"Spaces", "Orvex Edge Widget", "\"Orvex Edge Widget\""},
                      QuoteCase{"Tab", "a\tb", "\"a\tb\""},
                      QuoteCase{"LineFeedAndVerticalTab", "a\nb\vc", "\"a\nb\vc\""},
                      QuoteCase{"BackslashesWithoutQuotesStay", "C:\\dir\\file.ps1", "C:\\dir\\file.ps1"},
                      QuoteCase{"TrailingBackslashesUnquotedStay", "dir\\\\", "dir\\\\"},
                      QuoteCase{"TrailingBackslashDoubledBeforeClosingQuote", "C:\\Program Files\\Orvex\\",
                                "\"C:\\Program Files\\Orvex\\\\\""},
                      QuoteCase{"QuotesEscaped", "say \"hi\"", "\"say \\\"hi\\\"\""},
                      QuoteCase{"LoneQuote", "\"", "\"\\\"\""},
                      QuoteCase{"BackslashBeforeQuoteDoubledPlusOne", "a\\\"b", "\"a\\\\\\\"b\""},
                      QuoteCase{"TwoBackslashesBeforeQuote", "a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
                      QuoteCase{"BackslashesInsideQuotedTextNotBeforeQuote", "C:\\Program Files\\x.ps1",
                                "\"C:\\Program Files\\x.ps1\""},
                      QuoteCase{"PowerShellCommand",
                                "$t = Get-ScheduledTask -TaskName 'Orvex Edge Widget' | Out-Null",
                                "\"$t = Get-ScheduledTask -TaskName 'Orvex Edge Widget' | Out-Null\""}),
    [](const ::testing::TestParamInfo<QuoteCase>& param_info) { return param_info.param.name; });

TEST(WindowsCommandLineTest, TheProgramIsQuotedAndEveryArgumentComesBackInOrder) {
  const std::vector<std::string> arguments{
      "-NoProfile", "-File", "C:\\Program Files\\Orvex\\windows\\b.ps1", "", "x\\\"y\\", "end"};
  const std::string line =
      windows_command_line("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", arguments);
  EXPECT_EQ(
      line.rfind("\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -NoProfile -File ", 0),
      0u)
      << line;
  auto parts = split_windows_command_line(line);
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts.front(), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  parts.erase(parts.begin());
  EXPECT_EQ(parts, arguments);
}

TEST(WindowsCommandLineTest, AProgramPathWithSpacesStaysOneToken) {
  const auto parts =
      split_windows_command_line(windows_command_line("C:\\Program Files\\Orvex\\orvex.exe", {}));
  EXPECT_EQ(parts, (std::vector<std::string>{"C:\\Program Files\\Orvex\\orvex.exe"}));
}

TEST(WindowsLaunchParameters, InstallerPropertiesPassAsTheyAreAndEverythingElseIsQuoted) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"/i", R"(C:\Users\A B\orvex.msi)", "/passive", "AUTOLAUNCHAPP=True",
        R"(LAUNCHAPPARGS="--autostart")"},
       R"(/i "C:\Users\A B\orvex.msi" /passive AUTOLAUNCHAPP=True LAUNCHAPPARGS="--autostart")"},
      {{R"(LAUNCHAPPARGS="")"}, R"(LAUNCHAPPARGS="")"},
      {{R"(LAUNCHAPPARGS="a b")"}, R"(LAUNCHAPPARGS="a b")"},
      // Not a property: a quote inside the value, no name, a blank in the name.
      {{R"(P="a"b")"}, R"("P=\"a\"b\"")"},
      {{R"(="x")"}, R"("=\"x\"")"},
      {{R"(A B="x")"}, R"("A B=\"x\"")"},
      {{"/P", "/R", "/UPDATE", "/ARGS", "--autostart"}, "/P /R /UPDATE /ARGS --autostart"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_launch_parameters(c.arguments), c.expected);
  }
}

}  // namespace
}  // namespace orvex
