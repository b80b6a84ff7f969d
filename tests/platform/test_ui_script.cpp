// The script front-end: its parser, each act and expectation played against a fake shell that runs
// receive loops as the shell does, failures with file and line, the transcript, the start from the
// settings.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ZK5UITRN.h"
#include "test_ui_support.h"

namespace {

using namespace zk5ui;
using uitest::calls;
using uitest::FakeShell;
using uitest::le16;
using uitest::reaction;
using uitest::setLe32;

// ---- Parser -------------------------------------------------------------------------------------

TEST(UiScriptParser, ReadsEveryStatement) {
  auto library = uitest::library();
  const char* script = R"(# a scenario
expect panel 1009
expect closed SHRSALIS
expect text SHRSALIS 251 "NEWNAME"
expect title SHRSALIS @1650
expect enabled SHWAFLDR 5092
expect disabled SHWAFLDR 5093
expect checked SHRSALIS 255 off
expect items SHRSALIS 250 "PAYROLL" "LEDGER"
expect items SHRSALIS 250
expect message 1653
expect output "lock on"
menu 1009 5092
press SHRSALIS 1
set SHRSALIS 251 "NEWNAME"
check SHRSALIS 253 on
choose SHRSALIS 250 "PAYROLL" "LEDGER"
open SHWAFLDR 0x101 "PAYROLL.ZK5NODE"
page RSAPNB 253
choose SHRSALIS 250
answer 1
close RSAPNB
tick 3
drag SHWAFLDR 0x101 "A" "B" to 1009 0x101 onto "C" copy
stop
)";
  std::vector<ScriptStep> steps;
  LibraryError error;
  ASSERT_TRUE(parseScript("s.txt", script, *library, steps, error)) << error.text();
  using V = ScriptStep::Verb;
  // The expected verbs in script order. 'expect items' and 'choose' occur twice, once with texts
  // and once without, and the step numbers used below are positions in this list.
  const V verbs[] = {V::expectPanel, V::expectClosed, V::expectText, V::expectTitle, V::expectEnabled,
                     V::expectDisabled, V::expectChecked, V::expectItems, V::expectItems, V::expectMessage,
                     V::expectOutput, V::menu, V::press, V::set, V::check, V::choose, V::open, V::page,
                     V::choose, V::answer, V::close, V::tick, V::drag, V::stop};
  ASSERT_EQ(steps.size(), std::size(verbs));
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].verb, verbs[i]) << i;
  EXPECT_EQ(steps[0].place.line, 2u);
  // @1650 is replaced by the label's text while the script is parsed, so a step holds plain text
  // only.
  EXPECT_EQ(steps[3].texts[0], "No stored definition");
  EXPECT_FALSE(steps[6].on);
  EXPECT_EQ(steps[7].texts.size(), 2u);
  EXPECT_TRUE(steps[8].texts.empty());
  EXPECT_EQ(steps[15].texts.size(), 2u);
  EXPECT_EQ(steps[16].id, 0x101);
  EXPECT_TRUE(steps[18].texts.empty()) << "choose without a text: none";
  EXPECT_EQ(steps[21].count, 3u);
  EXPECT_EQ(steps[22].texts.size(), 2u);
  // The target panel is kept as the script wrote it, a number here, and is not turned into its id.
  EXPECT_EQ(steps[22].targetPanel, "1009");
  EXPECT_EQ(*steps[22].onto, "C");
  EXPECT_EQ(steps[22].operation, 1);
  // The statement's own wording is kept as well; the transcript shows acts in this form, after a
  // '> '.
  EXPECT_EQ(steps[12].source, "press SHRSALIS 1");
}

// The word 'titled' and a text may follow a panel's name and pick one window among several. The
// text belongs to the panel, so in "expect title RSAPNB titled "A" "A"" the first A selects the
// window and the second is the title expected of it. In a drag, source and target can each have
// one.
TEST(UiScriptParser, APanelMayBeNamedByItsWindowTitle) {
  auto library = uitest::library();
  const char* script = "close RSAPNB titled \"PAYROLL.ZK5NODE\"\n"
                       "expect title RSAPNB titled \"A\" \"A\"\n"
                       "drag SHWAFLDR titled @1650 0x101 \"X\" to 1009 titled \"Work area\" 0x101 move\n"
                       "expect text RSAPGED1 257 \"titled\"\n";
  std::vector<ScriptStep> steps;
  LibraryError error;
  ASSERT_TRUE(parseScript("s.txt", script, *library, steps, error)) << error.text();
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].panel, "RSAPNB");
  EXPECT_EQ(steps[0].title, "PAYROLL.ZK5NODE");
  EXPECT_EQ(steps[1].title, "A");
  EXPECT_EQ(steps[1].texts, std::vector<std::string>{"A"}) << "the expected title follows the panel's";
  EXPECT_EQ(steps[2].title, "No stored definition") << "a label's text names it too";
  EXPECT_EQ(steps[2].targetPanel, "1009");
  EXPECT_EQ(steps[2].targetTitle, "Work area");
  EXPECT_EQ(steps[2].texts, std::vector<std::string>{"X"});
  // No title is different from an empty one: without it the step means the newest window of that
  // panel.
  EXPECT_FALSE(steps[3].title) << "a panel named alone is the newest of any title";
  // In quotes the word is ordinary text and does not start a window title.
  EXPECT_EQ(steps[3].texts, std::vector<std::string>{"titled"});
}

