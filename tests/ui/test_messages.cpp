// Message windows and label texts: the composed text of a message, its display over a window and
// its answer, the error message of a failed validation, labels read through the label window, and
// what a label gives when that window cannot answer.
#include <gtest/gtest.h>

#include <fstream>

#include "ZK5SHEEV.hpp"
#include "ZK5SHMSW.hpp"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

constexpr const char* kMissing = "Could not find label in window library - ";

class Messages : public UiTest {
 protected:
  ~Messages() noexcept override = default;  // members may raise as they end
  void SetUp() override {
    UiTest::SetUp();
    recorder = std::make_unique<Recorder>();
    main.open();
  }
  // The recorder goes here and not with the fixture's members, which would outlive the base
  // TearDown().
  void TearDown() override {
    recorder.reset();
    UiTest::TearDown();
  }
  // The label panels the server holds open.
  static size_t labelPanels() {
    size_t n = 0;
    for (const zk5ui::Instance* i : server().openInstances()) n += i->panel->number == 1010 ? 1 : 0;
    return n;
  }

  TestWindow main{kMainPanel};
  std::unique_ptr<Recorder> recorder;
};

// The first insert fills %1 and the second %2, wherever and as often as the tags stand: with A and
// B, message 4801 gives "B before A, B again".
TEST_F(Messages, TheTextIsTheMessageWithItsTagsFilledInOnePass) {
  struct Case {
    uint16_t number;
    std::vector<const char*> inserts;
    const char* text;
  } cases[] = {
      {0, {}, "No shell error message"},
      {0, {"A"}, "No shell error message"},
      {4801, {"A", "B"}, "B before A, B again"},
      {1627, {}, "A value is required in %1."},            // no prompt: the tag stays
      {4800, {"X", "Y"}, "Greetings from X."},              // an insert without tag is dropped
      {4800, {"%1 and %10"}, "Greetings from %1 and %10."}, // an insert is not searched again
      {4711, {"A"}, "Could not find label in window library - 4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // A new window for each case, as inserts add up on a message. It is never opened: the text can
    // be composed without being displayed.
    ZK5_ErrorMessageWindow message(c.number, &main);
    for (const char* insert : c.inserts) message.addInsert(ZK5_String(insert));
    EXPECT_EQ(std::string(static_cast<const char*>(message.messageText())), c.text);
  }
}

// A caption takes no id of its panel, yet the message of a refused field names the field by it:
// also where the id one above the field is the field's own first radio button.
TEST_F(Messages, ARefusedFieldsCaptionIsTheInsertOfItsMessage) {
  constexpr uint16_t kPromptPanel = 2016;
  struct Case {
    uint16_t field;
    const char* text;
  } cases[] = {
      {250, "A value is required in Name."},
      {260, "A value is required in Sort by."},
      {270, "A value is required in %1."},  // no caption: the tag stays
  };
  TestWindow prompts{kPromptPanel};
  uint16_t failing = 0;
  // failing is shared by reference: a step sets it before the press, and the validation that the
  // press sets off reads it.
  prompts.onValidate = [&](TestWindow& w) { recordValidationError(w, 1627, failing); };
  prompts.open();
  prompts.addHandlerFor(303);
  const uint16_t id = prompts.windowId();
  Operator op;
  for (const Case& c : cases) {
    // The steps run in runLoop(), after this loop has ended, so they hold their own copy of c.
    op.then([&, c] {
        // Without this, the second case would find two messages, its own and the first case's.
        recorder->messages.clear();
        failing = c.field;
        press(id, 303);
      }).then([&, c] {
        SCOPED_TRACE(c.field);
        ASSERT_EQ(recorder->messages.size(), 1u);
        EXPECT_EQ(recorder->messages[0].text, c.text);
        EXPECT_EQ(recorder->messages[0].option, c.field) << "the failing field";
        EXPECT_EQ(panel(id).focusControl, c.field);
      });
  }
  EXPECT_EQ(runLoop(), 0);
  // A loop that ended early would skip checks without failing one; done() shows that the steps
  // were all played.
  EXPECT_TRUE(op.done());
  EXPECT_EQ(pendingErrors(), 0u);
}

TEST_F(Messages, AMessageIsShownOverItsWindowAndOwnsNoPanel) {
  ZK5_setTraceOn();
  testing::internal::CaptureStdout();
  // Set inside the block and used after it: the message must be destroyed while the trace is still
  // captured, and its id is needed afterwards to look for a close.
  uint16_t shownId = 0;
  {
    ZK5_ErrorMessageWindow message(4800, &main);
    message.addInsert(ZK5_String("PAYROLL"));
    message.setControlId(250);
    EXPECT_EQ(message.ownerWindowId(), main.windowId()) << "the owner's window, when none is given";
    EXPECT_TRUE(message.open().isOK());
    shownId = message.windowId();
    EXPECT_EQ(message.answer(), 1) << "the panel's default button";
  }
  ZK5_setTraceOff();
  const std::string output = testing::internal::GetCapturedStdout();
  ASSERT_EQ(recorder->messages.size(), 1u);
  const zk5ui::ShownMessage& shown = recorder->messages[0];
  EXPECT_EQ(shown.panel, 1001);
  EXPECT_EQ(shown.text, "Greetings from PAYROLL.");
  EXPECT_EQ(shown.number, 4800);
  EXPECT_EQ(shown.owner, main.windowId());
  EXPECT_EQ(shown.option, 250);
  EXPECT_EQ(recorder->count("closed " + std::to_string(shownId)), 0u);
  EXPECT_EQ(output.find("Error in panel action"), std::string::npos)
      << "no close was sent for a panel the server never opened:\n" << output;

  // 4711 need not be an open window, as the owner's id is just asked for and this message is not
  // opened.
  ZK5_ConfirmMessageWindow over(4800, &main);
  over.setParentWindowId(4711);
  EXPECT_EQ(over.ownerWindowId(), 4711u) << "a given window wins over the owner's";
}

TEST_F(Messages, AQuestionIsConfirmedOnlyByTheAnswerOne) {
  uint16_t reply = 0;
  server().setAnswerer([&](const zk5ui::ShownMessage&) -> std::optional<uint16_t> { return reply; });
  // Confirmed means exactly 1: the answers 0, 2 and 165 come back unchanged from answer() but
  // count as a no.
  for (uint16_t answer : {1, 2, 0, 165}) {
    SCOPED_TRACE(answer);
    reply = answer;
    ZK5_ConfirmMessageWindow question(4800, &main);
    (void)question.open();
    EXPECT_EQ(question.answer(), answer);
    EXPECT_EQ(question.isConfirmed(), answer == 1);
  }
  EXPECT_EQ(recorder->messages.back().panel, 1003);
}

TEST_F(Messages, AnErrorAnInformationAndAQuestionEachShowOnTheirOwnPanel) {
  ZK5_ErrorMessageWindow error(4800, &main);
  ZK5_InformationMessageWindow information(4800, &main);
  ZK5_ConfirmMessageWindow question(4800, &main);
  // The same call through the base type: the message's own class decides the panel, 1001, 1002 or
  // 1003.
  for (ZK5_MessageWindow* message : std::initializer_list<ZK5_MessageWindow*>{&error, &information, &question})
    (void)message->open();
  std::vector<uint16_t> panels;
  for (const auto& shown : recorder->messages) panels.push_back(shown.panel);
  EXPECT_EQ(panels, (std::vector<uint16_t>{1001, 1002, 1003}));
}

TEST_F(Messages, AFailedValidateAndSaveShowsTheErrorOverTheWindowWithThePromptAndFocus) {
  main.onValidate = [](TestWindow& w) {
    // Two events in one validation: the one for 250 is shown and sets the focus, the one for 260
    // leaves neither a message nor a pending event.
    for (uint16_t control : {250, 260}) recordValidationError(w, 1627, control);
  };
  main.addHandlerFor(303);
  const uint16_t id = main.windowId();
  Operator op;
  op.then([&] { press(id, 303); }).then([&] {
    ASSERT_EQ(recorder->messages.size(), 1u) << "one message, for the first event";
    const zk5ui::ShownMessage& shown = recorder->messages[0];
    EXPECT_EQ(shown.panel, 1001);
    EXPECT_EQ(shown.text, "A value is required in Name.");
    EXPECT_EQ(shown.owner, id);
    EXPECT_EQ(shown.option, 250);
    EXPECT_EQ(panel(id).focusControl, 250);
    EXPECT_EQ(pendingErrors(), 0u);
    EXPECT_EQ(main.closeWord(), -1);
  });
  EXPECT_EQ(runLoop(), 0);
  EXPECT_TRUE(op.done());
  // The journal must have entries and must not end in a save: the failed validation stops the
  // routine before it gets there.
  ASSERT_FALSE(main.journal.empty());
  EXPECT_NE(main.journal.back(), "save");
}

TEST_F(Messages, LabelsAreReadThroughOneHiddenLabelWindowUntilItIsClosed) {
  // The label window is made by the first label read and not before.
  EXPECT_EQ(ZK5_LabelText::libraryWindow(), nullptr);
  struct Case {
    uint16_t number;
    const char* text;
  } cases[] = {
      {1650, "No stored definition"},
      {1651, "Label with blanks   "},  // kept as the library has it
      {0, "No shell error message"},
      {4711, "Could not find label in window library - 4711"},
      {4800, "Greetings from %1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // A label gives the stored text with its tags, so 4800 keeps the %1 that a message would fill
    // from its inserts.
    ZK5_LabelText label(c.number);
    EXPECT_EQ(std::string(static_cast<const char*>(label)), c.text);
    EXPECT_EQ(label.labelNumber(), c.number);
  }
  ZK5_Window* window = ZK5_LabelText::libraryWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->className(), ZK5_String("__myDummyWindow"));
  EXPECT_EQ(labelPanels(), 1u) << "every request reused the one window";
  EXPECT_TRUE(panel(window->windowId()).hidden);
  // Copied now, since the window pointer must not be used once closeLibraryWindow() has run.
  const uint16_t firstId = window->windowId();

  ZK5_LabelText::closeLibraryWindow();
  EXPECT_EQ(ZK5_LabelText::libraryWindow(), nullptr);
  EXPECT_EQ(labelPanels(), 0u);
  ZK5_LabelText label(1650);
  EXPECT_EQ(label, ZK5_String("No stored definition"));
  ASSERT_NE(ZK5_LabelText::libraryWindow(), nullptr);
  EXPECT_NE(ZK5_LabelText::libraryWindow()->windowId(), firstId) << "a new window";
  EXPECT_EQ(labelPanels(), 1u);

  // load() replaces the text read before, and append() and appendText() add to the same label, so
  // the calls can be chained. assign() below sets a text that comes from no library.
  EXPECT_EQ(label.load(4711).append(ZK5_String(" and ")).appendText("more"),
            ZK5_String("Could not find label in window library - 4711 and more"));
  EXPECT_EQ(label.assign(ZK5_String("plain")), ZK5_String("plain"));
}

TEST_F(Messages, ErrorEventsReadLabelsThroughTheLabelWindowAndGetTheMissingTextAfterTheFinalDisconnect) {
  EXPECT_EQ(ZK5_labelText(1650), ZK5_String("No stored definition"));
  EXPECT_EQ(labelPanels(), 1u) << "through the label window";
  // Even 1650, read just above, gives the missing text from here on: the earlier read leaves no
  // copy to fall back on. What remains is the prefix and the number, as in "Could not find label
  // in window library - 1650".
  ZK5_Window::globalUIConnection()->disconnect();
  for (uint16_t number : {1650, 4800}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ZK5_labelText(number), ZK5_String(kMissing) + ZK5_String(number));
    EXPECT_EQ(ZK5_LabelText(number), ZK5_String(kMissing) + ZK5_String(number));
  }
  // Drops whatever label window was left from before the disconnect, so that the next read would
  // have to make a new one.
  ZK5_LabelText::closeLibraryWindow();
  EXPECT_EQ(ZK5_LabelText(1650), ZK5_String(kMissing) + ZK5_String(uint16_t{1650}));
  EXPECT_EQ(ZK5_LabelText::libraryWindow(), nullptr) << "no library window is made without a connection";
  EXPECT_EQ(ZK5_labelText(0), ZK5_String("No shell error message")) << "an event's label 0 needs no library";
}

