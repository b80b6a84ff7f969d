// Control-block registry: one prototype record view per control-block type, through which the
// control blocks of a list reply become typed views of their own type; the record view of the types
// that follow the common pattern; and the list of views that one reply part yields.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ZK5SHFLD.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHRHD.hpp"
#include "ZK5SHRVW.hpp"

// The fields of the 94-byte control-block header that the shell reads (ZK5ENVLST.h).
struct ZK5_ControlBlock {
  static constexpr uint16_t kHeaderSize = ZK5_kControlBlockHeaderSize;
  static constexpr uint16_t kType = ZK5_CB_TYPE;  // 16-bit type; 0: the disk part's first word gives it
  static constexpr uint16_t kStateWord = ZK5_CB_STATE;            // 32-bit
  static constexpr uint16_t kName = ZK5_CB_NAME;                  // 17 characters, blank padded
  static constexpr uint16_t kCardNumber = ZK5_CB_CARD;            // 16-bit
  static constexpr uint16_t kProcessorType = ZK5_CB_PROCESSOR_TYPE;  // 16-bit
  static_assert(kName + ZK5_kNameFieldWidth <= kCardNumber);
  static_assert(kProcessorType + 2 <= kHeaderSize);
};

class ZK5_ControlBlockRegistry {
 public:
  static constexpr uint16_t kEntries = ZK5_kTypeCount;

  // Enters a prototype (a view over no block) under its type; a later one replaces it. Types
  // without resources (0, 8, 16 and above) take none.
  static void registerPrototype(ZK5_RecordView* prototype);
  static ZK5_RecordView* prototype(uint16_t type);

  // A new view of the block's own type, owned by the caller, or null after an error event: a type
  // without a prototype ("Type N not found" on standard output), or a block that runs past the
  // `available` bytes.
  static ZK5_RecordView* createFromControlBlock(const unsigned char* block, uint32_t available);

  // The type a block declares: its header's word, or the disk part's first word when that is 0.
  static uint16_t typeOf(const unsigned char* block);
};

// The views of one reply part, owned, in the order of their blocks. Incomplete when the walk of
// the part stopped before its last block.
class ZK5_RecordViewList {
 public:
  void append(std::unique_ptr<ZK5_RecordView> view) { views_.push_back(std::move(view)); }
  std::size_t count() const { return views_.size(); }
  ZK5_RecordView& at(std::size_t index) const { return *views_[index]; }
  bool isIncomplete() const { return incomplete_; }
  void markIncomplete() { incomplete_ = true; }

 private:
  std::vector<std::unique_ptr<ZK5_RecordView>> views_;
  bool incomplete_ = false;
};

// The view's name text by the common rule: the header's name when there is a header (not null, its
// type word not 0), else the disk record's name when it begins with a character, else the run-time
// record's, else empty. At most 17 characters into `name` (18 bytes), zero-terminated.
void ZK5_controlBlockName(const unsigned char* header, const unsigned char* diskName, const unsigned char* runtimeName,
                          char* name);

// The record view of a type that follows the common pattern: a resource class built for an owner
// (and then loaded from the view), the type's identity and the name fields of its two records.
template <class Resource, uint16_t Type, const ZK5_ClassIdentity* Identity, uint16_t DiskName, uint16_t RuntimeName>
class ZK5_ControlBlockView : public ZK5_RecordView {
 public:
  static_assert(Type >= 1 && Type < ZK5_kTypeCount && Type != 8, "a control-block type with records");

  // The prototype.
  ZK5_ControlBlockView() : ZK5_RecordView(nullptr, diskLength()) {}
  explicit ZK5_ControlBlockView(const unsigned char* block) : ZK5_RecordView(block, diskLength()) {
    ZK5_controlBlockName(header_, disk_ + DiskName, runtime_ + RuntimeName, name_);
  }

  uint16_t nibId() const override { return Type; }
  ZK5_ClassId classId() const override { return Identity; }
  ZK5_RecordView* createView(const unsigned char* block) const override { return new ZK5_ControlBlockView(block); }
  uint16_t length() const override { return ZK5_controlBlockLength(Type); }
  const char* nameField() const override { return name_; }
  ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) override {
    auto* resource = new Resource(owner);
    resource->copyFromControlBlockView(*this);
    return resource;
  }
  const unsigned char* runtimePart() const { return runtime_; }

 private:
  static uint16_t diskLength() { return ZK5_recordLengths(Type).disk; }

  char name_[ZK5_kNameFieldWidth + 1] = {};
};
