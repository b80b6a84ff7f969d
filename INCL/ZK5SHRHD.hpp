// Record holders: one fixed-length record that the request interface reads or writes, with what a
// request needs to know of it (the type to send, the class whose record it is, the bytes, their
// number and the name field that keys a control-block request). The bytes lie in the holder
// itself and start zero-filled; the object that made a holder owns and frees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZK5CLS02.h"
#include "ZK5SHOBJ.hpp"

class ZK5_QELResource;
class ZK5_ResourceOwner;

// The static identity object of a resource class: two resources, holders or views belong to the
// same type exactly when their class identities are the same object.
struct ZK5_ClassIdentity {
  const char* typeName;
};
using ZK5_ClassId = const ZK5_ClassIdentity*;

// Width of every record name field: a resource name in its blank-padded form, not terminated.
inline constexpr uint16_t ZK5_kNameFieldWidth = 17;

class ZK5_RecordHolder {
 public:
  ZK5_RecordHolder() = default;
  ZK5_RecordHolder(const ZK5_RecordHolder&) = delete;
  ZK5_RecordHolder& operator=(const ZK5_RecordHolder&) = delete;
  virtual ~ZK5_RecordHolder();

  // The type sent with a request: the control-block type, 90 for a header record, or the NIB id
  // of a node-information record.
  virtual uint16_t nibId() const = 0;
  // Null for records of no resource class (header records).
  virtual ZK5_ClassId classId() const = 0;
  virtual unsigned char* data() = 0;
  virtual const unsigned char* data() const = 0;
  virtual uint16_t length() const = 0;
  // The 17-character name field inside the record; null for records without one.
  virtual unsigned char* nameField() = 0;

  // Holders come from the class allocation, so exhausted memory is a recorded error and a raise.
  static void* operator new(std::size_t size) { return ZK5_Object::operator new(size); }
  static void operator delete(void* block) noexcept { ZK5_Object::operator delete(block); }
};

// The disk record holder of a resource type also makes resources of its type.
class ZK5_DiskRecordHolder : public ZK5_RecordHolder {
 public:
  // A new resource of the type for the owner, loaded from this holder.
  virtual ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) = 0;
};

// A record of Length bytes whose name field starts at NameOffset (kNoNameField: none). Types
// derive from it and answer nibId and classId (and createResource for their disk record).
inline constexpr uint16_t ZK5_kNoNameField = 0xFFFF;

template <uint16_t Length, uint16_t NameOffset, class Base = ZK5_RecordHolder>
class ZK5_FixedRecordHolder : public Base {
 public:
  static constexpr uint16_t kLength = Length;
  static_assert(Length > 0);
  static_assert(NameOffset == ZK5_kNoNameField || NameOffset + ZK5_kNameFieldWidth <= Length,
                "the name field lies inside the record");

  unsigned char* data() override { return record_; }
  const unsigned char* data() const override { return record_; }
  uint16_t length() const override { return Length; }
  unsigned char* nameField() override {
    if constexpr (NameOffset == ZK5_kNoNameField) {
      return nullptr;
    } else {
      return record_ + NameOffset;
    }
  }

 private:
  unsigned char record_[Length] = {};
  static_assert(sizeof(record_) == Length);
};

// The 60-byte header record of an environment resource (NIB id 90): its state word and name at
// the offsets of the control-block header, and the counters of the run-time page. The fields the
// environment reads are its (ZK5CLS02.h); the counters are the shell's.
struct ZK5_HeaderRecord {
  static constexpr uint16_t kSize = ZK5_HEADER_SIZE;
  static constexpr uint16_t kNibId = ZK5_TYPE_HEADER;
  static constexpr uint16_t kTypeCode = ZK5_HEADER_TYPE;    // 16-bit resource type code
  static constexpr uint16_t kStateWord = ZK5_HEADER_STATE;  // 32-bit state word
  static constexpr uint16_t kCounter6 = 6;    // signed 32-bit
  static constexpr uint16_t kValue10 = 10;    // signed 16-bit
  static constexpr uint16_t kName = ZK5_HEADER_NAME;  // 17 characters, blank padded
  static constexpr uint16_t kWord30 = 30;     // 16-bit
  static constexpr uint16_t kCounter32 = 32;  // signed 32-bit
  static constexpr uint16_t kWord36 = 36;
  static constexpr uint16_t kCounter38 = 38;
  static constexpr uint16_t kCounter42 = 42;
  static constexpr uint16_t kWord46 = ZK5_HEADER_CARD;  // card number of the resource's processor
  // Processor type; the start mode on the run-time pages.
  static constexpr uint16_t kWord48 = ZK5_HEADER_PROCESSOR_TYPE;
  static constexpr uint16_t kCounter50 = 50;
  static constexpr uint16_t kCounter54 = 54;
  static constexpr uint16_t kWord58 = 58;
  static_assert(kWord58 + 2 == kSize);
  static_assert(kName + ZK5_kNameFieldWidth + 1 == kWord30);
};

class ZK5_HeaderRecordHolder final
    : public ZK5_FixedRecordHolder<ZK5_HeaderRecord::kSize, ZK5_HeaderRecord::kName> {
 public:
  uint16_t nibId() const override { return ZK5_HeaderRecord::kNibId; }
  ZK5_ClassId classId() const override { return nullptr; }
};

// The disk and run-time record lengths of each environment resource type, indexed by type code
// (0 and 8 have no records). A control block is the 94-byte header followed by both records.
struct ZK5_RecordLengths {
  uint16_t disk;
  uint16_t runtime;
};
inline constexpr uint16_t ZK5_kTypeCount = 16;
inline constexpr uint16_t ZK5_kControlBlockHeaderSize = ZK5_CB_HEADER_SIZE;
const ZK5_RecordLengths& ZK5_recordLengths(uint16_t typeCode);
// 94 + disk + run-time length; 0 for a type without records.
uint16_t ZK5_controlBlockLength(uint16_t typeCode);
