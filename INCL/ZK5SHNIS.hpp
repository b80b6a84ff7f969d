// Node-information objects: what the twelve kinds share, and the node's set of them.
//
// A kind (modules ZK5SHBLI ... ZK5SHUII) is a ZK5_InformationKind over a small description (NIB id,
// record length, class name, module, header form) plus one field table: rows F(type word, offset,
// width, records) from which ZK5_INFORMATION_FIELD generates the accessors, named after the record,
// the type word and the offset (runtimeText67, setDiskLong58). The same table feeds the layout
// check. Nothing outside the tables reads a record by offset.
//
// Accessors never make a record holder: the information base makes them on the first read, write
// or lock. A field of a record that has no holder yet, and a text longer than its field, are
// internal errors (40000, raise 2) that name the kind's module; the record is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZK5SHINR.hpp"
#include "ZK5SHRHD.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_ResourceOwner;

// What a node-information object and its record holders answer about their kind.
class ZK5_RecordIdentity {
 public:
  virtual ~ZK5_RecordIdentity() noexcept(false) = default;  // as the object root: a record object may raise as it ends
  virtual uint16_t nibId() const = 0;
  virtual ZK5_ClassId classId() const = 0;
};

// Which of the kind's two records a field belongs to.
enum class ZK5_InformationSide : uint8_t { runtime, disk };

// The record header: 16 bytes with a 32-bit status word at 6, or (node control) 14 bytes with a
// 16-bit status word at 6, which its accessors pass as 32-bit values.
enum class ZK5_InformationHeader : uint8_t { long16, short14 };

// --- Field tables and their layout check.

enum class ZK5_InformationType : uint8_t { Long, Word, Short, Byte, Text };

struct ZK5_InformationSpan {
  uint16_t offset;
  uint16_t width;
  ZK5_InformationType type;
};

constexpr uint16_t ZK5_informationTypeWidth(ZK5_InformationType type) {
  switch (type) {
    case ZK5_InformationType::Long:
      return 4;
    case ZK5_InformationType::Word:
    case ZK5_InformationType::Short:
      return 2;
    case ZK5_InformationType::Byte:
      return 1;
    case ZK5_InformationType::Text:
      break;
  }
  return 0;
}

// The table's fields ascend without overlapping, lie inside the record and have their type's width
// (a text any width but 0).
template <std::size_t N>
constexpr bool ZK5_informationLayoutFits(const ZK5_InformationSpan (&spans)[N], uint16_t length) {
  uint32_t next = 0;
  for (const ZK5_InformationSpan& span : spans) {
    const uint16_t typeWidth = ZK5_informationTypeWidth(span.type);
    if (span.width == 0 || (typeWidth != 0 && span.width != typeWidth)) return false;
    if (span.offset < next) return false;
    next = uint32_t{span.offset} + span.width;
  }
  return next <= length;
}

#define ZK5_INFORMATION_SPAN(type, offset, width, records) \
  ZK5_InformationSpan{offset, width, ZK5_InformationType::type},

// The two headers as table rows. "status" marks node control's 16-bit status word: both records,
// 32-bit accessors.
#define ZK5_INFORMATION_HEADER(F) \
  F(Long, 0, 4, both) F(Word, 4, 2, both) F(Long, 6, 4, both) F(Long, 10, 4, both) F(Short, 14, 2, both)
#define ZK5_INFORMATION_SHORT_HEADER(F) \
  F(Long, 0, 4, both) F(Word, 4, 2, both) F(Word, 6, 2, status) F(Long, 8, 4, both) F(Short, 12, 2, both)

// --- Accessor generation. Records: both (getter and setter in each record), runtime (run-time
// getter and setter only), runtimeRead (run-time getter only), status (see above).

#define ZK5_INFORMATION_FIELD(type, offset, width, records) ZK5_INFORMATION_FIELD_##records(type, offset, width)

#define ZK5_INFORMATION_FIELD_both(type, offset, width)                          \
  ZK5_INFORMATION_GET_##type(runtime##type##offset, runtime, offset, width)      \
  ZK5_INFORMATION_SET_##type(setRuntime##type##offset, runtime, offset, width)   \
  ZK5_INFORMATION_GET_##type(disk##type##offset, disk, offset, width)            \
  ZK5_INFORMATION_SET_##type(setDisk##type##offset, disk, offset, width)
#define ZK5_INFORMATION_FIELD_runtime(type, offset, width)                      \
  ZK5_INFORMATION_GET_##type(runtime##type##offset, runtime, offset, width)     \
  ZK5_INFORMATION_SET_##type(setRuntime##type##offset, runtime, offset, width)
