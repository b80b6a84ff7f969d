// What the notebook tests share: a test page that journals its hooks and may fail its validation, a
// notebook over the test library's resource notebook (panel 2100) that makes those pages, and a
// loop that lets the server's page events make the pages.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZK5SHCNB.hpp"
#include "ZK5SHNBW.hpp"
#include "ZK5SHPGW.hpp"
#include "ui_test_support.hpp"

namespace uitest {

inline constexpr uint16_t kNotebookPanel = 2100;
inline constexpr uint16_t kNotebookControl = 250;

class TestPage : public ZK5_PageWindow {
 public:
  using Action = std::function<void(TestPage&)>;
  TestPage(ZK5_Model* model, std::vector<std::string>& journal, int& alive)
      : ZK5_PageWindow(model), journal_(journal), alive_(alive) {
    ++alive_;
  }
  ~TestPage() override { --alive_; }
  void initWindow() override { note("init"); }
  void loadWindow() override { note("load"); }
  void saveWindow() override { note("save"); }
  ZK5_ReturnCode validateWindow() override {
    note("validate");
    if (onValidate) onValidate(*this);
    return ZK5_ReturnCode();
  }
  Action onValidate;

 private:
  void note(const char* what) { journal_.push_back(std::string(what) + " " + std::to_string(pageId())); }
  std::vector<std::string>& journal_;
  int& alive_;
};

template <typename Base>
class TestNotebookOf : public Base {
 public:
  explicit TestNotebookOf(ZK5_Model* model = nullptr, uint16_t panel = kNotebookPanel) : Base(model), panel_(panel) {}
  uint16_t panelNumber() override { return panel_; }
  ZK5_PageWindow* createPage(uint16_t pageId) override {
    journal.push_back("createPage " + std::to_string(pageId));
    if (noPages) return nullptr;
    auto* page = new TestPage(this->model(), journal, alivePages);
    if (auto found = validators.find(pageId); found != validators.end()) page->onValidate = found->second;
    return page;
  }
  std::vector<std::string> journal;
  std::map<uint16_t, typename TestPage::Action> validators;
  bool noPages = false;
  int alivePages = 0;

 private:
  uint16_t panel_;
};
using TestNotebook = TestNotebookOf<ZK5_NotebookWindow>;

class NotebookTest : public UiTest {
 protected:
  // Runs the main loop once (a stop ends the run for good): each act comes when the events of the
  // one before (page events among them) are handled.
  void play(std::initializer_list<std::function<void()>> acts) {
    Operator op;
    for (const auto& act : acts) op.then(act);
    EXPECT_EQ(runLoop(), 0);
  }
};

// The server's picture of a page by its panel id, or null.
inline zk5ui::Instance* pageInstance(const char* panelId) { return server().newest(panelId); }

// Turns the notebook to a page as the operator would.
inline void turnTo(uint16_t notebookId, uint16_t pageId) {
  bool posted = false;
  EXPECT_EQ(server().turnPage(panel(notebookId), pageId, posted), "");
}

}  // namespace uitest