// Panel names, control ids and label numbers are checked against the library while parsing, so a
// typing error shows before anything is played.
TEST(UiScriptParser, RefusesFaultyLinesNamingFileAndLine) {
  auto library = uitest::library();
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"push SHRSALIS 1", "unknown statement 'push'"},
      {"expect nothing", "unknown expectation 'nothing'"},
      {"press NOPANEL 1", "no panel NOPANEL in the window library"},
      {"press 4711 1", "no panel 4711 in the window library"},
      {"press SHRSALIS 999", "panel SHRSALIS has no control 999"},
      {"expect text SHRSALIS 252 \"Name\"", "panel SHRSALIS has no control 252"},  // a caption is none
      {"check SHRSALIS 253", "'on' or 'off' expected"},
      {"set SHRSALIS 251", "text expected"},
      {"open SHRSALIS 250", "text expected"},
      {"set SHRSALIS 251 @4711", "label 4711 is not in the window library"},
      {"answer yes", "answer expected"},
      {"close SHRSALIS now", "unexpected 'now'"},
      {"drag SHWAFLDR 0x101 \"A\" 1009 0x101", "'to' expected"},
      {"tick 2000000", "at most 1000000 waits"},
      {"expect text SHRSALIS 251 \"open", "text without closing quote"},
      {"close RSAPNB titled", "text expected"},
      {"close RSAPNB titled PAYROLL", "text expected"},
      {"press SHRSALIS titled \"A\"", "control id expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<ScriptStep> steps;
    LibraryError error;
    ASSERT_FALSE(parseScript("s.txt", std::string("# first\n\n") + c.line + "\n", *library, steps, error));
    EXPECT_EQ(error.text(), std::string("s.txt:3: ") + c.message);
  }
}

// ---- Playing against a fake shell ---------------------------------------------------------------

// A shell in miniature: a work area with a menu and a container, a resource notebook opened from a
// record, a modal dialog with its nested receive loop. Its exits answer through the real services.
class Shell {
 public:
  static constexpr uint16_t kWorkArea = 1033;
  // Each exit is registered with one of these numbers and comes back with it in Call::user.
  // handle() tells the callbacks apart by it, so two exits that need different treatment must not
  // share a number.
  static constexpr uint32_t kWindowExit = 1, kDialogExit = 2, kModalLink = 3, kMenuExit = 4, kPageExit = 5,
                            kCheckExit = 6, kDropExit = 7;

  FakeShell ui;
  // Counts every window opened, message boxes included. In the long scenario the first question
  // takes 1034, so the notebook becomes 1035 and the dialog 1036, the numbers the transcript test
  // expects. An extra window would shift them.
  uint16_t nextWindow = 1034;
  uint16_t notebook = 0;               // the newest notebook
  std::vector<uint16_t> notebooks;     // every open one
  uint16_t dialog = 0;
  bool inModal = false;
  int timeouts = 0;
  // The button given back for each question, in the order the questions ended.
  std::vector<uint16_t> answers;
  struct Drop {
    uint16_t onto, operation;
    std::vector<uint16_t> records;
  };
  std::vector<Drop> drops;

  // The exits are registered before the work area is displayed. The reaction is installed last, so
  // handle() sees only calls that come after the setup.
  void open() {
    ASSERT_EQ(ui.connect(), 0);
    ASSERT_EQ(ui.getPanel(kWorkArea, 1009), 0);
    ASSERT_EQ(ui.registerExit(kWorkArea, 0, 0, 0, 0x41, kWindowExit), 0);
    ASSERT_EQ(ui.registerExit(kWorkArea, 0x8005, 5001, 0, 0x02, kMenuExit), 0);
    ASSERT_EQ(ui.registerExit(kWorkArea, 0x101, 0, 0, 0x200, kDropExit), 0);
    ASSERT_EQ(ui.display(kWorkArea), 0);
    reaction() = [this](const uitest::Call& c, unsigned char* record) { handle(c, record); };
  }

  // The main receive loop: a wait of 5000, every message taken; ends with the stop.
  void run() {
    // The number of turns is bounded, so a script that never brings the stop makes the test fail
    // and does not hang it.
    for (int turn = 0; turn < 1000; ++turn) {
      envtest::Receiver receiver;
      ui.context.setWait(5000);
      const uint16_t rc = receiver.receive(ui.context);
      // The wait is taken back after each receive, so it does not also apply to the nested loop of
      // the dialog.
      ui.context.setWait(-1);
      if (rc == ZK5_ENV_RC_TIMEOUT) {
        // An expired wait is normal here and is counted: 'tick 3' must show up as exactly three of
        // them.
        ++timeouts;
        continue;
      }
      ASSERT_EQ(rc, 0);
      if (ui.context.messageType() == ZK5_MSG_STOP) return;
      ASSERT_EQ(ui.context.messageType(), ZK5_MSG_UI_EVENT);
      // The far address is put into a variable because ZK5_UI_PROCESS takes a pointer to it.
      uint32_t far = ZK5_farFromPointer(receiver.block);
      ASSERT_EQ(ZK5_UI_PROCESS(ui.rds(), &far), 0);
    }
    FAIL() << "the loop did not end";
  }

