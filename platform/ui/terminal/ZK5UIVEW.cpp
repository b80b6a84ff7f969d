/*
 * Turns the server model and the front-end's state into one frame: a grid of cells to show and a
 * parallel grid of hits saying what a click on each cell means. A pass picks the windows to draw,
 * lays each one out into positions relative to its interior, then paints through a clipping
 * painter. Later painting overwrites both cells and hits, so the drawing order alone decides what
 * lies on top and what the mouse reaches. Drawing also writes to the state: cursor rows and scroll
 * offsets are brought into range here and kept for the next pass.
 */
#include "ZK5UIVEW.h"

#include <algorithm>

#include "ZK5UILIB.h"

namespace zk5ui::term {

// Negative sizes count as zero. Both grids are refilled from scratch, so nothing of an earlier
// picture survives; a caller that wants to keep parts must copy them from another frame.
void Frame::resize(int c, int r) {
  columns = std::max(c, 0);
  rows = std::max(r, 0);
  cells.assign(static_cast<size_t>(columns) * rows, Cell{});
  hits.assign(static_cast<size_t>(columns) * rows, Hit{});
  cursorVisible = false;
  tooSmall = false;
}

// Each cell yields exactly one character, so an offset in the returned string is also the column
// on screen. Line-drawing glyphs become plain '-', '|' and '+'; a row outside the frame gives an
// empty string.
std::string Frame::text(int y) const {
  std::string line;
  if (y < 0 || y >= rows) return line;
  for (int x = 0; x < columns; ++x) {
    const Cell& c = cell(x, y);
    switch (c.glyph) {
      case Glyph::none: line += static_cast<char>(c.byte); break;
      case Glyph::hline: line += '-'; break;
      case Glyph::vline: line += '|'; break;
      default: line += '+'; break;
    }
  }
  return line;
}

// Searches row by row from the top and returns column and row of the first match. Text that runs
// over a row's end is not found.
std::pair<int, int> Frame::find(const std::string& wanted) const {
  for (int y = 0; y < rows; ++y) {
    const size_t at = text(y).find(wanted);
    if (at != std::string::npos) return {static_cast<int>(at), y};
  }
  return {-1, -1};
}

namespace {

constexpr uint16_t kMenuBar = 0x8005;
// Caps only the natural height of lists and containers; a height set on the control itself may be
// larger.
constexpr int kListRows = 8;
constexpr int kDropRows = 8;

// Right and bottom edges are exclusive: x = 2 with w = 3 covers columns 2 to 4, and a zero width
// or height contains nothing.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const Rect&) const = default;
};

// Draws into the frame, clipped.
struct Painter {
  Frame& frame;
  // In frame coordinates, like the positions passed to the methods; it restricts drawing but does
  // not shift it.
  Rect clip;

  // Cells outside the clip or the frame are dropped silently, so callers may draw partly or wholly
  // off screen. Cell and hit are written together, which keeps the click target equal to what is
  // visible.
  void put(int x, int y, uint8_t byte, uint8_t attributes, const Hit& hit, Glyph glyph = Glyph::none) {
    if (!clip.contains(x, y) || x < 0 || y < 0 || x >= frame.columns || y >= frame.rows) return;
    Cell& c = frame.cell(x, y);
    // Control bytes never reach the terminal; the character table shows them as '?'.
    c = Cell{byte, glyph, attributes};
    frame.hits[static_cast<size_t>(y) * frame.columns + x] = hit;
  }
  // Writes up to `width` bytes of the text (width < 0: all), padding with blanks to width.
  void text(int x, int y, std::string_view s, int width, uint8_t attributes, const Hit& hit) {
    // With a width given, longer text is cut. The padding blanks carry the same hit as the text,
    // so the whole field answers to the mouse.
    const int n = width < 0 ? static_cast<int>(s.size()) : width;
    for (int i = 0; i < n; ++i)
      put(x + i, y, i < static_cast<int>(s.size()) ? static_cast<uint8_t>(s[i]) : ' ', attributes, hit);
  }
  void fill(const Rect& r, uint8_t attributes, const Hit& hit) {
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) put(x, y, ' ', attributes, hit);
  }
  // Touches the border cells only. A caller that needs an empty inside must fill it first or
  // overwrite each inner row.
  void box(const Rect& r, uint8_t attributes, const Hit& hit) {
    // Below two cells either way, opposite borders would fall on the same cells.
    if (r.w < 2 || r.h < 2) return;
    const int right = r.x + r.w - 1, bottom = r.y + r.h - 1;
    for (int x = r.x + 1; x < right; ++x) {
      put(x, r.y, ' ', attributes, hit, Glyph::hline);
      put(x, bottom, ' ', attributes, hit, Glyph::hline);
    }
    for (int y = r.y + 1; y < bottom; ++y) {
      put(r.x, y, ' ', attributes, hit, Glyph::vline);
      put(right, y, ' ', attributes, hit, Glyph::vline);
    }
    put(r.x, r.y, ' ', attributes, hit, Glyph::ulcorner);
    put(right, r.y, ' ', attributes, hit, Glyph::urcorner);
    put(r.x, bottom, ' ', attributes, hit, Glyph::llcorner);
    put(right, bottom, ' ', attributes, hit, Glyph::lrcorner);
  }
};

