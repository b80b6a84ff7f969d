// Scenario files of the script front-end. One statement per line, tokens as in library files
// ('#' comments, numbers, "texts", @N for the text of label N). PANEL is a panel number or id and
// names the newest open instance of that panel (pages of open notebooks included); PANEL titled
// TEXT the newest whose window has that title (a page: its notebook's). Controls and menu
// commands go by id, items by their text (the whole row, or its first column).
//
//   expect panel PANEL                 an instance is open and displayed
//   expect closed PANEL                no instance is open
//   expect text PANEL CONTROL TEXT     expect title PANEL TEXT
//   expect enabled PANEL ID            expect disabled PANEL ID   (control, menu item, item, page)
//   expect checked PANEL ID [on|off]   check box, radio button, menu item, row or current page
//   expect items PANEL CONTROL [TEXT ...]   the item texts, in order
//   expect message NUMBER              the oldest message shown and not yet expected
//   expect output TEXT                 standard output since the last match holds the text
//   menu PANEL COMMAND                 opens the pull-downs on the way, then chooses the command;
//                                      a pull-down's id opens it and closes it again, unchosen
//   press PANEL BUTTON                 set PANEL CONTROL TEXT (typing)
//   check PANEL ID on|off              check box, or radio button (on only)
//   choose PANEL CONTROL [TEXT ...]    selects exactly these items (none without a text)
//   open PANEL CONTROL TEXT            the default action on an item (record, row)
//   page PANEL PAGEID                  turns the notebook to the page
//   close PANEL                        asks to close the window
//   drag PANEL CONTAINER TEXT [TEXT ...] to PANEL CONTAINER [onto TEXT] [copy|move]
//   answer N                           the answer to a message window (below)
//   tick N                             lets N receive waits expire
//   stop                               ends the script: the shell gets the environment's stop
//
// Message windows are answered at once: an "expect message" line right after the act checks the
// message, and an "answer" line after that (or right after the act) gives the answer; an
// "answer" line reached in order answers the next message; without one the message panel's
// default button answers. A script that ends posts the environment's stop.
//
// Each statement is one row of the statement table (scriptStatements()): its words, the handler
// that reads the rest of its line into a step and the handler that plays the step. The parser
// and the player know no statement themselves; a new one is a row and its two handlers, here
// among the standard rows or through addScriptStatement().
#include "ZK5UISCR.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "ZK5ENVFIL.h"
#include "ZK5ENVPOST.h"
#include "ZK5UITRN.h"

