/*
 * Keeps an in-memory model of panels, with their controls, items and notebook pages, and lets two
 * sides work on it. Service calls such as getPanel, set and changeRecords find an instance by its
 * window id, change the model and tell the observers. Operator acts such as press and choose first
 * test whether the act is possible on the panel as it stands, then change the model where needed
 * and post an event. Events travel as byte messages, and process matches each decoded event to a
 * registered exit, fills the exit's record and calls it. Instances are keyed by a serial, with
 * window ids as a second index, so an event that outlives its panel is recognised and dropped. A
 * library must be in place before a panel can be created.
 */
#include "ZK5UIMDL.h"

#include <algorithm>

#include "ZK5CLS02.h"
#include "ZK5ENVPOST.h"
#include "ZK5UIFLD.h"

namespace zk5ui {

// ---- Events on the message queue ----------------------------------------------------------------

namespace {

// Second word of every event message, so that a type-285 message of anyone else is refused.
constexpr uint16_t kEventMagic = 0x5549;

// Page handles run from 1 up to this value. They share windows_ with the window ids that programs
// choose, so both draw on the same number space.
constexpr uint16_t kPageHandleLimit = 201;

}  // namespace

// Offsets here and in decodeEvent must change together. The message must have room for
// ZK5_UI_EVENT_MESSAGE_SIZE bytes. Bytes 14 and 15 stay unused, so that the two 32-bit fields
// start at multiples of four.
void encodeEvent(const Event& event, uint8_t* message) {
  // Clearing first gives the unused bytes a fixed value; the buffer that post hands in is not
  // initialised.
  std::memset(message, 0, ZK5_UI_EVENT_MESSAGE_SIZE);
  put16(message, 0, ZK5_MSG_UI_EVENT);
  put16(message, 2, kEventMagic);
  put16(message, 4, event.windowId);
  put16(message, 6, event.control);
  put16(message, 8, event.value);
  put16(message, 10, event.flags);
  put16(message, 12, event.page);
  put32(message, 16, event.instance);
  put32(message, 20, event.drop);
}

// Takes no length, so the caller must make sure the message reaches at least to byte 24, the end
// of the drop number. A refused message leaves the event as it was.
bool decodeEvent(const uint8_t* message, Event& event) {
  if (get16(message, 0) != ZK5_MSG_UI_EVENT || get16(message, 2) != kEventMagic) return false;
  event.windowId = get16(message, 4);
  event.control = get16(message, 6);
  event.value = get16(message, 8);
  event.flags = get16(message, 10);
  event.page = get16(message, 12);
  event.instance = get32(message, 16);
  event.drop = get32(message, 20);
  return true;
}

// ---- Controls and instances ---------------------------------------------------------------------

namespace {

// Searches depth first and tests an item before its children, so the first match in that order
// wins when an id occurs twice. The pointer leads into a vector and is lost when that vector grows
// or shrinks.
Item* findItem(std::vector<Item>& items, uint16_t id) {
  for (auto& item : items) {
    if (item.id == id) return &item;
    if (Item* inner = findItem(item.children, id)) return inner;
  }
  return nullptr;
}

// The chain of items from the top of a menu down to the item with the id; empty when absent.
bool menuPath(std::vector<Item>& items, uint16_t id, std::vector<Item*>& path) {
  for (auto& item : items) {
    // Pushed before the test and popped when neither the item nor its children match, so the path
    // holds just the ancestors and the item. For item 30 inside submenu 3 it ends as 3, 30.
    path.push_back(&item);
    if (item.id == id || menuPath(item.children, id, path)) return true;
    path.pop_back();
  }
  return false;
}

std::string panelName(const Instance& instance) {
  return instance.panel ? instance.panel->id : std::string("?");
}

}  // namespace

// Containers look records up through the index and see the top level only. Other types walk the
// tree, which also finds the entries inside submenus.
Item* Control::item(uint16_t itemId) {
  if (type == kTypeContainer) return indexedRecord(itemId);
  return findItem(items, itemId);
}

// recordIndex has one slot for each 16-bit id, holding the record's position plus one, with 0 for
// none. A lookup ends at once on a confirmed slot, or on an empty slot while the index covers all
// items; in the remaining cases the index is rebuilt.
Item* Control::indexedRecord(uint16_t recordId) {
  if (!recordIndex.empty()) {
    // A slot may be out of date, so the position is checked against the list's size and the id
    // found there before it is believed.
    const uint32_t at = recordIndex[recordId];
    if (at != 0 && at <= items.size() && items[at - 1].id == recordId) return &items[at - 1];
    // An empty slot proves that the record is absent only while the index covers as many items as
    // the list holds.
    if (at == 0 && indexedRecords == items.size()) return nullptr;
  }
  // Items put in without the index (a panel's own rows): index them once, the first of an id wins.
  recordIndex.assign(size_t{1} << 16, 0);
  for (size_t i = 0; i < items.size(); ++i)
    if (recordIndex[items[i].id] == 0) recordIndex[items[i].id] = static_cast<uint32_t>(i + 1);
  indexedRecords = items.size();
  const uint32_t at = recordIndex[recordId];
  return at != 0 ? &items[at - 1] : nullptr;
}

// Keeps the index in step with the list while it covers all items. With three records indexed, the
// new one makes the size 4, the count of 3 equals 4 - 1, and the slot gets 4.
void Control::appendRecord(Item record) {
  // Taken before the move, after which the record's contents should no longer be relied on.
  const uint16_t recordId = record.id;
  items.push_back(std::move(record));
  // An index that was already behind is left alone: the differing count makes indexedRecord
  // rebuild it at the next miss.
  if (indexedRecords != items.size() - 1) return;
  if (recordIndex.empty()) recordIndex.assign(size_t{1} << 16, 0);
  uint32_t& slot = recordIndex[recordId];
  // A slot that leads to an earlier record with the same id is kept, so the first of an id still
  // wins. An empty slot, or one that points past the earlier records or at another id, is
  // overwritten.
  if (slot == 0 || slot > items.size() - 1 || items[slot - 1].id != recordId) slot = static_cast<uint32_t>(items.size());
  indexedRecords = items.size();
}

// Meant for containers, which both callers check. For another type item() could return a nested
// child and would build no index, so neither the position nor the slots below would hold.
bool Control::eraseRecord(uint16_t recordId) {
  Item* found = item(recordId);
  if (!found) return false;
  // The position is worked out before the erase, which invalidates the pointer.
  const auto at = static_cast<size_t>(found - items.data());
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
  // The list is already one shorter, so an index that covered everything before the erase now
  // counts one more than the list.
  const bool known = indexedRecords == items.size() + 1;
  recordIndex[recordId] = 0;
  // Records behind the gap moved up by one, so their slots are rewritten. With ids 5, 6 and 7 in
  // slots 1, 2 and 3, removing 6 empties its slot and gives 7 slot 2.
  for (size_t i = at; i < items.size(); ++i) recordIndex[items[i].id] = static_cast<uint32_t>(i + 1);
  if (known) indexedRecords = items.size();
  return true;
}

void Control::clearItems() {
  // Only the records of the last remove-all are kept for refilling, so the spares never outgrow
  // what the container held.
  if (type == kTypeContainer) std::swap(items, spareRecords_);
  // For a container this clears the earlier spares, which the swap brought in, while the records
  // just removed wait in spareRecords_.
  items.clear();
  // An empty index with a count of 0 matches an empty list, so appendRecord can carry on from here
  // without a rebuild.
  recordIndex.clear();
  indexedRecords = 0;
}

// Hands out a removed record whose strings may still own their memory, which saves allocations on
// a refill. The caller must set id, type, text, columns, recordType and stateBits, which otherwise
// still hold the old record's values.
Item Control::spareRecord() {
  Item record;
  if (spareRecords_.empty()) return record;
  record = std::move(spareRecords_.back());
  spareRecords_.pop_back();
  // Fields that a record's sender does not set start as in a new record.
  record.children.clear();
  record.attributes = ZK5_UI_ATTR_ENABLED;
  return record;
}
// Const here does not mean free of writes: looking up a container's record may rebuild
// recordIndex. Two threads must not do this to one control at the same time.
const Item* Control::item(uint16_t itemId) const {
  return const_cast<Control*>(this)->item(itemId);
}
Page* Control::page(uint16_t pageId) {
  for (auto& p : pages)
    if (p.pageId == pageId) return &p;
  return nullptr;
}
const Page* Control::page(uint16_t pageId) const { return const_cast<Control*>(this)->page(pageId); }

// The pointer leads into the controls vector, so it holds only while that vector is not resized
// and the instance lives.
Control* Instance::control(uint16_t controlId) {
  for (auto& c : controls)
    if (c.id == controlId) return &c;
  return nullptr;
}
const Control* Instance::control(uint16_t controlId) const {
  return const_cast<Instance*>(this)->control(controlId);
}

// Only the first control marked as default counts. When it is hidden or disabled the answer is
// null, even if a later control carries the mark too.
const Control* Instance::defaultButton() const {
  for (const auto& c : controls)
    if (c.defaultButton) return c.visible && c.enabled() ? &c : nullptr;
  return nullptr;
}

// What a panel action addresses: the window (no control), a control, or one item or page of it.
struct Server::Target {
  // Null means the window itself. At most one of item and page is set, and all three pointers are
  // borrowed from the instance, so a Target must not outlive a change to its lists.
  Control* control = nullptr;
  Item* item = nullptr;
  Page* page = nullptr;
  // The id that resolve chose from the item and sub-item words, or 0 when the control as a whole
  // is meant. Focus and observer calls use it.
  uint16_t element = 0;
};

// ---- The server ---------------------------------------------------------------------------------

Server& Server::instance() {
  // Never destroyed: front-ends and static destructors may still ask it at the end of the run.
  static Server* server = new Server;
  return *server;
}

Server::Server() = default;
Server::~Server() = default;

// Drops the whole state without telling the observers that panels close. nextSerial_ and nextDrop_
// keep counting, so an event still queued from before cannot match a panel or a drop made
// afterwards.
void Server::reset() {
  library_.reset();
  required_ = {};
  connection_ = nullptr;
  instances_.clear();
  windows_.clear();
  registrations_.clear();
  modal_.clear();
  nextPageHandle_ = 1;
  drops_.clear();
  observers_.clear();
  answerer_ = nullptr;
}

// Instances point at panels inside the library they were built from. Replace it only when no
// instance is open, or when another owner keeps the former library alive.
void Server::setLibrary(std::shared_ptr<const Library> library) { library_ = std::move(library); }

// Loads from the library directory only when no library has been set. The check for required
// numbers runs on each call, so a library given through setLibrary has to pass it as well.
bool Server::ensureLibrary(std::string& error) {
  if (!library_) {
    LibraryError failure;
    auto loaded = loadLibraryDirectory(libraryDirectory(), failure);
    if (!loaded) {
      error = failure.text();
      return false;
    }
    library_ = std::move(loaded);
  }
  if (const std::string missing = lacking(*library_); !missing.empty()) {
    error = placeText({libraryDirectory(), 0}, "the window library lacks " + missing + ", which the program requires");
    return false;
  }
  return true;
}

// Names the first missing number, looking at panels, then labels, then messages. An empty string
// means that nothing is missing.
std::string Server::lacking(const Library& library) const {
  for (uint16_t number : required_.panels)
    if (!library.panel(number)) return "panel " + std::to_string(number);
  for (uint16_t number : required_.labels)
    if (!library.text(number)) return "label " + std::to_string(number);
  for (uint16_t number : required_.messages) {
    // The number must exist and be marked as a message; a plain label under the same number does
    // not satisfy the requirement.
    const LibraryText* text = library.text(number);
    if (!text || !text->message) return "message " + std::to_string(number);
  }
  return {};
}

template <typename F>
void Server::notify(F&& call) {
  // Because the round runs on the copy, an observer removed during it is still called if its turn
  // has yet to come. It must therefore stay alive until the round is over, and one added meanwhile
  // waits for the next.
  const auto observers = observers_;  // an observer may leave while it is told
  for (Observer* observer : observers) call(*observer);
}

void Server::noteRequest(const PanelRequest& request) {
  notify([&](Observer& o) { o.requested(request); });
}

void Server::addObserver(Observer* observer) {
  // Adding an observer twice has no effect, so each is told once, in the order in which they were
  // added.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void Server::removeObserver(Observer* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// An empty function takes the answerer away, and showMessage then falls back to the panel's
// default answer.
void Server::setAnswerer(std::function<std::optional<uint16_t>(const ShownMessage&)> answerer) {
  answerer_ = std::move(answerer);
}

// Goes from window id to serial to instance. Id 0 stands for no window, which is also what a page
// carries until it is first shown.
Instance* Server::window(uint16_t windowId) {
  if (windowId == 0) return nullptr;
  auto found = windows_.find(windowId);
  return found == windows_.end() ? nullptr : bySerial(found->second);
}

// Null for a panel that has been removed. Code that keeps a serial across a call to an exit uses
// this to learn whether the panel still exists.
Instance* Server::bySerial(uint32_t serial) {
  auto found = instances_.find(serial);
  return found == instances_.end() ? nullptr : found->second.get();
}

const Instance* Server::bySerial(uint32_t serial) const {
  auto found = instances_.find(serial);
  return found == instances_.end() ? nullptr : found->second.get();
}

// Without a title the newest instance of the panel is returned, displayed or not. Null also covers
// a missing library and an unknown panel reference.
Instance* Server::newest(std::string_view panelRef, std::optional<std::string_view> title) {
  const LibraryPanel* panel = library_ ? library_->panelByRef(panelRef) : nullptr;
  if (!panel) return nullptr;
  // Serials are handed out in rising order and the map is sorted by them, so walking backwards
  // meets the newest instance first.
  for (auto it = instances_.rbegin(); it != instances_.rend(); ++it) {
    Instance& instance = *it->second;
    if (instance.panel != panel) continue;
    if (!title) return &instance;
    // A page is matched by the title of the window that holds it, not by the title of its own
    // panel.
    const Instance* window = instance.isPage() ? bySerial(instance.notebook) : &instance;
    if (window && window->title == *title) return &instance;
  }
  return nullptr;
}

// Lists pages as well as windows, oldest first. The pointers are borrowed and end with the removal
// of their instance.
std::vector<const Instance*> Server::openInstances() const {
  std::vector<const Instance*> result;
  for (const auto& [serial, instance] : instances_) result.push_back(instance.get());
  return result;
}

// modal_ works as a stack: display pushes and the last entry is on top. Removing a panel takes it
// out wherever it stands, so the one below becomes the top again.
const Instance* Server::modalPanel() const {
  return modal_.empty() ? nullptr : bySerial(modal_.back());
}

// While a modal panel is up, only that panel and its notebook pages can be used. With serial 7 on
// top, an instance passes if its own serial is 7 or its notebook is 7.
bool Server::reachable(const Instance& instance) const {
  const Instance* top = modalPanel();
  if (!top) return true;
  return instance.serial == top->serial || instance.notebook == top->serial;
}

// Answers with an empty string when the operator can act on the panel, otherwise with the first
// obstacle found. The operator acts call it before they change anything.
std::string Server::blockedReason(const Instance& instance) const {
  // A page has no displayed or hidden state of its own here; that of the window around it decides.
  const Instance* shown = instance.isPage() ? bySerial(instance.notebook) : &instance;
  if (!shown) return "panel " + panelName(instance) + " has no notebook";
  if (!shown->displayed) return "panel " + panelName(*shown) + " is not displayed";
  if (shown->hidden) return "panel " + panelName(*shown) + " is hidden";
  // reachable fails only while a modal panel exists, so modalPanel() is not null when the text
  // below uses it.
  if (!reachable(instance))
    return "panel " + panelName(*shown) + " is behind the modal panel " + panelName(*modalPanel());
  if (instance.isPage()) {
    // A page has to be the one its notebook currently shows, even if it already received a handle
    // from an earlier visit.
    const Control* notebook = shown->control(instance.notebookControl);
    if (!notebook || notebook->currentPage != instance.pageId)
      return "page " + std::to_string(instance.pageId) + " (" + panelName(instance) +
             ") is not the current page of its notebook";
  }
  return {};
}

// ---- Building panels ----------------------------------------------------------------------------

namespace {

// Copies a library menu into a tree of items, one level for each submenu. Copying lets a service
// call disable or rename an entry without touching the library.
void buildMenu(const Library& library, const LibraryMenu& menu, std::vector<Item>& items) {
  for (const auto& definition : menu.items) {
    Item item;
    item.id = definition.id;
    item.text = definition.text;
    item.attributes = definition.disabled ? 0 : ZK5_UI_ATTR_ENABLED;
    if (definition.checked) item.attributes |= ZK5_UI_ATTR_SELECTED;
    if (definition.submenu.empty()) {
      item.type = ZK5_UI_ENTRY_MENU_ITEM;
    } else {
      // An entry whose submenu is absent from the library keeps the submenu type but gets no
      // children.
      item.type = ZK5_UI_ENTRY_SUBMENU;
      // The loader refused loops, so this ends.
      if (const LibraryMenu* inner = library.menu(definition.submenu)) buildMenu(library, *inner, item.children);
    }
    items.push_back(std::move(item));
  }
}

// Gives the type word that query reports for an entry. Menu entries do not come through here, as
// buildMenu sets their types itself.
uint16_t itemTypeOf(uint16_t controlType) {
  if (controlType == kTypeRadio) return ZK5_UI_ENTRY_RADIO_ITEM;
  if (controlType == kTypeContainer) return ZK5_UI_ENTRY_RECORD;
  return ZK5_UI_ENTRY_ROW;
}

}  // namespace

// Copies the definitions into controls of the instance, so two instances of one panel change
// independently.
void Server::buildControls(Instance& instance, const LibraryPanel& panel) {
  for (const auto& definition : panel.controls) {
    Control control;
    control.type = definition.type;
    control.id = definition.id;
    control.text = definition.text;
    control.hasCaption = definition.hasCaption;
    control.caption = definition.caption;
    control.dismiss = definition.dismiss;
    control.defaultButton = definition.defaultButton;
    control.readonly = definition.readonly;
    control.length = definition.length;
    control.visible = !definition.hidden;
    control.attributes = definition.disabled ? 0 : ZK5_UI_ATTR_ENABLED;
    if (definition.checked) control.attributes |= ZK5_UI_ATTR_SELECTED;
    control.x = definition.x, control.y = definition.y;
    control.width = definition.width, control.height = definition.height;
    for (const auto& itemDefinition : definition.items) {
      Item item;
      item.id = itemDefinition.id;
      item.type = itemTypeOf(definition.type);
      item.text = itemDefinition.text;
      item.attributes = itemDefinition.disabled ? 0 : ZK5_UI_ATTR_ENABLED;
      if (itemDefinition.selected) {
        item.attributes |= ZK5_UI_ATTR_SELECTED;
        // The entry part of a drop-down list shows the selected item, so this replaces the
        // control's defined text. If several items are marked as selected, the last one supplies
        // the text.
        if (isDropDown(definition.type)) control.text = item.text;
      }
      control.items.push_back(std::move(item));
    }
    if (definition.type == kTypeMenu && library_)
      if (const LibraryMenu* menu = library_->menu(definition.menu)) buildMenu(*library_, *menu, control.items);
    // Only the page's id and tab are known at this point. create links the page to its own
    // instance once the window has a serial.
    for (const auto& pageDefinition : definition.pages) {
      Page page;
      page.pageId = pageDefinition.pageId;
      page.tabText = pageDefinition.tabText;
      control.pages.push_back(std::move(page));
    }
    instance.controls.push_back(std::move(control));
  }
}

// Called with notebook 0 for a window and with the window's serial for a page. A page's panel is
// built by a nested call, so opening a window also creates its pages, long before they are shown.
Instance& Server::create(const LibraryPanel& panel, uint16_t windowId, uint32_t notebook) {
  auto fresh = std::make_unique<Instance>();
  Instance& instance = *fresh;
  instance.serial = nextSerial_++;
  instance.windowId = windowId;
  instance.panel = &panel;
  instance.notebook = notebook;
  instance.title = panel.title;
  buildControls(instance, panel);
  // The map owns the instance through a pointer, so the reference taken above stays valid while
  // nested calls add further entries.
  instances_.emplace(instance.serial, std::move(fresh));
  // Pages arrive with id 0 and are left out of windows_; showPage enters them when they get a
  // handle.
  if (windowId != 0) windows_[windowId] = instance.serial;
  // The pages of its notebooks: panels of their own, without window id until first shown.
  for (auto& control : instance.controls) {
    if (control.type != kTypeNotebook) continue;
    const LibraryControl* definition = panel.control(control.id);
    for (auto& page : control.pages) {
      const LibraryPage* pageDefinition = nullptr;
      if (definition)
        for (const auto& p : definition->pages)
          if (p.pageId == page.pageId) pageDefinition = &p;
      const LibraryPanel* pagePanel = pageDefinition && library_ ? library_->panel(pageDefinition->panelNumber) : nullptr;
      // A page whose panel is not in the library stays without an instance, and showPage then
      // returns false for it.
      if (!pagePanel) continue;
      Instance& pageInstance = create(*pagePanel, 0, instance.serial);
      pageInstance.notebookControl = control.id;
      pageInstance.pageId = page.pageId;
      page.instance = pageInstance.serial;
    }
  }
  return instance;
}

// Takes a window away together with the pages of its notebooks, and with the window ids,
// registrations and modal entries that refer to them. An unknown serial is ignored.
void Server::removeInstance(uint32_t serial) {
  Instance* instance = bySerial(serial);
  if (!instance) return;
  // Told first, while the instance and its pages can still be read. Observers get this one call
  // for the window and none for its pages.
  notify([&](Observer& o) { o.closed(*instance); });
  std::vector<uint32_t> serials{serial};
  for (const auto& control : instance->controls)
    for (const auto& page : control.pages)
      if (page.instance) serials.push_back(page.instance);
  for (uint32_t s : serials) {
    Instance* gone = bySerial(s);
    if (!gone) continue;
    if (gone->windowId != 0) {
      auto mapped = windows_.find(gone->windowId);
      // The id is released only if it still belongs to this serial, so that another instance's
      // entry is not lost.
      if (mapped != windows_.end() && mapped->second == s) windows_.erase(mapped);
    }
    registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                        [s](const Registration& r) { return r.instance == s; }),
                         registrations_.end());
    modal_.erase(std::remove(modal_.begin(), modal_.end(), s), modal_.end());
  }
  // Done last, because the loop above still reads each instance for its window id.
  for (uint32_t s : serials) instances_.erase(s);
}

