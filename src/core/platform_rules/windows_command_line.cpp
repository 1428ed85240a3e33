/*
 * Turns argument lists into Windows command-line text. One escaping routine serves both the full
 * process command line, which puts the program first in plain quotes, and the shell-launch
 * parameters, which pass NAME="value" installer properties through untouched.
 */
#include "core/platform_rules/windows_command_line.h"

namespace orvex {

std::string quote_windows_argument(std::string_view argument) {
  // A non-empty argument with no whitespace or quote passes unchanged, backslashes included,
  // because backslashes only matter before a quote.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      // Backslashes are held back until the next character shows whether a quote follows them. For
      // example, a\"b becomes "a\\\"b".
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Every pending backslash doubled, then one more to escape the quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // The closing quote must not be escaped by trailing backslashes.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

namespace {

bool is_installer_property(std::string_view argument) {
  const auto equals = argument.find('=');
  // No '=' at all, or an '=' at the start with an empty name, means this is not a property.
  if (equals == 0 || equals == std::string_view::npos) return false;
  for (const char c : argument.substr(0, equals)) {
    const bool name_char =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!name_char) return false;
  }
  const auto value = argument.substr(equals + 1);
  // The value must be wrapped in quotes with none inside. For example, DIR="C:\x" qualifies, but
  // DIR=C:\x and DIR="a"b" are quoted like any other argument.
  return value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
         value.substr(1, value.size() - 2).find('"') == std::string_view::npos;
}

}  // namespace

std::string windows_launch_parameters(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += is_installer_property(argument) ? argument : quote_windows_argument(argument);
  }
  return line;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& arguments) {
  std::string line = "\"";
  line += program;
  line += '"';
  for (const auto& argument : arguments) {
    line += ' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

}  // namespace orvex
