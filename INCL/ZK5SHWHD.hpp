// Window handlers: the binding of an event of a window or control (a control id, two keys and a flag
// mask) to one member routine of one target object. Windows and controls keep copies of the handlers
// registered on them and run the matching ones when the user-interface server reports an event.
#pragma once

#include <cstdint>
#include <type_traits>

#include "ZK5SHOBJ.hpp"

class ZK5_Window;

// True while the window (or control) exists and is not being destroyed. A handler whose target is a
// window checks it before running, so a binding that outlives its window does nothing.
bool ZK5_isLiveWindow(const ZK5_Window* window);
// The same for the window of that serial: a later window made at the same address is not it.
bool ZK5_isLiveWindow(const ZK5_Window* window, uint32_t serial);
// The serial of a window: unique for the run; 0 for null.
uint32_t ZK5_windowSerial(const ZK5_Window* window);

class ZK5_WindowHandler : public ZK5_Object {
 public:
  // An event key that matches every event value whose flags meet the handler's mask.
  static constexpr uint16_t kAnyEvent = 0xFFFF;

  explicit ZK5_WindowHandler(uint16_t id = 0) : id_(id) {}

  // Runs the bound routine on the target.
  virtual void invoke() = 0;
  // The target of a normal handler; null for a close handler.
  virtual ZK5_Object* target() const = 0;
  virtual ZK5_WindowHandler* clone() const = 0;
  virtual uint16_t isCloseHandler() const = 0;

  void setId(uint16_t id) { id_ = id; }
  uint16_t id() const { return id_; }
  void setEvent(uint16_t event) { event_ = event; }
  uint16_t event() const { return event_; }
  void setItemKey(uint16_t item) { itemKey_ = item; }
  uint16_t itemKey() const { return itemKey_; }
  void setFlags(uint16_t flags) { flags_ = flags; }
  void addFlags(uint16_t flags) { flags_ = static_cast<uint16_t>(flags_ | flags); }
  uint16_t flags() const { return flags_; }

  // The handler lookup's test: equal keys and (given flags 0, or a shared flag bit); or the any-event
  // key with a shared flag bit.
  bool answers(uint16_t flags, uint16_t event, uint16_t item) const {
    if (event_ == event && itemKey_ == item && (flags == 0 || (flags_ & flags) != 0)) return true;
    return event_ == kAnyEvent && (flags_ & flags) != 0;
  }

 private:
  uint16_t id_;
  uint16_t event_ = 0;
  uint16_t itemKey_ = 0;
  uint16_t flags_ = 0;
};

// The normal handler of one client class: target and routine.
template <typename Client>
class ZK5_WindowHandlerOf : public ZK5_WindowHandler {
 public:
  using Routine = void (Client::*)();

  ZK5_WindowHandlerOf(Client* target, Routine routine, uint16_t id)
      : ZK5_WindowHandler(id), target_(target), serial_(serialOf(target)), routine_(routine) {}

  void rebind(Client* target, Routine routine, uint16_t id) {
    target_ = target;
    serial_ = serialOf(target);
    routine_ = routine;
    setId(id);
  }
  void setRoutine(Routine routine) { routine_ = routine; }
  Client* client() const { return target_; }

  void invoke() override {
    if (target_ == nullptr || routine_ == nullptr) return;
    if constexpr (std::is_base_of_v<ZK5_Window, Client>) {
      if (!ZK5_isLiveWindow(static_cast<const ZK5_Window*>(target_), serial_)) return;
    }
    (target_->*routine_)();
  }
  ZK5_Object* target() const override { return target_; }
  ZK5_WindowHandler* clone() const override { return new ZK5_WindowHandlerOf(*this); }
  uint16_t isCloseHandler() const override { return 0; }

 private:
  static uint32_t serialOf(Client* target) {
    if constexpr (std::is_base_of_v<ZK5_Window, Client>) {
      return ZK5_windowSerial(static_cast<const ZK5_Window*>(target));
    } else {
      return 0;
    }
  }

  Client* target_;
  // The target window's serial when bound: the handler runs only on that window.
  uint32_t serial_;
  Routine routine_;
};

// A close handler: it lands in the close-handler list of the window it is registered on and runs
// when that window closes, so an object learns that a window it opened has gone.
template <typename Client>
class ZK5_CloseHandlerOf : public ZK5_WindowHandlerOf<Client> {
 public:
  using ZK5_WindowHandlerOf<Client>::ZK5_WindowHandlerOf;

  ZK5_Object* target() const override { return nullptr; }
  ZK5_WindowHandler* clone() const override { return new ZK5_CloseHandlerOf(*this); }
  uint16_t isCloseHandler() const override { return 1; }
};
