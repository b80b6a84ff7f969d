/*
 * Reads, locks, writes and unlocks one information record in two copies, the stored one on disk
 * and the one in effect in memory. The methods send their work through request(), which reduces
 * newly added error events to one code; they remove the events of expected outcomes and leave the
 * others pending for the caller. Flags tie the calls together: a successful read marks its copy
 * valid, and a write sends only a copy marked so. Holders are created at first use and kept until
 * freed.
 */
#include "ZK5SHINR.hpp"

#include <cinttypes>
#include <cstdio>

#include "ZK5SHEEV.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTXN.hpp"

namespace {

using Flags = ZK5_ResourceFlags;

const ZK5_String& moduleName() {
  // Never deleted, so the name stays usable even while other static objects are being destroyed at
  // exit.
  static const ZK5_String* const name = new ZK5_String("ZK5SHINR");
  return *name;
}

constexpr uint32_t kLineLockedElsewhere = 287;

}  // namespace

ZK5_InformationResource::ZK5_InformationResource(ZK5_ResourceOwner* owner) : ZK5_Resource(owner) {}

ZK5_InformationResource::~ZK5_InformationResource() = default;

ZK5_String ZK5_InformationResource::className() const { return ZK5_String("ZK5_Resource"); }
ZK5_String ZK5_InformationResource::displayName() const { return getName().text(); }
ZK5_ResourceName* ZK5_InformationResource::makeName() const { return nullptr; }

uint32_t ZK5_InformationResource::statusWord() const { return 0; }
void ZK5_InformationResource::setStatusWord(uint32_t) {}
// With these defaults both holders stay null, and the reads, writes and lock calls end without
// sending a request.
ZK5_RecordHolder* ZK5_InformationResource::createDiskRecord() { return nullptr; }
ZK5_RecordHolder* ZK5_InformationResource::createRuntimeRecord() { return nullptr; }
// Pointers obtained from diskRecord() earlier are invalid after this; the next call creates a new
// holder.
void ZK5_InformationResource::freeDiskRecord() { disk_.reset(); }
void ZK5_InformationResource::freeRuntimeRecord() { runtime_.reset(); }

ZK5_RecordHolder* ZK5_InformationResource::diskRecord() {
  if (!disk_) disk_.reset(createDiskRecord());
  return disk_.get();
}

ZK5_RecordHolder* ZK5_InformationResource::runtimeRecord() {
  if (!runtime_) runtime_.reset(createRuntimeRecord());
  return runtime_.get();
}

ZK5_ResourceOwner* ZK5_InformationResource::nodeOwner() const {
  return dynamic_cast<ZK5_ResourceOwner*>(owner());
}

// The count is taken before the action so that older events are not mistaken for its result: with
// 2 events pending before and 2 after, the code is 0.
uint16_t ZK5_InformationResource::request(uint16_t action, uint16_t location, ZK5_RecordHolder& holder) {
  const uint32_t before = ZK5_ReturnCode().errorCount();
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  (void)rqi.nibAction(action, location, holder);
  return ZK5_newEventCode(before);
}

void ZK5_InformationResource::readRuntime() {
  ZK5_RecordHolder* runtime = runtimeRecord();
  if (runtime == nullptr) {
    clearFlag(Flags::kRuntimeValid);
    return;
  }
  const uint16_t code = request(ZK5_BWS_CD, ZK5_MEMORY, *runtime);
  if (code == 0) {
    setFlag(Flags::kRuntimeValid);
    return;
  }
  clearFlag(Flags::kRuntimeValid);
  // A record absent from memory is a normal state, so its event is dropped; other failures stay
  // pending.
  if (code == kNotFound) ZK5_removeNewestEvent();
}

