// What the benchmarks share: registration with repetitions, and a console reporter that also keeps
// the time per item of every run (the median of its repetitions), so that a benchmark can print its
// comparison (a ratio per operation and size) after the runs. A benchmark counts its items with
// SetItemsProcessed; the time per item is taken from that counter.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZK5ENVPOST.h"
#include "ZK5SHHEP.hpp"

// The bytes that blocks hold: what the general heap has handed out, less the shell heap's slab
// bytes that no block holds.
inline size_t ZK5_benchHeldBytes() { return mallinfo2().uordblks - zk5heap::figures().idleBytes; }

// Every benchmark runs this many times; its figure is the median, which one disturbed run does not
// move. The command line's --benchmark_repetitions does not override it.
constexpr int kZK5BenchRepetitions = 5;

// Registers a benchmark that is repeated and reported by its aggregates.
template <typename... Arguments>
benchmark::internal::Benchmark* ZK5_benchRegister(const std::string& name, Arguments&&... arguments) {
  return benchmark::RegisterBenchmark(name.c_str(), std::forward<Arguments>(arguments)...)
      ->Repetitions(kZK5BenchRepetitions)
      ->ReportAggregatesOnly(true);
}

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
        nanoseconds_[nameOf(run)] = 1e9 / items->second.value;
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
  // The name as registered, without the repetitions or other run settings.
  static std::string nameOf(const Run& run) {
    benchmark::BenchmarkName name;
    name.function_name = run.run_name.function_name;
    name.args = run.run_name.args;
    return name.str();
  }

  std::map<std::string, double> nanoseconds_;
};

// A node store of one benchmark node: a temporary directory holding the node description that fills
// it, the settings pointing there and a fresh environment; all gone again on destruction.
class ZK5_BenchStore {
 public:
  ZK5_BenchStore(const std::string& name, std::size_t n, const std::string& description)
      : dir_(std::filesystem::temp_directory_path() /
             ("zk5-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(n))) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "bench.node") << description;
    setenv("ZK5_STORE", (dir_ / "node.db").c_str(), 1);
    setenv("ZK5_SEED", (dir_ / "bench.node").c_str(), 1);
    setenv("ZK5_LOG_FILE", (dir_ / "zk5.log").c_str(), 1);
    ZK5_envReset();
  }
  ~ZK5_BenchStore() {
    ZK5_envReset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ZK5_BenchStore(const ZK5_BenchStore&) = delete;
  ZK5_BenchStore& operator=(const ZK5_BenchStore&) = delete;
  // The directory that holds the store, for files a benchmark builds beside it.
  const std::filesystem::path& directory() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// The node that the runs of one size share: made for the first run of its size, replaced when a run
// of another size (or another kind, by `same`) comes, so that only one node lives at a time.
template <typename Node>
class ZK5_BenchNodeOfSize {
 public:
  template <typename Same, typename... Arguments>
  Node& of(Same same, Arguments&&... arguments) {
    if (!node_ || !same(*node_)) {
      node_.reset();
      node_ = std::make_unique<Node>(std::forward<Arguments>(arguments)...);
    }
    return *node_;
  }
  Node& of(std::size_t n) {
    return of([n](const Node& node) { return node.size() == n; }, n);
  }
  void reset() { node_.reset(); }

 private:
  std::unique_ptr<Node> node_;
};

// A benchmark program's run once its benchmarks are registered: the runs with the reporter, its
// tables (`print`), then `end`, which frees what the runs kept, before the library shuts down.
template <typename Reporter, typename Print, typename End>
int ZK5_benchRun(int argc, char** argv, Print print, End end) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print(reporter);
  end();
  benchmark::Shutdown();
  return 0;
}
