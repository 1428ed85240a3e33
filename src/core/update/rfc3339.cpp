#include "core/update/rfc3339.h"

namespace orvex::update {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `count` digits as a number, or the reason they are missing.
  std::optional<int> digits(std::size_t count, std::string& error) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at_end()) {
        error = "premature end of input";
        return std::nullopt;
      }
      const char c = text_[position_];
      if (c < '0' || c > '9') {
        error = invalid_character();
        return std::nullopt;
      }
      value = value * 10 + (c - '0');
      ++position_;
    }
    return value;
  }

  bool expect(std::string_view choices, std::string& error) {
    if (at_end()) {
      error = "premature end of input";
      return false;
    }
    if (choices.find(text_[position_]) == std::string_view::npos) {
      error = invalid_character();
      return false;
    }
    ++position_;
    return true;
  }

  bool at_end() const { return position_ >= text_.size(); }
  char peek() const { return text_[position_]; }
  void skip() { ++position_; }

  std::string invalid_character() const {
    return "invalid character at position " + std::to_string(position_ + 1);
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::string> rfc3339_error(std::string_view text) {
  Reader reader(text);
  std::string error;
  const auto year = reader.digits(4, error);
  if (!year || !reader.expect("-", error)) return error;
  const auto month = reader.digits(2, error);
  if (!month) return error;
  if (*month < 1 || *month > 12) return std::string("month out of range");
  if (!reader.expect("-", error)) return error;
  const auto day = reader.digits(2, error);
  if (!day) return error;
  if (*day < 1 || *day > days_in_month(*year, *month)) return std::string("day out of range");
  if (!reader.expect("Tt ", error)) return error;
  const auto hour = reader.digits(2, error);
  if (!hour) return error;
  if (*hour > 23) return std::string("hour out of range");
  if (!reader.expect(":", error)) return error;
  const auto minute = reader.digits(2, error);
  if (!minute) return error;
  if (*minute > 59) return std::string("minute out of range");
  if (!reader.expect(":", error)) return error;
  const auto second = reader.digits(2, error);
  if (!second) return error;
  // 60 is a leap second.
  if (*second > 60) return std::string("second out of range");
  if (!reader.at_end() && reader.peek() == '.') {
    reader.skip();
    if (!reader.digits(1, error)) return error;
    while (!reader.at_end() && reader.peek() >= '0' && reader.peek() <= '9') reader.skip();
  }
  if (reader.at_end()) return std::string("premature end of input");
  const char zone = reader.peek();
  if (zone == 'Z' || zone == 'z') {
    reader.skip();
  } else {
    if (!reader.expect("+-", error)) return error;
    const auto offset_hour = reader.digits(2, error);
    if (!offset_hour) return error;
    if (*offset_hour > 23) return std::string("offset hour out of range");
    if (!reader.expect(":", error)) return error;
    const auto offset_minute = reader.digits(2, error);
    if (!offset_minute) return error;
    if (*offset_minute > 59) return std::string("offset minute out of range");
  }
  if (!reader.at_end()) return "trailing input: " + reader.invalid_character();
  return std::nullopt;
}

}  // namespace orvex::update
