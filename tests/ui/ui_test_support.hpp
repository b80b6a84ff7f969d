// What the window framework's tests share: a fresh environment and user-interface server on the
// simulated clock with the test window library, an operator that acts on the server whenever the
// shell's receive finds nothing to take, an observer of what the server was asked, and test windows
// whose handlers the tests fill in.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZK5CLS06.h"
#include "ZK5ENVPOST.h"
#include "ZK5SHCTL.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHGPH.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHUIC.hpp"
#include "ZK5SHVFL.hpp"
#include "ZK5UIMDL.h"
#include "ZK5UISCR.h"

namespace uitest {

inline constexpr uint16_t kMainPanel = 2001;
inline constexpr uint16_t kDialogPanel = 2002;
inline constexpr uint16_t kEmptyPanel = 2003;
inline constexpr uint16_t kMissingPanel = 4711;

inline zk5ui::Server& server() { return zk5ui::Server::instance(); }

// The server's picture of an open panel; fails the test when there is none.
inline zk5ui::Instance& panel(uint16_t windowId) {
  zk5ui::Instance* instance = server().window(windowId);
  if (instance == nullptr) throw std::runtime_error("no open panel " + std::to_string(windowId));
  return *instance;
}

// Operator acts on the server model; each queues the events an operator's act would.
inline void press(uint16_t windowId, uint16_t button) { EXPECT_EQ(server().press(panel(windowId), button), ""); }
inline void chooseMenu(uint16_t windowId, uint16_t command) {
  EXPECT_EQ(server().chooseMenu(panel(windowId), command), "");
}
inline void requestClose(uint16_t windowId) { EXPECT_EQ(server().requestClose(panel(windowId)), ""); }
inline void type(uint16_t windowId, uint16_t control, const std::string& text) {
  EXPECT_EQ(server().typeText(panel(windowId), control, text), "");
}
inline std::string textOf(uint16_t windowId, uint16_t control) {
  zk5ui::Control* c = panel(windowId).control(control);
  return c == nullptr ? std::string("<no control>") : c->text;
}

// The operator: whenever a receive finds nothing it may take, the next act runs. An act that posts
// nothing lets a finite receive wait expire (a time-out of the main loop). When the acts are done
// the operator posts the environment's stop, or, given a loop of its own to end, stops that loop
// only (a stop message would end every later loop of the test too).
class Operator {
 public:
  explicit Operator(ZK5_Receiver* ends = nullptr) : ends_(ends) { ZK5_envSetIdleHook(&Operator::idle, this); }
  ~Operator() { ZK5_envSetIdleHook(nullptr, nullptr); }
  Operator(const Operator&) = delete;
  Operator& operator=(const Operator&) = delete;

  Operator& then(std::function<void()> act) {
    acts_.push_back(std::move(act));
    return *this;
  }
  // One receive time-out of the main loop.
  Operator& tick() { return then([] {}); }
  bool done() const { return acts_.empty() && stopped_; }

 private:
  static bool idle(void* self) {
    auto* op = static_cast<Operator*>(self);
    if (op->acts_.empty()) {
      if (op->stopped_) return false;
      op->stopped_ = true;
      if (op->ends_ != nullptr) {
        op->ends_->stop();
        return false;
      }
      ZK5_envPostStop(0);
      return true;
    }
    std::function<void()> act = std::move(op->acts_.front());
    op->acts_.pop_front();
    act();
    return true;
  }

  ZK5_Receiver* ends_;
  std::deque<std::function<void()>> acts_;
  bool stopped_ = false;
};

// What the server was asked that the shell cannot see otherwise: kind 6 actions and closings.
class Recorder : public zk5ui::Observer {
 public:
  Recorder() { server().addObserver(this); }
  ~Recorder() override { server().removeObserver(this); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void updateEnded(const zk5ui::Instance& i) override { lines.push_back("kind6 " + std::to_string(i.windowId)); }
  void closed(const zk5ui::Instance& i) override { lines.push_back("closed " + std::to_string(i.windowId)); }
  void displayed(const zk5ui::Instance& i) override {
    lines.push_back("shown " + std::to_string(i.windowId) + (i.modal ? " modal" : ""));
  }
  void textSet(const zk5ui::Instance& i, uint16_t control, uint16_t, const std::string& text) override {
    lines.push_back("text " + std::to_string(i.windowId) + " " + std::to_string(control) + " \"" + text + "\"");
  }
  void messageShown(const zk5ui::ShownMessage& message, uint16_t) override {
    lines.push_back("message " + std::to_string(message.panel) + " \"" + message.text + "\"");
    messages.push_back(message);
  }
  size_t count(const std::string& line) const {
    size_t n = 0;
    for (const auto& each : lines) n += each == line ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;
  std::vector<zk5ui::ShownMessage> messages;
};

// A window whose hooks and bindable routines write a journal and run what the test gives them.
class TestWindow : public ZK5_Window {
 public:
  using Action = std::function<void(TestWindow&)>;

  explicit TestWindow(uint16_t panel, ZK5_Model* model = nullptr) : ZK5_Window(model), panel_(panel) {}

  uint16_t panelNumber() override { return panel_; }
  uint16_t isModal() override { return modal ? 1 : 0; }
  int16_t closeRequested() override {
    journal.push_back("closeRequested");
    return veto ? -1 : ZK5_Window::closeRequested();
  }
  void initWindow() override {
    journal.push_back("init controls=" + std::to_string(controlList().count()));
    if (onInit) onInit(*this);
  }
  void loadWindow() override { journal.push_back("load"); }
  void saveWindow() override { journal.push_back("save"); }
  void afterDisplay() override { journal.push_back("afterDisplay"); }
  ZK5_ReturnCode validateWindow() override {
    journal.push_back("validate");
    if (onValidate) onValidate(*this);
    return ZK5_ReturnCode();
  }
  void onCommand1() override { journal.push_back("command 1"); }
  void onCommand2() override {
    journal.push_back("command 2");
    ZK5_Window::onCommand2();
  }
  void onCommand162() override { journal.push_back("command 162"); }

  void routineA() { run("A", actionA); }
  void routineB() { run("B", actionB); }
  void routineC() { run("C", actionC); }

  Action onInit, onValidate, actionA, actionB, actionC;
  std::vector<std::string> journal;
  bool modal = false;
  bool veto = false;

 private:
  void run(const char* name, Action& action) {
    journal.push_back(name);
    if (action) action(*this);
  }

  uint16_t panel_;
};

using Handler = ZK5_WindowHandlerOf<TestWindow>;

// The pending error of a failed validation: message, failing control and window.
inline void recordValidationError(const ZK5_Window& window, uint16_t messageNumber, uint16_t controlId) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("TEST"), 1);
  rc.setMessageNumber(messageNumber);
  rc.setControlId(controlId);
  rc.setWindowId(window.windowId());
}

// A value field that keeps its text; its width is the text's length.
class TextValue : public ZK5_ValueField {
 public:
  explicit TextValue(const char* text) : text_(text) {}
  ZK5_String textForm() const override { return text_; }
  void setFromText(const ZK5_String& text) override { text_ = text; }
  uint16_t width() const override { return text_.length(); }
  const ZK5_String& text() const { return text_; }