// Returns at least one element: empty text gives one empty string, and "a\n" gives "a" and "". The
// natural height of a text control is therefore at least one line.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) { return split(text, '\n'); }
// The columns of a list row.
std::vector<std::string> columnsOf(const std::string& text) { return split(text, '\t'); }

// One control laid out, relative to the panel's first interior line.
struct Placed {
  // For a control on a notebook page this is the page's instance, not the window, so focus and
  // hits carry the page's serial. The pointers refer into the model and serve only for the pass
  // that built them.
  const Instance* owner = nullptr;
  const Control* control = nullptr;
  const Control* caption = nullptr;
  int x = 0, y = 0, w = 0, h = 0;  // the field (the caption sits left of x)
};

// A caption is tied to its control by number alone: the caption of control 10 is control 11,
// provided that one is flagged as a caption.
const Control* captionOf(const Instance& instance, const Control& control) {
  const Control* c = instance.control(static_cast<uint16_t>(control.id + 1));
  return c && c->caption ? c : nullptr;
}

// Captions are drawn next to their field, and menus as a bar or a popup, so neither takes room in
// the panel's flow.
bool laidOut(const Control& c) { return c.visible && !c.caption && c.type != kTypeMenu; }

// A size set on the control wins, for width and height separately; a zero is replaced by the
// natural value computed from type and content.
void naturalSize(const Control& c, int& w, int& h) {
  w = c.width;
  h = c.height;
  int nw = 1, nh = 1;
  switch (c.type) {
    // Includes the two brackets, which leaves 20 columns for text. The drop-down types need four
    // columns for their decoration, hence 24 for the same 20.
    case kTypeEntry: nw = 22; break;
    case kTypeMultiLine: nw = 42; nh = 4; break;
    // Three columns for the mark, one blank, then the label: "Print" gives 4 + 5 = 9.
    case kTypeCheckBox: nw = 4 + static_cast<int>(c.text.size()); break;
    case kTypeRadio: {
      nh = std::max<int>(1, static_cast<int>(c.items.size()));
      nw = 4;
      for (const auto& i : c.items) nw = std::max(nw, 4 + static_cast<int>(i.text.size()));
      break;
    }
    // An empty list still gets 3 rows and one with 20 items gets 8; the rest is reached by
    // scrolling.
    case kTypeListBox: nw = 40; nh = std::clamp(static_cast<int>(c.items.size()), 3, kListRows); break;
    case kTypeContainer: nw = 60; nh = std::clamp(static_cast<int>(c.items.size()), 3, kListRows); break;
    case kTypeDropDown: case kTypeCombo: case kTypeDropList: nw = 24; break;
    case kTypeButton: case kTypeBasic: nw = static_cast<int>(c.text.size()) + 4; break;
    default: {  // static, text variant and anything else: its text
      const auto ls = lines(c.text);
      nh = static_cast<int>(ls.size());
      nw = 1;
      for (const auto& l : ls) nw = std::max(nw, static_cast<int>(l.size()));
    }
  }
  if (w == 0) w = nw;
  if (h == 0) h = nh;
}

// Appends the panel's controls to the list in model order and returns the extent they need,
// measured from x0, y0. Calls itself for the page shown in a notebook, so one flat list holds the
// controls at every depth.
void layoutPanel(const Server& server, const Instance& instance, int x0, int y0, std::vector<Placed>& out, int& width,
                 int& height) {
  // One caption column for the whole panel, as wide as its longest visible caption plus a blank.
  // With "Name" and "Address" it is 8, so both fields start at x0 + 9; captions are drawn ending
  // one blank before the field and thus line up on the right.
  int captionWidth = 0;
  for (const auto& c : instance.controls)
    if (c.caption && c.visible) captionWidth = std::max(captionWidth, static_cast<int>(c.text.size()) + 1);
  int line = 0;
  width = 0;
  height = 0;
  for (const auto& c : instance.controls) {
    if (!laidOut(c)) continue;
    Placed p;
    p.owner = &instance;
    p.control = &c;
    p.caption = captionOf(instance, c);
    naturalSize(c, p.w, p.h);
    // Position 0,0 means "not placed": such controls flow down the panel one below the other.
    // Placed ones do not advance the flow.
    const bool placed = c.x != 0 || c.y != 0;
    if (placed) {
      p.x = x0 + c.x;
      p.y = y0 + c.y;
    } else {
      p.x = x0 + 1 + (p.caption ? captionWidth : 0);
      p.y = y0 + line;
    }
    if (c.type == kTypeNotebook) {
      const Instance* page = currentPage(server, instance, c);
      // Collected apart because the notebook's own size depends on the page's extent, yet the
      // notebook must come before the page's controls in the list: it is drawn first and they are
      // drawn over it.
      std::vector<Placed> inner;
      int iw = 0, ih = 0;
      if (page) layoutPanel(server, *page, p.x + 1, p.y + 1, inner, iw, ih);
      p.w = std::max(p.w, iw + 2);
      // A tab takes its text, a bracket or blank on either side and a gap of one. "One" and "Two"
      // need 6 + 6 = 12 columns. This must match what the notebook drawing advances by.
      int tabs = 0;
      for (const auto& pg : c.pages) tabs += static_cast<int>(pg.tabText.size()) + 3;
      p.w = std::max(p.w, tabs);
      // Two lines more than the page: the tabs above it and the page's status text below it.
      p.h = std::max(c.height ? static_cast<int>(c.height) : 0, ih + 2);
      out.push_back(p);
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      out.push_back(p);
    }
    if (!placed) line += p.h;
    // Counts one spare column right of the control. The sizes used here are the final ones, after
    // a notebook has grown around its page.
    width = std::max(width, p.x - x0 + p.w + 1);
    height = std::max(height, p.y - y0 + p.h);
  }
}

