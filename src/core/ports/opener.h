// The system's default handler for URLs and files.
#pragma once

#include <string>
#include <vector>

namespace orvex {

class Opener {
 public:
  virtual ~Opener() = default;
  // Hands the URL or file path to its default handler without waiting.
  virtual bool open(const std::string& target) = 0;
  // Shows the file selected in the system's file manager.
  virtual bool reveal(const std::string& file) = 0;
  // Starts a program with arguments without waiting (ShellExecuteW "open"
  // with parameters on Windows); true when it started.
  virtual bool launch(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace orvex
