// Resource tree beside std::map: insert, find and remove of 1 000, 10 000 and 100 000 resource
// names of both kinds, with the same keys and the same name order in both containers. After the
// runs a table gives the time per operation of each and the ratio tree / map per size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ZK5BENCH.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHRTR.hpp"

namespace {

// What the trees hold: an element that owns its name through the base, as a resource does.
struct BenchResource {
  // Takes ownership of the name, so a pointer or reference to it stays valid as long as this
  // element lives.
  explicit BenchResource(std::unique_ptr<ZK5_ResourceName> n) : name(std::move(n)) {}
  ZK5_ResourceName& getName() { return *name; }
  // Compares the names' values, so two separate elements with equal names count as equal.
  friend bool operator==(const BenchResource& a, const BenchResource& b) { return *a.name == *b.name; }
  std::unique_ptr<ZK5_ResourceName> name;
};

using Tree = ZK5_NamedTree<BenchResource>;

// The map's keys are pointers; comparing what they point at gives name order, where the default
// comparator would order by address.
struct NameLess {
  bool operator()(const ZK5_ResourceName* a, const ZK5_ResourceName* b) const { return *a < *b; }
};
using Map = std::map<const ZK5_ResourceName*, BenchResource*, NameLess>;

// n distinct names: every third a device-layer name, some of them with the text of an environment
// name, the rest environment names "Rnnnnnnn.NODEk" in their 17-character form.
struct Population {
  // Owns the elements on the heap. The two order vectors borrow the same pointers, and so do the
  // containers under test, so a population must outlive them.
  std::vector<std::unique_ptr<BenchResource>> owned;
  std::vector<BenchResource*> insertOrder;
  std::vector<BenchResource*> lookupOrder;
};

// Builds the names for n once and hands the same set to each later call, so tree and map work on
// identical elements. The returned reference stays valid when another size is added, because
// std::map does not move its nodes.
const Population& population(std::size_t n) {
  static std::map<std::size_t, Population> made;
  auto [place, fresh] = made.try_emplace(n);
  Population& p = place->second;
  if (!fresh) return p;
  // Seeding with n makes the shuffles repeat from one program run to the next with the same
  // library, which keeps results comparable.
  std::mt19937 random(static_cast<unsigned>(n));
  std::vector<uint32_t> numbers(n);
  for (std::size_t i = 0; i < n; ++i) numbers[i] = static_cast<uint32_t>(i);
  std::shuffle(numbers.begin(), numbers.end(), random);  // base names in no particular order
  for (std::size_t i = 0; i < n; ++i) {
    char base[16];
    std::snprintf(base, sizeof base, "R%07u", static_cast<unsigned>(numbers[i]));
    const std::string node = "NODE" + std::to_string(i % 4);
    std::unique_ptr<ZK5_ResourceName> name;
    // The index picks the kind: i = 0, 1, 3 and 4 give environment names, i = 2 a device-layer
    // name with environment text, i = 5 one ending in ".DEVICE". The pattern repeats after six.
    // The base numbers are a permutation of 0 to n - 1, so no base occurs twice.
    if (i % 3 != 2) {
      name = std::make_unique<ZK5_QELResourceName>(ZK5_String(base), ZK5_String(node.c_str()));
    } else if (i % 2 == 0) {
      // The text of an environment name: told apart by kind alone.
      const ZK5_QELResourceName same{ZK5_String(base), ZK5_String(node.c_str())};
      name = std::make_unique<ZK5_PLXMResourceName>(same.text(), static_cast<uint32_t>(i), ZK5_String("Q"));
    } else {
      name = std::make_unique<ZK5_PLXMResourceName>(ZK5_String((std::string(base) + ".DEVICE").c_str()),
                                                    static_cast<uint32_t>(i), ZK5_String("Q"));
    }
    p.owned.push_back(std::make_unique<BenchResource>(std::move(name)));
  }
  // Both orders start as the same list and are then shuffled one after the other from the same
  // generator, so finding and removing do not follow the order of insertion.
  for (auto& element : p.owned) p.insertOrder.push_back(element.get());
  p.lookupOrder = p.insertOrder;
  std::shuffle(p.insertOrder.begin(), p.insertOrder.end(), random);
  std::shuffle(p.lookupOrder.begin(), p.lookupOrder.end(), random);
  return p;
}

// Counts n names for each iteration, so the reporter's time per item is the time for one name: 20
// iterations over 1,000 names are 20,000 items.
void perOperation(benchmark::State& state, std::size_t n) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// --- resource tree ---

void treeInsert(benchmark::State& state, std::size_t n) {
  // Fetched ahead of the loop, so building the names stays out of the measured time.
  const Population& p = population(n);
  Tree tree;
  for (auto _ : state) {
    for (BenchResource* element : p.insertOrder) tree.insert(element);
    // The check and the emptying are untimed. Each iteration has to start from an empty tree, or
    // the next pass would insert names that are already there.
    state.PauseTiming();
    if (tree.count() != n) state.SkipWithError("names missing");
    tree.clear();
    state.ResumeTiming();
  }
  perOperation(state, n);
}

void treeFind(benchmark::State& state, std::size_t n) {
  const Population& p = population(n);
  Tree tree;
  // Filled once before timing starts; the lookups leave the tree as it is, so all iterations can
  // share it.
  for (BenchResource* element : p.insertOrder) tree.insert(element);
  for (auto _ : state) {
    // Counting the hits serves twice: it keeps the lookups from being optimised away, and it shows
    // whether each of the n names was found.
    std::size_t found = 0;
    for (BenchResource* element : p.lookupOrder) found += tree.findKey(element->getName()) ? 1 : 0;
    benchmark::DoNotOptimize(found);
    if (found != n) state.SkipWithError("names missing");
  }
  perOperation(state, n);
}

void treeRemove(benchmark::State& state, std::size_t n) {
  const Population& p = population(n);
  Tree tree;
  for (auto _ : state) {
    // A pass empties the tree, so it is refilled before the next one with the clock stopped; just
    // the removals are measured.
    state.PauseTiming();
    for (BenchResource* element : p.insertOrder) tree.insert(element);
    state.ResumeTiming();
    for (BenchResource* element : p.lookupOrder) tree.remove(element);
    if (!tree.isEmpty()) state.SkipWithError("names left");
  }
  perOperation(state, n);
}

// --- std::map ---

void mapInsert(benchmark::State& state, std::size_t n) {
  const Population& p = population(n);
  Map map;
  for (auto _ : state) {
    // The key points at the name inside the element, so nothing is copied. An equal key would be
    // refused by emplace and show up as a size below n in the check that follows.
    for (BenchResource* element : p.insertOrder) map.emplace(&element->getName(), element);
    state.PauseTiming();
    if (map.size() != n) state.SkipWithError("names missing");
    map.clear();
    state.ResumeTiming();
  }
  perOperation(state, n);
}

void mapFind(benchmark::State& state, std::size_t n) {
  const Population& p = population(n);
  Map map;
  for (BenchResource* element : p.insertOrder) map.emplace(&element->getName(), element);
  for (auto _ : state) {
    std::size_t found = 0;
    for (BenchResource* element : p.lookupOrder) found += map.find(&element->getName()) != map.end() ? 1 : 0;
    benchmark::DoNotOptimize(found);
    if (found != n) state.SkipWithError("names missing");
  }
  perOperation(state, n);
}

void mapRemove(benchmark::State& state, std::size_t n) {
  const Population& p = population(n);
  Map map;
  for (auto _ : state) {
    state.PauseTiming();
    // The same untimed refill as for the tree, so both containers are measured on removal from n
    // names down to none.
    for (BenchResource* element : p.insertOrder) map.emplace(&element->getName(), element);
    state.ResumeTiming();
    for (BenchResource* element : p.lookupOrder) map.erase(&element->getName());
    if (!map.empty()) state.SkipWithError("names left");
  }
  perOperation(state, n);
}

// --- comparisons per operation, outside the timed runs ---

uint64_t comparisons = 0;

// Hides the base's comparisons with versions that add one to the shared counter and then give the
// same answer. A three-way compare counts as one comparison, just as a single less does.
struct CountingNameKey : ZK5_ResourceNameKey {
  static bool less(const Key& a, const Key& b) { return ++comparisons, a < b; }
  static bool greater(const Key& a, const Key& b) { return ++comparisons, a > b; }
  static bool equal(const Key& a, const Key& b) { return ++comparisons, a == b; }
  static int compare(const Key& a, const Key& b) { return ++comparisons, ZK5_compareNames(a, b); }
};

// Counts the map's comparisons. A map has just "less" to work with and needs it in both directions
// to establish that two keys are equal.
struct CountingLess {
  bool operator()(const ZK5_ResourceName* a, const ZK5_ResourceName* b) const { return ++comparisons, *a < *b; }
};

struct Comparisons {
  double insert, find, remove;
};

// Name comparisons per operation of one pass of each kind over the population.
template <typename Insert, typename Find, typename Remove>
Comparisons countPass(const Population& p, Insert insert, Find find, Remove remove) {
  // The steps build on each other: the container arrives empty, the find pass needs what the
  // insert pass stored, and the remove pass comes last. The counter is zeroed before each pass, so
  // 9,000 comparisons over 1,000 names are reported as 9.0 for that pass alone.
  const double n = static_cast<double>(p.insertOrder.size());
  Comparisons result{};
  comparisons = 0;
  for (BenchResource* element : p.insertOrder) insert(element);
  result.insert = static_cast<double>(comparisons) / n;
  comparisons = 0;
  for (BenchResource* element : p.lookupOrder) find(element);
  result.find = static_cast<double>(comparisons) / n;
  comparisons = 0;
  for (BenchResource* element : p.lookupOrder) remove(element);
  result.remove = static_cast<double>(comparisons) / n;
  return result;
}

// Uses a tree type of its own with the counting key, so the timed trees do not pay for the
// counter.
Comparisons treeComparisons(const Population& p) {
  ZK5_AVLTree<BenchResource, CountingNameKey> tree;
  return countPass(
      p, [&tree](BenchResource* e) { tree.insert(e); }, [&tree](BenchResource* e) { tree.findKey(e->getName()); },
      [&tree](BenchResource* e) { tree.remove(e); });
}

// The map twin of the tree count, fed with the same elements in the same orders.
Comparisons mapComparisons(const Population& p) {
  std::map<const ZK5_ResourceName*, BenchResource*, CountingLess> map;
  return countPass(
      p, [&map](BenchResource* e) { map.emplace(&e->getName(), e); },
      [&map](BenchResource* e) { benchmark::DoNotOptimize(map.find(&e->getName())); },
      [&map](BenchResource* e) { map.erase(&e->getName()); });
}

// Shared by the registration and the closing table, so the table asks for the sizes that were
// registered.
constexpr std::size_t kSizes[] = {1000, 10000, 100000};
const char* const kOperations[] = {"insert", "find", "remove"};

// Keeps the time per operation of every run for the closing table.
class TableReporter : public ZK5_BenchReporter {
 public:
  // Call this after the runs, since the times come from what the reporter collected. The
  // comparison counts are worked out here and do not depend on which benchmarks ran.
  void printTable() const {
    std::printf("\n%-8s %8s %14s %14s %12s\n", "op", "n", "tree ns/op", "map ns/op", "tree / map");
    for (const char* operation : kOperations) {
      for (std::size_t n : kSizes) {
        const double tree = lookup("tree", operation, n);
        const double map = lookup("map", operation, n);
        // A time of 0 means that this benchmark has no figure, for instance because a filter left
        // it out; the row is dropped, which also avoids dividing by zero.
        if (tree <= 0 || map <= 0) continue;
        std::printf("%-8s %8zu %14.1f %14.1f %12.2f\n", operation, n, tree, map, tree / map);
      }
    }
    std::printf("\nname comparisons per operation (log2 n for scale)\n");
    std::printf("%-8s %8s %8s %8s %8s\n", "op", "n", "tree", "map", "log2 n");
    for (std::size_t n : kSizes) {
      const Comparisons tree = treeComparisons(population(n));
      const Comparisons map = mapComparisons(population(n));
      // The depth of a perfectly balanced tree is about log2 n, here 10.0, 13.3 and 16.6 for the
      // three sizes.
      const double log2n = std::log2(static_cast<double>(n));
      std::printf("%-8s %8zu %8.1f %8.1f %8.1f\n", "insert", n, tree.insert, map.insert, log2n);
      std::printf("%-8s %8zu %8.1f %8.1f %8.1f\n", "find", n, tree.find, map.find, log2n);
      std::printf("%-8s %8zu %8.1f %8.1f %8.1f\n", "remove", n, tree.remove, map.remove, log2n);
    }
  }

