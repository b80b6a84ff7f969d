// Loading a node's resources: nodes of 1 000, 10 000 and 50 000 resources of five types, read by a
// control-block list request (the environment's reply parts, the receive loop, the record views and
// the merge into the node entity's trees), beside the node store alone reading the same rows, and
// beside the floor: the same rows read by one sequential scan of a table built for the purpose,
// through the SQLite library alone (the same page cache, each value copied out as the store's read
// copies it); the check of the store's pages and indexes that every opening runs, alone and within
// the opening of the store; and the refresh of a node that holds its resources already, by a list (the merge
// path) and by direct reads (the records read one by one). After the runs a table gives the time
// per resource of each, their ratios, the memory that the node entity holds per resource, and the
// growth of each from 1 000 to 50 000, and a second one the two refreshes as ratios to the list
// load of the same node.
// The check's and the opening's time per resource follow the first table's rows. Last, a node of
// 50 000 resources of the shell's own eleven environment types loads by a list beside the store
// alone reading its rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZK5BENCH.hpp"
#include "ZK5BNODE.hpp"
#include "ZK5ENVPOST.h"
#include "ZK5ENVSTO.h"
#include "ZK5SHCBM.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHRCV.hpp"

namespace {

using namespace zk5bench;

constexpr std::size_t kSizes[] = {1000, 10000, 50000};

// --- The node of one size: its store, filled once from a node description ---

class BenchNode {
 public:
  BenchNode(std::size_t n, bool real)
      : size_(n),
        real_(real),
        store_(real ? "nodeload-real" : "nodeload", n, description(n, real)),
        receiver_(std::make_unique<ZK5_Receiver>(5000)) {
    buildFloor();
  }
  ~BenchNode() {
    sqlite3_close(floor_);
    receiver_.reset();
  }
  std::size_t size() const { return size_; }
  bool real() const { return real_; }
  sqlite3* floor() const { return floor_; }

 private:
  // A plain table of the node's rows in the store's key order, in a file of its own.
  void buildFloor() {
    const std::string file = (store_.directory() / "floor.db").string();
    // The connection settings of the node store; the same page cache is set below.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &floor_, flags, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open the floor");
    }
    const std::string fill =
        "PRAGMA cache_size = -32768;"
        "ATTACH DATABASE '" + (store_.directory() / "node.db").string() + "' AS store;"
        "CREATE TABLE floor (type INTEGER, location INTEGER, key TEXT, data BLOB);"
        "INSERT INTO floor SELECT type, location, key, data FROM store.zk5_record WHERE node = 'BENCH' "
        "  ORDER BY key, type, location;"
        "DETACH DATABASE store;";
    if (sqlite3_exec(floor_, fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("cannot fill the floor: ") + sqlite3_errmsg(floor_));
    }
  }

  std::size_t size_;
  bool real_;
  ZK5_BenchStore store_;
  std::unique_ptr<ZK5_Receiver> receiver_;
  sqlite3* floor_ = nullptr;
};

ZK5_BenchNodeOfSize<BenchNode> current;

BenchNode& nodeOf(std::size_t n, bool real = false) {
  return current.of([n, real](const BenchNode& node) { return node.size() == n && node.real() == real; }, n, real);
}

std::map<std::size_t, double> bytesPerResource;

// The node's rows as the store gives them, with every record copied out.
void storeAlone(benchmark::State& state, std::size_t n, bool real) {
  (void)nodeOf(n, real);
  scanStore(state, n);
}

// The floor: one sequential scan of the plain table, each value copied out as the store's read does.
void rawFloor(benchmark::State& state, std::size_t n) {
  sqlite3* db = nodeOf(n).floor();
  for (auto _ : state) {
    sqlite3_stmt* scan = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, location, key, data FROM floor", -1, &scan, nullptr) != SQLITE_OK) {
      state.SkipWithError("cannot prepare the scan");
      break;
    }
    std::size_t rows = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(scan, 0) + sqlite3_column_int64(scan, 1));
      const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(scan, 2));
      benchmark::DoNotOptimize(std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(scan, 2))));
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(scan, 3));
      benchmark::DoNotOptimize(std::vector<uint8_t>(data, data + sqlite3_column_bytes(scan, 3)));
      ++rows;
    }
    sqlite3_finalize(scan);
    if (rows < 2 * n) state.SkipWithError("the floor lacks rows");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The check that every opening of an existing store runs: every page of every table and index,
