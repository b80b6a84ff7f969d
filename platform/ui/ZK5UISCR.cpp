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

bool ScriptStep::isAct() const {
  switch (verb) {
    case Verb::menu: case Verb::press: case Verb::set: case Verb::check: case Verb::choose:
    case Verb::open: case Verb::page: case Verb::close: case Verb::drag: case Verb::stop:
      return true;
    default:
      return false;
  }
}

// ---- Parsing ------------------------------------------------------------------------------------

namespace {

using Reader = TokenReader;

bool libraryHasControl(const LibraryPanel& panel, uint16_t id) {
  for (const auto& control : panel.controls)
    if (control.id == id || (control.hasCaption && static_cast<uint16_t>(control.id + 1) == id)) return true;
  return false;
}

}  // namespace

bool parseScript(std::string_view fileName, std::string_view contents, const Library& library,
                 std::vector<ScriptStep>& steps, LibraryError& error) {
  steps.clear();
  SourcePlace place{std::string(fileName), 0};
  std::vector<Token> tokens;
  std::string problem;
  auto fail = [&](std::string message) {
    error.place = place;
    error.message = std::move(message);
    return false;
  };

  size_t lineStart = 0;
  while (lineStart <= contents.size()) {
    size_t lineEnd = contents.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = contents.size();
    std::string_view line = contents.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    ++place.line;
    if (!tokenizeLine(line, tokens, problem)) return fail(problem);
    if (tokens.empty()) continue;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);

    Reader reader(tokens);
    ScriptStep step;
    step.place = place;
    step.source = std::string(line);
    const LibraryPanel* panel = nullptr;

    auto word = [&](const char* what, std::string& value) {
      if (reader.atEnd() || reader.peek().kind != Token::Kind::word) return fail(std::string(what) + " expected");
      value = reader.take().text;
      return true;
    };
    auto number16 = [&](const char* what, uint16_t& value) {
      if (reader.atEnd() || reader.peek().kind != Token::Kind::number) return fail(std::string(what) + " expected");
      const Token& token = reader.take();
      if (token.value > 0xFFFF) return fail(std::string(what) + " " + token.text + " is above 65535");
      value = static_cast<uint16_t>(token.value);
      return true;
    };
    auto text = [&](std::string& value) {
      if (!reader.atText()) return fail("text expected");
      const Token& token = reader.take();
      if (token.kind == Token::Kind::label) {
        const LibraryText* entry = library.text(static_cast<uint16_t>(token.value));
        if (!entry) return fail("label " + std::to_string(token.value) + " is not in the window library");
        value = entry->text;
      } else {
        value = token.text;
      }
      return true;
    };
    // PANEL [titled TEXT]: no statement has a word right after its panel, so the form is free.
    auto panelRef = [&](std::string& value, std::optional<std::string>& title, const LibraryPanel*& found) {
      if (reader.atEnd() || (reader.peek().kind != Token::Kind::word && reader.peek().kind != Token::Kind::number))
        return fail("panel number or id expected");
      value = reader.take().text;
      found = library.panelByRef(value);
      if (!found) return fail("no panel " + value + " in the window library");
      if (!reader.takeWord("titled")) return true;
      title.emplace();
      return text(*title);
    };
    auto control = [&](const LibraryPanel* in, uint16_t& value) {
      if (!number16("control id", value)) return false;
      if (!libraryHasControl(*in, value))
        return fail("panel " + in->id + " has no control " + std::to_string(value));
      return true;
    };
    auto onOff = [&](bool& value, bool optional) {
      if (reader.takeWord("on")) value = true;
      else if (reader.takeWord("off")) value = false;
      else if (!optional) return fail("'on' or 'off' expected");
      return true;
    };

    std::string verb;
    if (!word("statement", verb)) return false;
    using V = ScriptStep::Verb;
    bool ok = true;
    if (verb == "expect") {
      std::string what;
      if (!word("what to expect", what)) return false;
      if (what == "panel" || what == "closed") {
        step.verb = what == "panel" ? V::expectPanel : V::expectClosed;
        ok = panelRef(step.panel, step.title, panel);
      } else if (what == "text") {
        step.verb = V::expectText;
        step.texts.emplace_back();
        ok = panelRef(step.panel, step.title, panel) && control(panel, step.id) && text(step.texts[0]);
      } else if (what == "title") {
        step.verb = V::expectTitle;
        step.texts.emplace_back();
        ok = panelRef(step.panel, step.title, panel) && text(step.texts[0]);
      } else if (what == "enabled" || what == "disabled") {
        step.verb = what == "enabled" ? V::expectEnabled : V::expectDisabled;
        ok = panelRef(step.panel, step.title, panel) && number16("id", step.id);
      } else if (what == "checked") {
        step.verb = V::expectChecked;
        ok = panelRef(step.panel, step.title, panel) && number16("id", step.id) && onOff(step.on, true);
      } else if (what == "items") {
        step.verb = V::expectItems;
        ok = panelRef(step.panel, step.title, panel) && control(panel, step.id);
        while (ok && reader.atText()) {
          step.texts.emplace_back();
          ok = text(step.texts.back());
        }
      } else if (what == "message") {
        step.verb = V::expectMessage;
        ok = number16("message number", step.id);
      } else if (what == "output") {
        step.verb = V::expectOutput;
        step.texts.emplace_back();
        ok = text(step.texts[0]);
      } else {
        return fail("unknown expectation '" + what + "'");
      }
    } else if (verb == "menu") {
      step.verb = V::menu;
      ok = panelRef(step.panel, step.title, panel) && number16("menu command", step.id);
    } else if (verb == "press") {
      step.verb = V::press;
      ok = panelRef(step.panel, step.title, panel) && control(panel, step.id);
    } else if (verb == "set") {
      step.verb = V::set;
      step.texts.emplace_back();
      ok = panelRef(step.panel, step.title, panel) && control(panel, step.id) && text(step.texts[0]);
    } else if (verb == "check") {
      step.verb = V::check;
      ok = panelRef(step.panel, step.title, panel) && number16("check box or radio button", step.id) && onOff(step.on, false);
    } else if (verb == "choose" || verb == "open") {
      step.verb = verb == "choose" ? V::choose : V::open;
      ok = panelRef(step.panel, step.title, panel) && control(panel, step.id);
      // choose without a text selects nothing (every item loses its selection)
      const bool none = ok && step.verb == V::choose && !reader.atText();
      while (ok && !none) {
        step.texts.emplace_back();
        ok = text(step.texts.back());
        if (step.verb != V::choose || !reader.atText()) break;
      }
    } else if (verb == "page") {
      step.verb = V::page;
      ok = panelRef(step.panel, step.title, panel) && number16("page id", step.id);
    } else if (verb == "close") {
      step.verb = V::close;
      ok = panelRef(step.panel, step.title, panel);
    } else if (verb == "answer") {
      step.verb = V::answer;
      ok = number16("answer", step.id);
    } else if (verb == "tick") {
      step.verb = V::tick;
      if (reader.atEnd() || reader.peek().kind != Token::Kind::number) return fail("number of waits expected");
      step.count = reader.take().value;
      if (step.count > 1000000) return fail("at most 1000000 waits");
    } else if (verb == "stop") {
      step.verb = V::stop;
    } else if (verb == "drag") {
      step.verb = V::drag;
      ok = panelRef(step.panel, step.title, panel) && control(panel, step.id);
      do {
        step.texts.emplace_back();
        ok = ok && text(step.texts.back());
      } while (ok && reader.atText());
      const LibraryPanel* target = nullptr;
      if (ok && !reader.takeWord("to")) return fail("'to' expected");
      ok = ok && panelRef(step.targetPanel, step.targetTitle, target) && control(target, step.targetControl);
      if (ok && reader.takeWord("onto")) {
        step.onto.emplace();
        ok = text(*step.onto);
      }
      if (ok && reader.takeWord("copy")) step.operation = 1;
      else if (ok && reader.takeWord("move")) step.operation = 2;
    } else {
      return fail("unknown statement '" + verb + "'");
    }
    if (!ok) return false;
    if (!reader.atEnd()) return fail("unexpected '" + reader.peek().text + "'");
    steps.push_back(std::move(step));
  }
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

