// Information resource: the base of the node-information resources. Each has a disk record (the
// stored information) and a run-time record (the values in effect), both addressed by NIB id alone
// through node-information requests; there is no header record and no control block.
#pragma once

#include <cstdint>
#include <memory>

#include "ZK5SHRES.hpp"

class ZK5_InformationResource : public ZK5_Resource {
 public:
  // Further codes that the node-information records answer.
  static constexpr uint16_t kLockGone = 1740;
  static constexpr uint16_t kNotChanged = 1687;

  explicit ZK5_InformationResource(ZK5_ResourceOwner* owner);
  ~ZK5_InformationResource() override;

  ZK5_String className() const override;
  ZK5_String displayName() const override;
  // Each node-information class supplies its own name.
  ZK5_ResourceName* makeName() const override;
  ZK5_ReturnCode releaseLock() override;
  ZK5_ReturnCode readAndLock() override;
  ZK5_ReturnCode readNoLock() override;
  ZK5_ReturnCode writeDisk() override;
  ZK5_ReturnCode writeRuntime() override;
  ZK5_ReturnCode write() override;

  // The 32-bit status word of the information record.
  virtual uint32_t statusWord() const;
  virtual void setStatusWord(uint32_t word);
  // New zero-filled holders, owned by the caller.
  virtual ZK5_RecordHolder* createDiskRecord();
  virtual ZK5_RecordHolder* createRuntimeRecord();
  virtual void freeDiskRecord();
  virtual void freeRuntimeRecord();

  // Made on first use; null when the class has no record of that kind.
  ZK5_RecordHolder* diskRecord();
  ZK5_RecordHolder* runtimeRecord();

  ZK5_ResourceOwner* nodeOwner() const;

  // Bits 0-3 of the run-time status word, reached through statusWord and setStatusWord: a bit
  // reads as 0 or its own value (bit 1 as 2); any non-zero flag sets it, 0 clears it.
  uint32_t flagBit0() const { return bitOf(statusWord(), 0); }
  uint32_t flagBit1() const { return bitOf(statusWord(), 1); }
  uint32_t flagBit2() const { return bitOf(statusWord(), 2); }
  uint32_t flagBit3() const { return bitOf(statusWord(), 3); }
  void setFlagBit0(uint32_t flag) { setStatusWord(withBit(statusWord(), 0, flag)); }
  void setFlagBit1(uint32_t flag) { setStatusWord(withBit(statusWord(), 1, flag)); }
  void setFlagBit2(uint32_t flag) { setStatusWord(withBit(statusWord(), 2, flag)); }
  void setFlagBit3(uint32_t flag) { setStatusWord(withBit(statusWord(), 3, flag)); }

 protected:
  static constexpr uint32_t bitOf(uint32_t word, uint16_t bit) { return word & (uint32_t{1} << bit); }
  static constexpr uint32_t withBit(uint32_t word, uint16_t bit, uint32_t flag) {
    return flag != 0 ? word | (uint32_t{1} << bit) : word & ~(uint32_t{1} << bit);
  }

 private:
  // One node-information request: 0 when it recorded no event, else the environment return code
  // of the event it recorded.
  uint16_t request(uint16_t action, uint16_t location, ZK5_RecordHolder& holder);
  void readRuntime();

  std::unique_ptr<ZK5_RecordHolder> disk_;
  std::unique_ptr<ZK5_RecordHolder> runtime_;
};
