// Exception contexts: the process-wide chain of handling and cleanup contexts.
//
// A raise travels as a C++ exception (excp_raised) to the innermost handling context. On its way it
// ends the object of each cleanup context it passes, innermost first, before any handler runs; the
// activations in between unwind as C++ does, so their locals are destroyed. A raise with no
// handling context left prints the fatal line and ends the process with status 1.
//
// Codes: 1 a window, dialog or control operation failed; 2 an operation failed after recording an
// error event; 3 end of the shell; 4 out of memory.
#pragma once

#include <cstdint>
#include <exception>

class ZK5_Object;

struct excp_context {
  excp_context* link = nullptr;  // next outer context; null in the outermost one
  ZK5_Object* object = nullptr;  // a cleanup context's object; null in a handling context
  bool cleanup = false;
};

// The C++ exception that carries a raise to the handling context it resumes.
struct excp_raised {
  uint16_t code;
  excp_context* target;
};

extern excp_context* excp_current_context;
extern uint16_t excp_trace;       // while non-zero the operations write trace lines to stderr
extern uint16_t excp_init_count;

void excp_init();
// Pushes a handling context that lives in the caller's activation. Use excp_handle, which also arms
// it; excp_try alone is for the program entry's outermost context.
void excp_try(excp_context* context);
// Removes the innermost context, whatever its kind; a cleanup context is released.
void excp_leave();
// Pushes a cleanup context naming an object that a passing raise destroys in place (its storage
// stays). An object in the stack of the running thread (a local, or part of one) is made safe, not
// refused: its context names no object, because C++ unwinding ends it, and ending it here as well
// would end it twice. The context still takes its place on the chain, so excp_leave pairs with it.
void excp_guard(ZK5_Object* object);
[[noreturn]] void excp_raise(uint16_t code);
[[noreturn]] void excp_signal(uint16_t code);
[[noreturn]] void ZK5_exceptionFatal(const char* message);

// Removes every context above `context` and `context` itself (after a foreign C++ exception, or
// work that left a guard behind); cleanup records are released without ending their objects.
void excp_dropTo(excp_context* context);

// The handling pattern: pushes a handling context, runs the protected work and leaves the context.
// Returns 0 when the work completed, otherwise the code of the raise that resumed this context.
// On every path it ends with its own context removed, together with whatever the work left above
// it (a guard still pushed), so nothing points into the finished activation. A raise aimed at an
// outer context passes through.
template <typename Work>
uint16_t excp_handle(Work&& work) {
  excp_context context;
  excp_try(&context);
  try {
    work();
  } catch (const excp_raised& raised) {
    if (raised.target != &context) throw;
    excp_leave();
    return raised.code;
  } catch (...) {
    excp_dropTo(&context);
    throw;
  }
  if (excp_current_context == &context) {
    excp_leave();
  } else {
    excp_dropTo(&context);
  }
  return 0;
}
