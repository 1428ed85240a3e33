// A log sink that keeps its lines in memory, for tests that check what a
// component logged without reading a file.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/log/log_sink.h"

namespace orvex::test {

class RecordingLog final : public LogSink {
 public:
  void log_line(std::string_view tag, std::string_view message) noexcept override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(tag) + " " + std::string(message));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Whether any line holds the text.
  bool has(const std::string& part) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // Every line, each ended by a newline (for a failure's message).
  std::string all() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace orvex::test
