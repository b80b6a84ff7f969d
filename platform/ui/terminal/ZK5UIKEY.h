// The terminal front-end's keys: our own key codes and clicks, turned into the server's operator
// acts. Every act goes to the recorder as the scenario line that does the same (so a transcript
// replays through the script front-end); what only moves the front-end's own state (focus,
// cursor, scroll, an open menu) posts nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ZK5UICHR.h"
#include "ZK5UIMDL.h"
#include "ZK5UIVEW.h"

namespace zk5ui::term {

enum class KeyCode : uint8_t {
  character, tab, backTab, up, down, left, right, home, end, pageUp, pageDown, ctrlPageUp,
  ctrlPageDown, enter, escape, backspace, del, insert, f6, f7, f8, f9, f10,
};

struct Key {
  KeyCode code = KeyCode::character;
  uint32_t character = 0;  // the code point of a typed character
};
inline Key key(KeyCode code) { return Key{code, 0}; }
inline Key typed(uint32_t character) { return Key{KeyCode::character, character}; }

struct Click {
  enum class Kind : uint8_t { press, doubleClick, wheelUp, wheelDown };
  int x = 0, y = 0;
  Kind kind = Kind::press;
};

class Keys : public Observer {
 public:
  Keys(Server& server, State& state, Charset charset);
  ~Keys() override;
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  // Where the scenario lines of the acts go (the transcript's "> LINE").
  void setRecorder(std::function<void(const std::string&)> recorder) { recorder_ = std::move(recorder); }

  // Brings the front-end's state in line with the model (windows opened and closed, focus).
  void sync();
  void key(const Key& key);
  void click(const Click& click, const Frame& frame);
  // A message window: its keys and clicks; the answer once given.
  std::optional<uint16_t> messageKey(const Key& key);
  std::optional<uint16_t> messageClick(const Click& click, const Frame& frame);
  // The default button of the message box (Esc, a stop).
  uint16_t messageDefault() const;

  // What the last calls did: a refused act or key (the driver beeps), a change to redraw.
  bool takeBeep() { return std::exchange(beep_, false); }
  bool takeChanged() { return std::exchange(changed_, false); }
  void touch() { changed_ = true; }

  // The window that keys go to: the modal panel, else the topmost.
  Instance* activeWindow();

  void opened(const Instance&) override { changed_ = true; }
  void displayed(const Instance&) override;
  void hidden(const Instance&) override { changed_ = true; }
  void closed(const Instance&) override;
  void pageShown(const Instance&, const Control&, const Page&) override { changed_ = true; }
  void titleSet(const Instance&) override { changed_ = true; }
  void textSet(const Instance&, uint16_t control, uint16_t element, const std::string& text) override;
  void statusSet(const Instance&, uint16_t, uint16_t, const std::string&) override { changed_ = true; }
  void attributesSet(const Instance&, uint16_t control, uint16_t element, uint16_t mask, uint16_t value) override;
  void dataSet(const Instance&, const Control&) override { changed_ = true; }
  void viewSet(const Instance&, const Control&) override { changed_ = true; }
  void itemInserted(const Instance&, const Control&, const Item&) override { changed_ = true; }
  void itemRemoved(const Instance&, const Control&, uint16_t) override { changed_ = true; }
  void itemsCleared(const Instance&, const Control&) override { changed_ = true; }
  void containerAction(const Instance&, const Control&) override { changed_ = true; }
  void updateEnded(const Instance&) override { changed_ = true; }
  void messageShown(const ShownMessage&, uint16_t) override { changed_ = true; }

 private:
  // Commits a typed text (one typeText, one flag-8 event) before any other act.
  void commit();
  // An act, recorded as its scenario line; a refused one beeps (and its reason is recorded).
  void act(const std::string& line, const std::function<std::string()>& doIt);
  void setFocus(const Focus& focus);
  void moveFocus(int step);
  Instance* focusedInstance();
  Control* focusedControl();
  Instance* windowOf(const Instance& instance);
  void toFront(uint32_t serial);
  void pressDefault(Instance& window);

  void menuKey(const Key& key);
  void openMenu(Instance& window, uint16_t control, bool popup);
  void unfold(int index);
  void chooseIn(int index);
  std::vector<Item>* menuLevel(size_t depth);
  // The item at the index of the deepest level shown, and its window; null when there is none.
  const Item* menuItem(int index, Instance*& window);
  void dropKey(const Key& key);
  void editKey(const Key& key, Instance& owner, Control& control);
  void rowsKey(const Key& key, Instance& owner, Control& control);
  void turnPage(Instance& window, int step);
  void startDrag(uint16_t operation);
  void dropHere(Instance& owner, Control& control, uint16_t onto);
  void chooseRow(Instance& owner, Control& control, const Item& item, bool toggle);
  void openRow(Instance& owner, Control& control, const Item& item);
  void switchCheck(Instance& owner, Control& control);
  void switchRadio(Instance& owner, Control& control, const Item& item);

  Server& server_;
  State& state_;
  Charset charset_;
  std::function<void(const std::string&)> recorder_;
  bool beep_ = false;
  bool changed_ = true;
};

// The panel reference of scenario lines: the panel's id.
std::string panelRef(const Instance& instance);

}  // namespace zk5ui::term
