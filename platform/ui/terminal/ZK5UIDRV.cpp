// The terminal front-end's driver: the only code that talks to ncurses. It brings the screen up on
// a duplicate of the terminal's descriptors, sends standard output and error to temporary files
// while it is up (the newest line shows in the status line; the text goes to the real outputs
// when the screen closes), reads keys whenever the environment's receive waits (descriptor 0 is
// watched, the idle hook reads without blocking) and draws the view's grid after a change.
// Message windows are answered here, synchronously: the box is drawn and keys are read until a
// button is chosen; Esc or a queued stop answers with the default button.
#include "ZK5UITRM.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ZK5ENVPOST.h"
#include "ZK5UIFRE.h"
#include "ZK5UIKEY.h"
#include "ZK5UILIB.h"
#include "ZK5UITRN.h"
#include "ZK5UIVEW.h"

// Last: its macros would rename members of the headers above.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>


namespace zk5ui::term {

namespace {

constexpr int kKeyCtrlPageUp = KEY_MAX + 1;
constexpr int kKeyCtrlPageDown = KEY_MAX + 2;
constexpr size_t kTailBytes = 1024;

// One redirected output: the descriptor's text goes to a temporary file until the screen closes.
class Redirect {
 public:
  bool start(int descriptor, std::string& error) {
    descriptor_ = descriptor;
    file_ = std::tmpfile();
    saved_ = ::dup(descriptor);
    if (!file_ || saved_ < 0 || ::dup2(::fileno(file_), descriptor) < 0) {
      error = std::string("cannot redirect the program's output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  // The newest non-empty line written since the last look; empty when nothing new came.
  std::string newestLine() {
    if (!file_) return {};
    const off_t size = ::lseek(::fileno(file_), 0, SEEK_END);
    if (size <= seen_) return {};
    seen_ = size;
    const off_t from = size > static_cast<off_t>(kTailBytes) ? size - static_cast<off_t>(kTailBytes) : 0;
    std::string tail(static_cast<size_t>(size - from), '\0');
    const ssize_t n = ::pread(::fileno(file_), tail.data(), tail.size(), from);
    tail.resize(n > 0 ? static_cast<size_t>(n) : 0);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) tail.pop_back();
    const size_t nl = tail.rfind('\n');
    return nl == std::string::npos ? tail : tail.substr(nl + 1);
  }
  // Puts the descriptor back and writes everything that was captured to it.
  void finish() {
    if (saved_ < 0) return;
    ::dup2(saved_, descriptor_);
    ::close(saved_);
    saved_ = -1;
    if (!file_) return;
    char buffer[8192];
    off_t at = 0;
    for (;;) {
      const ssize_t n = ::pread(::fileno(file_), buffer, sizeof buffer, at);
      if (n <= 0) break;
      at += n;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(descriptor_, buffer + done, static_cast<size_t>(n - done));
        if (w <= 0) break;
        done += w;
      }
    }
    std::fclose(file_);
    file_ = nullptr;
  }
  ~Redirect() { finish(); }

 private:
  int descriptor_ = -1;
  int saved_ = -1;
  std::FILE* file_ = nullptr;
  off_t seen_ = 0;
};

// The driver's output to the terminal, which blocks for good when the terminal's output is held
// or nobody reads it: the environment then ends the run on a stop (ZK5_envBeginTerminalWrite).
// The outermost of nested ones counts.
class TerminalWrite {
 public:
  TerminalWrite() {
    if (depth()++ == 0) ZK5_envBeginTerminalWrite();
  }
  ~TerminalWrite() {
    if (--depth() == 0) ZK5_envEndTerminalWrite();
  }
  TerminalWrite(const TerminalWrite&) = delete;
  TerminalWrite& operator=(const TerminalWrite&) = delete;

 private:
  static int& depth() {
    static int n = 0;
    return n;
  }
};

std::string capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

class Terminal : public FrontEnd {
 public:
  Terminal(Server& server, Transcript* transcript)
      : server_(server), transcript_(transcript), keys_(server, state_, charsetOf(codeset())) {}

  ~Terminal() override { close(); }

