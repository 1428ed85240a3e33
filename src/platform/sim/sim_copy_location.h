// A simulated answer about the running copy's place: whatever the test says,
// or no answer at all; every question is recorded.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/copy_location.h"

namespace orvex::sim {

class SimCopyLocation final : public CopyLocation {
 public:
  std::optional<CopyFacts> facts_of(const std::string& executable) override {
    std::lock_guard lock(mutex_);
    asked_.push_back(executable);
    return facts_;
  }
  void set_facts(std::optional<CopyFacts> facts) {
    std::lock_guard lock(mutex_);
    facts_ = std::move(facts);
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<CopyFacts> facts_;
  std::vector<std::string> asked_;
};

}  // namespace orvex::sim