 private:
  // Rebuilds the registered name, such as "tree/insert/1000". It must be put together exactly as
  // in registerAll, or the lookup yields 0 and the row disappears.
  double lookup(const char* container, const char* operation, std::size_t n) const {
    return nanoseconds(std::string(container) + "/" + operation + "/" + std::to_string(n));
  }
};

// Registers six functions at three sizes, 18 benchmarks in all, with tree and map next to each
// other for each operation.
void registerAll() {
  using Run = void (*)(benchmark::State&, std::size_t);
  const std::tuple<const char*, const char*, Run> runs[] = {
      {"tree", "insert", treeInsert}, {"map", "insert", mapInsert}, {"tree", "find", treeFind},
      {"map", "find", mapFind},       {"tree", "remove", treeRemove}, {"map", "remove", mapRemove},
  };
  for (const auto& [container, operation, run] : runs) {
    for (std::size_t n : kSizes) {
      const std::string name = std::string(container) + "/" + operation + "/" + std::to_string(n);
      // The unit affects the console lines of the library; the closing table computes nanoseconds
      // from the item rate.
      ZK5_benchRegister(name, run, n)->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

// Registration has to come before the run. Initialize takes out the library's own options, and
// whatever is left over ends the program with 1 before anything is measured.
int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printTable();
  benchmark::Shutdown();
  return 0;
}
