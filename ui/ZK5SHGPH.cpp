/*
 * Carries out what the program's windows have in common: their life from open to deletion,
 * operations on controls by id, panel actions, and the routing of user exits. Opening gets the
 * panel, builds and fills the controls and then displays; closing asks closeRequested, runs the
 * close handlers, closes the panel and updates the window list. Most control operations look the
 * control up and pass the call to it. Panel events reach the window's one exit handler, which
 * passes them to the registered handlers. A set of live addresses and a serial for each window let
 * code test a saved pointer.
 */
#include "ZK5SHGPH.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ZK5FAR.h"
#include "ZK5SHCTL.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHLBX.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr const char* kModule = "ZK5SHGPH";
constexpr const char* kWindowResourceName = "ZK5SHWIN.ZK5NODE";

// The addresses of every window and control that exists. A folder's records are windows too, one
// per element, so tens of thousands come and go with each reload: the set is open-addressed, an
// insert costs no allocation of its own and a lookup touches a word or two.
class WindowSet {
 public:
  void insert(const ZK5_Window* window) {
    // Probing ends at an empty slot, so at least half the slots must stay empty. With 64 slots and
    // 32 used, (32 + 1) * 2 = 66 exceeds 64 and rebuild runs first; the very first insert finds no
    // slots and gets its table the same way.
    if ((used_ + 1) * 2 > slots_.size()) rebuild();
    const uintptr_t key = keyOf(window);
    size_t reuse = SIZE_MAX;
    size_t i = home(key);
    for (;; i = (i + 1) & mask()) {
      if (slots_[i] == key) return;
      // Remembers the first gap but probes on, because the key may still stand further along;
      // taking the gap at once could enter a window twice.
      if (slots_[i] == kGone && reuse == SIZE_MAX) reuse = i;
      if (slots_[i] == kEmpty) break;
    }
    if (reuse != SIZE_MAX) {
      // A reused gap is already counted in used_, so only live_ grows.
      slots_[reuse] = key;
    } else {
      slots_[i] = key;
      ++used_;
    }
    ++live_;
  }
  void erase(const ZK5_Window* window) {
    if (const size_t i = find(keyOf(window)); i != SIZE_MAX) {
      // The slot becomes a gap and not an empty one: an empty slot would end the probe for a key
      // that was placed beyond it.
      slots_[i] = kGone;
      --live_;
    }
  }
  bool contains(const ZK5_Window* window) const { return find(keyOf(window)) != SIZE_MAX; }

 private:
  static constexpr uintptr_t kEmpty = 0;
  static constexpr uintptr_t kGone = 1;  // no window lies at address 1
  static uintptr_t keyOf(const ZK5_Window* window) { return reinterpret_cast<uintptr_t>(window); }
  // Works as a remainder only because the slot count is a power of two; with 64 slots the mask is
  // 63.
  size_t mask() const { return slots_.size() - 1; }
  size_t home(uintptr_t key) const {
    // The low four bits drop out, since heap addresses tend to share them. Higher bits of the
    // product choose the slot, which scatters windows allocated side by side.
    return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & mask();
  }
  size_t find(uintptr_t key) const {
    // Without this test an empty table would give a mask of SIZE_MAX and an index outside the
    // slots. The marker values 0 and 1 must not match as windows either.
    if (slots_.empty() || key <= kGone) return SIZE_MAX;
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      if (slots_[i] == key) return i;
      if (slots_[i] == kEmpty) return SIZE_MAX;
    }
  }
  // Room for four times the live windows (at least 64 slots), without the gaps erasures left.
  void rebuild() {
    // With 33 live windows the size doubles from 64 to 128 and then 256, as 128 is below 132; with
    // 10 it stays at 64 and only the gaps go.
    size_t size = 64;
    while (size < live_ * 4) size *= 2;
    std::vector<uintptr_t> old(size, kEmpty);
    old.swap(slots_);
    used_ = live_;
    for (uintptr_t key : old) {
      if (key <= kGone) continue;
      size_t i = home(key);
      while (slots_[i] != kEmpty) i = (i + 1) & mask();
      slots_[i] = key;
    }
  }

  std::vector<uintptr_t> slots_;
  size_t used_ = 0;  // slots that are not empty: live windows and the gaps erasures left
  size_t live_ = 0;
};

// Built on first use and kept for the run.
WindowSet& liveWindows() {
  // Allocated and not deleted, so a window destroyed during static teardown can still take itself
  // out of the set.
  static auto* set = new WindowSet();
  return *set;
}