// A bar without items counts as no bar, so the window does not lose a line to it.
bool hasMenuBar(const Instance& instance) {
  const Control* bar = instance.control(kMenuBar);
  return bar && bar->visible && !bar->items.empty();
}

std::string buttonText(const std::string& text) { return "< " + text + " >"; }

struct WindowLayout {
  // Screen coordinates, with the frame included.
  Rect outer;
  Rect interior;       // below the action bar
  int barY = -1;
  // Relative to the top left of the interior and before scrolling; both are added when drawing.
  std::vector<Placed> placed;
  // May exceed the interior's height; the window then scrolls.
  int contentHeight = 0;
};

// The size comes from one of three sources: the library panel when it sets both width and height,
// the content for a modal window, the whole screen for the others. On 80x25, a modal panel with
// content 40x5, a short title and no bar becomes 43x7 at column 18, row 8.
WindowLayout layoutWindow(const Server& server, const Instance& instance, int columns, int rows) {
  WindowLayout l;
  int cw = 0, ch = 0;
  std::vector<Placed> placed;
  layoutPanel(server, instance, 0, 0, placed, cw, ch);
  const bool bar = hasMenuBar(instance);
  const int area = rows - 1;  // the last line is the status line
  Rect r;
  const LibraryPanel* panel = instance.panel;
  if (panel && panel->width != 0 && panel->height != 0) {
    r = Rect{panel->x, panel->y, panel->width, panel->height};
  } else if (instance.modal) {
    r.w = std::max({cw + 3, static_cast<int>(instance.title.size()) + 6, 30});
    r.h = ch + 2 + (bar ? 1 : 0);
  } else {
    r = Rect{0, 0, columns, area};
  }
  r.w = std::min(r.w, columns);
  // At least three rows, so that one row remains between the borders, but not more than the area
  // above the status line.
  r.h = std::min(std::max(r.h, 3), area);
  // Centred only now, because the position depends on the size after it was cut to the screen.
  if (instance.modal && !(panel && panel->width != 0 && panel->height != 0)) {
    r.x = (columns - r.w) / 2;
    r.y = (area - r.h) / 2;
  }
  // Moves a window back onto the screen instead of cutting it: x = 70 with width 20 on 80 columns
  // becomes 60.
  r.x = std::clamp(r.x, 0, std::max(0, columns - r.w));
  r.y = std::clamp(r.y, 0, std::max(0, area - r.h));
  l.outer = r;
  l.barY = bar ? r.y + 1 : -1;
  l.interior = Rect{r.x + 1, r.y + 1 + (bar ? 1 : 0), r.w - 2, r.h - 2 - (bar ? 1 : 0)};
  l.placed = std::move(placed);
  l.contentHeight = ch;
  return l;
}

const Item* rowAt(const Control& c, int row) {
  return row >= 0 && row < static_cast<int>(c.items.size()) ? &c.items[static_cast<size_t>(row)] : nullptr;
}

// Keeps the cursor row on screen for a control that shows `visible` rows.
void follow(ControlState& cs, int count, int visible) {
  // The row may be stale after items were removed, so it is brought into range before the scroll
  // follows it; an empty list ends with row 0. Row 9 of 20 with 8 rows visible and scroll 0 gives
  // scroll 2.
  cs.row = std::clamp(cs.row, 0, std::max(0, count - 1));
  if (visible <= 0) return;
  if (cs.row < cs.scroll) cs.scroll = cs.row;
  if (cs.row >= cs.scroll + visible) cs.scroll = cs.row - visible + 1;
  // Pulls the list down again after it shrank, so no blank rows show while items are hidden above:
  // 10 items, 8 visible, scroll 5 becomes 2.
  cs.scroll = std::clamp(cs.scroll, 0, std::max(0, count - visible));
}

// Lives for one pass. Drawing the windows notes where bar items stand and which drop-down is open;
// the drop list and the menus depend on those notes and must come after the windows.
class Renderer {
 public:
  Renderer(const Server& server, State& state, Frame& frame) : server_(server), state_(state), frame_(frame) {}

