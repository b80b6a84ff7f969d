// What the benchmarks share: a console reporter that also keeps the time per item of every run, so
// that a benchmark can print its comparison (a ratio per operation and size) after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class ZK5_BenchReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the runs (it is reported after them).
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto items = run.counters.find("items_per_second");
      if (items != run.counters.end() && items->second.value > 0) {
        nanoseconds_[run.run_name.str()] = 1e9 / items->second.value;
      }
    }
  }

 protected:
  // Nanoseconds per item of the run of that name; 0 when it did not run.
  double nanoseconds(const std::string& name) const {
    const auto found = nanoseconds_.find(name);
    return found == nanoseconds_.end() ? 0.0 : found->second;
  }
  // The same for the first run whose name begins with the prefix.
  double nanosecondsOf(const std::string& prefix) const {
    for (const auto& [name, ns] : nanoseconds_) {
      if (name.rfind(prefix, 0) == 0) return ns;
    }
    return 0.0;
  }

 private:
  std::map<std::string, double> nanoseconds_;
};
