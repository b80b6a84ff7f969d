/*
 * Manages list box rows on the UI server and keeps matching item objects in keptItems_, a list
 * made on first need. Inserts and removals are packed into byte blocks by changeRows, while texts
 * and selections are asked for through ZK5_PanelAction queries. Rows added as items are kept at
 * once; rows added as plain texts get an item only when itemWithId is asked for their id. The kept
 * list has one walking position, which each lookup moves, so pointers are copied out before longer
 * work.
 */
#include "ZK5SHLBX.hpp"

#include <algorithm>
#include <vector>

#include "ZK5SHFLD.hpp"

namespace {

// One action's entries and the text cells they point to stay within one 64 KiB block.
constexpr uint32_t kMaxChangesPerAction = 0x10000 / (ZK5_UI_ROW_CHANGE_SIZE + ZK5_UI_TEXT_CELL_SIZE);

}  // namespace

ZK5_ListBoxItem::~ZK5_ListBoxItem() = default;

// The id is taken along with the contents, so the target then names the same row as the source.
void ZK5_ListBoxItem::copyFrom(const ZK5_ListBoxItem& other) {
  if (&other == this) return;
  id = other.id;
  object = other.object;
  row = other.row;
  extra = other.extra;
}

ZK5_ListBoxControl::ZK5_ListBoxControl(ZK5_Window* parent, uint16_t controlId) : ZK5_Control(parent, controlId) {}

ZK5_ListBoxControl::~ZK5_ListBoxControl() {
  delete keptItems_;
  keptItems_ = nullptr;
}

ZK5_String ZK5_ListBoxControl::className() const { return ZK5_String("ZK5_ListBoxControl"); }

ZK5_List<ZK5_ListBoxItem>& ZK5_ListBoxControl::keptItems() {
  if (keptItems_ == nullptr) keptItems_ = new ZK5_List<ZK5_ListBoxItem>(true);
  return *keptItems_;
}

// Searches the kept list without asking the server; itemWithId adds that step. A caller must not
// be in the middle of its own walk of keptItems_, because this moves the position.
ZK5_ListBoxItem* ZK5_ListBoxControl::keptItem(uint16_t itemId) {
  if (keptItems_ == nullptr) return nullptr;
  for (ZK5_ListBoxItem* each = keptItems_->first(); each != nullptr; each = keptItems_->next()) {
    if (each->id == itemId) return each;
  }
  return nullptr;
}

uint16_t ZK5_ListBoxControl::nextId() {
  // At most one lap: an id is free unless a kept item holds it.
  for (uint32_t tries = 0; tries <= 0x10000u; ++tries) {
    const uint16_t id = nextItemId_;
    // The counter moves before the test, so ids handed out in one batch differ although none of
    // them is kept yet. When 0xFFFF is tried, the next try starts again at kFirstItemId.
    nextItemId_ = id == 0xFFFF ? kFirstItemId : static_cast<uint16_t>(id + 1);
    if (id != 0 && keptItem(id) == nullptr) return id;
  }
  // 0 means that no free id was found; insertItems and fetchItem read an id of 0 as not set.
  return 0;
}

