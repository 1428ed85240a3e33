// Parsing cost against input length: every shape below should fit O(N).
#include <benchmark/benchmark.h>

#include <string>

#include "core/url/query_param.h"
#include "core/url/url.h"

namespace {

std::string repeat(std::string_view text, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += text;
  return out;
}

void parse(benchmark::State& state, const std::string& prefix, std::string_view unit) {
  const std::string input = prefix + repeat(unit, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orvex::parse_url(input));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_PlainPath(benchmark::State& state) {
  parse(state, "http://127.0.0.1:3030/", "a");
}
void BM_DotSegments(benchmark::State& state) {
  parse(state, "http://a/", "b/../%2e%2e/");
}
void BM_EscapedPath(benchmark::State& state) {
  parse(state, "http://a/", "\xC3\xA9 %");
}
void BM_LongHost(benchmark::State& state) {
  parse(state, "http://", "a.");
}
void BM_OpaqueCommand(benchmark::State& state) {
  parse(state, "orvex-display:screen?id=", "%5C");
}
void BM_AtSigns(benchmark::State& state) {
  parse(state, "http://", "@");
}

void BM_QueryLookup(benchmark::State& state) {
  const std::string query =
      repeat("x=1&", static_cast<std::size_t>(state.range(0))) + "id=%5C%5C.%5CDISPLAY1";
  for (auto _ : state) benchmark::DoNotOptimize(orvex::query_param(query, "id"));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_PlainPath)->RangeMultiplier(8)->Range(64, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_DotSegments)->RangeMultiplier(8)->Range(64, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_EscapedPath)->RangeMultiplier(8)->Range(64, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_LongHost)->RangeMultiplier(8)->Range(64, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_OpaqueCommand)->RangeMultiplier(8)->Range(64, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_AtSigns)->RangeMultiplier(8)->Range(64, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_QueryLookup)->RangeMultiplier(8)->Range(64, 1 << 16)->Complexity(benchmark::oN);