// Raised before use, so the first window gets 1 and ZK5_windowSerial can return 0 for no window.
uint32_t windowSerials = 0;

}  // namespace

ZK5_WindowFrameworkHooks& ZK5_windowFrameworkHooks() {
  static ZK5_WindowFrameworkHooks hooks;
  return hooks;
}

void ZK5_listedNodes(ZK5_List<ZK5_ResourceOwner>& nodes) {
  if (auto* fill = ZK5_windowFrameworkHooks().listedNodes) fill(nodes);
}

bool ZK5_isLiveWindow(const ZK5_Window* window) {
  // The order matters: isLive looks only at the address, and the object may be read only once that
  // has succeeded.
  return ZK5_Window::isLive(window) && !window->isBeingDestroyed();
}

bool ZK5_isLiveWindow(const ZK5_Window* window, uint32_t serial) {
  // Tells a window from a later one at the same address: if window 7 is deleted and window 8 takes
  // its place in memory, a pointer saved with serial 7 fails.
  return ZK5_isLiveWindow(window) && window->serial() == serial;
}

uint32_t ZK5_windowSerial(const ZK5_Window* window) { return window != nullptr ? window->serial() : 0; }

bool ZK5_Window::isLive(const ZK5_Window* window) {
  return window != nullptr && liveWindows().contains(window);
}

ZK5_Window::ZK5_Window(ZK5_Model* model) : ZK5_WindowBase(model), serial_(++windowSerials) {
  liveWindows().insert(this);
}

ZK5_Window::~ZK5_Window() {
  // Set before close, so that ZK5_isLiveWindow answers false from here on and windowClosed does
  // not queue an object that is already being deleted.
  destroying_ = true;
  if (windowId_ != 0) {
    // Virtual calls made in this destructor end at ZK5_Window's own versions, because the derived
    // part is gone already: closeRequested here is the one that returns closeWord_.
    close();
    // A window that refused to close still goes: its panel and exits must not outlive it.
    if (windowId_ != 0) closeForced();
  }
  if (listed_) {
    listed_ = false;
    if (ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks(); hooks.removeWindow != nullptr) {
      hooks.removeWindow(this);
    }
  }
  delete controls_;
  controls_ = nullptr;
  if (exitHandler_ != nullptr) {
    // The connection must drop its pointer before the handler is deleted.
    ZK5_UIConnection::forgetExitHandler(exitHandler_);
    delete exitHandler_;
    exitHandler_ = nullptr;
  }
  delete handlers_;
  handlers_ = nullptr;
  delete closeHandlers_;
  closeHandlers_ = nullptr;
  ZK5_UIConnection::windowGone(this);
  liveWindows().erase(this);
}

// ---- Open and close ---------------------------------------------------------------------------

ZK5_ReturnCode ZK5_Window::open() {
  // The order counts. addHandler drops a handler whose control is not there, so createControls
  // precedes initWindow; loadWindow fills the controls before they are first displayed; and the
  // window is listed before displayPanel, which for a modal window runs a loop of its own.
  requestPanel();
  createControls();
  initWindow();
  loadWindow();
  if (ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks(); hooks.addWindow != nullptr) {
    hooks.addWindow(this);
    listed_ = true;
  }
  displayPanel();
  afterDisplay();
  return ZK5_ReturnCode();
}

uint16_t ZK5_Window::isModal() { return 0; }
uint16_t ZK5_Window::keepsPanelOnClose() { return 0; }
int16_t ZK5_Window::closeRequested() { return closeWord_; }
void ZK5_Window::afterDisplay() {}

void ZK5_Window::close() {
  // Only -1 refuses the close; other answers let it go on.
  if (closeRequested() == -1) return;
  closeForced();
}

void ZK5_Window::closeForced() {
  // Close handlers run while the panel is still open and the window still has its id.
  dispatchToCloseHandlers(kCloseEvent, 0, 0);
  if (keepsPanelOnClose() == 0) {
    ZK5_PanelAction closing(this, ZK5_UI_KIND_CLOSE, 0);
    closing.execute();
    ZK5_UIConnection::panelClosed(this);
  }
  windowClosed();
}

