// List box: the shell's object of a list of rows on a panel. The rows live in the server under item
// ids that the list box hands out; for rows that stand for objects of the shell the list box keeps
// (and owns) list-box items, so that a chosen row leads back to its object. The drop-down list is a
// list box whose rows are in its list part.
#pragma once

#include <cstdint>

#include "ZK5SHCTL.hpp"
#include "ZK5SHROW.hpp"
#include "ZK5SHVFL.hpp"

// One row: its item id (0 until a list box gives it one), the object it stands for, its row text
// (TAB-separated columns) and a second pointer the caller may attach.
class ZK5_ListBoxItem : public ZK5_Object {
 public:
  explicit ZK5_ListBoxItem(const char* text = nullptr) : row(text) {}
  explicit ZK5_ListBoxItem(const ZK5_String& text) : row(text) {}
  ~ZK5_ListBoxItem() override;

  // Copies id, object, row text and extra pointer.
  void copyFrom(const ZK5_ListBoxItem& other);

  uint16_t id = 0;
  void* object = nullptr;
  ZK5_ListBoxRow row;
  void* extra = nullptr;
};

class ZK5_ListBoxControl : public ZK5_Control {
 public:
  static constexpr uint16_t kFirstItemId = 1100;

  ZK5_ListBoxControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_ListBoxControl() override;

  ZK5_String className() const override;
  // The list box owns the items from now on.
  ZK5_ReturnCode insertItems(uint16_t controlId, ZK5_List<ZK5_ListBoxItem>& items) override;
  ZK5_ReturnCode insertTexts(uint16_t controlId, ZK5_List<ZK5_String>& texts) override;
  ZK5_ReturnCode removeItem(uint16_t controlId, ZK5_ListBoxItem* item) override;
  ZK5_ReturnCode setItemText(uint16_t controlId, ZK5_ListBoxItem* item) override;
  ZK5_ReturnCode fetchItem(uint16_t controlId, ZK5_ListBoxItem* item) override;
  void removeAllItems(uint16_t controlId, uint16_t item) override;
  uint32_t itemCount(uint16_t controlId, uint16_t item, uint16_t subItem) override;
  // The kept items of the selected rows, their texts as the server holds them; the list box keeps
  // owning them.
  void selectedItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) override;
  void setTexts(ZK5_List<ZK5_String>& texts, uint16_t controlId, uint16_t item) override;
  void setItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) override;
  void allItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) override;
  void controlEvent(uint16_t value) override;
  // (item, 0) addresses row `item`; (0, 0) every row; (item, extra) is sent as given.
  void deselectItem(uint16_t controlId, uint16_t item, uint16_t extra) override;
  void selectItem(uint16_t controlId, uint16_t item, uint16_t extra) override;
  void enable(uint16_t controlId, uint16_t item, uint16_t extra) override;
  void disable(uint16_t controlId, uint16_t item, uint16_t extra) override;
  void showValueList(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item) override;

  // The row text the server holds for the item id; "" when it gives none.
  virtual ZK5_String itemText(uint16_t itemId);
  // The first parameter under which the rows are addressed: 0 for the list box.
  virtual uint16_t itemListId(uint16_t controlId);
  // The kept item of that id, made from the server's row text when there is one; else null.
  ZK5_ListBoxItem* itemWithId(uint16_t itemId);
  void setNextItemIdForTests(uint16_t id) { nextItemId_ = id; }

 protected:
  // The first kept item of that id, or null; makes nothing.
  ZK5_ListBoxItem* keptItem(uint16_t itemId);
  ZK5_List<ZK5_ListBoxItem>& keptItems();
  // Item ids go on from 1100 and wrap to 1100 after 65535; never 0, never the id of a kept item.
  uint16_t nextId();

 private:
  // One list-item action: inserts of (id, text) in order, or deletes when `texts` is null.
  void changeRows(uint16_t controlId, uint16_t first, uint16_t second, const uint16_t* ids,
                  const ZK5_String* const* texts, uint16_t count);
  void changeSelection(uint16_t controlId, uint16_t item, uint16_t extra, bool select);

  uint16_t nextItemId_ = kFirstItemId;
  ZK5_List<ZK5_ListBoxItem>* keptItems_ = nullptr;
};
