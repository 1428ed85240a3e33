// How a program and its argument list become the one command-line string that
// CreateProcessW takes, so that the child's C runtime (and CommandLineToArgvW)
// splits it back into exactly the same arguments. The Windows processes
// adapter only calls this; the rules live here where they can be tested.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// One argument, quoted when it is empty or holds a space, tab, line feed,
// vertical tab or double quote. Inside quotes, a double quote is escaped with
// a backslash and the backslashes right before a double quote (or before the
// closing quote) are doubled; other backslashes stay single.
std::string quote_windows_argument(std::string_view argument);

// The program in double quotes (the first token is read up to the next quote,
// without escapes, and Windows paths cannot hold a quote), then each argument
// quoted as above, separated by single spaces.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& arguments);

// The parameters string for starting a program through the shell (the
// opener's launch): the arguments quoted as above and joined with single
// spaces, except an installer property assignment NAME="value" (a name of
// letters, digits, "_" and ".", a value without quotes), which Windows
// Installer reads itself and which passes as it is: quoted again it would
// reach msiexec as one unrecognised argument.
std::string windows_launch_parameters(const std::vector<std::string>& arguments);

}  // namespace orvex