  void window(const Instance& w, const WindowLayout& l, bool active) {
    // The clip leaves out the last row, which belongs to the status line.
    Painter p{frame_, Rect{0, 0, frame_.columns, frame_.rows - 1}};
    const Hit background{Hit::Kind::window, w.serial, 0, 0, 0};
    // Wipes whatever lower windows left in this rectangle, hits included, so clicks on an empty
    // spot belong to this window.
    p.fill(l.outer, 0, background);
    p.box(l.outer, kFrame, background);
    // The title in the frame.
    const std::string title = " " + w.title + " ";
    const int tx = l.outer.x + std::max(1, (l.outer.w - static_cast<int>(title.size())) / 2);
    // One row between the corners, so a title that is too long is cut and the corners stay.
    Painter tp{frame_, Rect{l.outer.x + 1, l.outer.y, std::max(0, l.outer.w - 2), 1}};
    tp.text(tx, l.outer.y, title, -1, active ? static_cast<uint8_t>(kBold | kFrame) : kFrame, background);
    if (l.barY >= 0) actionBar(w, l, active);

    // Scrolled so that the focus shows.
    const Focus* focus = nullptr;
    if (auto f = state_.focus.find(w.serial); f != state_.focus.end()) focus = &f->second;
    // A reference into the state: the offset survives to the next pass, and a window seen for the
    // first time starts at 0.
    int& scroll = state_.scroll[w.serial];
    if (l.contentHeight <= l.interior.h) scroll = 0;
    if (focus)
      for (const auto& pl : l.placed)
        if (pl.owner->serial == focus->serial && pl.control->id == focus->control) {
          if (pl.y < scroll) scroll = pl.y;
          if (pl.y + std::min(pl.h, l.interior.h) > scroll + l.interior.h) scroll = pl.y + std::min(pl.h, l.interior.h) - l.interior.h;
        }
    scroll = std::clamp(scroll, 0, std::max(0, l.contentHeight - l.interior.h));
    // Controls scrolled out of view are still drawn; this clip drops them.
    Painter ip{frame_, l.interior};
    for (const auto& pl : l.placed) {
      // Only the active window highlights its focus and places the cursor, though each window
      // keeps its own focus.
      const bool focused = active && focus && pl.owner->serial == focus->serial && pl.control->id == focus->control;
      control(ip, pl, l.interior.x + pl.x, l.interior.y + pl.y - scroll, focused);
    }
  }

  void actionBar(const Instance& w, const WindowLayout& l, bool active) {
    const Control* bar = w.control(kMenuBar);
    Painter p{frame_, Rect{l.outer.x + 1, l.barY, l.outer.w - 2, 1}};
    int x = l.outer.x + 2;
    // A popup or another window's menu leaves the bar unlit.
    const MenuState* menu = state_.menu && state_.menu->serial == w.serial && !state_.menu->popup ? &*state_.menu : nullptr;
    for (size_t i = 0; i < bar->items.size(); ++i) {
      const Item& item = bar->items[i];
      const int index = static_cast<int>(i);
      bool lit = false;
      // With nothing unfolded the highlight is on the bar itself. Once a menu is open, the
      // highlight belongs to the deepest level and the lit bar item is the first step of the path.
      if (menu) lit = menu->unfolded.empty() ? menu->highlight == index : menu->unfolded[0] == index;
      uint8_t a = item.enabled() && bar->enabled() ? 0 : kDim;
      if (lit) a |= kReverse;
      const std::string text = " " + item.text + " ";
      p.text(x, l.barY, text, -1, a, Hit{Hit::Kind::bar, w.serial, kMenuBar, item.id, index});
      // Noted so the menu can open exactly below its item.
      barX_[{w.serial, index}] = x;
      x += static_cast<int>(text.size()) + 1;
    }
    (void)active;
  }

