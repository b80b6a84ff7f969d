// Opening a folder of 1 000, 10 000 and 50 000 resources: a folder window whose criteria take every
// resource of the benchmark node opens on a node entity that holds none yet, until its container
// holds a record per resource (the list request, the merge, the folder's notification, the
// elements and the container's record batches); the open window refreshed (a list of the node that
// holds its resources, every element and record built again); every record selected. Beside them
// the node store alone reading the same rows in the same run. After the runs a table gives the time
// per resource of each, their ratio to the store, the memory that elements and records hold per
// resource, and the growth of each from 1 000 to 50 000 resources.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZK5BENCH.hpp"
#include "ZK5BNODE.hpp"
#include "ZK5CLS06.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVSTO.h"
#include "ZK5SHCNR.hpp"
#include "ZK5SHFLE.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHUIC.hpp"
#include "ZK5SHWLS.hpp"
#include "ZK5UIMDL.h"

namespace {

using namespace zk5bench;

constexpr std::size_t kSizes[] = {1000, 10000, 50000};
constexpr uint16_t kPanel = 1004;
constexpr uint16_t kContainer = 0x101;

// Every resource of the node, whatever its kind.
class EveryResource final : public ZK5_IncludeCriteria {
 public:
  explicit EveryResource(ZK5_ResourceOwner* node) : ZK5_IncludeCriteria(node) {}
  EveryResource(const EveryResource& other) = default;
  uint16_t acceptsQELResource(ZK5_Resource&) override { return 1; }
  ZK5_IncludeCriteria* clone() override { return new EveryResource(*this); }
};

class BenchWindow final : public ZK5_FolderWindow {
 public:
  explicit BenchWindow(ZK5_Folder* folder) : ZK5_FolderWindow(folder) {}
  uint16_t panelNumber() override { return kPanel; }
  uint16_t folderKind() override { return kContainer; }
  ZK5_String title() override { return ZK5_String("Resources"); }
};

class BenchFolder final : public ZK5_Folder {
 public:
  explicit BenchFolder(ZK5_ResourceOwner* node) : node_(node) {
    ZK5_ResourceTypeList& types = benchTypes();
    for (ZK5_ResourceType* type = types.first(); type != nullptr; type = types.next()) {
      resourceTypes().toLast();
      (void)resourceTypes().append(type);
    }
  }
  ZK5_FolderWindow* createFolderWindow() override { return new BenchWindow(this); }
  ZK5_IncludeCriteria* createIncludeCriteria() override { return new EveryResource(node_); }

 private:
  ZK5_ResourceOwner* node_;
};

void drainJobs() {
  ZK5_envClearJournal();
  while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
  ZK5_deleteQueuedObjects();
  ZK5_ErrorManager::clear();
}

// The node of one size, its folder and (between the benchmarks of that size) an open window.
class BenchFolderNode {
 public:
  explicit BenchFolderNode(std::size_t n)
      : size_(n), store_("folderload", n, description(n, false)) {
    // Each size has an environment of its own: the server and the connection start again with it.
    zk5ui::Server::instance().reset();
    ZK5_UIConnection::resetForTests();
    receiver_ = std::make_unique<ZK5_Receiver>(5000);
    ZK5_WindowListManager::install();
  }
  ~BenchFolderNode() {
    closeWindow();
    dropNode();
    receiver_.reset();
    ZK5_deleteQueuedObjects();
  }
  BenchFolderNode(const BenchFolderNode&) = delete;
  BenchFolderNode& operator=(const BenchFolderNode&) = delete;
  std::size_t size() const { return size_; }

  // A node entity that holds no resource, and a folder on it.
  void freshNode() {
    closeWindow();
    dropNode();
    node_ = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String("BENCH"), nullptr);
    folder_ = std::make_unique<BenchFolder>(node_.get());
  }
  ZK5_NodeEntity& node() { return *node_; }
  ZK5_FolderWindow* openWindow() {
    folder_->openFolderWindow(nullptr);
    window_ = static_cast<ZK5_FolderWindow*>(folder_->windowList().last());
    return window_;
  }
  ZK5_FolderWindow* window() const { return window_; }
  std::size_t records() const {
    if (window_ == nullptr) return 0;
    const zk5ui::Instance* instance = zk5ui::Server::instance().window(window_->windowId());
    const zk5ui::Control* container = instance != nullptr ? instance->control(kContainer) : nullptr;
    return container != nullptr ? container->items.size() : 0;
  }
  std::size_t selected() const {
    const zk5ui::Control* container = zk5ui::Server::instance().window(window_->windowId())->control(kContainer);
    std::size_t count = 0;
    for (const zk5ui::Item& item : container->items) count += item.selected() ? 1 : 0;
    return count;
  }
  void closeWindow() {
    if (window_ != nullptr) static_cast<ZK5_Window*>(window_)->close();
    window_ = nullptr;
    drainJobs();
  }

 private:
  void dropNode() {
    folder_.reset();
    if (node_) deleteResources(*node_);
    node_.reset();
  }

  std::size_t size_;
  ZK5_BenchStore store_;
  std::unique_ptr<ZK5_Receiver> receiver_;
  std::unique_ptr<ZK5_NodeEntity> node_;
  std::unique_ptr<BenchFolder> folder_;
  ZK5_FolderWindow* window_ = nullptr;
};

// Runs a receive loop until nothing more is queued for the shell: the list's reply parts, and the
// notifications and record batches they lead to, have all been handled.
class UntilIdle {
 public:
  UntilIdle() : loop_(1000) {}
  void run() {
    ZK5_envSetIdleHook(&UntilIdle::idle, this);
    loop_.run();
    ZK5_envSetIdleHook(nullptr, nullptr);
  }

