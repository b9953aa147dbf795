#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Median wall times of several works measured in turns, in seconds, for the
// closing "ratio" lines that compare our code with a peer in the same run:
// each run times every work once, in order, so that a busy moment of a
// shared machine falls on all of them alike rather than on whichever block
// it hits. One untimed round first, so that no side pays for first-touch
// page faults.
inline std::vector<double> InterleavedMedianSeconds(const std::vector<std::function<void()>> &works,
                                                    int runs) {
  std::vector<std::vector<double>> times(works.size());
  for (const auto &w : works)
    w();
  for (int i = 0; i < runs; ++i)
    for (size_t k = 0; k < works.size(); ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      works[k]();
      const auto t1 = std::chrono::steady_clock::now();
      times[k].push_back(std::chrono::duration<double>(t1 - t0).count());
    }
  std::vector<double> medians;
  for (auto &t : times) {
    std::nth_element(t.begin(), t.begin() + runs / 2, t.end());
    medians.push_back(t[static_cast<size_t>(runs / 2)]);
  }
  return medians;
}

// The median of one work alone.
template <class F> double MedianSeconds(F work, int runs) {
  return InterleavedMedianSeconds({work}, runs)[0];
}

// Runs the registered benchmarks; false when the command line had words the
// library does not know. The ratio lines follow in each program's main.
inline bool RunGoogleBenchmarks(int &argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}
