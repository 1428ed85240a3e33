// The system's default handlers through ShellExecuteExW.
#pragma once

#include <functional>

#include "core/ports/opener.h"

namespace orvex::win32 {

class Win32Opener final : public Opener {
 public:
  // Runs a hand-off away from the caller's thread.
  using Runner = std::function<bool(std::function<void()> work)>;

  // Without a runner each hand-off gets a thread of its own.
  explicit Win32Opener(Runner runner = {});

  // A URL is handed off on another thread and true means only that it was
  // handed off: the kiosk's navigation decision, which runs this, must
  // return at once, and a handler may take seconds to start (or show a
  // dialog). A file is opened before this returns, so that a failure can
  // be answered (the crash log falls back to its folder).
  bool open(const std::string& target) override;
  // False, and nothing opens, when the file does not exist.
  bool reveal(const std::string& file) override;
  bool launch(const std::string& program, const std::vector<std::string>& arguments) override;

 private:
  Runner runner_;
};

// True for text that starts with a URL scheme ("https:", "mailto:"); a
// drive letter ("C:\...") is a path, not a scheme.
bool has_url_scheme(const std::string& target);

}  // namespace orvex::win32
