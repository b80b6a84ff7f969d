// Environment resource types: the one shape every type of resources/qel takes. A type is a traits
// struct (type code, record lengths, name fields, modules, template, folder-element numbers), a
// resource class on ZK5_QELTypeBase, and one field table: rows
// F(record, kind, getter, setter, offset, width-or-bit) from which ZK5_QEL_ACCESSORS generates
// the named accessors and ZK5_QEL_FIELD_ROW the table that the layout check and the pages use.
//
// Holders are zero-filled; the accessors and record getters never make one. A field of a record
// without holder (OS code 2 for the disk record, 1 for the run-time record), a text longer than its
// field and a take-over of another type's record are internal errors (40000, raise 2): the first
// and last name the data module, the text check the inline module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZK5SHCBM.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHFLE.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHRHD.hpp"
#include "ZK5SHRVW.hpp"
#include "ZK5SHSTR.hpp"

// --- Field tables.

enum class ZK5_QELRecord : uint8_t { disk, runtime };

// Word and Long unsigned 16 and 32 bits, Int signed 32 bits; Short a signed 16-bit word read
// sign-extended; Byte one character; Text a blank-padded text of its width; Bit one bit of a 32-bit
// word, WordBit of a 16-bit word (the getters answer the bit in place).
enum class ZK5_QELFieldKind : uint8_t { Word, Long, Int, Short, Byte, Text, Bit, WordBit };

struct ZK5_QELField {
  ZK5_QELRecord record;
  ZK5_QELFieldKind kind;
  uint16_t offset;
  uint16_t width;
  uint8_t bit;
  const char* name;
};

constexpr uint16_t ZK5_qelFieldWidth(ZK5_QELFieldKind kind, uint16_t argument) {
  switch (kind) {
    case ZK5_QELFieldKind::Word:
    case ZK5_QELFieldKind::Short:
    case ZK5_QELFieldKind::WordBit:
      return 2;
    case ZK5_QELFieldKind::Long:
    case ZK5_QELFieldKind::Int:
    case ZK5_QELFieldKind::Bit:
      return 4;
    case ZK5_QELFieldKind::Byte:
      return 1;
    case ZK5_QELFieldKind::Text:
      break;
  }
  return argument;
}

constexpr uint8_t ZK5_qelFieldBit(ZK5_QELFieldKind kind, uint16_t argument) {
  return kind == ZK5_QELFieldKind::Bit || kind == ZK5_QELFieldKind::WordBit ? static_cast<uint8_t>(argument) : 0;
}

// Every field lies inside its record, every bit inside its word, every text is at least 1 wide.
template <std::size_t N>
constexpr bool ZK5_qelFieldsFit(const ZK5_QELField (&fields)[N], uint16_t diskLength, uint16_t runtimeLength) {
  for (const ZK5_QELField& field : fields) {
    const uint16_t length = field.record == ZK5_QELRecord::disk ? diskLength : runtimeLength;
    if (field.width == 0 || field.offset + field.width > length) return false;
    if (field.bit >= field.width * 8) return false;
  }
  return true;
}

