// Control base: one object per control of a panel. The real control lives in the user-interface
// server; the object reads and writes it through panel actions addressed to the parent window's panel
// and the control's id, and has what a window has for events: a handler list and a user exit of its
// own, told apart from the parent's by the control id.
#pragma once

#include <cstdint>

#include "ZK5SHGPH.hpp"

class ZK5_Control : public ZK5_Window {
 public:
  ZK5_Control(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_Control() override;

  // ---- The window's control operations: a control gives them behaviour, the base none ----
  void insertObjectRecord(uint16_t controlId, ZK5_Object* object) override;
  void insertObjectRecords(uint16_t controlId, ZK5_List<ZK5_Object>& objects) override;
  ZK5_ReturnCode insertItems(uint16_t controlId, ZK5_List<ZK5_ListBoxItem>& items) override;
  ZK5_ReturnCode insertTexts(uint16_t controlId, ZK5_List<ZK5_String>& texts) override;
  ZK5_ReturnCode removeItem(uint16_t controlId, ZK5_ListBoxItem* item) override;
  ZK5_ReturnCode setItemText(uint16_t controlId, ZK5_ListBoxItem* item) override;
  ZK5_ReturnCode fetchItem(uint16_t controlId, ZK5_ListBoxItem* item) override;
  void removeAllItems(uint16_t controlId, uint16_t item) override;
  uint32_t itemCount(uint16_t controlId, uint16_t item, uint16_t subItem) override;
  void selectedItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) override;
  void setControlText(ZK5_String& text, uint16_t controlId, uint16_t item) override;
  void setControlValue(uint16_t value, uint16_t controlId, uint16_t item) override;
  void setControlState(uint32_t value, uint16_t controlId, uint16_t item) override;
  void setTexts(ZK5_List<ZK5_String>& texts, uint16_t controlId, uint16_t item) override;
  void setItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) override;
  void getControlText(ZK5_String& text, uint16_t controlId, uint16_t item) override;
  void getControlTextChars(char* buffer, uint16_t capacity, uint16_t controlId, uint16_t item) override;
  void getControlState(uint16_t& state, uint16_t controlId, uint16_t item) override;
  void getControlValue(uint32_t& value, uint16_t controlId, uint16_t item) override;
  void allItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) override;

  // A control has no panel of its own: it speaks for its parent's.
  uint16_t panelNumber() override { return 0; }
  uint16_t windowId() const override;

  // ---- Operations of controls ----
  // Finds and runs the handler for the current user-exit event.
  virtual void dispatchEvent();
  // A control event of the parent window for this control (menu command, item id, record id).
  virtual void controlEvent(uint16_t value);
  // Takes ownership of the handler.
  virtual void appendHandler(ZK5_WindowHandler* handler);
  virtual void deselectAll(void* ignored);
  virtual void deselectItem(uint16_t controlId, uint16_t item, uint16_t subItem);
  virtual void selectAll(void* ignored);
  virtual void selectItem(uint16_t controlId, uint16_t item, uint16_t subItem);
  virtual void selectItemByText(uint16_t controlId, const char* text);
  virtual void enable(uint16_t controlId, uint16_t item, uint16_t subItem);
  virtual void disable(uint16_t controlId, uint16_t item, uint16_t subItem);
  virtual void showValueList(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item);
  virtual void readValueList(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item);
  virtual ZK5_ReturnCode insertRecord(ZK5_Object* element);
  virtual void readInto(void* result, uint16_t controlId, uint16_t item);
  // The container's two views (menu commands 5051 and 5052); nothing in the base.
  virtual void selectView1();
  virtual void selectView8();

  ZK5_Window* parentWindow() const { return parent_; }
  void setParentWindow(ZK5_Window* parent) { parent_ = parent; }
  uint16_t controlId() const { return controlId_; }
  void setControlId(uint16_t id) { controlId_ = id; }

  // The control's own exit handler: id = the control id, routine = dispatchEvent.
  ZK5_WindowHandler& ownExitHandler();
  // Registers a user exit of this control (a user exit of the parent's panel) and keeps a copy.
  void setUserExit(ZK5_WindowHandler& handler);
  // The text of the control one above the id (a field's prompt), trailing blanks removed.
  void promptText(ZK5_String& text, uint16_t controlId, uint16_t item);

 protected:
  // Copies the text with its zero into the buffer, cut to its capacity; unless told to keep them,
  // trailing blanks become zero bytes.
  static void copyTextChars(char* buffer, uint16_t capacity, const ZK5_String& text, bool keepTrailingBlanks);
  // A control that shows numbers as text: the value is the text's signed 32-bit reading, the state
  // its low 16 bits.
  void valueOfText(uint32_t& value, uint16_t controlId, uint16_t item);
  void stateOfText(uint16_t& state, uint16_t controlId, uint16_t item);
  // A set of the attributes action {mask, value} on the control.
  void changeAttributes(uint16_t controlId, uint16_t item, uint16_t subItem, uint16_t mask, uint16_t value);

 private:
  uint16_t controlId_;
  ZK5_Window* parent_;
  ZK5_WindowHandler* exitHandler_ = nullptr;
};