  bool start(std::string& error) {
    std::fflush(stdout);
    std::fflush(stderr);
    inDescriptor_ = ::dup(STDIN_FILENO);
    outDescriptor_ = ::dup(STDOUT_FILENO);
    if (inDescriptor_ < 0 || outDescriptor_ < 0) {
      error = std::string("cannot open the terminal: ") + std::strerror(errno);
      return false;
    }
    in_ = ::fdopen(inDescriptor_, "r");
    out_ = ::fdopen(outDescriptor_, "w");
    if (!in_ || !out_) {
      error = std::string("cannot open the terminal: ") + std::strerror(errno);
      return false;
    }
    // The environment's stop handlers first: ncurses then leaves SIGINT and SIGTERM to them.
    ZK5_envInstallSignalHandlers();
    const bool haveMode = ::tcgetattr(outDescriptor_, &shellMode_) == 0;
    TerminalWrite writing;
    screen_ = newterm(nullptr, out_, in_);
    if (!screen_) {
      error = "cannot start the terminal front-end on this terminal (TERM " +
              std::string(std::getenv("TERM") ? std::getenv("TERM") : "unset") + ")";
      return false;
    }
    set_term(screen_);
    if (!outRedirect_.start(STDOUT_FILENO, error) || !errRedirect_.start(STDERR_FILENO, error)) {
      close();
      return false;
    }
    // cbreak, not raw: Ctrl-C stays the environment's orderly stop. Flow control goes off: a
    // Ctrl-S would hold the terminal's output, and the next redraw would wait for a Ctrl-Q. The
    // end of the screen puts the terminal's mode back as it was.
    cbreak();
    noecho();
    nonl();
    termios mode{};
    if (haveMode && ::tcgetattr(outDescriptor_, &mode) == 0) {
      mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
      if (::tcsetattr(outDescriptor_, TCSANOW, &mode) == 0) def_prog_mode();
    }
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    mousemask(ALL_MOUSE_EVENTS, nullptr);
    define_key("\033[5;5~", kKeyCtrlPageUp);
    define_key("\033[6;5~", kKeyCtrlPageDown);
    const char* colours = std::getenv("ZK5_TERM_COLORS");
    if (colours && std::strcmp(colours, "on") == 0 && has_colors()) {
      start_color();
      use_default_colors();
      init_pair(1, COLOR_CYAN, -1);
      init_pair(2, COLOR_BLACK, COLOR_CYAN);
      state_.colours = true;
    }
    // What a second stop writes before it ends the process at once.
    resetSequence_ = capability("sgr0") + capability("cnorm") + capability("rmkx") + "\033[?1000l" + capability("rmcup");
    ZK5_envSetForcedEndSequence(outDescriptor_, resetSequence_.data(), static_cast<uint32_t>(resetSequence_.size()));
    ZK5_envSetForcedEndMode(haveMode ? &shellMode_ : nullptr);

    keys_.setRecorder([this](const std::string& line) {
      if (transcript_) transcript_->comment(line);
    });
    server_.addObserver(&keys_);
    server_.setAnswerer([this](const ShownMessage& message) { return answer(message); });
    ZK5_envSetIdleHook(&Terminal::idleHook, this);
    ZK5_envWatchDescriptor(STDIN_FILENO, &Terminal::readyCallback, this);
    up_ = true;
    draw();
    return true;
  }

  void detach() override {
    if (!up_) return;
    ZK5_envSetIdleHook(nullptr, nullptr);
    ZK5_envUnwatchDescriptor(STDIN_FILENO);
  }

 private:
  static std::string codeset() {
    // Only the character type comes from the environment.
    std::setlocale(LC_CTYPE, "");
    const char* name = nl_langinfo(CODESET);
    return name ? name : "";
  }

  static bool idleHook(void* self) {
    static_cast<Terminal*>(self)->pump();
    return true;
  }
  static void readyCallback(int, void* self) { static_cast<Terminal*>(self)->pump(); }

  void close() {
    if (!screen_) return;
    server_.removeObserver(&keys_);
    server_.setAnswerer(nullptr);
    {
      TerminalWrite writing;
      curs_set(1);
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
    }
    // Before its descriptor goes.
    ZK5_envSetForcedEndMode(nullptr);
    ZK5_envSetForcedEndSequence(-1, nullptr, 0);
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    out_ = in_ = nullptr;
    std::fflush(stdout);
    std::fflush(stderr);
    outRedirect_.finish();
    errRedirect_.finish();
    up_ = false;
  }

