// The cost of one operator event: a push button's event is queued by the user-interface server,
// received with the receive block a receive loop fills, handed to ZK5_UI_PROCESS, which calls the
// window's exit; the exit runs the window's handlers, the push button's control event and the bound
// (empty) handler, then sends kind 6. Against it: the bound handler called directly. After the runs
// the ratio event / handler call is printed.
//
// Self-contained: a window library of one panel, the node store and the log in a temporary
// directory, the simulated clock.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "ZK5BENCH.hpp"
#include "ZK5CLS02.h"
#include "ZK5CLS06.h"
#include "ZK5ENVPOST.h"
#include "ZK5SHFLD.hpp"
#include "ZK5SHGPH.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5UIMDL.h"

namespace {

class BenchWindow : public ZK5_Window {
 public:
  uint16_t panelNumber() override { return 3001; }
  void initWindow() override {
    ZK5_WindowHandlerOf<BenchWindow> handler(this, &BenchWindow::pressed, 300);
    addHandler(handler);
  }
  void pressed() { ++presses; }
  uint64_t presses = 0;
};

struct Setting {
  std::filesystem::path dir;
  std::unique_ptr<ZK5_Receiver> receiver;
  std::unique_ptr<BenchWindow> window;
  std::unique_ptr<unsigned char[]> buffer;
  char filter[18] = "ZK5UIR00.ZK5NODE";
  uint32_t processArgument = 0;

  Setting() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zk5benchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    std::ofstream(dir / "bench.zui") << "panel 3001 BENCH \"Bench\"\n  button 300 \"Press\"\nend\n";
    setenv("ZK5_STORE", (dir / "node.db").c_str(), 1);
    setenv("ZK5_LOG_FILE", (dir / "zk5.log").c_str(), 1);
    setenv("ZK5_UI_LIBRARY", dir.c_str(), 1);
    ZK5_clockUseSimulated(788276707);
    receiver = std::make_unique<ZK5_Receiver>(1000);
    window = std::make_unique<BenchWindow>();
    (void)window->open();
    buffer = std::make_unique<unsigned char[]>(ZK5_Receiver::kBufferSize);
  }
  ~Setting() {
    window.reset();
    receiver.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // One turn of a receive loop for a user-interface message.
  void receiveAndProcess() {
    unsigned char* block = ZK5_receiveBlock();
    ZK5_setU32(block, 0, ZK5_Receiver::kBufferSize);
    ZK5_setPointer(block, 4, buffer.get());
    ZK5_setPointer(block, 8, ZK5_senderArea());
    ZK5_setU16(block, 12, 1);
    ZK5_setPointer(block, 16, filter);
    if (ZK5_receive(receiver->message(), block) != 0) std::abort();
    processArgument = ZK5_farFromPointer(block);
    if (ZK5_uiProcess(receiver->message(), &processArgument) != 0) std::abort();
  }
};

Setting& setting() {
  static Setting s;
  return s;
}

void operatorEvent(benchmark::State& state) {
  Setting& s = setting();
  zk5ui::Server& server = zk5ui::Server::instance();
  zk5ui::Instance* instance = server.window(s.window->windowId());
  if (instance == nullptr) {
    state.SkipWithError("the bench panel did not open");
    return;
  }
  const uint64_t before = s.window->presses;
  for (auto _ : state) {
    if (!server.press(*instance, 300).empty()) std::abort();
    s.receiveAndProcess();
  }
  if (s.window->presses - before != static_cast<uint64_t>(state.iterations())) state.SkipWithError("events lost");
  state.SetItemsProcessed(state.iterations());
}

void handlerCall(benchmark::State& state) {
  Setting& s = setting();
  ZK5_WindowHandlerOf<BenchWindow> handler(s.window.get(), &BenchWindow::pressed, 300);
  ZK5_WindowHandler* bound = &handler;
  benchmark::DoNotOptimize(bound);
  for (auto _ : state) {
    bound->invoke();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

class RatioReporter : public ZK5_BenchReporter {
 public:
  void printRatio() const {
    const double event = nanosecondsOf("operator_event");
    const double call = nanosecondsOf("handler_call");
    if (event <= 0 || call <= 0) return;
    std::printf("\none operator event %.1f ns, one handler call %.1f ns: ratio %.1f\n", event, call, event / call);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ZK5_benchRegister("operator_event", operatorEvent);
  ZK5_benchRegister("handler_call", handlerCall);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio();
  benchmark::Shutdown();
  return 0;
}