namespace zk5ui {

namespace {

std::string namedPanel(const std::string& panel, const std::optional<std::string>& title) {
  return title ? panel + " titled " + quoted(*title) : panel;
}

}  // namespace

std::string ScriptStep::panelName() const { return namedPanel(panel, title); }
std::string ScriptStep::targetPanelName() const { return namedPanel(targetPanel, targetTitle); }

bool ScriptStep::isAct() const { return statement && statement->act; }

// ---- Reading a line -----------------------------------------------------------------------------

bool ScriptLine::fail(std::string message) {
  error_.place = place_;
  error_.message = std::move(message);
  return false;
}

bool ScriptLine::word(const char* what, std::string& value) {
  if (atEnd() || reader_.peek().kind != Token::Kind::word) return fail(std::string(what) + " expected");
  value = reader_.take().text;
  return true;
}

bool ScriptLine::number(const char* what, uint32_t& value) {
  if (atEnd() || reader_.peek().kind != Token::Kind::number) return fail(std::string(what) + " expected");
  value = reader_.take().value;
  return true;
}

bool ScriptLine::number16(const char* what, uint16_t& value) {
  const Token* token = atEnd() ? nullptr : &reader_.peek();
  uint32_t wide = 0;
  if (!number(what, wide)) return false;
  if (wide > 0xFFFF) return fail(std::string(what) + " " + token->text + " is above 65535");
  value = static_cast<uint16_t>(wide);
  return true;
}

bool ScriptLine::text(std::string& value) {
  if (!atText()) return fail("text expected");
  const Token& token = reader_.take();
  if (token.kind != Token::Kind::label) {
    value = token.text;
    return true;
  }
  const LibraryText* entry = library_.text(static_cast<uint16_t>(token.value));
  if (!entry) return fail("label " + std::to_string(token.value) + " is not in the window library");
  value = entry->text;
  return true;
}

bool ScriptLine::texts(std::vector<std::string>& values, size_t atLeast) {
  for (size_t read = 0; read < atLeast || atText(); ++read)
    if (!text(values.emplace_back())) return false;
  return true;
}

// No statement has a word right after its panel, so "titled" there is free.
bool ScriptLine::panel(std::string& ref, std::optional<std::string>& title) {
  if (atEnd() || (reader_.peek().kind != Token::Kind::word && reader_.peek().kind != Token::Kind::number))
    return fail("panel number or id expected");
  ref = reader_.take().text;
  panel_ = library_.panelByRef(ref);
  if (!panel_) return fail("no panel " + ref + " in the window library");
  if (!takeWord("titled")) return true;
  return text(title.emplace());
}

bool ScriptLine::control(uint16_t& id) {
  if (!panel_) return fail("control id without a panel");
  if (!number16("control id", id)) return false;
  for (const auto& control : panel_->controls)
    if (control.id == id) return true;
  return fail("panel " + panel_->id + " has no control " + std::to_string(id));
}

bool ScriptLine::onOff(bool& value, bool optional) {
  if (takeWord("on")) value = true;
  else if (takeWord("off")) value = false;
  else if (!optional) return fail("'on' or 'off' expected");
  return true;
}

// ---- Standard output ----------------------------------------------------------------------------

bool OutputCapture::start(std::string& error) {
  std::fflush(stdout);
  file_ = std::tmpfile();
  if (!file_) {
    error = std::string("cannot capture standard output: ") + std::strerror(errno);
    return false;
  }
  saved_ = ::dup(STDOUT_FILENO);
  if (saved_ < 0 || ::dup2(::fileno(file_), STDOUT_FILENO) < 0) {
    error = std::string("cannot capture standard output: ") + std::strerror(errno);
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  position_ = 0;
  return true;
}

std::string OutputCapture::take() {
  std::string text;
  if (!file_) return text;
  std::fflush(stdout);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::pread(::fileno(file_), buffer, sizeof buffer, position_);
    if (n <= 0) break;
    position_ += n;
    text.append(buffer, static_cast<size_t>(n));
    // Passed on, so that the run's output still reaches whoever started it.
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = ::write(saved_, buffer + written, static_cast<size_t>(n - written));
      if (w <= 0) break;
      written += w;
    }
  }
  return text;
}

void OutputCapture::stop() {
  if (!file_) return;
  take();
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
  saved_ = -1;
  std::fclose(file_);
  file_ = nullptr;
}

OutputCapture::~OutputCapture() { stop(); }

// ---- Playing ------------------------------------------------------------------------------------

namespace {

constexpr size_t kOutputKept = 1 << 20;

std::string listTexts(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : " ") + quoted(t);
  return out.empty() ? "nothing" : out;
}

std::string firstColumn(const std::string& text) { return text.substr(0, text.find('\t')); }

std::optional<std::string_view> optionalView(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

ScriptPlayer::ScriptPlayer(Server& server, std::vector<ScriptStep> steps)
    : server_(server), steps_(std::move(steps)), onFailure_([](const std::string& line) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", ZK5_envPrintable(line).c_str());
        std::exit(3);
      }) {}

ScriptPlayer::~ScriptPlayer() = default;

void ScriptPlayer::setFailureHandler(std::function<void(const std::string&)> handler) {
  onFailure_ = std::move(handler);
}

void ScriptPlayer::fail(const ScriptStep& step, const std::string& what) {
  const std::string line = placeText(step.place, what);
  ended_ = true;
  if (transcript_) transcript_->comment("failed: " + line);
  onFailure_(line);
  // A handler that returns still ends the play here.
  throw std::runtime_error(line);
}

void ScriptPlayer::expectation(const ScriptStep& step, const std::string& what) {
  fail(step, "expectation failed: " + what);
}

namespace {

// Does a menu of the instance hold the id as a pull-down (a menu item that opens a menu)?
bool isPullDown(Instance& instance, uint16_t id) {
  for (auto& control : instance.controls) {
    if (control.type != kTypeMenu) continue;
    if (const Item* item = control.item(id)) return item->type == ZK5_UI_ENTRY_SUBMENU;
  }
  return false;
}

}  // namespace

