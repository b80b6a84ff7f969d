/*
 * Turns keys and mouse clicks into acts on the server and keeps the front-end's own state (window
 * order, focus, typed text, open menu or list, drag) in step with the model. Notifications such as
 * closed and textSet adjust that state, and sync repairs it before key and click use it. Input
 * goes to an open menu first, then to an open drop-down list, then to the focused control. Acts
 * run through act, which records a script line, calls the server and beeps on a refusal. Typed
 * text stays local until commit sends it, so acts that may depend on it commit first.
 */
#include "ZK5UIKEY.h"

#include <algorithm>

#include "ZK5UILIB.h"
#include "ZK5UITRN.h"

namespace zk5ui::term {

namespace {

// How far a page key moves in a list. It is fixed and does not follow the height at which the list
// is drawn.
constexpr int kPageRows = 8;
// The longest text the server keeps.
constexpr size_t kMaxTyped = 3131;

// Radio controls have items too but are left out, so callers that also mean them test kTypeRadio
// beside this.
bool holdsRows(const Control& c) { return c.type == kTypeListBox || c.type == kTypeContainer; }

std::string number(uint16_t n) { return std::to_string(n); }

// The most characters the field takes: its length, else what the server keeps of any text.
size_t typedLimit(const Control& c) { return c.length != 0 ? std::min<size_t>(c.length, kMaxTyped) : kMaxTyped; }

}  // namespace

// An instance without a panel is written as "?", so a script line can be built for it as well.
std::string panelRef(const Instance& instance) {
  return instance.panel ? instance.panel->id : std::string("?");
}

Keys::Keys(Server& server, State& state, Charset charset) : server_(server), state_(state), charset_(charset) {}

Keys::~Keys() = default;

// ---- Model changes ------------------------------------------------------------------------------

void Keys::toFront(uint32_t serial) {
  // The end of the order is the front. Erasing before appending keeps a serial from standing in
  // the list twice.
  auto& order = state_.order;
  order.erase(std::remove(order.begin(), order.end(), serial), order.end());
  order.push_back(serial);
  changed_ = true;
}

// Pages get no place of their own in the order; windowOf leads from a page to the window that
// holds it.
void Keys::displayed(const Instance& instance) {
  // A panel shown again comes to the front.
  if (!instance.isPage()) toFront(instance.serial);
  changed_ = true;
}

void Keys::closed(const Instance& instance) {
  const uint32_t serial = instance.serial;
  auto& order = state_.order;
  order.erase(std::remove(order.begin(), order.end(), serial), order.end());
  // The edit, the focus and an open list may belong to a page, so they also go when the window
  // that the page names as its notebook closes.
  auto ownedBy = [&](uint32_t s) {
    const Instance* i = server_.bySerial(s);
    return s == serial || (i && i->notebook == serial);
  };
  if (state_.edit && ownedBy(state_.edit->at.serial)) state_.edit.reset();
  if (state_.menu && state_.menu->serial == serial) state_.menu.reset();
  if (state_.dropDown && ownedBy(state_.dropDown->serial)) state_.dropDown.reset();
  if (state_.drag && state_.drag->serial == serial) state_.drag.reset();
  state_.focus.erase(serial);
  state_.scroll.erase(serial);
  changed_ = true;
}

void Keys::textSet(const Instance& instance, uint16_t control, uint16_t element, const std::string& text) {
  // A text the shell sets while the operator types replaces what was typed.
  if (state_.edit && element == 0 && state_.edit->at == Focus{instance.serial, control}) {
    // The cursor goes to the end because its old position may lie past the new text. With changed
    // cleared, a later commit does not send the shell's own text back.
    state_.edit->text = text;
    state_.edit->cursor = text.size();
    state_.edit->changed = false;
  }
  changed_ = true;
}

void Keys::attributesSet(const Instance& instance, uint16_t control, uint16_t element, uint16_t mask, uint16_t value) {
  changed_ = true;
  // Goes on only when the mask names the focus bit and the value sets it. Any other attribute
  // change, and a focus bit that is cleared, just causes a redraw.
  if (!(mask & value & ZK5_UI_ATTR_FOCUS)) return;
  // The shell's focus moves the cursor; focusing the window itself brings it to the front.
  const Instance* window = instance.isPage() ? server_.bySerial(instance.notebook) : &instance;
  if (!window) return;
  if (control == 0) {
    toFront(window->serial);
    return;
  }
  const Control* c = instance.control(control);
  if (!c) return;
  if (state_.edit && state_.edit->at.serial != instance.serial) commit();
  // The focus is filed under the window, while the value names the instance that owns the control,
  // which may be a page. A window thus remembers one focus for itself and its pages together.
  state_.focus[window->serial] = Focus{instance.serial, control};
  if (isEditable(c->type)) state_.edit = Edit{Focus{instance.serial, control}, c->text, c->text.size(), false};
  // The shell names the element by id, but the row cursor is an index into the items, so the id is
  // searched for. An unknown id leaves the row as it was.
  if (element != 0)
    for (size_t i = 0; i < c->items.size(); ++i)
      if (c->items[i].id == element) state_.control(instance.serial, control).row = static_cast<int>(i);
}

// For a window the serial is looked up again, which turns the const reference into the server's
// changeable instance. The result is null when the server no longer knows it.
Instance* Keys::windowOf(const Instance& instance) {
  return instance.isPage() ? server_.bySerial(instance.notebook) : server_.bySerial(instance.serial);
}

// The window drawn last lies in front and takes the keys. Asking drawnWindows instead of reading
// the order directly keeps the input with what is on the screen.
Instance* Keys::activeWindow() {
  const auto windows = drawnWindows(server_, state_);
  return windows.empty() ? nullptr : server_.bySerial(windows.back()->serial);
}

void Keys::sync() {
  // Windows the front-end has not seen yet (it may start after them) join in opening order.
  for (const Instance* i : server_.openInstances())
    if (!i->isPage() && std::find(state_.order.begin(), state_.order.end(), i->serial) == state_.order.end())
      state_.order.push_back(i->serial);
  // Serials the server no longer knows go before activeWindow is asked, so that the choice rests
  // on existing windows.
  state_.order.erase(std::remove_if(state_.order.begin(), state_.order.end(),
                                    [&](uint32_t s) { return server_.bySerial(s) == nullptr; }),
                     state_.order.end());
  if (state_.edit && !server_.bySerial(state_.edit->at.serial)) state_.edit.reset();
  Instance* window = activeWindow();
  if (!window) return;
  const auto order = focusOrder(server_, *window);
  auto found = state_.focus.find(window->serial);
  // A remembered focus counts only while focusOrder still lists it. Otherwise the first entry
  // takes over, or the window is left without a focus when the list is empty.
  const bool valid = found != state_.focus.end() &&
                     std::find(order.begin(), order.end(), found->second) != order.end();
  if (!valid) {
    if (order.empty()) state_.focus.erase(window->serial);
    else setFocus(order.front());
  } else if (!state_.edit || !(state_.edit->at == found->second)) {
    // Opens an edit on a focused field when none is running, starting from the server's text with
    // the cursor at its end, so that one exists before the first key arrives.
    const Instance* owner = server_.bySerial(found->second.serial);
    const Control* c = owner ? owner->control(found->second.control) : nullptr;
    if (c && isEditable(c->type) && !state_.edit) state_.edit = Edit{found->second, c->text, c->text.size(), false};
  }
}

// ---- Acts ---------------------------------------------------------------------------------------

void Keys::act(const std::string& line, const std::function<std::string()>& doIt) {
  // The line goes first, as the script writes it before its act: what the act shows follows it.
  changed_ = true;
  if (recorder_) recorder_(line);
  // An empty string means that the server accepted the act. A refusal follows the act's line in
  // the record as a "#" line, and the driver fetches the beep later through takeBeep.
  const std::string reason = doIt();
  if (reason.empty()) return;
  beep_ = true;
  if (recorder_) recorder_("# refused: " + reason);
}

// Sends the typed text as one act and leaves the edit open, so typing can go on. Without a change
// there is no act and no script line, so merely passing through a field leaves no trace.
void Keys::commit() {
  if (!state_.edit || !state_.edit->changed) return;
  Edit& edit = *state_.edit;
  // Cleared before the act, so that a commit reached again while it runs finds nothing to send. A
  // refused text is therefore not sent again until another key changes it.
  edit.changed = false;
  Instance* owner = server_.bySerial(edit.at.serial);
  if (!owner) return;
  act("set " + panelRef(*owner) + " " + number(edit.at.control) + " " + quoted(edit.text),
      [&] { return server_.typeText(*owner, edit.at.control, edit.text); });
}

void Keys::setFocus(const Focus& focus) {
  Instance* owner = server_.bySerial(focus.serial);
  if (!owner) return;
  Instance* window = windowOf(*owner);
  if (!window) return;
  // Focusing the same place again keeps the cursor and the unsent text. A move elsewhere must
  // commit before the reset, which would otherwise discard what was typed.
  if (!(state_.edit && state_.edit->at == focus)) {
    commit();
    state_.edit.reset();
    const Control* c = owner->control(focus.control);
    if (c && isEditable(c->type)) state_.edit = Edit{focus, c->text, c->text.size(), false};
  }
  state_.focus[window->serial] = focus;
  // This closes whichever list is open, so click and the key handlers set dropDown only after the
  // focus has moved.
  state_.dropDown.reset();
  changed_ = true;
}

void Keys::moveFocus(int step) {
  Instance* window = activeWindow();
  if (!window) return;
  const auto order = focusOrder(server_, *window);
  if (order.empty()) return;
  auto found = state_.focus.find(window->serial);
  // Stays 0 when the window has no focus or one that is not in the order; the step is then ignored
  // and the first control gets the focus.
  int at = 0;
  if (found != state_.focus.end()) {
    auto it = std::find(order.begin(), order.end(), found->second);
    if (it != order.end()) at = static_cast<int>(it - order.begin()) + step;
  }
  const int n = static_cast<int>(order.size());
  // The remainder of a negative number is negative in C++, hence the second addition. With 5
  // controls, stepping back from 0 gives -1, then 4, the last one.
  setFocus(order[static_cast<size_t>(((at % n) + n) % n)]);
}

// Gives the owner of the focused control, which is the page rather than the window when the focus
// lies on a notebook page. Script lines and server calls need that owner.
Instance* Keys::focusedInstance() {
  Instance* window = activeWindow();
  if (!window) return nullptr;
  auto found = state_.focus.find(window->serial);
  return found == state_.focus.end() ? nullptr : server_.bySerial(found->second.serial);
}

// Looked up afresh through serial and control id, so the result is null once either has gone.
Control* Keys::focusedControl() {
  Instance* window = activeWindow();
  if (!window) return nullptr;
  auto found = state_.focus.find(window->serial);
  if (found == state_.focus.end()) return nullptr;
  Instance* owner = server_.bySerial(found->second.serial);
  return owner ? owner->control(found->second.control) : nullptr;
}

void Keys::pressDefault(Instance& window) {
  // The default button of the window, else of the current page that holds the focus.
  std::vector<Instance*> candidates{&window};
  // The page goes in ahead of the window, so its default button is pressed when both have one.
  if (Instance* owner = focusedInstance(); owner && owner != &window) candidates.insert(candidates.begin(), owner);
  for (Instance* in : candidates)
    for (const auto& c : in->controls)
      if (c.defaultButton && isButton(c.type)) {
        // The typed text must reach the server before the press, since whatever handles the button
        // may read the field.
        commit();
        act("press " + panelRef(*in) + " " + number(c.id), [&] { return server_.press(*in, c.id); });
        return;
      }
  beep_ = true;
}

// The new state is worked out after the commit, from whatever the model holds by then, and is sent
// as an explicit on or off rather than as a toggle.
void Keys::switchCheck(Instance& owner, Control& control) {
  commit();
  const bool on = !control.checked();
  bool posted = false;
  act("check " + panelRef(owner) + " " + number(control.id) + (on ? " on" : " off"),
      [&] { return server_.check(owner, control.id, on, posted); });
}

// The items of a radio control are its buttons, so the act names the item's id and not the
// control's. Pressing the selected button again is no act.
void Keys::switchRadio(Instance& owner, Control& control, const Item& item) {
  commit();
  if (item.selected()) return;
  bool posted = false;
  act("check " + panelRef(owner) + " " + number(item.id) + " on",
      [&] { return server_.check(owner, item.id, true, posted); });
  (void)control;
}

void Keys::chooseRow(Instance& owner, Control& control, const Item& item, bool toggle) {
  commit();
  std::vector<uint16_t> ids;
  std::vector<std::string> texts;
  if (toggle) {
    // The server receives the whole new choice, not the difference. The test keeps the selected
    // rows other than this one and adds this one if it was not selected: with 3 and 5 chosen,
    // toggling 5 leaves 3, and toggling 7 gives 3, 5 and 7.
    for (const auto& i : control.items)
      if (i.selected() != (i.id == item.id)) ids.push_back(i.id), texts.push_back(i.text);
    if (ids.empty()) {  // the last selected record stays: a scenario chooses at least one
      beep_ = true;
      return;
    }
  } else {
    ids.push_back(item.id);
    texts.push_back(item.text);
  }
  // The script line names the rows by text while the server call takes their ids; both lists are
  // filled in the same order.
  std::string line = "choose " + panelRef(owner) + " " + number(control.id);
  for (const auto& t : texts) line += " " + quoted(t);
  bool posted = false;
  act(line, [&] { return server_.choose(owner, control.id, ids, posted); });
}

// The item is still read after the commit, which may change the control's items, so callers pass a
// copy and not a reference into them.
void Keys::openRow(Instance& owner, Control& control, const Item& item) {
  commit();
  act("open " + panelRef(owner) + " " + number(control.id) + " " + quoted(item.text),
      [&] { return server_.openItem(owner, control.id, item.id); });
}

void Keys::turnPage(Instance& window, int step) {
  // The notebook that holds the focus, else the window's first.
  Control* notebook = nullptr;
  Instance* holder = &window;
  const Focus* focus = state_.focus.count(window.serial) ? &state_.focus[window.serial] : nullptr;
  // The first visible notebook is taken at first. A later one replaces it if it has the focus
  // itself or if its current page owns the focused control.
  for (auto& c : window.controls) {
    if (c.type != kTypeNotebook || !c.visible) continue;
    if (!notebook) notebook = &c;
    if (focus && (focus->control == c.id && focus->serial == window.serial)) notebook = &c;
    if (const Instance* page = currentPage(server_, window, c); page && focus && focus->serial == page->serial) notebook = &c;
  }
  if (!notebook || notebook->pages.empty()) {
    beep_ = true;
    return;
  }
  const int n = static_cast<int>(notebook->pages.size());
  int at = 0;
  for (int i = 0; i < n; ++i)
    if (notebook->pages[static_cast<size_t>(i)].pageId == notebook->currentPage) at = i;
  // One full round at most, so the search ends even when all pages are disabled. With 3 pages, a
  // step of 1 from index 2 gives 0, and a step of -1 from index 0 gives 2.
  for (int tries = 0; tries < n; ++tries) {
    at = ((at + step) % n + n) % n;
    const Page& page = notebook->pages[static_cast<size_t>(at)];
    if (!(page.attributes & ZK5_UI_ATTR_ENABLED)) continue;
    commit();
    bool posted = false;
    const uint16_t pageId = page.pageId;
    act("page " + panelRef(*holder) + " " + number(pageId),
        [&] { return server_.turnPage(*holder, pageId, posted); });
    return;
  }
  beep_ = true;
}

// Only notes what is being dragged; the server hears of it in dropHere. Operation 1 is written to
// the script as a copy, and the other value used here, 2, as a move.
void Keys::startDrag(uint16_t operation) {
  Instance* owner = focusedInstance();
  Control* c = focusedControl();
  if (!owner || !c || c->type != kTypeContainer) {
    beep_ = true;
    return;
  }
  Drag drag{owner->serial, c->id, {}, operation};
  for (const auto& i : c->items)
    if (i.selected()) drag.records.push_back(i.id);
  // With nothing selected, the record under the row cursor is taken, so a single record can be
  // dragged without choosing it first.
  if (drag.records.empty()) {
    const int row = state_.control(owner->serial, c->id).row;
    if (row >= 0 && row < static_cast<int>(c->items.size())) drag.records.push_back(c->items[static_cast<size_t>(row)].id);
  }
  if (drag.records.empty()) {
    beep_ = true;
    return;
  }
  commit();
  state_.drag = drag;
  changed_ = true;
}

void Keys::dropHere(Instance& owner, Control& control, uint16_t onto) {
  // Copied and cleared at once, so the drag is over whatever follows, including a source that has
  // gone or a refusal by the server.
  const Drag drag = *state_.drag;
  state_.drag.reset();
  Instance* source = server_.bySerial(drag.serial);
  const Control* from = source ? source->control(drag.control) : nullptr;
  if (!source || !from) {
    beep_ = true;
    return;
  }
  std::string line = "drag " + panelRef(*source) + " " + number(drag.control);
  for (uint16_t id : drag.records)
    if (const Item* i = from->item(id)) line += " " + quoted(i->text);
  line += " to " + panelRef(owner) + " " + number(control.id);
  // An id of 0 means that the drop is on the container itself and not on one of its records; the
  // line then has no "onto" part.
  if (onto != 0)
    if (const Item* i = control.item(onto)) line += " onto " + quoted(i->text);
  line += drag.operation == 1 ? " copy" : " move";
  act(line,
      [&] { return server_.drop(*source, drag.control, drag.records, owner, control.id, onto, drag.operation); });
}

// ---- Menus --------------------------------------------------------------------------------------

std::vector<Item>* Keys::menuLevel(size_t depth) {
  // Follows the unfolded indexes down from the menu's own items: depth 0 is the bar or the popup's
  // list, depth 1 the children of item unfolded[0]. Null comes back when the menu has gone or an
  // index no longer fits its items. The pointer leads into the model, so it must not be kept
  // across a change of the menu.
  if (!state_.menu) return nullptr;
  Instance* window = server_.bySerial(state_.menu->serial);
  Control* menu = window ? window->control(state_.menu->control) : nullptr;
  if (!menu) return nullptr;
  std::vector<Item>* items = &menu->items;
  for (size_t i = 0; i < depth && i < state_.menu->unfolded.size(); ++i) {
    const int index = state_.menu->unfolded[i];
    if (index < 0 || index >= static_cast<int>(items->size())) return nullptr;
    items = &(*items)[static_cast<size_t>(index)].children;
  }
  return items;
}

void Keys::openMenu(Instance& window, uint16_t control, bool popup) {
  const Control* menu = window.control(control);
  if (!menu || !menu->visible || menu->items.empty()) {
    beep_ = true;
    return;
  }
  // An open menu takes the keys ahead of a list, so the list is closed first.
  state_.dropDown.reset();
  state_.menu = MenuState{window.serial, control, {}, 0, popup};
  changed_ = true;
}

// Unfolds the item at `index` of the deepest level: a pull-down opens (its flag-2 event).
const Item* Keys::menuItem(int index, Instance*& window) {
  // Only looks the item up, at the deepest unfolded level, and also hands back the window. It
  // needs an open menu, and the index must belong to that deepest level.
  std::vector<Item>* items = menuLevel(state_.menu->unfolded.size());
  window = server_.bySerial(state_.menu->serial);
  if (!items || !window || index < 0 || index >= static_cast<int>(items->size())) return nullptr;
  return &(*items)[static_cast<size_t>(index)];
}

void Keys::unfold(int index) {
  MenuState& m = *state_.menu;
  Instance* window = nullptr;
  const Item* found = menuItem(index, window);
  if (!found) return;
  const Item& item = *found;
  if (item.type != ZK5_UI_ENTRY_SUBMENU) return;
  // The server is asked before the level is entered. After a refusal unfolded stays as it was, so
  // the menu does not show a level that was not opened.
  const std::string reason = server_.openPullDown(*window, item.id);
  changed_ = true;
  if (!reason.empty()) {
    beep_ = true;
    return;
  }
  m.unfolded.push_back(index);
  m.highlight = 0;
}

void Keys::chooseIn(int index) {
  Instance* window = nullptr;
  const Item* found = menuItem(index, window);
  if (!found) return;
  const Item& item = *found;
  if (item.type == ZK5_UI_ENTRY_SUBMENU) {
    unfold(index);
    return;
  }
  if (!item.enabled()) {
    beep_ = true;
    return;
  }
  // The id is copied and the menu closed before the commit and the act, because item points into
  // the model, which either of them may change.
  const uint16_t command = item.id;
  state_.menu.reset();
  commit();
  act("menu " + panelRef(*window) + " " + number(command),
      [&] { return server_.chooseMenu(*window, command); });
}

void Keys::menuKey(const Key& key) {
  MenuState& m = *state_.menu;
  changed_ = true;
  // While this holds, the highlight runs sideways along the bar: left and right move it and down
  // unfolds. In a pull-down or popup, up and down move it instead.
  const bool onBar = !m.popup && m.unfolded.empty();
  std::vector<Item>* items = menuLevel(m.unfolded.size());
  // The steps below divide by the number of items, so a level that is empty or has gone must close
  // the menu here.
  if (!items || items->empty()) {
    state_.menu.reset();
    return;
  }
  const int n = static_cast<int>(items->size());
  // Left and right on the first pull-down of a bar move to the neighbouring pull-down.
  auto neighbour = [&](int step) {
    // The index on the bar is saved before the clear, which makes the bar the deepest level again,
    // as unfold expects. With 4 entries, going left from 0 gives 3. If the neighbour is no submenu
    // or is refused, the highlight rests on the bar.
    const int at = m.unfolded[0];
    m.unfolded.clear();
    std::vector<Item>* bar = menuLevel(0);
    const int count = static_cast<int>(bar->size());
    const int next = ((at + step) % count + count) % count;
    m.highlight = next;
    if ((*bar)[static_cast<size_t>(next)].type == ZK5_UI_ENTRY_SUBMENU) unfold(next);
  };
  switch (key.code) {
    case KeyCode::escape:
    case KeyCode::f10:
      state_.menu.reset();
      return;
    // Left has three cases: along the bar, from a first pull-down to its neighbour, and from
    // deeper levels back up one, where the highlight returns to the item that had been unfolded.
    // In a popup's top list it does nothing.
    case KeyCode::left:
      if (onBar) m.highlight = (m.highlight + n - 1) % n;
      else if (!m.popup && m.unfolded.size() == 1) neighbour(-1);
      else if (m.unfolded.size() > (m.popup ? 0u : 1u)) m.highlight = m.unfolded.back(), m.unfolded.pop_back();
      return;
    // A submenu unfolds. From any other item below a bar, however deep, the menu moves on to the
    // next bar entry; in a popup nothing happens.
    case KeyCode::right:
      if (onBar) m.highlight = (m.highlight + 1) % n;
      else if ((*items)[static_cast<size_t>(m.highlight)].type == ZK5_UI_ENTRY_SUBMENU) unfold(m.highlight);
      else if (!m.popup) neighbour(1);
      return;
    case KeyCode::up:
      if (!onBar) m.highlight = (m.highlight + n - 1) % n;
      return;
    case KeyCode::down:
      if (onBar) unfold(m.highlight);
      else m.highlight = (m.highlight + 1) % n;
      return;
    case KeyCode::enter:
      chooseIn(m.highlight);
      return;
    default:
      beep_ = true;
  }
}

// ---- Controls -----------------------------------------------------------------------------------

void Keys::dropKey(const Key& key) {
  // Moving in the open list changes only the row cursor; the server hears nothing until Enter or
  // Space chooses.
  Instance* owner = server_.bySerial(state_.dropDown->serial);
  Control* c = owner ? owner->control(state_.dropDown->control) : nullptr;
  changed_ = true;
  if (!c) {
    state_.dropDown.reset();
    return;
  }
  ControlState& cs = state_.control(owner->serial, c->id);
  const int n = static_cast<int>(c->items.size());
  switch (key.code) {
    case KeyCode::up: cs.row = std::max(0, cs.row - 1); return;
    case KeyCode::down: cs.row = std::min(n - 1, cs.row + 1); return;
    case KeyCode::pageUp: cs.row = std::max(0, cs.row - kPageRows); return;
    case KeyCode::pageDown: cs.row = std::min(n - 1, cs.row + kPageRows); return;
    case KeyCode::escape: state_.dropDown.reset(); return;
    case KeyCode::enter:
    case KeyCode::character:
      // A space chooses like Enter. Any other character leaves the switch and closes the list
      // without a choice.
      if (key.code == KeyCode::character && key.character != ' ') break;
      state_.dropDown.reset();
      // Down in a list that has become empty sets the row to -1, so the range is checked before an
      // item is read.
      if (cs.row >= 0 && cs.row < n) {
        const Item item = c->items[static_cast<size_t>(cs.row)];
        // The chosen text replaces what was typed.
        if (state_.edit && state_.edit->at == Focus{owner->serial, c->id}) state_.edit->changed = false;
        // After this call the edit takes over the control's text as the server now holds it, so a
        // refused choice shows the server's text again.
        chooseRow(*owner, *c, item, false);
        if (state_.edit && state_.edit->at == Focus{owner->serial, c->id})
          state_.edit->text = c->text, state_.edit->cursor = c->text.size();
      }
      return;
    default:
      break;
  }
  // Keys with no meaning in the list close it and are used up by that: Tab, for instance, does not
  // also move the focus.
  state_.dropDown.reset();
}

void Keys::editKey(const Key& key, Instance& owner, Control& control) {
  if (!state_.edit || !(state_.edit->at == Focus{owner.serial, control.id}))
    state_.edit = Edit{Focus{owner.serial, control.id}, control.text, control.text.size(), false};
  Edit& e = *state_.edit;
  // A position past the end would make insert and erase throw, so the cursor is first brought back
  // into the text.
  e.cursor = std::min(e.cursor, e.text.size());
  changed_ = true;
  switch (key.code) {
    case KeyCode::character: {
      const auto byte = typedByte(key.character, charset_);
      // A character without a byte in this character set, or one that would exceed the limit, is
      // refused outright; nothing is replaced or cut off.
      if (!byte || e.text.size() >= typedLimit(control)) {
        beep_ = true;
        return;
      }
      // Inserts before the cursor and steps past the new byte: "ac" with the cursor at 1 becomes
      // "abc" with the cursor at 2.
      e.text.insert(e.cursor++, 1, static_cast<char>(*byte));
      e.changed = true;
      return;
    }
    case KeyCode::backspace:
      if (e.cursor == 0) return;
      e.text.erase(--e.cursor, 1);
      e.changed = true;
      return;
    case KeyCode::del:
      if (e.cursor >= e.text.size()) return;
      e.text.erase(e.cursor, 1);
      e.changed = true;
      return;
    case KeyCode::left: if (e.cursor > 0) --e.cursor; return;
    case KeyCode::right: if (e.cursor < e.text.size()) ++e.cursor; return;
    case KeyCode::home: e.cursor = control.type == kTypeMultiLine ? e.text.rfind('\n', e.cursor ? e.cursor - 1 : 0) + 1 : 0;
      if (control.type == kTypeMultiLine && e.cursor > e.text.size()) e.cursor = 0;
      return;
    case KeyCode::end: {
      // If the cursor already stands on a newline, find returns that same position, so End stays
      // on the line.
      const size_t nl = control.type == kTypeMultiLine ? e.text.find('\n', e.cursor) : std::string::npos;
      e.cursor = nl == std::string::npos ? e.text.size() : nl;
      return;
    }
    case KeyCode::up: case KeyCode::down:
      if (control.type == kTypeMultiLine) {
        // To the same column of the line above or below.
        const size_t lineStart = e.cursor == 0 ? 0 : e.text.rfind('\n', e.cursor - 1) + 1;
        // When no newline is found, npos + 1 wraps round to 0, which is just the start of the
        // text.
        const size_t start = lineStart > e.text.size() ? 0 : lineStart;
        const size_t column = e.cursor - start;
        if (key.code == KeyCode::up) {
          if (start == 0) return;
          // The newline at start - 1 ends the line above, so the search for the one before it
          // begins at start - 2. In "ab\ncdef" with the cursor at 6, start and column are both 3,
          // and min(0 + 3, 2) puts the cursor at 2, the end of "ab".
          const size_t prevStart = start < 2 ? 0 : e.text.rfind('\n', start - 2) + 1;
          const size_t from = prevStart > e.text.size() ? 0 : prevStart;
          e.cursor = std::min(from + column, start - 1);
        } else {
          // The line below begins after this newline, and a shorter line stops the cursor at its
          // end. In "abcd\nef" with the cursor at 3, next is 4, and min(5 + 3, 7) gives 7.
          const size_t next = e.text.find('\n', e.cursor);
          if (next == std::string::npos) return;
          const size_t end = e.text.find('\n', next + 1);
          e.cursor = std::min(next + 1 + column, end == std::string::npos ? e.text.size() : end);
        }
        return;
      }
      if (isDropDown(control.type) && key.code == KeyCode::down && !control.items.empty()) {
        state_.dropDown = Focus{owner.serial, control.id};
        return;
      }
      // In a one-line field the vertical keys have no line to go to, so they leave the field.
      moveFocus(key.code == KeyCode::up ? -1 : 1);
      return;
    case KeyCode::enter:
      if (control.type == kTypeMultiLine) {
        if (e.text.size() >= typedLimit(control)) {
          beep_ = true;
          return;
        }
        e.text.insert(e.cursor++, 1, '\n');
        e.changed = true;
        return;
      }
      // A drop-down field with items does not get here on Enter, as key opens its list first.
      if (Instance* window = windowOf(owner)) pressDefault(*window);
      return;
    default:
      beep_ = true;
  }
}

void Keys::rowsKey(const Key& key, Instance& owner, Control& control) {
  ControlState& cs = state_.control(owner.serial, control.id);
  const bool dragging = state_.drag && control.type == kTypeContainer;
  // During a drag a container has one more row after its last item, which stands for the container
  // itself. With 4 items the rows run from 0 to 4; on row 4 current() is null, and Enter drops
  // with an id of 0.
  const int n = static_cast<int>(control.items.size()) + (dragging ? 1 : 0);
  changed_ = true;
  auto current = [&]() -> const Item* {
    return cs.row >= 0 && cs.row < static_cast<int>(control.items.size()) ? &control.items[static_cast<size_t>(cs.row)] : nullptr;
  };
  switch (key.code) {
    case KeyCode::up: cs.row = std::max(0, cs.row - 1); return;
    // The inner max keeps the row at 0 when the control has no items.
    case KeyCode::down: cs.row = std::min(std::max(0, n - 1), cs.row + 1); return;
    case KeyCode::pageUp: cs.row = std::max(0, cs.row - kPageRows); return;
    case KeyCode::pageDown: cs.row = std::min(std::max(0, n - 1), cs.row + kPageRows); return;
    case KeyCode::home: cs.row = 0; return;
    case KeyCode::end: cs.row = std::max(0, n - 1); return;
    case KeyCode::character:
      // Space toggles the record in a container but makes the row the only choice in a list box.
      if (key.character == ' ' && current()) {
        if (control.type == kTypeRadio) switchRadio(owner, control, *current());
        else chooseRow(owner, control, *current(), control.type == kTypeContainer);
        return;
      }
      break;
    case KeyCode::insert:
      // Space chooses one row; Insert adds the row to the choice or takes it out, so that several
      // rows of a list can be chosen from the keyboard as a script chooses them.
      if (current() && control.type != kTypeRadio) {
        chooseRow(owner, control, *current(), true);
        return;
      }
      break;
    case KeyCode::enter:
      // Tested before opening, so that Enter on a record drops onto it while a drag is under way.
      if (dragging) {
        const Item* onto = current();
        dropHere(owner, control, onto ? onto->id : 0);
        return;
      }
      if (control.type == kTypeRadio) {
        if (Instance* window = windowOf(owner)) pressDefault(*window);
        return;
      }
      if (const Item* item = current()) {
        const Item copy = *item;
        openRow(owner, control, copy);
        return;
      }
      break;
    default:
      break;
  }
  beep_ = true;
}

// The order of the tests decides who gets the key: a message, a menu, an open list, the
// window-wide keys, and last the focused control. A key used at one stage does not reach the next.
void Keys::key(const Key& key) {
  sync();
  // The box is answered through messageKey, so a key that arrives here while it is up is refused.
  if (state_.message) {
    beep_ = true;
    return;
  }
  if (state_.menu) {
    menuKey(key);
    return;
  }
  if (state_.dropDown) {
    dropKey(key);
    return;
  }
  Instance* window = activeWindow();
  if (!window) {
    if (key.code != KeyCode::escape) beep_ = true;
    return;
  }
  changed_ = true;
  switch (key.code) {
    case KeyCode::tab: moveFocus(1); return;
    case KeyCode::backTab: moveFocus(-1); return;
    case KeyCode::f10: openMenu(*window, ZK5_UI_MENU_BAR, false); return;
    case KeyCode::f9: openMenu(*window, ZK5_UI_SYSTEM_MENU, true); return;
    case KeyCode::f6: {
      if (server_.modalPanel()) {
        beep_ = true;
        return;
      }
      commit();
      const auto windows = drawnWindows(server_, state_);
      // Raising the rearmost window lets repeated presses go round them all: from A, B, C with C
      // in front, A comes to the front, and then B.
      if (windows.size() > 1) toFront(windows.front()->serial);
      return;
    }
    case KeyCode::f7: startDrag(1); return;
    case KeyCode::f8: startDrag(2); return;
    case KeyCode::ctrlPageUp: turnPage(*window, -1); return;
    case KeyCode::ctrlPageDown: turnPage(*window, 1); return;
    case KeyCode::escape:
      // Escape first gives up a drag; only without one does it ask the server to close the window.
      if (state_.drag) {
        state_.drag.reset();
        return;
      }
      commit();
      act("close " + panelRef(*window), [&] { return server_.requestClose(*window); });
      return;
    default:
      break;
  }
  Instance* owner = focusedInstance();
  Control* c = focusedControl();
  if (!owner || !c) {
    // Enter still works the default button in a window where nothing has the focus.
    if (key.code == KeyCode::enter) pressDefault(*window);
    else beep_ = true;
    return;
  }
  if (isEditable(c->type)) {
    if (isDropDown(c->type) && key.code == KeyCode::enter && !c->items.empty()) {
      state_.dropDown = Focus{owner->serial, c->id};
      // The list opens with the cursor on the selected item; without a selection the cursor keeps
      // its last row.
      for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i].selected()) state_.control(owner->serial, c->id).row = static_cast<int>(i);
      return;
    }
    editKey(key, *owner, *c);
    return;
  }
  if (holdsRows(*c) || c->type == kTypeRadio) {
    // Up and down walk the buttons of the group, so left and right are what leaves it by arrow.
    if (c->type == kTypeRadio && (key.code == KeyCode::left || key.code == KeyCode::right)) {
      moveFocus(key.code == KeyCode::left ? -1 : 1);
      return;
    }
    rowsKey(key, *owner, *c);
    return;
  }
  const bool space = key.code == KeyCode::character && key.character == ' ';
  switch (c->type) {
    case kTypeCheckBox:
      if (space) switchCheck(*owner, *c);
      else if (key.code == KeyCode::enter) pressDefault(*window);
      else if (key.code == KeyCode::up || key.code == KeyCode::down) moveFocus(key.code == KeyCode::up ? -1 : 1);
      else beep_ = true;
      return;
    case kTypeButton: case kTypeBasic:
      if (space || key.code == KeyCode::enter) {
        commit();
        act("press " + panelRef(*owner) + " " + number(c->id), [&] { return server_.press(*owner, c->id); });
      } else if (key.code == KeyCode::left || key.code == KeyCode::up) {
        moveFocus(-1);
      } else if (key.code == KeyCode::right || key.code == KeyCode::down) {
        moveFocus(1);
      } else {
        beep_ = true;
      }
      return;
    case kTypeNotebook:
      if (key.code == KeyCode::left || key.code == KeyCode::right) turnPage(*owner, key.code == KeyCode::left ? -1 : 1);
      else if (key.code == KeyCode::down) moveFocus(1);
      else beep_ = true;
      return;
    default:
      beep_ = true;
  }
}

