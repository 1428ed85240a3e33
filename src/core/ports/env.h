// Environment variables of the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class Env {
 public:
  virtual ~Env() = default;
  // The variable's value as UTF-8, or nothing when it is unset or not valid text.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

}  // namespace orvex