void ScriptPlayer::refused(const ScriptStep& step, const std::string& reason) {
  if (!step.isAct()) expectation(step, reason);
  fail(step, std::string("cannot ") + step.statement->act + ": " + reason);
}

bool ScriptPlayer::idleHook(void* player) { return static_cast<ScriptPlayer*>(player)->idle(); }

Instance& ScriptPlayer::instanceFor(const ScriptStep& step, const std::string& panel,
                                    const std::optional<std::string>& title) {
  Instance* instance = server_.newest(panel, optionalView(title));
  if (!instance) refused(step, "panel " + namedPanel(panel, title) + " is not open");
  return *instance;
}

Control& ScriptPlayer::controlFor(const ScriptStep& step, Instance& instance, uint16_t id) {
  Control* control = instance.control(id);
  if (!control) refused(step, "panel " + step.panelName() + " has no control " + std::to_string(id));
  return *control;
}

uint16_t ScriptPlayer::itemByText(const ScriptStep& step, Control& control, const std::string& text) {
  for (const auto& item : control.items)
    if (item.text == text) return item.id;
  for (const auto& item : control.items)
    if (firstColumn(item.text) == text) return item.id;
  std::vector<std::string> texts;
  for (const auto& item : control.items) texts.push_back(item.text);
  refused(step, "control " + std::to_string(control.id) + " has no item " + quoted(text) + "; it holds " + listTexts(texts));
}

void ScriptPlayer::continueWith(const ScriptStep& step, ScriptPlayHandler play) {
  continuation_ = Continuation{&step, play};
}

void ScriptPlayer::checkMessage(const ScriptStep& step, const ShownMessage& message) {
  if (message.number && *message.number == step.id) return;
  expectation(step, "message " + std::to_string(step.id) + " expected, message " +
                        (message.number ? std::to_string(*message.number) : std::string("?")) + " " +
                        quoted(message.text) + " was shown");
}

void ScriptPlayer::checkNextMessage(const ScriptStep& step) {
  if (unchecked_.empty()) expectation(step, "message " + std::to_string(step.id) + " expected, none was shown");
  checkMessage(step, unchecked_.front());
  unchecked_.pop_front();
}

std::optional<uint16_t> ScriptPlayer::answer(const ShownMessage& message) {
  unchecked_.push_back(message);
  using V = ScriptStep::Verb;
  if (!ended_ && unchecked_.size() == 1 && next_ < steps_.size() && steps_[next_].verb == V::expectMessage)
    checkNextMessage(steps_[next_++]);
  if (!ended_ && next_ < steps_.size() && steps_[next_].verb == V::answer) return steps_[next_++].id;
  if (givenAnswer_) {
    const uint16_t given = *givenAnswer_;
    givenAnswer_.reset();
    return given;
  }
  return std::nullopt;
}

bool ScriptPlayer::idle() {
  if (ended_) return false;
  if (capture_) {
    output_ += capture_->take();
    if (output_.size() > kOutputKept) output_.erase(0, output_.size() - kOutputKept);
  }
  if (ticksLeft_ > 0) {
    --ticksLeft_;
    return true;
  }
  if (continuation_) {
    const Continuation continuation = *continuation_;
    continuation_.reset();
    if (continuation.play(*this, *continuation.step)) return true;
  }
  while (next_ < steps_.size()) {
    const size_t index = next_++;
    if (run(steps_[index])) return true;
    if (ticksLeft_ > 0) {
      --ticksLeft_;
      return true;
    }
    if (ended_) return true;
  }
  return end();
}

bool ScriptPlayer::end() {
  ScriptStep last;
  last.place = steps_.empty() ? SourcePlace{"script", 0} : steps_.back().place;
  return stop(last, "ends");
}

bool ScriptPlayer::stop(const ScriptStep& step, const char* how) {
  ended_ = true;
  next_ = steps_.size();
  // A modal dialog's loop takes only the server's messages: the stop would never be received.
  if (const Instance* modal = server_.modalPanel())
    fail(step, std::string("the script ") + how + " while the modal panel " +
                   (modal->panel ? modal->panel->id : std::string("?")) + " is open");
  ZK5_envPostStop(0);
  return true;
}

