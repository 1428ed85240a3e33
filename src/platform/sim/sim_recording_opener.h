#pragma once
// An opener that keeps what the shell hands to the system's default handler,
// for the tools that judge navigations without opening anything.
#include <string>
#include <vector>

#include "core/ports/opener.h"

namespace orvex::sim {

class RecordingOpener final : public Opener {
 public:
  bool open(const std::string& target) override {
    opened.push_back(target);
    return true;
  }
  bool reveal(const std::string&) override { return false; }
  bool launch(const std::string&, const std::vector<std::string>&) override { return false; }

  std::vector<std::string> opened;
};

}  // namespace orvex::sim
