/*
 * Reads, removes, copies and maintains table and queue resources through the request interface.
 * Both reads run the base class's read first and then readDescription, which may fall back on a
 * template obtained from the template manager and copied in by prepareCopy. Results travel through
 * the shared list of pending events, so the methods note the event count before a request and
 * judge what was added after it. The block is separate from the disk record but points into it,
 * and allocateBlock has to run before block() is used.
 */
#include "ZK5SHTQB.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr uint32_t kLineNoBlock = 194;

// The events of the template's making go; the resource's own come back, the first of them now a
// warning that the template's description was taken.
void takeTemplateDescription(ZK5_TablesAndQueuesResource& resource) {
  ZK5_List<ZK5_ErrorEvent> setAside;
  ZK5_ErrorManager::takeEvents(setAside);
  ZK5_Resource* made = ZK5_templateManager()->createFromTemplate(0, resource.classId());
  if (made != nullptr) {
    (void)made->prepareCopy(&resource);
    // A table or queue template is made anew for each call and not kept in the manager's cache, so
    // it has to be deleted here.
    delete made;
  }
  // Has to come before adoptEvents, or the resource's own events would be cleared along with the
  // template's.
  ZK5_ErrorManager::clear();
  // Without a template (the manager has shown why) the read stays a failure: its events go back
  // unchanged.
  if (made != nullptr) {
    if (ZK5_ErrorEvent* first = setAside.first()) {
      first->setTypeWarning();
      first->setMessageNumber(ZK5_message("templateDescription"));
    }
  }
  ZK5_ErrorManager::adoptEvents(setAside);
}

}  // namespace

ZK5_TablesAndQueuesResource::ZK5_TablesAndQueuesResource(ZK5_ResourceOwner* owner) : ZK5_QELResource(owner) {}

ZK5_TablesAndQueuesResource::~ZK5_TablesAndQueuesResource() = default;

// Leaves the resource without a block, so block() raises until allocateBlock has run.
void ZK5_TablesAndQueuesResource::initTypeFlags() {
  block_.reset();
  tqWord2_ = 1;
  copyState_ = 0;
  tqWord1_ = 0;
}

const ZK5_String& ZK5_TablesAndQueuesResource::auxText3() { return detailText_; }

void ZK5_TablesAndQueuesResource::freeDiskRecord() {
  ZK5_QELResource::freeDiskRecord();
  if (!block_) return;
  // The block only borrows the address of the disk data; the record itself is released by the base
  // class.
  ZK5_setPointer(block_.get(), kDiskData, nullptr);
  block_.reset();
}

unsigned char* ZK5_TablesAndQueuesResource::block() const {
  if (!block_) {
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String("zk5shtqb"), kLineNoBlock);
    rc.setMessageNumber(ZK5_message("internalError"));
    excp_raise(2);
  }
  return block_.get();
}

void ZK5_TablesAndQueuesResource::allocateBlock(ZK5_DiskRecordHolder& disk) {
  block_ = std::make_unique<unsigned char[]>(kBlockSize);  // zero-filled
  ZK5_setPointer(block_.get(), kDiskData, disk.data());
}

bool ZK5_TablesAndQueuesResource::onlineMaintenance() const {
  return (ZK5_getU16(typePart(), kTypeFlags) & 0x0002) != 0;
}

// Indexes count from 0: index 0 reads at kFirstKeyName, index 2 two steps of kKeyNameStep further
// on.
ZK5_String ZK5_TablesAndQueuesResource::keyName(uint16_t index) const {
  return ZK5_readTextField(typePart(), kFirstKeyName + index * kKeyNameStep, kKeyNameWidth);
}

bool ZK5_TablesAndQueuesResource::isTemplate() const {
  return ZK5_String(getName().text()).strip(1) == templateName();
}

void ZK5_TablesAndQueuesResource::setStorageName(const ZK5_String&) {
  std::printf("ZK5_TablesAndQueuesResource: this kind keeps no storage name\n");
  std::fflush(stdout);
}