#define ZK5_QEL_FIELD_ROW(record, kind, getter, setter, offset, argument) \
  ZK5_QELField{ZK5_QELRecord::record,                                     \
               ZK5_QELFieldKind::kind,                                    \
               offset,                                                    \
               ZK5_qelFieldWidth(ZK5_QELFieldKind::kind, argument),       \
               ZK5_qelFieldBit(ZK5_QELFieldKind::kind, argument),         \
               #getter},

// Each row as a named constant of the type, <getter>Field: its offset, width and bit, for the code
// that reads a record the type does not hold (a stored definition passed in, a holder's data).
#define ZK5_QEL_FIELD_NAME(record, kind, getter, setter, offset, argument)                            \
  static constexpr ZK5_QELField getter##Field{ZK5_QELRecord::record, ZK5_QELFieldKind::kind, offset, \
                                              ZK5_qelFieldWidth(ZK5_QELFieldKind::kind, argument),  \
                                              ZK5_qelFieldBit(ZK5_QELFieldKind::kind, argument), #getter};

#define ZK5_QEL_ACCESSORS(record, kind, getter, setter, offset, argument) \
  ZK5_QEL_ACCESSOR_##kind(record, getter, setter, offset, argument)

#define ZK5_QEL_ACCESSOR_Word(record, getter, setter, offset, argument)                      \
  uint16_t getter() const { return ZK5_getU16(recordBytes(ZK5_QELRecord::record), offset); } \
  void setter(uint16_t value) { ZK5_setU16(recordBytes(ZK5_QELRecord::record), offset, value); }
#define ZK5_QEL_ACCESSOR_Long(record, getter, setter, offset, argument)                      \
  uint32_t getter() const { return ZK5_getU32(recordBytes(ZK5_QELRecord::record), offset); } \
  void setter(uint32_t value) { ZK5_setU32(recordBytes(ZK5_QELRecord::record), offset, value); }
#define ZK5_QEL_ACCESSOR_Int(record, getter, setter, offset, argument)                      \
  int32_t getter() const { return ZK5_getI32(recordBytes(ZK5_QELRecord::record), offset); } \
  void setter(int32_t value) { ZK5_setI32(recordBytes(ZK5_QELRecord::record), offset, value); }
#define ZK5_QEL_ACCESSOR_Short(record, getter, setter, offset, argument)                    \
  int32_t getter() const { return ZK5_getI16(recordBytes(ZK5_QELRecord::record), offset); } \
  void setter(int32_t value) { ZK5_setU16(recordBytes(ZK5_QELRecord::record), offset, static_cast<uint16_t>(value)); }
#define ZK5_QEL_ACCESSOR_Byte(record, getter, setter, offset, argument)                                    \
  char getter() const { return static_cast<char>(ZK5_getU8(recordBytes(ZK5_QELRecord::record), offset)); } \
  void setter(char value) { ZK5_setU8(recordBytes(ZK5_QELRecord::record), offset, static_cast<uint8_t>(value)); }
#define ZK5_QEL_ACCESSOR_Text(record, getter, setter, offset, width)                    \
  ZK5_String getter() const { return textField(ZK5_QELRecord::record, offset, width); } \
  void setter(const ZK5_String& text) { setTextField(ZK5_QELRecord::record, offset, width, text); }
#define ZK5_QEL_ACCESSOR_Bit(record, getter, setter, offset, bit)                                          \
  uint32_t getter() const { return ZK5_getU32(recordBytes(ZK5_QELRecord::record), offset) & (1u << bit); } \
  void setter(uint32_t flag) { setBitField(ZK5_QELRecord::record, offset, 4, bit, flag); }
#define ZK5_QEL_ACCESSOR_WordBit(record, getter, setter, offset, bit)                                      \
  uint32_t getter() const { return ZK5_getU16(recordBytes(ZK5_QELRecord::record), offset) & (1u << bit); } \
  void setter(uint32_t flag) { setBitField(ZK5_QELRecord::record, offset, 2, bit, flag); }

// --- What a type is made of.

// The constants of one type, as every part of the pattern asks them.
struct ZK5_QELTypeDescription {
  uint16_t typeCode;
  uint16_t diskLength;
  uint16_t runtimeLength;
  uint16_t diskName;     // offset of the disk record's name field
  uint16_t runtimeName;  // offset of the run-time record's name field
  const char* dataModule;
  const char* inlineModule;
  const char* templateName;
  uint16_t typeNumber;  // the folder element's type number (container column 9200)
  uint16_t iconId;
};

class ZK5_QELTypedResource;

// The line of a resource in a folder window: its type's number (column 9200) and icon, its
// display name as title, no include criteria and no view of its own; the detail columns are the
// folder element's unless a type gives its own. It keeps the resource it shows, which outlives it
// (elements go with their folder window, before the node's resources).
class ZK5_QELResourceFolderElement : public ZK5_FolderElement {
 public:
  explicit ZK5_QELResourceFolderElement(ZK5_QELTypedResource& resource);

  uint16_t typeNumber() override;
  uint16_t iconId() override;
  ZK5_String title() override;
  void selectView() override {}
  ZK5_IncludeCriteria* includeCriteria() override { return nullptr; }

  ZK5_QELTypedResource& qelResource() const { return resource_; }

 private:
  ZK5_QELTypedResource& resource_;
};

// The field machinery and the type-independent parts of every type's resource.
class ZK5_QELTypedResource : public ZK5_QELResource {
 public:
  // Lines of the internal errors, the same in every type's module.
  static constexpr uint32_t kLineNoDiskRecord = 101;
  static constexpr uint32_t kLineNoRuntimeRecord = 102;
  static constexpr uint32_t kLineOtherType = 103;
  static constexpr int16_t kOsNoDiskRecord = 2;
  static constexpr int16_t kOsNoRuntimeRecord = 1;

  virtual const ZK5_QELTypeDescription& description() const = 0;

  ZK5_Object* createFolderElement() override;
  // A type that keeps members of its stored definition refuses another type's record or block,
  // then takes them after the base's part.
  void copyFromControlBlock(ZK5_RecordHolder& holder) override;
  void copyFromControlBlockView(const ZK5_RecordView& view) override;

  // The record bytes; without holder an internal error. Never makes a holder.
  unsigned char* diskRecordData() const { return recordBytes(ZK5_QELRecord::disk); }
  unsigned char* runtimeRecordData() const { return recordBytes(ZK5_QELRecord::runtime); }

  // The rules of the named accessors, for a field of the type's table.
  uint32_t fieldValue(const ZK5_QELField& field) const;
  void setFieldValue(const ZK5_QELField& field, uint32_t value);
  ZK5_String fieldText(const ZK5_QELField& field) const;
  void setFieldText(const ZK5_QELField& field, const ZK5_String& text);

 protected:
  explicit ZK5_QELTypedResource(ZK5_ResourceOwner* owner) : ZK5_QELResource(owner) {}

  // The members a type keeps of its stored definition; none unless the type says so.
  virtual bool keepsDefinitionMembers() const { return false; }
  virtual void takeDefinition(const unsigned char* disk) { (void)disk; }

  unsigned char* recordBytes(ZK5_QELRecord record) const;
  ZK5_String textField(ZK5_QELRecord record, uint16_t offset, uint16_t width) const;
  // A longer text is refused (the inline module's error) and the field keeps its bytes.
  void setTextField(ZK5_QELRecord record, uint16_t offset, uint16_t width, const ZK5_String& text);
  // Any non-zero flag sets the bit; every other bit of the word stays.
  void setBitField(ZK5_QELRecord record, uint16_t offset, uint16_t width, uint8_t bit, uint32_t flag);
  // A take-over of a record or block of another type: internal error, nothing taken.
  void checkClass(ZK5_ClassId given) const;
  [[noreturn]] void internalError(const char* module, uint32_t line, int16_t osCode) const;
};

// The identity object of a type: only its address matters.
template <class Traits>
inline const ZK5_ClassIdentity ZK5_qelTypeIdentity{Traits::kTypeName};

template <class Resource, class Traits>
class ZK5_QELDiskRecord final
    : public ZK5_FixedRecordHolder<Traits::kDiskLength, Traits::kDiskName, ZK5_DiskRecordHolder> {
 public:
  uint16_t nibId() const override { return Traits::kTypeCode; }
  ZK5_ClassId classId() const override { return &ZK5_qelTypeIdentity<Traits>; }
  ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) override { return new Resource(owner, *this); }
};