void ZK5_Window::windowClosed() {
  const bool keepsPanel = keepsPanelOnClose() != 0;
  // This and the queueing below are alternatives: with isClosing at 0 the model hears of the
  // close, otherwise the object is queued for deletion. A window that keeps its panel does
  // neither.
  if (isClosing() == 0 && !keepsPanel && model() != nullptr) (void)model()->windowClosed(this);
  if (ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks(); hooks.removeWindow != nullptr) {
    hooks.removeWindow(this);
  }
  listed_ = false;
  // Deleted at the next receive time-out, outside the user exit that closed it.
  if (isClosing() != 0 && !keepsPanel && !destroying_) ZK5_queueForDeletion(this);
  // The id is released last: a nonzero id is what tells the destructor that the window is still
  // open.
  setWindowId(0);
}

void ZK5_Window::displayAgain() {
  if (windowId() != 0) uiConnection()->redisplayPanel(*this);
}

uint16_t ZK5_Window::isChanged() { return 0; }
void ZK5_Window::setChanged() {}
void ZK5_Window::clearChanged() {}

// ---- Control operations by control id ---------------------------------------------------------

void ZK5_Window::missingControl(uint16_t controlId, uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String(kModule), line);
  rc.setMessageNumber(ZK5_message("noSuchControl"));
  rc.addInsertText(ZK5_String(controlId));
  // This has to leave by raising: controlFor and registerWithMask use the control pointer straight
  // after the call.
  excp_raise(1);
}

// Callers pass their own __LINE__, so the recorded event names the operation that asked for the
// missing control, not this helper.
ZK5_Control& ZK5_Window::controlFor(uint16_t controlId, uint32_t line) {
  ZK5_Control* control = findControl(controlId);
  if (control == nullptr) missingControl(controlId, line);
  return *control;
}

void ZK5_Window::insertObjectRecord(uint16_t controlId, ZK5_Object* object) {
  // A missing control is passed over here, while insertObjectRecords and the operations after it
  // raise an error through controlFor.
  if (ZK5_Control* control = findControl(controlId)) (void)control->insertRecord(object);
}
void ZK5_Window::insertObjectRecords(uint16_t controlId, ZK5_List<ZK5_Object>& objects) {
  controlFor(controlId, __LINE__).insertObjectRecords(controlId, objects);
}
ZK5_ReturnCode ZK5_Window::insertItems(uint16_t controlId, ZK5_List<ZK5_ListBoxItem>& items) {
  return controlFor(controlId, __LINE__).insertItems(controlId, items);
}
ZK5_ReturnCode ZK5_Window::insertTexts(uint16_t controlId, ZK5_List<ZK5_String>& texts) {
  return controlFor(controlId, __LINE__).insertTexts(controlId, texts);
}
ZK5_ReturnCode ZK5_Window::removeItem(uint16_t controlId, ZK5_ListBoxItem* item) {
  return controlFor(controlId, __LINE__).removeItem(controlId, item);
}
ZK5_ReturnCode ZK5_Window::setItemText(uint16_t controlId, ZK5_ListBoxItem* item) {
  return controlFor(controlId, __LINE__).setItemText(controlId, item);
}
ZK5_ReturnCode ZK5_Window::fetchItem(uint16_t controlId, ZK5_ListBoxItem* item) {
  return controlFor(controlId, __LINE__).fetchItem(controlId, item);
}
void ZK5_Window::removeAllItems(uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).removeAllItems(controlId, item);
}
uint32_t ZK5_Window::itemCount(uint16_t controlId, uint16_t item, uint16_t subItem) {
  return controlFor(controlId, __LINE__).itemCount(controlId, item, subItem);
}
void ZK5_Window::selectedItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).selectedItems(items, controlId, item);
}
void ZK5_Window::setControlText(ZK5_String& text, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).setControlText(text, controlId, item);
}
void ZK5_Window::setControlValue(uint16_t value, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).setControlValue(value, controlId, item);
}
void ZK5_Window::setControlState(uint32_t value, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).setControlState(value, controlId, item);
}
void ZK5_Window::setControlTextChars(const char* text, uint16_t controlId, uint16_t item) {
  ZK5_String string(text);
  setControlText(string, controlId, item);
}
void ZK5_Window::setControlTextChars(uint16_t controlId, uint32_t value) {
  char text[10];
  ZK5_formatFar(value, text);
  setControlTextChars(text, controlId, 0);
}
void ZK5_Window::refresh() { loadWindow(); }
void ZK5_Window::setTexts(ZK5_List<ZK5_String>& texts, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).setTexts(texts, controlId, item);
}
void ZK5_Window::setItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).setItems(items, controlId, item);
}
void ZK5_Window::getControlText(ZK5_String& text, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).getControlText(text, controlId, item);
}
bool ZK5_Window::getControlFieldText(ZK5_String& text, uint16_t controlId, uint16_t width) {
  getControlText(text, controlId, 0);
  // A text of exactly width characters passes: with width 8, eight are accepted and nine are
  // recorded as an error. The caller's string is filled in both cases, and the recorded control id
  // lets validateAndSave put the focus there.
  if (text.length() <= width) return true;
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String(kModule), __LINE__);
  rc.setMessageNumber(ZK5_message("valueNotValid"));
  rc.setWindowId(windowId());
  rc.setControlId(controlId);
  return false;
}
void ZK5_Window::getControlTextChars(char* buffer, uint16_t capacity, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).getControlTextChars(buffer, capacity, controlId, item);
}
void ZK5_Window::getControlState(uint16_t& state, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).getControlState(state, controlId, item);
}
void ZK5_Window::getControlValue(uint32_t& value, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).getControlValue(value, controlId, item);
}
void ZK5_Window::controlValue(uint32_t& value, uint16_t controlId, uint16_t item) {
  getControlValue(value, controlId, item);
}
void ZK5_Window::allItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).allItems(items, controlId, item);
}

