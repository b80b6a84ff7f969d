// Window base: every window, page, dialog, message window and control of the shell is a ZK5_Window
// that drives one panel of the user-interface server (a control drives one control of its parent's
// panel). The base holds the panel's window id, the control objects made from the panel's control
// list, the handler lists and the open and close protocol; operations that name a control id find
// the control and forward to it.
#pragma once

#include <cstdint>
#include <vector>

#include "ZK5SHLST.hpp"
#include "ZK5SHMOD.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"
#include "ZK5SHUIC.hpp"
#include "ZK5SHWHD.hpp"

class ZK5_Control;
class ZK5_ListBoxItem;
class ZK5_NodeEntity;
class ZK5_Resource;
class ZK5_ResourceOwner;
class ZK5_ValueFieldList;

// One entry of a panel's control list (or of a list control's item list), as the server lists it.
struct ZK5_ControlEntry {
  uint16_t type = 0;
  uint16_t id = 0;
};

// What the framework reaches of the layers above it and of the dialogs built on the window base.
// Each is filled by the module that owns it. An unset hook that has a sensible answer gives it; one
// that carries an operator's act records internal error 40000 of the calling module and line and
// raises 1, so a program that never set it fails in view instead of dropping the act.
struct ZK5_WindowFrameworkHooks {
  // The work area's window-list manager: every window that opens, and goes. Unset: no window
  // is listed.
  void (*addWindow)(ZK5_Window* window) = nullptr;
  void (*removeWindow)(ZK5_Window* window) = nullptr;
  // The window list, for the operator's command. Unset: 40000.
  void (*showWindowList)() = nullptr;
  // The error message window (panel 1001) over a window, for a failed validation: the message,
  // the failing control (given as the display option) and the control's prompt, which becomes the
  // message's insert when it is not empty. The connection sets the message window (ZK5SHMSW) here
  // when it is made, unless something else is set. Unset: the pending events are shown as error
  // events.
  void (*showErrorMessage)(ZK5_Window& over, uint16_t messageNumber, uint16_t controlId,
                           const ZK5_String& prompt) = nullptr;
  // The product-information dialog, shown modally. Unset: 40000.
  void (*showProductInformation)() = nullptr;
  // The work area's lockNotebooks setting, which a new notebook starts from. Unset: lock mode.
  uint16_t (*lockNotebooks)() = nullptr;
  // The work area's notice that a folder's settings were saved. Unset: nobody is told.
  void (*objectAddedChecked)(ZK5_Model* folder) = nullptr;
  // The container control of a folder window's panel (type code 0x0a); set by the folders. Unset:
  // no control, and 40000 recorded (not raised: the window still opens, without its container).
  ZK5_Control* (*createContainer)(ZK5_Window* parent, uint16_t controlId) = nullptr;
  // The work area's fillAliasLists setting: alias pages list a resource's alias names while it is
  // on. Unset: on.
  uint16_t (*fillAliasLists)() = nullptr;
  // Appends the nodes the node folder lists, the shell's own first: the copy and move dialogs offer
  // them as targets, the include windows as the nodes to choose. Unset: none.
  void (*listedNodes)(ZK5_List<ZK5_ResourceOwner>& nodes) = nullptr;
  // The copy manager, started by a copy or move dialog (move set) for the dialog's model, with the
  // resources to transfer and the target nodes (maybe none). Unset: 40000, nothing is transferred.
  void (*transferResources)(ZK5_Model* model, ZK5_List<ZK5_Resource>& resources, ZK5_List<ZK5_NodeEntity>& nodes,
                            ZK5_Window& dialog, bool move) = nullptr;
};
ZK5_WindowFrameworkHooks& ZK5_windowFrameworkHooks();
// Appends the nodes the node folder lists, through the hook (none while it is unset).
void ZK5_listedNodes(ZK5_List<ZK5_ResourceOwner>& nodes);

class ZK5_Window : public ZK5_WindowBase {
 public:
  // Event flag bits, as the server reports them and as handlers ask for them.
  static constexpr uint16_t kControlEvent = ZK5_UI_FLAG_CONTROL;
  static constexpr uint16_t kCloseEvent = ZK5_UI_FLAG_CLOSE;
  // The menu bar and the system menu of a panel.
  static constexpr uint16_t kMenuBarId = ZK5_UI_MENU_BAR;
  static constexpr uint16_t kSystemMenuId = ZK5_UI_SYSTEM_MENU;