 private:
  // The first matching branch wins, and a callback that matches none is ignored. It can be entered
  // again while it is still running: menu item 5092 starts runDialog(), whose nested loop brings
  // the dialog's events here before the outer call has returned.
  void handle(const uitest::Call& c, unsigned char* record) {
    if (c.user == kMenuExit && c.value == 5001) {
      // The pull-down opens: the state handler enables what may be chosen now.
      ui.setAttributes(kWorkArea, 0x8005, 0, 5093, 4, 4);
    } else if (c.user == kWindowExit && c.control == 0x8005 && c.value == 5093) {
      // message() gives back the answer only once the question is closed, so the title set
      // afterwards can already contain it.
      uint16_t answer = 0;
      ui.message(1003, nextWindow++, "Record PAYROLL is locked by SHELL2.", answer);
      answers.push_back(answer);
      ui.setText(kWorkArea, 0, 0, 0, ("Answered " + std::to_string(answer)).c_str());
    } else if (c.user == kWindowExit && c.control == 258) {
      // The container stays empty until button 258 is pressed; scripts that open or drag a record
      // have to press it first. Record 300 is PAYROLL.ZK5NODE and 301 is LEDGER.ZK5NODE.
      ui.records(kWorkArea, 0x101, {{300, "PAYROLL.ZK5NODE", {}}, {301, "LEDGER.ZK5NODE", {}}});
    } else if (c.user == kWindowExit && c.control == 0x101 && c.flags == 1) {
      openNotebook(c.value == 300 ? "PAYROLL.ZK5NODE" : "LEDGER.ZK5NODE");
    } else if (c.user == kPageExit) {
      ui.registerExit(c.page, 0, 0, 0, 0x41, kWindowExit);
      if (c.value == 252) ui.setText(c.page, 257, 0, 0, pageText.c_str());
    } else if (c.user == kWindowExit && c.flags == ZK5_UI_FLAG_CLOSE && std::erase(notebooks, c.window)) {
      ui.windowAction(c.window, ZK5_UI_KIND_CLOSE);
      if (c.window == notebook) notebook = 0;
    } else if (c.user == kWindowExit && c.control == 0x8005 && c.value == 5092) {
      runDialog();
    } else if (c.user == kModalLink && c.control == 1) {
      // The field is read while the dialog is still open; its window goes away only after the
      // nested loop has ended.
      ui.setText(kWorkArea, 0, 0, 0, ui.queryText(dialog, 251).c_str());
    } else if (c.user == kModalLink && (c.flags & ZK5_UI_FLAG_CLOSE)) {
      // Ends the loop in runDialog(): the flag is tested there after ZK5_UI_PROCESS returns.
      inModal = false;
      setLe32(record, ZK5_UI_EVENT_USER_VALUE, 0);
    } else if (c.user == kDropExit) {
      const void* info = ZK5_pointerFromFar(c.drag);
      Drop drop{c.value, le16(info, ZK5_UI_DRAG_OPERATION), {}};
      void* items = ZK5_pointerFromFar(uitest::le32(info, ZK5_UI_DRAG_ITEMS));
      // Each dragged item takes 10 bytes with its record number at offset 2, so the third one is
      // read at 2*10 + 2 = 22.
      for (uint16_t i = 0; i < le16(info, ZK5_UI_DRAG_COUNT); ++i) drop.records.push_back(le16(items, i * 10 + 2));
      // The item block is the receiver's to free once the record numbers are copied. The drag test
      // compares the count of allocations to make sure of it.
      ZK5_C_FREE(items);
      drops.push_back(std::move(drop));
    } else if (c.user == kCheckExit && c.flags == ZK5_UI_FLAG_ON) {
      std::printf("lock on\n");
    } else if (c.user == kWindowExit && c.window == kWorkArea && c.flags == ZK5_UI_FLAG_CLOSE) {
      uint16_t answer = 0;
      ui.message(1003, nextWindow++, "End the shell?", answer);
      answers.push_back(answer);
      // Only answer 1 closes the work area. With any other answer it stays open, which the test of
      // unanswered questions relies on.
      if (answer == 1) ui.windowAction(kWorkArea, ZK5_UI_KIND_CLOSE);
    }
  }

  // The title is stored in pageText before the display, because page 252 takes its text from there
  // when its exit is called. The member holds one title only, that of the notebook opened last.
  void openNotebook(const std::string& title) {
    notebook = nextWindow++;
    notebooks.push_back(notebook);
    pageText = title;
    ui.getPanel(notebook, 1107);
    ui.setText(notebook, 0, 0, 0, title.c_str());
    ui.registerExit(notebook, 0, 0, 0, 0x41, kWindowExit);
    ui.registerExit(notebook, 250, 252, 0, 0x02, kPageExit);
    ui.registerExit(notebook, 250, 253, 0, 0x02, kPageExit);
    ui.display(notebook);
  }

  // A modal dialog: displayed with a wait, then a nested loop that takes only the server's messages
  // until the link's close; its owner closes it afterwards.
  void runDialog() {
    dialog = nextWindow++;
    ui.getPanel(dialog, 1020, kWorkArea);
    ui.registerExit(dialog, 0, 0, 0, 0x41, kDialogExit);
    ui.registerExit(dialog, 253, 0, 0, 0x06, kCheckExit);
    // With a wait requested, this return code is the expected outcome: the caller has to run its
    // own receive loop until the dialog is done.
    EXPECT_EQ(ui.display(dialog, true), ZK5_UI_RC_DISPLAY_WAIT);
    // Registered once the dialog is displayed. handle() reads the OK button and the close under
    // this number; it has no branch for kDialogExit.
    ui.registerExit(dialog, 0, 0, 0, 0x41, kModalLink);
    // Must be set before the loop, which would otherwise end at once and close the dialog before
    // anyone could use it.
    inModal = true;
    while (inModal) {
      // Takes messages from the user interface server only, so anything else sent to the shell
      // waits for the main loop.
      envtest::Receiver receiver(0xEFFF, ZK5_ENV_UI_SERVER);
      const uint16_t rc = receiver.receive(ui.context);
      if (rc != 0) {
        ADD_FAILURE() << "nested receive answered " << rc;
        // Leaves after reporting; going round again with the same error might never end.
        return;
      }
      uint32_t far = ZK5_farFromPointer(receiver.block);
      EXPECT_EQ(ZK5_UI_PROCESS(ui.rds(), &far), 0);
    }
    ui.windowAction(dialog, ZK5_UI_KIND_CLOSE);
  }

