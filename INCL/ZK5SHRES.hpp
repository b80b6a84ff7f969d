// Resources: the base of every resource object the shell shows (environment, node-information and
// device-layer resources) with its owner, lazily made name, serial number and state flags, and the
// environment resource, which mirrors one control block in a disk, a run-time and a header record
// and reads, writes, starts and stops it through the request interface.
#pragma once

#include <cstdint>
#include <memory>

#include "ZK5SHMOD.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHRHD.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_RecordView;
class ZK5_RequestInterface;
class ZK5_ResourceOwner;

// What every resource answers about its kind: the type code (the control-block type for
// environment resources) and the class identity; type tests compare class identities.
class ZK5_TypedObject {
 public:
  virtual ~ZK5_TypedObject() noexcept(false) = default;  // as the object root: a resource may raise as it ends
  virtual uint16_t typeCode() const = 0;
  virtual ZK5_ClassId classId() const = 0;
};

// Bits of a resource's flags word.
struct ZK5_ResourceFlags {
  static constexpr uint16_t kDiskValid = 0x0001;         // the stored definition has been read
  static constexpr uint16_t kRuntimeValid = 0x0002;      // the live state has been read
  static constexpr uint16_t kHeaderValid = 0x0004;       // the header record has been read
  static constexpr uint16_t kFoundOnDisk = 0x0008;       // set by the node entity
  static constexpr uint16_t kDeviceLayer = 0x0010;       // data managers and connections
  static constexpr uint16_t kSeenInMemory = 0x0020;      // set by the node entity
  static constexpr uint16_t kNoDiskDefinition = 0x0040;  // exists only in the environment's memory
  static constexpr uint16_t kRuntimeNotRead = 0x0080;    // alias-name and remote types
  static constexpr uint16_t kRuntimeWritten = 0x0100;    // database type
  static constexpr uint16_t kLocked = 0x0200;            // this shell holds the disk record's lock
};

// A return code that remembers how many error events were pending when it was made.
class ZK5_ReturnCodeScope : public ZK5_ReturnCode {
 public:
  ZK5_ReturnCodeScope() : before_(errorCount()) {}
  uint32_t before() const { return before_; }
  // Events added since; 0 when there are fewer than at the start.
  uint32_t newEventCount() const {
    const uint32_t now = errorCount();
    return now > before_ ? now - before_ : 0;
  }

 private:
  uint32_t before_;
};

// Base of every resource: what folders, notebooks, copies and the node entity ask of any resource.
// Owns its name object and the list of windows open on it; the owner is not owned.
class ZK5_Resource : public ZK5_ModelPart, public virtual ZK5_TypedObject {
 public:
  // Codes of the environment that the record operations of every resource kind look at.
  static constexpr uint16_t kNotFound = 1636;
  static constexpr uint16_t kLockedElsewhere = 946;
  static constexpr uint16_t kNotLocked = 951;

  explicit ZK5_Resource(ZK5_Object* owner);
  ZK5_Resource(const ZK5_Resource&) = delete;
  ZK5_Resource& operator=(const ZK5_Resource&) = delete;
  ~ZK5_Resource() override;

  ZK5_String className() const override;
  ZK5_String displayName() const override;
  int16_t isResource() override;
  ZK5_WindowBase* createNotebook() override;
  int16_t isInUse() override;
  void lastWindowClosed() override;