const char* actName(ScriptStep::Verb verb) {
  using V = ScriptStep::Verb;
  switch (verb) {
    case V::menu: case V::choose: return "choose";
    case V::press: return "press";
    case V::set: return "type";
    case V::check: return "check";
    case V::open: return "open";
    case V::page: return "turn";
    case V::close: return "close";
    case V::drag: return "drag";
    default: return "play";
  }
}

}  // namespace

void ScriptPlayer::refused(const ScriptStep& step, const std::string& reason) {
  if (!step.isAct()) expectation(step, reason);
  fail(step, std::string("cannot ") + actName(step.verb) + ": " + reason);
}

bool ScriptPlayer::idleHook(void* player) { return static_cast<ScriptPlayer*>(player)->idle(); }

Instance* ScriptPlayer::instanceFor(const ScriptStep& step, const std::string& panel,
                                    const std::optional<std::string>& title) {
  Instance* instance = server_.newest(panel, optionalView(title));
  if (!instance) refused(step, "panel " + namedPanel(panel, title) + " is not open");
  return instance;
}

Control* ScriptPlayer::controlFor(const ScriptStep& step, Instance& instance, uint16_t id) {
  Control* control = instance.control(id);
  if (!control) refused(step, "panel " + step.panelName() + " has no control " + std::to_string(id));
  return control;
}