  void control(Painter& p, const Placed& pl, int x, int y, bool focused) {
    const Control& c = *pl.control;
    const uint32_t serial = pl.owner->serial;
    const uint8_t dim = c.enabled() ? 0 : kDim;
    const Hit hit{Hit::Kind::control, serial, c.id, 0, 0};
    // The caption carries the field's own hit, so a click on it counts as a click on the field.
    if (pl.caption) p.text(x - static_cast<int>(pl.caption->text.size()) - 1, y, pl.caption->text, -1, dim, hit);
    const uint8_t lit = static_cast<uint8_t>(dim | (focused ? kReverse : 0));
    switch (c.type) {
      case kTypeEntry: case kTypeDropDown: case kTypeCombo: case kTypeDropList: {
        const bool drop = isDropDown(c.type);
        const int inner = std::max(1, pl.w - (drop ? 4 : 2));
        std::string text = c.text;
        size_t cursor = text.size();
        // Text being typed is not in the model until it is committed, so it is shown from the edit
        // state, with its own cursor.
        if (state_.edit && state_.edit->at == Focus{serial, c.id}) {
          text = state_.edit->text;
          cursor = state_.edit->cursor;
        }
        // Scrolls sideways to keep the cursor in the field. With 20 columns and the cursor at 25
        // the text starts at 6 and the cursor stands in the last column, 19.
        const size_t first = cursor >= static_cast<size_t>(inner) ? cursor - inner + 1 : 0;
        // The start is limited to the text's end because substr throws beyond it.
        std::string shown = text.substr(std::min(first, text.size()), static_cast<size_t>(inner));
        shown.resize(static_cast<size_t>(inner), drop ? ' ' : '_');
        p.put(x, y, '[', dim, hit);
        p.text(x + 1, y, shown, inner, lit, hit);
        if (drop) p.text(x + 1 + inner, y, " v]", 3, dim, hit);
        else p.put(x + 1 + inner, y, ']', dim, hit);
        if (focused) cursorAt(x + 1 + static_cast<int>(cursor - first), y);
        // Only noted here: drawn now, the list would be painted over by controls that come later
        // in the window.
        if (drop && state_.dropDown && *state_.dropDown == Focus{serial, c.id}) pendingDrop_ = {pl, x, y};
        break;
      }
      case kTypeMultiLine: {
        std::string text = c.text;
        size_t cursor = text.size();
        if (state_.edit && state_.edit->at == Focus{serial, c.id}) {
          text = state_.edit->text;
          cursor = state_.edit->cursor;
        }
        const auto ls = lines(text);
        // The line and column of the cursor.
        int cl = 0, cc = 0;
        // Counts the line breaks before the cursor; the bytes since the last one are its column.
        for (size_t i = 0; i < cursor && i < text.size(); ++i) {
          if (text[i] == '\n') ++cl, cc = 0;
          else ++cc;
        }
        const int inner = std::max(1, pl.w - 2);
        const int first = cl >= pl.h ? cl - pl.h + 1 : 0;
        for (int r = 0; r < pl.h; ++r) {
          std::string shown = first + r < static_cast<int>(ls.size()) ? ls[static_cast<size_t>(first + r)] : "";
          shown.resize(static_cast<size_t>(inner), ' ');
          p.put(x, y + r, '|', dim, hit);
          p.text(x + 1, y + r, shown, inner, lit, hit);
          p.put(x + 1 + inner, y + r, '|', dim, hit);
        }
        if (focused) cursorAt(x + 1 + std::min(cc, inner - 1), y + cl - first);
        break;
      }
      case kTypeCheckBox:
        p.text(x, y, c.checked() ? "[x]" : "[ ]", 3, lit, hit);
        p.text(x + 4, y, c.text, -1, dim, hit);
        if (focused) cursorAt(x + 1, y);
        break;
      case kTypeRadio: {
        ControlState& cs = state_.control(serial, c.id);
        // Must precede the drawing loop, which relies on the row and scroll being in range.
        follow(cs, static_cast<int>(c.items.size()), pl.h);
        for (int r = 0; r < pl.h; ++r) {
          const Item* item = rowAt(c, cs.scroll + r);
          if (!item) break;
          const uint8_t a = static_cast<uint8_t>((item->enabled() ? dim : kDim) |
                                                 (focused && cs.scroll + r == cs.row ? kReverse : 0));
          // Carries both the item's id and its row in the whole list, not its row on screen.
          const Hit ih{Hit::Kind::item, serial, c.id, item->id, cs.scroll + r};
          p.text(x, y + r, item->selected() ? "(*)" : "( )", 3, a, ih);
          p.text(x + 3, y + r, " " + item->text, -1, item->enabled() ? dim : kDim, ih);
          if (focused && cs.scroll + r == cs.row) cursorAt(x + 1, y + r);
        }
        break;
      }
      case kTypeListBox: case kTypeContainer: rows(p, pl, x, y, focused); break;
      case kTypeButton: case kTypeBasic:
        p.text(x, y, buttonText(c.text), -1, lit, hit);
        if (focused) cursorAt(x + 2, y);
        break;
      case kTypeNotebook: notebook(p, pl, x, y, focused); break;
      default: {
        const auto ls = lines(c.text);
        for (int r = 0; r < pl.h && r < static_cast<int>(ls.size()); ++r) p.text(x, y + r, ls[static_cast<size_t>(r)], -1, dim, hit);
      }
    }
  }

  // Lists and containers: only the rows that show are laid out.
  void rows(Painter& p, const Placed& pl, int x, int y, bool focused) {
    const Control& c = *pl.control;
    const uint32_t serial = pl.owner->serial;
    const uint8_t dim = c.enabled() ? 0 : kDim;
    // While something is dragged, a container gets one more row after its items that stands for
    // its background. With 5 items the count is 6 and row 5 is the background, which the keyboard
    // cursor can then reach too.
    const bool dragTarget = state_.drag && c.type == kTypeContainer;
    const int count = static_cast<int>(c.items.size()) + (dragTarget ? 1 : 0);
    ControlState& cs = state_.control(serial, c.id);
    follow(cs, count, pl.h);
    const bool detail = c.type == kTypeContainer && c.view == 8;
    for (int r = 0; r < pl.h; ++r) {
      const int index = cs.scroll + r;
      const bool cursor = focused && index == cs.row;
      const Item* item = rowAt(c, index);
      // Rows past the end are blanked over the full width and still name their control, with item
      // id 0.
      if (!item && !(dragTarget && index == count - 1)) {
        p.text(x, y + r, "", pl.w, dim, Hit{Hit::Kind::background, serial, c.id, 0, index});
        continue;
      }
      if (!item) {  // the container's background, to drop on
        p.text(x, y + r, "  (background)", pl.w, static_cast<uint8_t>(dim | (cursor ? kReverse : 0)),
               Hit{Hit::Kind::background, serial, c.id, 0, index});
        if (cursor) cursorAt(x, y + r);
        continue;
      }
      std::vector<std::string> cols;
      if (c.type == kTypeContainer) {
        cols.push_back(item->text);
        if (detail) cols.insert(cols.end(), item->columns.begin(), item->columns.end());
      } else {
        // A list box keeps its columns in one text separated by tabs, while a container's items
        // hold them separately.
        cols = columnsOf(item->text);
      }
      std::string text(1, item->selected() ? '*' : ' ');
      text += ' ';
      // Two columns go to the selection mark; the rest is shared evenly, with at least 8 each.
      // Width 40 with three columns gives 38 / 3 = 12, that is 11 for text and one blank. The last
      // column is not padded and runs to the edge.
      const int colWidth = cols.size() > 1 ? std::max(8, (pl.w - 2) / static_cast<int>(cols.size())) : pl.w - 2;
      for (size_t i = 0; i < cols.size(); ++i) {
        std::string col = cols[i];
        if (i + 1 < cols.size()) col.resize(static_cast<size_t>(std::max(1, colWidth - 1)), ' '), col += ' ';
        text += col;
      }
      const uint8_t a = static_cast<uint8_t>((item->enabled() ? dim : kDim) | (cursor ? kReverse : 0) |
                                             (item->selected() ? kBold : 0));
      p.text(x, y + r, text, pl.w, a, Hit{Hit::Kind::item, serial, c.id, item->id, index});
      if (cursor) cursorAt(x, y + r);
    }
  }

