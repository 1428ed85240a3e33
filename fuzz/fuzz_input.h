// Splitting one fuzzer input into the several texts a parser takes, and the
// check that stops the run when a property of the shell does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace orvex::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each NUL byte, into at most `parts` pieces (the last piece
// keeps any further NULs); missing pieces are empty.
inline std::vector<std::string_view> split_parts(std::string_view input, std::size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const auto nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  out.push_back(input);
  out.resize(parts);
  return out;
}

// A property that must hold for every input; a failure is a finding.
[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace orvex::fuzz

#define ORVEX_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::orvex::fuzz::property_failed(#condition, __FILE__, __LINE__))