// and every index beside its table.
void storeCheck(benchmark::State& state, std::size_t n) {
  (void)nodeOf(n);
  ZK5_EnvStore* store = ZK5_envStore();
  for (auto _ : state) {
    try {
      store->checkWhole();
    } catch (const ZK5_EnvStoreError&) {
      state.SkipWithError("the store is not whole");
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// Opening the existing store as a shell's start does (a connection of its own, the page check, the
// schema version).
void storeOpen(benchmark::State& state, std::size_t n) {
  (void)nodeOf(n);
  const std::string path = ZK5_envStore()->path();
  for (auto _ : state) {
    ZK5_EnvStore opened(path);
    benchmark::DoNotOptimize(&opened);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// A fresh node entity filled by one list of the types, which it waits for; the memory it then holds
// per resource is noted for the benchmark's own types.
void loadByList(benchmark::State& state, std::size_t n, ZK5_ResourceTypeList& types, bool noteMemory) {
  for (auto _ : state) {
    state.PauseTiming();
    ZK5_envClearJournal();
    const size_t before = ZK5_benchHeldBytes();
    auto node = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("BENCH"), nullptr);
    state.ResumeTiming();
    (void)node->refresh(ZK5_RequesterLink(), 1, {}, types);
    state.PauseTiming();
    if (node->resourceTree().count() != n) state.SkipWithError("the node did not get every resource");
    ZK5_envClearJournal();
    while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
    ZK5_deleteQueuedObjects();
    const size_t after = ZK5_benchHeldBytes();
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
    std::printf("\n%8s %12s %12s %12s %12s %12s %12s\n", "n", "floor ns/res", "store ns/res", "store/floor",
                "list ns/res", "list/store", "bytes/res");
    for (std::size_t n : kSizes) {
      const double floor = lookup("floor", n);
      const double store = lookup("store", n);
      const double list = lookup("list", n);
      if (floor <= 0 && store <= 0 && list <= 0) continue;
      const auto memory = bytesPerResource.find(n);
      std::printf("%8zu %s %s %s %s %s %s\n", n, cell(floor, 1).c_str(), cell(store, 1).c_str(),
                  cell(floor > 0 ? store / floor : 0, 2).c_str(), cell(list, 1).c_str(),
                  cell(store > 0 ? list / store : 0, 2).c_str(),
                  cell(memory != bytesPerResource.end() ? memory->second : 0, 1).c_str());
      const double check = lookup("check", n);
      if (check > 0 && list > 0) {
        std::printf("%8s check %.1f ns/res (%.2f of the list), open %.1f ns/res\n", "", check, check / list,
                    lookup("open", n));
      }
    }
    const std::size_t small = kSizes[0];
    const std::size_t large = std::end(kSizes)[-1];
    std::printf("\ngrowth per resource from %zu to %zu:", small, large);
    for (const char* what : {"floor", "store", "list"}) {
      const double from = lookup(what, small);
      const double to = lookup(what, large);
      if (from > 0 && to > 0) std::printf("  %s %.2f", what, to / from);
    }
    std::printf("\ngoals: store/floor within 1.5, store growth within 1.3, list/store within 3, list linear\n");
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
  // A column of the table; "-" for a figure that was not measured (a filtered run).
  static std::string cell(double value, int decimals) {
    char text[32];
    if (value > 0) {
      std::snprintf(text, sizeof text, "%12.*f", decimals, value);
    } else {
      std::snprintf(text, sizeof text, "%12s", "-");
    }
    return text;
  }
  double lookup(const char* what, std::size_t n) const {
    return nanoseconds(std::string(what) + "/" + std::to_string(n));
  }
};

void registerAll() {
  for (std::size_t n : kSizes) {
    const std::string size = "/" + std::to_string(n);
    ZK5_benchRegister("floor" + size, rawFloor, n)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("store" + size, storeAlone, n, false)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("list" + size, listLoad, n)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("check" + size, storeCheck, n)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("open" + size, storeOpen, n)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("relist" + size, listRefresh, n)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("direct" + size, directRefresh, n)->Unit(benchmark::kMillisecond);
  }
  ZK5_benchRegister("realstore/" + std::to_string(kRealSize), storeAlone, kRealSize, true)
      ->Unit(benchmark::kMillisecond);
  ZK5_benchRegister("real/" + std::to_string(kRealSize), realLoad, kRealSize)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return ZK5_benchRun<TableReporter>(
      argc, argv,
      [](TableReporter& reporter) {
        reporter.printTable();
        reporter.printRefreshTable();
        reporter.printRealTable();
      },
      [] {
        if (loaded) deleteResources(*loaded);
        loaded.reset();
        current.reset();
      });
}
