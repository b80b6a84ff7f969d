#include "ZK5SHOBJ.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "ZK5CLS02.h"
#include "ZK5SHEXC.hpp"
#include "ZK5SHHEP.hpp"
#include "ZK5SHLST.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"
#include "ZK5SHTXN.hpp"

void* ZK5_Object::lastAllocation = nullptr;

namespace {

struct AllocationFault {
  uint32_t untilFailure = 0;  // 0: injection off; 1: the next allocation fails
  uint32_t failures = 0;
};

AllocationFault& fault() {
  static AllocationFault f;
  return f;
}

uint16_t traceSwitch = 0;
constexpr const char* kBuiltInNodeFileName = "ZK5SHELL.ZK5NODE";

// The queues are built on first use and never destroyed: objects still queued at the end are not
// deleted, and nothing run from static destructors finds a dismantled queue.
ZK5_List<ZK5_Object>& deletionQueue() {
  static auto* queue = new ZK5_List<ZK5_Object>(false);
  return *queue;
}

// The mark of each object on the deletion queue, kept beside it (the root has no fields of its
// own), so that queueing asks one question instead of walking the whole queue.
std::unordered_set<const ZK5_Object*>& queuedForDeletion() {
  static auto* marks = new std::unordered_set<const ZK5_Object*>();
  return *marks;
}

ZK5_List<ZK5_BackgroundJob>& jobQueue() {
  static auto* queue = new ZK5_List<ZK5_BackgroundJob>(false);
  return *queue;
}

}  // namespace

const char* ZK5_nodeFileName = kBuiltInNodeFileName;

void* ZK5_allocate(std::size_t size) {
  AllocationFault& f = fault();
  if (f.untilFailure != 0) {
    if (--f.untilFailure == 0) {
      if (f.failures > 1) {
        --f.failures;
        f.untilFailure = 1;
      }
      return nullptr;
    }
  }
  return zk5heap::take(size);
}

void ZK5_release(void* block) noexcept { zk5heap::give(block); }

void ZK5_injectAllocationFailure(uint32_t nth, uint32_t count) {
  fault().untilFailure = nth;
  fault().failures = count == 0 ? 1 : count;
}

void ZK5_outOfMemory(const char* module, int32_t line) {
  // Recording the error needs memory too: when that fails as well, the raise goes on without
  // a second record instead of recursing until the stack is gone.
  static bool recording = false;
  if (!recording) {
    recording = true;
    struct Done {
      ~Done() { recording = false; }
    } done;
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String(module), static_cast<uint32_t>(line));
    rc.setMessageNumber(ZK5_message("internalError"));
  }
  // Recording allocated an event: the failed class allocation still handed out nothing.
  ZK5_Object::lastAllocation = nullptr;
  excp_raise(4);
}

ZK5_Object::~ZK5_Object() noexcept(false) = default;

ZK5_String ZK5_Object::className() const { return ZK5_String(); }
ZK5_String ZK5_Object::displayName() const { return ZK5_String(); }
ZK5_ReturnCode ZK5_Object::objectAdded(ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::objectAddedChecked(ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::objectsAdded(ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::notify6(ZK5_Object*, ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::objectChanged(ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::objectsChanged(ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::notify9(ZK5_Object*, ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::objectReshown(ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::objectsReshown(ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::notify12(ZK5_Object*, ZK5_Object*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Object::objectsAddedCreating(ZK5_Object*, ZK5_Object*) { return ZK5_ReturnCode(); }
void ZK5_Object::hook14() {}

void* ZK5_Object::operator new(std::size_t size) {
  void* block = ZK5_allocate(size);
  lastAllocation = block;
  if (block != nullptr) return block;
  ZK5_outOfMemory("ZK5SHOBJ", 52);
}

void ZK5_Object::operator delete(void* block) noexcept { ZK5_release(block); }

void ZK5_freeServiceBuffer(void* block) { (void)ZK5_C_FREE(block); }
void ZK5_noOperation(void*) {}
void ZK5_noOperation2() {}

void ZK5_setTraceOn() { traceSwitch = 1; }
void ZK5_setTraceOff() { traceSwitch = 0; }
uint16_t ZK5_isTraceOn() { return traceSwitch; }

void ZK5_setNodeFileName(const char* name) {
  if (name == nullptr) return;
  if (std::strcmp(ZK5_nodeFileName, kBuiltInNodeFileName) != 0) return;
  const std::size_t length = std::strlen(name);
  auto* copy = static_cast<char*>(ZK5_allocate(length + 1));
  if (copy == nullptr) ZK5_outOfMemory("ZK5SHOBJ", __LINE__);
  std::memcpy(copy, name, length + 1);
  ZK5_nodeFileName = copy;
}

void ZK5_queueForDeletion(ZK5_Object* object) {
  if (object == nullptr) return;
  ZK5_List<ZK5_Object>& queue = deletionQueue();
  // An object queued twice is deleted once.
  std::unordered_set<const ZK5_Object*>& marks = queuedForDeletion();
  if (marks.count(object) != 0) return;
  queue.toLast();
  if (queue.append(object) != ZK5_ListBase::kDone) return;  // not queued: never deleted
  try {
    marks.insert(object);
  } catch (const std::bad_alloc&) {
    (void)queue.removeCurrent();  // without its mark it could be queued and deleted twice
  }
}

void ZK5_deleteQueuedObjects() {
  ZK5_List<ZK5_Object>& queue = deletionQueue();
  while (queue.first() != nullptr) {
    ZK5_Object* object = queue.removeCurrent();
    queuedForDeletion().erase(object);
    delete object;
  }
}

void ZK5_queueCall(ZK5_BackgroundJob* job) {
  if (job == nullptr) return;
  ZK5_List<ZK5_BackgroundJob>& queue = jobQueue();
  queue.toLast();
  (void)queue.append(job);
}

void ZK5_runQueuedCall() {
  ZK5_List<ZK5_BackgroundJob>& queue = jobQueue();
  ZK5_BackgroundJob* job = queue.first();
  if (job == nullptr) return;
  if (job->step() == 0) return;
  // The step may have queued further jobs; the finished one is still first.
  if (queue.first() == job) (void)queue.removeCurrent();
  delete job;
}

uint32_t ZK5_queuedDeletionCount() { return deletionQueue().count(); }
uint32_t ZK5_queuedJobCount() { return jobQueue().count(); }

void* ZK5_RawAllocator::allocate(uint16_t count) {
  void* block = ZK5_allocate(count);
  if (block != nullptr) std::memset(block, 0, count);
  return block;
}

int ZK5_RawAllocator::release(void* block, uint16_t) {
  ZK5_release(block);
  return 0;
}

void ZK5_RawAllocator::copy(void* to, const void* from, uint16_t count) { std::memmove(to, from, count); }

ZK5_RawAllocator& ZK5_rawAllocator() {
  static ZK5_RawAllocator allocator;
  return allocator;
}
