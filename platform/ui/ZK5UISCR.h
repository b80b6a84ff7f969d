// The script front-end (ZK5_SCRIPT): plays a scenario of operator acts and expectations against
// the server model while the shell runs. It gets control through the environment's idle hook:
// whenever the shell's receive finds nothing to take, the player runs script lines until one of
// them queues events (or asks the clock to move), and message windows take their answers from the
// script. The first expectation that fails, or an act the operator could not do, ends the run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZK5UILIB.h"
#include "ZK5UIMDL.h"

namespace zk5ui {

class Transcript;
class ScriptLine;
class ScriptPlayer;
struct ScriptStatement;

struct ScriptStep {
  enum class Verb {
    expectPanel, expectClosed, expectText, expectTitle, expectEnabled, expectDisabled, expectChecked,
    expectItems, expectMessage, expectOutput,
    menu, press, set, check, choose, open, page, answer, close, tick, stop, drag,
    other,  // a statement that needs no verb of its own: its row alone says what it does
  };
  Verb verb = Verb::stop;
  const ScriptStatement* statement = nullptr;  // the row the line was read by
  SourcePlace place;
  std::string source;               // the line as written
  std::string panel;                // panel number or id
  std::optional<std::string> title; // "titled TEXT": the instance whose window has this title
  uint16_t id = 0;                  // control, command, page, message number or answer
  bool on = true;                   // check, expect checked
  uint32_t count = 0;               // tick
  std::vector<std::string> texts;   // texts and item texts
  std::string targetPanel;          // drag: where to
  std::optional<std::string> targetTitle;
  uint16_t targetControl = 0;
  std::optional<std::string> onto;  // drag: the record dropped on
  uint16_t operation = 2;           // drag: 1 copy, 2 move

  // An operator's act: transcribed as "> LINE", refused as "cannot ACT: ...".
  bool isAct() const;
  // The panel as the line names it, for what the player says: 1004 or 1004 titled "TEXT".
  std::string panelName() const;
  std::string targetPanelName() const;
};

// Reads the rest of a statement's line (after its words) into the step; false once the line's
// readers have recorded the error.
using ScriptParseHandler = bool (*)(ScriptLine& line, ScriptStep& step);
// Plays one step; answers whether it queued something the shell must take first.
using ScriptPlayHandler = bool (*)(ScriptPlayer& player, const ScriptStep& step);

// One row of the scenario grammar: the words that name a statement ("press"; an expectation by
// "expect" and its second word, "expect text"), what reads the rest of its line and what plays it.
struct ScriptStatement {
  std::string words;
  ScriptParseHandler parse = nullptr;  // none: nothing may follow the words
  ScriptPlayHandler play = nullptr;
  // An operator's act as a refusal names it ("press" in "cannot press: ..."); none for a line that
  // expects or paces.
  const char* act = nullptr;
  ScriptStep::Verb verb = ScriptStep::Verb::other;
};

// The table the parser finds statements in: the standard rows, then those added.
const std::deque<ScriptStatement>& scriptStatements();
// Adds a row to the table; a row with the same words replaces the earlier one. A row without
// words or without a play handler is refused (std::invalid_argument).
void addScriptStatement(ScriptStatement statement);

// One scenario line as its statement's parse handler reads it. Each reader takes the next tokens
// or records the error at the line's place and answers false.
class ScriptLine {
 public:
  ScriptLine(const std::vector<Token>& tokens, const Library& library, const SourcePlace& place,
             LibraryError& error)
      : reader_(tokens), library_(library), place_(place), error_(error) {}
  ScriptLine(const ScriptLine&) = delete;
  ScriptLine& operator=(const ScriptLine&) = delete;

  const Library& library() const { return library_; }
  TokenReader& reader() { return reader_; }
  bool atEnd() const { return reader_.atEnd(); }
  bool atText() const { return reader_.atText(); }
  bool takeWord(std::string_view word) { return reader_.takeWord(word); }

  bool fail(std::string message);
  bool word(const char* what, std::string& value);
  bool number(const char* what, uint32_t& value);
  bool number16(const char* what, uint16_t& value);
  // TEXT, or @N: the text of label or message N.
  bool text(std::string& value);
  // Texts up to the next other token, at least `atLeast` of them.
  bool texts(std::vector<std::string>& values, size_t atLeast = 0);
  // PANEL [titled TEXT]; later controls are that panel's.
  bool panel(std::string& ref, std::optional<std::string>& title);
  bool panel(ScriptStep& step) { return panel(step.panel, step.title); }
  // A control of the panel last read.
  bool control(uint16_t& id);
  // on or off; nothing leaves the value when `optional`.
  bool onOff(bool& value, bool optional);