 private:
  static bool idle(void* self) {
    // A list whose parts are still to come keeps the loop going.
    if (ZK5_Receiver::pendingCount() == 0) static_cast<UntilIdle*>(self)->loop_.stop();
    return false;
  }
  ZK5_Receiver loop_;
};

ZK5_BenchNodeOfSize<BenchFolderNode> current;

BenchFolderNode& nodeOf(std::size_t n) { return current.of(n); }

std::map<std::size_t, double> bytesPerElement;

// The node's rows as the store gives them, with every record copied out.
void storeAlone(benchmark::State& state, std::size_t n) {
  (void)nodeOf(n);
  scanStore(state, n);
}

// A window opened on a node that holds nothing yet, until every record is in its container; the
// memory of elements and records is what the window adds beyond the loaded node.
void openFolder(benchmark::State& state, std::size_t n) {
  BenchFolderNode& bench = nodeOf(n);
  for (auto _ : state) {
    state.PauseTiming();
    bench.freshNode();
    UntilIdle replies;
    state.ResumeTiming();
    (void)bench.openWindow();
    replies.run();
    state.PauseTiming();
    if (bench.records() != n) {
      state.SkipWithError("the container did not get every record");
      break;
    }
    drainJobs();
    const size_t withWindow = ZK5_benchHeldBytes();
    bench.closeWindow();
    const size_t nodeOnly = ZK5_benchHeldBytes();
    if (withWindow > nodeOnly) bytesPerElement[n] = static_cast<double>(withWindow - nodeOnly) / static_cast<double>(n);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The open window's refresh: a list of the node, then every element and record again.
void refreshFolder(benchmark::State& state, std::size_t n) {
  BenchFolderNode& bench = nodeOf(n);
  bench.freshNode();
  ZK5_FolderWindow* window = bench.openWindow();
  drainJobs();
  UntilIdle().run();
  drainJobs();
  for (auto _ : state) {
    state.PauseTiming();
    UntilIdle replies;
    state.ResumeTiming();
    window->refresh();
    replies.run();
    state.PauseTiming();
    if (bench.records() != n) {
      state.SkipWithError("the refresh lost records");
      break;
    }
    drainJobs();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// Every record of the open window selected, then every one deselected.
void selectAll(benchmark::State& state, std::size_t n) {
  BenchFolderNode& bench = nodeOf(n);
  if (bench.window() == nullptr) {
    bench.freshNode();
    (void)bench.openWindow();
    UntilIdle().run();
    drainJobs();
  }
  auto* container = dynamic_cast<ZK5_ContainerControl*>(bench.window()->containerControl());
  if (container == nullptr) {
    state.SkipWithError("the window has no container");
    return;
  }
  for (auto _ : state) {
    container->selectAll(nullptr);
    state.PauseTiming();
    if (bench.selected() != n) {
      state.SkipWithError("not every record was selected");
      break;
    }
    container->deselectAll(nullptr);
    drainJobs();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

class TableReporter : public ZK5_BenchReporter {
 public:
  void printTable() const {
    std::printf("\n%8s %12s %12s %12s %12s %12s %12s %12s %12s\n", "n", "store ns/res", "open ns/res", "open/store",
                "refresh ns", "refr/store", "select ns", "sel/store", "bytes/elem");
    for (std::size_t n : kSizes) {
      const double store = lookup("store", n);
      const double open = lookup("open", n);
      const double refresh = lookup("refresh", n);
      const double select = lookup("select", n);
      if (store <= 0) continue;
      const auto memory = bytesPerElement.find(n);
      std::printf("%8zu %12.1f %12.1f %12.2f %12.1f %12.2f %12.1f %12.2f %12.1f\n", n, store, open, open / store,
                  refresh, refresh / store, select, select / store,
                  memory != bytesPerElement.end() ? memory->second : 0.0);
    }
    const std::size_t small = kSizes[0];
    const std::size_t large = std::end(kSizes)[-1];
    std::printf("\ngrowth per resource from %zu to %zu:", small, large);
    for (const char* what : {"store", "open", "refresh", "select"}) {
      const double from = lookup(what, small);
      const double to = lookup(what, large);
      if (from > 0 && to > 0) std::printf("  %s %.2f", what, to / from);
    }
    std::printf("\ngoal: open and refresh linear, per-resource time at %zu within 1.5 times that at %zu\n", large,
                small);
  }

 private:
  double lookup(const char* what, std::size_t n) const {
    return nanoseconds(std::string(what) + "/" + std::to_string(n));
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The product's window library; time on the simulated clock, so no wait blocks.
  setenv("ZK5_UI_LIBRARY", ZK5_SOURCE_DIR "/platform/ui/library", 0);
  setenv("ZK5_FRONT_END", "none", 1);
  ZK5_clockUseSimulated(788276707);
  folderElementOf = [](ZK5_QELResource* resource) -> ZK5_Object* { return new ZK5_FolderElement(resource); };
  for (std::size_t n : kSizes) {
    const std::string size = "/" + std::to_string(n);
    ZK5_benchRegister("store" + size, storeAlone, n)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("open" + size, openFolder, n)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("refresh" + size, refreshFolder, n)->Unit(benchmark::kMillisecond);
    ZK5_benchRegister("select" + size, selectAll, n)->Unit(benchmark::kMillisecond);
  }
  return ZK5_benchRun<TableReporter>(
      argc, argv, [](TableReporter& reporter) { reporter.printTable(); }, [] { current.reset(); });
}
