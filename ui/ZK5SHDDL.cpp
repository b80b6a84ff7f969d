/*
 * Runs a drop-down list whose entry field and list are two parts of one panel control. The entry's
 * text decides what counts as selected: selectItem copies a row's text into the entry, and
 * selectedItemHandle later finds the row by comparing that text with the rows. Texts travel
 * through panel actions, where handle 0 addresses a part itself and another handle a row of the
 * list. The control also keeps items of its own, which setItemText brings into line with the
 * panel.
 */
#include "ZK5SHDDL.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

ZK5_DropDownListControl::ZK5_DropDownListControl(ZK5_Window* parent, uint16_t controlId)
    : ZK5_ListBoxControl(parent, controlId) {}

ZK5_DropDownListControl::~ZK5_DropDownListControl() = default;

ZK5_String ZK5_DropDownListControl::className() const { return ZK5_String("ZK5_DropDownListControl"); }

uint16_t ZK5_DropDownListControl::itemListId(uint16_t controlId) { return listPart(controlId); }

ZK5_String ZK5_DropDownListControl::queryText(uint16_t controlId, uint16_t part, uint16_t handle) {
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, controlId, part, handle);
  query.execute();
  return query.replyText();
}

// Adds to rows without clearing it, so callers pass an empty vector. Each row costs a panel query
// of its own: 50 rows mean one listing and 50 text queries.
void ZK5_DropDownListControl::listRows(uint16_t controlId, std::vector<std::pair<uint16_t, ZK5_String>>& rows) {
  std::vector<ZK5_ControlEntry> entries;
  listControlEntries(entries, controlId, listPart(controlId));
  for (const ZK5_ControlEntry& entry : entries) rows.emplace_back(entry.id, queryText(controlId, listPart(controlId), entry.id));
}

ZK5_ReturnCode ZK5_DropDownListControl::setItemText(uint16_t controlId, ZK5_ListBoxItem* item) {
  if (item == nullptr) return ZK5_ReturnCode();
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_TEXT, controlId, listPart(controlId), item->id);
  action.setDataPointer(ZK5_UI_TEXT_DATA_TEXT, static_cast<const char*>(item->row.text()));
  action.execute();
  // The kept item must follow the panel, because selectedItems checks the entry against the kept
  // row text. If the caller passed the kept item itself, there is nothing to copy.
  if (ZK5_ListBoxItem* kept = keptItem(item->id); kept != nullptr && kept != item) kept->row = item->row;
  return ZK5_ReturnCode();
}

void ZK5_DropDownListControl::removeAllItems(uint16_t controlId, uint16_t part) {
  // Part 0 stands for the list part, so a caller that knows only the control id empties the list.
  ZK5_ListBoxControl::removeAllItems(controlId, part == 0 ? listPart(controlId) : part);
}

void ZK5_DropDownListControl::selectedItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t) {
  const uint16_t handle = selectedItemHandle(controlId);
  ZK5_ListBoxItem* kept = keptItem(handle);
  if (handle == 0 || kept == nullptr) return;
  ZK5_String entry;
  getControlText(entry, controlId, entryPart(controlId));
  // The handle was found with the panel's row text; this second check uses the kept text. If the
  // two disagree, nothing is added. What is added is the kept item itself, not a copy.
  if (!entry.isAbbreviationOf(kept->row.text())) return;
  items.toLast();
  (void)items.append(kept);
}

void ZK5_DropDownListControl::setControlText(ZK5_String& text, uint16_t controlId, uint16_t part) {
  // This changes the caller's own string, since text comes in by reference.
  text.strip(1);
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_TEXT, controlId, part, 0);
  action.setDataPointer(ZK5_UI_TEXT_DATA_TEXT, static_cast<const char*>(text));
  action.execute();
}

void ZK5_DropDownListControl::setControlValue(uint16_t value, uint16_t controlId, uint16_t part) {
  ZK5_String text(value);
  setControlText(text, controlId, part);
}

void ZK5_DropDownListControl::setControlState(uint32_t value, uint16_t controlId, uint16_t part) {
  ZK5_String text(value);
  setControlText(text, controlId, part);
}

void ZK5_DropDownListControl::getControlText(ZK5_String& text, uint16_t controlId, uint16_t part) {
  text = queryText(controlId, part, 0);
  text.strip(1);
}

void ZK5_DropDownListControl::getControlTextChars(char* buffer, uint16_t capacity, uint16_t controlId,
                                                  uint16_t part) {
  copyTextChars(buffer, capacity, queryText(controlId, part, 0), false);
}

void ZK5_DropDownListControl::getControlState(uint16_t& state, uint16_t controlId, uint16_t part) {
  stateOfText(state, controlId, part);
}

void ZK5_DropDownListControl::getControlValue(uint32_t& value, uint16_t controlId, uint16_t part) {
  valueOfText(value, controlId, part);
}

void ZK5_DropDownListControl::selectItem(uint16_t controlId, uint16_t handle, uint16_t) {
  changeAttributes(controlId, listPart(controlId), handle, ZK5_UI_ATTR_SELECTED, ZK5_UI_ATTR_SELECTED);
  ZK5_String text = queryText(controlId, listPart(controlId), handle);
  if (text.length() == 0) return;
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_TEXT, controlId, entryPart(controlId), 0);
  action.setDataPointer(ZK5_UI_TEXT_DATA_TEXT, static_cast<const char*>(text));
  action.execute();
}

void ZK5_DropDownListControl::selectItemByText(uint16_t controlId, const char* text) {
  const ZK5_String wanted(text);
  std::vector<std::pair<uint16_t, ZK5_String>> rows;
  listRows(controlId, rows);
  for (const auto& [handle, rowText] : rows) {
    // Needs the whole text to match, unlike selectedItemHandle, and stops at the first of several
    // equal rows.
    if (rowText != wanted) continue;
    selectItem(controlId, handle, 0);
    return;
  }
}

uint16_t ZK5_DropDownListControl::selectedItemHandle(uint16_t controlId) {
  const ZK5_String entry = queryText(controlId, entryPart(controlId), 0);
  if (entry.length() == 0) return 0;
  std::vector<std::pair<uint16_t, ZK5_String>> rows;
  listRows(controlId, rows);
  for (const auto& [handle, rowText] : rows) {
    // The first fitting row wins: if the entry abbreviates both the second and the fifth row, the
    // second is returned. Handle 0 means no selection.
    if (entry.isAbbreviationOf(rowText)) return handle;
  }
  return 0;
}

void ZK5_DropDownListControl::readInto(void* result, uint16_t controlId, uint16_t) {
  if (result == nullptr) return;
  const uint16_t handle = selectedItemHandle(controlId);
  // Copies two bytes, so result needs room for a uint16_t but need not be aligned for one. Without
  // a selection it receives 0.
  std::memcpy(result, &handle, sizeof handle);
}