  std::string pageText;
};

class UiScript : public uitest::UiTest {
 protected:
  // Parses the script, installs its player as the idle hook and runs a fresh shell's loop to the
  // stop (or to the first failure, which ends the play).
  void play(const std::string& script, bool captureOutput = false) {
    finishPlay();
    failures.clear();
    server().reset();
    server().setLibrary(uitest::library());
    calls().clear();
    shell = std::make_unique<Shell>();
    std::vector<ScriptStep> steps;
    LibraryError error;
    ASSERT_TRUE(parseScript("t.script", script, *server().library(), steps, error)) << error.text();
    player = std::make_unique<ScriptPlayer>(server(), std::move(steps));
    // Collects the failure line for the test. Without a handler a failure ends the process with
    // status 3.
    player->setFailureHandler([this](const std::string& line) { failures.push_back(line); });
    transcriptStream = std::tmpfile();
    ASSERT_NE(transcriptStream, nullptr);
    transcript = std::make_unique<Transcript>(transcriptStream);
    // The transcript is fed from two sides: as an observer it notes what the server shows, and
    // through the player it notes the acts. Both go to one stream, so their order can be checked.
    server().addObserver(transcript.get());
    player->setTranscript(transcript.get());
    if (captureOutput) {
      std::string problem;
      ASSERT_TRUE(capture.start(problem)) << problem;
      player->setOutputCapture(&capture);
    }
    ScriptPlayer* p = player.get();
    // Questions are answered by the player, from the script's 'answer' lines. The plain pointer
    // stays valid because the fixture owns the player beyond the loop.
    server().setAnswerer([p](const ShownMessage& m) { return p->answer(m); });
    ZK5_envSetIdleHook(&ScriptPlayer::idleHook, p);
    shell->open();
    try {
      // The main loop runs until the stop message, and the idle hook is how the player gets its
      // turn meanwhile. A failed step leaves the loop by an exception, also out of the dialog's
      // nested loop.
      shell->run();
    } catch (const std::runtime_error&) {
      // A failure ends the play; the test looks at `failures`.
    }
    // Reached after a finished and after a failed play alike, so neither the output capture nor
    // the hook stays active afterwards.
    capture.stop();
    ZK5_envSetIdleHook(nullptr, nullptr);
  }

  std::string transcriptText() {
    // The stream is written and then read, and the C library requires a flush or a reposition
    // between the two. Reading runs to the end of the file, so the function can be called more
    // than once.
    std::fflush(transcriptStream);
    std::rewind(transcriptStream);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, transcriptStream)) > 0) text.append(buffer, n);
    return text;
  }

  // The reaction refers to the shell, so it goes first. The transcript is taken off the server
  // before it is destroyed, and the file is closed last because the transcript writes to it. The
  // null check covers a first play, when no file has been opened yet.
  void finishPlay() {
    reaction() = nullptr;
    server().removeObserver(transcript.get());
    transcript.reset();
    if (transcriptStream) std::fclose(transcriptStream);
    transcriptStream = nullptr;
  }

  void TearDown() override {
    finishPlay();
    UiTest::TearDown();
  }

  std::unique_ptr<Shell> shell;
  std::unique_ptr<ScriptPlayer> player;
  std::vector<std::string> failures;
  std::FILE* transcriptStream = nullptr;
  std::unique_ptr<Transcript> transcript;
  OutputCapture capture;
};

// Each step builds on the ones before it: the container is filled before a record is opened, and
// the modal dialog is closed before the work area is used again. The line 'answer 2' stands before
// the menu choice that raises its question and the two 'answer 1' lines after theirs, so both
// orders are covered. Choosing "Write" in radio 254 switches on its button 256, which is then
// checked by its own id.
const char* kScenario = R"(expect panel SHWAFLDR
expect title SHWAFLDR "Work area"
expect disabled SHWAFLDR 5093
press SHWAFLDR 258
expect items SHWAFLDR 0x101 "PAYROLL.ZK5NODE" "LEDGER.ZK5NODE"
menu SHWAFLDR 5093
expect message 1653
answer 1
expect title SHWAFLDR "Answered 1"
expect enabled SHWAFLDR 5093
open SHWAFLDR 0x101 "PAYROLL.ZK5NODE"
expect panel RSAPNB
expect text RSAPGED1 257 "PAYROLL.ZK5NODE"
page RSAPNB 253
check RSAPGED2 250 on
expect checked RSAPGED2 250
close RSAPNB
expect closed RSAPNB
menu SHWAFLDR 5092
expect panel SHRSALIS
set SHRSALIS 251 "NEWNAME"
check SHRSALIS 253 on
expect output "lock on"
choose SHRSALIS 254 "Write"
expect checked SHRSALIS 256
choose SHRSALIS 250 "LEDGER"
press SHRSALIS 1
expect closed SHRSALIS
expect title SHWAFLDR "NEWNAME"
tick 3
answer 2
menu SHWAFLDR 5093
expect message 1653
close SHWAFLDR
answer 1
expect closed SHWAFLDR
)";

