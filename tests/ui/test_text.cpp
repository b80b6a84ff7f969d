// Text controls: texts without trailing blanks, numbers as unsigned decimal text and back, label
// texts loaded by number, character copies and multi-line value lists.
#include <gtest/gtest.h>

#include <cstring>

#include "ZK5SHTXT.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

// Checks the text calls of a window in both directions against the panel the server holds. Writing
// tests call the window and compare what textOf reports for the control; reading tests put text
// into the panel with serverText, then compare what the window gives back. SetUp opens the window
// before it takes the id, because both helpers find the panel by that id.
class Text : public UiTest {
 protected:
  ~Text() noexcept override = default;  // members may raise as they end
  void SetUp() override {
    UiTest::SetUp();
    window.open();
    id = window.windowId();
  }
  // What the server holds for a control, as the operator would have typed or the shell set it.
  void serverText(uint16_t control, const std::string& text) { panel(id).control(control)->text = text; }

  TestWindow window{kMainPanel};
  uint16_t id = 0;
};

TEST_F(Text, TrailingBlanksAreRemovedBeforeSendingAndFromTheCallersString) {
  struct Case {
    const char* given;
    const char* sent;
  } cases[] = {
      {"NAME  ", "NAME"}, {"  A  ", "  A"}, {"tab\t\r\n ", "tab"}, {"", ""}, {"   ", ""},
  };
  for (const Case& c : cases) {
    for (uint16_t control : {250, 260, 270, 280}) {
      // Made anew for each control, since the call shortens it: a shared string would reach the
      // second control already trimmed and prove nothing there.
      ZK5_String text(c.given);
      window.setControlText(text, control, 0);
      EXPECT_EQ(textOf(id, control), c.sent) << control << " '" << c.given << "'";
      EXPECT_EQ(text, ZK5_String(c.sent)) << "the caller's string is shortened the same way";
    }
  }
}

TEST_F(Text, NumbersAreShownAsUnsignedDecimal) {
  struct Case {
    uint32_t value;
    bool wide;
    const char* shown;
  } cases[] = {
      {0xFFFF, false, "65535"}, {0, false, "0"}, {1033, false, "1033"},
      {0xFFFFFFFFu, true, "4294967295"}, {70000, true, "70000"},
  };
  for (const Case& c : cases) {
    // The value's width picks the call: 70000 does not fit the 16 bits of setControlValue and goes
    // through setControlState, which takes it whole.
    if (c.wide) window.setControlState(c.value, 260, 0);
    else window.setControlValue(static_cast<uint16_t>(c.value), 260, 0);
    EXPECT_EQ(textOf(id, 260), c.shown);
  }
}

TEST_F(Text, TextsAndNumbersAreReadBack) {
  struct Case {
    const char* held;
    const char* text;
    uint32_t value;
    uint16_t state;
  } cases[] = {
      {"  X  ", "  X", 0, 0},           // only trailing blanks go
      {"70000", "70000", 70000, 4464},  // the state is the low 16 bits
      {"65535", "65535", 65535, 65535},
      {" 42 ", " 42", 42, 42},
      {"-1", "-1", 0xFFFFFFFFu, 0xFFFF},
      {"abc", "abc", 0, 0},
      {"", "", 0, 0},
  };
  // Conversion skips leading blanks, gives 0 for text without a number and wraps a minus sign, so
  // "-1" reads as 0xFFFFFFFF. For 70000 the state is 70000 - 65536 = 4464.
  for (const Case& c : cases) {
    serverText(250, c.held);
    ZK5_String text("old");
    window.getControlText(text, 250, 0);
    EXPECT_EQ(text, ZK5_String(c.text)) << c.held;
    // No case expects 1, so a call that leaves its variable untouched fails here; the two
    // variables below start at 1 for the same reason.
    uint32_t value = 1;
    window.getControlValue(value, 250, 0);
    EXPECT_EQ(value, c.value) << c.held;
    uint32_t same = 1;
    window.controlValue(same, 250, 0);
    EXPECT_EQ(same, c.value) << c.held;
    uint16_t state = 1;
    window.getControlState(state, 250, 0);
    EXPECT_EQ(state, c.state) << c.held;
  }
}

