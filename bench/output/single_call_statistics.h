#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench_support {

constexpr int kSingleCalls = 2000;

// The value 99 % of the measurements stay at or below.
inline double P99(const std::vector<double>& measurements) {
  std::vector<double> sorted = measurements;
  std::sort(sorted.begin(), sorted.end());
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
  return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// One timed call per repetition, so the median and p99 across the repetitions are those of
// single calls rather than of averages.
inline void SingleCalls(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)
      ->Repetitions(kSingleCalls)
      ->UseManualTime()
      ->ComputeStatistics("p99", &P99)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace bench_support
