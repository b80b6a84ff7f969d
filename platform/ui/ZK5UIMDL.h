// The user-interface server's model: the open panels with the state of every control, the
// user-exit registrations, the modal panels and the operator's events. The services of ZK5CLS05
// decode the shell's blocks into calls of this model; front-ends read the model, answer message
// windows and turn the operator's acts into events (acts below). Nothing here draws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZK5CLS05.h"
#include "ZK5UILIB.h"

namespace zk5ui {

// A row of a list or drop-down list, a button of a radio group, a container record or a menu item.
struct Item {
  uint16_t id = 0;
  uint16_t type = 0;  // entry-list type code (ZK5_UI_ENTRY_...)
  std::string text;   // row text, record title, button or menu text
  std::vector<std::string> columns;  // container records: the column texts in column order
  uint16_t recordType = 0;           // container records: the type number of the record's type cell
  uint16_t stateBits = 0;            // container records: the record's state bits (0x02 in use)
  uint16_t attributes = ZK5_UI_ATTR_ENABLED;
  std::vector<Item> children;  // the items of a submenu

  bool enabled() const { return (attributes & ZK5_UI_ATTR_ENABLED) != 0; }
  bool selected() const { return (attributes & ZK5_UI_ATTR_SELECTED) != 0; }
};

struct Page {
  uint16_t pageId = 0;
  std::string tabText;
  std::string statusText;
  uint16_t attributes = ZK5_UI_ATTR_ENABLED;
  uint16_t handle = 0;     // the page's window id (1 to 201) from its first showing on; 0 before
  uint32_t instance = 0;   // serial of the page's panel instance
};

struct Control {
  uint16_t type = 0;
  uint16_t id = 0;
  std::string text;
  std::string statusText;
  uint16_t attributes = ZK5_UI_ATTR_ENABLED;
  bool visible = true;
  bool dismiss = false;
  bool defaultButton = false;  // buttons: the one Enter presses (a message panel's answer by default)
  // The field's prompt, drawn beside it. It takes no id: a text query of the id one above that no
  // control holds answers it, for the shell reads a field's prompt there.
  bool hasCaption = false;
  std::string caption;
  bool readonly = false; // lists: the shell selects rows, the operator never does
  // Entry and multi-line fields: the most characters the field keeps (0: no limit). A longer text
  // from the shell is cut; the operator cannot type one.
  uint16_t length = 0;
  std::array<uint8_t, 10> data{};
  uint16_t view = 0;
  std::vector<Item> items;
  std::vector<Page> pages;
  uint16_t currentPage = 0;  // notebooks: the page id shown, 0 before the first showing
  uint16_t x = 0, y = 0, width = 0, height = 0;

  bool enabled() const { return (attributes & ZK5_UI_ATTR_ENABLED) != 0; }
  bool checked() const { return (attributes & ZK5_UI_ATTR_SELECTED) != 0; }
  // An item by id; menu items are searched through their submenus.
  Item* item(uint16_t itemId);
  const Item* item(uint16_t itemId) const;
  Page* page(uint16_t pageId);
  const Page* page(uint16_t pageId) const;

  // Container records stay in `items` in the order they came and are found by id through
  // `recordIndex`, which these keep in step; a folder of many thousand records must not be
  // searched record by record on every insert, removal or selection. Record ids are 16-bit, so the
  // index is a flat table (position + 1 per id, 0 for none), made with the first record: a lookup
  // touches one word, where a hashed index of 50 000 records missed the cache on every one.
  void appendRecord(Item record);
  // The record goes and the later ones move up; false when there is no record of the id.
  bool eraseRecord(uint16_t recordId);
  void clearItems();
  // A record to fill in for `appendRecord`: one that the last remove-all took away, with the room
  // its texts had, when there is one. A folder's refresh removes every record and sends them all
  // again; refilling the old ones spares the heap freeing and making again every record's texts.
  Item spareRecord();
  std::vector<uint32_t> recordIndex;
  size_t indexedRecords = 0;  // how many of `items` the index knows (rows put in directly are not)