  // Reads every waiting key; redraws after a change.
  void pump() {
    if (!screen_) return;
    readKeys(false);
    updateNotice();
    if (keys_.takeChanged() || resized_) draw();
  }

  void updateNotice() {
    // The program's output is fully buffered while it goes to a file.
    std::fflush(stdout);
    std::fflush(stderr);
    std::string line = outRedirect_.newestLine();
    if (std::string e = errRedirect_.newestLine(); !e.empty()) line = e;
    if (!line.empty()) {
      state_.outputLine = line;
      keys_.touch();
    }
    const std::string notice = server_.modalPanel() && ZK5_envStopQueued()
                                   ? "A stop waits until the dialog ends (Ctrl-C again ends at once)"
                                   : "";
    if (notice != state_.notice) {
      state_.notice = notice;
      keys_.touch();
    }
  }

  // Reads the keys that wait. In a message box an answer ends the reading.
  std::optional<uint16_t> readKeys(bool message) {
    // Reading a key refreshes the screen where it changed.
    TerminalWrite writing;
    for (;;) {
      wint_t c = 0;
      const int kind = wget_wch(stdscr, &c);
      if (kind == ERR) return std::nullopt;
      if (kind == KEY_CODE_YES && c == KEY_RESIZE) {
        resized_ = true;
        keys_.touch();
        continue;
      }
      if (kind == KEY_CODE_YES && c == KEY_MOUSE) {
        MEVENT event{};
        if (getmouse(&event) != OK) continue;
        Click click;
        click.x = event.x;
        click.y = event.y;
        if (event.bstate & BUTTON1_DOUBLE_CLICKED) click.kind = Click::Kind::doubleClick;
        else if (event.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED)) click.kind = Click::Kind::press;
        else if (event.bstate & BUTTON4_PRESSED) click.kind = Click::Kind::wheelUp;
#ifdef BUTTON5_PRESSED
        else if (event.bstate & BUTTON5_PRESSED) click.kind = Click::Kind::wheelDown;
#endif
        else continue;
        if (message) {
          if (auto answer = keys_.messageClick(click, frame_)) return answer;
        } else {
          keys_.click(click, frame_);
        }
        afterAct();
        continue;
      }
      const std::optional<Key> k = translate(kind, c);
      if (!k) {
        beep();
        continue;
      }
      if (message) {
        if (auto answer = keys_.messageKey(*k)) return answer;
      } else {
        keys_.key(*k);
      }
      afterAct();
    }
  }

  void afterAct() {
    if (keys_.takeBeep()) beep();
  }

  static std::optional<Key> translate(int kind, wint_t c) {
    if (kind == KEY_CODE_YES) {
      switch (c) {
        case KEY_UP: return key(KeyCode::up);
        case KEY_DOWN: return key(KeyCode::down);
        case KEY_LEFT: return key(KeyCode::left);
        case KEY_RIGHT: return key(KeyCode::right);
        case KEY_HOME: return key(KeyCode::home);
        case KEY_END: return key(KeyCode::end);
        case KEY_PPAGE: return key(KeyCode::pageUp);
        case KEY_NPAGE: return key(KeyCode::pageDown);
        case kKeyCtrlPageUp: return key(KeyCode::ctrlPageUp);
        case kKeyCtrlPageDown: return key(KeyCode::ctrlPageDown);
        case KEY_BTAB: return key(KeyCode::backTab);
        case KEY_ENTER: return key(KeyCode::enter);
        case KEY_BACKSPACE: return key(KeyCode::backspace);
        case KEY_DC: return key(KeyCode::del);
        case KEY_IC: return key(KeyCode::insert);
        case KEY_F(6): return key(KeyCode::f6);
        case KEY_F(7): return key(KeyCode::f7);
        case KEY_F(8): return key(KeyCode::f8);
        case KEY_F(9): return key(KeyCode::f9);
        case KEY_F(10): return key(KeyCode::f10);
        default: return std::nullopt;
      }
    }
    switch (c) {
      case '\t': return key(KeyCode::tab);
      case '\r': case '\n': return key(KeyCode::enter);
      case 27: return key(KeyCode::escape);
      case 127: case 8: return key(KeyCode::backspace);
      default: break;
    }
    if (c < 0x20) return std::nullopt;
    return typed(static_cast<uint32_t>(c));
  }

