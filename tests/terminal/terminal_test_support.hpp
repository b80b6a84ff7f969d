// What the terminal front-end's tests share: the server with the test library, panels opened
// through the model, the view's frame, the keys with a recorder of scenario lines, and the
// operator events that reached the queue.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZK5UIKEY.h"
#include "ZK5UIVEW.h"
#include "test_ui_support.h"

namespace termtest {

using zk5ui::term::Click;
using zk5ui::term::Frame;
using zk5ui::term::Key;
using zk5ui::term::KeyCode;
using zk5ui::term::Keys;
using zk5ui::term::State;

// One operator event as queued, without the instance serial (which differs between runs).
struct Posted {
  uint16_t window = 0, control = 0, value = 0, flags = 0;
  bool operator==(const Posted&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Posted& p) {
  return out << "{" << p.window << " " << p.control << " " << p.value << " flags " << p.flags << "}";
}

// Besides the server tests' panels: a dialog whose Enter presses its default button.
// A panel taller than the screen, and a system menu with a checked item. Captioned fields, one a
// radio group whose first button has the id one above the group.
inline constexpr const char* kTerminalPanels = R"(
panel 1032 SHTRSORT "Sort"
  radio 250 "" caption "Sort by"
    item 251 "Name"
    item 252 "Type"
  entry 260 "" caption "Pattern"
end
panel 1030 SHTRDLG "Dialog"
  entry 250 "" caption "Value"
  button 1 "OK" dismiss default
  button 2 "Cancel" dismiss
end
menu TRSYS
  item 250 "Restore"
  item 251 "Keep on top" checked
end
panel 1031 SHTRTALL "Tall"
  menu 0x8002 TRSYS
  container 249 "" at 40 0 36 4
  check 250 "Line 1"
  check 251 "Line 2"
  check 252 "Line 3"
  check 253 "Line 4"
  check 254 "Line 5"
  check 255 "Line 6"
  check 256 "Line 7"
  check 257 "Line 8"
  check 258 "Line 9"
  check 259 "Line 10"
  check 260 "Line 11"
  check 261 "Line 12"
  check 262 "Line 13"
  check 263 "Line 14"
  check 264 "Line 15"
  check 265 "Line 16"
  check 266 "Line 17"
  check 267 "Line 18"
  check 268 "Line 19"
  check 269 "Line 20"
  check 270 "Line 21"
  check 271 "Line 22"
  check 272 "Line 23"
  check 273 "Line 24"
  check 274 "Line 25"
  check 275 "Line 26"
end
)";

class TerminalTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    fresh();
  }
  void TearDown() override {
    keys.reset();
    uitest::UiTest::TearDown();
  }

  // A fresh server, state and keys (the server keeps its library).
  void fresh() {
    keys.reset();
    static const auto kept = [] {
      zk5ui::LibraryLoader loader;
      EXPECT_TRUE(loader.addFile("test.zui", uitest::kTestLibrary)) << loader.error().text();
      EXPECT_TRUE(loader.addFile("terminal.zui", kTerminalPanels)) << loader.error().text();
      EXPECT_TRUE(loader.finish()) << loader.error().text();
      return loader.library();
    }();
    server().reset();
    server().setLibrary(kept);
    ASSERT_EQ(server().connect(connection), 0);
    state = State{};
    keys = std::make_unique<Keys>(server(), state, zk5ui::term::Charset::utf8);
    server().addObserver(keys.get());
    lines.clear();
    keys->setRecorder([this](const std::string& line) { lines.push_back(line); });
  }

  zk5ui::Instance& open(uint16_t window, uint16_t panel, bool modal = false) {
    EXPECT_EQ(server().getPanel(window, panel, 0, 0), 0);
    server().display(window, 0, modal);
    return *server().window(window);
  }

  Frame draw(int columns = 80, int rows = 25) {
    keys->sync();
    Frame frame;
    zk5ui::term::render(server(), state, columns, rows, frame, nullptr);
    return frame;
  }

  void press(std::initializer_list<Key> sequence) {
    for (const Key& k : sequence) keys->key(k);
  }
  void type(const std::string& text) {
    for (unsigned char c : text) keys->key(zk5ui::term::typed(c));
  }

  // The operator events queued since the last call, in order (stops left out).
  std::vector<Posted> posted() {
    std::vector<Posted> out;
    envtest::Context context{ZK5_ENV_SHELL, "ZK5TERM.ZK5NODE"};
    for (;;) {
      envtest::Receiver receiver(0xEFFF);
      context.setWait(0);
      if (receiver.receive(context) != 0) break;
      zk5ui::Event event;
      if (!zk5ui::decodeEvent(receiver.buffer.data(), event)) continue;
      out.push_back(Posted{event.windowId, event.control, event.value, event.flags});
    }
    return out;
  }

  unsigned char connection[ZK5_UI_CONNECTION_BLOCK_SIZE] = {};
  State state;
  std::unique_ptr<Keys> keys;
  std::vector<std::string> lines;
};

}  // namespace termtest