 private:
  Item* indexedRecord(uint16_t recordId);
  std::vector<Item> spareRecords_;  // never seen by observers: gone from `items`
};

// One open panel: a panel of its own (window id from the shell) or a page of a notebook.
struct Instance {
  uint32_t serial = 0;     // unique for the run; events carry it, so none reaches a later panel
  uint16_t windowId = 0;   // 0 for a page that has not been shown
  const LibraryPanel* panel = nullptr;
  uint32_t notebook = 0;   // pages: serial of the notebook's instance
  uint16_t notebookControl = 0;
  uint16_t pageId = 0;
  std::string title;
  std::string statusText;
  std::vector<Control> controls;
  uint32_t parameter = 0;
  uint32_t owner = 0;
  uint16_t displayOption = 0;
  bool displayed = false;
  bool hidden = false;
  bool modal = false;
  int updateDepth = 0;
  uint16_t focusControl = 0;
  uint16_t focusItem = 0;

  bool isPage() const { return notebook != 0; }
  Control* control(uint16_t controlId);
  const Control* control(uint16_t controlId) const;
  // The button marked default that the operator can press now (shown and enabled), or null.
  const Control* defaultButton() const;
};

struct Registration {
  uint16_t windowId = 0;
  uint16_t handlerId = 0;
  uint16_t eventKey = 0;
  uint16_t itemKey = 0;
  uint16_t mask = 0;
  ZK5_UIExitRoutine routine = nullptr;
  void* record = nullptr;   // the shell's event record, ZK5_UI_EVENT_RECORD_SIZE bytes
  uint32_t userValue = 0;   // far pointer, handed back untouched
  uint32_t instance = 0;    // serial of the instance it belongs to
};

// One operator event, as the message of type 285 carries it.
struct Event {
  uint16_t windowId = 0;
  uint16_t control = 0;
  uint16_t value = 0;
  uint16_t flags = 0;
  uint16_t page = 0;       // page handle of a page event
  uint32_t instance = 0;   // serial of the instance the event is for
  uint32_t drop = 0;       // number of the drop it delivers, 0 for none
};

// The event message of type 285 (ZK5_UI_EVENT_MESSAGE_SIZE bytes): written for the queue, read
// back by ZK5_UI_PROCESS, which refuses a message that is not one of these.
void encodeEvent(const Event& event, uint8_t* message);
bool decodeEvent(const uint8_t* message, Event& event);

struct ShownMessage {
  uint16_t panel = 0;
  uint16_t windowId = 0;
  uint32_t owner = 0;
  uint16_t option = 0;
  std::string text;
  std::optional<uint16_t> number;  // the library message the text was made from
};

// A reply of a query, before the services encode it for the shell.
struct QueryReply {
  enum class Form { none, attributes, text, data, word, entries, selection };
  Form form = Form::none;
  uint16_t value = 0;            // attributes, word
  std::string text;              // text
  std::array<uint8_t, 10> data{};// data
  std::vector<std::pair<uint16_t, uint16_t>> entries;  // {type, id}
};

// A change of a list of rows (kind 3, action 2).
struct RowChange {
  uint16_t change = 0;  // 1 insert, 2 delete
  uint16_t id = 0;
  std::string text;
};

// A container record as the shell sends it (kind 3, action 4).
struct RecordData {
  uint16_t id = 0;
  bool remove = false;  // a record that carries only its id
  std::string title;
  std::vector<std::string> columns;
  uint16_t typeNumber = 0;
  uint16_t stateBits = 0;
  // The blocks as the shell laid them out, far pointers as sent: the 74-byte record, its title
  // and type cells, and its column entries one after the other.
  std::vector<uint8_t> recordBytes, titleCellBytes, typeCellBytes, columnBytes;
};

// A set, query or list action as the shell addressed it, before the server resolves it.
struct PanelRequest {
  uint16_t windowId = 0;
  uint16_t kind = 0;
  uint16_t action = 0;
  uint16_t control = 0;
  uint16_t item = 0;
  uint16_t subItem = 0;
  uint16_t entries = 0;  // list actions: the number of entries
};

// What a front-end or the transcript learns. Lifecycle calls come for every panel; the changes
// are those the shell makes through panel actions (a front-end knows its own acts).
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void opened(const Instance&) {}
  virtual void displayed(const Instance&) {}
  virtual void hidden(const Instance&) {}
  virtual void closed(const Instance&) {}
  virtual void pageShown(const Instance& notebook, const Control&, const Page&) {}
  virtual void titleSet(const Instance&) {}
  virtual void textSet(const Instance&, uint16_t control, uint16_t element, const std::string& text) {}
  virtual void statusSet(const Instance&, uint16_t control, uint16_t element, const std::string& text) {}
  virtual void attributesSet(const Instance&, uint16_t control, uint16_t element, uint16_t mask, uint16_t value) {}
  virtual void dataSet(const Instance&, const Control&) {}
  virtual void viewSet(const Instance&, const Control&) {}
  virtual void itemInserted(const Instance&, const Control&, const Item&) {}
  virtual void itemRemoved(const Instance&, const Control&, uint16_t itemId) {}
  virtual void itemsCleared(const Instance&, const Control&) {}
  virtual void containerAction(const Instance&, const Control&) {}
  // One insert action of container records, with the number of records it carried.
  virtual void recordsSent(const Instance&, const Control&, size_t) {}
  // The same action's records as they came, blocks included.
  virtual void recordsReceived(const Instance&, const Control&, const std::vector<RecordData>&) {}
  // The accepted records of a drop: {destination record id, source record id} each.
  using DropPairs = std::vector<std::pair<uint16_t, uint16_t>>;
  virtual void dropCompleted(const Instance&, const Control&, const DropPairs&) {}
  virtual void updateBegun(const Instance&) {}
  virtual void updateEnded(const Instance&) {}
  virtual void messageShown(const ShownMessage&, uint16_t answer) {}
  virtual void requested(const PanelRequest&) {}
};

