// Container control: the control of a folder window's panel that shows the folder's objects, one
// record per folder element. The shell keeps no copy of the records: they are built from the
// elements and sent, and what the operator selected is read back and mapped to elements by record
// id. A drop onto the container becomes a record list handed to whoever decides what it means.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZK5CLS05.h"
#include "ZK5SHCTL.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHLST.hpp"

class ZK5_FolderElement;
class ZK5_FolderWindow;

// Layout of the records and cells the server receives with an insert action: the server's
// (ZK5CLS05.h), named for the container; then the container's own limits.
namespace ZK5_ContainerLayout {
inline constexpr uint32_t kRecordSize = ZK5_UI_RECORD_SIZE;
inline constexpr uint32_t kTextCellSize = ZK5_UI_TEXT_CELL_SIZE;
inline constexpr uint32_t kTypeCellSize = ZK5_UI_TYPE_CELL_SIZE;
inline constexpr uint32_t kColumnSize = ZK5_UI_COLUMN_SIZE;
inline constexpr uint32_t kParameterSize = ZK5_UI_LIST_PARAMETERS_SIZE;
inline constexpr uint32_t kRecordId = ZK5_UI_RECORD_ID;
inline constexpr uint32_t kRecordMark = ZK5_UI_RECORD_MARK;  // 0x043C
inline constexpr uint32_t kStateBits = ZK5_UI_RECORD_STATE;
inline constexpr uint32_t kTitleCount = ZK5_UI_RECORD_TITLE_COUNT;
inline constexpr uint32_t kTitleCell = ZK5_UI_RECORD_TITLE;
inline constexpr uint32_t kTypeCount = ZK5_UI_RECORD_TYPE_COUNT;
inline constexpr uint32_t kTypeCell = ZK5_UI_RECORD_TYPE;
inline constexpr uint32_t kColumnMark = ZK5_UI_RECORD_COLUMN_MARK;  // 0x8000
inline constexpr uint32_t kColumnCount = ZK5_UI_RECORD_COLUMN_COUNT;
inline constexpr uint32_t kColumns = ZK5_UI_RECORD_COLUMNS;
inline constexpr uint32_t kIconId = ZK5_UI_RECORD_ICON;
inline constexpr uint32_t kIconCount = ZK5_UI_RECORD_ICON_COUNT;
inline constexpr uint32_t kIcons = ZK5_UI_RECORD_ICONS;
inline constexpr uint32_t kNextRecord = ZK5_UI_RECORD_NEXT;
inline constexpr uint32_t kCellText = ZK5_UI_TEXT_CELL_TEXT;
inline constexpr uint32_t kTypeNumber = ZK5_UI_TYPE_CELL_NUMBER;
inline constexpr uint32_t kTypeOne = ZK5_UI_TYPE_CELL_ONE;
inline constexpr uint32_t kColumnCell = ZK5_UI_COLUMN_CELL;
inline constexpr uint32_t kColumnNumber = ZK5_UI_COLUMN_NUMBER;
inline constexpr uint16_t kMaxColumns = ZK5_UI_RECORD_MAX_COLUMNS;
inline constexpr uint16_t kMaxIcons = 30;
inline constexpr uint16_t kBatch = 50;
inline constexpr uint16_t kTextArea = 32000;
inline constexpr uint16_t kFirstRecordId = 300;
}  // namespace ZK5_ContainerLayout

class ZK5_ContainerControl : public ZK5_Control {
 public:
  ZK5_ContainerControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_ContainerControl() override;

  ZK5_String className() const override;
  void insertObjectRecord(uint16_t controlId, ZK5_Object* object) override;
  void insertObjectRecords(uint16_t controlId, ZK5_List<ZK5_Object>& objects) override;
  void removeAllItems(uint16_t controlId, uint16_t item) override;
  void initWindow() override;
  ZK5_ReturnCode validateWindow() override;
  void dispatchEvent() override;
  void controlEvent(uint16_t recordId) override;
  void deselectAll(void* ignored) override;
  void deselectItem(uint16_t controlId, uint16_t item, uint16_t subItem) override;
  void selectAll(void* ignored) override;
  void selectItem(uint16_t controlId, uint16_t item, uint16_t subItem) override;
  ZK5_ReturnCode insertRecord(ZK5_Object* element) override;
  void selectView1() override;
  void selectView8() override;

