#pragma once
// A console reporter that also keeps each run's real time per benchmark name, so a bench can
// print its figures as ratios against a baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::bench {

class RunTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  std::optional<double> ratio(const std::string& name, const std::string& baseline) const {
    const auto a = times_.find(name), b = times_.find(baseline);
    if (a == times_.end() || b == times_.end() || !(b->second > 0.0)) return std::nullopt;
    return a->second / b->second;
  }

  // Every run's time over the baseline's, under `title`; nothing when the baseline did not run.
  void print_all_against(const std::string& baseline, const char* title) const {
    if (!ratio(baseline, baseline)) return;
    std::printf("\n%s\n", title);
    for (const auto& [name, time] : times_) std::printf("  %-52s %.3f\n", name.c_str(), *ratio(name, baseline));
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace kestrel::bench