TEST_F(UiScript, PlaysActsAndExpectationsThroughTheShellsLoops) {
  // The capture is needed for 'expect output'; without it that statement fails.
  play(kScenario, true);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(failures.empty()) << failures.front() << "\n" << transcriptText();
  EXPECT_TRUE(player->finished());
  EXPECT_EQ(shell->timeouts, 3) << "tick 3: three waits expired";
  EXPECT_EQ(shell->answers, (std::vector<uint16_t>{1, 2, 1})) << "after the act, before it, after the act";
}

TEST_F(UiScript, TheTranscriptRecordsPanelsChangesMessagesAndActs) {
  play(kScenario, true);
  ASSERT_TRUE(failures.empty()) << failures.front();
  const std::string text = transcriptText();
  // Only a selection of the lines, in the order they must appear. Ids are printed in decimal, so
  // 0x101 shows as 257 and the menu bar 0x8005 as 32773.
  const char* expectedInOrder[] = {
      "open 1009 SHWAFLDR 1033\n",
      "show SHWAFLDR 1033\n",
      "> press SHWAFLDR 258\n",
      "item SHWAFLDR 1033 257 300 \"PAYROLL.ZK5NODE\" \"7\" type 7 state 0\n",
      "> menu SHWAFLDR 5093\n",
      "attr SHWAFLDR 1033 32773:5093 enabled on\n",
      "message 1653 1003 \"Record PAYROLL is locked by SHELL2.\" answer 1\n",
      "title SHWAFLDR 1033 \"Answered 1\"\n",
      "open 1107 RSAPNB 1035\n",
      "page RSAPNB 1035 250 252 ",
      "text RSAPGED1 ",
      " 257 \"PAYROLL.ZK5NODE\"\n",
      "close 1107 RSAPNB 1035\n",
      "open 1020 SHRSALIS 1036\n",
      "show SHRSALIS 1036 modal\n",
      "> set SHRSALIS 251 \"NEWNAME\"\n",
      "title SHWAFLDR 1033 \"NEWNAME\"\n",
      "close 1020 SHRSALIS 1036\n",
      "message 1631 1003 \"End the shell?\" answer 1\n",
      "close 1009 SHWAFLDR 1033\n",
  };
  size_t position = 0;
  for (const char* expected : expectedInOrder) {
    const size_t found = text.find(expected, position);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << expected << "\n" << text;
    // The next search starts behind this match. Other lines may lie in between, but a line that
    // came too early is not found.
    position = found + std::strlen(expected);
  }
}

TEST_F(UiScript, AFailedExpectationEndsThePlayNamingFileAndLine) {
  // Failed expectations read "expectation failed:", while acts that cannot be done read "cannot"
  // and a verb. In the last row the text has 15+1+15+1+4 = 36 characters, four more than the field
  // keeps; it is refused as a whole and not cut.
  struct Case {
    const char* script;
    const char* failure;
  } cases[] = {
      {"expect panel SHWAFLDR\nexpect title SHWAFLDR \"Wrong\"\nexpect panel SHWAFLDR\n",
       "t.script:2: expectation failed: the title of SHWAFLDR is \"Work area\", not \"Wrong\""},
      {"expect panel SHRSALIS\n", "t.script:1: expectation failed: panel SHRSALIS is not open"},
      {"expect closed SHWAFLDR\n", "t.script:1: expectation failed: panel SHWAFLDR is open (window 1033)"},
      {"\nexpect message 1653\n", "t.script:2: expectation failed: message 1653 expected, none was shown"},
      {"menu SHWAFLDR 5093\nexpect message 1631\n",
       "t.script:2: expectation failed: message 1631 expected, message 1653 \"Record PAYROLL is locked by SHELL2.\" was shown"},
      {"expect enabled SHWAFLDR 5093\n", "t.script:1: expectation failed: 5093 of SHWAFLDR is disabled"},
      {"expect checked SHWAFLDR 5092\n", "t.script:1: expectation failed: 5092 of SHWAFLDR is not checked"},
      {"expect items SHWAFLDR 0x101 \"A\"\n",
       "t.script:1: expectation failed: control 257 of SHWAFLDR holds nothing, not \"A\""},
      {"expect text SHRSALIS 251 \"\"\n", "t.script:1: expectation failed: panel SHRSALIS is not open"},
      {"press SHRSALIS 1\n", "t.script:1: cannot press: panel SHRSALIS is not open"},
      {"menu SHWAFLDR 5092\npress SHRSALIS 4\n", "t.script:2: cannot press: button 4 of SHRSALIS is disabled"},
      {"menu SHWAFLDR 5092\npress SHWAFLDR 258\n",
       "t.script:2: cannot press: panel SHWAFLDR is behind the modal panel SHRSALIS"},
      {"menu SHWAFLDR 5092\n", "t.script:1: the script ends while the modal panel SHRSALIS is open"},
      {"menu SHWAFLDR 5092\nstop\n", "t.script:2: the script stops while the modal panel SHRSALIS is open"},
      {"menu SHWAFLDR 5092\ncheck SHRSALIS 255 off\n",
       "t.script:2: cannot check: radio button 255 is switched off by choosing another"},
      {"expect panel RSAPGED1\n", "t.script:1: expectation failed: panel RSAPGED1 is not open"},
      {"press SHWAFLDR 258\nopen SHWAFLDR 0x101 \"PAYROLL.ZK5NODE\"\nexpect panel RSAPGED2\n",
       "t.script:3: expectation failed: page RSAPGED2 has not been shown"},
      {"press SHWAFLDR 258\nopen SHWAFLDR 0x101 \"PAYROLL.ZK5NODE\"\ncheck RSAPGED2 250 on\n",
       "t.script:3: cannot check: page 253 (RSAPGED2) is not the current page of its notebook"},
      {"expect output \"lock on\"\n", "t.script:1: standard output is not captured"},
      {"open SHWAFLDR 0x101 \"PAYROLL\"\n", "t.script:1: cannot open: control 257 has no item \"PAYROLL\"; it holds nothing"},
      {"page RSAPNB 253\n", "t.script:1: cannot turn: panel RSAPNB is not open"},
      {"menu SHWAFLDR 5092\nset SHRSALIS 251 \"PAYROLL.ZK5NODE/PAYROLL.ZK5NODE/PAYR\"\n",
       "t.script:2: cannot type: control 251 of SHRSALIS keeps 32 characters, not 36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    play(c.script);
    // Exactly one: the play ends at the first failure, so later lines cannot add a second.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], c.failure);
  }
}

TEST_F(UiScript, AMenuCommandIsChosenOnlyWhenItsPullDownHasOpened) {
  // 5093 is disabled until the shell sees its pull-down open: the pull-down's event comes first.
  play("menu SHWAFLDR 5093\nanswer 1\n");
  ASSERT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(shell->answers, (std::vector<uint16_t>{1}));
  // The dialog is opened and left by button 2 first, so the work area can be used again. Item 4711
  // passes the parser and is refused only when played, unlike an unknown control id.
  play("menu SHWAFLDR 5092\npress SHRSALIS 2\nmenu SHWAFLDR 4711\n");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "t.script:3: cannot choose: no menu item 4711 in panel SHWAFLDR");
}

