/*
 * Turns folder elements into the record blocks the UI server expects, sends them, and handles
 * selection, views, opening and drag and drop. An element gets a record id, its texts are gathered
 * and laid out in linked blocks, and one panel action carries the batch. That id is later the key
 * by which events, selections and drops find the element again. A drop becomes a heap-made record
 * list that goes through the target's drop handling; complete() reports the outcome to the server,
 * adds records for newly made objects and deletes the list.
 */
#include "ZK5SHCNR.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "ZK5SHEXC.hpp"
#include "ZK5SHFLE.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHTXN.hpp"
#include "ZK5SHWAF.hpp"
#include "ZK5SHWLS.hpp"

namespace L = ZK5_ContainerLayout;

namespace {

constexpr uint32_t kLineIdsExhausted = 60;

// The texts of one record: title first, then one per text column (numeric columns have none).
struct RecordTexts {
  ZK5_String title;
  std::vector<std::pair<uint16_t, ZK5_String>> columns;  // {column id, text}; 9200 has an empty text
  // Counts one ending zero per text, just as TextArea::append uses up, so the room for a whole
  // record can be tested before anything is copied. Column 9200 is left out because buildRecord
  // stores a number for it. A title of 5 characters and one column text of 3 need 6 + 4 = 10
  // bytes.
  uint32_t bytes() const {
    uint32_t total = title.length() + 1u;
    for (const auto& column : columns)
      if (column.first != 9200) total += column.second.length() + 1u;
    return total;
  }
};

// Joins the names of the nodes in the element's include criteria with a comma and a blank. An
// element without criteria gives an empty text.
ZK5_String nodeNames(ZK5_FolderElement& element) {
  ZK5_String names;
  ZK5_IncludeCriteria* criteria = element.includeCriteria();
  if (criteria == nullptr) return names;
  ZK5_List<ZK5_ResourceOwner>& nodes = criteria->nodeList();
  bool first = true;
  for (ZK5_ResourceOwner* node = nodes.first(); node != nullptr; node = nodes.next()) {
    if (!first) names += ", ";
    names += node->name();
    first = false;
  }
  return names;
}

// Texts go to the server without their trailing blanks, as every control text does.
RecordTexts textsOf(ZK5_FolderElement& element, const std::vector<uint16_t>& columnIds) {
  RecordTexts texts;
  texts.title = element.title().strip(1);
  texts.columns.reserve(std::min<size_t>(columnIds.size(), L::kMaxColumns));
  for (uint16_t id : columnIds) {
    // Each record's slice of the column block has room for kMaxColumns entries, so further ids are
    // dropped here and buildRecord needs no limit of its own.
    if (texts.columns.size() >= L::kMaxColumns) break;
    ZK5_String text;
    switch (id) {
      case 9200: break;
      case 9210: text = texts.title; break;
      case 9220: text = *element.column9220Text(); break;
      case 9230: text = *element.column9230Text(); break;
      case 9240: text = *element.column9240Text(); break;
      case 9250: text = *element.column9250Text(); break;
      case 9260: text = ZK5_String(element.column9260Value()); break;
      case 9270: text = ZK5_String(element.column9270Value()); break;
      case 9280: text = *element.column9280Text(); break;
      case 9290: text = nodeNames(element); break;
      case 9300: text = *element.column9300Text(); break;
      // An unknown id still takes up a column, with an empty text, which keeps the later columns
      // in their places.
      default: break;
    }
    text.strip(1);
    texts.columns.emplace_back(id, std::move(text));
  }
  return texts;
}

// Where the texts of records are copied: a batch's shared area, or one record's own strings.
class TextArea {
 public:
  explicit TextArea(uint32_t size) : area_(size, 0) {}
  void rewind() { cursor_ = 0; }
  // append() does not test the room itself, so a caller must either ask here with the full byte
  // count of a record or size the area to fit.
  bool fits(uint32_t bytes) const { return cursor_ + bytes <= area_.size(); }
  // The returned address goes into the blocks as a plain pointer. The area therefore never grows:
  // a reallocation would leave the pointers of earlier records dangling.
  const char* append(const ZK5_String& text) {
    char* at = area_.data() + cursor_;
    const uint32_t length = text.length();
    if (length != 0) std::memcpy(at, static_cast<const char*>(text), length);
    at[length] = '\0';
    cursor_ += length + 1;
    return at;
  }