// ---- The panel --------------------------------------------------------------------------------

uint32_t ZK5_Window::panelParameter() { return 1; }
uint32_t ZK5_Window::ownerWindowId() { return 1; }
uint16_t ZK5_Window::displayOption() { return 0; }
uint16_t ZK5_Window::windowId() const { return windowId_; }
void ZK5_Window::initWindow() {}
void ZK5_Window::loadWindow() {}
void ZK5_Window::saveWindow() {}
const char* ZK5_Window::uiResourceName() { return kWindowResourceName; }

// ---- Targets of the menu commands -------------------------------------------------------------

// Folders take these two as the folder-window operations of their model.
void ZK5_Window::onCommand5003(void* argument) {
  if (model() != nullptr) model()->openFolderWindow(static_cast<ZK5_NodeList*>(argument));
}
void ZK5_Window::onCommand5004(void* argument) {
  if (model() != nullptr) model()->openFolderWindow2(static_cast<ZK5_NodeList*>(argument));
}
void ZK5_Window::onCommand5005() {
  if (model() != nullptr) model()->openWindow(nullptr);
}
ZK5_Control* ZK5_Window::containerControl() { return nullptr; }
void ZK5_Window::setContainerControl(ZK5_Control*) {}
void ZK5_Window::onCommand5094() {}
void ZK5_Window::onCommand5093(void*) {}
void ZK5_Window::onCommand5092(void*) {}
ZK5_Window* ZK5_Window::asFolderWindow() { return nullptr; }
void ZK5_Window::onCommand1() {}
void ZK5_Window::onCommand162() {}
// The base closeRequested returns this word, and zero lets close go on.
void ZK5_Window::onCommand2() { closeWord_ = 0; }
void ZK5_Window::onCommand153() {}
void ZK5_Window::onCommand165() {}
// An override has to record an error event to stop a save, because validateAndSave ignores the
// returned code and counts pending events.
ZK5_ReturnCode ZK5_Window::validateWindow() { return ZK5_ReturnCode(); }

// ---- Identity, connection and panel -----------------------------------------------------------

void ZK5_Window::setWindowId(uint16_t id) {
  if (windowId_ == id) return;
  // Going from id 5 to 7 releases 5 and takes 7; setting 0 only releases. The same id again does
  // nothing, so takes and releases stay paired.
  if (windowId_ != 0) ZK5_UIConnection::windowIdReleased(windowId_);
  windowId_ = id;
  if (id != 0) ZK5_UIConnection::windowIdTaken(id);
}

ZK5_UIConnection* ZK5_Window::uiConnection() { return ZK5_UIConnection::obtain(uiResourceName()); }

void ZK5_Window::requestPanel() { (void)uiConnection()->getPanel(*this); }

void ZK5_Window::displayPanel() { uiConnection()->displayPanel(*this); }

// ---- Controls ---------------------------------------------------------------------------------

ZK5_List<ZK5_Control>& ZK5_Window::controlList() {
  // Made on first need; until then the pointer is null, which findControl and controlSnapshot test
  // for.
  if (controls_ == nullptr) controls_ = new ZK5_List<ZK5_Control>(true);
  return *controls_;
}