  ZK5_ReturnCode fillRecords(ZK5_List<ZK5_Object>& elements);
  ZK5_ReturnCode fillRecords(const std::vector<ZK5_FolderElement*>& elements);
  void refill(const std::vector<ZK5_FolderElement*>& elements, uint16_t controlId, uint16_t first);
  ZK5_ReturnCode removeRecord(ZK5_FolderElement& element);
  void selectedObjects(ZK5_List<ZK5_FolderElement>& elements);
  void setCursor(ZK5_FolderElement& element);
  void sendAction11();
  // The id for a record without one: from 300 upward; past 65535 again from 300, skipping ids the
  // window's elements hold. 0 when every id is held (an internal error is recorded).
  uint16_t nextRecordId();
  void registerDropExit();
  // Makes the control factory create this class for type code 0x0a.
  static void installFactory();
  void dropExit();

  ZK5_FolderWindow* folderWindow() const;
  // The columns a record of this container carries.
  std::vector<uint16_t> columnIds();

 private:
  void setAttributeOfAll(uint16_t controlId, uint16_t value);
  void sendRecords(unsigned char* first, uint16_t count);
  void sendView(uint16_t view);

  uint16_t nextRecordId_ = ZK5_ContainerLayout::kFirstRecordId;
  bool wrapped_ = false;
  // The blocks and text area of a fill, kept for the next one: a folder's list arrives in many
  // parts, and each would otherwise allocate and free them again.
  struct Batch;
  std::unique_ptr<Batch> batch_;
};

// One dragged record that was found in its source window.
struct ZK5_RecordListEntry {
  ZK5_FolderElement* element = nullptr;
  uint32_t elementSerial = 0;  // the element's window serial: it may go before the completion
  uint16_t accepted = 1;
  ZK5_Object* result = nullptr;
  uint16_t sourceRecordId = 0;
  uint16_t destinationRecordId = 0;
};

// The records of one drop, from the drop exit to `complete`, which answers the server, makes the
// records of new objects in the target container and deletes the list. Both windows are held by
// weak link: one that closed before the completion is not touched.
class ZK5_ContainerRecordList : public ZK5_Object {
 public:
  // Takes the copy of the drag information (freed with the list) and the server's item array
  // (given back with the list).
  ZK5_ContainerRecordList(unsigned char* dragInfo, uint16_t targetRecordId, ZK5_FolderWindow* source,
                          ZK5_FolderWindow* target);
  ~ZK5_ContainerRecordList() override;
  ZK5_ContainerRecordList(const ZK5_ContainerRecordList&) = delete;
  ZK5_ContainerRecordList& operator=(const ZK5_ContainerRecordList&) = delete;

  uint16_t isCopy() const;
  uint16_t isMove() const;
  void setCopy();
  void setMove();
  uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
  uint32_t acceptedCount() const;
  ZK5_RecordListEntry* first() { return entries_.empty() ? nullptr : &entries_.front(); }
  ZK5_FolderElement* firstElement();
  ZK5_FolderElement* nextElement();
  uint16_t allAreFolderWindows();
  uint16_t allAreNodeEntities();
  uint16_t allAreResources();
  void markDone(ZK5_Object* object, ZK5_Object* result);
  void markNotDone(ZK5_Object* object);
  void rejectAll();
  void setLabelNumber(uint16_t number) { labelNumber_ = number; }
  uint16_t labelNumber() const { return labelNumber_; }
  uint16_t isRejected(uint16_t sourceRecordId) const;
  ZK5_FolderWindow* sourceWindow() const;
  ZK5_FolderWindow* targetWindow() const;
  uint16_t targetRecordId() const { return targetRecordId_; }
  uint16_t hasEntries() const { return entries_.empty() ? 0 : 1; }
  uint16_t currentSourceRecordId() const;
  // Ends the drop and deletes the list (`this` is gone afterwards).
  void complete();

 private:
  ZK5_RecordListEntry* entryOf(ZK5_Object* object);
  bool entryLive(const ZK5_RecordListEntry& entry) const;

  unsigned char* dragInfo_;
  void* serverItems_;
  std::vector<ZK5_RecordListEntry> entries_;
  size_t cursor_ = 0;
  uint16_t labelNumber_ = 0;
  ZK5_FolderWindow* source_;
  uint32_t sourceSerial_;
  ZK5_FolderWindow* target_;
  uint32_t targetSerial_;
  uint16_t targetRecordId_;
};