ZK5_ReturnCode ZK5_TablesAndQueuesResource::maintainWith(void*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_TablesAndQueuesResource::maintainDefault() { return ZK5_ReturnCode(); }

void ZK5_TablesAndQueuesResource::setKeyCount(uint32_t count) {
  ZK5_DiskRecordHolder* disk = diskRecord();
  // The four-byte count must fit whole: a record of kKeyCountField + 3 bytes is silently left
  // unchanged, one byte more and it is written.
  if (disk == nullptr || disk->length() < kKeyCountField + 4) return;
  ZK5_setU32(disk->data(), kKeyCountField, count);
}

ZK5_ReturnCode ZK5_TablesAndQueuesResource::maintainAdd(const ZK5_String* text) {
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  return rqi.tqResourceMaintenance(text, *this, 1);
}

ZK5_ReturnCode ZK5_TablesAndQueuesResource::maintainRemove(const ZK5_String* text) {
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  return rqi.tqResourceMaintenance(text, *this, 2);
}

void ZK5_TablesAndQueuesResource::readDescription() {
  // Counted after the base class's read, so that events it left pending are not taken for this
  // request's.
  const uint32_t before = ZK5_ReturnCode().errorCount();
  {
    ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
    (void)rqi.tableOrQueueInit(*this, 4);
  }
  const uint16_t code = ZK5_newEventCode(before);
  if (code == 0) return;
  if (code == kNoResource || code == kNoStore) {
    // A template cannot fall back on itself: createFromTemplate reads what it makes and would lead
    // back here without end. With both flags cleared, createFromTemplate treats the template as
    // unread, reports it and returns null.
    if (isTemplate()) {
      clearFlag(ZK5_ResourceFlags::kDiskValid | ZK5_ResourceFlags::kRuntimeValid);
      return;
    }
    takeTemplateDescription(*this);
    return;
  }
  if (code == kArchived) {
    ZK5_ErrorEvent* newest = ZK5_ErrorManager::list().last();
    newest->setTypeWarning();
    newest->setMessageNumber(ZK5_message("contentsArchived"));
  }
}

ZK5_ReturnCode ZK5_TablesAndQueuesResource::readNoLock() {
  (void)ZK5_QELResource::readNoLock();
  readDescription();
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_TablesAndQueuesResource::readAndLock() {
  (void)ZK5_QELResource::readAndLock();
  readDescription();
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_TablesAndQueuesResource::remove() {
  const uint32_t before = ZK5_ReturnCode().errorCount();
  (void)ZK5_QELResource::remove();
  // If the base class's removal added an event, the store is left untouched.
  if (ZK5_ReturnCode().errorCount() > before) return ZK5_ReturnCode();
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  (void)rqi.tableOrQueueInit(*this, 3);
  const uint16_t code = ZK5_newEventCode(before);
  // The store already gone is what the removal wanted.
  if (code == kNoResource || code == kNoStore) ZK5_removeNewestEvent();
  return ZK5_ReturnCode();
}

ZK5_Resource* ZK5_TablesAndQueuesResource::prepareCopy(ZK5_Resource* copy) {
  auto* target = dynamic_cast<ZK5_TablesAndQueuesResource*>(copy);
  if (target == nullptr) return copy;
  // State 3 survives the copy; any other state becomes 1.
  if (target->copyState_ != 3) target->copyState_ = 1;
  // The target's length governs the copy, so this object's type part must be at least that long.
  std::memcpy(target->typePart(), typePart(), target->blockTypePartLength());
  ZK5_String storage = target->getName().baseName();
  // A base name that fails the check is replaced: a random 1234567 gives "zk51234567", cut to its
  // first kStorageNameWidth characters if longer.
  if (storage.failsVAMSCheck()) {
    char generated[16];
    std::snprintf(generated, sizeof generated, "zk5%d", std::rand());
    storage = ZK5_String(generated);
    if (storage.length() > kStorageNameWidth) storage = storage.subString(1, kStorageNameWidth);
  }
  target->setStorageName(storage);
  std::memcpy(target->sharedPart(), sharedPart(), kSharedPartLength);
  return target;
}
