// A Screens port that passes each question on to another and counts it. A
// test may change the screens right after an answer, as a display change in
// the middle of a pass would.
#pragma once

#include <functional>
#include <optional>
#include <ostream>

#include "core/ports/screens.h"

namespace orvex::test {

class CountingScreens final : public Screens {
 public:
  struct Counts {
    int lists = 0;
    int primaries = 0;
    int adapters = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
      return out << "{list " << c.lists << ", primary " << c.primaries << ", adapters " << c.adapters << "}";
    }
  };

  explicit CountingScreens(Screens& inner) : inner_(inner) {}

  std::optional<ScreenList> list() override { return answered(inner_.list(), counts_.lists); }
  std::optional<ScreenInfo> primary() override { return answered(inner_.primary(), counts_.primaries); }
  std::optional<AdapterList> adapters() override { return answered(inner_.adapters(), counts_.adapters); }

  // The questions asked since the last call, and the count starts again.
  Counts take() {
    const Counts counts = counts_;
    counts_ = {};
    return counts;
  }

  // Runs after each answer is read, before it is handed back.
  std::function<void()> after_answer;

 private:
  template <typename T>
  T answered(T answer, int& count) {
    ++count;
    if (after_answer) after_answer();
    return answer;
  }

  Screens& inner_;
  Counts counts_;
};

}  // namespace orvex::test
