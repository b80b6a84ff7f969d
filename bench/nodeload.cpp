// Loading a node's resources: nodes of 1 000, 10 000 and 50 000 resources of five types, read by a
// control-block list request (the environment's reply parts, the receive loop, the record views and
// the merge into the node entity's trees), beside the node store alone reading the same rows; and
// the refresh of a node that holds its resources already, by a list (the merge path) and by direct
// reads (the records read one by one). After the runs a table gives the time per resource of each,
// their ratio, and the memory that the node entity holds per resource, and a second one the two
// refreshes as ratios to the list load of the same node. Last, a node of 50 000 resources of the
// shell's own eleven environment types loads by a list beside the store alone reading its rows.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZK5BENCH.hpp"
#include "ZK5ENVPOST.h"
#include "ZK5ENVSTO.h"
#include "ZK5SHCBM.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHRCV.hpp"

namespace {

// --- Resource types: the records of the environment's lengths, names at offset 10 ---

template <uint16_t Type>
struct Identity {
  static inline ZK5_ClassIdentity object{"bench type"};
};

template <uint16_t Type, uint16_t Length>
class Record final : public ZK5_FixedRecordHolder<Length, 10, ZK5_DiskRecordHolder> {
 public:
  uint16_t nibId() const override { return Type; }
  ZK5_ClassId classId() const override { return &Identity<Type>::object; }
  ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) override;
};

template <uint16_t Type>
class Resource final : public ZK5_QELResource {
 public:
  static uint16_t diskLength() { return ZK5_recordLengths(Type).disk; }
  explicit Resource(ZK5_ResourceOwner* owner) : ZK5_QELResource(owner) {}
  uint16_t typeCode() const override { return Type; }
  ZK5_ClassId classId() const override { return &Identity<Type>::object; }
};

template <uint16_t Type, uint16_t Length>
ZK5_QELResource* Record<Type, Length>::createResource(ZK5_ResourceOwner* owner) {
  auto* resource = new Resource<Type>(owner);
  resource->copyFromControlBlock(*this);
  return resource;
}

template <uint16_t Type, uint16_t Disk, uint16_t Runtime>
class Kind final : public ZK5_ResourceType {
 public:
  uint16_t typeCode() const override { return Type; }
  ZK5_ClassId classId() const override { return &Identity<Type>::object; }
  ZK5_DiskRecordHolder* newDiskRecord() const override { return new Record<Type, Disk>(); }
  ZK5_RecordHolder* newRuntimeRecord() const override { return new Record<Type, Runtime>(); }
  ZK5_QELResource* createFromHeader(ZK5_ResourceOwner* owner, ZK5_RecordHolder& header) const override {
    auto* resource = new Resource<Type>(owner);
    resource->initFromRecordHolder(header);
    return resource;
  }
};

template <uint16_t Type, uint16_t Disk, uint16_t Runtime>
void registerKind(ZK5_ResourceTypeList& types) {
  static ZK5_ControlBlockView<Resource<Type>, Type, &Identity<Type>::object, 10, 10> prototype;
  static Kind<Type, Disk, Runtime> kind;
  ZK5_ControlBlockRegistry::registerPrototype(&prototype);
  ZK5_NodeEntity::registerType(&kind);
  types.toLast();
  (void)types.append(&kind);
}

ZK5_ResourceTypeList& benchTypes() {
  static ZK5_ResourceTypeList* types = [] {
    auto* list = new ZK5_ResourceTypeList();
    registerKind<3, 166, 80>(*list);
    registerKind<5, 66, 292>(*list);
    registerKind<9, 64, 64>(*list);
    registerKind<11, 186, 282>(*list);
    registerKind<13, 66, 66>(*list);
    return list;
  }();
  return *types;
}

constexpr std::size_t kSizes[] = {1000, 10000, 50000};
constexpr uint16_t kTypes[] = {3, 5, 9, 11, 13};
// The shell's own types, for the last node.
constexpr uint16_t kRealTypes[] = {1, 2, 3, 4, 7, 9, 11, 12, 13, 14, 15};
constexpr std::size_t kRealSize = 50000;

// --- The node of one size: its store, filled once from a node description ---

std::string description(std::size_t n, bool real) {
  std::string text = "node BENCH\n";
  for (std::size_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "R%07zu", (i * 7919) % n);  // not in name order
    const uint16_t type = real ? kRealTypes[i % std::size(kRealTypes)] : kTypes[i % 5];
    text += "resource " + std::to_string(type) + " " + name + "\ndisk\n40 u16 " + std::to_string(i % 60000) +
            "\nheader\n";
    if (i % 4 == 0) text += "runtime\n";
  }
  return text;
}

