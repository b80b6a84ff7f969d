/*
 * Represents a resource of a node and carries its records between memory and the environment.
 * ZK5_Resource gives neutral defaults for a kind that has nothing to add, and ZK5_QELResource
 * works with up to three records: the stored definition, the run-time record and the header. Their
 * holders are created on first use, and flags record which of them hold data that was read, so
 * that writes can skip the rest. Requests report failure through pending events; an expected
 * refusal has its event removed, and others stay for the caller.
 */
#include "ZK5SHRES.hpp"

#include <cstring>

#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHMSG.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHRVW.hpp"
#include "ZK5SHTXN.hpp"

namespace {

using Flags = ZK5_ResourceFlags;

// Module statics: built on first use and never destroyed.
const ZK5_String& emptyString() {
  static const ZK5_String* const empty = new ZK5_String();
  return *empty;
}

const ZK5_String& moduleName() {
  static const ZK5_String* const name = new ZK5_String("ZK5SHRES");
  return *name;
}

// The name of a resource whose kind has none: empty, and it takes no text.
class NoName final : public ZK5_ResourceName {
 public:
  const ZK5_String& text() const override { return emptyString(); }
  bool hasValidBaseName() const override { return false; }
  bool isQELName() const override { return false; }
  bool isPLXMName() const override { return false; }
  bool hasProductPrefix() const override { return false; }
  NoName& assign(const char*) override { return *this; }
  NoName& assign(const ZK5_String&) override { return *this; }
  NoName& operator=(const ZK5_ResourceName&) override { return *this; }
};

NoName& noName() {
  static NoName* const name = new NoName();
  return *name;
}

// Shared by the resources of the process: the first gets 1, the next 2.
uint32_t nextSerial = 1;

// The event is recorded before the raise, so that whoever handles the code can find the module and
// line; control does not come back.
[[noreturn]] void internalError(const char* module, uint32_t line, uint16_t code) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String(module), line);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(code);
}

// Lines of this module's error events.
constexpr uint32_t kLineStartFailed = 145;
constexpr uint32_t kLineStopNotRunning = 219;
constexpr uint32_t kLineStopFailed = 223;
constexpr uint32_t kLineHaltNotRunning = 293;
constexpr uint32_t kLineHaltFailed = 297;
constexpr uint32_t kLinePauseFailed = 330;
constexpr uint32_t kLineHeaderNameTooLong = 391;
constexpr uint32_t kLineLockedElsewhere = 991;
constexpr uint32_t kLineCopyNameListed = 1108;
// The environment's answer to a record that exists: what a copy onto a listed name would meet.
constexpr uint16_t kNameListed = 1695;

// Copies as many bytes as the shorter record has: from 120 bytes into 100, 100 are copied; from
// 100 into 120, the last 20 of the target keep their old contents.
void copyRecord(ZK5_RecordHolder& to, const ZK5_RecordHolder& from) {
  const uint16_t count = to.length() < from.length() ? to.length() : from.length();
  std::memcpy(to.data(), from.data(), count);
}

}  // namespace

// --- ZK5_Resource ---

ZK5_Resource::ZK5_Resource(ZK5_Object* owner) : owner_(owner), serial_(nextSerial++) {}

// The link is cancelled before the windows close, so that code run by the closing does not find a
// half-destroyed object through it. Derived parts are already gone here, and virtual calls reach
// the ZK5_Resource versions.
ZK5_Resource::~ZK5_Resource() {
  link_.cancel();
  closeAllWindows();
}

const ZK5_WeakLink<ZK5_Resource>& ZK5_Resource::link() const {
  if (!link_) link_ = ZK5_WeakLink<ZK5_Resource>::to(const_cast<ZK5_Resource*>(this));
  return link_;
}

ZK5_String ZK5_Resource::className() const { return ZK5_String("ZK5_Resource"); }
ZK5_String ZK5_Resource::displayName() const { return getName().text(); }
int16_t ZK5_Resource::isResource() { return 1; }
ZK5_WindowBase* ZK5_Resource::createNotebook() { return nullptr; }
int16_t ZK5_Resource::isInUse() { return 0; }
void ZK5_Resource::lastWindowClosed() {}

