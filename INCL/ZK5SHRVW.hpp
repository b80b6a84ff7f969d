// Record view: a typed view of one control block inside a list reply, without a copy. The view
// knows where the block's header, disk and run-time parts lie and builds the matching resource.
// It does not own the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZK5SHRHD.hpp"

class ZK5_RecordView {
 public:
  ZK5_RecordView() = default;
  ZK5_RecordView(const ZK5_RecordView&) = delete;
  ZK5_RecordView& operator=(const ZK5_RecordView&) = delete;
  virtual ~ZK5_RecordView();

  virtual uint16_t nibId() const = 0;
  virtual ZK5_ClassId classId() const = 0;
  // A new view of the same type over the block, owned by the caller; null in the base.
  virtual ZK5_RecordView* createView(const unsigned char* block) const;
  // 94 + the type's disk and run-time lengths.
  virtual uint16_t length() const = 0;
  // The block's name text: at most 17 characters, possibly an empty text, never null.
  virtual const char* nameField() const = 0;
  // A new resource of the type for the owner, loaded from this view.
  virtual ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) = 0;
  virtual const unsigned char* diskPart() const { return disk_; }

  // The 94-byte header; null in a prototype and in a block whose header type word is 0 (a resource
  // without header record).
  const unsigned char* headerPart() const { return header_; }

  static void* operator new(std::size_t size) { return ZK5_Object::operator new(size); }
  static void operator delete(void* block) noexcept { ZK5_Object::operator delete(block); }

 protected:
  // A view over a block whose disk part has the given length; a null block makes a prototype.
  ZK5_RecordView(const unsigned char* block, uint16_t diskLength);

  const unsigned char* header_ = nullptr;
  const unsigned char* disk_ = nullptr;
  const unsigned char* runtime_ = nullptr;
};