 private:
  ZK5_String text_;
};

class TestModel : public ZK5_Model {
 public:
  void lastWindowClosed() override { ++lastWindowClosedCount; }
  int lastWindowClosedCount = 0;
};

// A fresh environment, server and connection for every test, on the simulated clock, with store and
// log in a temporary directory and the test window library.
class UiTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kEpoch = 788276707;

  void SetUp() override {
    ZK5_envReset();
    ZK5_clockUseSimulated(kEpoch);
    std::string pattern = (std::filesystem::temp_directory_path() / "zk5uiXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    setenv("ZK5_STORE", (dir / "node.db").c_str(), 1);
    setenv("ZK5_LOG_FILE", (dir / "zk5.log").c_str(), 1);
    setenv("ZK5_UI_LIBRARY", ZK5_TEST_SOURCE_DIR "/tests/ui/library", 1);
    unsetenv("ZK5_SCRIPT");
    unsetenv("ZK5_TRANSCRIPT");
    zk5ui::stopFrontEnds();
    server().reset();
    ZK5_UIConnection::resetForTests();
    ZK5_windowFrameworkHooks() = ZK5_WindowFrameworkHooks();
    ZK5_setTraceOff();
    ZK5_ErrorManager::clear();
    ZK5_deleteQueuedObjects();
  }

  void TearDown() override {
    receiver.reset();
    endPendingEvents();
    ZK5_deleteQueuedObjects();
    ZK5_UIConnection::resetForTests();
    ZK5_windowFrameworkHooks() = ZK5_WindowFrameworkHooks();
    ZK5_ErrorManager::clear();
    ZK5_deleteQueuedObjects();
    ZK5_setTraceOff();
    zk5ui::stopFrontEnds();
    server().reset();
    ZK5_envReset();
    ZK5_clockUseReal();
    unsetenv("ZK5_STORE");
    unsetenv("ZK5_LOG_FILE");
    unsetenv("ZK5_UI_LIBRARY");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // An event whose notebook is still open outlives a plain clear, and so would its window with
  // the window id it holds: the events go with their windows while the connection still stands.
  static void endPendingEvents() {
    ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
    while (ZK5_ErrorEvent* event = pending.first()) {
      (void)pending.removeCurrent();
      (void)event->dispose(1);
    }
  }

  // The main receiver, registered with the environment; its loop waits 1000 ms per receive.
  ZK5_Receiver& mainReceiver() {
    if (!receiver) receiver = std::make_unique<ZK5_Receiver>(1000);
    return *receiver;
  }
  // Runs the main loop until the operator's acts are done; answers the code of a raise that left
  // the loop (0 when none did).
  uint16_t runLoop() {
    ZK5_Receiver& main = mainReceiver();
    return excp_handle([&] { main.run(); });
  }
  static uint32_t pendingErrors() { return ZK5_ReturnCode().errorCount(); }

  // A first connect on a window library, made by a test window's open in a fresh process after
  // `require` added what the library must hold; the error events it left are cleared.
  struct Connect {
    int connected;
    uint16_t raised;
    std::string refusal;  // what the server said on standard error
  };
  static Connect connectOn(const std::string& library, const std::function<void()>& require) {
    ZK5_UIConnection::resetForTests();
    zk5ui::stopFrontEnds();
    server().reset();
    setenv("ZK5_UI_LIBRARY", library.c_str(), 1);
    require();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TestWindow window(kEmptyPanel);
    Connect made{};
    made.raised = excp_handle([&] { window.open(); });
    (void)testing::internal::GetCapturedStdout();
    made.refusal = testing::internal::GetCapturedStderr();
    ZK5_UIConnection* connection = ZK5_Window::globalUIConnection();
    made.connected = connection != nullptr ? connection->isConnected() : -1;
    ZK5_ErrorManager::clear();
    return made;
  }

  std::filesystem::path dir;
  std::unique_ptr<ZK5_Receiver> receiver;
};

}  // namespace uitest