 private:
  std::vector<char> area_;
  uint32_t cursor_ = 0;
};

// The blocks of up to `capacity` records, zeroed per batch.
struct RecordBlocks {
  // Record i has a fixed slice in each area except the text cells, which are handed out one after
  // another. The vectors are sized once and must not be resized, because the records point into
  // them.
  explicit RecordBlocks(uint16_t capacity)
      : records(capacity * L::kRecordSize),
        titleCells(capacity * L::kTextCellSize),
        typeCells(capacity * L::kTypeCellSize),
        icons(capacity * L::kMaxIcons * 2u),
        columns(capacity * L::kMaxColumns * L::kColumnSize),
        textCells(capacity * L::kMaxColumns * L::kTextCellSize) {}
  // Needed before the blocks are used again: buildRecord leaves some fields alone, such as the
  // icon pointer of an element without icons, and the old values would otherwise be sent once
  // more.
  void zero() {
    for (auto* area : {&records, &titleCells, &typeCells, &icons, &columns, &textCells})
      std::fill(area->begin(), area->end(), 0);
  }
  unsigned char* record(uint16_t i) { return records.data() + i * L::kRecordSize; }
  std::vector<unsigned char> records, titleCells, typeCells, icons, columns, textCells;
};

// Fills record i of the blocks; `cellIndex` walks the text cells across the batch.
void buildRecord(ZK5_FolderElement& element, uint16_t id, const RecordTexts& texts, RecordBlocks& blocks,
                 uint16_t i, uint32_t& cellIndex, TextArea& area) {
  unsigned char* record = blocks.record(i);
  unsigned char* title = blocks.titleCells.data() + i * L::kTextCellSize;
  unsigned char* type = blocks.typeCells.data() + i * L::kTypeCellSize;
  unsigned char* columns = blocks.columns.data() + i * L::kMaxColumns * L::kColumnSize;
  unsigned char* icons = blocks.icons.data() + i * L::kMaxIcons * 2u;
  ZK5_setU16(record, L::kRecordId, id);
  ZK5_setU16(record, L::kRecordMark, 0x043C);
  ZK5_setU8(record, L::kStateBits, element.isObjectInUse() != 0 ? 0x02 : 0);
  ZK5_setU16(record, L::kTitleCount, 1);
  ZK5_setPointer(title, L::kCellText, area.append(texts.title));
  ZK5_setPointer(record, L::kTitleCell, title);
  ZK5_setU16(record, L::kTypeCount, 1);
  ZK5_setU16(type, L::kTypeNumber, element.typeNumber());
  ZK5_setU16(type, L::kTypeOne, 1);
  ZK5_setPointer(record, L::kTypeCell, type);
  ZK5_setU16(record, L::kColumnMark, 0x8000);
  uint16_t c = 0;
  for (const auto& [columnId, text] : texts.columns) {
    unsigned char* column = columns + c * L::kColumnSize;
    if (columnId == 9200) {
      ZK5_setU16(column, L::kColumnNumber, element.typeNumber());
    } else {
      // Column 9200 takes no text cell, so cells and columns do not run in step. Two records with
      // eight columns each, one of them 9200, use cells 0 to 6 and 7 to 13.
      unsigned char* cell = blocks.textCells.data() + cellIndex++ * L::kTextCellSize;
      ZK5_setPointer(cell, L::kCellText, area.append(text));
      ZK5_setPointer(column, L::kColumnCell, cell);
    }
    ++c;
  }
  ZK5_setU16(record, L::kColumnCount, c);
  ZK5_setPointer(record, L::kColumns, columns);
  ZK5_setU16(record, L::kIconId, element.iconId());
  uint16_t iconCount = 0;
  // The list may be null and ends with a 0. The limit is tested before the entry is read, so a
  // longer list is cut at kMaxIcons and not read beyond it.
  if (const uint16_t* list = element.iconList())
    for (; iconCount < L::kMaxIcons && list[iconCount] != 0; ++iconCount) ZK5_setU16(icons, iconCount * 2u, list[iconCount]);
  ZK5_setU16(record, L::kIconCount, iconCount);
  if (iconCount != 0) ZK5_setPointer(record, L::kIcons, icons);
}

}  // namespace

// The working memory of one full batch. The control keeps it in batch_ between fills, which saves
// allocating it for each one.
struct ZK5_ContainerControl::Batch {
  RecordBlocks blocks{L::kBatch};
  TextArea area{L::kTextArea};
};

namespace {

ZK5_Control* makeContainer(ZK5_Window* parent, uint16_t controlId) { return new ZK5_ContainerControl(parent, controlId); }

}  // namespace

// ---- Construction ---------------------------------------------------------------------------------

ZK5_ContainerControl::ZK5_ContainerControl(ZK5_Window* parent, uint16_t controlId) : ZK5_Control(parent, controlId) {
  registerDropExit();
  if (parent != nullptr) parent->setContainerControl(this);
}

// Clears the window's pointer only while it still names this control; a container set since then
// stays in place.
ZK5_ContainerControl::~ZK5_ContainerControl() {
  ZK5_FolderWindow* window = folderWindow();
  if (window != nullptr && window->container() == this) window->setContainerControl(nullptr);
}

// Puts makeContainer into the framework's hook table, through which a container can be created
// without naming this class.
void ZK5_ContainerControl::installFactory() { ZK5_windowFrameworkHooks().createContainer = &makeContainer; }

ZK5_String ZK5_ContainerControl::className() const { return ZK5_String("ZK5_ContainerControl"); }

// Null without a parent and also when the parent is another kind of window, so the result has to
// be tested before use.
ZK5_FolderWindow* ZK5_ContainerControl::folderWindow() const { return dynamic_cast<ZK5_FolderWindow*>(parentWindow()); }

void ZK5_ContainerControl::initWindow() { registerDropExit(); }
ZK5_ReturnCode ZK5_ContainerControl::validateWindow() { return ZK5_ReturnCode(); }