ZK5_Control* ZK5_Window::findControl(uint16_t controlId) {
  if (controls_ == nullptr) return nullptr;
  // Moves the list's own cursor, so it must not be called inside another first/next walk over the
  // controls. If two controls share an id, the first is found.
  for (ZK5_Control* control = controls_->first(); control != nullptr; control = controls_->next()) {
    if (control->controlId() == controlId) return control;
  }
  return nullptr;
}

// The copy lets callers run operations that look controls up again, as enableControl does through
// findControl, without disturbing their walk.
std::vector<ZK5_Control*> ZK5_Window::controlSnapshot() {
  std::vector<ZK5_Control*> controls;
  if (controls_ == nullptr) return controls;
  for (ZK5_Control* control = controls_->first(); control != nullptr; control = controls_->next()) {
    controls.push_back(control);
  }
  return controls;
}

void ZK5_Window::enableControl(uint16_t controlId, uint16_t item, uint16_t subItem) {
  controlFor(controlId, __LINE__).enable(controlId, item, subItem);
}
void ZK5_Window::disableControl(uint16_t controlId, uint16_t item, uint16_t subItem) {
  controlFor(controlId, __LINE__).disable(controlId, item, subItem);
}
void ZK5_Window::selectControlItem(uint16_t controlId, uint16_t item, uint16_t subItem) {
  controlFor(controlId, __LINE__).selectItem(controlId, item, subItem);
}
void ZK5_Window::deselectControlItem(uint16_t controlId, uint16_t item, uint16_t subItem) {
  controlFor(controlId, __LINE__).deselectItem(controlId, item, subItem);
}
void ZK5_Window::selectControlItemByText(uint16_t controlId, const char* text) {
  controlFor(controlId, __LINE__).selectItemByText(controlId, text);
}
void ZK5_Window::selectControlObject(uint16_t controlId, const ZK5_ListBoxItem& item) {
  controlFor(controlId, __LINE__).selectItem(controlId, item.id, 0);
}
void ZK5_Window::firstSelectedItem(ZK5_ListBoxItem& item, uint16_t controlId) {
  ZK5_List<ZK5_ListBoxItem> selected;  // the control's own items: not owned here
  selectedItems(selected, controlId, 0);
  // With nothing selected, item keeps its old contents.
  if (ZK5_ListBoxItem* first = selected.first()) item.copyFrom(*first);
}
void ZK5_Window::showControlValues(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).showValueList(values, controlId, item);
}
void ZK5_Window::readControlValues(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).readValueList(values, controlId, item);
}
void ZK5_Window::readControl(void* target, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).readInto(target, controlId, item);
}
void ZK5_Window::controlPromptText(ZK5_String& text, uint16_t controlId, uint16_t item) {
  controlFor(controlId, __LINE__).promptText(text, controlId, item);
}
void ZK5_Window::controlText(ZK5_String& text, uint16_t controlId, uint16_t item) {
  getControlText(text, controlId, item);
}

void ZK5_Window::enableAllControls() {
  for (ZK5_Control* control : controlSnapshot()) enableControl(control->controlId(), 0, 0);
}

void ZK5_Window::disableAllControls() {
  for (ZK5_Control* control : controlSnapshot()) disableControl(control->controlId(), 0, 0);
}

void ZK5_Window::enabledControlIds(ZK5_List<uint16_t>& ids) {
  for (ZK5_Control* control : controlSnapshot()) {
    if (enabledAttribute(control->controlId(), 0, 0) == 0) continue;
    ids.toLast();
    (void)ids.append(new uint16_t(control->controlId()));
  }
}

void ZK5_Window::focusFirstControl(uint16_t flag) {
  if (flag != 0 || controls_ == nullptr) return;
  if (ZK5_Control* first = controls_->first()) focusControl(first->controlId(), 0);
}

// ---- Panel actions ----------------------------------------------------------------------------

void ZK5_Window::setTitle(const ZK5_String& text) {
  // Control id 0 addresses the window itself, so the text becomes its title.
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_TEXT, 0);
  action.setDataPointer(ZK5_UI_TEXT_DATA_TEXT, static_cast<const char*>(text));
  action.execute();
}

ZK5_String ZK5_Window::title() {
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, 0);
  query.execute();
  return query.replyText();
}