// ---- Services -----------------------------------------------------------------------------------

uint16_t Server::connect(const void* connectionBlock) {
  if (connectionBlock == nullptr) return ZK5_UI_RC_BAD_BLOCK;
  // Connecting again with the same block succeeds and changes nothing. A different block is
  // refused until the first one has disconnected.
  if (connection_ != nullptr && connection_ != connectionBlock) return ZK5_UI_RC_NOT_CONNECTED;
  connection_ = connectionBlock;
  return ZK5_UI_OK;
}

// Closes panels through removeInstance, so the observers hear of each window. The library, the
// observers and the answerer stay in place for the next connection.
uint16_t Server::disconnect(const void* connectionBlock) {
  if (!isConnection(connectionBlock)) return ZK5_UI_RC_NOT_CONNECTED;
  // Every panel goes with the connection, newest first.
  std::vector<uint32_t> topLevel;
  // Serials are collected beforehand because removeInstance erases from the map being walked.
  // Pages are left out, as they go with their window.
  for (const auto& [serial, instance] : instances_)
    if (!instance->isPage()) topLevel.push_back(serial);
  for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) removeInstance(*it);
  registrations_.clear();
  modal_.clear();
  // A pending drop normally leaves this map when its event is processed; those whose event has not
  // arrived are discarded here.
  drops_.clear();
  connection_ = nullptr;
  return ZK5_UI_OK;
}