// The parent's panel number picks the column set, and the order here is the order in which the
// columns are sent. A control without a parent counts as panel 0 and gets the default pair.
std::vector<uint16_t> ZK5_ContainerControl::columnIds() {
  const uint16_t panel = parentWindow() != nullptr ? parentWindow()->panelNumber() : 0;
  switch (panel) {
    case 1004: return {9200, 9210, 9220, 9230, 9240, 9250, 9260, 9270};
    case 1005: return {9200, 9210, 9220, 9230, 9280};
    case 1006:
    case 1008: return {9200, 9210, 9220, 9230};
    case 1007: return {9200, 9210, 9300};
    case 1009: return {9200, 9210, 9290};
    default: return {9200, 9210};
  }
}

// Hands out ids from kFirstRecordId up to 0xFFFF and then starts over. A result of 0 means that a
// full round found no free id; insertRecord and fillRecords then send nothing for the element.
// Without a folder window there is nothing to check against, and ids are returned as they come.
uint16_t ZK5_ContainerControl::nextRecordId() {
  ZK5_FolderWindow* window = folderWindow();
  // Before the first wrap every id is new; afterwards an id the window's elements hold is skipped.
  for (uint32_t tries = 0; tries <= 0xFFFFu - L::kFirstRecordId; ++tries) {
    const uint16_t id = nextRecordId_;
    // Tested before the increment, because 0xFFFF + 1 would wrap to 0, the value that stands for
    // no id.
    if (nextRecordId_ == 0xFFFF) {
      nextRecordId_ = L::kFirstRecordId;
      wrapped_ = true;
    } else {
      ++nextRecordId_;
    }
    if (!wrapped_ || window == nullptr || window->elementOfRecord(id) == nullptr) return id;
  }
  ZK5_recordInternalError("ZK5SHCNR", kLineIdsExhausted);
  return 0;
}

// ---- Records --------------------------------------------------------------------------------------

void ZK5_ContainerControl::sendRecords(unsigned char* first, uint16_t count) {
  unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
  unsigned char parameters[L::kParameterSize] = {};
  ZK5_setU16(block, ZK5_UI_ACTION_KIND, ZK5_UI_KIND_LIST);
  ZK5_setPointer(block, ZK5_UI_ACTION_PARAMETERS, parameters);
  ZK5_setU16(parameters, ZK5_UI_PARAM_CONTROL, controlId());
  ZK5_setU16(parameters, ZK5_UI_PARAM_ACTION, ZK5_UI_ACTION_RECORDS);
  ZK5_setU16(parameters, ZK5_UI_PARAM_LIST_COUNT, count);
  ZK5_setPointer(parameters, ZK5_UI_PARAM_LIST_FIRST, first);
  (void)uiConnection()->panelAction(*this, block);
}

// Sends one element as a chain of one record. An element that already has an id keeps it, so
// calling this again sends the current texts under the same id. Objects that are not folder
// elements are passed over.
ZK5_ReturnCode ZK5_ContainerControl::insertRecord(ZK5_Object* object) {
  auto* element = dynamic_cast<ZK5_FolderElement*>(object);
  if (element == nullptr) return ZK5_ReturnCode();
  const uint16_t id = element->recordId() != 0 ? element->recordId() : nextRecordId();
  if (id == 0) return ZK5_ReturnCode();
  const RecordTexts texts = textsOf(*element, columnIds());
  RecordBlocks blocks(1);
  // Sized to exactly what this record needs, which is why no fits() test follows as it does in
  // fillRecords.
  TextArea area(texts.bytes());
  uint32_t cell = 0;
  buildRecord(*element, id, texts, blocks, 0, cell, area);
  sendRecords(blocks.record(0), 1);
  element->setRecordId(id);
  if (ZK5_FolderWindow* window = folderWindow()) window->recordIdAssigned(element);
  return ZK5_ReturnCode();
}

namespace {

// Collects the elements before any sending starts, so the fill does not depend on the list's
// position while the server is being called.
std::vector<ZK5_FolderElement*> folderElementsOf(ZK5_List<ZK5_Object>& objects) {
  std::vector<ZK5_FolderElement*> elements;
  for (ZK5_Object* object = objects.first(); object != nullptr; object = objects.next())
    if (auto* element = dynamic_cast<ZK5_FolderElement*>(object)) elements.push_back(element);
  return elements;
}

}  // namespace

ZK5_ReturnCode ZK5_ContainerControl::fillRecords(ZK5_List<ZK5_Object>& elements) {
  return fillRecords(folderElementsOf(elements));
}