// ---- Mouse --------------------------------------------------------------------------------------

void Keys::click(const Click& click, const Frame& frame) {
  sync();
  if (click.x < 0 || click.y < 0 || click.x >= frame.columns || click.y >= frame.rows || frame.tooSmall) return;
  // The frame shows the state at the last drawing. Its serials and ids are therefore looked up
  // again below, and a click on something that has since gone does nothing.
  const Hit hit = frame.hit(click.x, click.y);
  changed_ = true;
  if (click.kind == Click::Kind::wheelUp || click.kind == Click::Kind::wheelDown) {
    // The wheel moves only the row cursor. It chooses nothing, leaves the focus and window order
    // alone, and returns before the menu is looked at.
    if (hit.kind != Hit::Kind::item && hit.kind != Hit::Kind::background && hit.kind != Hit::Kind::control) return;
    Instance* owner = server_.bySerial(hit.serial);
    Control* c = owner ? owner->control(hit.control) : nullptr;
    if (!c || !(holdsRows(*c) || c->type == kTypeRadio)) return;
    ControlState& cs = state_.control(owner->serial, c->id);
    const int step = click.kind == Click::Kind::wheelUp ? -3 : 3;
    // The high bound is kept at 0 or more because clamp needs its low bound not to exceed it. With
    // 10 items, row 8 moved by 3 ends at 9.
    cs.row = std::clamp(cs.row + step, 0, std::max(0, static_cast<int>(c->items.size()) - 1));
    return;
  }
  // A click on the open menu works its item; anywhere else it closes the menu first.
  if (state_.menu) {
    if (hit.kind == Hit::Kind::menuItem && hit.serial == state_.menu->serial && hit.id != 0) {
      MenuState& m = *state_.menu;
      // Level L shows while L items are unfolded (a bar's first pull-down is level 1).
      const size_t level = static_cast<size_t>(std::max(0, hit.index));
      if (m.unfolded.size() < level) return;
      // A click on a shallower level folds the deeper ones, which makes the clicked level the
      // deepest, the one chooseIn works on.
      m.unfolded.resize(level);
      std::vector<Item>* items = menuLevel(level);
      if (!items) return;
      for (size_t i = 0; i < items->size(); ++i)
        if ((*items)[i].id == hit.id) {
          m.highlight = static_cast<int>(i);
          chooseIn(static_cast<int>(i));
          return;
        }
      return;
    }
    if (hit.kind == Hit::Kind::menuItem) return;
    state_.menu.reset();
  }
  if (hit.kind == Hit::Kind::none || hit.kind == Hit::Kind::messageButton) return;
  Instance* owner = server_.bySerial(hit.serial);
  if (!owner) return;
  Instance* window = windowOf(*owner);
  if (!window) return;
  // Nothing outside a modal panel takes a click.
  if (const Instance* modal = server_.modalPanel(); modal && modal->serial != window->serial) {
    beep_ = true;
    return;
  }
  if (state_.dropDown && hit.kind == Hit::Kind::dropItem) {
    Control* c = owner->control(hit.control);
    if (!c) return;
    // The row is set and then Enter is played, so a click chooses in the same way as the keyboard
    // does.
    state_.control(owner->serial, c->id).row = hit.index;
    dropKey(term::key(KeyCode::enter));
    return;
  }
  state_.dropDown.reset();
  if (window->serial != activeWindow()->serial) toFront(window->serial);
  if (hit.kind == Hit::Kind::bar) {
    openMenu(*window, ZK5_UI_MENU_BAR, false);
    // openMenu beeps and leaves no menu when the window has no usable bar.
    if (!state_.menu) return;
    state_.menu->highlight = hit.index;
    chooseIn(hit.index);
    return;
  }
  if (hit.kind == Hit::Kind::window) return;
  Control* c = owner->control(hit.control);
  if (!c) return;
  if (hit.kind == Hit::Kind::page) {
    bool posted = false;
    commit();
    act("page " + panelRef(*owner) + " " + number(hit.id),
        [&] { return server_.turnPage(*owner, hit.id, posted); });
    return;
  }
  // Moving the focus also commits text typed elsewhere. A control that takes no focus is turned
  // away only if it is disabled; otherwise the click still works on it.
  if (takesFocus(*c)) setFocus(Focus{owner->serial, c->id});
  else if (!c->enabled()) {
    beep_ = true;
    return;
  }
  if (hit.kind == Hit::Kind::background) {
    if (state_.drag && c->type == kTypeContainer) dropHere(*owner, *c, 0);
    return;
  }
  if (hit.kind == Hit::Kind::item) {
    state_.control(owner->serial, c->id).row = hit.index;
    const Item* item = c->item(hit.id);
    if (!item) return;
    const Item copy = *item;
    // A drag in progress wins over opening and choosing. A plain click on a list row that is
    // already chosen is no act, while in a container it narrows the choice to that one record.
    if (state_.drag && c->type == kTypeContainer) dropHere(*owner, *c, copy.id);
    else if (c->type == kTypeRadio) switchRadio(*owner, *c, copy);
    else if (click.kind == Click::Kind::doubleClick) openRow(*owner, *c, copy);
    else if (!copy.selected() || c->type == kTypeContainer) chooseRow(*owner, *c, copy, false);
    return;
  }
  switch (c->type) {
    case kTypeButton: case kTypeBasic:
      commit();
      act("press " + panelRef(*owner) + " " + number(c->id), [&] { return server_.press(*owner, c->id); });
      return;
    case kTypeCheckBox: switchCheck(*owner, *c); return;
    case kTypeDropDown: case kTypeCombo: case kTypeDropList:
      // Set after setFocus, which would have closed the list again.
      if (!c->items.empty()) state_.dropDown = Focus{owner->serial, c->id};
      return;
    default:
      return;
  }
}

