// ZK5_String beside std::string on the same data: construction, concatenation, comparison and
// search. After the runs a summary prints the time of ZK5_String over the time of std::string for
// each operation (above 1: ZK5_String is slower). Run by hand: build/<dir>/bench/strings
#include <benchmark/benchmark.h>

#include <cstdio>
#include <type_traits>
#include <string>
#include <vector>

#include "ZK5BENCH.hpp"
#include "ZK5SHSTR.hpp"

namespace {

// A resource name, a record-sized text and a panel text with the searched word near its end.
const std::string kShort = "PAYROLL.ZK5NODE";
const std::string kMedium = std::string(60, 'x') + "ABCD";
const std::string kLong = [] {
  std::string text;
  while (text.size() < 2000) text += "the operator browses the node's resources in folders; ";
  return text + "NEEDLE at the end";
}();

template <typename S>
S make(const std::string& text) {
  if constexpr (std::is_same_v<S, ZK5_String>) {
    return ZK5_String(text.data(), static_cast<uint16_t>(text.size()));
  } else {
    return text;
  }
}

template <typename S>
void construct(benchmark::State& state, const std::string* text) {
  const char* source = text->c_str();
  for (auto _ : state) {
    S s(source);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename S>
void concatenate(benchmark::State& state, const std::string* text) {
  const S a = make<S>(*text);
  const S b = make<S>(kShort);
  for (auto _ : state) {
    S c = a + b;
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename S>
void compare(benchmark::State& state, const std::string* text) {
  // Equal up to the last byte: the whole text is compared.
  const S a = make<S>(*text);
  std::string other = *text;
  other.back() = '~';
  const S b = make<S>(other);
  for (auto _ : state) {
    bool less = a < b;
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename S>
void search(benchmark::State& state, const std::string* text) {
  const S haystack = make<S>(*text);
  const S needle = make<S>("NEEDLE");
  for (auto _ : state) {
    std::size_t position;
    if constexpr (std::is_same_v<S, ZK5_String>) {
      position = haystack.indexOf(needle, 1);
    } else {
      position = haystack.find(needle);
    }
    benchmark::DoNotOptimize(position);
  }
  state.SetItemsProcessed(state.iterations());
}

struct Operation {
  const char* name;
  void (*zk5)(benchmark::State&, const std::string*);
  void (*standard)(benchmark::State&, const std::string*);
  const std::string* data;
};

// The time of ZK5_String over the time of std::string for each operation that ran.
class RatioReporter : public ZK5_BenchReporter {
 public:
  template <std::size_t N>
  void printRatios(const Operation (&operations)[N]) const {
    std::printf("\n%-22s %14s %14s %8s\n", "operation", "ZK5_String ns", "std::string ns", "ratio");
    for (const Operation& op : operations) {
      const double zk5 = nanoseconds(std::string(op.name) + "/ZK5_String");
      const double standard = nanoseconds(std::string(op.name) + "/std::string");
      if (zk5 <= 0 || standard <= 0) continue;  // filtered out
      std::printf("%-22s %14.1f %14.1f %8.2f\n", op.name, zk5, standard, zk5 / standard);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const Operation operations[] = {
      {"construct/short", construct<ZK5_String>, construct<std::string>, &kShort},
      {"construct/medium", construct<ZK5_String>, construct<std::string>, &kMedium},
      {"concatenate/medium", concatenate<ZK5_String>, concatenate<std::string>, &kMedium},
      {"concatenate/long", concatenate<ZK5_String>, concatenate<std::string>, &kLong},
      {"compare/short", compare<ZK5_String>, compare<std::string>, &kShort},
      {"compare/long", compare<ZK5_String>, compare<std::string>, &kLong},
      {"indexOf/long", search<ZK5_String>, search<std::string>, &kLong},
  };
  for (const Operation& op : operations) {
    ZK5_benchRegister(std::string(op.name) + "/ZK5_String", op.zk5, op.data);
    ZK5_benchRegister(std::string(op.name) + "/std::string", op.standard, op.data);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.printRatios(operations);
  return 0;
}
