// Tables-and-queues resource: the base of the two environment types that own a data store, tables
// (type 5) and queues (type 6). Beside its control blocks it owns the 408-byte table-or-queue
// block that describes the store: the disk record's data address at 0, the part the two kinds
// share at 4 (the online-maintenance request) and the kind's own part at 54 (the initialisation
// request). After every read it asks for the store's description, falling back to the type's
// template when the store is missing; removal removes the store; copies get a storage name.
#pragma once

#include <cstdint>
#include <memory>

#include "ZK5SHRES.hpp"

class ZK5_TablesAndQueuesResource : public ZK5_QELResource {
 public:
  // The block, for both kinds: 54 bytes and the longest type part (a table's 354).
  static constexpr uint16_t kBlockSize = 408;
  static constexpr uint16_t kDiskData = 0;       // far pointer to the disk record's data
  static constexpr uint16_t kSharedPart = 4;     // 50 bytes: the online-maintenance request
  static constexpr uint16_t kSharedPartLength = 50;
  static constexpr uint16_t kTypePart = 54;      // the initialisation request
  static constexpr uint16_t kTablePartLength = 354;
  static constexpr uint16_t kQueuePartLength = 146;
  // Inside the type part.
  static constexpr uint16_t kTypeFlags = 34;     // 16-bit; 0x0002: online maintenance
  static constexpr uint16_t kFirstKeyName = 64;  // five 8-character key names, 36 bytes apart
  static constexpr uint16_t kKeyNameStep = 36;
  static constexpr uint16_t kKeyNameCount = 5;
  static constexpr uint16_t kKeyNameWidth = 8;
  // Inside the table's stored record: the 32-bit count of key fields.
  static constexpr uint16_t kKeyCountField = 50;
  // Answers of the table and queue services the resource looks at.
  static constexpr uint16_t kNoResource = 402;
  static constexpr uint16_t kNoStore = 1523;
  static constexpr uint16_t kArchived = 1540;
  static constexpr uint16_t kStorageNameWidth = 8;

  explicit ZK5_TablesAndQueuesResource(ZK5_ResourceOwner* owner);
  ~ZK5_TablesAndQueuesResource() override;

  void initTypeFlags() override;
  // The detail text the maintenance requests leave.
  const ZK5_String& auxText3() override;
  ZK5_ReturnCode remove() override;
  ZK5_ReturnCode readAndLock() override;
  ZK5_ReturnCode readNoLock() override;
  ZK5_Resource* prepareCopy(ZK5_Resource* copy) override;
  void freeDiskRecord() override;

  // The kind's part of the block and its template resource.
  virtual uint16_t blockTypePartLength() const = 0;
  virtual ZK5_String templateName() const = 0;
  // Stores the store's name, at most 8 characters, into the block.
  virtual void setStorageName(const ZK5_String& name);
  virtual ZK5_ReturnCode maintainWith(void* argument);
  virtual ZK5_ReturnCode maintainDefault();
  // The table's count of key fields in its stored record; queues keep none.
  virtual void setKeyCount(uint32_t count);

  // Resource maintenance, function 1 (add an archive at the text's location) and 2 (drop it).
  ZK5_ReturnCode maintainAdd(const ZK5_String* text);
  ZK5_ReturnCode maintainRemove(const ZK5_String* text);

  // The block; without one an internal error, raised with code 2.
  unsigned char* block() const;
  bool hasBlock() const { return block_ != nullptr; }
  // For the kinds' createDiskRecord: a new zero-filled block with the disk record's data at 0.
  void allocateBlock(ZK5_DiskRecordHolder& disk);
  unsigned char* typePart() const { return block() + kTypePart; }
  unsigned char* sharedPart() const { return block() + kSharedPart; }
  // Bit 0x0002 of the type part's flag word.
  bool onlineMaintenance() const;
  // Key name 0 to 4 of the type part, trailing blanks and zero bytes stripped.
  ZK5_String keyName(uint16_t index) const;
  // The resource is its type's template: its name without trailing blanks is the template's.
  bool isTemplate() const;

  uint16_t tqWord1() const { return tqWord1_; }
  void setTqWord1(uint16_t word) { tqWord1_ = word; }
  uint16_t tqWord2() const { return tqWord2_; }
  void setTqWord2(uint16_t word) { tqWord2_ = word; }
  uint16_t copyState() const { return copyState_; }
  void setCopyState(uint16_t state) { copyState_ = state; }
  void setDetailText(const ZK5_String& text) { detailText_ = text; }

 private:
  // The store's description after a read, with the fallback to the template.
  void readDescription();

  uint16_t tqWord1_ = 0;
  uint16_t tqWord2_ = 1;
  uint16_t copyState_ = 0;
  ZK5_String detailText_;
  std::unique_ptr<unsigned char[]> block_;
};
