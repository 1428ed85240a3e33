// The system's default handler for URLs and files.
#pragma once

#include <string>

namespace orvex {

class Opener {
 public:
  virtual ~Opener() = default;
  // Hands the URL or file path to its default handler without waiting.
  virtual bool open(const std::string& target) = 0;
  // Shows the file selected in the system's file manager.
  virtual bool reveal(const std::string& file) = 0;
};

}  // namespace orvex