  void notebook(Painter& p, const Placed& pl, int x, int y, bool focused) {
    const Control& c = *pl.control;
    const uint32_t serial = pl.owner->serial;
    int tx = x;
    for (const auto& page : c.pages) {
      const bool current = page.pageId == c.currentPage;
      // Brackets and blanks take the same room, so the tabs do not shift when another page comes
      // up.
      const std::string text = current ? "[" + page.tabText + "]" : " " + page.tabText + " ";
      const uint8_t a = static_cast<uint8_t>(((page.attributes & ZK5_UI_ATTR_ENABLED) ? 0 : kDim) |
                                             (current ? (focused ? kReverse : kBold) : 0));
      p.text(tx, y, text, -1, a, Hit{Hit::Kind::page, serial, c.id, page.pageId, 0});
      if (current && focused) cursorAt(tx + 1, y);
      tx += static_cast<int>(text.size()) + 1;
    }
    // The current page's status under its controls.
    for (const auto& page : c.pages)
      if (page.pageId == c.currentPage && !page.statusText.empty())
        p.text(x + 1, y + pl.h - 1, page.statusText, pl.w - 1, kDim, Hit{Hit::Kind::control, serial, c.id, 0, 0});
  }

  // The list of an open drop-down, over everything of its window.
  void dropList() {
    // Set only if a control drawn in this pass has its list open.
    if (!pendingDrop_) return;
    const auto& [pl, x, y] = *pendingDrop_;
    const Control& c = *pl.control;
    ControlState& cs = state_.control(pl.owner->serial, c.id);
    const int count = static_cast<int>(c.items.size());
    // An empty list still shows one blank row, so the box does not collapse.
    const int shown = std::clamp(count, 1, kDropRows);
    follow(cs, count, shown);
    Painter p{frame_, Rect{0, 0, frame_.columns, frame_.rows - 1}};
    // Opens on the line below the field. The box itself only paints a border, and the rows below
    // cover its whole inside.
    const Rect box{x, y + 1, pl.w, shown + 2};
    p.box(box, kFrame, Hit{Hit::Kind::control, pl.owner->serial, c.id, 0, 0});
    for (int r = 0; r < shown; ++r) {
      const Item* item = rowAt(c, cs.scroll + r);
      const Hit hit{Hit::Kind::dropItem, pl.owner->serial, c.id, item ? item->id : uint16_t{0}, cs.scroll + r};
      const uint8_t a = static_cast<uint8_t>((item && !item->enabled() ? kDim : 0) | (cs.scroll + r == cs.row ? kReverse : 0));
      p.text(box.x + 1, box.y + 1 + r, item ? item->text : "", box.w - 2, a, hit);
      if (cs.scroll + r == cs.row) cursorAt(box.x + 1, box.y + 1 + r);
    }
  }

  // Follows the path of unfolded indexes and draws one box per level. For a bar menu with path {2,
  // 0}, the first box holds the children of bar item 2 with child 0 lit; the second holds that
  // child's own children and carries the highlight.
  void menus(const WindowLayout& l) {
    if (!state_.menu) return;
    MenuState& m = *state_.menu;
    const Instance* w = server_.bySerial(m.serial);
    const Control* menu = w ? w->control(m.control) : nullptr;
    if (!menu) return;
    const std::vector<Item>* items = &menu->items;
    int bx = l.outer.x + 1, by = l.outer.y + 1;
    int level = 0;
    if (!m.popup) {
      // The bar is active but nothing hangs open, so there is no box to draw.
      if (m.unfolded.empty()) return;
      const int i = m.unfolded[0];
      if (i < 0 || i >= static_cast<int>(items->size())) return;
      // The item has no noted position when the window's picture was copied instead of drawn; the
      // menu then opens at the window's left edge.
      bx = barX_.count({w->serial, i}) ? barX_[{w->serial, i}] : bx;
      by = l.barY + 1;
      items = &(*items)[static_cast<size_t>(i)].children;
      level = 1;
    }
    for (;;) {
      const int deepest = static_cast<int>(m.unfolded.size()) == level;
      // Room for the borders (2), the mark (2), a blank and the submenu arrow. A longest text of 4
      // gives width 10, with the arrow in the last of the 8 inner columns.
      int width = 4;
      for (const auto& item : *items) width = std::max(width, static_cast<int>(item.text.size()) + 6);
      const Rect box{bx, by, width, static_cast<int>(items->size()) + 2};
      Painter p{frame_, Rect{0, 0, frame_.columns, frame_.rows - 1}};
      // The -1 distinguishes border cells from items, whose hits carry their level there.
      const Hit frameHit{Hit::Kind::menuItem, w->serial, m.control, 0, -1};
      p.fill(box, 0, frameHit);
      p.box(box, kFrame, frameHit);
      const int unfolded = level < static_cast<int>(m.unfolded.size()) ? m.unfolded[static_cast<size_t>(level)] : -1;
      for (size_t i = 0; i < items->size(); ++i) {
        const Item& item = (*items)[i];
        const bool lit = deepest ? m.highlight == static_cast<int>(i) : unfolded == static_cast<int>(i);
        std::string text = item.selected() ? "* " : "  ";
        text += item.text;
        text.resize(static_cast<size_t>(width - 3), ' ');
        text += item.type == ZK5_UI_ENTRY_SUBMENU ? '>' : ' ';
        const uint8_t a = static_cast<uint8_t>((item.enabled() ? 0 : kDim) | (lit ? kReverse : 0));
        p.text(box.x + 1, box.y + 1 + static_cast<int>(i), text, width - 2, a,
               Hit{Hit::Kind::menuItem, w->serial, m.control, item.id, level});
        if (lit && deepest) cursorAt(box.x + 1, box.y + 1 + static_cast<int>(i));
      }
      // Stops at the deepest level, and also when the path points at an item that does not exist.
      if (deepest || unfolded < 0 || unfolded >= static_cast<int>(items->size())) break;
      // A submenu shares the column of its parent's right border and starts on the row of the item
      // it belongs to.
      bx = box.x + box.w - 1;
      by = box.y + 1 + unfolded;
      items = &(*items)[static_cast<size_t>(unfolded)].children;
      ++level;
    }
  }

