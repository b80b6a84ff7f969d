// The cost of one terminal frame: the view lays out a window with a list of 1 000 and of 50 000
// rows, the list's cursor in the middle, into an 80x25 grid. Against it: filling the same grid
// cell by cell. Only the rows that show are laid out, so the ratio frame / fill stays the same
// from the small list to the large one; after the runs the ratios and their growth are printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ZK5BENCH.hpp"
#include "ZK5UILIB.h"
#include "ZK5UIMDL.h"
#include "ZK5UIVEW.h"

namespace {

constexpr const char* kLibrary = R"(
panel 3002 BENCHLST "Rows"
  static 249 "A list"
  list 250 "" at 1 1 70 20
  button 1 "OK"
end
)";

// A server of its own with one open window whose list holds `rows` rows.
struct Window {
  zk5ui::Server server;
  zk5ui::term::State state;
  unsigned char connection[52] = {};

  explicit Window(int rows) {
    zk5ui::LibraryLoader loader;
    if (!loader.addFile("bench.zui", kLibrary) || !loader.finish()) std::abort();
    server.setLibrary(loader.library());
    server.connect(connection);
    if (server.getPanel(1033, 3002, 0, 0) != 0) std::abort();
    zk5ui::Instance& window = *server.window(1033);
    window.displayed = true;
    zk5ui::Control& list = *window.control(250);
    for (int i = 0; i < rows; ++i) {
      zk5ui::Item row;
      row.id = static_cast<uint16_t>(1100 + i % 60000);
      row.type = ZK5_UI_ENTRY_ROW;
      row.text = "RESOURCE" + std::to_string(i) + "\tapplication\tstarted";
      list.items.push_back(std::move(row));
    }
    state.order.push_back(window.serial);
    state.focus[window.serial] = zk5ui::term::Focus{window.serial, 250};
    state.control(window.serial, 250).row = rows / 2;
  }
};

void frame(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  zk5ui::term::Frame grid;
  for (auto _ : state) {
    zk5ui::term::render(w.server, w.state, 80, 25, grid, nullptr);
    benchmark::DoNotOptimize(grid.cells.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void fill(benchmark::State& state) {
  zk5ui::term::Frame grid;
  for (auto _ : state) {
    grid.resize(80, 25);
    for (int y = 0; y < grid.rows; ++y)
      for (int x = 0; x < grid.columns; ++x) grid.cell(x, y).byte = static_cast<uint8_t>('A' + (x + y) % 26);
    benchmark::DoNotOptimize(grid.cells.data());
  }
  state.SetItemsProcessed(state.iterations());
}

class RatioReporter : public ZK5_BenchReporter {
 public:
  void printRatios() const {
    const double floor = nanosecondsOf("fill_grid");
    const double small = nanosecondsOf("list_frame/1000");
    const double large = nanosecondsOf("list_frame/50000");
    if (floor <= 0 || small <= 0 || large <= 0) return;
    std::printf("\nfilling the 80x25 grid %.0f ns\n", floor);
    std::printf("frame of a 1000-row list   %.0f ns: %.2f x the fill\n", small, small / floor);
    std::printf("frame of a 50000-row list  %.0f ns: %.2f x the fill\n", large, large / floor);
    std::printf("growth from 1000 to 50000 rows: %.2f\n", large / small);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("fill_grid", fill);
  benchmark::RegisterBenchmark("list_frame", frame)->Arg(1000)->Arg(50000);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