  void draw() {
    TerminalWrite writing;
    resized_ = false;
    keys_.sync();
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    Frame next;
    render(server_, state_, columns, rows, next, frame_.columns ? &frame_ : nullptr);
    const Charset charset = charsetOf(codeset_);
    for (int y = 0; y < next.rows; ++y)
      for (int x = 0; x < next.columns; ++x) put(next, x, y, charset);
    if (next.cursorVisible) {
      curs_set(1);
      move(next.cursorY, next.cursorX);
    } else {
      curs_set(0);
    }
    refresh();
    frame_ = std::move(next);
  }

  void put(const Frame& f, int x, int y, Charset charset) {
    // The last cell of the screen is written with insertion, so that the terminal does not scroll.
    const Cell& cell = f.cell(x, y);
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (cell.attributes & kDim) attributes |= A_DIM;
    if (cell.attributes & kReverse) attributes |= A_REVERSE;
    if (cell.attributes & kBold) attributes |= A_BOLD;
    if (state_.colours) {
      if (cell.attributes & kReverse) pair = 2, attributes &= ~A_REVERSE;
      else if (cell.attributes & kFrame) pair = 1;
    }
    attr_set(attributes, pair, nullptr);
    cchar_t text{};
    const cchar_t* shown = &text;
    switch (cell.glyph) {
      case Glyph::hline: shown = WACS_HLINE; break;
      case Glyph::vline: shown = WACS_VLINE; break;
      case Glyph::ulcorner: shown = WACS_ULCORNER; break;
      case Glyph::urcorner: shown = WACS_URCORNER; break;
      case Glyph::llcorner: shown = WACS_LLCORNER; break;
      case Glyph::lrcorner: shown = WACS_LRCORNER; break;
      case Glyph::none: {
        const wchar_t character[2] = {static_cast<wchar_t>(shownCodePoint(cell.byte, charset)), 0};
        setcchar(&text, character, A_NORMAL, 0, nullptr);
        break;
      }
    }
    if (x == f.columns - 1 && y == f.rows - 1) mvins_wch(y, x, shown);
    else mvadd_wch(y, x, shown);
  }

  // A message window: its box over the screen, keys until it is answered.
  std::optional<uint16_t> answer(const ShownMessage& message) {
    if (!screen_) return std::nullopt;
    MessageBox box;
    const LibraryPanel* panel = server_.library() ? server_.library()->panel(message.panel) : nullptr;
    box.title = panel ? panel->title : "Message";
    box.text = message.text;
    if (panel)
      for (const auto& c : panel->controls)
        if (isButton(c.type)) {
          if (c.defaultButton || box.buttons.empty()) box.defaultButton = c.id;
          if (c.defaultButton) box.focus = box.buttons.size();
          box.buttons.emplace_back(c.id, c.text);
        }
    state_.message = box;
    std::optional<uint16_t> given;
    while (!given) {
      updateNotice();
      draw();
      // Esc or a stop answers with the default button.
      if (ZK5_envStopQueued()) {
        given = keys_.messageDefault();
        break;
      }
      pollfd watch{STDIN_FILENO, POLLIN, 0};
      // A stop signal interrupts the wait; the bound only closes the gap before it begins.
      ::poll(&watch, 1, 250);
      given = readKeys(true);
    }
    state_.message.reset();
    keys_.touch();
    draw();
    return given;
  }

  Server& server_;
  Transcript* transcript_;
  State state_;
  Keys keys_;
  Frame frame_;
  std::string codeset_ = codeset();
  SCREEN* screen_ = nullptr;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  int inDescriptor_ = -1, outDescriptor_ = -1;
  termios shellMode_{};  // the terminal's mode before the screen came up
  Redirect outRedirect_, errRedirect_;
  std::string resetSequence_;
  bool resized_ = false;
  bool up_ = false;
};

std::unique_ptr<FrontEnd> startTerminal(Server& server, Transcript* transcript, std::string& error) {
  auto terminal = std::make_unique<Terminal>(server, transcript);
  if (!terminal->start(error)) return nullptr;
  return terminal;
}

}  // namespace

}  // namespace zk5ui::term

void ZK5_uiRegisterTerminal() { zk5ui::setTerminalStarter(&zk5ui::term::startTerminal); }
