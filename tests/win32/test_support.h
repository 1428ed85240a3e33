// Helpers for the Win32 adapter's tests: a temporary folder and a message
// pump that runs until a condition holds.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace orvex::win32::testing {

// A fresh folder under the temporary folder, removed with its files.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Dispatches messages of this thread until the condition holds or the limit
// passes; returns the condition's last value.
bool pump_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

// This test program's own path.
std::string own_executable();

}  // namespace orvex::win32::testing