class BenchNode {
 public:
  BenchNode(std::size_t n, bool real)
      : size_(n),
        real_(real),
        store_(real ? "nodeload-real" : "nodeload", n, description(n, real)),
        receiver_(std::make_unique<ZK5_Receiver>(5000)) {}
  ~BenchNode() { receiver_.reset(); }
  std::size_t size() const { return size_; }
  bool real() const { return real_; }

 private:
  std::size_t size_;
  bool real_;
  ZK5_BenchStore store_;
  std::unique_ptr<ZK5_Receiver> receiver_;
};

std::unique_ptr<BenchNode> current;

BenchNode& nodeOf(std::size_t n, bool real = false) {
  if (!current || current->size() != n || current->real() != real) {
    current.reset();
    current = std::make_unique<BenchNode>(n, real);
  }
  return *current;
}

void deleteResources(ZK5_NodeEntity& node) {
  std::vector<ZK5_Resource*> held;
  node.resourceTree().forEach([&](ZK5_Resource** slot) {
    held.push_back(*slot);
    return true;
  });
  node.applicationTree().clear();
  node.communicationTree().clear();
  node.aliasNameTree().clear();
  node.resourceTree().clear();
  for (ZK5_Resource* resource : held) delete resource;
}

std::map<std::size_t, double> bytesPerResource;