// With texts, each id becomes an insert; with null texts, each becomes a delete. With count 0 no
// entries are sent, and first and second alone name the target, as removeAllItems does.
void ZK5_ListBoxControl::changeRows(uint16_t controlId, uint16_t first, uint16_t second, const uint16_t* ids,
                                    const ZK5_String* const* texts, uint16_t count) {
  // Both buffers get their full size before the loop, because the entries hold raw pointers into
  // cells and growing it would move them. The buffers and the strings behind texts must outlive
  // the panelAction call.
  std::vector<unsigned char> changes(static_cast<std::size_t>(count) * ZK5_UI_ROW_CHANGE_SIZE, 0);
  std::vector<unsigned char> cells(texts != nullptr ? static_cast<std::size_t>(count) * ZK5_UI_TEXT_CELL_SIZE : 0, 0);
  for (uint16_t i = 0; i < count; ++i) {
    unsigned char* change = changes.data() + static_cast<std::size_t>(i) * ZK5_UI_ROW_CHANGE_SIZE;
    ZK5_setU16(change, ZK5_UI_ROW_ID, ids[i]);
    if (texts == nullptr) {
      ZK5_setU16(change, ZK5_UI_ROW_CHANGE, ZK5_UI_ROW_DELETE);
      continue;
    }
    unsigned char* cell = cells.data() + static_cast<std::size_t>(i) * ZK5_UI_TEXT_CELL_SIZE;
    ZK5_setPointer(cell, ZK5_UI_TEXT_CELL_TEXT, static_cast<const char*>(*texts[i]));
    ZK5_setU16(change, ZK5_UI_ROW_CHANGE, ZK5_UI_ROW_INSERT);
    ZK5_setPointer(change, ZK5_UI_ROW_CELL, cell);
    ZK5_setU16(change, ZK5_UI_ROW_FLAGS, ZK5_UI_ROW_INSERT_FLAGS);
  }
  unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
  unsigned char parameters[ZK5_UI_PARAMETERS_SIZE] = {};
  ZK5_setU16(block, ZK5_UI_ACTION_KIND, ZK5_UI_KIND_LIST);
  ZK5_setPointer(block, ZK5_UI_ACTION_PARAMETERS, parameters);
  ZK5_setU16(parameters, ZK5_UI_PARAM_CONTROL, controlId);
  ZK5_setU16(parameters, ZK5_UI_PARAM_ITEM, first);
  ZK5_setU16(parameters, ZK5_UI_PARAM_SUBITEM, second);
  ZK5_setU16(parameters, ZK5_UI_PARAM_ACTION, ZK5_UI_ACTION_ITEMS);
  ZK5_setU16(parameters, ZK5_UI_PARAM_LIST_COUNT, count);
  if (count != 0) ZK5_setPointer(parameters, ZK5_UI_PARAM_LIST_FIRST, changes.data());
  (void)uiConnection()->panelAction(*this, block);
}

// The kept list receives the caller's own pointers, not copies, so the items must be made with
// new: removeItem later deletes them.
ZK5_ReturnCode ZK5_ListBoxControl::insertItems(uint16_t controlId, ZK5_List<ZK5_ListBoxItem>& items) {
  std::vector<ZK5_ListBoxItem*> fresh;
  for (ZK5_ListBoxItem* item = items.first(); item != nullptr; item = items.next()) fresh.push_back(item);
  // With a limit of n, 2n + 1 items go out as three actions of n, n and 1 entries; an empty list
  // sends none.
  for (std::size_t start = 0; start < fresh.size(); start += kMaxChangesPerAction) {
    const std::size_t end = std::min<std::size_t>(fresh.size(), start + kMaxChangesPerAction);
    std::vector<uint16_t> ids;
    std::vector<const ZK5_String*> texts;
    for (std::size_t i = start; i < end; ++i) {
      // The new id is written into the caller's item, so the item can name its row afterwards. An
      // id already set is sent as it is.
      if (fresh[i]->id == 0) fresh[i]->id = nextId();
      ids.push_back(fresh[i]->id);
      texts.push_back(&fresh[i]->row.text());
    }
    changeRows(controlId, 0, 0, ids.data(), texts.data(), static_cast<uint16_t>(ids.size()));
  }
  ZK5_List<ZK5_ListBoxItem>& kept = keptItems();
  for (ZK5_ListBoxItem* item : fresh) {
    kept.toLast();
    (void)kept.append(item);
  }
  return ZK5_ReturnCode();
}

