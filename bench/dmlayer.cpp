// The device layer on nodes of 1 000, 10 000 and 50 000 device definitions: a definition read
// (service 0x38 by name) and one browse step (the names after a given one, into a 256-byte area),
// beside one bound store lookup of the same row (the store's kept statement, bound and stepped).
// After the runs a table gives the time per call of each, the ratios to the lookup, and the growth
// from the smallest node to the largest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZK5BENCH.hpp"
#include "ZK5BLK.h"
#include "ZK5DMCLS.h"
#include "ZK5DMPOST.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVSTO.h"

namespace {

// In ascending order, because the growth line takes the first entry as the smallest node and the
// last as the largest.
constexpr std::size_t kSizes[] = {1000, 10000, 50000};
// Both the real size of each caller buffer and the length announced in the read header, so the two
// cannot drift apart.
constexpr uint16_t kBufferLength = 100;

// Seven padded digits make text order equal to number order at these sizes: D0000999 comes before
// D0001000.
std::string deviceName(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "D%07zu", i);
  return name;
}

// The node of one size: its store, filled once from a node description.
std::string description(std::size_t n) {
  std::string text = "node BENCH\nresource 3 ZK5DMR00\nheader\n2 u32 0x1\ndatamanager ZK5DMR00\n";
  // 7919 shares no factor with the sizes, so the product modulo n meets each number below n once.
  // For n = 1000 the devices come as 0, 919, 838 and so on.
  for (std::size_t i = 0; i < n; ++i) {
    // Not in name order, each with its physical name and protocol.
    text +=
        "device " + deviceName((i * 7919) % n) + " 1\n0 text PHY" + std::to_string(i) + "\n24 text PLXM\n34 i16 9600\n";
  }
  return text;
}

class BenchNode {
 public:
  // The store member is built before the body runs, so the settings already point at the new
  // directory when the store is opened. A non-empty answer from opening aborts the program, as no
  // figure would mean anything.
  explicit BenchNode(std::size_t n) : size_(n), store_("dmlayer", n, description(n)) {
    ZK5_dmReset();
    if (!ZK5_envOpenStore().empty()) std::abort();
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  ZK5_BenchStore store_;
};

// Holds one node across benchmark calls. The library may call a function several times for one
// figure, and those calls then reuse the filled store.
ZK5_BenchNodeOfSize<BenchNode> current;

BenchNode& nodeOf(std::size_t n) { return current.of(n); }

// The caller's blocks: an rds to ZK5DMR00, a name, the read's header and definition with buffers,
// the browse header and area.
struct Caller {
  // These blocks hold pointers to other members of the same object, so a Caller must stay where it
  // was built; a copy would still point into the original.
  unsigned char rds[ZK5_RDS_SIZE] = {};
  unsigned char descriptor[ZK5_NAMEDESC_SIZE] = {};
  char destination[18] = "ZK5DMR00";
  char name[16] = {};
  char empty[1] = {};
  unsigned char nameRecord[8] = {};
  unsigned char readHeader[10] = {};
  unsigned char definition[40] = {};
  char buffers[6][kBufferLength] = {};
  unsigned char browseHeader[10] = {};
  char area[256] = {};

  Caller() {
    // Builds the chain from the rds through the descriptor to the destination text.
    zk5blk::putFar(descriptor, ZK5_NAMEDESC_NAME, ZK5_farFromPointer(destination));
    zk5blk::putFar(rds, ZK5_RDS_DESTINATION, ZK5_farFromPointer(descriptor));
    zk5blk::putFar(nameRecord, ZK5_DM_NAME_RECORD_NAME, ZK5_farFromPointer(name));
    zk5blk::putFar(readHeader, 0, ZK5_farFromPointer(empty));
    zk5blk::putFar(readHeader, ZK5_DM_READ_NAME, ZK5_farFromPointer(nameRecord));
    zk5blk::put16(readHeader, ZK5_DM_READ_BUFFER_LENGTH, kBufferLength);
    // Offsets in the definition block that each receive a pointer to a buffer of their own.
    constexpr uint32_t kSlots[] = {0, 6, 10, 14, 24, 30};
    for (int i = 0; i < 6; ++i) zk5blk::putFar(definition, kSlots[i], ZK5_farFromPointer(buffers[i]));
    zk5blk::put16(browseHeader, ZK5_DM_BROWSE_KIND, 13);
    // Browse and read point at the same name field, so one setName serves either call.
    zk5blk::putFar(browseHeader, ZK5_DM_BROWSE_AFTER, ZK5_farFromPointer(name));
    zk5blk::put16(browseHeader, ZK5_DM_BROWSE_AREA_LENGTH, sizeof area);
    zk5blk::put16(browseHeader, 8, 256);
  }
  // Clears the field first so that no end of a longer name remains, and copies at most 15
  // characters, which keeps a terminating zero.
  void setName(const std::string& text) {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), std::min(text.size(), sizeof name - 1));
  }
};