class Server {
 public:
  // The server of the process.
  static Server& instance();

  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // ---- Library ----
  void setLibrary(std::shared_ptr<const Library> library);
  const Library* library() const { return library_.get(); }
  // Loads the library directory when no library is set; false and the error text otherwise, also
  // when the library lacks something that the connecting program requires.
  bool ensureLibrary(std::string& error);
  // What the connecting program shows of its own accord; a library must hold it all.
  struct Requirement {
    std::vector<uint16_t> panels;
    std::vector<uint16_t> labels;    // any text of the number
    std::vector<uint16_t> messages;  // a message of the number
  };
  void require(Requirement requirement) { required_ = std::move(requirement); }
  // "panel 1010" for the first requirement the library does not meet; empty when it meets all.
  std::string lacking(const Library& library) const;

  // ---- Services (decoded blocks) ----
  uint16_t connect(const void* connectionBlock);
  uint16_t disconnect(const void* connectionBlock);
  bool isConnection(const void* connectionBlock) const;
  uint16_t getPanel(uint16_t windowId, uint16_t panelNumber, uint32_t parameter, uint32_t owner);
  uint16_t display(uint16_t windowId, uint16_t option, bool modal);
  uint16_t set(uint16_t windowId, uint16_t control, uint16_t item, uint16_t subItem, uint16_t action,
               const void* data);
  uint16_t query(uint16_t windowId, uint16_t control, uint16_t item, uint16_t subItem, uint16_t action,
                 QueryReply& reply);
  uint16_t changeRows(uint16_t windowId, uint16_t control, uint16_t /*item*/, uint16_t subItem,
                      const std::vector<RowChange>& changes);
  uint16_t changeRecords(uint16_t windowId, uint16_t control, const std::vector<RecordData>& records);
  uint16_t completeDrop(uint16_t windowId, uint16_t control, const Observer::DropPairs& accepted);
  uint16_t closePanel(uint16_t windowId);
  uint16_t windowAction(uint16_t windowId, uint16_t kind);
  uint16_t showMessage(ShownMessage message, uint16_t& answer);
  uint16_t registerExit(const Registration& registration);
  // Tells the observers how the shell addressed a set, query or list action.
  void noteRequest(const PanelRequest& request);
  // Delivers one event: at most one exit call. An exception from the exit passes through. A
  // delivery nested in another exit (a modal loop) leaves the record as the enclosing exit had it.
  uint16_t process(const Event& event);

  // ---- Model, for front-ends ----
  Instance* window(uint16_t windowId);
  Instance* bySerial(uint32_t serial);
  const Instance* bySerial(uint32_t serial) const;
  // The newest open instance of a panel given by number or id (pages of open notebooks count);
  // with a title, the newest whose window has that title (a page goes by its notebook's).
  Instance* newest(std::string_view panelRef, std::optional<std::string_view> title = std::nullopt);
  std::vector<const Instance*> openInstances() const;
  const std::vector<Registration>& registrations() const { return registrations_; }
  // The innermost modal panel, or null.
  const Instance* modalPanel() const;
  // May the operator act on the instance now: shown, not hidden, not behind a modal panel, and
  // for a page: its notebook's current page?  Empty when yes, else why not.
  std::string blockedReason(const Instance& instance) const;

