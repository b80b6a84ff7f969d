// What the core tests share: a small environment resource type of their own (the records of a
// group: 66 bytes each, name at offset 10), a node-information kind, a node entity that keeps what
// it is given, and a fixture with a fresh environment whose node store is filled from a small test
// description in a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5CLS06.h"
#include "ZK5ENVPOST.h"
#include "ZK5SHDRS.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHINR.hpp"
#include "ZK5SHMSG.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHRTC.hpp"

namespace coretest {

inline constexpr uint16_t kTestType = 13;
inline constexpr uint16_t kTestRecordLength = 66;
inline constexpr uint16_t kTestNameOffset = 10;
inline constexpr uint16_t kTestValueOffset = 40;  // a 16-bit word of the test's own

inline ZK5_ClassIdentity testIdentity{"test type"};
inline ZK5_ClassIdentity otherIdentity{"other test type"};

class TestResource;

class TestDiskRecord final
    : public ZK5_FixedRecordHolder<kTestRecordLength, kTestNameOffset, ZK5_DiskRecordHolder> {
 public:
  uint16_t nibId() const override { return kTestType; }
  ZK5_ClassId classId() const override { return &testIdentity; }
  ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) override;
};

class TestRuntimeRecord final : public ZK5_FixedRecordHolder<kTestRecordLength, kTestNameOffset> {
 public:
  uint16_t nibId() const override { return kTestType; }
  ZK5_ClassId classId() const override { return &testIdentity; }
};

class TestResource : public ZK5_QELResource {
 public:
  explicit TestResource(ZK5_ResourceOwner* owner, const char* name = nullptr, ZK5_ClassId identity = &testIdentity)
      : ZK5_QELResource(owner), identity_(identity) {
    if (name != nullptr) setName(name);
  }
  uint16_t typeCode() const override { return kTestType; }
  ZK5_ClassId classId() const override { return identity_; }
  ZK5_DiskRecordHolder* createDiskRecord() override { return new TestDiskRecord(); }
  ZK5_RecordHolder* createRuntimeRecord() override { return new TestRuntimeRecord(); }

  uint16_t diskValue1() const override { return value_; }
  void copyFromControlBlock(ZK5_RecordHolder& holder) override {
    ZK5_QELResource::copyFromControlBlock(holder);
    value_ = ZK5_getU16(holder.data(), kTestValueOffset);
  }

  uint16_t diskWord() { return ZK5_getU16(diskRecord()->data(), kTestValueOffset); }
  void setDiskWord(uint16_t value) { ZK5_setU16(diskRecord()->data(), kTestValueOffset, value); }
  std::string diskName() { return std::string(reinterpret_cast<char*>(diskRecord()->nameField()), 17); }
  std::string headerNameField() { return std::string(reinterpret_cast<char*>(headerData() + 12), 17); }

 private:
  ZK5_ClassId identity_;
  uint16_t value_ = 0;
};

inline ZK5_QELResource* TestDiskRecord::createResource(ZK5_ResourceOwner* owner) {
  auto* resource = new TestResource(owner);
  resource->copyFromControlBlock(*this);
  return resource;
}

// A node-information kind of the test: NIB id 40, records of the layer's length for it.
inline constexpr uint16_t kTestNibId = 40;

template <uint16_t Length>
class TestInformationRecord final : public ZK5_FixedRecordHolder<Length, ZK5_kNoNameField> {
 public:
  uint16_t nibId() const override { return kTestNibId; }
  ZK5_ClassId classId() const override { return nullptr; }
};

// The node entity of the tests: names the node, keeps the resources it is given and counts the
// change notifications.
class TestNode : public ZK5_ResourceOwner {
 public:
  explicit TestNode(const char* name = "TESTNODE", uint16_t processorType = 0, uint16_t cardNumber = 0)
      : name_(name), processorType_(processorType), cardNumber_(cardNumber) {}
  ~TestNode() override {
    for (ZK5_QELResource* resource : added) delete resource;
  }

  const ZK5_String& name() const override { return name_; }
  ZK5_String displayName() const override { return name_; }
  uint16_t processorType() const override { return processorType_; }
  uint16_t cardNumber() const override { return cardNumber_; }
  ZK5_ReturnCode objectAdded(ZK5_Object*) override {
    ++notifications;
    return ZK5_ReturnCode();
  }
  // As the node entity does: write, release the lock, drop the records, list it.
  ZK5_ReturnCode addQELResource(ZK5_QELResource* resource) override {
    ZK5_ReturnCode rc = resource->write();
    if (rc.errorCount() != 0) return rc;
    (void)resource->releaseLock();
    resource->lastWindowClosed();
    added.push_back(resource);
    return ZK5_ReturnCode();
  }
  bool listsResourceNamed(const ZK5_ResourceName& name) override {
    for (ZK5_QELResource* resource : added)
      if (resource->getName().text() == name.text()) return true;
    return false;
  }

  std::vector<ZK5_QELResource*> added;
  int notifications = 0;

 private:
  ZK5_String name_;
  uint16_t processorType_;
  uint16_t cardNumber_;
};

