// Exception contexts on C++ exceptions: the chain is kept exactly as the system keeps it, and the
// resume of a handling context is a throw of excp_raised caught by excp_handle of that context.
#include "ZK5SHEXC.hpp"

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "ZK5FAR.h"
#include "ZK5SHOBJ.hpp"

excp_context* excp_current_context = nullptr;
uint16_t excp_trace = 0;
uint16_t excp_init_count = 0;

namespace {

void trace(const char* format, const void* context) {
  if (excp_trace == 0) return;
  char text[10];
  ZK5_formatFar(ZK5_farFromPointer(context), text);
  std::fprintf(stderr, format, text);
}

void traceCode(const char* format, uint16_t code) {
  if (excp_trace != 0) std::fprintf(stderr, format, static_cast<int>(code));
}

// Unlinks the innermost context; a cleanup record is released (its object is left alone).
void unlinkInnermost() {
  excp_context* innermost = excp_current_context;
  excp_current_context = innermost->link;
  if (innermost->cleanup) delete innermost;
}

// Steps of a raise; a signal starts behind the trace line of the raise's first step.
[[noreturn]] void raiseFromCurrent(uint16_t code, bool traceFirst) {
  for (bool traced = traceFirst;; traced = true) {
    if (traced) traceCode("excp_raise: %d\n", code);
    excp_context* innermost = excp_current_context;
    if (innermost == nullptr) ZK5_exceptionFatal("Raise: No context\n");
    if (!innermost->cleanup) break;
    // The guarded object ends before any outer handler runs; a raise from its destructor (the
    // root destructor may raise) goes to the next outer context, which is already current.
    ZK5_Object* object = innermost->object;
    excp_current_context = innermost->link;
    delete innermost;
    if (object != nullptr) object->~ZK5_Object();
  }
  // A code of 0 cannot be told apart from a completed protected work.
  throw excp_raised{code == 0 ? static_cast<uint16_t>(1) : code, excp_current_context};
}

// True when the address lies in the running thread's stack: a local, or part of one.
bool onThisStack(const void* address) {
  static const auto bounds = [] {
    std::pair<uintptr_t, uintptr_t> range{0, 0};
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return range;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
      range = {reinterpret_cast<uintptr_t>(low), reinterpret_cast<uintptr_t>(low) + size};
    }
    pthread_attr_destroy(&attributes);
    return range;
  }();
  const auto at = reinterpret_cast<uintptr_t>(address);
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer a local may live in its substitute stack frames.
  void* fake = __asan_get_current_fake_stack();
  if (fake != nullptr && __asan_addr_is_in_fake_stack(fake, const_cast<void*>(address), nullptr, nullptr) != nullptr) {
    return true;
  }
#endif
  return at >= bounds.first && at < bounds.second;
}

}  // namespace

void excp_init() {
  ++excp_init_count;
  if (excp_trace != 0) std::fputs("excp_init: executing\n", stderr);
}

void excp_try(excp_context* context) {
  if (excp_init_count == 0) excp_init();
  context->link = excp_current_context;
  context->object = nullptr;
  context->cleanup = false;
  excp_current_context = context;
  trace("excp_try: handling context = %s\n", context);
}

void excp_leave() {
  trace("excp_leave: excp_current_context = %s\n", excp_current_context);
  if (excp_current_context == nullptr) return;
  unlinkInnermost();
  trace("excp_leave: new context = %s\n", excp_current_context);
}

void excp_guard(ZK5_Object* object) {
  auto* context = new excp_context;
  context->link = excp_current_context;
  // C++ unwinding ends what lives on the stack; ending it here as well would end it twice.
  context->object = onThisStack(object) ? nullptr : object;
  context->cleanup = true;
  excp_current_context = context;
  trace("excp_try: handling context = %s\n", context);
}

void excp_raise(uint16_t code) { raiseFromCurrent(code, true); }

void excp_signal(uint16_t code) {
  traceCode("excp_signal: %d\n", code);
  if (excp_current_context == nullptr || excp_current_context->link == nullptr) {
    ZK5_exceptionFatal("Raise: No context\n");
  }
  unlinkInnermost();
  raiseFromCurrent(code, false);
}

void excp_dropTo(excp_context* context) {
  while (excp_current_context != nullptr && excp_current_context != context) unlinkInnermost();
  if (excp_current_context == context) unlinkInnermost();
}

void ZK5_exceptionFatal(const char* message) {
  std::fprintf(stderr, "*** Exception: %s\n", message);
  std::fflush(stderr);
  std::exit(1);
}