// The rows get ids, but these are not handed back and no item is kept for them here.
ZK5_ReturnCode ZK5_ListBoxControl::insertTexts(uint16_t controlId, ZK5_List<ZK5_String>& texts) {
  std::vector<const ZK5_String*> all;
  for (ZK5_String* text = texts.first(); text != nullptr; text = texts.next()) all.push_back(text);
  for (std::size_t start = 0; start < all.size(); start += kMaxChangesPerAction) {
    const std::size_t end = std::min<std::size_t>(all.size(), start + kMaxChangesPerAction);
    std::vector<uint16_t> ids;
    for (std::size_t i = start; i < end; ++i) ids.push_back(nextId());
    // ids starts afresh for each action while all runs on, so start has to be added to keep texts
    // and ids in step.
    changeRows(controlId, 0, 0, ids.data(), all.data() + start, static_cast<uint16_t>(ids.size()));
  }
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_ListBoxControl::removeItem(uint16_t controlId, ZK5_ListBoxItem* item) {
  if (item == nullptr) return ZK5_ReturnCode();
  // Copied first, because the delete below may free the very object that item points to. In that
  // case the caller must not use item again.
  const uint16_t id = item->id;
  changeRows(controlId, 0, 0, &id, nullptr, 1);
  if (keptItems_ == nullptr) return ZK5_ReturnCode();
  for (ZK5_ListBoxItem* each = keptItems_->first(); each != nullptr; each = keptItems_->next()) {
    if (each->id != id) continue;
    // removeCurrent hands over the element the walk stands on. The walk must stop after this,
    // since each is gone.
    delete keptItems_->removeCurrent();
    break;
  }
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_ListBoxControl::setItemText(uint16_t controlId, ZK5_ListBoxItem* item) {
  if (item == nullptr) return ZK5_ReturnCode();
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_TEXT, controlId, 0, item->id);
  action.setDataPointer(ZK5_UI_TEXT_DATA_TEXT, static_cast<const char*>(item->row.text()));
  action.execute();
  // An item not yet kept is made here from the server's text, so this comes after the action that
  // changes it.
  ZK5_ListBoxItem* kept = itemWithId(item->id);
  if (kept == nullptr || kept == item) return ZK5_ReturnCode();
  // The kept item follows the server, so that fetchItem never answers a text no longer shown.
  kept->row = item->row;
  kept->object = item->object;
  // A null extra leaves the kept one in place, whereas object is overwritten even by null.
  if (item->extra != nullptr) kept->extra = item->extra;
  return ZK5_ReturnCode();
}

// An id, when set, decides alone and may be found on the server too; otherwise the first kept item
// with the same object is taken. Without a match, item stays unchanged.
ZK5_ReturnCode ZK5_ListBoxControl::fetchItem(uint16_t, ZK5_ListBoxItem* item) {
  if (item == nullptr) return ZK5_ReturnCode();
  ZK5_ListBoxItem* found = nullptr;
  if (item->id != 0) {
    found = itemWithId(item->id);
  } else if (item->object != nullptr && keptItems_ != nullptr) {
    for (ZK5_ListBoxItem* each = keptItems_->first(); each != nullptr; each = keptItems_->next()) {
      if (each->object != item->object) continue;
      found = each;
      break;
    }
  }
  if (found != nullptr) item->copyFrom(*found);
  return ZK5_ReturnCode();
}

void ZK5_ListBoxControl::removeAllItems(uint16_t controlId, uint16_t item) {
  std::vector<ZK5_ControlEntry> rows;
  // The rows are listed before the first removal, so the removals cannot disturb the listing.
  listControlEntries(rows, controlId, item);
  for (const ZK5_ControlEntry& row : rows) changeRows(controlId, item, row.id, nullptr, nullptr, 0);
  if (keptItems_ != nullptr) keptItems_->clear();
}

// Counts the kept items without asking the server, so the answer is 0 until one is kept.
uint32_t ZK5_ListBoxControl::itemCount(uint16_t, uint16_t, uint16_t) {
  return keptItems_ == nullptr ? 0 : keptItems_->count();
}

// The caller receives pointers to the kept items themselves, which stay the control's to delete.
void ZK5_ListBoxControl::selectedItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t, uint16_t) {
  std::vector<uint16_t> ids;
  {
    // The inner block ends this query before itemText starts others, so the ids are copied out of
    // its reply first. Without a reply, items is left as it was.
    ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_SELECTION, controlId(), 0, 0);
    query.execute();
    const void* reply = query.replyData();
    if (reply == nullptr) return;
    for (uint16_t i = 0; i < query.replyCount(); ++i) {
      const std::size_t entry = static_cast<std::size_t>(i) * ZK5_UI_REPLY_SELECTION_SIZE;
      ids.push_back(ZK5_getU16(reply, entry + ZK5_UI_REPLY_ENTRY_ID));
    }
  }
  for (uint16_t id : ids) {
    ZK5_ListBoxItem* item = itemWithId(id);
    if (item == nullptr) continue;
    // A kept item may hold an older text, so it is refreshed from the server before it is handed
    // out.
    item->row.setText(itemText(id));
    items.toLast();
    (void)items.append(item);
  }
}

void ZK5_ListBoxControl::setTexts(ZK5_List<ZK5_String>& texts, uint16_t controlId, uint16_t item) {
  removeAllItems(controlId, item);
  (void)insertTexts(controlId, texts);
}

void ZK5_ListBoxControl::setItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t controlId, uint16_t item) {
  removeAllItems(controlId, item);
  (void)insertItems(controlId, items);
}

