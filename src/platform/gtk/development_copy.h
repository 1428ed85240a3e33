// A copy of the shell that someone is trying out in a CMake build tree or a
// source tree is not an installed one: it must not register itself to start
// at every sign-in. The rule: the executable is a trial copy when a folder
// from its own up to the root holds "CMakeCache.txt" (every CMake build tree
// has one at its top) or "CMakeLists.txt" (a source tree). Installed copies
// live in folders that hold neither (/usr/bin, /usr/local/bin, /opt/...).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/ports/sign_in_entry.h"

namespace orvex::gtk {

// The build or source tree the executable lies in, or nothing for an
// installed copy. `exists` answers whether a path names a file.
std::optional<std::string> development_tree(std::string_view executable,
                                            const std::function<bool(const std::string&)>& exists);

// The same, asking the file system.
std::optional<std::string> development_tree(std::string_view executable);

// The sign-in entry of a trial copy: left as it is. Every question fails
// and nothing is written or removed, so the core's sync does nothing.
class UntouchedSignInEntry final : public SignInEntry {
 public:
  std::optional<bool> is_enabled() override { return std::nullopt; }
  bool enable() override { return false; }
  bool disable() override { return false; }
  long write_command_line(const std::string&) override;
};

}  // namespace orvex::gtk
