// Object root and the process-wide pieces every subsystem leans on: the class allocation that turns
// exhausted memory into a recorded error and a raise, the trace switch, the shell's own resource
// name, the queues of deferred deletion and background jobs, the raw allocator and pointer handle of
// the AVL tree, the timer, and the weak link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZK5FAR.h"

class ZK5_String;
class ZK5_ReturnCode;

// Root of every class of the shell that has virtual operations.
class ZK5_Object {
 public:
  ZK5_Object() = default;
  ZK5_Object(const ZK5_Object&) = default;
  ZK5_Object& operator=(const ZK5_Object&) = default;
  // May raise: a raise from a destructor (a window closing, an allocation) goes to the next outer
  // context as any other raise does, instead of ending the process. Every derived destructor
  // inherits this, so none has to say so.
  virtual ~ZK5_Object() noexcept(false);

  virtual ZK5_String className() const;
  virtual ZK5_String displayName() const;
  // Change notifications that a model sends to its windows; harmless defaults.
  virtual ZK5_ReturnCode objectAdded(ZK5_Object* object);
  virtual ZK5_ReturnCode objectAddedChecked(ZK5_Object* object);
  virtual ZK5_ReturnCode objectsAdded(ZK5_Object* objects);
  virtual ZK5_ReturnCode notify6(ZK5_Object* first, ZK5_Object* second);
  virtual ZK5_ReturnCode objectChanged(ZK5_Object* object);
  virtual ZK5_ReturnCode objectsChanged(ZK5_Object* objects);
  virtual ZK5_ReturnCode notify9(ZK5_Object* first, ZK5_Object* second);
  virtual ZK5_ReturnCode objectReshown(ZK5_Object* object);
  virtual ZK5_ReturnCode objectsReshown(ZK5_Object* objects);
  virtual ZK5_ReturnCode notify12(ZK5_Object* first, ZK5_Object* second);
  virtual ZK5_ReturnCode objectsAddedCreating(ZK5_Object* first, ZK5_Object* second);
  virtual void hook14();

  // Never returns null: exhausted memory records internal error 40000 and raises 4.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
  // Construction in storage of the caller's (the program entry's long-lived objects).
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

  // The block that the class allocation handed out last (null after a failure).
  static void* lastAllocation;
};

// A link to an object that may go before the holder of the link: the target (or whoever closes
// it) cancels the link, and every copy then answers null. A requesting window, the node of a
// queued job, the resources a transfer works on.
template <class T>
class ZK5_WeakLink {
 public:
  ZK5_WeakLink() = default;
  static ZK5_WeakLink to(T* target) {
    ZK5_WeakLink link;
    if (target != nullptr) link.cell_ = std::make_shared<T*>(target);
    return link;
  }
  T* get() const { return cell_ ? *cell_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  void cancel() {
    if (cell_) *cell_ = nullptr;
  }

 private:
  std::shared_ptr<T*> cell_;
};

// A queued object that is stepped once per main receive time-out until it reports completion.
class ZK5_BackgroundJob : public ZK5_Object {
 public:
  // Non-zero when the job is complete.
  virtual uint16_t step() = 0;
};

// The allocation that every plain allocation of the shell goes through (strings, list nodes, tree
// nodes, records). Null when memory is exhausted or when a test injected a failure.
void* ZK5_allocate(std::size_t size);
void ZK5_release(void* block) noexcept;
// Test hook: the nth allocation from now (1 = the next one) fails, and `count` allocations after
// it too. nth 0 turns injection off.
void ZK5_injectAllocationFailure(uint32_t nth, uint32_t count = 1);

// Records internal error 40000 with the module and line and raises code 4. Used wherever a plain
// allocation that the shell cannot do without fails.
[[noreturn]] void ZK5_outOfMemory(const char* module, int32_t line);

// Hands a block that a platform service allocated back through ZK5_C_FREE.
void ZK5_freeServiceBuffer(void* block);
void ZK5_noOperation(void* block);
void ZK5_noOperation2();

// Trace switch of the shell.
void ZK5_setTraceOn();
void ZK5_setTraceOff();
uint16_t ZK5_isTraceOn();

// The shell's own environment resource name, "ZK5SHELL.ZK5NODE" until the first replacement.
extern const char* ZK5_nodeFileName;
void ZK5_setNodeFileName(const char* name);

// Deferred work, run by the main receive loop at each receive time-out.
void ZK5_queueForDeletion(ZK5_Object* object);
void ZK5_deleteQueuedObjects();
void ZK5_queueCall(ZK5_BackgroundJob* job);
void ZK5_runQueuedCall();
// Number of queued objects and jobs (for tests).
uint32_t ZK5_queuedDeletionCount();
uint32_t ZK5_queuedJobCount();

// Source of memory of the AVL tree.
class ZK5_RawAllocator {
 public:
  // A zero-filled block; null when memory is exhausted (nothing is recorded).
  void* allocate(uint16_t count);
  int release(void* block, uint16_t count);
  void copy(void* to, const void* from, uint16_t count);
};
ZK5_RawAllocator& ZK5_rawAllocator();

// Handle of a saved position in the AVL tree.
class ZK5_FarPointer {
 public:
  explicit ZK5_FarPointer(const void* pointer = nullptr) : far_(ZK5_farFromPointer(pointer)) {}
  ZK5_FarPointer(const ZK5_FarPointer&) = default;
  ZK5_FarPointer& operator=(const ZK5_FarPointer&) = default;
  ZK5_FarPointer& set(const void* pointer) {
    far_ = ZK5_farFromPointer(pointer);
    return *this;
  }
  bool operator==(const ZK5_FarPointer& other) const { return far_ == other.far_; }
  bool operator!=(const ZK5_FarPointer& other) const { return far_ != other.far_; }
  void* pointer() const { return ZK5_pointerFromFar(far_); }
  ZK5_FAR far() const { return far_; }

 private:
  ZK5_FAR far_;
};