// Packs the elements into batches of at most kBatch records and sends each batch as one linked
// chain. A batch goes out when it is full or when the text area cannot take the next record, and
// the last flush sends the rest. With a batch size of 10, 25 elements with short texts would go
// out as 10, 10 and 5.
ZK5_ReturnCode ZK5_ContainerControl::fillRecords(const std::vector<ZK5_FolderElement*>& elements) {
  if (elements.empty()) return ZK5_ReturnCode();
  const std::vector<uint16_t> columns = columnIds();
  // A fill started from inside another (through the server) makes blocks of its own.
  std::unique_ptr<Batch> batch = std::move(batch_);
  if (!batch) batch = std::make_unique<Batch>();
  RecordBlocks& blocks = batch->blocks;
  TextArea& area = batch->area;
  area.rewind();
  ZK5_FolderWindow* window = folderWindow();
  uint16_t inBatch = 0;
  uint32_t cell = 0;
  // Sending comes first, because the records still point into the blocks and the text area that
  // are cleared afterwards. An empty batch sends nothing, so the closing call needs no test.
  auto flush = [&] {
    if (inBatch == 0) return;
    sendRecords(blocks.record(0), inBatch);
    inBatch = 0;
    cell = 0;
    blocks.zero();
    area.rewind();
  };
  for (ZK5_FolderElement* element : elements) {
    const RecordTexts texts = textsOf(*element, columns);
    // A batch whose texts would pass the area goes out before this record.
    if (!area.fits(texts.bytes())) flush();
    // After the flush the area is empty, so failing again means no batch could hold this record.
    // The element is left out and gets no id; the loop goes on with the next one.
    if (!area.fits(texts.bytes())) continue;  // a record whose texts alone pass the area
    const uint16_t id = element->recordId() != 0 ? element->recordId() : nextRecordId();
    // No id is left for this element or those after it, but the records already built still go out
    // with the final flush.
    if (id == 0) break;
    // Stored before the batch is sent: a fill started from inside the sending then finds the id
    // and does not draw a second one.
    element->setRecordId(id);
    if (window != nullptr) window->recordIdAssigned(element);
    buildRecord(*element, id, texts, blocks, inBatch, cell, area);
    // The link is written into the previous record once its successor exists. Of three records, 0
    // points to 1 and 1 to 2, while the link of record 2 stays zero and ends the chain.
    if (inBatch > 0) ZK5_setPointer(blocks.record(static_cast<uint16_t>(inBatch - 1)), L::kNextRecord, blocks.record(inBatch));
    if (++inBatch == L::kBatch) flush();
  }
  flush();
  // Sent batches leave the blocks zeroed, as the next fill needs them.
  batch_ = std::move(batch);
  return ZK5_ReturnCode();
}

// The control id is not used here or in the next method: the records go to this control whatever
// was passed.
void ZK5_ContainerControl::insertObjectRecord(uint16_t, ZK5_Object* object) { (void)insertRecord(object); }
void ZK5_ContainerControl::insertObjectRecords(uint16_t, ZK5_List<ZK5_Object>& objects) { (void)fillRecords(objects); }

// The old records go first, since a removal after the fill would take the new ones as well. An
// empty vector just clears the list.
void ZK5_ContainerControl::refill(const std::vector<ZK5_FolderElement*>& elements, uint16_t controlId,
                                  uint16_t first) {
  removeAllItems(controlId, first);
  if (!elements.empty()) (void)fillRecords(elements);
}

void ZK5_ContainerControl::removeAllItems(uint16_t controlId, uint16_t item) {
  ZK5_PanelAction action(this, ZK5_UI_KIND_LIST, ZK5_UI_ACTION_ITEMS, controlId, item, 0);
  action.execute();
}

// Uses the same list action as an insertion. The difference lies in the record: only the id is
// filled in, and the rest, kRecordMark included, stays zero. The element itself keeps its id.
ZK5_ReturnCode ZK5_ContainerControl::removeRecord(ZK5_FolderElement& element) {
  unsigned char record[L::kRecordSize] = {};
  ZK5_setU16(record, L::kRecordId, element.recordId());
  sendRecords(record, 1);
  return ZK5_ReturnCode();
}

// ---- Selection, cursor, views --------------------------------------------------------------------

void ZK5_ContainerControl::selectedObjects(ZK5_List<ZK5_FolderElement>& elements) {
  ZK5_FolderWindow* window = folderWindow();
  ZK5_PanelAction query(this, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_SELECTION, controlId(), 0, 0);
  query.execute();
  const void* reply = query.replyData();
  if (reply == nullptr || window == nullptr) return;
  const uint16_t count = query.replyCount();
  for (uint32_t i = 0; i < count; ++i) {
    ZK5_FolderElement* element = window->elementOfRecord(
        ZK5_getU16(reply, i * ZK5_UI_REPLY_SELECTION_SIZE + ZK5_UI_REPLY_ENTRY_ID));
    if (element == nullptr) continue;
    elements.toLast();
    (void)elements.append(element);
  }
}

// Lists all entries of the control first and then changes them one by one. The value is either
// ZK5_UI_ATTR_SELECTED or 0.
void ZK5_ContainerControl::setAttributeOfAll(uint16_t controlId, uint16_t value) {
  std::vector<ZK5_ControlEntry> entries;
  listControlEntries(entries, controlId, 0);
  for (const ZK5_ControlEntry& entry : entries) changeAttributes(controlId, entry.id, 0, ZK5_UI_ATTR_SELECTED, value);
}

