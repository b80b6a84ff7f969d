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

 private:
  // One node-information request: 0 when it recorded no event, else the environment return code
  // of the event it recorded.
  uint16_t request(uint16_t action, uint16_t location, ZK5_RecordHolder& holder);
  void readRuntime();

  std::unique_ptr<ZK5_RecordHolder> disk_;
  std::unique_ptr<ZK5_RecordHolder> runtime_;
};