TEST_F(UiScript, APullDownsOwnIdOpensItAndChoosesNothing) {
  // The shell sets the states as the pull-down opens; no command of it runs.
  play("expect disabled SHWAFLDR 5093\nmenu SHWAFLDR 5001\nexpect enabled SHWAFLDR 5093\n");
  ASSERT_TRUE(failures.empty()) << failures.front();
  EXPECT_TRUE(shell->answers.empty());
}

TEST_F(UiScript, UnansweredQuestionsTakeTheDefaultButton) {
  // No 'answer' follows either question. The last line holds because the default answer to ending
  // the shell keeps the work area open.
  play("menu SHWAFLDR 5093\nexpect message 1653\nclose SHWAFLDR\nexpect panel SHWAFLDR\n");
  ASSERT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(shell->answers, (std::vector<uint16_t>{2, 2})) << "the question panel's default is No";
}

TEST_F(UiScript, DragsRecordsAndStopsWhereTheScriptSaysSo) {
  // Items are named by their full text: "PAYROLL" does not find "PAYROLL.ZK5NODE". One unknown
  // item refuses the whole drag, even though the other one exists.
  play("press SHWAFLDR 258\n"
       "drag SHWAFLDR 0x101 \"LEDGER.ZK5NODE\" \"PAYROLL\" to 1009 0x101\n");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0],
            "t.script:2: cannot drag: control 257 has no item \"PAYROLL\"; it holds \"PAYROLL.ZK5NODE\" \"LEDGER.ZK5NODE\"");

  play("press SHWAFLDR 258\n"
       "drag SHWAFLDR 0x101 \"LEDGER.ZK5NODE\" to 1009 0x101 onto \"PAYROLL.ZK5NODE\" copy\n"
       "stop\n"
       "expect closed SHWAFLDR\n");
  EXPECT_TRUE(failures.empty()) << failures.front() << ": the line after the stop is not played";
  EXPECT_TRUE(player->finished());
  // The shell is a new one for this play, so the single drop is the one of the second script.
  ASSERT_EQ(shell->drops.size(), 1u);
  EXPECT_EQ(shell->drops[0].onto, 300);
  EXPECT_EQ(shell->drops[0].operation, 1);
  EXPECT_EQ(shell->drops[0].records, (std::vector<uint16_t>{301}));
  EXPECT_EQ(ZK5_envAllocatedCount(), allocatedBefore) << "the shell gave the dragged items back";
}