  virtual uint16_t processorType() const;
  virtual uint16_t setProcessorType(uint16_t processorType);
  virtual uint16_t cardNumber() const;
  virtual uint16_t setCardNumber(uint16_t cardNumber);
  virtual void initTypeFlags();
  virtual uint16_t isQELResource() const;
  virtual uint16_t isPLXMResource() const;
  virtual ZK5_ReturnCode start();
  virtual ZK5_ReturnCode stop();
  virtual ZK5_ReturnCode halt();
  virtual ZK5_ReturnCode remove();
  virtual ZK5_ReturnCode loadChildren();
  virtual const ZK5_String& auxText1();
  virtual const ZK5_String& auxText2();
  virtual const ZK5_String& auxText3();
  virtual uint32_t isActive() const;
  virtual uint32_t stateBit1() const;
  virtual uint32_t stateBit2() const;
  virtual uint32_t stateBit3() const;
  // A copy under a new name for the owner, or null.
  virtual ZK5_Resource* saveAsCopy(ZK5_Object* owner, const ZK5_String& newName, uint16_t processorType,
                                   uint16_t cardNumber);
  // Takes over the other resource's definition; answers the other resource or null.
  virtual ZK5_Resource* copyDefinitionFrom(ZK5_Resource* other);
  virtual ZK5_ReturnCode moveTo(const char* newName, ZK5_Object* newOwner);
  virtual ZK5_ReturnCode releaseLock();
  virtual ZK5_ReturnCode readAndLock();
  virtual ZK5_ReturnCode readNoLock();
  virtual ZK5_ReturnCode writeDisk();
  virtual ZK5_ReturnCode writeRuntime();
  virtual ZK5_ReturnCode write();
  virtual void setName(const ZK5_String& text);
  virtual void extensionHook(void* argument);
  // A new, empty name object of the resource's kind, owned by the caller; null for a kind
  // without names.
  virtual ZK5_ResourceName* makeName() const = 0;
  // The resource to keep in place of a freshly made copy.
  virtual ZK5_Resource* prepareCopy(ZK5_Resource* copy);

  ZK5_Object* owner() const { return owner_; }
  void setOwner(ZK5_Object* owner) { owner_ = owner; }
  // The name object, made on first use. A kind without names answers an empty name that takes
  // no text.
  ZK5_ResourceName& getName() const;
  uint32_t serial() const { return serial_; }
  uint16_t sameSerial(const ZK5_Resource& other) const { return serial_ == other.serial_ ? 1 : 0; }
  // For whoever holds the resource across a wait: answers null once the resource has gone. Made on
  // first use, so a resource nobody waits on costs nothing.
  const ZK5_WeakLink<ZK5_Resource>& link() const;

  uint16_t flags() const { return flags_; }
  void setFlags(uint16_t flags) { flags_ = flags; }
  bool hasFlags(uint16_t bits) const { return (flags_ & bits) == bits; }
  void setFlag(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ | bits); }
  void clearFlag(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ & ~bits); }

  bool operator==(const ZK5_Resource& other) const { return getName() == other.getName(); }
  bool operator<(const ZK5_Resource& other) const { return getName() < other.getName(); }
  bool operator>(const ZK5_Resource& other) const { return getName() > other.getName(); }

 private:
  ZK5_Object* owner_;
  mutable std::unique_ptr<ZK5_ResourceName> name_;
  uint16_t flags_ = 0;
  uint32_t serial_;
  mutable ZK5_WeakLink<ZK5_Resource> link_;
};

// A resource of the environment: one control block, mirrored in three records that are read and
// written through control-block requests. The disk record is the stored definition, the run-time
// record the live state, the header record the 60-byte state-and-counters record in memory.
class ZK5_QELResource : public ZK5_Resource {
 public:
  // Further codes that the record operations and lifecycle commands look at.
  static constexpr uint16_t kNotAvailable = 1628;
  static constexpr uint16_t kNotStored = 925;
  static constexpr uint16_t kNoDefinition = 1723;
  static constexpr uint16_t kNotRunning = 171;
  static constexpr uint16_t kEnding = 172;

  explicit ZK5_QELResource(ZK5_ResourceOwner* owner);
  ~ZK5_QELResource() override;