void ZK5_Window::setStatusText(const ZK5_String& text, uint16_t controlId, uint16_t item, uint16_t subItem) {
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_STATUS, controlId, item, subItem);
  action.setDataPointer(ZK5_UI_TEXT_DATA_TEXT, static_cast<const char*>(text));
  action.execute();
}

void ZK5_Window::setControlData(uint32_t valueA, uint32_t valueB, uint16_t word, uint16_t controlId, uint16_t item,
                                uint16_t subItem) {
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_DATA, controlId, item, subItem);
  action.setDataLong(ZK5_UI_DATA_VALUE_A, valueA);
  action.setDataLong(ZK5_UI_DATA_VALUE_B, valueB);
  action.setDataWord(ZK5_UI_DATA_WORD, word);
  action.execute();
}

void ZK5_Window::setControlAttributes(uint16_t controlId, uint16_t item, uint16_t subItem) {
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_ATTRIBUTES, controlId, item, subItem);
  // The mask names the bits to change and the value their new state; with the same bit in both,
  // that attribute is turned on and the rest are left alone.
  action.setDataWord(ZK5_UI_ATTR_DATA_MASK, ZK5_UI_ATTR_MARK);
  action.setDataWord(ZK5_UI_ATTR_DATA_VALUE, ZK5_UI_ATTR_MARK);
  action.execute();
}

// Id 0 asks for the window rather than a control. validateAndSave gets here that way when the
// failed check named no control.
void ZK5_Window::focusControl(uint16_t controlId, uint16_t item) {
  if (controlId == 0) {
    // A modal window is inside its own loop already: it is shown again, not looped again.
    if (isModal() != 0) displayAgain();
    else displayPanel();
    return;
  }
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_ATTRIBUTES, controlId, item, 0);
  action.setDataWord(ZK5_UI_ATTR_DATA_MASK, ZK5_UI_ATTR_FOCUS);
  action.setDataWord(ZK5_UI_ATTR_DATA_VALUE, ZK5_UI_ATTR_FOCUS);
  action.execute();
}

uint16_t ZK5_Window::enabledAttribute(uint16_t controlId, uint16_t item, uint16_t subItem) {
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_ATTRIBUTES, controlId, item, subItem);
  query.execute();
  // Returns the bare attribute bit, which need not be 1; isControlEnabled turns it into 0 or 1.
  return static_cast<uint16_t>(query.replyWord(ZK5_UI_ATTR_DATA_VALUE) & ZK5_UI_ATTR_ENABLED);
}

uint16_t ZK5_Window::isControlEnabled(uint16_t controlId, uint16_t item, uint16_t subItem) {
  return enabledAttribute(controlId, item, subItem) != 0 ? 1 : 0;
}

uint16_t ZK5_Window::isControlSelected(uint16_t controlId, uint16_t item, uint16_t subItem) {
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_ATTRIBUTES, controlId, item, subItem);
  query.execute();
  return (query.replyWord(ZK5_UI_ATTR_DATA_VALUE) & ZK5_UI_ATTR_SELECTED) != 0 ? 1 : 0;
}

void ZK5_Window::sendWindowAction(uint16_t kind) {
  unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
  ZK5_setU16(block, ZK5_UI_ACTION_KIND, kind);
  (void)uiConnection()->panelAction(*this, block);
}

// Goes together with windowAction6: an update begun here is ended there.
void ZK5_Window::windowAction5() { sendWindowAction(ZK5_UI_KIND_BEGIN_UPDATE); }
void ZK5_Window::windowAction6() { sendWindowAction(ZK5_UI_KIND_END_UPDATE); }

void ZK5_Window::windowAction9() {
  ZK5_PanelAction action(this, ZK5_UI_KIND_HIDE, 0);
  action.execute();
}

void ZK5_Window::showProductInformation() {
  auto* show = ZK5_windowFrameworkHooks().showProductInformation;
  if (show == nullptr) ZK5_raiseInternalError("ZK5SHGPH", __LINE__, 1);
  show();
}

// ---- Handlers and user exits ------------------------------------------------------------------

ZK5_WindowHandler& ZK5_Window::ownExitHandler() {
  // One handler object stands for the window on the panel side; later registrations add flags to
  // it instead of making another. It is registered with the connection once and stays until the
  // destructor has it forgotten.
  if (exitHandler_ == nullptr) {
    exitHandler_ = new ZK5_WindowHandlerOf<ZK5_Window>(this, &ZK5_Window::windowExitRoutine, 0);
    ZK5_UIConnection::registerExitHandler(exitHandler_, this);
  }
  return *exitHandler_;
}