ZK5_ReturnCode ZK5_InformationResource::readNoLock() {
  ZK5_RecordHolder* disk = diskRecord();
  if (disk == nullptr || request(ZK5_BWS_CD, ZK5_DISK, *disk) != 0) {
    // Without the stored information the values in effect are not read either.
    clearFlag(Flags::kDiskValid);
    return ZK5_ReturnCode();
  }
  setFlag(Flags::kDiskValid);
  readRuntime();
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_InformationResource::readAndLock() {
  ZK5_ReturnCode rc;
  ZK5_RecordHolder* disk = diskRecord();
  if (disk == nullptr) {
    clearFlag(Flags::kDiskValid);
    return rc;
  }
  bool lockedElsewhere = false;
  const uint16_t code = request(ZK5_READ_LOCK, ZK5_DISK, *disk);
  if (code == 0) {
    setFlag(Flags::kDiskValid | Flags::kLocked);
    readRuntime();
  } else if (code == kLockedElsewhere) {
    lockedElsewhere = true;
    // Removed before the unlocked read: left pending, it would make the error count nonzero and
    // suppress the warning below.
    ZK5_removeNewestEvent();
    setFlag(Flags::kDiskValid);
    (void)readNoLock();
  } else {
    ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
    // A nonzero code means the request has just added an event, so the last one exists and belongs
    // to it.
    const ZK5_ErrorEvent* event = pending.last();
    std::printf("RES: (readAndLock) Disk cn = %" PRIu16 " os = %" PRIu16 "\n", code,
                static_cast<uint16_t>(event->osReturnCode()));
    std::fflush(stdout);
    clearFlag(Flags::kDiskValid);
  }
  // The notebook switches to no-lock mode on this warning; it is given only when nothing else
  // is pending.
  if (lockedElsewhere && rc.errorCount() == 0) {
    rc.newError(static_cast<int16_t>(kLockedElsewhere), moduleName(), kLineLockedElsewhere);
    rc.setMessageNumber(ZK5_message("lockedElsewhere"));
    rc.setTypeWarning();
  }
  return rc;
}

ZK5_ReturnCode ZK5_InformationResource::releaseLock() {
  ZK5_RecordHolder* disk = diskRecord();
  if (disk == nullptr) return ZK5_ReturnCode();
  const uint16_t code = request(ZK5_REL_LOCK, ZK5_DISK, *disk);
  // A lock that is already gone gives the result wanted, so it counts as released; after any other
  // failure the locked flag stays set.
  if (code == kLockGone || code == kNotLocked) ZK5_removeNewestEvent();
  if (code == 0 || code == kLockGone || code == kNotLocked) clearFlag(Flags::kLocked);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_InformationResource::writeDisk() {
  ZK5_ReturnCode rc;
  // Without a successful read the holder has no stored values, and writing it would overwrite the
  // definition with them.
  if (!hasFlags(Flags::kDiskValid)) return rc;
  ZK5_RecordHolder* disk = diskRecord();
  if (disk == nullptr) return rc;
  (void)request(ZK5_CHG_CD, ZK5_DISK, *disk);
  // The record stays locked after saving, unless something failed on the way.
  if (rc.errorCount() == 0 && request(ZK5_READ_LOCK, ZK5_DISK, *disk) == 0) setFlag(Flags::kLocked);
  return rc;
}

ZK5_ReturnCode ZK5_InformationResource::writeRuntime() {
  if (!hasFlags(Flags::kRuntimeValid)) return ZK5_ReturnCode();
  ZK5_RecordHolder* runtime = runtimeRecord();
  if (runtime == nullptr) return ZK5_ReturnCode();
  // The answer that nothing changed is no error for a save, so its event is removed.
  if (request(ZK5_CHG_CD, ZK5_MEMORY, *runtime) == kNotChanged) ZK5_removeNewestEvent();
  return ZK5_ReturnCode();
}

// The two copies are written independently: the memory copy is attempted even when the disk write
// failed, and failures of both are found among the pending events.
ZK5_ReturnCode ZK5_InformationResource::write() {
  (void)writeDisk();
  return writeRuntime();
}