template <class Traits>
class ZK5_QELRuntimeRecord final : public ZK5_FixedRecordHolder<Traits::kRuntimeLength, Traits::kRuntimeName> {
 public:
  uint16_t nibId() const override { return Traits::kTypeCode; }
  ZK5_ClassId classId() const override { return &ZK5_qelTypeIdentity<Traits>; }
};

// The base of one type's resource class: identity, holders, view and description from the traits.
template <class Resource, class Traits>
class ZK5_QELTypeBase : public ZK5_QELTypedResource {
 public:
  using DiskRecord = ZK5_QELDiskRecord<Resource, Traits>;
  using RuntimeRecord = ZK5_QELRuntimeRecord<Traits>;
  using RecordView = ZK5_ControlBlockView<Resource, Traits::kTypeCode, &ZK5_qelTypeIdentity<Traits>, Traits::kDiskName,
                                          Traits::kRuntimeName>;
  static constexpr ZK5_QELTypeDescription kDescription{
      Traits::kTypeCode,   Traits::kDiskLength,   Traits::kRuntimeLength, Traits::kDiskName,   Traits::kRuntimeName,
      Traits::kDataModule, Traits::kInlineModule, Traits::kTemplateName,  Traits::kTypeNumber, Traits::kIconId};

  static ZK5_ClassId typeObject() { return &ZK5_qelTypeIdentity<Traits>; }

  uint16_t typeCode() const override { return Traits::kTypeCode; }
  ZK5_ClassId classId() const override { return typeObject(); }
  const ZK5_QELTypeDescription& description() const override { return kDescription; }
  ZK5_DiskRecordHolder* createDiskRecord() override { return new DiskRecord(); }
  ZK5_RecordHolder* createRuntimeRecord() override { return new RuntimeRecord(); }

 protected:
  explicit ZK5_QELTypeBase(ZK5_ResourceOwner* owner) : ZK5_QELTypedResource(owner) {}
};