// The node's rows as the store gives them, with every record copied out.
void storeAlone(benchmark::State& state, std::size_t n, bool real) {
  (void)nodeOf(n, real);
  ZK5_EnvStore* store = ZK5_envStore();
  for (auto _ : state) {
    ZK5_EnvStatement select = store->prepare("SELECT type, location, key, data FROM zk5_record WHERE node = ?1");
    select.bind(1, std::string("BENCH"));
    std::size_t rows = 0;
    while (select.step()) {
      benchmark::DoNotOptimize(select.columnInt(0) + select.columnInt(1));
      benchmark::DoNotOptimize(select.columnText(2));
      benchmark::DoNotOptimize(select.columnBlob(3));
      ++rows;
    }
    if (rows < 2 * n) state.SkipWithError("the store lacks rows");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// A fresh node entity filled by one list of the types, which it waits for; the memory it then holds
// per resource is noted for the benchmark's own types.
void loadByList(benchmark::State& state, std::size_t n, ZK5_ResourceTypeList& types, bool noteMemory) {
  for (auto _ : state) {
    state.PauseTiming();
    ZK5_envClearJournal();
    const size_t before = mallinfo2().uordblks;
    auto node = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("BENCH"), nullptr);
    state.ResumeTiming();
    (void)node->refresh(ZK5_RequesterLink(), 1, {}, types);
    state.PauseTiming();
    if (node->resourceTree().count() != n) state.SkipWithError("the node did not get every resource");
    ZK5_envClearJournal();
    while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
    ZK5_deleteQueuedObjects();
    const size_t after = mallinfo2().uordblks;
    if (noteMemory) bytesPerResource[n] = static_cast<double>(after - before) / static_cast<double>(n);
    deleteResources(*node);
    node.reset();
    ZK5_ErrorManager::clear();
    ZK5_deleteQueuedObjects();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void listLoad(benchmark::State& state, std::size_t n) {
  (void)nodeOf(n);
  loadByList(state, n, benchTypes(), true);
}

// The shell's own types. Their registration replaces the benchmark's types of the same codes, so
// this runs after every other benchmark.
void realLoad(benchmark::State& state, std::size_t n) {
  (void)nodeOf(n, true);
  ZK5_registerQELResourceTypes();
  ZK5_ResourceTypeList types;
  for (uint16_t code : kRealTypes) {
    types.toLast();
    (void)types.append(ZK5_NodeEntity::typeObject(code));
  }
  loadByList(state, n, types, false);
}

// A node entity that a list has filled, kept for the refreshes of one size.
std::unique_ptr<ZK5_NodeEntity> loaded;
std::size_t loadedSize = 0;

void drainJobs() {
  ZK5_envClearJournal();
  while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
  ZK5_deleteQueuedObjects();
  ZK5_ErrorManager::clear();
}

ZK5_NodeEntity& loadedNode(std::size_t n) {
  (void)nodeOf(n);
  if (!loaded || loadedSize != n) {
    if (loaded) deleteResources(*loaded);
    loaded = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("BENCH"), nullptr);
    loadedSize = n;
    (void)loaded->refresh(ZK5_RequesterLink(), 1, {}, benchTypes());
    drainJobs();
  }
  return *loaded;
}

// A refresh of the loaded node: by a list (the merge updates every resource in place), or by direct
// reads (every stored definition of each type, then every header record).
void refreshLoaded(benchmark::State& state, std::size_t n, bool direct) {
  ZK5_NodeEntity& node = loadedNode(n);
  if (direct) node.enterDirectReadMode();
  ZK5_ResourceTypeList& types = benchTypes();
  for (auto _ : state) {
    (void)node.refresh(ZK5_RequesterLink(), 1, {}, types);
    state.PauseTiming();
    if (node.resourceTree().count() != n) state.SkipWithError("the refresh lost resources");
    drainJobs();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  // Direct-read mode stays on once entered: the next size loads a node of its own.
  if (direct) {
    deleteResources(node);
    loaded.reset();
  }
}

void listRefresh(benchmark::State& state, std::size_t n) { refreshLoaded(state, n, false); }
void directRefresh(benchmark::State& state, std::size_t n) { refreshLoaded(state, n, true); }

class TableReporter : public ZK5_BenchReporter {
 public:
  void printTable() const {
    std::printf("\n%8s %16s %16s %8s %14s\n", "n", "list ns/res", "store ns/res", "ratio", "bytes/res");
    for (std::size_t n : kSizes) {
      const double list = lookup("list", n);
      const double store = lookup("store", n);
      if (list <= 0 || store <= 0) continue;
      const auto memory = bytesPerResource.find(n);
      std::printf("%8zu %16.1f %16.1f %8.2f %14.1f\n", n, list, store, list / store,
                  memory != bytesPerResource.end() ? memory->second : 0.0);
    }
  }

  // The refreshes of a loaded node, each as a ratio to the list load of the same node, and the
  // growth of their time per resource from the smallest node to the largest.
  void printRefreshTable() const {
    std::printf("\n%8s %16s %12s %16s %12s %12s\n", "n", "relist ns/res", "relist/list", "direct ns/res",
                "direct/list", "direct/relist");
    for (std::size_t n : kSizes) {
      const double list = lookup("list", n);
      const double relist = lookup("relist", n);
      const double direct = lookup("direct", n);
      if (list <= 0 || relist <= 0 || direct <= 0) continue;
      std::printf("%8zu %16.1f %12.2f %16.1f %12.2f %12.2f\n", n, relist, relist / list, direct, direct / list,
                  direct / relist);
    }
    const std::size_t smallest = kSizes[0];
    const std::size_t largest = std::end(kSizes)[-1];
    for (const char* what : {"relist", "direct"}) {
      const double first = lookup(what, smallest);
      const double last = lookup(what, largest);
      if (first > 0 && last > 0) {
        std::printf("%s: time per resource grows %.2f times from %zu to %zu resources\n", what, last / first,
                    smallest, largest);
      }
    }
  }

  // The node of the shell's own types: its list load per resource beside the store alone.
  void printRealTable() const {
    const double real = lookup("real", kRealSize);
    const double store = lookup("realstore", kRealSize);
    if (real <= 0 || store <= 0) return;
    std::printf("\n%8s %16s %16s %8s\n", "n", "real ns/res", "store ns/res", "ratio");
    std::printf("%8zu %16.1f %16.1f %8.2f\n", kRealSize, real, store, real / store);
  }

 private:
  double lookup(const char* what, std::size_t n) const {
    return nanoseconds(std::string(what) + "/" + std::to_string(n));
  }
};

void registerAll() {
  for (std::size_t n : kSizes) {
    benchmark::RegisterBenchmark(("store/" + std::to_string(n)).c_str(), storeAlone, n, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("list/" + std::to_string(n)).c_str(), listLoad, n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("relist/" + std::to_string(n)).c_str(), listRefresh, n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("direct/" + std::to_string(n)).c_str(), directRefresh, n)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark(("realstore/" + std::to_string(kRealSize)).c_str(), storeAlone, kRealSize, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("real/" + std::to_string(kRealSize)).c_str(), realLoad, kRealSize)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printTable();
  reporter.printRefreshTable();
  reporter.printRealTable();
  if (loaded) deleteResources(*loaded);
  loaded.reset();
  current.reset();
  benchmark::Shutdown();
  return 0;
}
