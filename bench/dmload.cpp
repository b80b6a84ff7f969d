// A data manager's full refresh on nodes of 1 000 and 5 000 logical devices, each with its
// connection: the state refresh, the device and connection loaders (one browse each, one definition
// read per name, the sweep) and both scopes of every connection's variables, beside the floor: the
// same browses and definition reads sent directly through the request interface, without resource
// objects. After the runs a table gives the time per resource of each, their ratio, and the growth
// from the smallest node to the largest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ZK5BENCH.hpp"
#include "ZK5DMCLS.h"
#include "ZK5DMPOST.h"
#include "ZK5SHCOR.hpp"
#include "ZK5SHDER.hpp"
#include "ZK5SHDSV.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHRVR.hpp"

namespace {

constexpr std::size_t kSizes[] = {1000, 5000};

std::string deviceName(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "D%07zu", i);
  return name;
}

std::string description(std::size_t n) {
  std::string text =
      "node BENCH\nresource 3 ZK5DMR00.ZK5NODE\nheader\n2 u32 0x1\ndatamanager ZK5DMR00\n"
      "device ZK5DMR00 0\nconnection ZK5DMR00\n0 text ZK5DMR00.ZK5NODE\nconnected\n";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = deviceName((i * 7919) % n);
    text += "device " + name + " 1\n0 text PHY" + std::to_string(i) + "\n24 text PLXM\n34 i16 9600\n";
    text += "connection " + name + "\n0 text " + name + "\n22 u16 16000\nconnected\n";
  }
  return text;
}

// One node of a size: its store, the shell's receiver, the node entity and its data manager,
// loaded once.
class BenchNode {
 public:
  explicit BenchNode(std::size_t n)
      : size_(n), store_("dmload", n, description(n)), receiver_(std::make_unique<ZK5_Receiver>(5000)) {
    ZK5_dmReset();
    ZK5_registerQELResourceTypes();
    ZK5_registerDataManagers();
    node_ = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("BENCH"), nullptr);
    dataManager_ = dynamic_cast<ZK5_DataManagerResource*>(node_->dataManagerFor(0, 0));
    ZK5_List<ZK5_Resource> listed;
    (void)node_->refreshDataManagerFor(nullptr, listed);
    ZK5_deleteQueuedObjects();
  }
  ~BenchNode() {
    node_.reset();
    ZK5_deleteQueuedObjects();
    receiver_.reset();
    ZK5_NodeEntity::registerDataManagerMaker(nullptr);
  }
  std::size_t size() const { return size_; }
  ZK5_NodeEntity& node() { return *node_; }
  ZK5_DataManagerResource& dataManager() { return *dataManager_; }

 private:
  std::size_t size_;
  ZK5_BenchStore store_;
  std::unique_ptr<ZK5_Receiver> receiver_;
  std::unique_ptr<ZK5_NodeEntity> node_;
  ZK5_DataManagerResource* dataManager_ = nullptr;
};

ZK5_BenchNodeOfSize<BenchNode> current;

BenchNode& nodeOf(std::size_t n) { return current.of(n); }

void refreshAll(benchmark::State& state, std::size_t n) {
  BenchNode& bench = nodeOf(n);
  for (auto _ : state) {
    ZK5_List<ZK5_Resource> listed;
    (void)bench.node().refreshDataManagerFor(nullptr, listed);
    if (listed.count() < n) state.SkipWithError("resources missing");
    ZK5_ErrorManager::clear();
    ZK5_deleteQueuedObjects();
  }
  ZK5_dmClearJournal();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The same requests with one request object of each kind and no resource made or looked up.
void direct(benchmark::State& state, std::size_t n) {
  BenchNode& bench = nodeOf(n);
  ZK5_DataManagerResource& dataManager = bench.dataManager();
  std::vector<ZK5_ConnectionResource*> connections;
  dataManager.connections().forEach([&](ZK5_Resource** slot) {
    connections.push_back(static_cast<ZK5_ConnectionResource*>(*slot));
    return true;
  });
  for (auto _ : state) {
    ZK5_RequestInterface rqi(dataManager.connection());
    std::vector<ZK5_String> names;
    (void)rqi.browse(ZK5_PLXMRequest::kDevice, names);
    ZK5_PLXMDeviceRequest device;
    for (const ZK5_String& name : names) {
      device.setName(name);
      (void)rqi.readDefinition(device);
    }
    names.clear();
    (void)rqi.browse(ZK5_PLXMRequest::kConnection, names);
    ZK5_ConnectionRequest connection;
    for (const ZK5_String& name : names) {
      connection.setName(name);
      (void)rqi.readDefinition(connection);
    }
    for (ZK5_ConnectionResource* each : connections) {
      ZK5_RequestInterface over(each);
      for (uint16_t scope : {uint16_t{0}, uint16_t{1}}) {
        std::vector<ZK5_String> variables;
        (void)over.browse(scope, variables);
      }
    }
    ZK5_ErrorManager::clear();
  }
  ZK5_dmClearJournal();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

class TableReporter : public ZK5_BenchReporter {
 public:
  void printTable() const {
    std::printf("\n%8s %18s %22s %8s\n", "n", "direct us/resource", "refreshAll us/resource", "ratio");
    for (std::size_t n : kSizes) {
      const double floor = at("direct", n);
      const double full = at("refreshAll", n);
      if (floor <= 0 || full <= 0) continue;
      std::printf("%8zu %18.1f %22.1f %8.2f\n", n, floor / 1000, full / 1000, full / floor);
    }
    const std::size_t first = kSizes[0];
    const std::size_t last = std::end(kSizes)[-1];
    if (at("direct", first) > 0 && at("refreshAll", first) > 0 && at("direct", last) > 0 && at("refreshAll", last) > 0) {
      std::printf("growth per resource %zu -> %zu: direct %.2f, refreshAll %.2f\n", first, last,
                  at("direct", last) / at("direct", first), at("refreshAll", last) / at("refreshAll", first));
    }
  }

 private:
  double at(const char* what, std::size_t n) const { return nanoseconds(std::string(what) + "/" + std::to_string(n)); }
};

void registerAll() {
  for (std::size_t n : kSizes) {
    ZK5_benchRegister("direct/" + std::to_string(n), direct, n)->Iterations(3);
    ZK5_benchRegister("refreshAll/" + std::to_string(n), refreshAll, n)->Iterations(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return ZK5_benchRun<TableReporter>(
      argc, argv, [](TableReporter& reporter) { reporter.printTable(); }, [] { current.reset(); });
}