#define ZK5_INFORMATION_FIELD_runtimeRead(type, offset, width) \
  ZK5_INFORMATION_GET_##type(runtime##type##offset, runtime, offset, width)
#define ZK5_INFORMATION_FIELD_status(type, offset, width)                         \
  ZK5_INFORMATION_GET_Status(runtime##type##offset, runtime, offset, width)       \
  ZK5_INFORMATION_SET_Status(setRuntime##type##offset, runtime, offset, width)    \
  ZK5_INFORMATION_GET_Status(disk##type##offset, disk, offset, width)             \
  ZK5_INFORMATION_SET_Status(setDisk##type##offset, disk, offset, width)

#define ZK5_INFORMATION_GET_Long(name, side, offset, width) \
  uint32_t name() const { return longField(ZK5_InformationSide::side, offset); }
#define ZK5_INFORMATION_SET_Long(name, side, offset, width) \
  void name(uint32_t value) { setLongField(ZK5_InformationSide::side, offset, value); }
#define ZK5_INFORMATION_GET_Word(name, side, offset, width) \
  uint16_t name() const { return wordField(ZK5_InformationSide::side, offset); }
#define ZK5_INFORMATION_SET_Word(name, side, offset, width) \
  void name(uint16_t value) { setWordField(ZK5_InformationSide::side, offset, value); }
#define ZK5_INFORMATION_GET_Short(name, side, offset, width) \
  int32_t name() const { return shortField(ZK5_InformationSide::side, offset); }
#define ZK5_INFORMATION_SET_Short(name, side, offset, width) \
  void name(int32_t value) { setShortField(ZK5_InformationSide::side, offset, value); }
#define ZK5_INFORMATION_GET_Byte(name, side, offset, width) \
  char name() const { return byteField(ZK5_InformationSide::side, offset); }
#define ZK5_INFORMATION_SET_Byte(name, side, offset, width) \
  void name(char value) { setByteField(ZK5_InformationSide::side, offset, value); }
#define ZK5_INFORMATION_GET_Text(name, side, offset, width) \
  ZK5_String name() const { return textField(ZK5_InformationSide::side, offset, width); }
#define ZK5_INFORMATION_SET_Text(name, side, offset, width) \
  void name(const ZK5_String& text) { setTextField(ZK5_InformationSide::side, offset, width, text); }
#define ZK5_INFORMATION_GET_Status(name, side, offset, width) \
  uint32_t name() const { return wordField(ZK5_InformationSide::side, offset); }
#define ZK5_INFORMATION_SET_Status(name, side, offset, width) \
  void name(uint32_t value) { setWordField(ZK5_InformationSide::side, offset, static_cast<uint16_t>(value)); }

// Bit N of the disk status word: diskFlagBitN answers 0 or 2 to the power N.
#define ZK5_INFORMATION_DISK_FLAG_BIT(bit)                                  \
  uint32_t diskFlagBit##bit() const { return bitOf(diskStatusWord(), bit); } \
  void setDiskFlagBit##bit(uint32_t flag) { setDiskStatusWord(withBit(diskStatusWord(), bit, flag)); }

// Bit N of another flag field of both records, through the field's own accessors
// (runtimeWord140Bit2, setDiskWord140Bit0).
#define ZK5_INFORMATION_FIELD_BIT(type, offset, bit)                                                   \
  uint32_t runtime##type##offset##Bit##bit() const { return bitOf(runtime##type##offset(), bit); }     \
  void setRuntime##type##offset##Bit##bit(uint32_t flag) {                                             \
    setRuntime##type##offset(                                                                          \
        static_cast<decltype(runtime##type##offset())>(withBit(runtime##type##offset(), bit, flag)));  \
  }                                                                                                    \
  uint32_t disk##type##offset##Bit##bit() const { return bitOf(disk##type##offset(), bit); }           \
  void setDisk##type##offset##Bit##bit(uint32_t flag) {                                                \
    setDisk##type##offset(static_cast<decltype(disk##type##offset())>(withBit(disk##type##offset(), bit, flag))); \
  }

// --- The base of the twelve kinds: the field operations on the kind's own holders.

class ZK5_InformationObject : public ZK5_InformationResource, public virtual ZK5_RecordIdentity {
 public:
  // The line of the missing-holder error, in every kind's module.
  static constexpr uint32_t kLineNoRecord = 68;
  static constexpr uint16_t kStatusOffset = 6;

  // Both identity interfaces answer the kind's one identity.
  ZK5_ClassId classId() const override = 0;

  // The record bytes of the kind's holder; never makes one.
  unsigned char* diskBytes() const { return recordBytes(ZK5_InformationSide::disk); }
  unsigned char* runtimeBytes() const { return recordBytes(ZK5_InformationSide::runtime); }

 protected:
  explicit ZK5_InformationObject(ZK5_ResourceOwner* owner);
  ~ZK5_InformationObject() override;

  // The bytes of the kind's holder of that record; null while there is none.
  virtual unsigned char* heldBytes(ZK5_InformationSide side) const = 0;
  // The kind's module in lower case (zk5shbli ...): the source of its internal errors.
  virtual const char* moduleName() const = 0;
  // The line of a text setter's length check: the field's offset, unless the kind numbers them.
  virtual uint32_t textCheckLine(ZK5_InformationSide side, uint16_t offset) const;
  virtual uint32_t diskStatusWord() const = 0;
  virtual void setDiskStatusWord(uint32_t word) = 0;

  unsigned char* recordBytes(ZK5_InformationSide side) const;
  [[noreturn]] void internalError(uint32_t line) const;

  uint32_t longField(ZK5_InformationSide side, uint16_t offset) const;
  void setLongField(ZK5_InformationSide side, uint16_t offset, uint32_t value);
  uint16_t wordField(ZK5_InformationSide side, uint16_t offset) const;
  void setWordField(ZK5_InformationSide side, uint16_t offset, uint16_t value);
  // Sign-extended; the setter keeps the low 16 bits.
  int32_t shortField(ZK5_InformationSide side, uint16_t offset) const;
  void setShortField(ZK5_InformationSide side, uint16_t offset, int32_t value);
  char byteField(ZK5_InformationSide side, uint16_t offset) const;
  void setByteField(ZK5_InformationSide side, uint16_t offset, char value);
  // Trailing blanks, TAB, LF, CR and zero bytes cut; leading blanks kept.
  ZK5_String textField(ZK5_InformationSide side, uint16_t offset, uint16_t width) const;
  // Blank-padded to the width, no terminator; a longer text is refused and the field kept.
  void setTextField(ZK5_InformationSide side, uint16_t offset, uint16_t width, const ZK5_String& text);
};

// The identity object of a kind: only its address matters.
template <class Kind>
inline const ZK5_ClassIdentity ZK5_informationIdentity{Kind::kClassName};

// A record holder of a kind: the record itself, zero-filled, its name field the record's start.
template <class Kind, ZK5_InformationSide Side>
class ZK5_InformationHolder final : public ZK5_FixedRecordHolder<Kind::kLength, 0> {
 public:
  uint16_t nibId() const override { return Kind::kNibId; }
  ZK5_ClassId classId() const override { return &ZK5_informationIdentity<Kind>; }
};

// One kind: its identity, names, holders and status words. The kind's class adds its accessors.
template <class Kind>
class ZK5_InformationKind : public ZK5_InformationObject {
 public:
  using DiskRecord = ZK5_InformationHolder<Kind, ZK5_InformationSide::disk>;
  using RuntimeRecord = ZK5_InformationHolder<Kind, ZK5_InformationSide::runtime>;
  static constexpr uint16_t kNibId = Kind::kNibId;
  static constexpr uint16_t kLength = Kind::kLength;

  static ZK5_ClassId typeObject() { return &ZK5_informationIdentity<Kind>; }

  ~ZK5_InformationKind() override {
    freeDiskRecord();
    freeRuntimeRecord();
  }

  uint16_t typeCode() const override { return Kind::kNibId; }
  uint16_t nibId() const override { return Kind::kNibId; }
  ZK5_ClassId classId() const override { return typeObject(); }
  ZK5_String displayName() const override { return ZK5_String(Kind::kClassName); }

  uint32_t statusWord() const override { return statusOf(ZK5_InformationSide::runtime); }
  void setStatusWord(uint32_t word) override { setStatusOf(ZK5_InformationSide::runtime, word); }

  ZK5_RecordHolder* createDiskRecord() override {
    disk_ = new DiskRecord();
    return disk_;
  }
  ZK5_RecordHolder* createRuntimeRecord() override {
    runtime_ = new RuntimeRecord();
    return runtime_;
  }
  void freeDiskRecord() override {
    ZK5_InformationResource::freeDiskRecord();
    disk_ = nullptr;
  }
  void freeRuntimeRecord() override {
    ZK5_InformationResource::freeRuntimeRecord();
    runtime_ = nullptr;
  }

 protected:
  explicit ZK5_InformationKind(ZK5_ResourceOwner* owner) : ZK5_InformationObject(owner) {}

  unsigned char* heldBytes(ZK5_InformationSide side) const override {
    if (side == ZK5_InformationSide::disk) return disk_ != nullptr ? disk_->data() : nullptr;
    return runtime_ != nullptr ? runtime_->data() : nullptr;
  }
  const char* moduleName() const override { return Kind::kModule; }
  uint32_t diskStatusWord() const override { return statusOf(ZK5_InformationSide::disk); }
  void setDiskStatusWord(uint32_t word) override { setStatusOf(ZK5_InformationSide::disk, word); }

 private:
  uint32_t statusOf(ZK5_InformationSide side) const {
    if constexpr (Kind::kHeader == ZK5_InformationHeader::short14) return wordField(side, kStatusOffset);
    return longField(side, kStatusOffset);
  }
  void setStatusOf(ZK5_InformationSide side, uint32_t word) {
    if constexpr (Kind::kHeader == ZK5_InformationHeader::short14) {
      setWordField(side, kStatusOffset, static_cast<uint16_t>(word));
    } else {
      setLongField(side, kStatusOffset, word);
    }
  }

  // The base owns the holders; these are the typed copies the accessors use.
  DiskRecord* disk_ = nullptr;
  RuntimeRecord* runtime_ = nullptr;
};

// --- The node's set of its twelve information objects.

class ZK5_BaseLoggerInformation;
class ZK5_ConfigurationInformation;
class ZK5_NetworkManagementInformation;
class ZK5_SystemTraceInformation;
class ZK5_UserInterfaceInformation;
class ZK5_TablesAndQueuesInformation;
class ZK5_DatabaseInformation;
class ZK5_CommunicationInformation;
class ZK5_NodeControlInformation;
class ZK5_PoolInformation;
class ZK5_ResourceDirectoryInformation;
class ZK5_ZEBDispatcherInformation;

// Owns the objects it made. A getter makes its kind's object with the owner on the first call and
// answers that object ever after, whatever owner a later call names.
class ZK5_NodeInformationSet {
 public:
  ZK5_NodeInformationSet();
  ZK5_NodeInformationSet(const ZK5_NodeInformationSet&) = delete;
  ZK5_NodeInformationSet& operator=(const ZK5_NodeInformationSet&) = delete;
  // Deletes the objects made, in the order of the getters below.
  ~ZK5_NodeInformationSet();

  ZK5_BaseLoggerInformation* baseLoggerInformation(ZK5_ResourceOwner* owner);
  ZK5_ConfigurationInformation* configurationInformation(ZK5_ResourceOwner* owner);
  ZK5_NetworkManagementInformation* networkManagementInformation(ZK5_ResourceOwner* owner);
  ZK5_SystemTraceInformation* systemTraceInformation(ZK5_ResourceOwner* owner);
  ZK5_UserInterfaceInformation* userInterfaceInformation(ZK5_ResourceOwner* owner);
  ZK5_TablesAndQueuesInformation* tablesAndQueuesInformation(ZK5_ResourceOwner* owner);
  ZK5_DatabaseInformation* databaseInformation(ZK5_ResourceOwner* owner);
  ZK5_CommunicationInformation* communicationInformation(ZK5_ResourceOwner* owner);
  ZK5_NodeControlInformation* nodeControlInformation(ZK5_ResourceOwner* owner);
  ZK5_PoolInformation* poolInformation(ZK5_ResourceOwner* owner);
  ZK5_ResourceDirectoryInformation* resourceDirectoryInformation(ZK5_ResourceOwner* owner);
  ZK5_ZEBDispatcherInformation* zebDispatcherInformation(ZK5_ResourceOwner* owner);

 private:
  std::unique_ptr<ZK5_BaseLoggerInformation> baseLogger_;
  std::unique_ptr<ZK5_ConfigurationInformation> configuration_;
  std::unique_ptr<ZK5_NetworkManagementInformation> networkManagement_;
  std::unique_ptr<ZK5_SystemTraceInformation> systemTrace_;
  std::unique_ptr<ZK5_UserInterfaceInformation> userInterface_;
  std::unique_ptr<ZK5_TablesAndQueuesInformation> tablesAndQueues_;
  std::unique_ptr<ZK5_DatabaseInformation> database_;
  std::unique_ptr<ZK5_CommunicationInformation> communication_;
  std::unique_ptr<ZK5_NodeControlInformation> nodeControl_;
  std::unique_ptr<ZK5_PoolInformation> pool_;
  std::unique_ptr<ZK5_ResourceDirectoryInformation> resourceDirectory_;
  std::unique_ptr<ZK5_ZEBDispatcherInformation> zebDispatcher_;
};