uint16_t ZK5_Resource::processorType() const { return 0; }
// The default hands the value back and keeps nothing, so the getter still answers 0.
uint16_t ZK5_Resource::setProcessorType(uint16_t processorType) { return processorType; }
uint16_t ZK5_Resource::cardNumber() const { return 0; }
uint16_t ZK5_Resource::setCardNumber(uint16_t cardNumber) { return cardNumber; }
void ZK5_Resource::initTypeFlags() {}
uint16_t ZK5_Resource::isQELResource() const { return 0; }
uint16_t ZK5_Resource::isPLXMResource() const { return 0; }
ZK5_ReturnCode ZK5_Resource::start() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Resource::stop() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Resource::halt() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Resource::remove() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Resource::loadChildren() { return ZK5_ReturnCode(); }
const ZK5_String& ZK5_Resource::auxText1() { return emptyString(); }
const ZK5_String& ZK5_Resource::auxText2() { return emptyString(); }
const ZK5_String& ZK5_Resource::auxText3() { return emptyString(); }
uint32_t ZK5_Resource::isActive() const { return 0; }
uint32_t ZK5_Resource::stateBit1() const { return 0; }
uint32_t ZK5_Resource::stateBit2() const { return 0; }
uint32_t ZK5_Resource::stateBit3() const { return 0; }

ZK5_Resource* ZK5_Resource::saveAsCopy(ZK5_Object*, const ZK5_String&, uint16_t, uint16_t) { return nullptr; }
ZK5_Resource* ZK5_Resource::copyDefinitionFrom(ZK5_Resource*) { return nullptr; }
ZK5_ReturnCode ZK5_Resource::moveTo(const char*, ZK5_Object*) { return ZK5_ReturnCode(); }

