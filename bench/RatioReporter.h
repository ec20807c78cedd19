// A Google Benchmark reporter that keeps each benchmark's real time per iteration, so that a
// benchmark program can print the ratio of two of them at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Whether a run ended without a time of its own: Google Benchmark 1.7 marks an error with the flag
// `error_occurred`; 1.8 and later mark an error or a skip with `skipped`, 0 for neither.
template <typename R>
bool EndedEarly(const R& run) {
  if constexpr (requires { run.skipped; })
    return run.skipped != decltype(run.skipped){};
  else
    return run.error_occurred;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (!EndedEarly(run) && run.iterations > 0) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }

  // The time of `measured` over that of `floor`; empty when either did not run.
  std::optional<double> Ratio(const std::string& measured, const std::string& floor) const {
    const auto m = times_.find(measured);
    const auto f = times_.find(floor);
    if (m == times_.end() || f == times_.end() || f->second <= 0) return std::nullopt;
    return m->second / f->second;
  }

 private:
  std::map<std::string, double> times_;
};