  explicit ZK5_Window(ZK5_Model* model = nullptr);
  ~ZK5_Window() override;
  ZK5_Window(const ZK5_Window&) = delete;
  ZK5_Window& operator=(const ZK5_Window&) = delete;

  // ---- Open and close ----
  // Get panel, controls, window exits, initWindow, loadWindow, window list, display, afterDisplay.
  ZK5_ReturnCode open() override;
  virtual uint16_t isModal();
  virtual uint16_t keepsPanelOnClose();
  // -1 keeps the window open.
  virtual int16_t closeRequested();
  virtual void afterDisplay();
  virtual void close();
  // Close without asking closeRequested (the owning model closes all its windows).
  void closeForced() override;
  void displayAgain() override;
  virtual uint16_t isChanged();
  virtual void setChanged();
  virtual void clearChanged();

  // ---- Control operations by control id: forwarded to the control of that id ----
  // Item lists, records and value fields are those of the list-box, container and device-layer
  // classes; the window only passes them on. A control id the window does not hold records
  // message 1642 and raises 1, except for insertObjectRecord, which then does nothing.
  virtual void insertObjectRecord(uint16_t controlId, ZK5_Object* object);
  virtual void insertObjectRecords(uint16_t controlId, ZK5_List<ZK5_Object>& objects);
  virtual ZK5_ReturnCode insertItems(uint16_t controlId, ZK5_List<ZK5_ListBoxItem>& items);
  virtual ZK5_ReturnCode insertTexts(uint16_t controlId, ZK5_List<ZK5_String>& texts);
  virtual ZK5_ReturnCode removeItem(uint16_t controlId, ZK5_ListBoxItem* item);
  virtual ZK5_ReturnCode setItemText(uint16_t controlId, ZK5_ListBoxItem* item);
  virtual ZK5_ReturnCode fetchItem(uint16_t controlId, ZK5_ListBoxItem* item);
  virtual void removeAllItems(uint16_t controlId, uint16_t item);
  virtual uint32_t itemCount(uint16_t controlId, uint16_t item, uint16_t subItem);
  virtual void selectedItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item);
  // The text's trailing blanks are removed, in the caller's string too.
  virtual void setControlText(ZK5_String& text, uint16_t controlId, uint16_t item);
  virtual void setControlValue(uint16_t value, uint16_t controlId, uint16_t item);
  virtual void setControlState(uint32_t value, uint16_t controlId, uint16_t item);
  virtual void setControlTextChars(const char* text, uint16_t controlId, uint16_t item);
  // The 32-bit value in the form of a far pointer, "HHHH:LLLL".
  void setControlTextChars(uint16_t controlId, uint32_t value);
  virtual void refresh();
  virtual void setTexts(ZK5_List<ZK5_String>& texts, uint16_t controlId, uint16_t item);
  virtual void setItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item);
  virtual void getControlText(ZK5_String& text, uint16_t controlId, uint16_t item);
  // The control's text for a record field of `width` characters. A longer text (the panel gives
  // the field no length, or a shorter field than the record's) is refused: message 1627 on the
  // control, as a failed validation is, and false; the caller leaves its field as it was.
  bool getControlFieldText(ZK5_String& text, uint16_t controlId, uint16_t width);
  // The text with its zero, cut to the buffer's capacity.
  virtual void getControlTextChars(char* buffer, uint16_t capacity, uint16_t controlId, uint16_t item);
  virtual void getControlState(uint16_t& state, uint16_t controlId, uint16_t item);
  virtual void getControlValue(uint32_t& value, uint16_t controlId, uint16_t item);
  virtual void controlValue(uint32_t& value, uint16_t controlId, uint16_t item);
  virtual void allItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item);

  // ---- The panel ----
  virtual uint16_t panelNumber() = 0;
  virtual uint32_t panelParameter();
  virtual uint32_t ownerWindowId();
  virtual uint16_t displayOption();
  virtual uint16_t windowId() const;
  // Hooks of the derived windows: bind handlers, fill the controls, store them back.
  virtual void initWindow();
  virtual void loadWindow();
  virtual void saveWindow();
  // The environment resource name that the user-interface connection is addressed to.
  virtual const char* uiResourceName();

  // ---- Targets of the menu commands ----
  // 5003: a folder window of the model on the argument's node list (null: the folder's own nodes).
  virtual void onCommand5003(void* argument);
  // 5004: the same, opened in the details view.
  virtual void onCommand5004(void* argument);
  // 5005 "Settings...": open the model's notebook (a resource's, a folder's settings).
  virtual void onCommand5005();
  virtual ZK5_Control* containerControl();
  virtual void setContainerControl(ZK5_Control* control);
  // 5094 "Open settings" (also 6100 "New"): a folder window runs 5005 of each selected object;
  // nothing in the base, as for 5093 and 5092.
  virtual void onCommand5094();
  // 5093 "Open as details": 5004 of each selected object.
  virtual void onCommand5093(void* argument);
  // 5092 "Open as folder": 5003 of each selected object.
  virtual void onCommand5092(void* argument);
  virtual ZK5_Window* asFolderWindow();
  virtual void onCommand1();
  virtual void onCommand162();
  virtual void onCommand2();
  virtual void onCommand153();
  virtual void onCommand165();
  virtual ZK5_ReturnCode validateWindow();

  // ---- Identity ----
  void setWindowId(uint16_t id);
  int16_t closeWord() const { return closeWord_; }
  void setCloseWord() { closeWord_ = -1; }
  void clearCloseWord() { closeWord_ = 0; }
  // True while the object exists (until the end of its destructor).
  static bool isLive(const ZK5_Window* window);
  // Unique for the run: a link that keeps pointer and serial never reaches a later window made at
  // the same address.
  uint32_t serial() const { return serial_; }
  bool isBeingDestroyed() const { return destroying_; }

  // ---- Connection and panel ----
  ZK5_UIConnection* uiConnection();
  static ZK5_UIConnection* globalUIConnection() { return ZK5_UIConnection::global(); }
  void requestPanel();
  void displayPanel();

  // ---- Controls ----
  ZK5_List<ZK5_Control>& controlList();
  // The first control of the list with that id, or null.
  ZK5_Control* findControl(uint16_t controlId);
  void createControls();
  // The control object for a type code, or null for a code without a class.
  static ZK5_Control* createControl(uint16_t type, uint16_t controlId, ZK5_Window* parent);
  // The entries the server lists for the id: the panel's controls when it is the window's own id.
  void queryControlList(std::vector<ZK5_ControlEntry>& entries, uint16_t id);
  void listControlEntries(std::vector<ZK5_ControlEntry>& entries, uint16_t controlId, uint16_t item);
  // The entries of a pull-down of the menu bar and of every pull-down nested in it, at any depth,
  // breadth first. Each pull-down is listed once, so a menu that holds itself ends the walk.
  void listMenuEntries(std::vector<ZK5_ControlEntry>& entries, uint16_t pullDown);

  // Item operations: control id, then the panel action's item and sub-item words.
  void enableControl(uint16_t controlId, uint16_t item, uint16_t subItem);
  void disableControl(uint16_t controlId, uint16_t item, uint16_t subItem);
  void selectControlItem(uint16_t controlId, uint16_t item, uint16_t subItem);
  void deselectControlItem(uint16_t controlId, uint16_t item, uint16_t subItem);
  void selectControlItemByText(uint16_t controlId, const char* text);
  // Selects the row of the list control that holds the item (by its item id).
  void selectControlObject(uint16_t controlId, const ZK5_ListBoxItem& item);
  // Copies the first selected row of the list control into the item; no selection leaves it as
  // it was.
  void firstSelectedItem(ZK5_ListBoxItem& item, uint16_t controlId);
  void showControlValues(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item);
  void readControlValues(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item);
  void readControl(void* target, uint16_t controlId, uint16_t item);
  void controlPromptText(ZK5_String& text, uint16_t controlId, uint16_t item);
  void controlText(ZK5_String& text, uint16_t controlId, uint16_t item);
  void enableAllControls();
  void disableAllControls();
  // Appends (as separately allocated words) the id of every control whose enabled bit is set.
  void enabledControlIds(ZK5_List<uint16_t>& ids);
  void focusFirstControl(uint16_t flag);

  // ---- Panel actions on the window and its controls ----
  void setTitle(const ZK5_String& text);
  ZK5_String title();
  void setStatusText(const ZK5_String& text, uint16_t controlId, uint16_t item, uint16_t subItem);
  void setControlData(uint32_t valueA, uint32_t valueB, uint16_t word, uint16_t controlId, uint16_t item,
                      uint16_t subItem);
  void setControlAttributes(uint16_t controlId, uint16_t item, uint16_t subItem);
  // Control id 0 shows the window's panel again.
  void focusControl(uint16_t controlId, uint16_t item);
  uint16_t enabledAttribute(uint16_t controlId, uint16_t item, uint16_t subItem);
  uint16_t isControlEnabled(uint16_t controlId, uint16_t item, uint16_t subItem);
  uint16_t isControlSelected(uint16_t controlId, uint16_t item, uint16_t subItem);
  void windowAction5();
  void windowAction6();
  void windowAction9();
  static void showProductInformation();

  // ---- Handlers and user exits ----
  ZK5_WindowHandler& ownExitHandler();
  ZK5_List<ZK5_WindowHandler>& handlerList();
  ZK5_List<ZK5_WindowHandler>& closeHandlerList();
  // Takes ownership: close handlers to the close-handler list, the others to the handler list.
  void addToHandlerLists(ZK5_WindowHandler* handler);
  // Registrations keep copies; the caller's handler stays the caller's.
  void setUserExit(ZK5_WindowHandler& handler);
  void setCloseExit(ZK5_WindowHandler& handler);
  void registerWindowExits();
  // Binds a copy with flags 1 to the control of the handler's id; no such control: nothing.
  void addHandler(ZK5_WindowHandler& handler);
  // Binds validateAndSave to the control.
  void addHandlerFor(uint16_t controlId);
  void registerHandlerMask2(ZK5_WindowHandler& handler);
  void registerHandlerMask4(ZK5_WindowHandler& handler);
  void registerHandlerMask8(ZK5_WindowHandler& handler);
  void registerHandlerMask16(ZK5_WindowHandler& handler);
  void registerHandlerMask32(ZK5_WindowHandler& handler);
  void registerHandlerMask128(ZK5_WindowHandler& handler);
  void registerHandlerMask256(ZK5_WindowHandler& handler);
  ZK5_WindowHandler* handlerFor(uint16_t flags, uint16_t event, uint16_t item);
  void dispatchToHandlers(uint16_t flags, uint16_t event, uint16_t item);
  void dispatchToCloseHandlers(uint16_t flags, uint16_t event, uint16_t item);
  static ZK5_UIEventRecord& currentEventRecord() { return ZK5_uiEventRecord(); }
  // The event's value when the current event has flag 4 and is for that control, else 0.
  void currentEventValue(uint16_t& value, uint16_t controlId);
  // Routines bound in handlers.
  void controlEventRoutine();
  void windowExitRoutine();
  void validateAndSave();

 protected:
  // Records message 1642 for a control id the window does not hold and raises 1.
  [[noreturn]] void missingControl(uint16_t controlId, uint32_t line);
  // The control of that id, or the 1642 raise.
  ZK5_Control& controlFor(uint16_t controlId, uint32_t line);

 private:
  void windowClosed();
  void dispatchTo(ZK5_List<ZK5_WindowHandler>* list, uint16_t flags, uint16_t event, uint16_t item);
  void registerWithMask(ZK5_WindowHandler& handler, uint16_t mask, uint32_t line);
  std::vector<ZK5_Control*> controlSnapshot();
  void sendWindowAction(uint16_t kind);

  uint32_t serial_;
  uint16_t windowId_ = 0;
  ZK5_WindowHandler* exitHandler_ = nullptr;
  ZK5_List<ZK5_Control>* controls_ = nullptr;
  ZK5_List<ZK5_WindowHandler>* handlers_ = nullptr;
  ZK5_List<ZK5_WindowHandler>* closeHandlers_ = nullptr;
  int16_t closeWord_ = 0;
  // In the work area's window list (so the destructor takes it out when close did not).
  bool listed_ = false;
  bool destroying_ = false;
};