  void addObserver(Observer* observer);
  void removeObserver(Observer* observer);
  // The operator's answer to a message window; without one (or nothing answered), the panel's
  // default button.
  void setAnswerer(std::function<std::optional<uint16_t>(const ShownMessage&)> answerer);

  // ---- Operator acts: each checks what the operator could do and queues the events. ----
  // Empty on success, else the reason the act is impossible. `posted`, where given, tells whether
  // an event went out (the others always queue one).
  std::string press(Instance& instance, uint16_t controlId);
  // Opens the pull-downs on the way to a menu command (flag-2 events of the pull-downs).
  std::string openMenuPath(Instance& instance, uint16_t commandId, bool& posted);
  // Opens one pull-down (a menu item that holds a menu) as the operator unfolds it: its flag-2
  // event. The pull-downs above it must be enabled; they are not reported again.
  std::string openPullDown(Instance& instance, uint16_t pullDownId);
  std::string chooseMenu(Instance& instance, uint16_t commandId);
  // Refused for a text longer than the field's length: the operator's typing stops there.
  std::string typeText(Instance& instance, uint16_t controlId, const std::string& text);
  // A check box (its id) or a radio button (its item id) switched on or off.
  std::string check(Instance& instance, uint16_t id, bool on, bool& posted);
  // Selects exactly these items of a list, drop-down list, container or radio group.
  std::string choose(Instance& instance, uint16_t controlId, const std::vector<uint16_t>& itemIds, bool& posted);
  // The default action on an item (opening a container record or list row).
  std::string openItem(Instance& instance, uint16_t controlId, uint16_t itemId);
  std::string turnPage(Instance& notebook, uint16_t pageId, bool& posted);
  std::string requestClose(Instance& instance);
  // Drags container records onto a container (onto its record `ontoRecord`, 0 for the background).
  std::string drop(Instance& source, uint16_t sourceControl, const std::vector<uint16_t>& records,
                   Instance& target, uint16_t targetControl, uint16_t ontoRecord, uint16_t operation);

  // Finds what an id names in an instance for the front-ends: a control, else an item of a
  // control (menu item, radio button, row) or a notebook page.
  struct Element {
    Control* control = nullptr;
    Item* item = nullptr;
    Page* page = nullptr;
  };
  Element element(Instance& instance, uint16_t id);

  // For tests: back to a fresh server without library, panels, registrations or observers.
  void reset();

 private:
  struct Target;
  struct PendingDrop {
    uint16_t operation = 0;
    uint16_t sourceWindow = 0;
    std::vector<std::pair<uint16_t, uint16_t>> items;  // {destination id, source id}
  };

  Instance& create(const LibraryPanel& panel, uint16_t windowId, uint32_t notebook);
  void buildControls(Instance& instance, const LibraryPanel& panel);
  void removeInstance(uint32_t serial);
  uint16_t resolve(Instance& instance, uint16_t control, uint16_t item, uint16_t subItem, Target& target);
  uint16_t setAttributes(Instance& instance, Target& target, uint16_t mask, uint16_t value);
  bool showPage(Instance& notebook, Control& control, Page& page);
  uint16_t allocatePageHandle();
  void post(const Event& event);
  void postFor(const Instance& instance, uint16_t control, uint16_t value, uint16_t flags);
  const Registration* route(const Event& event) const;
  bool reachable(const Instance& instance) const;
  uint16_t defaultAnswer(uint16_t panelNumber) const;
  template <typename F>
  void notify(F&& call);

  std::shared_ptr<const Library> library_;
  Requirement required_;
  const void* connection_ = nullptr;
  uint32_t nextSerial_ = 1;
  std::map<uint32_t, std::unique_ptr<Instance>> instances_;  // by serial
  std::map<uint16_t, uint32_t> windows_;                     // window id (pages: handle) -> serial
  std::vector<Registration> registrations_;
  std::vector<uint32_t> modal_;                              // serials, innermost last
  uint16_t nextPageHandle_ = 1;
  uint32_t nextDrop_ = 1;
  int processDepth_ = 0;  // deliveries in progress: exits that run nested receive loops
  std::map<uint32_t, PendingDrop> drops_;
  std::vector<Observer*> observers_;
  std::function<std::optional<uint16_t>(const ShownMessage&)> answerer_;
};

}  // namespace zk5ui