ZK5_ReturnCode ZK5_Resource::releaseLock() {
  clearFlag(Flags::kLocked);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_Resource::readAndLock() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Resource::readNoLock() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Resource::writeDisk() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Resource::writeRuntime() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Resource::write() { return ZK5_ReturnCode(); }

void ZK5_Resource::setName(const ZK5_String& text) { (void)getName().assign(text); }

void ZK5_Resource::extensionHook(void*) {}

// Hook for saveAsCopy: returning the same pointer keeps the copy, another resource replaces it,
// and null gives the copy up.
ZK5_Resource* ZK5_Resource::prepareCopy(ZK5_Resource* copy) { return copy; }

ZK5_ResourceName& ZK5_Resource::getName() const {
  // Built here and not in the constructor, since a virtual makeName called there would not reach
  // the derived class. A null result is not remembered, so makeName is asked again at the next
  // call.
  if (!name_) name_.reset(makeName());
  if (!name_) return noName();
  return *name_;
}

// --- ZK5_QELResource: construction, holders, fields ---

ZK5_QELResource::ZK5_QELResource(ZK5_ResourceOwner* owner) : ZK5_Resource(owner) {}

ZK5_QELResource::~ZK5_QELResource() = default;

// Folder elements show it as their title.
ZK5_String ZK5_QELResource::displayName() const { return getName().text(); }

int16_t ZK5_QELResource::isInUse() { return windowCount() != 0 || isActive() != 0 ? 1 : 0; }

void ZK5_QELResource::lastWindowClosed() {
  if (windowCount() != 0) return;
  // The next notebook reads the resource afresh.
  freeDiskRecord();
  freeRuntimeRecord();
  freeHeaderRecord();
}

void ZK5_QELResource::initTypeFlags() {}
uint16_t ZK5_QELResource::isQELResource() const { return 1; }
uint32_t ZK5_QELResource::isActive() const { return stateBit(0); }
uint32_t ZK5_QELResource::stateBit1() const { return stateBit(1); }
uint32_t ZK5_QELResource::stateBit2() const { return stateBit(2); }
uint32_t ZK5_QELResource::stateBit3() const { return stateBit(3); }

ZK5_ResourceName* ZK5_QELResource::makeName() const { return new ZK5_QELResourceName(); }

uint16_t ZK5_QELResource::runtimeValue1() const { return 0; }
uint16_t ZK5_QELResource::setRuntimeValue1(uint16_t value) { return value; }
uint16_t ZK5_QELResource::runtimeValue2() const { return 0; }
uint16_t ZK5_QELResource::setRuntimeValue2(uint16_t value) { return value; }
uint16_t ZK5_QELResource::diskValue1() const { return 0; }
uint16_t ZK5_QELResource::setDiskValue1(uint16_t value) { return value; }
uint16_t ZK5_QELResource::diskValue2() const { return 0; }
uint16_t ZK5_QELResource::setDiskValue2(uint16_t value) { return value; }

ZK5_DiskRecordHolder* ZK5_QELResource::createDiskRecord() { return nullptr; }
ZK5_RecordHolder* ZK5_QELResource::createRuntimeRecord() { return nullptr; }
// Overrides must not return null: headerRecord dereferences the result, unlike the disk and
// run-time getters, which pass a null on.
ZK5_RecordHolder* ZK5_QELResource::createHeaderRecord() { return new ZK5_HeaderRecordHolder(); }

void ZK5_QELResource::freeDiskRecord() {
  // The flag goes with the holder, or writeDisk would take a fresh, empty record for one that was
  // read.
  disk_.reset();
  clearFlag(Flags::kDiskValid);
}

void ZK5_QELResource::freeRuntimeRecord() {
  runtime_.reset();
  clearFlag(Flags::kRuntimeValid);
}

void ZK5_QELResource::freeHeaderRecord() {
  header_.reset();
  // Cleared too, so that a header created later does not count as made by prepareNewHeader.
  headerMade_ = false;
  clearFlag(Flags::kHeaderValid);
}

void ZK5_QELResource::nameHolder(ZK5_RecordHolder& holder) const {
  unsigned char* field = holder.nameField();
  const ZK5_String& text = getName().text();
  // A name that is still empty leaves the zero-filled field alone.
  if (field == nullptr || text.length() == 0) return;
  ZK5_writeTextField(field, 0, ZK5_kNameFieldWidth, text);
}

ZK5_DiskRecordHolder* ZK5_QELResource::diskRecord() {
  // The name is written once, at creation; a later change of name reaches the record through
  // setName. A kind without a stored definition gives null and is asked again next time.
  if (!disk_) {
    disk_.reset(createDiskRecord());
    if (disk_) nameHolder(*disk_);
  }
  return disk_.get();
}

ZK5_RecordHolder* ZK5_QELResource::runtimeRecordHolder() {
  if (!runtime_) {
    runtime_.reset(createRuntimeRecord());
    if (runtime_) nameHolder(*runtime_);
  }
  return runtime_.get();
}

ZK5_RecordHolder& ZK5_QELResource::headerRecord() {
  if (!header_) {
    header_.reset(createHeaderRecord());
    nameHolder(*header_);
  }
  return *header_;
}

void ZK5_QELResource::prepareNewHeader() {
  // A type code that is already there stays, as in a header copied from another resource; 0 is
  // filled from typeCode. headerMade_ then lets writeRuntimeAt send a header that was not read.
  if (headerTypeCode() == 0) setHeaderTypeCode(typeCode());
  nameHolder(headerRecord());
  headerMade_ = true;
}

// kHeaderValid alone is not enough, because copyFromControlBlockView sets it from a view without
// filling a holder.
bool ZK5_QELResource::headerHoldsData() const { return header_ && (hasFlags(Flags::kHeaderValid) || headerMade_); }

// Gives null for a missing owner or one that is not a ZK5_ResourceOwner, so the result must be
// tested before a call through it.
ZK5_ResourceOwner* ZK5_QELResource::nodeOwner() const { return dynamic_cast<ZK5_ResourceOwner*>(owner()); }

void ZK5_QELResource::setStateBit(uint16_t bit, bool value) {
  // For bit 2 the mask is 4: setting it turns 0x9 into 0xD, clearing it turns 0xD back into 0x9.
  // The bit must be below 32. This changes the object's word, not the header's.
  const uint32_t mask = 1u << bit;
  stateWord_ = value ? (stateWord_ | mask) : (stateWord_ & ~mask);
}

uint16_t ZK5_QELResource::getField16(uint16_t offset) { return ZK5_getU16(headerData(), offset); }
void ZK5_QELResource::setField16(uint16_t offset, uint16_t value) { ZK5_setU16(headerData(), offset, value); }
int32_t ZK5_QELResource::getCounter(uint16_t offset) { return ZK5_getI32(headerData(), offset); }
void ZK5_QELResource::setCounter(uint16_t offset, int32_t value) { ZK5_setI32(headerData(), offset, value); }

uint32_t ZK5_QELResource::headerStateWord() { return ZK5_getU32(headerData(), ZK5_HeaderRecord::kStateWord); }
void ZK5_QELResource::setHeaderStateWord(uint32_t word) {
  ZK5_setU32(headerData(), ZK5_HeaderRecord::kStateWord, word);
}

void ZK5_QELResource::setHeaderStateBit(uint16_t bit, bool value) {
  const uint32_t mask = 1u << bit;
  const uint32_t word = headerStateWord();
  setHeaderStateWord(value ? (word | mask) : (word & ~mask));
}

int32_t ZK5_QELResource::headerValue10() { return ZK5_getI16(headerData(), ZK5_HeaderRecord::kValue10); }
void ZK5_QELResource::setHeaderValue10(int32_t value) {
  // The field has 16 bits, so values must lie in -32768..32767; 40000 would read back as -25536.
  ZK5_setI16(headerData(), ZK5_HeaderRecord::kValue10, static_cast<int16_t>(value));
}

ZK5_String ZK5_QELResource::headerName() {
  return ZK5_String(reinterpret_cast<const char*>(headerData() + ZK5_HeaderRecord::kName), ZK5_kNameFieldWidth)
      .strip(1);
}

void ZK5_QELResource::setHeaderName(const ZK5_String& name) {
  if (name.length() > ZK5_kNameFieldWidth) internalError("zk5shres", kLineHeaderNameTooLong, 2);
  ZK5_writeTextField(headerData(), ZK5_HeaderRecord::kName, ZK5_kNameFieldWidth, name);
}

// --- ZK5_QELResource: record operations ---

uint16_t ZK5_QELResource::request(ZK5_RequestInterface& rqi, uint16_t action, uint16_t location,
                                  ZK5_RecordHolder& holder) {
  // A fresh ZK5_ReturnCode sees the events already pending, so the count marks where this
  // request's own begin. The result is the code of the event it added, or 0 for none. That event
  // stays pending, and a caller that expected the refusal must remove it.
  const uint32_t before = ZK5_ReturnCode().errorCount();
  (void)rqi.sendNibRequest(action, location, holder);
  return ZK5_newEventCode(before);
}

void ZK5_QELResource::readDiskNoLock(ZK5_RequestInterface& rqi) {
  ZK5_DiskRecordHolder* disk = diskRecord();
  if (hasFlags(Flags::kNoDiskDefinition) || disk == nullptr) {
    clearFlag(Flags::kDiskValid);
    return;
  }
  // Any refusal only means there is no stored definition to show.
  if (request(rqi, ZK5_BWS_CD, ZK5_DISK, *disk) != 0) {
    ZK5_removeNewestEvent();
    clearFlag(Flags::kDiskValid);
    return;
  }
  setFlag(Flags::kDiskValid);
  copyFromControlBlock(*disk);
}

// kNotFound is dropped quietly in both read paths, kNotAvailable only when the caller tolerates
// it, as readAndLock does. Other refusals keep their event, so the caller hears of them.
void ZK5_QELResource::readRuntime(ZK5_RequestInterface& rqi, bool tolerateUnavailable) {
  ZK5_RecordHolder* runtime = runtimeRecordHolder();
  if (hasFlags(Flags::kRuntimeNotRead) || runtime == nullptr) {
    clearFlag(Flags::kRuntimeValid);
    return;
  }
  const uint16_t code = request(rqi, ZK5_BWS_CD, ZK5_MEMORY, *runtime);
  if (code == 0) {
    setFlag(Flags::kRuntimeValid);
    copyFromRuntimeRecord(*runtime);
    return;
  }
  clearFlag(Flags::kRuntimeValid);
  if (code == kNotFound || (tolerateUnavailable && code == kNotAvailable)) ZK5_removeNewestEvent();
}

ZK5_ReturnCode ZK5_QELResource::readNoLock() {
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  readDiskNoLock(rqi);
  readRuntime(rqi, false);
  ZK5_RecordHolder& header = headerRecord();
  const uint16_t code = request(rqi, ZK5_BWS_CD, ZK5_MEMORY, header);
  if (code == 0) {
    setFlag(Flags::kHeaderValid);
    initFromRecordHolder(header);
  } else {
    ZK5_removeNewestEvent();
    clearFlag(Flags::kHeaderValid);
    // Only a header known to be absent is replaced by a new one; after other refusals one may
    // exist, and writing a blank header over it would lose its contents.
    if (code == kNotFound) prepareNewHeader();
  }
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_QELResource::readAndLock() {
  ZK5_ReturnCodeScope scope;
  bool lockedElsewhere = false;
  {
    ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
    ZK5_DiskRecordHolder* disk = diskRecord();
    if (hasFlags(Flags::kNoDiskDefinition) || disk == nullptr) {
      clearFlag(Flags::kDiskValid);
    } else {
      const uint16_t code = request(rqi, ZK5_READ_LOCK, ZK5_DISK, *disk);
      if (code == 0) {
        setFlag(Flags::kDiskValid | Flags::kLocked);
        copyFromControlBlock(*disk);
      } else if (code == kNoDefinition) {
        ZK5_removeNewestEvent();
        clearFlag(Flags::kDiskValid);
      } else if (code == kLockedElsewhere) {
        // The event is taken away now and replaced by a warning at the end. readNoLock then
        // settles kDiskValid by its own read, and the run-time record and header are read once
        // more below.
        lockedElsewhere = true;
        ZK5_removeNewestEvent();
        setFlag(Flags::kDiskValid);
        (void)readNoLock();
      } else {
        clearFlag(Flags::kDiskValid);
      }
    }

    readRuntime(rqi, true);

    ZK5_RecordHolder& header = headerRecord();
    const uint16_t code = request(rqi, ZK5_BWS_CD, ZK5_MEMORY, header);
    if (code == 0) {
      setFlag(Flags::kHeaderValid);
      initFromRecordHolder(header);
    } else if (code == kNotAvailable) {
      // The event stays and the header keeps what it held.
    } else if (code == kNotFound) {
      ZK5_removeNewestEvent();
      clearFlag(Flags::kHeaderValid);
      prepareNewHeader();
    } else {
      clearFlag(Flags::kHeaderValid);
    }
  }

  // The notebook switches to no-lock mode on this warning; it is given only when the read itself
  // went well.
  if (lockedElsewhere && scope.newEventCount() == 0) {
    scope.newError(static_cast<int16_t>(kLockedElsewhere), moduleName(), kLineLockedElsewhere);
    scope.setMessageNumber(ZK5_message("lockedElsewhere"));
    scope.setTypeWarning();
  }
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_QELResource::releaseLock() {
  if (hasFlags(Flags::kNoDiskDefinition)) return ZK5_ReturnCode();
  ZK5_DiskRecordHolder* disk = diskRecord();
  if (disk == nullptr) return ZK5_ReturnCode();
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  const uint16_t code = request(rqi, ZK5_REL_LOCK, ZK5_DISK, *disk);
  if (code == kNotLocked) ZK5_removeNewestEvent();
  // A lock the environment does not know of counts as released; after other refusals kLocked stays
  // as it was and the event stays pending.
  if (code == 0 || code == kNotLocked) clearFlag(Flags::kLocked);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_QELResource::writeDisk() {
  // A definition that was never read is never written.
  if (!hasFlags(Flags::kDiskValid)) return ZK5_ReturnCode();
  ZK5_DiskRecordHolder* disk = diskRecord();
  if (disk == nullptr) return ZK5_ReturnCode();
  // Must come before rqi is built: a changed run location in the record is taken into the object
  // here, and rqi then uses it.
  copyFromControlBlock(*disk);
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  uint16_t code = request(rqi, ZK5_WRITE, ZK5_DISK, *disk);
  // kNotStored leads to an add, whose code replaces the first, so the kNotLocked test covers both
  // the write and the add. For example, a write answered kNotStored and an add answered 0 skip the
  // change request.
  if (code == kNotStored) {
    ZK5_removeNewestEvent();
    code = request(rqi, ZK5_ADD_CD, ZK5_DISK, *disk);
  }
  if (code == kNotLocked) {
    ZK5_removeNewestEvent();
    (void)request(rqi, ZK5_CHG_CD, ZK5_DISK, *disk);
  }
  // The record stays locked after saving.
  if (request(rqi, ZK5_READ_LOCK, ZK5_DISK, *disk) == 0) setFlag(Flags::kLocked);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_QELResource::writeRuntime() { return writeRuntimeAt(processorType(), cardNumber()); }

ZK5_ReturnCode ZK5_QELResource::writeRuntimeAt(uint16_t processorType, uint16_t cardNumber) {
  ZK5_RequestInterface rqi(nodeOwner(), processorType, cardNumber);
  if (hasFlags(Flags::kRuntimeWritten | Flags::kRuntimeValid)) {
    if (ZK5_RecordHolder* runtime = runtimeRecordHolder()) (void)request(rqi, ZK5_CHG_CD, ZK5_MEMORY, *runtime);
  }
  // A header that was never read holds zeros, not the live counters: it is not written.
  if (!headerHoldsData()) return ZK5_ReturnCode();
  ZK5_RecordHolder& header = headerRecord();
  initFromRecordHolder(header);
  return rqi.writeRecords(header);
}

ZK5_ReturnCode ZK5_QELResource::write() {
  // The stored definition may name a new run location, which writeDisk takes over; the run-time
  // records still live where they were read, and go back there. The new place applies from the
  // next read.
  const uint16_t readProcessorType = processorType();
  const uint16_t readCardNumber = cardNumber();
  ZK5_ReturnCode rc = writeDisk();
  if (rc.errorCount() != 0) return rc;
  return writeRuntimeAt(readProcessorType, readCardNumber);
}

void ZK5_QELResource::clearRunningBits() {
  // Bits 0 to 3, the ones read by isActive and stateBit1 to stateBit3: 0x35 becomes 0x30. The
  // header is changed only if it exists, so no holder is made just for this.
  constexpr uint32_t kRunningBits = 0xF;
  stateWord_ &= ~kRunningBits;
  if (header_) setHeaderStateWord(headerStateWord() & ~kRunningBits);
}

ZK5_ReturnCode ZK5_QELResource::remove() {
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  // A record that is already gone (925 on disk, 1636 in memory) is as good as deleted: a header
  // whose definition went before goes all the same. A resource only in memory has no stored
  // definition to delete.
  ZK5_DiskRecordHolder* disk = hasFlags(Flags::kNoDiskDefinition) ? nullptr : diskRecord();
  if (disk != nullptr) {
    const uint16_t code = request(rqi, ZK5_DEL_CD, ZK5_DISK, *disk);
    if (code == kNotStored || code == kNotFound) ZK5_removeNewestEvent();
    // A definition the environment keeps keeps its live records too: the refusal stays pending.
    else if (code != 0) return ZK5_ReturnCode();
  }
  // headerRecord makes a named holder when there is none, which gives the request its key.
  if (request(rqi, ZK5_DEL_CD, ZK5_MEMORY, headerRecord()) == kNotFound) ZK5_removeNewestEvent();
  return ZK5_ReturnCode();
}

// --- ZK5_QELResource: lifecycle commands ---

void ZK5_QELResource::applyRunning(bool running) {
  // Bits 0 and 1 are kept opposite: after a start 0x2 becomes 0x1, after a stop 0x1 becomes 0x2.
  setStateBit(0, running);
  setStateBit(1, !running);
  // The header's state word is what writeRuntime loads and writes back: it must not undo this.
  if (header_) {
    setHeaderStateBit(0, running);
    setHeaderStateBit(1, !running);
  }
}

void ZK5_QELResource::rereadHeader() {
  ZK5_RequestInterface rqi(nodeOwner(), processorType(), cardNumber());
  ZK5_RecordHolder& header = headerRecord();
  if (request(rqi, ZK5_BWS_CD, ZK5_MEMORY, header) != 0) {
    // The event is dropped because the caller reports the failed command itself. The holder is
    // kept, but loses kHeaderValid.
    ZK5_removeNewestEvent();
    clearFlag(Flags::kHeaderValid);
    return;
  }
  initFromRecordHolder(header);
  setFlag(Flags::kHeaderValid);
}

// Sends one command, and on success sets the state bits here without reading them back. On failure
// it returns an event with the environment's code.
ZK5_ReturnCode ZK5_QELResource::sendLifecycle(Lifecycle command) {
  // A separate name object, so that putting in the node's name below leaves the resource's own
  // name alone.
  std::unique_ptr<ZK5_ResourceName> target(makeName());
  if (!target) return ZK5_ReturnCode();
  (void)target->assign(getName().text());
  ZK5_ResourceOwner* node = nodeOwner();
  auto* qelName = dynamic_cast<ZK5_QELResourceName*>(target.get());
  // ZK5NODE in a name stands for the owning node, so the message is addressed with the owner's
  // display name in its place.
  if (qelName != nullptr && node != nullptr && qelName->nodeName() == "ZK5NODE") {
    qelName->setNodeName(node->displayName());
  }

  ZK5_Message message(ZK5_nodeFileName, target->text());
  message.requestAck();
  const unsigned char block[12] = {};
  uint16_t result = 0;
  switch (command) {
    case Lifecycle::start: result = ZK5_startRequest(message, block); break;
    case Lifecycle::stop: result = ZK5_stopRequest(message, block); break;
    case Lifecycle::halt: result = ZK5_haltResource(message); break;
  }

  ZK5_ReturnCode rc;
  if (result == 0) {
    applyRunning(command == Lifecycle::start);
    if (node != nullptr) (void)node->objectAdded(this);
    return rc;
  }

  const uint16_t cn = message.cnRetCode();
  uint32_t line = kLineStartFailed;
  // A failed start leaves the state bits alone. A stop or halt refused because the resource is not
  // running, or is ending, shows that the local state is out of date, so the header is read again.
  if (command != Lifecycle::start) {
    const bool notRunning = cn == kNotRunning || cn == kEnding;
    if (notRunning) {
      // The folder shows the state the environment has, and the operator still hears of it.
      rereadHeader();
      if (node != nullptr) (void)node->objectAdded(this);
    }
    // The event's line tells the cases apart: a stop refused with kNotRunning gets 219, another
    // failed stop 223.
    if (command == Lifecycle::stop) {
      line = notRunning ? kLineStopNotRunning : kLineStopFailed;
    } else {
      line = notRunning ? kLineHaltNotRunning : kLineHaltFailed;
    }
  }
  rc.newError(static_cast<int16_t>(cn), moduleName(), line);
  rc.setOSReturnCode(static_cast<int16_t>(message.osRetCode()));
  return rc;
}

ZK5_ReturnCode ZK5_QELResource::start() { return sendLifecycle(Lifecycle::start); }
ZK5_ReturnCode ZK5_QELResource::stop() { return sendLifecycle(Lifecycle::stop); }
ZK5_ReturnCode ZK5_QELResource::halt() { return sendLifecycle(Lifecycle::halt); }

ZK5_ReturnCode ZK5_QELResource::pause() {
  ZK5_Message message(ZK5_nodeFileName, getName().text());
  ZK5_ReturnCode rc;
  if (ZK5_pauseResource(message) == 0) return rc;
  rc.newError(static_cast<int16_t>(message.cnRetCode()), moduleName(), kLinePauseFailed);
  rc.setOSReturnCode(static_cast<int16_t>(message.osRetCode()));
  return rc;
}

// --- ZK5_QELResource: loading, naming, copies ---

void ZK5_QELResource::loadName(const char* field, uint16_t width) {
  // A name already set wins over the one in a record, so loading a record does not rename the
  // resource.
  if (field == nullptr || getName().text().length() != 0) return;
  // The field may be full and have no closing zero, hence the bounded length. "ABC" followed by
  // two blanks gives 5, which the loop below cuts to 3.
  auto length = static_cast<uint16_t>(strnlen(field, width));
  // Trailing blanks, tabs and line ends are cut in place: a list names every resource here.
  while (length != 0) {
    const char c = field[length - 1];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    --length;
  }
  // A blank field names nothing; the name stays empty for a later load.
  if (length == 0) return;
  // The buffer below holds ZK5_kNameFieldWidth characters and a zero; a longer name takes the
  // ZK5_String path and does not overrun it.
  if (length > ZK5_kNameFieldWidth) {
    (void)getName().assign(ZK5_String(field, length));
    return;
  }
  // Zero-terminated on the stack, so that the name builds its text in one step.
  char text[ZK5_kNameFieldWidth + 1] = {};
  std::memcpy(text, field, length);
  (void)getName().assign(static_cast<const char*>(text));
}

void ZK5_QELResource::initFromRecordHolder(ZK5_RecordHolder& holder) {
  // The 4 is the size of the state word: a holder too short to contain it leaves stateWord_
  // unchanged.
  if (holder.length() >= ZK5_HeaderRecord::kStateWord + 4) {
    stateWord_ = ZK5_getU32(holder.data(), ZK5_HeaderRecord::kStateWord);
  }
  loadName(reinterpret_cast<const char*>(holder.nameField()), ZK5_kNameFieldWidth);
}

void ZK5_QELResource::copyFromControlBlock(ZK5_RecordHolder& holder) {
  loadName(reinterpret_cast<const char*>(holder.nameField()), ZK5_kNameFieldWidth);
}

void ZK5_QELResource::copyFromRuntimeRecord(ZK5_RecordHolder&) {}

void ZK5_QELResource::copyFromControlBlockView(const ZK5_RecordView& view) {
  if (const unsigned char* header = view.headerPart()) {
    setFlag(Flags::kHeaderValid);
    stateWord_ = ZK5_getU32(header, ZK5_HeaderRecord::kStateWord);
  } else {
    stateWord_ = 0;
  }
  loadName(view.nameField(), ZK5_kNameFieldWidth);
}

void ZK5_QELResource::setName(const ZK5_String& text) {
  ZK5_Resource::setName(text);
  // Read back from the name, so the records get the text that assign left there and not the raw
  // argument.
  const ZK5_String& name = getName().text();
  if (hasFlags(Flags::kDiskValid)) {
    if (ZK5_DiskRecordHolder* disk = diskRecord()) {
      if (unsigned char* field = disk->nameField()) ZK5_writeTextField(field, 0, ZK5_kNameFieldWidth, name);
    }
  }
  // A header made for a new resource is keyed by its name too, or it would stand for another.
  if (hasFlags(Flags::kHeaderValid) || headerMade_) {
    ZK5_writeTextField(headerData(), ZK5_HeaderRecord::kName, ZK5_kNameFieldWidth, name);
  }
}

// Builds a new resource from this one's records, gives it the new name and hands it to the node.
// Null means that no copy was kept, for instance because there is no definition holder, the name
// is already listed, or the node did not take it.
ZK5_Resource* ZK5_QELResource::saveAsCopy(ZK5_Object* owner, const ZK5_String& newName, uint16_t, uint16_t) {
  if (!hasFlags(Flags::kDiskValid) && !hasFlags(Flags::kRuntimeValid)) (void)readNoLock();
  ZK5_DiskRecordHolder* disk = diskRecord();
  if (disk == nullptr) return nullptr;
  ZK5_QELResource* copy = disk->createResource(dynamic_cast<ZK5_ResourceOwner*>(owner));
  if (copy == nullptr) return nullptr;

  if (ZK5_DiskRecordHolder* copyDisk = copy->diskRecord()) copyRecord(*copyDisk, *disk);
  copyRecord(copy->headerRecord(), headerRecord());
  if (hasFlags(Flags::kDiskValid)) {
    copy->setFlag(Flags::kDiskValid);
    copy->copyFromControlBlock(*disk);
  }
  if (hasFlags(Flags::kHeaderValid)) {
    copy->setFlag(Flags::kHeaderValid);
    copy->initFromRecordHolder(headerRecord());
  }
  // The copy is new to the environment: its header is added under its own name.
  copy->prepareNewHeader();
  // Comes after prepareNewHeader, whose headerMade_ makes setName write the new name into the
  // header too, and after the loads above, which may have brought in the source's name.
  copy->setName(newName);
  // The state came over with the source's header, but the copy is not running.
  copy->clearRunningBits();

  auto* node = dynamic_cast<ZK5_ResourceOwner*>(owner);
  // A resource the node lists under that name would be written over and the copy never listed.
  if (node != nullptr && node->listsResourceNamed(copy->getName())) {
    delete copy;
    ZK5_ReturnCode rc;
    rc.newError(static_cast<int16_t>(kNameListed), moduleName(), kLineCopyNameListed);
    return nullptr;
  }
  ZK5_Resource* kept = prepareCopy(copy);
  // prepareCopy may have handed back another resource or null; the copy made here is then not used
  // and is deleted.
  if (kept != copy) delete copy;
  if (kept == nullptr) return nullptr;
  auto* qel = dynamic_cast<ZK5_QELResource*>(kept);
  if (node == nullptr || qel == nullptr) return kept;
  // The node takes the copy once it is written; a copy it could not write is nobody's.
  ZK5_ReturnCodeScope scope;
  (void)node->addQELResource(qel);
  if (scope.newEventCount() == 0) return kept;
  delete kept;
  return nullptr;
}

// The return value is other on each path, so it does not tell whether anything was copied.
ZK5_Resource* ZK5_QELResource::copyDefinitionFrom(ZK5_Resource* other) {
  if (other == nullptr || other->classId() != classId()) return other;
  auto* source = dynamic_cast<ZK5_QELResource*>(other);
  if (source == nullptr) return other;

  // Kept for setName below, which puts this resource's name back into records that by then carry
  // the source's.
  const ZK5_String savedName = getName().text();
  if (!source->hasFlags(Flags::kDiskValid) && !source->hasFlags(Flags::kRuntimeValid)) (void)source->readNoLock();
  if (source->hasFlags(Flags::kDiskValid)) {
    ZK5_DiskRecordHolder* from = source->diskRecord();
    ZK5_DiskRecordHolder* to = diskRecord();
    if (from != nullptr && to != nullptr) {
      copyRecord(*to, *from);
      setFlag(Flags::kDiskValid);
      copyFromControlBlock(*from);
    }
  }
  if (source->hasFlags(Flags::kHeaderValid)) {
    copyRecord(headerRecord(), source->headerRecord());
    setFlag(Flags::kHeaderValid);
    initFromRecordHolder(source->headerRecord());
    // The header brought the source's running state with it, which does not hold for this
    // resource.
    clearRunningBits();
  }
  setName(savedName);
  if (ZK5_ResourceOwner* node = nodeOwner()) (void)node->addQELResource(this);
  return other;
}

ZK5_ReturnCode ZK5_QELResource::moveTo(const char* newName, ZK5_Object* newOwner) {
  // A null name or owner leaves that part unchanged, so a rename and a change of owner can be done
  // apart or together.
  if (newName != nullptr) setName(ZK5_String(newName));
  if (newOwner != nullptr) setOwner(newOwner);
  return ZK5_ReturnCode();
}