void ZK5_ListBoxControl::allItems(ZK5_List<ZK5_ListBoxItem>& items, uint16_t, uint16_t) {
  if (keptItems_ == nullptr) return;
  std::vector<ZK5_ListBoxItem*> kept;
  for (ZK5_ListBoxItem* each = keptItems_->first(); each != nullptr; each = keptItems_->next()) kept.push_back(each);
  for (ZK5_ListBoxItem* each : kept) {
    each->row.setText(itemText(each->id));
    items.toLast();
    (void)items.append(each);
  }
}

void ZK5_ListBoxControl::controlEvent(uint16_t value) {
  // A handler bound to value 0 takes precedence; the one for this value is looked up only without
  // it, and at most one runs.
  ZK5_WindowHandler* handler = handlerFor(kControlEvent, 0, 0);
  if (handler == nullptr) handler = handlerFor(kControlEvent, value, 0);
  if (handler != nullptr) handler->invoke();
}

void ZK5_ListBoxControl::changeSelection(uint16_t controlId, uint16_t item, uint16_t extra, bool select) {
  const uint16_t value = select ? ZK5_UI_ATTR_SELECTED : 0;
  // Item 7 with extra 0 gives the pair 0 and 7; item 3 with extra 9 gives 3 and 9. Both are 0 only
  // when item and extra are, and then each row entry is changed in turn.
  const uint16_t first = extra == 0 ? 0 : item;
  const uint16_t second = extra == 0 ? item : extra;
  if (first != 0 || second != 0) {
    changeAttributes(controlId, first, second, ZK5_UI_ATTR_SELECTED, value);
    return;
  }
  std::vector<ZK5_ControlEntry> rows;
  listControlEntries(rows, controlId, 0);
  for (const ZK5_ControlEntry& row : rows) {
    if (row.type != ZK5_UI_ENTRY_ROW) continue;
    changeAttributes(controlId, 0, row.id, ZK5_UI_ATTR_SELECTED, value);
  }
}

void ZK5_ListBoxControl::deselectItem(uint16_t controlId, uint16_t item, uint16_t extra) {
  changeSelection(controlId, item, extra, false);
}
void ZK5_ListBoxControl::selectItem(uint16_t controlId, uint16_t item, uint16_t extra) {
  changeSelection(controlId, item, extra, true);
}
void ZK5_ListBoxControl::enable(uint16_t controlId, uint16_t item, uint16_t) {
  ZK5_Control::enable(controlId, itemListId(controlId), item);
}
void ZK5_ListBoxControl::disable(uint16_t controlId, uint16_t item, uint16_t) {
  ZK5_Control::disable(controlId, itemListId(controlId), item);
}

void ZK5_ListBoxControl::showValueList(ZK5_ValueFieldList& values, uint16_t controlId, uint16_t item) {
  ZK5_List<ZK5_ListBoxItem> rows;
  uint32_t index = 0;
  for (ZK5_ValueField* field = values.first(); field != nullptr; field = values.next(), ++index) {
    auto* row = new ZK5_ListBoxItem();
    if (values.numbered() != 0) {
      // Numbering starts at 0, so three fields get the indexes 0, 1 and 2 in their first column.
      row->row.appendColumn(ZK5_String(index));
      row->row.appendColumn(field->textForm());
    } else {
      row->row.setText(field->textForm());
    }
    rows.toLast();
    (void)rows.append(row);
  }
  // insertItems puts these same pointers into the kept list, which is why the rows are not deleted
  // here.
  setItems(rows, controlId, item);
}

ZK5_String ZK5_ListBoxControl::itemText(uint16_t itemId) {
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, controlId(), itemListId(controlId()), itemId);
  query.execute();
  return query.replyText();
}

uint16_t ZK5_ListBoxControl::itemListId(uint16_t) { return 0; }

// A lookup can grow the kept list: a row known only to the server gets an item here, and later
// calls find it without a query.
ZK5_ListBoxItem* ZK5_ListBoxControl::itemWithId(uint16_t itemId) {
  if (ZK5_ListBoxItem* kept = keptItem(itemId)) return kept;
  ZK5_String text = itemText(itemId);
  // An empty text is taken as no such row, so a row without text yields null unless it is already
  // kept.
  if (text.length() == 0) return nullptr;
  auto* made = new ZK5_ListBoxItem(text);
  made->id = itemId;
  ZK5_List<ZK5_ListBoxItem>& kept = keptItems();
  kept.toLast();
  (void)kept.append(made);
  return made;
}