TEST_F(Text, TheLabelItemLoadsALabelOfTheLibrary) {
  window.setControlValue(1650, 260, ZK5_StaticTextControl::kLabelItem);
  EXPECT_EQ(textOf(id, 260), "No stored definition");
  // Same number and control as before, so the item alone decides between label text and digits.
  window.setControlValue(1650, 260, 0);
  EXPECT_EQ(textOf(id, 260), "1650") << "any other item shows the number";
}

TEST_F(Text, CharacterCopiesLoseTrailingBlanksExceptOnTheLabelWindow) {
  TestWindow labels(ZK5_StaticTextControl::kLabelPanel);
  labels.open();
  struct Case {
    TestWindow* on;
    // Counts the terminating zero: 6 leaves room for the five letters of "Label", and 1 for
    // nothing but the zero.
    uint16_t capacity;
    const char* copied;
  } cases[] = {
      {&window, 100, "Label with blanks"}, {&labels, 100, "Label with blanks   "}, {&window, 6, "Label"},
      {&labels, 1, ""},
  };
  for (const Case& c : cases) {
    c.on->setControlValue(1651, c.on == &window ? 260 : 250, ZK5_StaticTextControl::kLabelItem);
    char buffer[100];
    // The filler shows any byte written past the capacity, which the string comparison would miss
    // as it stops at the zero.
    std::memset(buffer, 'Z', sizeof buffer);
    c.on->getControlTextChars(buffer, c.capacity, c.on == &window ? 260 : 250, 0);
    EXPECT_STREQ(buffer, c.copied);
    for (size_t i = c.capacity; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'Z') << "written beyond the capacity";
  }
  serverText(260, "");
  char buffer[8] = "xxxxxxx";
  window.getControlTextChars(buffer, sizeof buffer, 260, 0);
  EXPECT_STREQ(buffer, "") << "no text gives an empty string";
}

TEST_F(Text, MultiLineFieldsShowAndReadOneValuePerLine) {
  struct Case {
    std::vector<const char*> shown;
    const char* sent;
    const char* held;
    // May differ from the number of lines held: a field without a line becomes empty, and a line
    // without a field, such as "c", is dropped.
    size_t fields;
    std::vector<const char*> read;
  };
  const std::vector<Case> cases = {
      {{"1", "2"}, "1\r\n2", "1\r\n2", 3, {"1", "2", ""}},
      {{}, "", "a\r\nb\r\nc", 2, {"a", "b"}},
      {{"x  ", "y"}, "x  \r\ny", "only", 2, {"only", ""}},
  };
  for (const Case& c : cases) {
    ZK5_ValueFieldList shown(true);
    for (const char* text : c.shown) shown.append(new TextValue(text));
    window.showControlValues(shown, 270, 0);
    EXPECT_EQ(textOf(id, 270), c.sent);

    serverText(270, c.held);
    ZK5_ValueFieldList read(true);
    // Starting from "old" shows that a field left without a line is emptied and not just skipped.
    for (size_t i = 0; i < c.fields; ++i) read.append(new TextValue("old"));
    window.readControlValues(read, 270, 0);
    std::vector<std::string> texts;
    for (ZK5_ValueField* field = read.first(); field != nullptr; field = read.next())
      texts.emplace_back(static_cast<const char*>(static_cast<TextValue*>(field)->text()));
    EXPECT_EQ(texts, std::vector<std::string>(c.read.begin(), c.read.end()));
  }
}

TEST_F(Text, AFieldsPromptIsTheTextOfTheControlAfterIt) {
  ZK5_String prompt("old");
  window.controlPromptText(prompt, 250, 0);
  EXPECT_EQ(prompt, ZK5_String("Name"));
  // The prompt still holds "Name" from the call before, so this also proves that a missing control
  // clears the string.
  window.controlPromptText(prompt, 260, 0);  // 261 does not exist: no text
  EXPECT_EQ(prompt, ZK5_String());
}

}  // namespace