// The first test keeps a null block from matching while nothing is connected.
bool Server::isConnection(const void* connectionBlock) const {
  return connection_ != nullptr && connectionBlock == connection_;
}

// Creates the panel but does not show it, so operator acts stay blocked until display is called.
// Parameter and owner are stored before the observers hear of the panel.
uint16_t Server::getPanel(uint16_t windowId, uint16_t panelNumber, uint32_t parameter, uint32_t owner) {
  if (windowId == 0) return ZK5_UI_RC_NO_WINDOW;
  // Handles of shown pages count as used too, since they sit in the same map.
  if (windows_.count(windowId)) return ZK5_UI_RC_WINDOW_IN_USE;
  const LibraryPanel* panel = library_ ? library_->panel(panelNumber) : nullptr;
  if (!panel) return ZK5_UI_RC_NO_PANEL;
  Instance& instance = create(*panel, windowId, 0);
  instance.parameter = parameter;
  instance.owner = owner;
  notify([&](Observer& o) { o.opened(instance); });
  return ZK5_UI_OK;
}

// Shows a panel for the first time or again after hiding. It does not wait for a modal panel; it
// only returns the code that tells the caller to do so.
uint16_t Server::display(uint16_t windowId, uint16_t option, bool modal) {
  Instance* instance = window(windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  if (instance->isPage()) return ZK5_UI_RC_BAD_ACTION;
  // Remembered before the flag is set, since the first page of a notebook is brought up at the
  // first display only.
  const bool first = !instance->displayed;
  instance->displayed = true;
  instance->hidden = false;
  instance->displayOption = option;
  // A panel displayed again as modal keeps its place in the stack, and a later call with modal
  // false does not take it off.
  if (modal && !instance->modal) {
    instance->modal = true;
    modal_.push_back(instance->serial);
  }
  notify([&](Observer& o) { o.displayed(*instance); });
  // A notebook shows its first page when it first appears; the page's event creates it.
  if (first)
    for (auto& control : instance->controls)
      if (control.type == kTypeNotebook && control.currentPage == 0 && !control.pages.empty())
        showPage(*instance, control, control.pages.front());
  return modal ? ZK5_UI_RC_DISPLAY_WAIT : ZK5_UI_OK;
}

// Hands out handles in a circle, so a freed one is not used again until the others have had their
// turn. Returns 0 when all are taken.
uint16_t Server::allocatePageHandle() {
  for (uint16_t tries = 0; tries < kPageHandleLimit; ++tries) {
    const uint16_t handle = nextPageHandle_;
    // After handle 200 comes 200 % 201 + 1 = 201, and after 201 comes 0 + 1 = 1, so 0 is never
    // handed out.
    nextPageHandle_ = static_cast<uint16_t>(handle % kPageHandleLimit + 1);
    if (!windows_.count(handle)) return handle;
  }
  return 0;
}

// Makes the page current and, the first time, gives it a handle and posts the event that carries
// this handle. Returns false when the page has no instance or no handle is free.
bool Server::showPage(Instance& notebook, Control& control, Page& page) {
  control.currentPage = page.pageId;
  // A page keeps its handle until the window closes, so going back to it only changes currentPage
  // and posts nothing.
  if (page.handle != 0) return true;
  Instance* pageInstance = bySerial(page.instance);
  if (!pageInstance) return false;
  const uint16_t handle = allocatePageHandle();
  if (handle == 0) return false;
  page.handle = handle;
  pageInstance->windowId = handle;
  // From here on services can address the page by its handle, so it has to be entered before
  // observers or an exit learn of it.
  windows_[handle] = pageInstance->serial;
  notify([&](Observer& o) { o.pageShown(notebook, control, page); });
  Event event;
  // The event belongs to the window with the notebook, whose exits are searched for it; the new
  // page is named only by the handle in the page word.
  event.windowId = notebook.windowId;
  event.control = control.id;
  event.value = page.pageId;
  event.flags = ZK5_UI_FLAG_ON;
  event.page = handle;
  event.instance = notebook.serial;
  post(event);
  return true;
}

uint16_t Server::resolve(Instance& instance, uint16_t control, uint16_t item, uint16_t subItem, Target& target) {
  // Starts clean, so that a target used before keeps no pointer from its earlier use.
  target = Target{};
  // Control 0 addresses the window itself, and any item or sub-item word is then ignored.
  if (control == 0) return ZK5_UI_OK;
  Control* c = instance.control(control);
  if (!c) return ZK5_UI_RC_NO_CONTROL;
  target.control = c;
  // The item word names the item of check boxes, radio groups, containers and notebooks; the
  // sub-item word that of menus and lists (whose item word names their item list: 0, or the
  // drop-down list's id + 5). A drop-down list's entry part is its id + 4 with no item; it and
  // the list part without an item both stand for the control's own text.
  uint16_t element = subItem != 0 ? subItem : item;
  // For a drop-down list with id 100, item 104 or 105 without a sub-item means the control's own
  // text, while item 105 with sub-item 3 means its item 3. The casts let the sums wrap as 16-bit
  // ids do: 65533 + 4 becomes 1.
  if (isDropDown(c->type) && subItem == 0 &&
      (item == static_cast<uint16_t>(c->id + 5) || item == static_cast<uint16_t>(c->id + 4)))
    element = 0;
  target.element = element;
  if (element == 0) return ZK5_UI_OK;
  if (c->type == kTypeNotebook) {
    target.page = c->page(element);
    if (!target.page) return ZK5_UI_RC_NO_CONTROL;
  } else {
    target.item = c->item(element);
    if (!target.item) return ZK5_UI_RC_NO_CONTROL;
  }
  return ZK5_UI_OK;
}

// postFor, showPage and drop all send through here, so each event leaves in the one layout that
// decodeEvent accepts.
void Server::post(const Event& event) {
  uint8_t message[ZK5_UI_EVENT_MESSAGE_SIZE];
  encodeEvent(event, message);
  ZK5_envPost(ZK5_MSG_UI_EVENT, ZK5_ENV_UI_SERVER, nullptr, message, sizeof message);
}

// Sends both the window id and the serial. process compares the two, because a window id can pass
// to a new panel while the event is on its way.
void Server::postFor(const Instance& instance, uint16_t control, uint16_t value, uint16_t flags) {
  Event event;
  event.windowId = instance.windowId;
  event.control = control;
  event.value = value;
  event.flags = flags;
  event.instance = instance.serial;
  post(event);
}

// Mask says which bits change and value gives their new state. With attributes 0101, mask 0011 and
// value 0010, the result is 0110. Changes of selection may also post events, depending on the
// control's type.
uint16_t Server::setAttributes(Instance& instance, Target& target, uint16_t mask, uint16_t value) {
  if (mask & ZK5_UI_ATTR_FOCUS) {
    const uint16_t focusControl = target.control ? target.control->id : 0;
    if (value & ZK5_UI_ATTR_FOCUS) {
      instance.focusControl = focusControl;
      instance.focusItem = target.element;
    } else if (instance.focusControl == focusControl && instance.focusItem == target.element) {
      // Taking the focus away counts only for the target that has it; otherwise it stays where it
      // is.
      instance.focusControl = 0;
      instance.focusItem = 0;
    }
  }
  // Focus is a place kept in the instance, not a bit of each element. It is removed from the mask
  // so that no stale copy is stored; query adds the bit when asked.
  const uint16_t stored = static_cast<uint16_t>(mask & ~ZK5_UI_ATTR_FOCUS);
  auto apply = [&](uint16_t& attributes) {
    attributes = static_cast<uint16_t>((attributes & ~stored) | (value & stored));
  };
  const bool select = (mask & ZK5_UI_ATTR_SELECTED) != 0;
  const bool on = (value & ZK5_UI_ATTR_SELECTED) != 0;
  Control* control = target.control;

  if (!control) {
    // The window itself: only the focus means something.
  } else if (target.page) {
    apply(target.page->attributes);
    // Which page is selected follows from currentPage alone, so the bit is not kept on the page,
    // where it could contradict it.
    target.page->attributes &= static_cast<uint16_t>(~ZK5_UI_ATTR_SELECTED);
    if (select && on && !showPage(instance, *control, *target.page)) return ZK5_UI_RC_BAD_ACTION;
  } else if (target.item) {
    Item& item = *target.item;
    const bool wasOn = item.selected();
    if (select && control->type == kTypeRadio) {
      // The shell's switch is reported as the operator's would be: the button that loses the
      // selection first, then the one that gains it.
      if (on && !wasOn) {
        // The loop switches off each selected button, so the group ends with one selection even if
        // it began with several.
        for (auto& other : control->items)
          if (other.selected()) {
            other.attributes &= static_cast<uint16_t>(~ZK5_UI_ATTR_SELECTED);
            postFor(instance, control->id, other.id, ZK5_UI_FLAG_OFF);
          }
        apply(item.attributes);
        postFor(instance, control->id, item.id, ZK5_UI_FLAG_ON);
      } else if (!on && wasOn) {
        // A program may switch the last button off and leave the group without a selection, which
        // check refuses to the operator.
        apply(item.attributes);
        postFor(instance, control->id, item.id, ZK5_UI_FLAG_OFF);
      } else {
        // The selection stays as it was, so no event is sent, but the other masked bits still have
        // to be stored.
        apply(item.attributes);
      }
    } else {
      if (select && on && isDropDown(control->type)) {
        // A drop-down list holds one selection, so the rest are cleared, and its text follows the
        // new item. Unlike a radio group, it posts no events for this.
        for (auto& other : control->items) other.attributes &= static_cast<uint16_t>(~ZK5_UI_ATTR_SELECTED);
        control->text = item.text;
      }
      apply(item.attributes);
    }
  } else {
    // Read before the change, so that a check box set to the state it already has posts no event.
    const bool wasOn = control->checked();
    apply(control->attributes);
    if (select && control->type == kTypeCheckBox && wasOn != on)
      postFor(instance, control->id, 0, on ? ZK5_UI_FLAG_ON : ZK5_UI_FLAG_OFF);
  }
  // Observers get the mask and value as they were passed, focus included, even when nothing
  // changed.
  notify([&](Observer& o) { o.attributesSet(instance, control ? control->id : 0, target.element, mask, value); });
  return ZK5_UI_OK;
}

// Finds the window, then the target, then checks the data, and returns the first failure before
// anything is changed. What is read from data depends on the action, so the block must be as long
// as that action needs.
uint16_t Server::set(uint16_t windowId, uint16_t control, uint16_t item, uint16_t subItem, uint16_t action,
                     const void* data) {
  Instance* instance = window(windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  Target target;
  // Relies on ZK5_UI_OK being zero: a nonzero code ends the call.
  if (uint16_t rc = resolve(*instance, control, item, subItem, target)) return rc;
  // The container action reads no data and is the one action that accepts a null pointer.
  if (data == nullptr && action != ZK5_UI_ACTION_CONTAINER) return ZK5_UI_RC_BAD_BLOCK;
  Control* c = target.control;
  switch (action) {
    case ZK5_UI_ACTION_ATTRIBUTES:
      // The block starts with the mask word, followed by the value word.
      return setAttributes(*instance, target, get16(data, 0), get16(data, 2));
    case ZK5_UI_ACTION_TEXT:
    case ZK5_UI_ACTION_STATUS: {
      // The block holds a label number in its first word and the text from byte 2 on.
      std::string text = textAtField(data, 2);
      const uint16_t label = get16(data, 0);
      // A text that was passed wins over the label number. A number unknown to the library leaves
      // the text empty.
      if (label != 0 && text.empty() && library_)
        if (const LibraryText* entry = library_->text(label)) text = entry->text;
      if (action == ZK5_UI_ACTION_STATUS) {
        // Pages, controls and windows keep a status text. One meant for an item is stored on its
        // control, while the observers still receive the item's id.
        if (target.page) target.page->statusText = text;
        else if (c) c->statusText = text;
        else instance->statusText = text;
        notify([&](Observer& o) { o.statusSet(*instance, control, target.element, text); });
        return ZK5_UI_OK;
      }
      if (!c) {
        instance->title = text;
        notify([&](Observer& o) { o.titleSet(*instance); });
        return ZK5_UI_OK;
      }
      if (target.item) {
        target.item->text = text;
      } else if (target.page) {
        target.page->tabText = text;
      } else {
        // A text from a program is cut to the control's length, where 0 means no limit; typeText
        // refuses instead. With length 8, ten characters become eight, and the observers see the
        // cut text.
        if (c->length != 0 && text.size() > c->length) text.resize(c->length);
        c->text = text;
      }
      notify([&](Observer& o) { o.textSet(*instance, control, target.element, text); });
      return ZK5_UI_OK;
    }
    case ZK5_UI_ACTION_DATA:
      if (!c || target.element != 0) return ZK5_UI_RC_BAD_ACTION;
      // Reads as many bytes as the control's data area holds, so the caller's block must be at
      // least that long.
      std::memcpy(c->data.data(), data, c->data.size());
      notify([&](Observer& o) { o.dataSet(*instance, *c); });
      return ZK5_UI_OK;
    case ZK5_UI_ACTION_VIEW:
      if (!c || target.element != 0) return ZK5_UI_RC_BAD_ACTION;
      c->view = get16(data, 0);
      notify([&](Observer& o) { o.viewSet(*instance, *c); });
      return ZK5_UI_OK;
    case ZK5_UI_ACTION_CONTAINER:
      if (!c || c->type != kTypeContainer) return ZK5_UI_RC_BAD_ACTION;
      // Nothing in the model changes for this action; it is only passed on to the observers.
      notify([&](Observer& o) { o.containerAction(*instance, *c); });
      return ZK5_UI_OK;
    default:
      return ZK5_UI_RC_BAD_ACTION;
  }
}

namespace {

// A caption has no id of its own: the shell reads a field's prompt as the text of the id one
// above, so a text query of an id that no control holds answers the caption of the field below.
const Control* captionedBelow(const Instance& instance, uint16_t control, uint16_t item, uint16_t subItem,
                              uint16_t action) {
  // With a captioned field 20 and no control 21, a text query for 21 answers the caption of 20.
  // The rule applies only when no item or sub-item is named.
  if (action != ZK5_UI_ACTION_TEXT || control == 0 || item != 0 || subItem != 0) return nullptr;
  // A real control with that id comes first and answers with its own text.
  if (instance.control(control) != nullptr) return nullptr;
  const Control* field = instance.control(static_cast<uint16_t>(control - 1));
  return field && field->hasCaption ? field : nullptr;
}

}  // namespace

// The form in the reply tells which of its fields was filled. After a failure the reply is in its
// initial state, apart from a form set before the action was refused.
uint16_t Server::query(uint16_t windowId, uint16_t control, uint16_t item, uint16_t subItem, uint16_t action,
                       QueryReply& reply) {
  reply = QueryReply{};
  Instance* instance = window(windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  // Has to come before resolve, which would answer that no control has this id.
  if (const Control* field = captionedBelow(*instance, control, item, subItem, action)) {
    reply.form = QueryReply::Form::text;
    reply.text = field->caption;
    return ZK5_UI_OK;
  }
  Target target;
  if (uint16_t rc = resolve(*instance, control, item, subItem, target)) return rc;
  Control* c = target.control;
  switch (action) {
    case ZK5_UI_ACTION_ATTRIBUTES: {
      uint16_t value = 0;
      if (target.item) value = target.item->attributes;
      else if (target.page) value = static_cast<uint16_t>(target.page->attributes |
                                                          (c->currentPage == target.page->pageId ? ZK5_UI_ATTR_SELECTED : 0));
      else if (c) value = c->attributes;
      // Focus on the window is stored as control 0 and item 0, just like no focus at all, so the
      // bit is reported for controls only.
      if (c && instance->focusControl == control && instance->focusItem == target.element) value |= ZK5_UI_ATTR_FOCUS;
      reply.form = QueryReply::Form::attributes;
      reply.value = value;
      return ZK5_UI_OK;
    }
    case ZK5_UI_ACTION_TEXT:
      reply.form = QueryReply::Form::text;
      if (!c) reply.text = instance->title;
      else if (target.item) reply.text = target.item->text;
      else if (target.page) reply.text = target.page->tabText;
      else reply.text = c->text;
      return ZK5_UI_OK;
    case ZK5_UI_ACTION_STATUS:
      reply.form = QueryReply::Form::text;
      if (target.page) reply.text = target.page->statusText;
      else if (c) reply.text = c->statusText;
      else reply.text = instance->statusText;
      return ZK5_UI_OK;
    case ZK5_UI_ACTION_DATA:
      if (!c) return ZK5_UI_RC_BAD_ACTION;
      reply.form = QueryReply::Form::data;
      reply.data = c->data;
      return ZK5_UI_OK;
    case ZK5_UI_ACTION_VIEW:
      if (!c) return ZK5_UI_RC_BAD_ACTION;
      reply.form = QueryReply::Form::word;
      reply.value = c->view;
      return ZK5_UI_OK;
    case ZK5_UI_ACTION_SELECTION:
      if (!c) return ZK5_UI_RC_BAD_ACTION;
      reply.form = QueryReply::Form::selection;
      if (c->type == kTypeNotebook) {
        // A notebook that has not shown a page yet has currentPage 0 and answers with an empty
        // list.
        if (c->currentPage) reply.entries.emplace_back(ZK5_UI_ENTRY_PAGE, c->currentPage);
      } else {
        // Only the top level is examined, so a checked entry inside a submenu is not in the
        // answer.
        for (const auto& i : c->items)
          if (i.selected()) reply.entries.emplace_back(i.type, i.id);
      }
      return ZK5_UI_OK;
    case ZK5_UI_ACTION_ENTRIES:
      reply.form = QueryReply::Form::entries;
      if (!c) {
        // Without a control the entries are the window's controls, each with its control type and
        // id.
        for (const auto& each : instance->controls) reply.entries.emplace_back(each.type, each.id);
      } else if (c->type == kTypeNotebook && !target.page) {
        for (const auto& page : c->pages) reply.entries.emplace_back(ZK5_UI_ENTRY_PAGE, page.pageId);
      } else {
        // An item answers with its children and a control with its top-level items. A page has no
        // entries and gives an empty list with a good return code.
        const std::vector<Item>* items = target.item ? &target.item->children : (target.page ? nullptr : &c->items);
        if (items)
          for (const auto& i : *items) reply.entries.emplace_back(i.type, i.id);
      }
      return ZK5_UI_OK;
    default:
      return ZK5_UI_RC_BAD_ACTION;
  }
}

// An empty list of changes means removal, of one row or of all. Otherwise the changes are applied
// in their order.
uint16_t Server::changeRows(uint16_t windowId, uint16_t control, uint16_t /*item*/, uint16_t subItem,
                            const std::vector<RowChange>& changes) {
  Instance* instance = window(windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  Control* c = instance->control(control);
  if (!c) return ZK5_UI_RC_NO_CONTROL;
  if (!holdsItems(c->type)) return ZK5_UI_RC_BAD_ACTION;
  if (changes.empty()) {
    // No entries: the row named by the sub-item goes, or every row when it is 0.
    if (subItem == 0) {
      c->clearItems();
      // The entry text showed one of the items that are now gone.
      if (isDropDown(c->type)) c->text.clear();
      notify([&](Observer& o) { o.itemsCleared(*instance, *c); });
      return ZK5_UI_OK;
    }
    // A container's record has to go through eraseRecord, which keeps its index in step; other
    // types search the list directly.
    if (c->type == kTypeContainer) {
      if (!c->eraseRecord(subItem)) return ZK5_UI_RC_NO_CONTROL;
    } else {
      auto found = std::find_if(c->items.begin(), c->items.end(), [&](const Item& i) { return i.id == subItem; });
      if (found == c->items.end()) return ZK5_UI_RC_NO_CONTROL;
      c->items.erase(found);
    }
    notify([&](Observer& o) { o.itemRemoved(*instance, *c, subItem); });
    return ZK5_UI_OK;
  }
  // The item word names the list (0, or a drop-down list's id + 5): a control has one list.
  uint16_t rc = ZK5_UI_OK;
  // A failing change does not stop the ones after it. The return code is that of the last failure,
  // so part of the list may have been applied even when the code is not good.
  for (const auto& change : changes) {
    // Searched again for each change, since an earlier insert or delete may have moved the items
    // or added this very id.
    auto found = std::find_if(c->items.begin(), c->items.end(), [&](const Item& i) { return i.id == change.id; });
    if (change.change == ZK5_UI_ROW_INSERT) {
      if (found != c->items.end()) {
        // Inserting an id that exists replaces its text and keeps its place and attributes.
        // Observers see this as an insertion too.
        found->text = change.text;
        notify([&](Observer& o) { o.itemInserted(*instance, *c, *found); });
      } else {
        Item row;
        row.id = change.id;
        row.type = itemTypeOf(c->type);
        row.text = change.text;
        c->items.push_back(std::move(row));
        notify([&](Observer& o) { o.itemInserted(*instance, *c, c->items.back()); });
      }
    } else if (change.change == ZK5_UI_ROW_DELETE) {
      if (found == c->items.end()) {
        rc = ZK5_UI_RC_NO_CONTROL;
        continue;
      }
      c->items.erase(found);
      notify([&](Observer& o) { o.itemRemoved(*instance, *c, change.id); });
    } else {
      rc = ZK5_UI_RC_BAD_ACTION;
    }
  }
  return rc;
}

// Handles each record in turn: remove it, rebuild it in place if its id is known, or append it.
// The per-record notices go out along the way, and the two for the whole batch follow at the end.
uint16_t Server::changeRecords(uint16_t windowId, uint16_t control, const std::vector<RecordData>& records) {
  Instance* instance = window(windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  Control* c = instance->control(control);
  if (!c) return ZK5_UI_RC_NO_CONTROL;
  if (c->type != kTypeContainer) return ZK5_UI_RC_BAD_ACTION;
  for (const auto& record : records) {
    if (record.remove) {
      // Removing a record that is not there is not an error; it is passed over without a notice.
      if (!c->eraseRecord(record.id)) continue;
      notify([&](Observer& o) { o.itemRemoved(*instance, *c, record.id); });
      continue;
    }
    Item* found = c->item(record.id);
    // Spares serve only for records that are new to the container. A known one is built in a fresh
    // item and then moved over the old.
    Item fresh = found ? Item() : c->spareRecord();
    fresh.id = record.id;
    fresh.type = ZK5_UI_ENTRY_RECORD;
    fresh.text = record.title;
    // Assigned text by text, so that a spare record's strings keep their room.
    fresh.columns.resize(record.columns.size());
    std::copy(record.columns.begin(), record.columns.end(), fresh.columns.begin());
    fresh.recordType = record.typeNumber;
    fresh.stateBits = record.stateBits;
    if (found) {
      // A record built again keeps its place and its selection.
      fresh.attributes = found->attributes;
      *found = std::move(fresh);
      notify([&](Observer& o) { o.itemInserted(*instance, *c, *found); });
    } else {
      // The index follows each append, so a second record with the same id later in the batch is
      // found and replaces this one.
      c->appendRecord(std::move(fresh));
      notify([&](Observer& o) { o.itemInserted(*instance, *c, c->items.back()); });
    }
  }
  // Sent even for an empty batch, and the count includes the records that were to be removed.
  notify([&](Observer& o) { o.recordsSent(*instance, *c, records.size()); });
  notify([&](Observer& o) { o.recordsReceived(*instance, *c, records); });
  return ZK5_UI_OK;
}

// Only passes the accepted pairs to the observers. The records of both containers stay as they are
// until the program changes them.
uint16_t Server::completeDrop(uint16_t windowId, uint16_t control, const Observer::DropPairs& accepted) {
  Instance* instance = window(windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  Control* c = instance->control(control);
  if (!c) return ZK5_UI_RC_NO_CONTROL;
  if (c->type != kTypeContainer) return ZK5_UI_RC_BAD_ACTION;
  notify([&](Observer& o) { o.dropCompleted(*instance, *c, accepted); });
  return ZK5_UI_OK;
}

// Removes the panel at once and posts no event. requestClose, in contrast, only asks the window's
// exit to close.
uint16_t Server::closePanel(uint16_t windowId) {
  Instance* instance = window(windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  if (instance->isPage()) return ZK5_UI_RC_BAD_ACTION;  // a page closes with its notebook
  removeInstance(instance->serial);
  return ZK5_UI_OK;
}

uint16_t Server::windowAction(uint16_t windowId, uint16_t kind) {
  Instance* instance = window(windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  switch (kind) {
    case ZK5_UI_KIND_BEGIN_UPDATE:
      // Updates may be nested, so the depth is counted, and observers hear of each begin and end.
      ++instance->updateDepth;
      notify([&](Observer& o) { o.updateBegun(*instance); });
      return ZK5_UI_OK;
    case ZK5_UI_KIND_END_UPDATE:
      // An end without a begin leaves the depth at 0 and does not push it below.
      if (instance->updateDepth > 0) --instance->updateDepth;
      notify([&](Observer& o) { o.updateEnded(*instance); });
      return ZK5_UI_OK;
    case ZK5_UI_KIND_HIDE:
      // A hidden panel keeps its window id, its contents and its place among the modal panels.
      // display makes it visible again.
      instance->hidden = true;
      notify([&](Observer& o) { o.hidden(*instance); });
      return ZK5_UI_OK;
    default:
      return ZK5_UI_RC_BAD_ACTION;
  }
}

// Takes the id of the first control marked as default, then that of the first button in the panel.
uint16_t Server::defaultAnswer(uint16_t panelNumber) const {
  const LibraryPanel* panel = library_ ? library_->panel(panelNumber) : nullptr;
  if (panel) {
    for (const auto& control : panel->controls)
      if (control.defaultButton) return control.id;
    for (const auto& control : panel->controls)
      if (isButton(control.type)) return control.id;
  }
  // Used when the panel is unknown or has neither a default control nor a button.
  return 1;
}

// Opens no instance and waits for nobody: the answer is settled within the call. It is left
// unwritten when the message panel is not in the library.
uint16_t Server::showMessage(ShownMessage message, uint16_t& answer) {
  if (!library_ || !library_->panel(message.panel)) return ZK5_UI_RC_NO_PANEL;
  message.number = library_->numberOfShownText(message.text);
  std::optional<uint16_t> given;
  if (answerer_) given = answerer_(message);
  // The answerer may decline by returning no value, and the panel's default then applies.
  answer = given ? *given : defaultAnswer(message.panel);
  notify([&](Observer& o) { o.messageShown(message, answer); });
  return ZK5_UI_OK;
}

// Registers an exit, or replaces the one with the same window, handler, event key and item key.
// The routine and the record must not be null, because process uses both without a further test.
uint16_t Server::registerExit(const Registration& registration) {
  Instance* instance = window(registration.windowId);
  if (!instance) return ZK5_UI_RC_NO_WINDOW;
  if (registration.routine == nullptr || registration.record == nullptr) return ZK5_UI_RC_BAD_BLOCK;
  Registration entry = registration;
  // Ties the entry to this very instance, so a later panel that takes the same window id does not
  // inherit the exit.
  entry.instance = instance->serial;
  for (auto& existing : registrations_) {
    if (existing.windowId == entry.windowId && existing.handlerId == entry.handlerId &&
        existing.eventKey == entry.eventKey && existing.itemKey == entry.itemKey) {
      // Replaced in place, which keeps its turn in route, where the first match wins.
      existing = entry;
      return ZK5_UI_OK;
    }
  }
  registrations_.push_back(entry);
  return ZK5_UI_OK;
}

const Registration* Server::route(const Event& event) const {
  // Control events and close requests belong to the window's own exit; the other events to an
  // exit of the control that reported them.
  const bool windowLevel = (event.flags & (ZK5_UI_FLAG_CONTROL | ZK5_UI_FLAG_CLOSE)) != 0;
  // A press of button 12 carries the control flag and goes to handler 0, the window's exit.
  // Switching check box 12 on goes to handler 12.
  const uint16_t handler = windowLevel ? 0 : event.control;
  // Searched in order of registration. One flag shared by mask and event is enough, and the first
  // entry that fits gets the event alone.
  for (const auto& r : registrations_)
    if (r.instance == event.instance && r.windowId == event.windowId && r.handlerId == handler &&
        (r.mask & event.flags) != 0)
      return &r;
  return nullptr;
}

// Delivers one event to its exit: collect the drop data, check the panel, find the exit, fill its
// record, call it, and tidy up after it. An event without a matching exit still returns a good
// code.
uint16_t Server::process(const Event& event) {
  PendingDrop drop;
  bool hasDrop = false;
  // The pending drop is taken out before the checks, so it does not stay in the map when the event
  // is then dropped.
  if (event.drop != 0) {
    auto found = drops_.find(event.drop);
    if (found != drops_.end()) {
      drop = std::move(found->second);
      drops_.erase(found);
      hasDrop = true;
    }
  }
  Instance* instance = bySerial(event.instance);
  // An event of a panel that has closed since, or of one behind a modal panel, is dropped.
  if (!instance || instance->windowId != event.windowId || !reachable(*instance)) return ZK5_UI_OK;

  const Control* reporter = instance->control(event.control);
  // Worked out before the exit runs, because the exit may close the panel and the reporter with
  // it. It does not depend on an exit being found.
  const bool dismissFollows = (event.flags & ZK5_UI_FLAG_CONTROL) && reporter && isButton(reporter->type) &&
                              reporter->dismiss;
  const uint32_t serial = instance->serial;
  const uint16_t windowId = instance->windowId;

  const Registration* found = route(event);
  if (found) {
    // The registration may be replaced or removed while its exit runs: work on a copy.
    const Registration call = *found;
    // The record is memory named at registration, and it must hold ZK5_UI_EVENT_RECORD_SIZE bytes.
    uint8_t* record = static_cast<uint8_t*>(call.record);
    // A drop hands the shell the drag information (valid during the call) and the dragged items,
    // which the shell gives back itself.
    std::unique_ptr<std::array<uint8_t, ZK5_UI_DRAG_INFO_SIZE>> dragInfo;
    if (hasDrop) {
      dragInfo = std::make_unique<std::array<uint8_t, ZK5_UI_DRAG_INFO_SIZE>>();
      dragInfo->fill(0);
      const auto count = static_cast<uint16_t>(drop.items.size());
      void* items = nullptr;
      // A drop without items hands over a null pointer and a count of 0.
      if (count > 0) {
        items = ZK5_envAllocate(static_cast<uint32_t>(count) * ZK5_UI_DRAG_ITEM_SIZE);
        if (!items) return ZK5_UI_RC_NO_MEMORY;
        for (uint16_t i = 0; i < count; ++i) {
          put16(items, i * ZK5_UI_DRAG_ITEM_SIZE, drop.items[i].first);
          put16(items, i * ZK5_UI_DRAG_ITEM_SIZE + 2, drop.items[i].second);
        }
      }
      // The record and the drag block store addresses as 32-bit far values, so pointers are
      // converted before they are written.
      put32(dragInfo->data(), ZK5_UI_DRAG_ITEMS, ZK5_farFromPointer(items));
      put16(dragInfo->data(), ZK5_UI_DRAG_COUNT, count);
      put16(dragInfo->data(), ZK5_UI_DRAG_OPERATION, drop.operation);
      put32(dragInfo->data(), ZK5_UI_DRAG_CLIENT, drop.sourceWindow);
      put16(dragInfo->data(), ZK5_UI_DRAG_SOURCE, drop.sourceWindow);
    }
    // An exit may run a nested receive loop whose events overwrite the record. A nested delivery
    // puts back what the record held before it, so that each exit, when it returns, finds only its
    // own changes there (its cleared user value above all).
    std::array<uint8_t, ZK5_UI_EVENT_RECORD_SIZE> enclosing;
    std::memcpy(enclosing.data(), record, enclosing.size());
    struct Depth {
      // The counter goes down when this block is left in whatever way, an exception from the exit
      // included, so later deliveries are not mistaken for nested ones.
      int& depth;
      explicit Depth(int& d) : depth(d) { ++depth; }
      ~Depth() { --depth; }
    } depth(processDepth_);
    // Clears what the previous event left behind, such as the address of drag information that is
    // no longer valid.
    std::memset(record, 0, ZK5_UI_EVENT_RECORD_SIZE);
    put16(record, ZK5_UI_EVENT_WINDOW, event.windowId);
    put16(record, ZK5_UI_EVENT_CONTROL, event.control);
    put16(record, ZK5_UI_EVENT_VALUE, event.value);
    put16(record, ZK5_UI_EVENT_FLAGS, event.flags);
    put32(record, ZK5_UI_EVENT_USER_VALUE, call.userValue);
    put16(record, ZK5_UI_EVENT_HANDLER, call.handlerId);
    put16(record, ZK5_UI_EVENT_EVENT_KEY, call.eventKey);
    put16(record, ZK5_UI_EVENT_ITEM_KEY, call.itemKey);
    put16(record, ZK5_UI_EVENT_PAGE, event.page);
    if (dragInfo) put32(record, ZK5_UI_EVENT_DRAG, ZK5_farFromPointer(dragInfo->data()));

    // The exit may close panels and change registrations. After this call only the copy, the
    // record, the serial and the window id are used, not the pointers found earlier.
    call.routine(record);
    // An exit that clears its user value (a modal link whose window has closed) is not called again.
    if (call.userValue != 0 && get32(record, ZK5_UI_EVENT_USER_VALUE) == 0) {
      // Reached only if the user value was nonzero before, since a registration that began with 0
      // would look cleared after each call.
      registrations_.erase(
          std::remove_if(registrations_.begin(), registrations_.end(),
                         [&](const Registration& r) {
                           // Comparing the user value and the routine as well spares a
                           // registration that the exit has put in its own place with other
                           // values.
                           return r.instance == call.instance && r.windowId == call.windowId &&
                                  r.handlerId == call.handlerId && r.eventKey == call.eventKey &&
                                  r.itemKey == call.itemKey && r.userValue == call.userValue &&
                                  r.routine == call.routine;
                         }),
          registrations_.end());
    }
    // Comes after the test of the user value, which needs the exit's own result. At depth 1 the
    // record keeps what the exit wrote; at depth 2 or more the enclosing exit's contents return.
    if (processDepth_ > 1) std::memcpy(record, enclosing.data(), enclosing.size());
  }
  // A dismissing button closes its window once its press has been handled.
  if (dismissFollows) {
    // Looked up afresh, as the exit may have closed the panel. The close is posted as an event for
    // the window's exit, and the panel is not removed here.
    Instance* still = bySerial(serial);
    if (still && still->windowId == windowId) postFor(*still, 0, 0, ZK5_UI_FLAG_CLOSE);
  }
  return ZK5_UI_OK;
}

// ---- Operator acts ------------------------------------------------------------------------------

namespace {

std::string idText(uint16_t id) { return std::to_string(id); }

}  // namespace

// Finds what an id means in a panel. For each control its items are tried before its pages, and
// all pointers are null when nothing matches.
Server::Element Server::element(Instance& instance, uint16_t id) {
  Element result;
  // A control's own id comes before that of an item or page, wherever these stand. The assignment
  // inside the condition is intended.
  if ((result.control = instance.control(id))) return result;
  for (auto& control : instance.controls) {
    if (Item* item = control.item(id)) {
      result.control = &control;
      result.item = item;
      return result;
    }
    if (Page* page = control.page(id)) {
      result.control = &control;
      result.page = page;
      return result;
    }
  }
  return result;
}

// Like the other operator acts it returns an empty string on success and otherwise the reason for
// refusal. Pressing changes nothing in the model; the button's id is sent both as the control and
// as the value.
std::string Server::press(Instance& instance, uint16_t controlId) {
  if (auto reason = blockedReason(instance); !reason.empty()) return reason;
  Control* c = instance.control(controlId);
  if (!c) return "no control " + idText(controlId) + " in panel " + panelName(instance);
  if (!isButton(c->type)) return "control " + idText(controlId) + " of " + panelName(instance) + " is not a button";
  if (!c->visible) return "button " + idText(controlId) + " of " + panelName(instance) + " is hidden";
  if (!c->enabled()) return "button " + idText(controlId) + " of " + panelName(instance) + " is disabled";
  postFor(instance, controlId, controlId, ZK5_UI_FLAG_CONTROL);
  return {};
}

namespace {

// The menu control of the instance whose tree holds the command, and the way down to it.
Control* findMenu(Instance& instance, uint16_t commandId, std::vector<Item*>& path) {
  for (auto& control : instance.controls) {
    if (control.type != kTypeMenu) continue;
    path.clear();
    // menuPath leaves the path filled only on success, so the path belongs to the menu returned.
    if (menuPath(control.items, commandId, path)) return &control;
  }
  return nullptr;
}

}  // namespace

// Opens the submenus above a command, outermost first, without choosing the command itself. For
// the path 3, 31, 310 it posts events for 3 and 31. An item on the top level needs none, and
// posted stays false.
std::string Server::openMenuPath(Instance& instance, uint16_t commandId, bool& posted) {
  posted = false;
  if (auto reason = blockedReason(instance); !reason.empty()) return reason;
  std::vector<Item*> path;
  Control* menu = findMenu(instance, commandId, path);
  if (!menu) return "no menu item " + idText(commandId) + " in panel " + panelName(instance);
  if (!menu->enabled() || !menu->visible) return "the menu of " + panelName(instance) + " is disabled";
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    // A disabled step ends the walk after the outer ones have been posted, so posted may be true
    // together with a reason.
    if (!path[i]->enabled()) return "menu item " + idText(path[i]->id) + " of " + panelName(instance) + " is disabled";
    postFor(instance, menu->id, path[i]->id, ZK5_UI_FLAG_ON);
    posted = true;
  }
  return {};
}

namespace {

// The menu item's control and way down, or why the operator cannot reach the item: a menu item
// that `wantsMenu` (a pull-down) or not (a command).
std::string reachMenuItem(Instance& instance, uint16_t id, bool wantsMenu, Control*& menu) {
  std::vector<Item*> path;
  menu = findMenu(instance, id, path);
  if (!menu) return "no menu item " + idText(id) + " in panel " + panelName(instance);
  if (!menu->enabled() || !menu->visible) return "the menu of " + panelName(instance) + " is disabled";
  // The whole way down is tested, the item itself included, because an entry under a disabled
  // submenu cannot be reached.
  for (Item* step : path)
    if (!step->enabled()) return "menu item " + idText(step->id) + " of " + panelName(instance) + " is disabled";
  // The type decides, not the children, so a submenu without entries still counts as one that
  // opens a menu.
  const bool opensMenu = path.back()->type == ZK5_UI_ENTRY_SUBMENU;
  if (opensMenu && !wantsMenu) return "menu item " + idText(id) + " of " + panelName(instance) + " opens a menu";
  if (!opensMenu && wantsMenu) return "menu item " + idText(id) + " of " + panelName(instance) + " opens no menu";
  return {};
}

}  // namespace

std::string Server::openPullDown(Instance& instance, uint16_t pullDownId) {
  if (auto reason = blockedReason(instance); !reason.empty()) return reason;
  Control* menu = nullptr;
  if (auto reason = reachMenuItem(instance, pullDownId, true, menu); !reason.empty()) return reason;
  postFor(instance, menu->id, pullDownId, ZK5_UI_FLAG_ON);
  return {};
}

// Differs from openPullDown in its flag: a command carries the control flag and so reaches the
// window's exit, while an opened pull-down is offered to an exit of the menu control.
std::string Server::chooseMenu(Instance& instance, uint16_t commandId) {
  if (auto reason = blockedReason(instance); !reason.empty()) return reason;
  Control* menu = nullptr;
  if (auto reason = reachMenuItem(instance, commandId, false, menu); !reason.empty()) return reason;
  postFor(instance, menu->id, commandId, ZK5_UI_FLAG_CONTROL);
  return {};
}

// Replaces the whole text and posts one event for it, not one for each character. The event does
// not carry the text; it is read from the control.
std::string Server::typeText(Instance& instance, uint16_t controlId, const std::string& text) {
  if (auto reason = blockedReason(instance); !reason.empty()) return reason;
  Control* c = instance.control(controlId);
  if (!c) return "no control " + idText(controlId) + " in panel " + panelName(instance);
  if (!isEditable(c->type)) return "control " + idText(controlId) + " of " + panelName(instance) + " takes no typing";
  if (!c->visible) return "control " + idText(controlId) + " of " + panelName(instance) + " is hidden";
  if (!c->enabled()) return "control " + idText(controlId) + " of " + panelName(instance) + " is disabled";
  // Typing beyond the field's length is refused as a whole, and the old text stays. A length of 0
  // sets no limit here.
  if (c->length != 0 && text.size() > c->length)
    return "control " + idText(controlId) + " of " + panelName(instance) + " keeps " + std::to_string(c->length) +
           " characters, not " + std::to_string(text.size());
  // This cap takes effect for fields without a length or with one above kMaxText.
  c->text = text.substr(0, kMaxText);
  postFor(instance, controlId, 0, ZK5_UI_FLAG_TYPED);
  return {};
}

// Tries the id as a control first and then as a button of a radio group. posted tells a real
// change from a success that found the wanted state already there.
std::string Server::check(Instance& instance, uint16_t id, bool on, bool& posted) {
  posted = false;
  if (auto reason = blockedReason(instance); !reason.empty()) return reason;
  if (Control* c = instance.control(id)) {
    if (c->type != kTypeCheckBox) return "control " + idText(id) + " of " + panelName(instance) + " is not a check box";
    if (!c->visible) return "check box " + idText(id) + " of " + panelName(instance) + " is hidden";
    if (!c->enabled()) return "check box " + idText(id) + " of " + panelName(instance) + " is disabled";
    if (c->checked() == on) return {};
    // The state is known to differ from the wanted one, so flipping the bit reaches it.
    c->attributes ^= ZK5_UI_ATTR_SELECTED;
    postFor(instance, id, 0, on ? ZK5_UI_FLAG_ON : ZK5_UI_FLAG_OFF);
    posted = true;
    return {};
  }
  for (auto& group : instance.controls) {
    if (group.type != kTypeRadio) continue;
    Item* button = group.item(id);
    if (!button) continue;
    if (!group.visible) return "radio group " + idText(group.id) + " of " + panelName(instance) + " is hidden";
    if (!group.enabled() || !button->enabled())
      return "radio button " + idText(id) + " of " + panelName(instance) + " is disabled";
    // An operator cannot leave a group without a selection by clicking the chosen button.
    if (!on) return "radio button " + idText(id) + " is switched off by choosing another";
    if (button->selected()) return {};
    // Buttons that lose the selection are reported before the new one is set, the same order as in
    // setAttributes.
    for (auto& other : group.items)
      if (other.selected()) {
        other.attributes &= static_cast<uint16_t>(~ZK5_UI_ATTR_SELECTED);
        postFor(instance, group.id, other.id, ZK5_UI_FLAG_OFF);
      }
    button->attributes |= ZK5_UI_ATTR_SELECTED;
    postFor(instance, group.id, id, ZK5_UI_FLAG_ON);
    posted = true;
    return {};
  }
  return "no check box or radio button " + idText(id) + " in panel " + panelName(instance);
}

// The ids are the complete new selection, not additions to it. With 2 and 3 selected and 3 and 4
// wanted, item 2 goes off, item 4 comes on, and 3 causes no event. An empty list clears the
// selection where several items may be selected.
std::string Server::choose(Instance& instance, uint16_t controlId, const std::vector<uint16_t>& itemIds,
                           bool& posted) {
  posted = false;
  if (auto reason = blockedReason(instance); !reason.empty()) return reason;
  Control* c = instance.control(controlId);
  if (!c) return "no control " + idText(controlId) + " in panel " + panelName(instance);
  if (!holdsItems(c->type)) return "control " + idText(controlId) + " of " + panelName(instance) + " has no items";
  if (!c->visible) return "control " + idText(controlId) + " of " + panelName(instance) + " is hidden";
  if (!c->enabled()) return "control " + idText(controlId) + " of " + panelName(instance) + " is disabled";
  if (c->readonly) return "list " + idText(controlId) + " of " + panelName(instance) + " is read-only";
  if ((c->type == kTypeRadio || isDropDown(c->type)) && itemIds.size() != 1)
    return "control " + idText(controlId) + " of " + panelName(instance) + " selects one item only";
  // All ids are tested before the first change, so one bad id leaves the selection as it was and
  // posts nothing.
  for (uint16_t id : itemIds) {
    const Item* item = c->item(id);
    if (!item) return "no item " + idText(id) + " in control " + idText(controlId);
    if (!item->enabled()) return "item " + idText(id) + " of control " + idText(controlId) + " is disabled";
  }
  auto wanted = [&](uint16_t id) { return std::find(itemIds.begin(), itemIds.end(), id) != itemIds.end(); };
  // What loses the selection is reported before what gains it.
  for (auto& item : c->items)
    if (item.selected() && !wanted(item.id)) {
      item.attributes &= static_cast<uint16_t>(~ZK5_UI_ATTR_SELECTED);
      postFor(instance, controlId, item.id, ZK5_UI_FLAG_OFF);
      posted = true;
    }
  for (uint16_t id : itemIds) {
    Item* item = c->item(id);
    // Set even if the item is already selected, since the text may have been changed separately in
    // the meantime.
    if (isDropDown(c->type)) c->text = item->text;
    if (item->selected()) continue;
    item->attributes |= ZK5_UI_ATTR_SELECTED;
    postFor(instance, controlId, id, ZK5_UI_FLAG_ON);
    posted = true;
  }
  return {};
}

// Selects the item as choose does and then posts the opening event, so the exits hear of the new
// selection first. A missing control is left for choose to report.
std::string Server::openItem(Instance& instance, uint16_t controlId, uint16_t itemId) {
  Control* c = instance.control(controlId);
  if (c && c->type != kTypeContainer && c->type != kTypeListBox)
    return "control " + idText(controlId) + " of " + panelName(instance) + " opens no items";
  // Of no further interest: the opening event is posted whether or not the selection changed.
  bool selected = false;
  if (auto reason = choose(instance, controlId, {itemId}, selected); !reason.empty()) return reason;
  postFor(instance, controlId, itemId, ZK5_UI_FLAG_CONTROL);
  return {};
}

// Looks through the window's notebooks for the first that has the page. posted is true only when
// the page is shown for the first time, as later turns send no event.
std::string Server::turnPage(Instance& notebook, uint16_t pageId, bool& posted) {
  posted = false;
  if (auto reason = blockedReason(notebook); !reason.empty()) return reason;
  for (auto& control : notebook.controls) {
    if (control.type != kTypeNotebook) continue;
    Page* page = control.page(pageId);
    if (!page) continue;
    if (!control.visible || !control.enabled()) return "the notebook of " + panelName(notebook) + " is disabled";
    if (!(page->attributes & ZK5_UI_ATTR_ENABLED)) return "page " + idText(pageId) + " is disabled";
    // Read before showPage, which fills in the handle.
    const bool first = page->handle == 0;
    if (!showPage(notebook, control, *page)) return "no page handle is free for page " + idText(pageId);
    posted = first;
    return {};
  }
  return "no page " + idText(pageId) + " in panel " + panelName(notebook);
}

// Only posts the wish to close. The panel stays open until closePanel or disconnect removes it.
std::string Server::requestClose(Instance& instance) {
  if (instance.isPage()) return "page " + panelName(instance) + " closes with its notebook";
  if (auto reason = blockedReason(instance); !reason.empty()) return reason;
  postFor(instance, 0, 0, ZK5_UI_FLAG_CLOSE);
  return {};
}

// Both panels must be within the operator's reach, so while a modal panel is up both have to
// belong to it. Records stay in the source container, because a drop only reports what was
// dragged.
std::string Server::drop(Instance& source, uint16_t sourceControl, const std::vector<uint16_t>& records,
                         Instance& target, uint16_t targetControl, uint16_t ontoRecord, uint16_t operation) {
  if (auto reason = blockedReason(target); !reason.empty()) return reason;
  if (auto reason = blockedReason(source); !reason.empty()) return reason;
  const Control* from = source.control(sourceControl);
  const Control* to = target.control(targetControl);
  if (!from || from->type != kTypeContainer)
    return "control " + idText(sourceControl) + " of " + panelName(source) + " is not a container";
  if (!to || to->type != kTypeContainer)
    return "control " + idText(targetControl) + " of " + panelName(target) + " is not a container";
  if (records.empty()) return "nothing to drag";
  PendingDrop pending;
  pending.operation = operation;
  pending.sourceWindow = source.windowId;
  for (uint16_t id : records) {
    if (!from->item(id)) return "no record " + idText(id) + " in container " + idText(sourceControl);
    // Both words of the pair carry the record's id, and process writes them to the drag item in
    // this order.
    pending.items.emplace_back(id, id);
  }
  // Record 0 stands for a drop onto the container itself and needs no lookup.
  if (ontoRecord != 0 && !to->item(ontoRecord))
    return "no record " + idText(ontoRecord) + " in container " + idText(targetControl);
  // Taken once all checks have passed, so a refused drop leaves nothing in drops_.
  const uint32_t number = nextDrop_++;
  // The event message has a fixed size, so the list of records waits here and only its number
  // travels. process fetches it by that number and removes it.
  drops_.emplace(number, std::move(pending));
  Event event;
  event.windowId = target.windowId;
  event.control = targetControl;
  event.value = ontoRecord;
  event.flags = ZK5_UI_FLAG_DROP;
  event.instance = target.serial;
  event.drop = number;
  post(event);
  return {};
}

}  // namespace zk5ui