bool ScriptPlayer::run(const ScriptStep& step) {
  if (step.isAct() && transcript_) transcript_->comment(step.source);
  return step.statement->play(*this, step);
}

// ---- The standard statements --------------------------------------------------------------------
//
// Each statement's parse handler, then its play handler.

struct StandardStatements {
  // expect panel PANEL / expect closed PANEL / close PANEL
  static bool parsePanel(ScriptLine& line, ScriptStep& step) { return line.panel(step); }

  static bool playExpectPanel(ScriptPlayer& player, const ScriptStep& step) {
    Instance& instance = player.instance(step);
    const Instance* shown = instance.isPage() ? player.server().bySerial(instance.notebook) : &instance;
    if (instance.isPage() && instance.windowId == 0)
      player.expectation(step, "page " + step.panelName() + " has not been shown");
    if (!shown || !shown->displayed) player.expectation(step, "panel " + step.panelName() + " is open but not displayed");
    if (shown->hidden) player.expectation(step, "panel " + step.panelName() + " is hidden");
    return false;
  }

  static bool playExpectClosed(ScriptPlayer& player, const ScriptStep& step) {
    const Instance* instance = player.server().newest(step.panel, optionalView(step.title));
    if (!instance) return false;
    player.expectation(step, "panel " + step.panelName() + " is open (window " + std::to_string(instance->windowId) + ")");
  }

  // expect text PANEL CONTROL TEXT
  static bool parseControlText(ScriptLine& line, ScriptStep& step) {
    return line.panel(step) && line.control(step.id) && line.text(step.texts.emplace_back());
  }

  static bool playExpectText(ScriptPlayer& player, const ScriptStep& step) {
    const Control& control = player.controlFor(step, player.instance(step), step.id);
    if (control.text == step.texts[0]) return false;
    player.expectation(step, "control " + std::to_string(step.id) + " of " + step.panelName() + " shows " +
                                 quoted(control.text) + ", not " + quoted(step.texts[0]));
  }

  // expect title PANEL TEXT
  static bool parseTitle(ScriptLine& line, ScriptStep& step) {
    return line.panel(step) && line.text(step.texts.emplace_back());
  }

  static bool playExpectTitle(ScriptPlayer& player, const ScriptStep& step) {
    const Instance& instance = player.instance(step);
    if (instance.title == step.texts[0]) return false;
    player.expectation(step, "the title of " + step.panelName() + " is " + quoted(instance.title) + ", not " +
                                 quoted(step.texts[0]));
  }

  // expect enabled PANEL ID / expect disabled PANEL ID
  static bool parseElement(ScriptLine& line, ScriptStep& step) { return line.panel(step) && line.number16("id", step.id); }

  // The control, menu item, item or page the step names.
  static Server::Element elementOf(ScriptPlayer& player, const ScriptStep& step) {
    const Server::Element element = player.server().element(player.instance(step), step.id);
    if (!element.control)
      player.fail(step, "panel " + step.panelName() + " has no control, item or page " + std::to_string(step.id));
    return element;
  }

  static bool expectEnabled(ScriptPlayer& player, const ScriptStep& step, bool wanted) {
    const Server::Element element = elementOf(player, step);
    bool enabled;
    if (element.item) enabled = element.item->enabled() && element.control->enabled();
    else if (element.page) enabled = (element.page->attributes & ZK5_UI_ATTR_ENABLED) != 0;
    else enabled = element.control->enabled();
    if (enabled == wanted) return false;
    player.expectation(step, std::to_string(step.id) + " of " + step.panelName() + " is " + (enabled ? "enabled" : "disabled"));
  }
  static bool playExpectEnabled(ScriptPlayer& player, const ScriptStep& step) { return expectEnabled(player, step, true); }
  static bool playExpectDisabled(ScriptPlayer& player, const ScriptStep& step) { return expectEnabled(player, step, false); }

  // expect checked PANEL ID [on|off]
  static bool parseChecked(ScriptLine& line, ScriptStep& step) {
    return parseElement(line, step) && line.onOff(step.on, true);
  }