TEST_F(UiScript, ATitledPanelNamesThatWindowAmongOpenInstancesOfItsPanel) {
  // Two notebooks of the same panel are open, PAYROLL.ZK5NODE first and LEDGER.ZK5NODE second. A
  // line without 'titled' means the newer one, a line with it the window of that title, and this
  // holds for pages inside the notebook too. After the close only the titled window counts as
  // closed.
  play("press SHWAFLDR 258\n"
       "open SHWAFLDR 0x101 \"PAYROLL.ZK5NODE\"\n"
       "open SHWAFLDR 0x101 \"LEDGER.ZK5NODE\"\n"
       "expect title RSAPNB \"LEDGER.ZK5NODE\"\n"
       "expect panel RSAPNB titled \"PAYROLL.ZK5NODE\"\n"
       "expect text RSAPGED1 titled \"PAYROLL.ZK5NODE\" 257 \"PAYROLL.ZK5NODE\"\n"
       "expect text RSAPGED1 257 \"LEDGER.ZK5NODE\"\n"
       "close RSAPNB titled \"PAYROLL.ZK5NODE\"\n"
       "expect closed RSAPNB titled \"PAYROLL.ZK5NODE\"\n"
       "expect title RSAPNB titled \"LEDGER.ZK5NODE\" \"LEDGER.ZK5NODE\"\n"
       "drag SHWAFLDR titled \"Work area\" 0x101 \"LEDGER.ZK5NODE\" to SHWAFLDR titled \"Work area\" 0x101 copy\n");
  ASSERT_TRUE(failures.empty()) << failures.front() << "\n" << transcriptText();
  EXPECT_EQ(shell->notebooks.size(), 1u) << "the older notebook closed, the newer stayed";
  EXPECT_EQ(shell->drops.size(), 1u);

  struct Case {
    const char* line;
    const char* failure;
  } cases[] = {
      {"expect panel RSAPNB titled \"STOCK\"", "t.script:4: expectation failed: panel RSAPNB titled \"STOCK\" is not open"},
      {"expect closed RSAPNB titled \"LEDGER.ZK5NODE\"",
       "t.script:4: expectation failed: panel RSAPNB titled \"LEDGER.ZK5NODE\" is open (window 1035)"},
      {"expect title RSAPNB titled \"PAYROLL.ZK5NODE\" \"LEDGER.ZK5NODE\"",
       "t.script:4: expectation failed: the title of RSAPNB titled \"PAYROLL.ZK5NODE\" is \"PAYROLL.ZK5NODE\", not \"LEDGER.ZK5NODE\""},
      {"close RSAPNB titled \"Payroll.ZK5NODE\"", "t.script:4: cannot close: panel RSAPNB titled \"Payroll.ZK5NODE\" is not open"},
      {"drag SHWAFLDR 0x101 \"LEDGER.ZK5NODE\" to 1009 titled \"Other\" 0x101",
       "t.script:4: cannot drag: panel 1009 titled \"Other\" is not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    play(std::string("press SHWAFLDR 258\nopen SHWAFLDR 0x101 \"PAYROLL.ZK5NODE\"\nopen SHWAFLDR 0x101 \"LEDGER.ZK5NODE\"\n") +
         c.line + "\n");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], c.failure);
  }
}