// The yardstick for the other two: fetching the statement, binding and stepping are all inside the
// measured time.
void lookupRow(benchmark::State& state, std::size_t n) {
  (void)nodeOf(n);
  ZK5_EnvStore* store = ZK5_envStore();
  std::size_t i = 0;
  for (auto _ : state) {
    ZK5_EnvStatementLease select = store->kept(
        "SELECT record, texts FROM zk5_dm_definition WHERE node = ?1 AND dm = ?2 AND kind = ?3 AND connection = '' "
        "AND name = ?4");
    select->bind(1, std::string("BENCH")).bind(2, std::string("ZK5DMR00")).bind(3, int64_t{13});
    // 31 shares no factor with the sizes, so the steps visit all n names before one repeats: 0,
    // 31, 62 and, for n = 1000, 23 after 992. The other two benchmarks use the same sequence, and
    // the formatting of the name is timed in all three.
    select->bind(4, deviceName((i++ * 31) % n));
    if (!select->step()) state.SkipWithError("no such row");
    benchmark::DoNotOptimize(select->columnBlob(0));
    benchmark::DoNotOptimize(select->columnBlob(1));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The blocks are set up once before the loop; each call changes just the name.
void readDefinition(benchmark::State& state, std::size_t n) {
  (void)nodeOf(n);
  Caller caller;
  std::size_t i = 0;
  for (auto _ : state) {
    caller.setName(deviceName((i++ * 31) % n));
    if (_issue_svc(ZK5_DM_SVC_READ_DEVICE, caller.rds, caller.readHeader, caller.definition) != 0) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(caller.buffers[0][0]);
  }
  // Stands after the loop, so clearing adds nothing to the time per call.
  ZK5_dmClearJournal();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void browseStep(benchmark::State& state, std::size_t n) {
  (void)nodeOf(n);
  Caller caller;
  std::size_t i = 0;
  for (auto _ : state) {
    caller.setName(deviceName((i++ * 31) % n));
    const uint16_t rc = _issue_svc(ZK5_DM_SVC_BROWSE, caller.rds, caller.browseHeader, caller.area);
    // Besides 0, two codes are normal ends of a step: the names that follow may exceed the area,
    // and the last name has none after it. With n = 1000 that last name, D0000999, comes up at i =
    // 129.
    if (rc != 0 && rc != ZK5_DM_RC_DOES_NOT_FIT && rc != ZK5_DM_RC_NONE_OF_KIND) state.SkipWithError("browse failed");
    benchmark::DoNotOptimize(caller.area[0]);
  }
  ZK5_dmClearJournal();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

class TableReporter : public ZK5_BenchReporter {
 public:
  void printTable() const {
    std::printf("\n%8s %14s %14s %8s %14s %8s\n", "n", "lookup ns", "read ns", "ratio", "browse ns", "ratio");
    for (std::size_t n : kSizes) {
      const double floor = at("lookup", n);
      const double r = at("read", n);
      const double b = at("browse", n);
      // Leaves out a size unless all three figures exist, since the ratios need the lookup as
      // divisor.
      if (floor <= 0 || r <= 0 || b <= 0) continue;
      std::printf("%8zu %14.1f %14.1f %8.2f %14.1f %8.2f\n", n, floor, r, r / floor, b, b / floor);
    }
    const std::size_t first = kSizes[0];
    const std::size_t last = std::end(kSizes)[-1];
    // Growth is the time on the largest node divided by that on the smallest: 1.00 means the size
    // has no effect, although the node holds fifty times as many devices.
    if (at("read", first) > 0 && at("read", last) > 0 && at("browse", first) > 0 && at("browse", last) > 0) {
      std::printf("growth %zu -> %zu: lookup %.2f, read %.2f, browse %.2f\n", first, last,
                  at("lookup", last) / at("lookup", first), at("read", last) / at("read", first),
                  at("browse", last) / at("browse", first));
    }
  }

 private:
  // Forms the name as registerAll does, for example "read/1000"; a name that did not run gives 0.
  double at(const char* what, std::size_t n) const { return nanoseconds(std::string(what) + "/" + std::to_string(n)); }
};

void registerAll() {
  // Size is the outer loop so that, in registration order, the three benchmarks of one size share
  // a node and each store is filled once.
  for (std::size_t n : kSizes) {
    ZK5_benchRegister("lookup/" + std::to_string(n), lookupRow, n);
    ZK5_benchRegister("read/" + std::to_string(n), readDefinition, n);
    ZK5_benchRegister("browse/" + std::to_string(n), browseStep, n);
  }
}

}  // namespace

// The last node is released by the closing step, after the table is printed, so its store
// directory does not wait for the destruction of globals.
int main(int argc, char** argv) {
  registerAll();
  return ZK5_benchRun<TableReporter>(
      argc, argv, [](TableReporter& reporter) { reporter.printTable(); }, [] { current.reset(); });
}
