// Drop-down list: an entry part and a list part that the server draws as one control. Texts go to
// the entry part (addressed as the control id plus 4), items to the list part (the id plus 5). The
// item that counts as chosen is the first, in list order, whose text begins with the whole entry
// text; an empty entry chooses none.
#pragma once

#include <cstdint>

#include "ZK5SHLBX.hpp"

class ZK5_DropDownListControl : public ZK5_ListBoxControl {
 public:
  static constexpr uint16_t kEntryPart = 4;
  static constexpr uint16_t kListPart = 5;

  ZK5_DropDownListControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_DropDownListControl() override;

  ZK5_String className() const override;
  // The row on the server and the kept item of its id both take the item's text.
  ZK5_ReturnCode setItemText(uint16_t controlId, ZK5_ListBoxItem* item) override;
  // Part 0 stands for the list part: the entry text stays.
  void removeAllItems(uint16_t controlId, uint16_t part) override;
  // At most the one chosen item, when the list box keeps it.
  void selectedItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t part) override;
  // Trailing blanks go, in the caller's string too.
  void setControlText(ZK5_String& text, uint16_t controlId, uint16_t part) override;
  void setControlValue(uint16_t value, uint16_t controlId, uint16_t part) override;
  void setControlState(uint32_t value, uint16_t controlId, uint16_t part) override;
  void getControlText(ZK5_String& text, uint16_t controlId, uint16_t part) override;
  // The text cut to the capacity, its trailing blanks turned into zero bytes.
  void getControlTextChars(char* buffer, uint16_t capacity, uint16_t controlId, uint16_t part) override;
  void getControlState(uint16_t& state, uint16_t controlId, uint16_t part) override;
  void getControlValue(uint32_t& value, uint16_t controlId, uint16_t part) override;
  // Selects the row of the handle and shows its text in the entry part.
  void selectItem(uint16_t controlId, uint16_t handle, uint16_t part) override;
  // The first row whose text equals the text exactly (case and blanks count); none: no change.
  void selectItemByText(uint16_t controlId, const char* text) override;
  // Writes the chosen item's handle (0 for none) into the 16-bit word `result`.
  void readInto(void* result, uint16_t controlId, uint16_t part) override;
  uint16_t itemListId(uint16_t controlId) override;

  // The handle of the chosen item; 0 for none.
  uint16_t selectedItemHandle(uint16_t controlId);

 private:
  uint16_t listPart(uint16_t controlId) const { return static_cast<uint16_t>(controlId + kListPart); }
  uint16_t entryPart(uint16_t controlId) const { return static_cast<uint16_t>(controlId + kEntryPart); }
  // The list part's rows, in list order, with their texts.
  void listRows(uint16_t controlId, std::vector<std::pair<uint16_t, ZK5_String>>& rows);
  ZK5_String queryText(uint16_t controlId, uint16_t part, uint16_t handle);
};