  ZK5_String displayName() const override;
  int16_t isInUse() override;
  void lastWindowClosed() override;
  void initTypeFlags() override;
  uint16_t isQELResource() const override;
  ZK5_ReturnCode start() override;
  ZK5_ReturnCode stop() override;
  ZK5_ReturnCode halt() override;
  ZK5_ReturnCode remove() override;
  uint32_t isActive() const override;
  uint32_t stateBit1() const override;
  uint32_t stateBit2() const override;
  uint32_t stateBit3() const override;
  ZK5_Resource* saveAsCopy(ZK5_Object* owner, const ZK5_String& newName, uint16_t processorType,
                           uint16_t cardNumber) override;
  ZK5_Resource* copyDefinitionFrom(ZK5_Resource* other) override;
  ZK5_ReturnCode moveTo(const char* newName, ZK5_Object* newOwner) override;
  ZK5_ReturnCode releaseLock() override;
  ZK5_ReturnCode readAndLock() override;
  ZK5_ReturnCode readNoLock() override;
  ZK5_ReturnCode writeDisk() override;
  ZK5_ReturnCode writeRuntime() override;
  ZK5_ReturnCode write() override;
  void setName(const ZK5_String& text) override;
  ZK5_ResourceName* makeName() const override;

  // Value pairs that some types keep in their records.
  virtual uint16_t runtimeValue1() const;
  virtual uint16_t setRuntimeValue1(uint16_t value);
  virtual uint16_t runtimeValue2() const;
  virtual uint16_t setRuntimeValue2(uint16_t value);
  virtual uint16_t diskValue1() const;
  virtual uint16_t setDiskValue1(uint16_t value);
  virtual uint16_t diskValue2() const;
  virtual uint16_t setDiskValue2(uint16_t value);
  // New zero-filled holders of the type's records, owned by the caller.
  virtual ZK5_DiskRecordHolder* createDiskRecord();
  virtual ZK5_RecordHolder* createRuntimeRecord();
  virtual ZK5_RecordHolder* createHeaderRecord();
  virtual void freeDiskRecord();
  virtual void freeRuntimeRecord();
  // Loads: from a header record, a disk record, a run-time record, a control-block view.
  virtual void initFromRecordHolder(ZK5_RecordHolder& holder);
  virtual void copyFromControlBlock(ZK5_RecordHolder& holder);
  virtual void copyFromRuntimeRecord(ZK5_RecordHolder& holder);
  virtual void copyFromControlBlockView(const ZK5_RecordView& view);

  // The holders, made on first use and named after the resource; null when the type has no
  // record of that kind.
  ZK5_DiskRecordHolder* diskRecord();
  ZK5_RecordHolder* runtimeRecordHolder();
  ZK5_RecordHolder& headerRecord();
  void freeHeaderRecord();
  // Whether the holders exist, without making them; the types' record getters ask these.
  bool hasDiskRecord() const { return disk_ != nullptr; }
  bool hasRuntimeRecord() const { return runtime_ != nullptr; }
  ZK5_DiskRecordHolder* heldDiskRecord() const { return disk_.get(); }
  ZK5_RecordHolder* heldRuntimeRecord() const { return runtime_.get(); }
  unsigned char* headerData() { return headerRecord().data(); }
  // A header record made by the shell for a resource that the environment's memory does not
  // hold yet: type code and name filled in, so that writeRuntime adds it.
  void prepareNewHeader();
  // The header record holds data (read from the environment, or made by the shell).
  bool headerHoldsData() const;

  ZK5_ReturnCode pause();

  // The resource's state word, copied from its header record.
  uint32_t stateWord() const { return stateWord_; }
  void setStateWord(uint32_t word) { stateWord_ = word; }
  // Bits 0-11, 16-20 and 23-25 of the state word: the bit in its place.
  uint32_t stateBit(uint16_t bit) const { return stateWord_ & (1u << bit); }
  void setStateBit(uint16_t bit, bool value);