// Item 0 with sub-item 0 stands for all entries. In the call below the attribute appears twice,
// first to name what changes and then as its new value; deselectItem passes 0 for the second.
void ZK5_ContainerControl::selectItem(uint16_t controlId, uint16_t item, uint16_t subItem) {
  if (item == 0 && subItem == 0) return setAttributeOfAll(controlId, ZK5_UI_ATTR_SELECTED);
  changeAttributes(controlId, item, 0, ZK5_UI_ATTR_SELECTED, ZK5_UI_ATTR_SELECTED);
}

void ZK5_ContainerControl::deselectItem(uint16_t controlId, uint16_t item, uint16_t subItem) {
  if (item == 0 && subItem == 0) return setAttributeOfAll(controlId, 0);
  changeAttributes(controlId, item, 0, ZK5_UI_ATTR_SELECTED, 0);
}

void ZK5_ContainerControl::selectAll(void*) { selectItem(controlId(), 0, 0); }
void ZK5_ContainerControl::deselectAll(void*) { deselectItem(controlId(), 0, 0); }

void ZK5_ContainerControl::setCursor(ZK5_FolderElement& element) {
  if (parentWindow() != nullptr) parentWindow()->focusControl(controlId(), element.recordId());
}

// A set action carries its value through the data pointer and the count instead of a record chain;
// here that is a single 16-bit word.
void ZK5_ContainerControl::sendView(uint16_t view) {
  unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
  unsigned char parameters[ZK5_UI_PARAMETERS_SIZE] = {};
  unsigned char data[2] = {};
  ZK5_setU16(data, 0, view);
  ZK5_setU16(block, ZK5_UI_ACTION_KIND, ZK5_UI_KIND_SET);
  ZK5_setPointer(block, ZK5_UI_ACTION_PARAMETERS, parameters);
  ZK5_setU16(parameters, ZK5_UI_PARAM_CONTROL, controlId());
  ZK5_setU16(parameters, ZK5_UI_PARAM_ACTION, ZK5_UI_ACTION_VIEW);
  ZK5_setU16(parameters, ZK5_UI_PARAM_COUNT, 1);
  ZK5_setPointer(parameters, ZK5_UI_PARAM_DATA, data);
  (void)uiConnection()->panelAction(*this, block);
}

// The menu item of the view now shown is disabled and the other enabled. selectView8 does the
// reverse, so the two must be changed together.
void ZK5_ContainerControl::selectView1() {
  sendView(1);
  if (ZK5_Window* parent = parentWindow()) {
    parent->disableControl(kMenuBarId, 5051, 0);
    parent->enableControl(kMenuBarId, 5052, 0);
  }
}

void ZK5_ContainerControl::selectView8() {
  sendView(8);
  if (ZK5_Window* parent = parentWindow()) {
    parent->enableControl(kMenuBarId, 5051, 0);
    parent->disableControl(kMenuBarId, 5052, 0);
  }
}

void ZK5_ContainerControl::sendAction11() {
  ZK5_PanelAction action(this, ZK5_UI_KIND_SET, ZK5_UI_ACTION_CONTAINER, controlId(), 0, 0);
  action.execute();
}

// ---- Events ---------------------------------------------------------------------------------------

void ZK5_ContainerControl::dispatchEvent() {
  const ZK5_UIEventRecord& record = currentEventRecord();
  const uint16_t flags = record.flags();
  ZK5_WindowHandler* handler = handlerFor(flags, record.value(), 0);
  if (handler == nullptr) handler = handlerFor(flags, static_cast<uint16_t>(record.controlId() + 5), record.value());
  if (handler != nullptr) handler->invoke();
}

// Opens what stands behind a record. An unknown id, or an element without an object, does nothing.
void ZK5_ContainerControl::controlEvent(uint16_t recordId) {
  ZK5_FolderWindow* window = folderWindow();
  ZK5_FolderElement* element = window != nullptr ? window->elementOfRecord(recordId) : nullptr;
  if (element == nullptr || element->object() == nullptr) return;
  ZK5_Model* model = element->object();
  // Folder windows come before the open action is looked at, so they are shown whatever that
  // setting says.
  if (element->asFolderWindow() != nullptr) {
    (void)model->show();
    return;
  }
  switch (ZK5_openAction()) {
    case 2:
      // The window cannot be null here, because without one no element would have been found
      // above.
      element->openSettings(*window);
      return;
    case 3: {
      if (model->isResource() == 0) return;
      ZK5_Resource& resource = element->resource();
      // Only what the start adds tells of its failure: an event a background read left pending
      // (a resource on another processor that is changing its state) is not this start's.
      const ZK5_ReturnCodeScope scope;
      (void)resource.start();
      if (scope.newEventCount() == 0) return;
      ZK5_FolderElement::labelOperationFailures(resource);
      (void)ZK5_ReturnCode().show();
      return;
    }
    default:
      return;
  }
}

// ---- Drag and drop ---------------------------------------------------------------------------------

