// The last step of an update: what happens to the verified download.
#pragma once

#include <string>
#include <string_view>

namespace orvex::update {

enum class InstallStatus {
  kInstalled,   // the new version is in place; the shell restarts itself
  kHandedOver,  // an installer took over and the shell was told to exit
  kFailed,
};

struct InstallOutcome {
  InstallStatus status = InstallStatus::kFailed;
  std::string error;  // for kFailed
};

class Installer {
 public:
  virtual ~Installer() = default;
  // Called only with bytes whose signature has been checked. May be called
  // from several runs at once.
  virtual InstallOutcome install(std::string_view verified_bytes) = 0;
};

}  // namespace orvex::update