  static bool playExpectChecked(ScriptPlayer& player, const ScriptStep& step) {
    const Server::Element element = elementOf(player, step);
    bool checked;
    if (element.item) checked = element.item->selected();
    else if (element.page) checked = element.control->currentPage == step.id;
    else checked = element.control->checked();
    if (checked == step.on) return false;
    player.expectation(step, std::to_string(step.id) + " of " + step.panelName() + " is " + (checked ? "checked" : "not checked"));
  }

  // expect items PANEL CONTROL [TEXT ...] / choose PANEL CONTROL [TEXT ...]
  static bool parseItems(ScriptLine& line, ScriptStep& step) {
    return line.panel(step) && line.control(step.id) && line.texts(step.texts);
  }

  static bool playExpectItems(ScriptPlayer& player, const ScriptStep& step) {
    const Control& control = player.controlFor(step, player.instance(step), step.id);
    std::vector<std::string> texts;
    for (const auto& item : control.items) texts.push_back(item.text);
    if (texts == step.texts) return false;
    player.expectation(step, "control " + std::to_string(step.id) + " of " + step.panelName() + " holds " +
                                 listTexts(texts) + ", not " + listTexts(step.texts));
  }

  // expect message NUMBER
  static bool parseMessage(ScriptLine& line, ScriptStep& step) { return line.number16("message number", step.id); }

  static bool playExpectMessage(ScriptPlayer& player, const ScriptStep& step) {
    player.checkNextMessage(step);
    return false;
  }

  // expect output TEXT
  static bool parseOutput(ScriptLine& line, ScriptStep& step) { return line.text(step.texts.emplace_back()); }

  static bool playExpectOutput(ScriptPlayer& player, const ScriptStep& step) {
    if (!player.capture_) player.fail(step, "standard output is not captured");
    std::string& output = player.output_;
    const std::string& wanted = step.texts[0];
    output += player.capture_->take();
    const size_t found = output.find(wanted);
    if (found == std::string::npos) {
      const std::string tail = output.size() > 200 ? output.substr(output.size() - 200) : output;
      player.expectation(step, "standard output shows no " + quoted(wanted) + " (since the last match: " + quoted(tail) + ")");
    }
    output.erase(0, found + wanted.size());
    return false;
  }

  // menu PANEL COMMAND
  static bool parseMenu(ScriptLine& line, ScriptStep& step) {
    return line.panel(step) && line.number16("menu command", step.id);
  }

  static bool playMenu(ScriptPlayer& player, const ScriptStep& step) {
    bool posted = false;
    Instance& instance = player.instance(step);
    if (auto reason = player.server().openMenuPath(instance, step.id, posted); !reason.empty())
      player.refused(step, reason);
    if (isPullDown(instance, step.id)) {
      // Opened and closed again with nothing chosen: the program has set its items' states.
      if (auto reason = player.server().openPullDown(instance, step.id); !reason.empty()) player.refused(step, reason);
      return true;
    }
    if (!posted) return chooseMenuCommand(player, step);
    // The command is chosen once the shell has seen its pull-downs open.
    player.continueWith(step, &chooseMenuCommand);
    return true;
  }

  static bool chooseMenuCommand(ScriptPlayer& player, const ScriptStep& step) {
    if (auto reason = player.server().chooseMenu(player.instance(step), step.id); !reason.empty())
      player.refused(step, reason);
    return true;
  }

  // press PANEL BUTTON
  static bool parseControl(ScriptLine& line, ScriptStep& step) { return line.panel(step) && line.control(step.id); }

  static bool playPress(ScriptPlayer& player, const ScriptStep& step) {
    if (auto reason = player.server().press(player.instance(step), step.id); !reason.empty()) player.refused(step, reason);
    return true;
  }

  // set PANEL CONTROL TEXT
  static bool playSet(ScriptPlayer& player, const ScriptStep& step) {
    if (auto reason = player.server().typeText(player.instance(step), step.id, step.texts[0]); !reason.empty())
      player.refused(step, reason);
    return true;
  }

  // check PANEL ID on|off
  static bool parseCheck(ScriptLine& line, ScriptStep& step) {
    return line.panel(step) && line.number16("check box or radio button", step.id) && line.onOff(step.on, false);
  }

  static bool playCheck(ScriptPlayer& player, const ScriptStep& step) {
    bool posted = false;
    if (auto reason = player.server().check(player.instance(step), step.id, step.on, posted); !reason.empty())
      player.refused(step, reason);
    return posted;
  }