  // Fields of the header record (made on first use).
  uint16_t headerTypeCode() { return getField16(ZK5_HeaderRecord::kTypeCode); }
  void setHeaderTypeCode(uint16_t value) { setField16(ZK5_HeaderRecord::kTypeCode, value); }
  uint32_t headerStateWord();
  void setHeaderStateWord(uint32_t word);
  uint32_t headerStateBit(uint16_t bit) { return headerStateWord() & (1u << bit); }
  void setHeaderStateBit(uint16_t bit, bool value);
  int32_t headerCounter6() { return getCounter(ZK5_HeaderRecord::kCounter6); }
  void setHeaderCounter6(int32_t value) { setCounter(ZK5_HeaderRecord::kCounter6, value); }
  // Sign-extended.
  int32_t headerValue10();
  void setHeaderValue10(int32_t value);
  ZK5_String headerName();
  // More than 17 characters is an internal error.
  void setHeaderName(const ZK5_String& name);
  uint16_t headerWord30() { return getField16(ZK5_HeaderRecord::kWord30); }
  void setHeaderWord30(uint16_t value) { setField16(ZK5_HeaderRecord::kWord30, value); }
  int32_t headerCounter32() { return getCounter(ZK5_HeaderRecord::kCounter32); }
  void setHeaderCounter32(int32_t value) { setCounter(ZK5_HeaderRecord::kCounter32, value); }
  uint16_t headerWord36() { return getField16(ZK5_HeaderRecord::kWord36); }
  void setHeaderWord36(uint16_t value) { setField16(ZK5_HeaderRecord::kWord36, value); }
  int32_t headerCounter38() { return getCounter(ZK5_HeaderRecord::kCounter38); }
  void setHeaderCounter38(int32_t value) { setCounter(ZK5_HeaderRecord::kCounter38, value); }
  int32_t headerCounter42() { return getCounter(ZK5_HeaderRecord::kCounter42); }
  void setHeaderCounter42(int32_t value) { setCounter(ZK5_HeaderRecord::kCounter42, value); }
  uint16_t headerWord46() { return getField16(ZK5_HeaderRecord::kWord46); }
  void setHeaderWord46(uint16_t value) { setField16(ZK5_HeaderRecord::kWord46, value); }
  uint16_t headerWord48() { return getField16(ZK5_HeaderRecord::kWord48); }
  void setHeaderWord48(uint16_t value) { setField16(ZK5_HeaderRecord::kWord48, value); }
  int32_t headerCounter50() { return getCounter(ZK5_HeaderRecord::kCounter50); }
  void setHeaderCounter50(int32_t value) { setCounter(ZK5_HeaderRecord::kCounter50, value); }
  int32_t headerCounter54() { return getCounter(ZK5_HeaderRecord::kCounter54); }
  void setHeaderCounter54(int32_t value) { setCounter(ZK5_HeaderRecord::kCounter54, value); }
  uint16_t headerWord58() { return getField16(ZK5_HeaderRecord::kWord58); }
  void setHeaderWord58(uint16_t value) { setField16(ZK5_HeaderRecord::kWord58, value); }

  // The owner as a node entity; null when the resource has none.
  ZK5_ResourceOwner* nodeOwner() const;

 private:
  enum class Lifecycle { start, stop, halt };

  uint16_t getField16(uint16_t offset);
  void setField16(uint16_t offset, uint16_t value);
  int32_t getCounter(uint16_t offset);
  void setCounter(uint16_t offset, int32_t value);
  // One control-block request through the request interface: 0 when it recorded no event, else
  // the environment return code of the event it recorded (then the newest pending one).
  static uint16_t request(ZK5_RequestInterface& rqi, uint16_t action, uint16_t location, ZK5_RecordHolder& holder);
  void readDiskNoLock(ZK5_RequestInterface& rqi);
  void readRuntime(ZK5_RequestInterface& rqi, bool tolerateUnavailable);
  ZK5_ReturnCode sendLifecycle(Lifecycle command);
  // Start and stop change the state word and, when it is held, the header record's copy of it.
  void applyRunning(bool running);
  void rereadHeader();
  void nameHolder(ZK5_RecordHolder& holder) const;
  // writeRuntime addressed to a processor type and card number given apart from the resource's.
  ZK5_ReturnCode writeRuntimeAt(uint16_t processorType, uint16_t cardNumber);
  // A copy is new to the environment's memory: neither it nor its header says it runs.
  void clearRunningBits();
  void loadName(const char* field, uint16_t width);

  std::unique_ptr<ZK5_DiskRecordHolder> disk_;
  std::unique_ptr<ZK5_RecordHolder> runtime_;
  std::unique_ptr<ZK5_RecordHolder> header_;
  uint32_t stateWord_ = 0;
  // The header was made by the shell for a resource new to the environment's memory.
  bool headerMade_ = false;
};
