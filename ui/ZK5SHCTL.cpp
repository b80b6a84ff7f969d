/*
 * Common base of the controls. It gives operations a control type may lack a version that does
 * nothing, and it holds the shared requests to the server. Selecting and enabling are both masked
 * attribute changes. For exits, a control has one handler of its own, made on first use and
 * registered with the connection; callers' handlers are cloned into a list, and dispatchEvent
 * looks up the one to run when an event arrives.
 */
#include "ZK5SHCTL.hpp"

#include <algorithm>
#include <cstring>

#include "ZK5SHFLD.hpp"

// The base window is built without a parent; the link is kept in parent_, through which windowId()
// answers.
ZK5_Control::ZK5_Control(ZK5_Window* parent, uint16_t controlId)
    : ZK5_Window(nullptr), controlId_(controlId), parent_(parent) {}

ZK5_Control::~ZK5_Control() {
  if (exitHandler_ != nullptr) {
    // The connection has to drop its registration before the delete, or it would be left with a
    // pointer to freed memory.
    ZK5_UIConnection::forgetExitHandler(exitHandler_);
    delete exitHandler_;
    exitHandler_ = nullptr;
  }
}

// ---- The window's control operations: nothing in the base -------------------------------------

void ZK5_Control::insertObjectRecord(uint16_t, ZK5_Object*) {}
void ZK5_Control::insertObjectRecords(uint16_t, ZK5_List<ZK5_Object>&) {}
ZK5_ReturnCode ZK5_Control::insertItems(uint16_t, ZK5_List<ZK5_ListBoxItem>&) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Control::insertTexts(uint16_t, ZK5_List<ZK5_String>&) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Control::removeItem(uint16_t, ZK5_ListBoxItem*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Control::setItemText(uint16_t, ZK5_ListBoxItem*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Control::fetchItem(uint16_t, ZK5_ListBoxItem*) { return ZK5_ReturnCode(); }
void ZK5_Control::removeAllItems(uint16_t, uint16_t) {}
uint32_t ZK5_Control::itemCount(uint16_t, uint16_t, uint16_t) { return 0; }
void ZK5_Control::selectedItems(ZK5_List<ZK5_ListBoxItem>&, uint16_t, uint16_t) {}
void ZK5_Control::setControlText(ZK5_String&, uint16_t, uint16_t) {}
void ZK5_Control::setControlValue(uint16_t, uint16_t, uint16_t) {}
void ZK5_Control::setControlState(uint32_t, uint16_t, uint16_t) {}
void ZK5_Control::setTexts(ZK5_List<ZK5_String>&, uint16_t, uint16_t) {}
void ZK5_Control::setItems(ZK5_List<ZK5_ListBoxItem>&, uint16_t, uint16_t) {}
// The empty getters leave their output as it was, so a caller that may reach them must initialise
// the variable first.
void ZK5_Control::getControlText(ZK5_String&, uint16_t, uint16_t) {}
void ZK5_Control::getControlTextChars(char*, uint16_t, uint16_t, uint16_t) {}
void ZK5_Control::getControlState(uint16_t&, uint16_t, uint16_t) {}
void ZK5_Control::getControlValue(uint32_t&, uint16_t, uint16_t) {}
void ZK5_Control::allItems(ZK5_List<ZK5_ListBoxItem>&, uint16_t, uint16_t) {}

uint16_t ZK5_Control::windowId() const { return parent_ != nullptr ? parent_->windowId() : 0; }

// ---- Operations of controls -------------------------------------------------------------------

void ZK5_Control::dispatchEvent() {
  const ZK5_UIEventRecord& record = currentEventRecord();
  const uint16_t flags = record.flags();
  const uint16_t value = record.value();
  // A drop-down list addresses its item list under its control id plus 5.
  const auto listKey = static_cast<uint16_t>(record.controlId() + 5);
  // The lookups run in a fixed order and the first match wins, so at most one handler is invoked.
  // For control 20 and value 3 the key pairs tried are (3, 0), then (25, 3), then (0, 3).
  ZK5_WindowHandler* handler = handlerFor(flags, value, 0);
  if (handler == nullptr) handler = handlerFor(flags, listKey, value);
  if (handler == nullptr) handler = handlerFor(flags, 0, value);
  if (handler != nullptr) handler->invoke();
}

void ZK5_Control::controlEvent(uint16_t) {}

void ZK5_Control::appendHandler(ZK5_WindowHandler* handler) {
  ZK5_List<ZK5_WindowHandler>& list = handlerList();
  list.toLast();
  (void)list.append(handler);
}

void ZK5_Control::deselectAll(void*) {}
void ZK5_Control::selectAll(void*) {}

// The mask says which attribute bits the request is about and the value gives their new state:
// disable passes the enabled bit with value 0, while enable passes that bit in both places.
void ZK5_Control::changeAttributes(uint16_t controlId, uint16_t item, uint16_t subItem, uint16_t mask,
                                   uint16_t value) {
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_ATTRIBUTES, controlId, item, subItem);
  action.setDataWord(ZK5_UI_ATTR_DATA_MASK, mask);
  action.setDataWord(ZK5_UI_ATTR_DATA_VALUE, value);
  action.execute();
}

void ZK5_Control::copyTextChars(char* buffer, uint16_t capacity, const ZK5_String& text, bool keepTrailingBlanks) {
  // The zero check also protects the subtraction below, which would wrap to a huge length.
  if (buffer == nullptr || capacity == 0) return;
  // Capacity includes the terminator: with capacity 5, "ABCDEF" is copied as "ABCD".
  const std::size_t length = std::min<std::size_t>(text.length(), capacity - 1u);
  std::memcpy(buffer, static_cast<const char*>(text), length);
  buffer[length] = '\0';
  if (keepTrailingBlanks) return;
  // Trimming follows the cut, so blanks that end up last because of it go too. Text made up of
  // blanks becomes empty, and the test on i stops the loop at the start of the buffer.
  for (std::size_t i = length; i > 0 && buffer[i - 1] == ' '; --i) buffer[i - 1] = '\0';
}

void ZK5_Control::valueOfText(uint32_t& value, uint16_t controlId, uint16_t item) {
  ZK5_String text;
  getControlText(text, controlId, item);
  // The text is converted as a signed number first, so -1 comes out as 4294967295.
  value = static_cast<uint32_t>(static_cast<int32_t>(text));
}

// Built on the virtual getControlValue. A class that uses this for its state must not derive its
// value from getControlState, as the check box does, or the two would call each other without end.
void ZK5_Control::stateOfText(uint16_t& state, uint16_t controlId, uint16_t item) {
  uint32_t value = 0;
  getControlValue(value, controlId, item);
  // Keeps the low 16 bits, so a value of 65537 gives state 1.
  state = static_cast<uint16_t>(value & 0xFFFFu);
}

void ZK5_Control::deselectItem(uint16_t controlId, uint16_t item, uint16_t subItem) {
  changeAttributes(controlId, item, subItem, ZK5_UI_ATTR_SELECTED, 0);
}
void ZK5_Control::selectItem(uint16_t controlId, uint16_t item, uint16_t subItem) {
  changeAttributes(controlId, item, subItem, ZK5_UI_ATTR_SELECTED, ZK5_UI_ATTR_SELECTED);
}
void ZK5_Control::selectItemByText(uint16_t, const char*) {}
void ZK5_Control::enable(uint16_t controlId, uint16_t item, uint16_t subItem) {
  changeAttributes(controlId, item, subItem, ZK5_UI_ATTR_ENABLED, ZK5_UI_ATTR_ENABLED);
}
void ZK5_Control::disable(uint16_t controlId, uint16_t item, uint16_t subItem) {
  changeAttributes(controlId, item, subItem, ZK5_UI_ATTR_ENABLED, 0);
}
void ZK5_Control::showValueList(ZK5_ValueFieldList&, uint16_t, uint16_t) {}
void ZK5_Control::readValueList(ZK5_ValueFieldList&, uint16_t, uint16_t) {}
ZK5_ReturnCode ZK5_Control::insertRecord(ZK5_Object*) { return ZK5_ReturnCode(); }
void ZK5_Control::readInto(void*, uint16_t, uint16_t) {}
void ZK5_Control::selectView1() {}
void ZK5_Control::selectView8() {}

ZK5_WindowHandler& ZK5_Control::ownExitHandler() {
  if (exitHandler_ == nullptr) {
    // Bound to dispatchEvent with the control id as its key, this handler serves all exits of the
    // control. The destructor unregisters and deletes it.
    exitHandler_ = new ZK5_WindowHandlerOf<ZK5_Control>(this, &ZK5_Control::dispatchEvent, controlId_);
    ZK5_UIConnection::registerExitHandler(exitHandler_, this);
  }
  return *exitHandler_;
}

void ZK5_Control::setUserExit(ZK5_WindowHandler& handler) {
  ZK5_WindowHandler& own = ownExitHandler();
  unsigned char block[ZK5_UI_EXIT_BLOCK_SIZE] = {};
  uint16_t id = handler.id();
  uint16_t event = handler.event();
  uint16_t item = handler.itemKey();
  // When the caller's keys equal those of the own handler, the flags are merged into the own
  // handler and its id goes to the server in place of the caller's.
  if (handler.event() == own.event() && handler.itemKey() == own.itemKey()) {
    own.addFlags(handler.flags());
    id = own.id();
    event = own.event();
    item = own.itemKey();
  }
  // The clone lets the caller reuse or destroy its handler. It must be in the list before the mask
  // is gathered, so that the new flags are counted.
  appendHandler(handler.clone());
  // The any-event key is registered as 0. The server keeps one registration per keys, so it names
  // the events of every handler registered under them, the own exit handler's included.
  auto serverKey = [](uint16_t key) { return key == ZK5_WindowHandler::kAnyEvent ? uint16_t{0} : key; };
  event = serverKey(event);
  uint16_t mask = 0;
  if (event == own.event() && item == own.itemKey()) mask = own.flags();
  for (ZK5_WindowHandler* each = handlerList().first(); each != nullptr; each = handlerList().next()) {
    // Flags are combined and not replaced, since a later registration must still cover the earlier
    // ones: handlers with flags 2 and 4 under the same keys give mask 6.
    if (serverKey(each->event()) == event && each->itemKey() == item) mask = static_cast<uint16_t>(mask | each->flags());
  }
  ZK5_setU16(block, ZK5_UI_EXIT_HANDLER, id);
  ZK5_setU16(block, ZK5_UI_EXIT_EVENT_KEY, event);
  ZK5_setU16(block, ZK5_UI_EXIT_ITEM_KEY, item);
  ZK5_setU16(block, ZK5_UI_EXIT_MASK, mask);
  // The own handler goes with the request, not the caller's, so the choice among the control's
  // handlers is left to dispatchEvent.
  uiConnection()->setUserExit(*this, own, block);
}

void ZK5_Control::promptText(ZK5_String& text, uint16_t controlId, uint16_t) {
  // The prompt is read from the control whose id is one higher: for control 40 the query asks for
  // the text of 41. The item argument is not used.
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, static_cast<uint16_t>(controlId + 1), 0, 0);
  query.execute();
  text = query.replyText();
  text.strip(1);
}