  // The items of the step's control named by its texts.
  static std::vector<uint16_t> itemsOf(ScriptPlayer& player, const ScriptStep& step, Control& control) {
    std::vector<uint16_t> ids;
    for (const auto& text : step.texts) ids.push_back(player.itemByText(step, control, text));
    return ids;
  }

  // choose PANEL CONTROL [TEXT ...]: without a text it selects nothing (every item loses its selection)
  static bool playChoose(ScriptPlayer& player, const ScriptStep& step) {
    Instance& instance = player.instance(step);
    const std::vector<uint16_t> ids = itemsOf(player, step, player.controlFor(step, instance, step.id));
    bool posted = false;
    if (auto reason = player.server().choose(instance, step.id, ids, posted); !reason.empty()) player.refused(step, reason);
    return posted;
  }

  // open PANEL CONTROL TEXT
  static bool playOpen(ScriptPlayer& player, const ScriptStep& step) {
    Instance& instance = player.instance(step);
    const uint16_t item = player.itemByText(step, player.controlFor(step, instance, step.id), step.texts[0]);
    if (auto reason = player.server().openItem(instance, step.id, item); !reason.empty()) player.refused(step, reason);
    return true;
  }

  // page PANEL PAGEID
  static bool parsePage(ScriptLine& line, ScriptStep& step) { return line.panel(step) && line.number16("page id", step.id); }

  static bool playPage(ScriptPlayer& player, const ScriptStep& step) {
    bool posted = false;
    if (auto reason = player.server().turnPage(player.instance(step), step.id, posted); !reason.empty())
      player.refused(step, reason);
    return posted;
  }

  static bool playClose(ScriptPlayer& player, const ScriptStep& step) {
    if (auto reason = player.server().requestClose(player.instance(step)); !reason.empty()) player.refused(step, reason);
    return true;
  }

  // drag PANEL CONTAINER TEXT [TEXT ...] to PANEL CONTAINER [onto TEXT] [copy|move]
  static bool parseDrag(ScriptLine& line, ScriptStep& step) {
    if (!line.panel(step) || !line.control(step.id) || !line.texts(step.texts, 1)) return false;
    if (!line.takeWord("to")) return line.fail("'to' expected");
    if (!line.panel(step.targetPanel, step.targetTitle) || !line.control(step.targetControl)) return false;
    if (line.takeWord("onto") && !line.text(step.onto.emplace())) return false;
    if (line.takeWord("copy")) step.operation = 1;
    else if (line.takeWord("move")) step.operation = 2;
    return true;
  }

  static bool playDrag(ScriptPlayer& player, const ScriptStep& step) {
    Instance& source = player.instance(step);
    const std::vector<uint16_t> records = itemsOf(player, step, player.controlFor(step, source, step.id));
    Instance& target = player.instanceFor(step, step.targetPanel, step.targetTitle);
    Control* to = target.control(step.targetControl);
    if (!to) player.refused(step, "panel " + step.targetPanelName() + " has no control " + std::to_string(step.targetControl));
    const uint16_t onto = step.onto ? player.itemByText(step, *to, *step.onto) : 0;
    if (auto reason = player.server().drop(source, step.id, records, target, step.targetControl, onto, step.operation);
        !reason.empty())
      player.refused(step, reason);
    return true;
  }

  // answer N
  static bool parseAnswer(ScriptLine& line, ScriptStep& step) { return line.number16("answer", step.id); }

  static bool playAnswer(ScriptPlayer& player, const ScriptStep& step) {
    player.givenAnswer_ = step.id;
    return false;
  }

  // tick N
  static bool parseTick(ScriptLine& line, ScriptStep& step) {
    if (!line.number("number of waits", step.count)) return false;
    if (step.count > 1000000) return line.fail("at most 1000000 waits");
    return true;
  }

  static bool playTick(ScriptPlayer& player, const ScriptStep& step) {
    player.ticksLeft_ = step.count;
    return false;
  }

  // stop
  static bool playStop(ScriptPlayer& player, const ScriptStep& step) { return player.stop(step, "stops"); }
};

// ---- The table ----------------------------------------------------------------------------------