void ZK5_ContainerControl::registerDropExit() {
  ZK5_WindowHandlerOf<ZK5_ContainerControl> handler(this, &ZK5_ContainerControl::dropExit, controlId());
  // The event value of a drop is the record it fell on and so differs each time. The handler
  // therefore accepts any value and is told apart by the drop flag alone.
  handler.setEvent(ZK5_WindowHandler::kAnyEvent);
  handler.setFlags(ZK5_UI_FLAG_DROP);
  // Registered once: the constructor and initWindow both ask.
  for (ZK5_WindowHandler* each = handlerList().first(); each != nullptr; each = handlerList().next())
    if (each->event() == ZK5_WindowHandler::kAnyEvent && each->flags() == ZK5_UI_FLAG_DROP) return;
  if (parentWindow() == nullptr || parentWindow()->windowId() == 0) {
    // The list gets a copy of its own, since the local handler ends with this method. This path is
    // for a parent that is missing or has no window id yet.
    appendHandler(handler.clone());
    return;
  }
  setUserExit(handler);
}

// Finds the two windows of a drop, builds the record list and passes it to the element dropped on,
// or to the target folder when the event value is 0. Once made, the list is either deleted here,
// ended by complete() or handed to dropObjects, and must not be used after that.
void ZK5_ContainerControl::dropExit() {
  const ZK5_UIEventRecord& record = currentEventRecord();
  auto* dragInfo = static_cast<unsigned char*>(ZK5_pointerFromFar(record.dragInformation()));
  if (dragInfo == nullptr) return;  // no drag information: nothing to end
  auto* copy = static_cast<unsigned char*>(ZK5_allocate(ZK5_UI_DRAG_INFO_SIZE));
  if (copy == nullptr) ZK5_outOfMemory("ZK5SHCNR", 410);
  // The record list keeps this block and rewrites it in complete(), so it works on a copy instead
  // of the event's own data.
  std::memcpy(copy, dragInfo, ZK5_UI_DRAG_INFO_SIZE);
  const bool trace = ZK5_isTraceOn() != 0;
  if (trace) {
    std::printf("Source client handle is %u\n", ZK5_getU32(copy, ZK5_UI_DRAG_CLIENT));
    std::printf("Source panel id is %u\n", ZK5_getU16(copy, ZK5_UI_DRAG_SOURCE));
  }
  ZK5_Window* sourceWindow = ZK5_WindowListManager::ofRun().windowWithId(ZK5_getU16(copy, ZK5_UI_DRAG_SOURCE));
  auto* source = sourceWindow != nullptr ? dynamic_cast<ZK5_FolderWindow*>(sourceWindow->asFolderWindow()) : nullptr;
  ZK5_FolderWindow* target = folderWindow();
  if (source == nullptr || target == nullptr) {
    // No list exists yet to free these two, so it is done by hand. The item pointer lies inside
    // the copy and has to be read before the copy is released.
    void* items = ZK5_getPointer(copy, ZK5_UI_DRAG_ITEMS);
    ZK5_release(copy);
    if (items != nullptr) ZK5_freeServiceBuffer(items);
    std::fflush(stdout);
    return;
  }
  if (trace) std::printf(" Found the matching source folder window \n");
  // From here on the list owns the copy and the server's items, and its destructor frees both.
  auto* list = new ZK5_ContainerRecordList(copy, record.value(), source, target);
  if (list->hasEntries() == 0) {
    delete list;
    // The constructor of the list marked the target busy and the destructor does not undo that, so
    // whoever deletes a list without complete() must clear it.
    target->clearBusy();
    std::fflush(stdout);
    return;
  }
  if (trace) std::printf("pexitdata suboid is %u\n", record.value());
  std::fflush(stdout);
  if (record.value() == 0) {
    // A move within one window has nothing to carry out, so the list is completed at once. A copy
    // within the window still goes to dropObjects.
    if (target == source && list->isCopy() == 0) return list->complete();
    (void)target->dropObjects(list);
    return;
  }
  // Entries dropped under another control id than the container's are refused: nothing was done.
  if (record.controlId() != controlId()) {
    list->rejectAll();
    return list->complete();
  }
  ZK5_FolderElement* onto = target->elementOfRecord(record.value());
  if (onto == nullptr) {
    delete list;
    target->clearBusy();
    return;
  }
  (void)onto->dropObjects(list);
}

// ---- Record list ---------------------------------------------------------------------------------

ZK5_ContainerRecordList::ZK5_ContainerRecordList(unsigned char* dragInfo, uint16_t targetRecordId,
                                                 ZK5_FolderWindow* source, ZK5_FolderWindow* target)
    : dragInfo_(dragInfo),
      serverItems_(ZK5_getPointer(dragInfo, ZK5_UI_DRAG_ITEMS)),
      source_(source),
      sourceSerial_(source != nullptr ? source->serial() : 0),
      target_(target),
      targetSerial_(target != nullptr ? target->serial() : 0),
      targetRecordId_(targetRecordId) {
  const uint16_t count = ZK5_getU16(dragInfo_, ZK5_UI_DRAG_COUNT);
  const auto* items = static_cast<const unsigned char*>(serverItems_);
  const bool trace = ZK5_isTraceOn() != 0;
  if (trace) std::printf(" The number of source objects are %u\n", count);
  for (uint16_t i = 0; items != nullptr && i < count; ++i) {
    // An item starts with the destination id at byte 0 and the source id at byte 2. complete()
    // writes its answer in the same layout.
    const unsigned char* item = items + i * ZK5_UI_DRAG_ITEM_SIZE;
    const uint16_t destination = ZK5_getU16(item, 0);
    const uint16_t sourceId = ZK5_getU16(item, 2);
    if (trace) {
      std::printf("Object %u source cnr record object id is %u\n", i, sourceId);
      std::printf("Object %u dest cnr record object id is %u\n", i, destination);
    }
    ZK5_FolderElement* element = source != nullptr ? source->elementOfRecord(sourceId) : nullptr;
    // Ids the source window does not know are left out, so there may be fewer entries than the
    // count says, or none.
    if (element == nullptr) continue;
    ZK5_RecordListEntry entry;
    entry.element = element;
    entry.elementSerial = element->serial();
    entry.sourceRecordId = sourceId;
    entry.destinationRecordId = destination;
    entries_.push_back(entry);
  }
  if (target != nullptr) target->setBusy();
}