  void messageBox() {
    if (!state_.message) return;
    const MessageBox& m = *state_.message;
    const int columns = frame_.columns, area = frame_.rows - 1;
    int buttonsWidth = 0;
    for (const auto& b : m.buttons) buttonsWidth += static_cast<int>(buttonText(b.second).size()) + 2;
    // 64 columns on an 80-column screen; borders and margins leave 60 for the text.
    const int width = std::min(columns - 4, 64);
    // The text wrapped at blanks to the box's width.
    std::vector<std::string> wrapped;
    for (const auto& line : lines(m.text)) {
      std::string rest = line;
      while (static_cast<int>(rest.size()) > width - 4) {
        // A blank right behind the last fitting character counts as well, so a line may use the
        // full width. Without a usable blank the line is cut hard, and the loop still gets shorter
        // each time. The one blank at the cut is dropped.
        size_t cut = rest.rfind(' ', static_cast<size_t>(width - 4));
        if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(width - 4);
        wrapped.push_back(rest.substr(0, cut));
        rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
      }
      wrapped.push_back(rest);
    }
    // Beyond the text: two borders, an empty line and the buttons.
    const int height = std::min(area, static_cast<int>(wrapped.size()) + 4);
    const Rect box{(columns - width) / 2, (area - height) / 2, width, height};
    Painter p{frame_, Rect{0, 0, columns, area}};
    // Index -1 marks parts of the box that are no button. It also covers the hits of the windows
    // underneath, so clicks there do not reach them.
    const Hit none{Hit::Kind::messageButton, 0, 0, 0, -1};
    p.fill(box, 0, none);
    p.box(box, kFrame, none);
    const std::string title = " " + m.title + " ";
    p.text(box.x + std::max(1, (box.w - static_cast<int>(title.size())) / 2), box.y, title, -1, static_cast<uint8_t>(kBold | kFrame), none);
    // Long text or many buttons are cut at the border instead of overwriting it.
    Painter inside{frame_, Rect{box.x + 1, box.y + 1, box.w - 2, box.h - 2}};
    for (size_t i = 0; i < wrapped.size(); ++i) inside.text(box.x + 2, box.y + 1 + static_cast<int>(i), wrapped[i], -1, 0, none);
    int bx = box.x + std::max(2, (box.w - buttonsWidth) / 2);
    const int by = box.y + box.h - 2;
    for (size_t i = 0; i < m.buttons.size(); ++i) {
      const std::string text = buttonText(m.buttons[i].second);
      inside.text(bx, by, text, -1, i == m.focus ? kReverse : 0, Hit{Hit::Kind::messageButton, 0, 0, m.buttons[i].first, static_cast<int>(i)});
      if (i == m.focus) cursorAt(bx + 2, by);
      bx += static_cast<int>(text.size()) + 2;
    }
  }

  void statusLine(const Instance* active) {
    const int y = frame_.rows - 1;
    Painter p{frame_, Rect{0, y, frame_.columns, 1}};
    // The first text that is not empty wins: the notice, the drag prompt, the status of the
    // current notebook page, the window's own status, then the output line. With several notebooks
    // in the window the last one that has a status counts.
    std::string left = state_.notice;
    if (left.empty() && state_.drag)
      left = std::string(state_.drag->operation == 1 ? "Copy" : "Move") + ": Enter drops on the record or the background, Esc cancels";
    if (left.empty() && active) {
      for (const auto& c : active->controls)
        if (c.type == kTypeNotebook)
          for (const auto& page : c.pages)
            if (page.pageId == c.currentPage && !page.statusText.empty()) left = page.statusText;
      if (left.empty()) left = active->statusText;
    }
    if (left.empty()) left = state_.outputLine;
    const std::string hints = kKeyHints;
    // The hints with a blank on each side end exactly in the last column. The left text is padded
    // up to them, so the line is reversed throughout.
    const int hx = frame_.columns - static_cast<int>(hints.size()) - 1;
    p.text(0, y, left, std::max(0, hx - 1), kReverse, Hit{});
    p.text(std::max(0, hx - 1), y, " " + hints + " ", -1, kReverse, Hit{});
  }