 private:
  TokenReader reader_;
  const Library& library_;
  const SourcePlace& place_;
  LibraryError& error_;
  const LibraryPanel* panel_ = nullptr;
};

// Reads a scenario. The library resolves @N texts and tells which panels and controls exist.
bool parseScript(std::string_view fileName, std::string_view contents, const Library& library,
                 std::vector<ScriptStep>& steps, LibraryError& error);

// Standard output of the run, redirected into a file that the player reads for `expect output`
// and copies on to the real standard output.
class OutputCapture {
 public:
  OutputCapture() = default;
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  bool start(std::string& error);
  // Reads what was written since the last call (and passes it on to the real output).
  std::string take();
  void stop();

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
  long position_ = 0;
};

// The handlers of the standard rows (ZK5UISCR.cpp), which keep the player's state.
struct StandardStatements;

class ScriptPlayer {
 public:
  ScriptPlayer(Server& server, std::vector<ScriptStep> steps);
  ~ScriptPlayer();
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  // The idle hook: plays lines until one queued an event or asks a receive wait to expire (true),
  // or the script is over and its stop has been posted (false from then on).
  bool idle();
  static bool idleHook(void* player);

  // The answer to a message window: the next "answer" line right after the act that showed it
  // (after an "expect message" line that checks it), else an earlier "answer" line, else none.
  std::optional<uint16_t> answer(const ShownMessage& message);

  // Where failures go: "FILE:LINE: ..." lines. The default writes the line to standard error and
  // ends the process with status 3.
  void setFailureHandler(std::function<void(const std::string&)> handler);
  void setTranscript(Transcript* transcript) { transcript_ = transcript; }
  // Takes over standard output for "expect output" lines.
  void setOutputCapture(OutputCapture* capture) { capture_ = capture; }
  bool finished() const { return ended_; }

  // ---- What play handlers use.
  Server& server() { return server_; }
  // Ends the play at the step ("FILE:LINE: what").
  [[noreturn]] void fail(const ScriptStep& step, const std::string& what);
  [[noreturn]] void expectation(const ScriptStep& step, const std::string& what);
  // An act the operator could not do ("cannot press: ..."), or an expectation's missing panel.
  [[noreturn]] void refused(const ScriptStep& step, const std::string& reason);
  // The instance the line names (the newest of the panel, of that title when one is given); the
  // act is refused, or the expectation fails, when none is open.
  Instance& instanceFor(const ScriptStep& step, const std::string& panel, const std::optional<std::string>& title);
  Instance& instance(const ScriptStep& step) { return instanceFor(step, step.panel, step.title); }
  Control& controlFor(const ScriptStep& step, Instance& instance, uint16_t id);
  uint16_t itemByText(const ScriptStep& step, Control& control, const std::string& text);
  // Plays `play` for the step (one of this player's) at the next idle turn, once the shell has
  // taken what the step queued, before any later line.
  void continueWith(const ScriptStep& step, ScriptPlayHandler play);

 private:
  friend struct StandardStatements;
  struct Continuation {
    const ScriptStep* step;
    ScriptPlayHandler play;
  };

  // Runs one step; answers whether it queued something the shell must take first.
  bool run(const ScriptStep& step);
  void checkMessage(const ScriptStep& step, const ShownMessage& message);
  // The oldest message shown and not yet checked is the step's.
  void checkNextMessage(const ScriptStep& step);
  bool end();
  bool stop(const ScriptStep& step, const char* how);

  Server& server_;
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  uint32_t ticksLeft_ = 0;
  std::optional<Continuation> continuation_;
  std::deque<ShownMessage> unchecked_;     // shown messages no "expect message" has checked
  std::optional<uint16_t> givenAnswer_;    // an "answer" line met before its message
  std::string output_;                     // standard output not yet matched
  bool ended_ = false;
  Transcript* transcript_ = nullptr;
  OutputCapture* capture_ = nullptr;
  std::function<void(const std::string&)> onFailure_;
};

// Removes the front-ends that ZK5_uiStartFrontEnd started (tests).
void stopFrontEnds();

}  // namespace zk5ui