ZK5_ContainerRecordList::~ZK5_ContainerRecordList() {
  ZK5_release(dragInfo_);
  // Freed through its own member, because complete() overwrites the item pointer in dragInfo_ with
  // the address of its answer.
  if (serverItems_ != nullptr) ZK5_freeServiceBuffer(serverItems_);
}

// The operation word is 1 for a copy and 2 for a move; with any other value both questions are
// answered with 0.
uint16_t ZK5_ContainerRecordList::isCopy() const { return ZK5_getU16(dragInfo_, ZK5_UI_DRAG_OPERATION) == 1 ? 1 : 0; }
uint16_t ZK5_ContainerRecordList::isMove() const { return ZK5_getU16(dragInfo_, ZK5_UI_DRAG_OPERATION) == 2 ? 1 : 0; }
void ZK5_ContainerRecordList::setCopy() { ZK5_setU16(dragInfo_, ZK5_UI_DRAG_OPERATION, 1); }
void ZK5_ContainerRecordList::setMove() { ZK5_setU16(dragInfo_, ZK5_UI_DRAG_OPERATION, 2); }

uint32_t ZK5_ContainerRecordList::acceptedCount() const {
  uint32_t n = 0;
  for (const auto& entry : entries_) n += entry.accepted != 0 && entryLive(entry) ? 1 : 0;
  return n;
}

// The list can outlast its source window and the elements in it, so an entry's element pointer may
// be followed only after this test.
bool ZK5_ContainerRecordList::entryLive(const ZK5_RecordListEntry& entry) const {
  return ZK5_isLiveWindow(source_, sourceSerial_) && ZK5_isLiveWindow(entry.element, entry.elementSerial);
}

ZK5_FolderElement* ZK5_ContainerRecordList::firstElement() {
  cursor_ = 0;
  return nextElement();
}

// Skips entries that have gone. cursor_ ends up one past the entry returned, so firstElement()
// only has to reset it to 0.
ZK5_FolderElement* ZK5_ContainerRecordList::nextElement() {
  while (cursor_ < entries_.size()) {
    const ZK5_RecordListEntry& entry = entries_[cursor_++];
    if (entryLive(entry)) return entry.element;
  }
  return nullptr;
}

// Belongs to the entry last returned: with cursor_ at 3 that is entry 2. Before the first step the
// result is 0, and after the walk has ended it is still the id of the last entry.
uint16_t ZK5_ContainerRecordList::currentSourceRecordId() const {
  return cursor_ > 0 && cursor_ <= entries_.size() ? entries_[cursor_ - 1].sourceRecordId : 0;
}

// One entry that has gone makes the answer 0, while an empty list gives 1. The two methods after
// this one behave alike.
uint16_t ZK5_ContainerRecordList::allAreFolderWindows() {
  for (const auto& entry : entries_)
    if (!entryLive(entry) || entry.element->asFolderWindow() == nullptr) return 0;
  return 1;
}

// Compares the class name as text instead of casting, so the name has to match exactly.
uint16_t ZK5_ContainerRecordList::allAreNodeEntities() {
  for (const auto& entry : entries_)
    if (!entryLive(entry) || entry.element->object() == nullptr ||
        std::strcmp(static_cast<const char*>(entry.element->object()->className()), "ZK5_NodeEntity") != 0)
      return 0;
  return 1;
}

uint16_t ZK5_ContainerRecordList::allAreResources() {
  for (const auto& entry : entries_)
    if (!entryLive(entry) || entry.element->object() == nullptr || entry.element->object()->isResource() == 0) return 0;
  return 1;
}

// Finds the first live entry for the object. With none found, markDone and markNotDone change
// nothing.
ZK5_RecordListEntry* ZK5_ContainerRecordList::entryOf(ZK5_Object* object) {
  for (auto& entry : entries_)
    if (entryLive(entry) && entry.element->object() == object) return &entry;
  return nullptr;
}

// The result is the newly made object for which complete() is to add a record, or null when the
// target needs no new one.
void ZK5_ContainerRecordList::markDone(ZK5_Object* object, ZK5_Object* result) {
  if (ZK5_RecordListEntry* entry = entryOf(object)) {
    entry->accepted = 1;
    entry->result = result;
  }
}