// The five ways to make a resource of a type, declared in the type's own class so that each runs
// the type's own initTypeFlags and take-overs: for an owner alone (the record view's maker), from
// a disk-record holder, from a header record (the node entity's making by type code), from a record
// view, and named by a string or a text (the template manager).
#define ZK5_QEL_CONSTRUCTORS(Type, Base)                                                                             \
  explicit Type(ZK5_ResourceOwner* owner = nullptr) : Base(owner) { Type::initTypeFlags(); }                         \
  Type(ZK5_ResourceOwner* owner, ZK5_DiskRecordHolder& disk) : Type(owner) { Type::copyFromControlBlock(disk); }     \
  Type(ZK5_ResourceOwner* owner, ZK5_RecordHolder& header) : Type(owner) { Type::initFromRecordHolder(header); }     \
  Type(ZK5_ResourceOwner* owner, const ZK5_RecordView& view) : Type(owner) { Type::copyFromControlBlockView(view); } \
  Type(ZK5_ResourceOwner* owner, const ZK5_String& name) : Type(owner) { (void)getName().assign(name); }             \
  Type(ZK5_ResourceOwner* owner, const char* name) : Type(owner) { (void)getName().assign(name); }

// One type's entry of the node entity's type table.
template <class Resource>
class ZK5_QELResourceType final : public ZK5_ResourceType {
 public:
  uint16_t typeCode() const override { return Resource::kDescription.typeCode; }
  ZK5_ClassId classId() const override { return Resource::typeObject(); }
  ZK5_DiskRecordHolder* newDiskRecord() const override { return new typename Resource::DiskRecord(); }
  ZK5_RecordHolder* newRuntimeRecord() const override { return new typename Resource::RuntimeRecord(); }
  ZK5_QELResource* createFromHeader(ZK5_ResourceOwner* owner, ZK5_RecordHolder& header) const override {
    return new Resource(owner, header);
  }
};

// Enters the type's prototype view in the control-block registry and its type object in the node
// entity's table. Both live for the run.
template <class Resource>
void ZK5_registerQELType() {
  static auto* const prototype = new typename Resource::RecordView();
  static auto* const type = new ZK5_QELResourceType<Resource>();
  ZK5_ControlBlockRegistry::registerPrototype(prototype);
  ZK5_NodeEntity::registerType(type);
}

// The base of the types whose records say where they run (application, message): the processor
// type and card number are members, which address every record request of the resource and are
// taken from the records at each take-over.
template <class Resource, class Traits>
class ZK5_QELLocatedTypeBase : public ZK5_QELTypeBase<Resource, Traits> {
 public:
  uint16_t processorType() const override { return processorType_; }
  uint16_t setProcessorType(uint16_t processorType) override { return processorType_ = processorType; }
  uint16_t cardNumber() const override { return cardNumber_; }
  uint16_t setCardNumber(uint16_t cardNumber) override { return cardNumber_ = cardNumber; }

  // The run location in the records: card number (value 1) and processor type (value 2) of the
  // live state and of the stored definition, through the type's own accessors.
  uint16_t runtimeValue1() const override { return self().runtimeCardNumber(); }
  uint16_t setRuntimeValue1(uint16_t value) override { return self().setRuntimeCardNumber(value), value; }
  uint16_t runtimeValue2() const override { return self().runtimeProcessorType(); }
  uint16_t setRuntimeValue2(uint16_t value) override { return self().setRuntimeProcessorType(value), value; }
  uint16_t diskValue1() const override { return self().diskCardNumber(); }
  uint16_t setDiskValue1(uint16_t value) override { return self().setDiskCardNumber(value), value; }
  uint16_t diskValue2() const override { return self().diskProcessorType(); }
  uint16_t setDiskValue2(uint16_t value) override { return self().setDiskProcessorType(value), value; }

 protected:
  explicit ZK5_QELLocatedTypeBase(ZK5_ResourceOwner* owner) : ZK5_QELTypeBase<Resource, Traits>(owner) {}

  void takeLocation(const unsigned char* record, uint16_t processorTypeOffset, uint16_t cardNumberOffset) {
    (void)setProcessorType(ZK5_getU16(record, processorTypeOffset));
    (void)setCardNumber(ZK5_getU16(record, cardNumberOffset));
  }

 private:
  const Resource& self() const { return static_cast<const Resource&>(*this); }
  Resource& self() { return static_cast<Resource&>(*this); }

  uint16_t processorType_ = 0;
  uint16_t cardNumber_ = 0;
};