// A second process, a shell of its own on the same store, that takes a lock through `lock` (true:
// it holds the lock) and keeps it until it is killed.
class LockHolder {
 public:
  explicit LockHolder(const std::function<bool(TestNode&)>& lock) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      ZK5_envReset();
      ZK5_Message shell(ZK5_nodeFileName, ZK5_nodeFileName);
      char answer = 'F';
      if (ZK5_init(shell) == 0) {
        TestNode node;
        if (lock(node)) answer = 'L';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        for (;;) pause();
      }
      (void)!write(ready[1], &answer, 1);
      _exit(1);
    }
    close(ready[1]);
    char answer = 0;
    if (pid_ > 0 && read(ready[0], &answer, 1) == 1) locked_ = answer == 'L';
    close(ready[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { kill(); }

  bool locked() const { return locked_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    (void)waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

// Pending error events, oldest first.
struct PendingEvent {
  uint16_t code;
  std::string file;
  uint32_t line;
  uint16_t message;
  char type;
  uint16_t os;
};

inline std::vector<PendingEvent> pendingEvents() {
  std::vector<PendingEvent> events;
  ZK5_List<ZK5_ErrorEvent>& list = ZK5_ErrorManager::list();
  for (ZK5_ErrorEvent* event = list.first(); event != nullptr; event = list.next()) {
    events.push_back({static_cast<uint16_t>(event->qelReturnCode()),
                      std::string(static_cast<const char*>(event->fileName()), event->fileName().length()),
                      event->lineNumber(), event->messageNumber(), event->typeLetter(),
                      static_cast<uint16_t>(event->osReturnCode())});
  }
  return events;
}

inline std::vector<uint16_t> pendingCodes() {
  std::vector<uint16_t> codes;
  for (const PendingEvent& event : pendingEvents()) codes.push_back(event.code);
  return codes;
}

inline void clearEvents() {
  ZK5_ErrorManager::clear();
  ZK5_deleteQueuedObjects();
}

// The error windows belong to the user interface above the core: here they are stand-ins that
// show nothing, set as a program sets the real ones, so that showing an event is no internal error.
inline ZK5_WindowBase* noEventWindow(ZK5_ErrorEvent*) { return nullptr; }
inline ZK5_WindowBase* noListWindow() { return nullptr; }
inline void setErrorWindows(bool on) {
  ZK5_ErrorEventHooks& hooks = ZK5_errorEventHooks();
  hooks.createEventWindow = on ? &noEventWindow : nullptr;
  hooks.createListWindow = on ? &noListWindow : nullptr;
}

// The ZK5_UTIL calls the environment saw since the journal was cleared, as their argument texts.
inline std::vector<std::string> utilCalls() {
  std::vector<std::string> calls;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) {
    if (call.service == "ZK5_UTIL") calls.push_back(call.arguments);
  }
  return calls;
}

// A fresh environment on the simulated clock, registered as the shell, with a node store made
// from the given description in a temporary directory.
class StoreTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kEpoch = 788276707;

  // The node description the store is made from; a test class may give its own.
  virtual std::string description() const;

  void SetUp() override {
    clearEvents();
    setErrorWindows(true);
    ZK5_envReset();
    ZK5_clockUseSimulated(kEpoch);
    std::string pattern = (std::filesystem::temp_directory_path() / "zk5coreXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    const std::filesystem::path seed = dir / "test.node";
    std::ofstream(seed) << description();
    setenv("ZK5_STORE", (dir / "node.db").c_str(), 1);
    setenv("ZK5_LOG_FILE", (dir / "zk5.log").c_str(), 1);
    setenv("ZK5_SEED", seed.c_str(), 1);
    shell = std::make_unique<ZK5_Message>(ZK5_nodeFileName, ZK5_nodeFileName);
    ASSERT_EQ(ZK5_init(*shell), 0);
    ZK5_envClearJournal();
  }

  void TearDown() override {
    clearEvents();
    setErrorWindows(false);
    ZK5_envReset();
    ZK5_clockUseReal();
    unsetenv("ZK5_STORE");
    unsetenv("ZK5_LOG_FILE");
    unsetenv("ZK5_SEED");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::filesystem::path dir;
  std::unique_ptr<ZK5_Message> shell;
};

// The node of most tests: a card, resources of the test type with and without each record, and
// one node-information kind.
inline std::string StoreTest::description() const {
  return R"(node TESTNODE
card 11
resource 13 STORED
disk
40 u16 7
runtime
40 u16 3
header
6 i32 500
resource 13 DISKONLY
disk
40 u16 9
resource 13 MEMONLY
runtime
header
resource 13 RUNNER
disk
header
resource 13 ENDING
header
2 u32 8
information 40
disk
40 u16 17
runtime
40 u16 18
)";
}

// A device-layer request object without records: enough where it is only named, cloned or asked
// its kind.
class StubRequest : public ZK5_PLXMRequest {
 public:
  void* requestRecord() override { return nullptr; }
  void* readHeader() override { return nullptr; }
  void* replyArea() override { return nullptr; }
  ZK5_PLXMResource* createResource() override { return nullptr; }
  uint16_t requestKind() const override { return kDevice; }
  void resetBuffers(uint16_t) override {}
  void fillFromDefinition() override {}
};

}  // namespace coretest