void ZK5_ContainerRecordList::markNotDone(ZK5_Object* object) {
  if (ZK5_RecordListEntry* entry = entryOf(object)) entry->accepted = 0;
}

void ZK5_ContainerRecordList::rejectAll() {
  for (auto& entry : entries_) entry.accepted = 0;
}

// An id that is not in the list counts as not rejected.
uint16_t ZK5_ContainerRecordList::isRejected(uint16_t sourceRecordId) const {
  for (const auto& entry : entries_)
    if (entry.sourceRecordId == sourceRecordId) return entry.accepted == 0 || !entryLive(entry) ? 1 : 0;
  return 0;
}

ZK5_FolderWindow* ZK5_ContainerRecordList::sourceWindow() const {
  return ZK5_isLiveWindow(source_, sourceSerial_) ? source_ : nullptr;
}
ZK5_FolderWindow* ZK5_ContainerRecordList::targetWindow() const {
  return ZK5_isLiveWindow(target_, targetSerial_) ? target_ : nullptr;
}

// Ends the drop: refuses entries that have gone, draws ids for new objects, reports the accepted
// pairs to the server and then adds the new elements to the target. It deletes the list, so the
// list must come from new and the caller must not touch it afterwards.
void ZK5_ContainerRecordList::complete() {
  // The list, its copy and the server's items go however this ends, a raise included.
  std::unique_ptr<ZK5_ContainerRecordList> self(this);
  ZK5_FolderWindow* target = targetWindow();
  ZK5_ContainerControl* container = target != nullptr ? target->container() : nullptr;
  // Done before the early return below, so a target without a container is released from its busy
  // state too.
  if (target != nullptr) target->clearBusy();
  // Entries of a window or element that went are refused.
  for (auto& entry : entries_)
    if (!entryLive(entry)) entry.accepted = 0;
  // Only entries with a new object draw an id. The others report the destination id that the
  // server sent with the drop.
  for (auto& entry : entries_)
    if (entry.accepted != 0 && entry.result != nullptr && container != nullptr)
      entry.destinationRecordId = container->nextRecordId();
  const uint32_t accepted = acceptedCount();
  // dragInfo_ is made to point into this buffer, so it has to last until the panel action has
  // returned.
  std::vector<unsigned char> items(accepted * ZK5_UI_DRAG_ITEM_SIZE + 1u, 0);
  // Accepted entries are packed without gaps. If the middle one of three was refused, entries 0
  // and 2 land in slots 0 and 1.
  uint32_t written = 0;
  for (const auto& entry : entries_) {
    if (entry.accepted == 0) continue;
    ZK5_setU16(items.data(), written * ZK5_UI_DRAG_ITEM_SIZE, entry.destinationRecordId);
    ZK5_setU16(items.data(), written * ZK5_UI_DRAG_ITEM_SIZE + 2u, entry.sourceRecordId);
    ++written;
  }
  ZK5_setPointer(dragInfo_, ZK5_UI_DRAG_ITEMS, written != 0 ? items.data() : nullptr);
  ZK5_setU16(dragInfo_, ZK5_UI_DRAG_COUNT, static_cast<uint16_t>(written));
  if (target == nullptr || container == nullptr) return;
  {
    unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
    unsigned char parameters[L::kParameterSize] = {};
    ZK5_setU16(block, ZK5_UI_ACTION_KIND, ZK5_UI_KIND_LIST);
    ZK5_setPointer(block, ZK5_UI_ACTION_PARAMETERS, parameters);
    ZK5_setU16(parameters, ZK5_UI_PARAM_CONTROL, container->controlId());
    // This is 0 when the drop fell on the folder itself and not on one of its records.
    ZK5_setU16(parameters, ZK5_UI_PARAM_ITEM, targetRecordId_);
    ZK5_setU16(parameters, ZK5_UI_PARAM_ACTION, ZK5_UI_ACTION_DROP_DONE);
    ZK5_setU16(parameters, ZK5_UI_PARAM_LIST_COUNT, 1);
    ZK5_setPointer(parameters, ZK5_UI_PARAM_LIST_FIRST, dragInfo_);
    (void)target->uiConnection()->panelAction(*target, block);
  }
  ZK5_List<ZK5_Object> made;
  for (const auto& entry : entries_) {
    if (entry.accepted == 0 || entry.result == nullptr) continue;
    auto* model = dynamic_cast<ZK5_Model*>(entry.result);
    ZK5_FolderElement* element = model != nullptr ? ZK5_FolderElement::madeFor(*model) : nullptr;
    if (element == nullptr) continue;
    // The element takes the id the server was just told, and since it is not 0, the insertion
    // keeps it instead of drawing another.
    element->setRecordId(entry.destinationRecordId);
    target->appendElement(element);
    made.toLast();
    (void)made.append(element);
  }
  if (!made.isEmpty()) target->insertObjectRecords(container->controlId(), made);
  // Label number 0 gives an empty text, which is still set as the status text.
  const ZK5_String text = labelNumber_ != 0 ? ZK5_String(ZK5_LabelText(labelNumber_)) : ZK5_String();
  target->setStatusText(text, container->controlId(), 0, 0);
}