  // The last call in a pass wins. An open drop list, menu or message box is drawn later and so
  // takes the cursor from the focused field.
  void cursorAt(int x, int y) {
    frame_.cursorX = x;
    frame_.cursorY = y;
    frame_.cursorVisible = true;
  }

  // Keyed by window serial and bar index, since several windows may show a bar in one pass.
  std::map<std::pair<uint32_t, int>, int> barX_;
  std::optional<std::tuple<Placed, int, int>> pendingDrop_;

 private:
  const Server& server_;
  State& state_;
  Frame& frame_;
};

}  // namespace

// The single rule for what the keyboard can reach. A notebook counts itself, for its tabs.
bool takesFocus(const Control& c) {
  if (!c.visible || !c.enabled() || c.caption || c.readonly) return false;
  switch (c.type) {
    case kTypeEntry: case kTypeMultiLine: case kTypeCheckBox: case kTypeRadio: case kTypeListBox:
    case kTypeContainer: case kTypeDropDown: case kTypeCombo: case kTypeDropList: case kTypeButton:
    case kTypeBasic: case kTypeNotebook:
      return true;
    default:
      return false;
  }
}

// Null when the page is unknown, has no instance yet, or its instance is gone or has no window id.
// Layout and focus order then treat the notebook as having tabs only.
const Instance* currentPage(const Server& server, const Instance& window, const Control& notebook) {
  (void)window;
  const Page* page = notebook.page(notebook.currentPage);
  if (!page || page->instance == 0) return nullptr;
  const Instance* instance = server.bySerial(page->instance);
  return instance && instance->windowId != 0 ? instance : nullptr;
}

namespace {

// Depth first in model order: with an entry, a notebook and a button, the page's controls come
// between notebook and button. A notebook that cannot take focus keeps its page's controls out as
// well.
void collectFocus(const Server& server, const Instance& instance, std::vector<Focus>& out) {
  for (const auto& c : instance.controls) {
    if (!takesFocus(c)) continue;
    out.push_back(Focus{instance.serial, c.id});
    if (c.type == kTypeNotebook)
      if (const Instance* page = currentPage(server, instance, c)) collectFocus(server, *page, out);
  }
}

}  // namespace

std::vector<Focus> focusOrder(const Server& server, const Instance& window) {
  std::vector<Focus> out;
  collectFocus(server, window, out);
  return out;
}

// Bottom to top. Modal windows go after all plain ones whatever the stored order says, and within
// each group that order is kept. Notebook pages are left out because they are drawn inside their
// window.
std::vector<const Instance*> drawnWindows(const Server& server, const State& state) {
  std::vector<const Instance*> plain, modal;
  for (uint32_t serial : state.order) {
    const Instance* i = server.bySerial(serial);
    if (!i || i->isPage() || !i->displayed || i->hidden) continue;
    (i->modal ? modal : plain).push_back(i);
  }
  plain.insert(plain.end(), modal.begin(), modal.end());
  return plain;
}

void render(const Server& server, State& state, int columns, int rows, Frame& frame, const Frame* previous) {
  frame.resize(columns, rows);
  // Nothing but the request is drawn, and its cells carry empty hits, so no click can reach a
  // window.
  if (columns < kMinColumns || rows < kMinRows) {
    frame.tooSmall = true;
    const std::string ask = "Please make the terminal at least 80x25 (it is " + std::to_string(columns) + "x" +
                            std::to_string(rows) + ")";
    Painter p{frame, Rect{0, 0, columns, rows}};
    p.text(std::max(0, (columns - static_cast<int>(ask.size())) / 2), rows / 2, ask, -1, 0, Hit{});
    return;
  }
  Renderer r(server, state, frame);
  const auto windows = drawnWindows(server, state);
  // The topmost window; focus, drop list, menus and status line follow it.
  const Instance* active = windows.empty() ? nullptr : windows.back();
  WindowLayout activeLayout;
  for (const Instance* w : windows) {
    const WindowLayout l = layoutWindow(server, *w, columns, rows);
    // Between kinds 5 and 6 a window keeps the picture it had.
    if (w->updateDepth > 0 && previous && previous->columns == columns && previous->rows == rows &&
        previous->hits.size() == frame.hits.size()) {
      // The hits are copied along with the cells, so clicks match the picture that stays on
      // screen. This needs a previous frame of the same size; without one the window is drawn
      // normally.
      for (int y = l.outer.y; y < l.outer.y + l.outer.h; ++y)
        for (int x = l.outer.x; x < l.outer.x + l.outer.w; ++x) {
          frame.cell(x, y) = previous->cell(x, y);
          frame.hits[static_cast<size_t>(y) * columns + x] = previous->hit(x, y);
        }
    } else {
      r.window(*w, l, w == active);
    }
    if (w == active) activeLayout = l;
  }
  if (active) {
    r.dropList();
    if (state.menu && state.menu->serial == active->serial) r.menus(activeLayout);
  }
  // Drawn even when no window is, and after the menus, so it covers them.
  r.messageBox();
  r.statusLine(active);
}

}  // namespace zk5ui::term