// A library with a label of the longest text it takes, beside the framework's.
class LongLabel : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    const std::filesystem::path library = dir / "library";
    std::filesystem::create_directory(library);
    // ZK5_UI_LIBRARY is set to a single directory, so the framework's files are copied into the
    // test's own, where the long label can be added without touching the source tree.
    for (const auto& file : std::filesystem::directory_iterator(ZK5_TEST_SOURCE_DIR "/tests/ui/library")) {
      std::filesystem::copy_file(file.path(), library / file.path().filename());
    }
    // 3130 times x and a closing y make 3131 characters, the length kMaxLength must have for the
    // test below to hold. The y at the end reveals a text that lost its last character.
    std::ofstream(library / "long.zui") << "label 4000 \"" << std::string(3130, 'x') << "y\"\n";
    setenv("ZK5_UI_LIBRARY", library.c_str(), 1);
  }
};

TEST_F(LongLabel, ALabelOfTheLongestTextIsReadWhole) {
  ZK5_LabelText label(4000);
  // The length is asserted first because the next line indexes by kMaxLength; a shorter text would
  // be read past its end.
  ASSERT_EQ(label.length(), ZK5_LabelText::kMaxLength);
  EXPECT_EQ(static_cast<const char*>(label)[ZK5_LabelText::kMaxLength - 1], 'y');
}

}  // namespace
