// The terminal front-end's view: turns the server model and the front-end's own state (active
// window, focus, cursor, scroll, open menu, drop-down, drag, message box) into a grid of ISO 8859-1
// cells and a hit map that says what each cell shows. Nothing here talks to a terminal.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZK5UIMDL.h"

namespace zk5ui::term {

inline constexpr int kMinColumns = 80;
inline constexpr int kMinRows = 25;

// Frame pieces, drawn with the terminal's line set.
enum class Glyph : uint8_t { none, hline, vline, ulcorner, urcorner, llcorner, lrcorner };

// Cell attributes.
inline constexpr uint8_t kDim = 1;      // disabled
inline constexpr uint8_t kReverse = 2;  // focus, cursor row, current tab, highlighted menu item
inline constexpr uint8_t kBold = 4;     // active window's title, selected rows
inline constexpr uint8_t kFrame = 8;    // the frame of a window (colour)

struct Cell {
  uint8_t byte = ' ';   // ISO 8859-1
  Glyph glyph = Glyph::none;
  uint8_t attributes = 0;
  bool operator==(const Cell&) const = default;
};

// What a cell shows, for clicks.
struct Hit {
  enum class Kind : uint8_t {
    none, window, control, item, page, bar, menuItem, dropItem, background, messageButton,
  };
  Kind kind = Kind::none;
  uint32_t serial = 0;   // the instance (page instances for their controls)
  uint16_t control = 0;
  uint16_t id = 0;       // item, page, menu item or button id
  int index = 0;         // row index (items), bar index, menu level
  bool operator==(const Hit&) const = default;
};

struct Frame {
  int columns = 0, rows = 0;
  std::vector<Cell> cells;
  std::vector<Hit> hits;
  int cursorX = 0, cursorY = 0;
  bool cursorVisible = false;
  bool tooSmall = false;

  void resize(int c, int r);
  Cell& cell(int x, int y) { return cells[static_cast<size_t>(y) * columns + x]; }
  const Cell& cell(int x, int y) const { return cells[static_cast<size_t>(y) * columns + x]; }
  const Hit& hit(int x, int y) const { return hits[static_cast<size_t>(y) * columns + x]; }
  // One row as text, frame pieces as + - |, for tests and the status line.
  std::string text(int y) const;
  // Where a text is on the grid: {x, y}, or {-1, -1}.
  std::pair<int, int> find(const std::string& text) const;
};

// Where the operator's keys go.
struct Focus {
  uint32_t serial = 0;   // the window, or the page instance that holds the control
  uint16_t control = 0;
  bool operator==(const Focus&) const = default;
};

struct ControlState {
  int row = 0;     // the cursor's row (lists, radio groups, containers, drop-down lists)
  int scroll = 0;  // the first row shown
};

// An open menu: the action bar (level 0) or the system menu, and the pull-downs unfolded from it.
struct MenuState {
  uint32_t serial = 0;
  uint16_t control = 0;       // ZK5_UI_MENU_BAR or ZK5_UI_SYSTEM_MENU
  std::vector<int> unfolded;  // index of the unfolded item at each level
  int highlight = 0;          // in the deepest level shown
  bool popup = false;         // the system menu: level 0 is a pull-down, not a bar
};

// A text being typed: committed with one typeText when the focus leaves or another act comes.
struct Edit {
  Focus at;
  std::string text;
  size_t cursor = 0;
  bool changed = false;
};

struct Drag {
  uint32_t serial = 0;
  uint16_t control = 0;
  std::vector<uint16_t> records;
  uint16_t operation = 2;  // 1 copy, 2 move
};

// A message window waiting for its answer.
struct MessageBox {
  std::string title;
  std::string text;
  std::vector<std::pair<uint16_t, std::string>> buttons;  // id, text
  size_t focus = 0;
  uint16_t defaultButton = 1;  // Esc and a stop answer it
};

struct State {
  std::vector<uint32_t> order;   // top-level windows, bottom first; the active one is last
  std::map<uint32_t, Focus> focus;          // by window
  std::map<uint32_t, int> scroll;           // first interior line shown, by window
  std::map<std::pair<uint32_t, uint16_t>, ControlState> controls;
  std::optional<MenuState> menu;
  std::optional<Focus> dropDown;            // the drop-down whose list is open
  std::optional<Edit> edit;
  std::optional<Drag> drag;
  std::optional<MessageBox> message;
  std::string outputLine;                   // the newest line of the program's output
  std::string notice;                       // the front-end's own word (a stop that waits)
  bool colours = false;

  ControlState& control(uint32_t serial, uint16_t id) { return controls[{serial, id}]; }
};

// Windows that are drawn, bottom first: displayed, not hidden, modal ones above all.
std::vector<const Instance*> drawnWindows(const Server& server, const State& state);
// The instance that holds the controls shown under a notebook control (its current page).
const Instance* currentPage(const Server& server, const Instance& window, const Control& notebook);
// The controls that Tab walks, in order: {instance, control}; the current pages' controls follow
// their notebook.
std::vector<Focus> focusOrder(const Server& server, const Instance& window);
// Rows a list, radio group, container or drop-down list shows: its items in order (containers
// and lists); for the drag's background a last empty entry is not counted here.
bool takesFocus(const Control& control);

// Draws everything. `previous` (the last frame) gives the picture of a window between kinds 5
// and 6, which keeps its earlier picture.
void render(const Server& server, State& state, int columns, int rows, Frame& frame, const Frame* previous);

// The hints of the last line.
inline constexpr const char* kKeyHints = "F10 Menu  Tab Next  Enter Do  Esc Close";

}  // namespace zk5ui::term