namespace {

using V = ScriptStep::Verb;
using S = StandardStatements;

// The standard rows, then those added. A deque: steps keep pointers to their rows while rows are
// added. Built on first use, so a row may be added from anywhere, also during static start-up.
std::deque<ScriptStatement>& statementTable() {
  static std::deque<ScriptStatement> table{
    {"expect panel", &S::parsePanel, &S::playExpectPanel, nullptr, V::expectPanel},
    {"expect closed", &S::parsePanel, &S::playExpectClosed, nullptr, V::expectClosed},
    {"expect text", &S::parseControlText, &S::playExpectText, nullptr, V::expectText},
    {"expect title", &S::parseTitle, &S::playExpectTitle, nullptr, V::expectTitle},
    {"expect enabled", &S::parseElement, &S::playExpectEnabled, nullptr, V::expectEnabled},
    {"expect disabled", &S::parseElement, &S::playExpectDisabled, nullptr, V::expectDisabled},
    {"expect checked", &S::parseChecked, &S::playExpectChecked, nullptr, V::expectChecked},
    {"expect items", &S::parseItems, &S::playExpectItems, nullptr, V::expectItems},
    {"expect message", &S::parseMessage, &S::playExpectMessage, nullptr, V::expectMessage},
    {"expect output", &S::parseOutput, &S::playExpectOutput, nullptr, V::expectOutput},
    {"menu", &S::parseMenu, &S::playMenu, "choose", V::menu},
    {"press", &S::parseControl, &S::playPress, "press", V::press},
    {"set", &S::parseControlText, &S::playSet, "type", V::set},
    {"check", &S::parseCheck, &S::playCheck, "check", V::check},
    {"choose", &S::parseItems, &S::playChoose, "choose", V::choose},
    {"open", &S::parseControlText, &S::playOpen, "open", V::open},
    {"page", &S::parsePage, &S::playPage, "turn", V::page},
    {"close", &S::parsePanel, &S::playClose, "close", V::close},
    {"drag", &S::parseDrag, &S::playDrag, "drag", V::drag},
    {"answer", &S::parseAnswer, &S::playAnswer, nullptr, V::answer},
    {"tick", &S::parseTick, &S::playTick, nullptr, V::tick},
    {"stop", nullptr, &S::playStop, "stop", V::stop},
  };
  return table;
}

const ScriptStatement* findStatement(std::string_view words) {
  for (const auto& row : statementTable())
    if (row.words == words) return &row;
  return nullptr;
}

// The row the line's first words name: an expectation by its second word.
const ScriptStatement* readStatement(ScriptLine& line) {
  std::string word;
  if (!line.word("statement", word)) return nullptr;
  if (word != "expect") {
    const ScriptStatement* row = findStatement(word);
    if (!row) line.fail("unknown statement '" + word + "'");
    return row;
  }
  std::string what;
  if (!line.word("what to expect", what)) return nullptr;
  const ScriptStatement* row = findStatement(word + " " + what);
  if (!row) line.fail("unknown expectation '" + what + "'");
  return row;
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

}  // namespace

const std::deque<ScriptStatement>& scriptStatements() { return statementTable(); }

void addScriptStatement(ScriptStatement statement) {
  if (statement.words.empty() || !statement.play)
    throw std::invalid_argument("a script statement needs its words and a play handler");
  for (auto& row : statementTable()) {
    if (row.words != statement.words) continue;
    row = std::move(statement);
    return;
  }
  statementTable().push_back(std::move(statement));
}

bool parseScript(std::string_view fileName, std::string_view contents, const Library& library,
                 std::vector<ScriptStep>& steps, LibraryError& error) {
  steps.clear();
  return forEachTokenLine(fileName, contents, error,
                          [&](const SourcePlace& place, std::string_view line, std::vector<Token>& tokens) {
    ScriptLine reading(tokens, library, place, error);
    ScriptStep step;
    step.place = place;
    step.source = std::string(trimmed(line));
    step.statement = readStatement(reading);
    if (!step.statement) return false;
    step.verb = step.statement->verb;
    if (step.statement->parse && !step.statement->parse(reading, step)) return false;
    if (!reading.atEnd()) return reading.fail("unexpected '" + reading.reader().peek().text + "'");
    steps.push_back(std::move(step));
    return true;
  });
}

}  // namespace zk5ui