ZK5_List<ZK5_WindowHandler>& ZK5_Window::handlerList() {
  if (handlers_ == nullptr) handlers_ = new ZK5_List<ZK5_WindowHandler>(true);
  return *handlers_;
}

ZK5_List<ZK5_WindowHandler>& ZK5_Window::closeHandlerList() {
  if (closeHandlers_ == nullptr) closeHandlers_ = new ZK5_List<ZK5_WindowHandler>(true);
  return *closeHandlers_;
}

void ZK5_Window::addToHandlerLists(ZK5_WindowHandler* handler) {
  // The list keeps the pointer itself, so the caller passes a clone and not a local handler.
  ZK5_List<ZK5_WindowHandler>& list = handler->isCloseHandler() != 0 ? closeHandlerList() : handlerList();
  list.toLast();
  (void)list.append(handler);
}

void ZK5_Window::setUserExit(ZK5_WindowHandler& handler) {
  ZK5_WindowHandler& own = ownExitHandler();
  unsigned char block[ZK5_UI_EXIT_BLOCK_SIZE] = {};
  // Flags add up over the calls: after a handler with 2 and one with 4 the block carries 6, so a
  // later registration does not cut off the events of an earlier one.
  own.addFlags(handler.flags());
  ZK5_setU16(block, ZK5_UI_EXIT_MASK, own.flags());
  ZK5_setU16(block, ZK5_UI_EXIT_HANDLER, own.id());
  ZK5_setU16(block, ZK5_UI_EXIT_EVENT_KEY, own.event());
  ZK5_setU16(block, ZK5_UI_EXIT_ITEM_KEY, own.itemKey());
  // The clone lets the caller's handler go out of scope, and it is in the list before the exit is
  // set, so an event can find it at once.
  addToHandlerLists(handler.clone());
  uiConnection()->setUserExit(*this, own, block);
}

void ZK5_Window::setCloseExit(ZK5_WindowHandler& handler) {
  handler.setFlags(kCloseEvent);
  setUserExit(handler);
}

void ZK5_Window::registerWindowExits() {
  ZK5_WindowHandlerOf<ZK5_Window> handler(this, &ZK5_Window::controlEventRoutine, 0);
  handler.setFlags(kControlEvent);
  setUserExit(handler);
  // The same local object serves twice, because setUserExit has stored a clone of its first form.
  handler.rebind(this, &ZK5_Window::close, 0);
  handler.setFlags(kCloseEvent);
  setUserExit(handler);
}

void ZK5_Window::addHandler(ZK5_WindowHandler& handler) {
  ZK5_WindowHandler* copy = handler.clone();
  // The flags are set on the copy, so the caller's handler stays as it is. The copy passes to the
  // control; without a matching control it is deleted and the handler is silently dropped.
  copy->setFlags(kControlEvent);
  if (ZK5_Control* control = findControl(copy->id())) {
    control->appendHandler(copy);
    return;
  }
  delete copy;
}

void ZK5_Window::addHandlerFor(uint16_t controlId) {
  ZK5_WindowHandlerOf<ZK5_Window> handler(this, &ZK5_Window::validateAndSave, controlId);
  addHandler(handler);
}

void ZK5_Window::registerWithMask(ZK5_WindowHandler& handler, uint16_t mask, uint32_t line) {
  ZK5_Control* control = findControl(handler.id());
  // Unlike addHandler, this raises an error for a missing control. The mask goes into the caller's
  // own handler.
  if (control == nullptr) missingControl(handler.id(), line);
  handler.setFlags(mask);
  control->setUserExit(handler);
}

// This method and the six after it differ in the one mask bit they set, and pass their own line
// for the missing-control event. The numbers in the names are decimal, so 0x100 is 256.
void ZK5_Window::registerHandlerMask2(ZK5_WindowHandler& handler) { registerWithMask(handler, 2, __LINE__); }
void ZK5_Window::registerHandlerMask4(ZK5_WindowHandler& handler) { registerWithMask(handler, 4, __LINE__); }
void ZK5_Window::registerHandlerMask8(ZK5_WindowHandler& handler) { registerWithMask(handler, 8, __LINE__); }
void ZK5_Window::registerHandlerMask16(ZK5_WindowHandler& handler) { registerWithMask(handler, 0x10, __LINE__); }
void ZK5_Window::registerHandlerMask32(ZK5_WindowHandler& handler) { registerWithMask(handler, 0x20, __LINE__); }
void ZK5_Window::registerHandlerMask128(ZK5_WindowHandler& handler) { registerWithMask(handler, 0x80, __LINE__); }
void ZK5_Window::registerHandlerMask256(ZK5_WindowHandler& handler) { registerWithMask(handler, 0x100, __LINE__); }