// ---- Message windows ----------------------------------------------------------------------------

uint16_t Keys::messageDefault() const {
  // Without a box or without buttons the answer is 1, so the driver's loop still gets a value and
  // can end.
  if (!state_.message || state_.message->buttons.empty()) return 1;
  return state_.message->defaultButton;
}

// An empty result means that the box is still unanswered and the driver goes on reading; a value
// is the id of the chosen button.
std::optional<uint16_t> Keys::messageKey(const Key& key) {
  if (!state_.message) return std::nullopt;
  MessageBox& m = *state_.message;
  changed_ = true;
  const size_t n = m.buttons.size();
  switch (key.code) {
    case KeyCode::escape: return messageDefault();
    case KeyCode::enter:
      if (n == 0) return messageDefault();
      return m.buttons[m.focus].first;
    case KeyCode::tab: case KeyCode::right: if (n) m.focus = (m.focus + 1) % n; return std::nullopt;
    // The index is unsigned, so n is added before 1 is taken away: with 3 buttons, going back from
    // 0 gives 2. The test of n avoids a division by zero.
    case KeyCode::backTab: case KeyCode::left: if (n) m.focus = (m.focus + n - 1) % n; return std::nullopt;
    case KeyCode::character:
      if (key.character == ' ' && n) return m.buttons[m.focus].first;
      break;
    default:
      break;
  }
  beep_ = true;
  return std::nullopt;
}

std::optional<uint16_t> Keys::messageClick(const Click& click, const Frame& frame) {
  if (!state_.message || click.x < 0 || click.y < 0 || click.x >= frame.columns || click.y >= frame.rows) return std::nullopt;
  const Hit& hit = frame.hit(click.x, click.y);
  // A click anywhere but on a button gives no answer, so the box stays up.
  if (hit.kind == Hit::Kind::messageButton && hit.index >= 0) return hit.id;
  return std::nullopt;
}

}  // namespace zk5ui::term