TEST(UiScriptDeath, TheDefaultFailureEndsTheRunWithStatus3AndTheLine) {
  // The statement runs in a child process, so its exit and its changes to the server do not touch
  // this one. The player has no failure handler, which leaves the default in place. Status 9 would
  // mean that the script was not parsed and 0 that no failure was raised, so neither can pass for
  // the expected 3.
  EXPECT_EXIT(
      {
        Server& server = Server::instance();
        server.reset();
        server.setLibrary(uitest::library());
        std::vector<ScriptStep> steps;
        LibraryError error;
        if (!parseScript("t.script", "\n\nexpect panel SHWAFLDR\n", *server.library(), steps, error)) std::exit(9);
        ScriptPlayer player(server, std::move(steps));
        player.idle();
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "t.script:3: expectation failed: panel SHWAFLDR is not open");
}

// ---- Start from the settings --------------------------------------------------------------------

class UiFrontEndStart : public uitest::UiTest {
 protected:
  // The settings are removed after each test, or the next connection in this process would start
  // the same script again.
  void TearDown() override {
    unsetenv("ZK5_SCRIPT");
    unsetenv("ZK5_TRANSCRIPT");
    UiTest::TearDown();
  }
  // Returns the path so that a call can go straight into setenv(), which copies the string before
  // the temporary is gone.
  std::string write(const char* name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(UiFrontEndStart, ConnectStartsTheScriptAndTheTranscriptOfTheSettings) {
  const std::string transcriptPath = (dir / "transcript.txt").string();
  // Both settings must be in place before the shell connects, since that is when they are read.
  setenv("ZK5_SCRIPT", write("s.script", "expect panel SHWAFLDR\nclose SHWAFLDR\n").c_str(), 1);
  setenv("ZK5_TRANSCRIPT", transcriptPath.c_str(), 1);
  Shell shell;
  shell.open();  // connects: the front-end starts
  shell.run();   // the script closes the work area (default answer No), ends and posts the stop
  // The script gives no answer, so the question about ending the shell took its default, 2, and
  // the work area was not closed by it. The loop ended through the stop posted at the end of the
  // script.
  EXPECT_EQ(shell.answers, (std::vector<uint16_t>{2}));
  std::ifstream in(transcriptPath);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("open 1009 SHWAFLDR 1033\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("> close SHWAFLDR\n"), std::string::npos) << text.str();
  EXPECT_TRUE(ZK5_uiStartFrontEnd()) << "a second start answers the first one's result";
}

TEST_F(UiFrontEndStart, AScriptThatCannotBeReadFailsTheConnection) {
  setenv("ZK5_SCRIPT", write("bad.script", "expect panel SHWAFLDR\npush 1\n").c_str(), 1);
  FakeShell shell;
  // The reason goes to standard error while the caller gets only a return code, so the capture has
  // to enclose the connection.
  testing::internal::CaptureStderr();
  EXPECT_EQ(shell.connect(), ZK5_UI_RC_FRONT_END);
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("bad.script:2: unknown statement 'push'"), std::string::npos) << error;
}

// ---- Statements added to the table --------------------------------------------------------------

namespace added {

// Two statements that the standard grammar lacks, each only a row and its two handlers:
//   expect rows PANEL CONTROL N     the control holds N items
//   clear PANEL CONTROL             types an empty text into the control
bool parseRows(ScriptLine& line, ScriptStep& step) {
  return line.panel(step) && line.control(step.id) && line.number("number of rows", step.count);
}

bool playRows(ScriptPlayer& player, const ScriptStep& step) {
  // instance() finds the open window the step means. If there is none, the play already fails here
  // with "panel SHRSALIS is not open".
  const Control& control = player.controlFor(step, player.instance(step), step.id);
  if (control.items.size() == step.count) return false;
  // No return follows, so the function counts on expectation() not coming back.
  player.expectation(step, "control " + std::to_string(step.id) + " holds " + std::to_string(control.items.size()) + " rows");
}

bool parseClear(ScriptLine& line, ScriptStep& step) { return line.panel(step) && line.control(step.id); }

bool playClear(ScriptPlayer& player, const ScriptStep& step) {
  // typeText() gives an empty text for success and otherwise the reason, which refused() puts
  // behind "cannot clear: ".
  if (auto reason = player.server().typeText(player.instance(step), step.id, ""); !reason.empty())
    player.refused(step, reason);
  return true;
}

// The rows differ in the fourth field. 'clear' names its verb there, which appears in "cannot
// clear: ..." and goes with a step that is an act; 'expect rows' leaves it out and its steps are
// none.
void addRows() {
  addScriptStatement({"expect rows", parseRows, playRows});
  addScriptStatement({"clear", parseClear, playClear, "clear"});
}

}  // namespace added

TEST(UiScriptStatements, AnAddedRowIsReadLikeTheStandardOnes) {
  added::addRows();
  const size_t rows = scriptStatements().size();
  // The table lasts as long as the process, and another test adds the same rows. Replacing rows
  // with equal words keeps it from growing and makes the order of the tests irrelevant.
  added::addRows();
  EXPECT_EQ(scriptStatements().size(), rows) << "a row of the same words replaces the earlier one";
  // A row without words could not be matched and one without a handler could not be played, so
  // both are refused when they are added.
  EXPECT_THROW(addScriptStatement({"", added::parseClear, added::playClear}), std::invalid_argument);
  EXPECT_THROW(addScriptStatement({"wipe", added::parseClear, nullptr}), std::invalid_argument);

  auto library = uitest::library();
  std::vector<ScriptStep> steps;
  LibraryError error;
  ASSERT_TRUE(parseScript("s.txt", "expect rows SHWAFLDR 0x101 2\nclear SHRSALIS 251\nstop\n", *library, steps, error))
      << error.text();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].statement->words, "expect rows");
  // Added statements share one verb, so the row that a step points to is what tells them apart.
  EXPECT_EQ(steps[0].verb, ScriptStep::Verb::other);
  EXPECT_EQ(steps[0].id, 0x101);
  EXPECT_EQ(steps[0].count, 2u);
  EXPECT_FALSE(steps[0].isAct());
  EXPECT_EQ(steps[1].statement->words, "clear");
  EXPECT_EQ(steps[1].id, 251);
  EXPECT_TRUE(steps[1].isAct());
  EXPECT_EQ(steps[2].verb, ScriptStep::Verb::stop) << "the standard rows stay";

  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"expect rows SHWAFLDR 0x101", "number of rows expected"},
      {"expect rows SHWAFLDR 999 1", "panel SHWAFLDR has no control 999"},
      {"clear SHRSALIS 251 now", "unexpected 'now'"},
      {"expect row SHWAFLDR 0x101 2", "unknown expectation 'row'"},
      {"clean SHRSALIS 251", "unknown statement 'clean'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_FALSE(parseScript("s.txt", std::string("# first\n\n") + c.line + "\n", *library, steps, error));
    EXPECT_EQ(error.text(), std::string("s.txt:3: ") + c.message);
  }
}

TEST_F(UiScript, AnAddedStatementPlaysLikeTheStandardOnes) {
  // Added here as well, so that the test also works when it is run alone.
  added::addRows();
  // The field is filled before it is cleared, so the empty text must come from the new statement.
  // The last line closes the modal dialog, since a script that ends while one is open counts as
  // failed.
  play("press SHWAFLDR 258\n"
       "expect rows SHWAFLDR 0x101 2\n"
       "menu SHWAFLDR 5092\n"
       "set SHRSALIS 251 \"NEWNAME\"\n"
       "clear SHRSALIS 251\n"
       "expect text SHRSALIS 251 \"\"\n"
       "press SHRSALIS 2\n");
  ASSERT_TRUE(failures.empty()) << failures.front() << "\n" << transcriptText();
  EXPECT_NE(transcriptText().find("> clear SHRSALIS 251\n"), std::string::npos) << "an act is transcribed";

  // The rows reach the three ways to fail: the handler's own expectation, a panel that is not open
  // for an expectation, and the same for an act. The wording matches that of the standard
  // statements.
  struct Case {
    const char* script;
    const char* failure;
  } cases[] = {
      {"press SHWAFLDR 258\nexpect rows SHWAFLDR 0x101 3\n", "t.script:2: expectation failed: control 257 holds 2 rows"},
      {"expect rows SHRSALIS 250 0\n", "t.script:1: expectation failed: panel SHRSALIS is not open"},
      {"clear SHRSALIS 251\n", "t.script:1: cannot clear: panel SHRSALIS is not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    play(c.script);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], c.failure);
  }
}

}  // namespace