uint16_t ScriptPlayer::itemByText(const ScriptStep& step, Control& control, const std::string& text) {
  for (const auto& item : control.items)
    if (item.text == text) return item.id;
  for (const auto& item : control.items)
    if (firstColumn(item.text) == text) return item.id;
  std::vector<std::string> texts;
  for (const auto& item : control.items) texts.push_back(item.text);
  refused(step, "control " + std::to_string(control.id) + " has no item " + quoted(text) + "; it holds " + listTexts(texts));
  return 0;
}

void ScriptPlayer::checkMessage(const ScriptStep& step, const ShownMessage& message) {
  if (message.number && *message.number == step.id) return;
  expectation(step, "message " + std::to_string(step.id) + " expected, message " +
                        (message.number ? std::to_string(*message.number) : std::string("?")) + " " +
                        quoted(message.text) + " was shown");
}

std::optional<uint16_t> ScriptPlayer::answer(const ShownMessage& message) {
  unchecked_.push_back(message);
  using V = ScriptStep::Verb;
  if (!ended_ && unchecked_.size() == 1 && next_ < steps_.size() && steps_[next_].verb == V::expectMessage) {
    const ScriptStep& step = steps_[next_++];
    checkMessage(step, unchecked_.front());
    unchecked_.pop_front();
  }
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
  if (menuChoice_) {
    const ScriptStep& step = steps_[*menuChoice_];
    menuChoice_.reset();
    Instance* instance = instanceFor(step, step.panel, step.title);
    if (auto reason = server_.chooseMenu(*instance, step.id); !reason.empty()) refused(step, reason);
    return true;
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
  using V = ScriptStep::Verb;
  if (step.isAct() && transcript_) transcript_->comment(step.source);
  switch (step.verb) {
    case V::expectPanel: {
      Instance* instance = server_.newest(step.panel, optionalView(step.title));
      if (!instance) expectation(step, "panel " + step.panelName() + " is not open");
      const Instance* shown = instance->isPage() ? server_.bySerial(instance->notebook) : instance;
      if (instance->isPage() && instance->windowId == 0)
        expectation(step, "page " + step.panelName() + " has not been shown");
      if (!shown || !shown->displayed) expectation(step, "panel " + step.panelName() + " is open but not displayed");
      if (shown->hidden) expectation(step, "panel " + step.panelName() + " is hidden");
      return false;
    }
    case V::expectClosed:
      if (Instance* instance = server_.newest(step.panel, optionalView(step.title)))
        expectation(step, "panel " + step.panelName() + " is open (window " + std::to_string(instance->windowId) + ")");
      return false;
    case V::expectText: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      Control* control = controlFor(step, *instance, step.id);
      if (control->text != step.texts[0])
        expectation(step, "control " + std::to_string(step.id) + " of " + step.panelName() + " shows " + quoted(control->text) +
                              ", not " + quoted(step.texts[0]));
      return false;
    }
    case V::expectTitle: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      if (instance->title != step.texts[0])
        expectation(step, "the title of " + step.panelName() + " is " + quoted(instance->title) + ", not " + quoted(step.texts[0]));
      return false;
    }
    case V::expectEnabled:
    case V::expectDisabled:
    case V::expectChecked: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      const Server::Element element = server_.element(*instance, step.id);
      if (!element.control) fail(step, "panel " + step.panelName() + " has no control, item or page " + std::to_string(step.id));
      if (step.verb == V::expectChecked) {
        bool checked;
        if (element.item) checked = element.item->selected();
        else if (element.page) checked = element.control->currentPage == step.id;
        else checked = element.control->checked();
        if (checked != step.on)
          expectation(step, std::to_string(step.id) + " of " + step.panelName() + " is " + (checked ? "checked" : "not checked"));
      } else {
        bool enabled;
        if (element.item) enabled = element.item->enabled() && element.control->enabled();
        else if (element.page) enabled = (element.page->attributes & ZK5_UI_ATTR_ENABLED) != 0;
        else enabled = element.control->enabled();
        const bool wanted = step.verb == V::expectEnabled;
        if (enabled != wanted)
          expectation(step, std::to_string(step.id) + " of " + step.panelName() + " is " + (enabled ? "enabled" : "disabled"));
      }
      return false;
    }
    case V::expectItems: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      Control* control = controlFor(step, *instance, step.id);
      std::vector<std::string> texts;
      for (const auto& item : control->items) texts.push_back(item.text);
      if (texts != step.texts)
        expectation(step, "control " + std::to_string(step.id) + " of " + step.panelName() + " holds " + listTexts(texts) +
                              ", not " + listTexts(step.texts));
      return false;
    }
    case V::expectMessage:
      if (unchecked_.empty()) expectation(step, "message " + std::to_string(step.id) + " expected, none was shown");
      checkMessage(step, unchecked_.front());
      unchecked_.pop_front();
      return false;
    case V::expectOutput: {
      if (!capture_) fail(step, "standard output is not captured");
      output_ += capture_->take();
      const size_t found = output_.find(step.texts[0]);
      if (found == std::string::npos) {
        const std::string tail = output_.size() > 200 ? output_.substr(output_.size() - 200) : output_;
        expectation(step, "standard output shows no " + quoted(step.texts[0]) + " (since the last match: " + quoted(tail) + ")");
      }
      output_.erase(0, found + step.texts[0].size());
      return false;
    }
    case V::menu: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      bool posted = false;
      if (auto reason = server_.openMenuPath(*instance, step.id, posted); !reason.empty()) refused(step, reason);
      if (isPullDown(*instance, step.id)) {
        // Opened and closed again with nothing chosen: the program has set its items' states.
        if (auto reason = server_.openPullDown(*instance, step.id); !reason.empty()) refused(step, reason);
        return true;
      }
      if (posted) {
        // The command is chosen once the shell has seen its pull-downs open.
        menuChoice_ = static_cast<size_t>(&step - steps_.data());
        return true;
      }
      if (auto reason = server_.chooseMenu(*instance, step.id); !reason.empty()) refused(step, reason);
      return true;
    }
    case V::press: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      if (auto reason = server_.press(*instance, step.id); !reason.empty()) refused(step, reason);
      return true;
    }
    case V::set: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      if (auto reason = server_.typeText(*instance, step.id, step.texts[0]); !reason.empty())
        refused(step, reason);
      return true;
    }
    case V::check: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      bool posted = false;
      if (auto reason = server_.check(*instance, step.id, step.on, posted); !reason.empty()) refused(step, reason);
      return posted;
    }
    case V::choose:
    case V::open: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      Control* control = controlFor(step, *instance, step.id);
      std::vector<uint16_t> ids;
      for (const auto& text : step.texts) ids.push_back(itemByText(step, *control, text));
      if (step.verb == V::open) {
        if (auto reason = server_.openItem(*instance, step.id, ids[0]); !reason.empty()) refused(step, reason);
        return true;
      }
      bool posted = false;
      if (auto reason = server_.choose(*instance, step.id, ids, posted); !reason.empty()) refused(step, reason);
      return posted;
    }
    case V::page: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      bool posted = false;
      if (auto reason = server_.turnPage(*instance, step.id, posted); !reason.empty()) refused(step, reason);
      return posted;
    }
    case V::close: {
      Instance* instance = instanceFor(step, step.panel, step.title);
      if (auto reason = server_.requestClose(*instance); !reason.empty()) refused(step, reason);
      return true;
    }
    case V::drag: {
      Instance* source = instanceFor(step, step.panel, step.title);
      Control* from = controlFor(step, *source, step.id);
      std::vector<uint16_t> records;
      for (const auto& text : step.texts) records.push_back(itemByText(step, *from, text));
      Instance* target = instanceFor(step, step.targetPanel, step.targetTitle);
      Control* to = target->control(step.targetControl);
      if (!to) refused(step, "panel " + step.targetPanelName() + " has no control " + std::to_string(step.targetControl));
      const uint16_t onto = step.onto ? itemByText(step, *to, *step.onto) : 0;
      if (auto reason = server_.drop(*source, step.id, records, *target, step.targetControl, onto, step.operation);
          !reason.empty())
        refused(step, reason);
      return true;
    }
    case V::answer:
      givenAnswer_ = step.id;
      return false;
    case V::tick:
      ticksLeft_ = step.count;
      return false;
    case V::stop:
      return stop(step, "stops");
  }
  return false;
}

}  // namespace zk5ui