ZK5_WindowHandler* ZK5_Window::handlerFor(uint16_t flags, uint16_t event, uint16_t item) {
  if (handlers_ == nullptr) return nullptr;
  for (ZK5_WindowHandler* handler = handlers_->first(); handler != nullptr; handler = handlers_->next()) {
    if (handler->answers(flags, event, item)) return handler;
  }
  return nullptr;
}

void ZK5_Window::dispatchTo(ZK5_List<ZK5_WindowHandler>* list, uint16_t flags, uint16_t event, uint16_t item) {
  if (list == nullptr) return;
  // A handler may register further handlers (which moves the list's cursor): walk a copy. Handlers
  // leave the lists only with their window.
  std::vector<ZK5_WindowHandler*> handlers;
  for (ZK5_WindowHandler* handler = list->first(); handler != nullptr; handler = list->next()) {
    handlers.push_back(handler);
  }
  // The serial is kept on the stack because a handler may delete this window.
  const uint32_t serial = serial_;
  for (ZK5_WindowHandler* handler : handlers) {
    // Checked before each handler, since the handlers go with their window. isLive compares the
    // address alone, so serial_ is read only when some window is there; a differing serial means a
    // new window at the same address.
    if (!isLive(this) || serial_ != serial) return;
    if (handler->event() != event || handler->itemKey() != item) continue;
    // Event and item have to be equal, whereas flags need only share a bit: 6 reaches a handler
    // with 2 or 4. Flags 0 skips the test.
    if (flags != 0 && (handler->flags() & flags) == 0) continue;
    handler->invoke();
  }
}

void ZK5_Window::dispatchToHandlers(uint16_t flags, uint16_t event, uint16_t item) {
  dispatchTo(handlers_, flags, event, item);
}

void ZK5_Window::dispatchToCloseHandlers(uint16_t flags, uint16_t event, uint16_t item) {
  dispatchTo(closeHandlers_, flags, event, item);
}

void ZK5_Window::currentEventValue(uint16_t& value, uint16_t controlId) {
  value = 0;
  const ZK5_UIEventRecord& record = currentEventRecord();
  // The value counts only if the event carries flag 4 and comes from this control; otherwise the
  // caller gets 0.
  if ((record.flags() & 4) != 0 && record.controlId() == controlId) value = record.value();
}

void ZK5_Window::controlEventRoutine() {
  // Read before anything runs that could receive further events.
  const ZK5_UIEventRecord& record = currentEventRecord();
  const uint16_t controlId = record.controlId();
  const uint16_t value = record.value();
  if (ZK5_Control* control = findControl(controlId)) control->controlEvent(value);
}

// Passes event and item as 0, so only handlers registered with both at 0 are reached.
void ZK5_Window::windowExitRoutine() { dispatchToHandlers(currentEventRecord().flags(), 0, 0); }

void ZK5_Window::validateAndSave() {
  // Old events are cleared so that the count below covers this validation alone.
  ZK5_ErrorManager::clear();
  (void)validateWindow();
  ZK5_ReturnCode rc;
  if (rc.errorCount() == 0) {
    saveWindow();
    return;
  }
  (void)rc.isOK();  // the first pending event becomes current
  const uint16_t messageNumber = rc.messageNumber();
  const uint16_t failing = rc.controlId();
  focusControl(failing, 0);
  ZK5_String prompt;
  // Only a control of this window has a prompt to ask for.
  if (failing != 0 && findControl(failing) != nullptr) controlPromptText(prompt, failing, 0);
  if (ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks(); hooks.showErrorMessage != nullptr) {
    hooks.showErrorMessage(*this, messageNumber, failing, prompt);
  } else {
    (void)rc.show();
  }
  // The error has been shown, so nothing of it stays pending for a later count.
  ZK5_ErrorManager::clear();
  // The base closeRequested answers with closeWord_, which onCommand2 sets back to 0.
  setCloseWord();
}
