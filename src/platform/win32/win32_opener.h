// The system's default handlers through ShellExecuteExW.
#pragma once

#include "core/ports/opener.h"

namespace orvex::win32 {

class Win32Opener final : public Opener {
 public:
  bool open(const std::string& target) override;
  bool reveal(const std::string& file) override;
  bool launch(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace orvex::win32
